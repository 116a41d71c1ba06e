// The video settings dialog's model: captions and sources by kind, the size and transparency rules,
// and key capture and shaping read from and written to the board's video I/O register or the SD mixer.
#include <gtest/gtest.h>

#include "devices/mixers/SDMixerLib.h"
#include "devices/mixers/VideoSettingsDlg.h"
#include "outside/sdmixer/SDMixerEmulator.h"
#include "platform/DynamicLibrary.h"
#include "render_device/GL.h"

namespace kesto {
namespace {

namespace e = sdmixer_emulator;

// Stands in for the board: one stored register value, a shaper flag and a count of register
// writes. A write ignores the bit operation it is given and replaces the whole value, so a test
// sees exactly what the dialog sent.
class CsrDevice : public CGL {
public:
  bool VideoIOCSR(unsigned long* value) override {
    *value = csr;
    return true;
  }
  bool VideoIOCSR(unsigned long value, vlmBitop) override {
    csr = value;
    ++writes;
    return true;
  }
  bool VideoIOShaperEnable(bool on) override {
    shaper = on;
    return true;
  }
  bool shaper = false;
  unsigned long csr = 0;
  int writes = 0;
};

class VideoSettingsTest : public ::testing::Test {
protected:
  // The emulator's registers are reset so that no test inherits another's values, and the library
  // folder is set before WithMixer loads the mixer library.
  void SetUp() override {
    e::Reset();
    DynamicLibrary::SetLibraryFolder(KESTO_SDMIXER_LIB_DIR);
  }
  // The main mixer is cleared here because the fixture's mixer is destroyed with the fixture, and
  // a pointer still registered would dangle into the next test.
  void TearDown() override {
    SetMainSDMixer(nullptr, false);
    DynamicLibrary::SetLibraryFolder({});
  }
  // Tests that skip this call see a dialog with one source. A failed load returns before the mixer
  // is registered.
  void WithMixer() {
    ASSERT_TRUE(mixer.Load());
    SetMainSDMixer(&mixer, true);
  }
  CsrDevice device;
  CSDMixerLib mixer;
};

TEST_F(VideoSettingsTest, CaptionsSourcesAndTheSizeRuleFollowTheKind) {
  struct Case {
    int32_t kind;
    bool allowed;
    const char* caption;
    bool transparency, sizeEnabled, sizeVisible;
    int32_t size;
  };
  // A size index of -1 means nothing is selected. Allowing transparency is not enough by itself:
  // kinds 0 and 2 allow it and still show it disabled. Kind 3 shows the size but keeps it
  // disabled.
  for (const Case& c : {Case{0, true, "Mixer Video Settings", false, false, false, -1},
                        Case{1, true, "Video Region Settings", true, true, true, 1},
                        Case{2, true, "Video Capture Settings", false, false, false, -1},
                        Case{3, false, "Video Surface Settings", false, false, true, -1}}) {
    CVideoSettingsDlg dialog(&device);
    dialog.kind = c.kind;
    dialog.transparencyAllowed = c.allowed;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.caption, c.caption);
    EXPECT_EQ(dialog.transparencyEnabled, c.transparency) << c.kind;
    EXPECT_EQ(dialog.sizeEnabled, c.sizeEnabled) << c.kind;
    EXPECT_EQ(dialog.sizeVisible, c.sizeVisible) << c.kind;
    EXPECT_EQ(dialog.sizeIndex, c.size) << c.kind;
    ASSERT_EQ(dialog.sources.size(), 1u) << "no SD mixer: the video I/O only";
    EXPECT_EQ(dialog.sources[0].text, "Video I/O");
  }
}

TEST_F(VideoSettingsTest, TheBoardRegisterIsReadAndWrittenForSourceZero) {
  // Bit 11 is read as key capture and bit 0 must survive the edit: 0x801 goes in, and clearing the
  // capture leaves 0x1.
  device.csr = (1u << 11) | 0x1;
  CVideoSettingsDlg dialog(&device);
  dialog.sourceIndex = 0;
  dialog.OnInitDialog();
  EXPECT_TRUE(dialog.keyCapture);
  EXPECT_FALSE(dialog.videoShaping);
  dialog.keyCapture = false;
  dialog.videoShaping = true;
  dialog.OnOK();
  EXPECT_EQ(device.csr, 0x1u);
  EXPECT_EQ(device.writes, 1);
  EXPECT_TRUE(device.shaper);
}

TEST_F(VideoSettingsTest, TheSDMixerSourceReadsAndSwitchesTheMixer) {
  WithMixer();
  // Register 0 at 0x08 reads as key capture on, and register 4 at 0 as shaping off. OnOK turns
  // these into 0x03 and 0x08.
  e::SetRegister(0, 0x08);
  e::SetRegister(4, 0x00);
  CVideoSettingsDlg dialog(&device);
  dialog.kind = CVideoSettingsDlg::kVideoCapture;
  dialog.sourceIndex = 1;
  dialog.OnInitDialog();
  ASSERT_EQ(dialog.sources.size(), 2u);
  EXPECT_EQ(dialog.sources[1].text, "SD Mixer");
  EXPECT_TRUE(dialog.keyCapture);
  EXPECT_FALSE(dialog.videoShaping);

  dialog.videoShaping = true;
  dialog.keyCapture = false;
  dialog.OnOK();
  EXPECT_EQ(e::Register(0), 0x03u) << "outputs 0 and 1 on, key capture off";
  EXPECT_EQ(e::Register(4), 0x08u);
  EXPECT_EQ(device.writes, 0) << "the board is left alone";

  // Back to the video I/O on a mixer dialog: SD mixer output 2 goes off.
  e::SetRegister(0, 0x04);
  CVideoSettingsDlg mixerDialog(&device);
  mixerDialog.kind = CVideoSettingsDlg::kMixer;
  mixerDialog.sourceIndex = 0;
  mixerDialog.OnInitDialog();
  mixerDialog.OnSourceChanged(0);
  mixerDialog.OnOK();
  EXPECT_EQ(e::Register(0), 0x00u);
  // The count was still 0 after the first dialog, so this single write belongs to the second one.
  EXPECT_EQ(device.writes, 1);
}

}  // namespace
}  // namespace kesto
