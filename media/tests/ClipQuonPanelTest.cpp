// The clip control panel on the Quon device over the emulated rsgpio boards: the connected ports are
// listed with the board's port names, and Play Clip sends the DDR commands to the selected port and
// stops at the out point by the timecode the board reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "devices/clip/ClipControl.h"
#include "devices/clip/ClipDevices.h"
#include "devices/clip/QuonHardware.h"
#include "media/ClipFileView.h"
#include "media/tests/ClipFixtures.h"
#include "outside/rsgpio/RsgpioEmulator.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

namespace rs = rsgpio_emulator;
using V = CClipFileView;

class ClipQuonPanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() / ("kesto-clip-quon-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
    Registry::SetFolder(m_folder);
    SetPrompt(&m_prompt);
    SetClipFrameRateSource(nullptr);
    setenv("KESTO_RSGPIO_BOARDS", "1", 1);
    rs::Reset();
    CClipFileView::LastPort = -1;
    CClipData::SetLoadState(2);
  }
  void TearDown() override {
    SetClipDevice(ClipDeviceKind::Quon, nullptr);
    unsetenv("KESTO_RSGPIO_BOARDS");
    rs::Reset();
    SetPrompt(nullptr);
    Registry::SetFolder({});
    std::filesystem::remove_all(m_folder);
  }
  // The DDR command numbers sent, in order.
  static std::vector<int64_t> Commands() {
    std::vector<int64_t> numbers;
    for (const rs::Call& call : rs::Journal())
      if (call.name == "RsgpioDDRCom" || call.name == "RsgpioDDRComAt") numbers.push_back(call.args[2]);
    return numbers;
  }

  std::filesystem::path m_folder;
  ScriptedPrompt m_prompt;
  testing::TestClipHost m_host;
};

TEST_F(ClipQuonPanelTest, PlayClipDrivesTheSelectedPortAndStopsAtTheOutPoint) {
  CQuonHardware quon;
  ASSERT_FALSE(quon.IsClosed());
  rs::SetPortName(0, 2, "VTR B");
  quon.SetPortDescription(0, 2, "Studio");
  quon.SetPortWanted(0, 2, true);
  ASSERT_TRUE(quon.ConnectDevices());
  SetClipDevice(ClipDeviceKind::Quon, &quon);
  m_host.rate = 25.0;
  SetClipFrameRateSource([] { return std::optional<float>(25.0f); });

  CClipFileView panel;
  panel.OnInitialUpdate();
  ASSERT_EQ(panel.Entries().size(), 1u);
  const std::string label = panel.Entries()[0].text;
  EXPECT_EQ(label.rfind("* Port  3 : ", 0), 0u) << label;
  EXPECT_NE(label.find("(Studio)"), std::string::npos) << label;
  EXPECT_EQ(panel.Port, 3);
  EXPECT_EQ(panel.SelectedLabel, label);
  EXPECT_FALSE(panel.IsEnabled(V::IdLoad));  // a tape port loads no files

  panel.OnTimeCodeChanged(V::IdInPoint, 100);
  panel.OnTimeCodeChanged(V::IdOutPoint, 200);
  rs::ClearJournal();
  panel.OnCommand(V::IdPlayClip);
  // Stop, jog 0, go to the in point, play.
  EXPECT_EQ(Commands(), (std::vector<int64_t>{1, 7, 13, 2}));
  EXPECT_TRUE(panel.Playing);
  EXPECT_TRUE(panel.StopAtOut);

  rs::SetPortTimecode(0, 2, 0x00000700);  // 00:00:07:00, frame 175 at 25 frames
  panel.OnTimer();
  EXPECT_EQ(panel.FieldValue(V::IdPosition), 175);
  EXPECT_TRUE(panel.Playing);
  rs::ClearJournal();
  rs::SetPortTimecode(0, 2, 0x00000723);  // 00:00:07:23, frame 198: within a tenth of a second
  panel.OnTimer();
  EXPECT_FALSE(panel.Playing);
  EXPECT_EQ(Commands(), (std::vector<int64_t>{1, 7}));

  // The clip of a Quon port is kept without its loop bit and names the port.
  panel.OnLoopClicked(true);
  ASSERT_TRUE(panel.ComposeClip());
  EXPECT_EQ(panel.Clip.Port, 3);
  EXPECT_FALSE(panel.Clip.GetLoop());
  EXPECT_EQ(panel.Clip.Device, &quon);
}

}  // namespace
}  // namespace kesto
