// "Configure Global GPIs" on a system without board GPIs: the emulated rsgpio board's connected inputs,
// OK storing the Quon device's global table and switch, and an input reading its message.

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "control/DialogSabrGpioMgr.h"
#include "control/GlobalGPIDlg.h"
#include "devices/clip/QuonHardware.h"
#include "outside/rsgpio/RsgpioEmulator.h"
#include "platform/Registry.h"
#include "platform/testing/PtyPair.h"
#include "platform/testing/WaitUntil.h"

namespace kesto {
namespace {

namespace rs = rsgpio_emulator;

// Records the message numbers it is asked to read. The list is locked because the device may call
// from its GPI thread while the test polls; Reads hands out a copy, so no reference outlives the
// lock.
class ReadingHost : public IQuonDeviceHost {
public:
  void ReportError(const std::string&) override {}
  bool HasMainWindow() const override { return true; }
  intptr_t ReadMessage(int number, const std::string&) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_reads.push_back(number);
    return 1;
  }
  std::string MessagesFolder() const override { return messages; }
  std::vector<int> Reads() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_reads;
  }
  std::string messages;

private:
  std::mutex m_lock;
  std::vector<int> m_reads;
};

class GlobalGpiQuon : public ::testing::Test {
protected:
  // The registry folder, the device host, the environment variable and the emulator are shared by
  // the whole process. They are set before a test makes its device, and TearDown undoes them so
  // that the next test does not inherit them.
  void SetUp() override {
    Registry::SetFolder(m_scratch.Path() / "config");
    m_host.messages = m_scratch.Path().string();
    SetQuonDeviceHost(&m_host);
    setenv("KESTO_RSGPIO_BOARDS", "1", 1);
    rs::Reset();
  }
  void TearDown() override {
    SetQuonDeviceHost(nullptr);
    unsetenv("KESTO_RSGPIO_BOARDS");
    Registry::SetFolder({});
    rs::Reset();
  }
  // GPI 1 an input, GPI 2 an output.
  static void Connect(CQuonHardware& quon) {
    // Boards and pins count from 0 here, and direction 0 is an input, 1 an output. Directions and
    // wishes are set before ConnectGPIs acts on them.
    quon.SetGpiDirection(0, 0, 0);
    quon.SetGpiWanted(0, 0, true);
    quon.SetGpiDirection(0, 1, 1);
    quon.SetGpiWanted(0, 1, true);
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(quon.ConnectGPIs());
  }

  testing::ScratchFolder m_scratch;
  ReadingHost m_host;
};

TEST_F(GlobalGpiQuon, OkStoresTheDevicesTableAndAnInputReadsItsMessage) {
  CQuonHardware quon;
  Connect(quon);
  CDialogSabrGpioMgr noDevices(nullptr, 0);  // a manager without devices leaves everything to the device
  CGlobalGPIDlg dialog(&noDevices, &quon);
  EXPECT_EQ(dialog.m_enable, 0);
  dialog.OnInitDialog();
  ASSERT_EQ(dialog.Items().size(), 1u);  // the output is not listed
  const CGlobalGPIDlg::Item& item = dialog.Items()[0];
  EXPECT_EQ(item.number, 1);
  // rfind from position 0 answers 0 only when the text begins with this prefix; what follows the
  // bracket is left open.
  EXPECT_EQ(item.text.rfind("* GPI  1 : INPUT (", 0), 0u) << item.text;
  EXPECT_FALSE(item.checked);

  dialog.Items()[0].checked = true;
  dialog.SetFile(0, "12");
  dialog.m_enable = 1;
  dialog.OnOK();
  int enabled = 0;
  std::string file;
  // The table is keyed by the number shown, 1, while the emulator below fires the same input as
  // pin 0.
  ASSERT_TRUE(quon.GetGlobalGPIEntry(1, enabled, file));
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(file, "12");
  EXPECT_TRUE(quon.GlobalGPIsEnabled());
  // The switch went to the device; the manager without devices stays off.
  EXPECT_FALSE(noDevices.IsGPIEnabled());
  CGlobalGPIThread* thread = quon.GetGlobalGPIThread();
  ASSERT_NE(thread, nullptr);
  // Waits until the thread has built at least once, so that the input is not fired before it is
  // ready.
  ASSERT_TRUE(testing::WaitUntil([&] { return thread->Builds() >= 1; }));
  ASSERT_TRUE(rs::FireGpiInput(0, 0));
  ASSERT_TRUE(testing::WaitUntil([&] { return !m_host.Reads().empty(); }));
  EXPECT_EQ(m_host.Reads()[0], 12);

  // Opened again it shows what was stored; switched off, the thread stops.
  CGlobalGPIDlg again(&noDevices, &quon);
  // The switch is already right before OnInitDialog, so the constructor reads it; the items come
  // only with OnInitDialog.
  EXPECT_EQ(again.m_enable, 1);
  again.OnInitDialog();
  ASSERT_EQ(again.Items().size(), 1u);
  EXPECT_TRUE(again.Items()[0].checked);
  EXPECT_EQ(again.Items()[0].file, "12");
  again.m_enable = 0;
  again.OnOK();
  EXPECT_FALSE(quon.GlobalGPIsEnabled());
  // The thread pointer fetched earlier must not be used from here on.
  EXPECT_EQ(quon.GetGlobalGPIThread(), nullptr);
}

// Also covers a dialog without a manager: the null pointer must be accepted both when constructing
// and when filling the list.
TEST_F(GlobalGpiQuon, AClosedDeviceListsNothing) {
  CQuonHardware quon(false);
  CGlobalGPIDlg dialog(nullptr, &quon);
  dialog.OnInitDialog();
  EXPECT_TRUE(dialog.Items().empty());
  EXPECT_EQ(dialog.m_enable, 0);
}

}  // namespace
}  // namespace kesto
