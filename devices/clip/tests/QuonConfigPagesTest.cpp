// The "Device Control" and "Timecode" pages over a Quon device on the emulated boards.

#include <gtest/gtest.h>

#include <cstdlib>

#include "devices/clip/ClipControl.h"
#include "devices/clip/QuonConfigPages.h"
#include "devices/clip/QuonHardware.h"
#include "outside/rsgpio/RsgpioEmulator.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/testing/PtyPair.h"

namespace kesto {
namespace {

namespace rs = rsgpio_emulator;
using kesto::testing::ScratchFolder;

// Drives the configuration pages without windows: a test builds a device, puts a page over it,
// calls OnInitDialog to fill the page's fields and then makes choices as a user would. A choice
// goes straight into the device's port record, which Record reads back as a copy. SetUp must come
// before the device is built, since the device takes its boards and stored settings from what is
// prepared there. The shared port text outlives a page and is therefore cleared for each test.
class QuonPagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    Registry::SetFolder(m_scratch.Path() / "config");
    SetClipFrameRateSource(nullptr);
    setenv("KESTO_RSGPIO_BOARDS", "1", 1);
    rs::Reset();
    SetPrompt(&prompt);
    CQuonDevice::SharedPortText().clear();
  }
  void TearDown() override {
    SetPrompt(nullptr);
    unsetenv("KESTO_RSGPIO_BOARDS");
    Registry::SetFolder({});
    rs::Reset();
  }
  QuonPortRecord Record(CQuonHardware& quon, int port = 0) { return quon.BoardRecord(0).ports[port]; }

  ScratchFolder m_scratch;
  ScriptedPrompt prompt;
};

TEST_F(QuonPagesTest, ChoosingTheSonyProtocolFillsItsDefaults) {
  CQuonHardware quon;
  CQuonDevice page(&quon);
  page.OnInitDialog();
  ASSERT_TRUE(page.ports.HasSelection()) << "the current port is shown";
  // One choice sets the whole line: the rate, data bits, parity and stop bits of the record change
  // together, and the page's lists follow.
  page.ChooseProtocol(1);
  const QuonPortRecord r = Record(quon);
  EXPECT_EQ(r.protocol, 1);
  EXPECT_EQ(r.baud, 38400);
  EXPECT_EQ(r.dataBits, 8);
  EXPECT_EQ(r.parity, 1);
  EXPECT_EQ(r.stopBits, 1);
  EXPECT_EQ(page.bauds.SelectedData(), 38400);
  EXPECT_EQ(page.parities.items[size_t(page.parities.selected)].first, "ODD");
  EXPECT_EQ(page.preRollFrames, 0);
  EXPECT_TRUE(page.Modified());
  // The top rates are those a port runs.
  EXPECT_EQ(page.bauds.items.back().first, "115200");
  EXPECT_EQ(page.bauds.items[page.bauds.items.size() - 2].first, "57600");
}

TEST_F(QuonPagesTest, FiveDataBitsAndOneAndAHalfStopBitsRefuseEachOther) {
  CQuonHardware quon;
  CQuonDevice page(&quon);
  page.OnInitDialog();
  ASSERT_TRUE(page.ChooseDataBits(page.dataBits.IndexOf(5)));
  // The argument is a list position, not a number of stop bits: position 2 is 1.5, which the check
  // below looks for as 3 in the record. A refusal asks through the prompt and leaves the record
  // alone.
  EXPECT_FALSE(page.ChooseStopBits(2));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Cannot set Stop Bits to 1.5 when Data Bits is set to 5");
  EXPECT_EQ(prompt.Asked()[0].caption, "Error setting Stop Bits");
  EXPECT_NE(Record(quon).stopBits, 3);
  // Back to 8 data bits first, or 1.5 stop bits would be refused again and the opposite case could
  // not be reached.
  ASSERT_TRUE(page.ChooseDataBits(page.dataBits.IndexOf(8)));
  ASSERT_TRUE(page.ChooseStopBits(2));
  EXPECT_FALSE(page.ChooseDataBits(page.dataBits.IndexOf(5)));
  EXPECT_EQ(prompt.Asked().back().text, "Cannot set Data Bits to 5 when Stop Bits is set to 1.5");
  EXPECT_EQ(Record(quon).dataBits, 8);
}

TEST_F(QuonPagesTest, CancelPutsBackThePortsAsTheSheetFoundThem) {
  CQuonHardware quon;
  // The state that OnCancel returns to, so it has to be taken before the page changes anything.
  quon.TakeSnapshot();
  const int before = Record(quon).baud;
  CQuonDevice page(&quon);
  page.OnInitDialog();
  page.ChooseBaud(page.bauds.IndexOf(1200));
  // The new rate is in the device at once, not only when the page is accepted, which is why Cancel
  // has something to undo.
  EXPECT_EQ(Record(quon).baud, 1200);
  page.OnCancel();
  EXPECT_EQ(Record(quon).baud, before);
}

TEST_F(QuonPagesTest, ThePortListMarksConnectedPortsAndAChoiceBecomesTheCurrentPort) {
  CQuonHardware quon;
  // This only marks the port as wanted; ConnectDevices opens it.
  quon.SetPortWanted(0, 0, true);
  ASSERT_TRUE(quon.ConnectDevices());
  CQuonDevice page(&quon);
  page.OnInitDialog();
  EXPECT_TRUE(page.allocated);
  EXPECT_TRUE(page.settingsEnabled) << "a connected port can be set up";
  page.DropDownPorts();
  ASSERT_GE(page.ports.items.size(), 2u);
  // Ten characters cover the mark and the number padded to two places; the text after them is left
  // out of the comparison.
  EXPECT_EQ(page.ports.items[0].first.substr(0, 10), "* Port  1 ");
  EXPECT_EQ(page.ports.items[1].first.substr(0, 10), "  Port  2 ");
  // Positions count from 0 and the shared text from 1, so choosing position 1 makes the current
  // port 1 and later the text "2".
  EXPECT_TRUE(page.SelectPort(1));
  EXPECT_EQ(quon.CurrentPort(), 1);
  EXPECT_FALSE(page.allocated);
  EXPECT_EQ(CQuonDevice::SharedPortText(), "1") << "kept when the page is left, not before";
  page.OnKillActive();
  EXPECT_EQ(CQuonDevice::SharedPortText(), "2");
}

class Timecodes : public IQuonTimeCodeHost {
public:
  int GetTimecodeSource() const override { return source; }
  void SetTimecodeSource(int s) override { source = s; }
  bool GetDropFrame() const override { return drop; }
  void SetDropFrame(bool on) override { drop = on; }
  bool ExternalPossible() const override { return possible; }
  void SyncTimecode() override { ++syncs; }
  int source = 1;
  bool drop = true;
  bool possible = false;
  int syncs = 0;
};

TEST(QuonTimeCodePage, ExternalIsOfferedOnlyWhereATimecodeCanComeFrom) {
  Timecodes host;
  CQuonTimeCode page(&host);
  page.OnInitDialog();
  // The host still says 1, external, but with nothing to read from, the page shows internal and
  // does not write that back to the host.
  EXPECT_FALSE(page.external) << "no board to read: internal";
  EXPECT_FALSE(page.externalEnabled);
  page.ChooseExternal();
  EXPECT_EQ(host.source, 1) << "unchanged";
  host.possible = true;
  // The page asks the host again only here, so the change of possible needs a second call.
  page.OnInitDialog();
  EXPECT_TRUE(page.external);
  EXPECT_TRUE(page.dropFrameEnabled);
  EXPECT_FALSE(page.syncEnabled);
  page.ChooseInternal();
  EXPECT_EQ(host.source, 0);
  // The two controls swap: drop frame can be chosen with the external source, and Sync with the
  // internal one.
  EXPECT_TRUE(page.syncEnabled);
  EXPECT_FALSE(page.dropFrameEnabled);
  page.Sync();
  EXPECT_EQ(host.syncs, 1);
  page.SetDropFrame(false);
  EXPECT_FALSE(host.drop);
}

}  // namespace
}  // namespace kesto
