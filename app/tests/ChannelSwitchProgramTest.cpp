// The running program with two emulated Tarq boards (channels 1 and 2): Output > Edit FB<n> moves the
// canvas to another channel. The canvas lays itself out for the raster of the scene it now edits, and
// remembers the board channel it was switched to (a stop of that channel's play then treats the canvas's
// scene as its own). And the field dominance the board set-up stores reaches the board's channel at
// start-up, whose play then draws its fields the other way round.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <functional>

#include "app/tests/TarqProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtShell.h"
#include "boards/zirn/SabrBoardConfig.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "canvas/FBView.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"

namespace kesto::testing {
namespace {

class ChannelSwitchProgramTest : public TarqProgramTest {
protected:
  void SetUp() override {
    SabrBoardConfig stored;
    stored.setup.use[0] = kBoardAir;
    stored.setup.use[1] = kBoardAir;
    ASSERT_TRUE(stored.Save());
    StartOnTarq("kesto_channel_switch", "0x900,0x900");
  }

  CFrameBufferMgr* Manager() { return Document().GetChannelManager(); }
  CMfcglView* Canvas() { return m_session->Canvas(); }
  static bool Await(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }
  // Output > Edit FB<n>.
  void EditChannel(int32_t number) {
    QAction* action = m_shell->GetMainWindow()->CommandAction(UINT(40054 + number));
    ASSERT_NE(action, nullptr) << "no menu command Edit FB" << number;
    action->trigger();
    ASSERT_TRUE(Await([&] { return Manager()->GetCurrentChannelNumber() == number; }))
        << "the canvas did not go to channel " << number;
  }
  VideoResolution CanvasResolution() { return Canvas()->GetWindowContext()->GetResolution(); }
};

TEST_F(ChannelSwitchProgramTest, TheCanvasTakesTheRasterOfEachChannelsSceneAndNotesTheBoardChannel) {
  ASSERT_NE(Manager(), nullptr);
  ASSERT_GE(Manager()->GetHighestChannelNumber(), 2) << "the second board has no channel";
  ASSERT_EQ(Manager()->GetCurrentChannelNumber(), 1);
  ASSERT_NE(Canvas()->GetWindowContext(), nullptr);
  // Channel 1's scene is NTSC, channel 2's PAL (as a message read into each would leave them).
  const SceneRaster ntsc{720, 486, 9, 10, 0, 0, 29.97f};
  const SceneRaster pal{720, 576, 1067, 1000, 0, 0, 25.0f};
  Manager()->GetChannel(1)->SetRaster(ntsc);
  Manager()->GetChannel(2)->SetRaster(pal);

  const struct {
    int32_t channel;
    SceneRaster raster;
  } steps[] = {{2, pal}, {1, ntsc}, {2, pal}};
  for (const auto& step : steps) {
    SCOPED_TRACE("Edit FB" + std::to_string(step.channel));
    EditChannel(step.channel);
    const VideoResolution now = CanvasResolution();
    // The canvas draws in square pixels: the width at the pixel aspect.
    const int32_t squareWidth =
        int32_t(double(step.raster.width) * double(step.raster.aspectNum) / double(step.raster.aspectDen));
    EXPECT_EQ(now.width, squareWidth);
    EXPECT_EQ(now.height, step.raster.height);
    EXPECT_EQ(now.parNumerator, 1);
    EXPECT_EQ(now.parDenominator, 1);
    EXPECT_LT(std::fabs(now.frameRate - step.raster.frameRate), 0.01f) << now.frameRate;
    EXPECT_EQ(Canvas()->GetLastChannel(), step.channel) << "the canvas does not note the board channel";
  }
}

class StoredFieldOrderProgramTest : public TarqProgramTest {};

TEST_F(StoredFieldOrderProgramTest, TheStoredPictureSettingsReachTheBoardsChannelAtStart) {
  // Bit n of a board's stored option word is output option 26 + n: bit 1 is the inverted field order.
  const struct {
    uint32_t optionBits;
    int32_t videoFormat;
    bool inverted;
    int32_t standard;  // 0: 525 lines, 1: 625
  } cases[] = {{0u, kDefaultFormatCode, false, 0}, {1u << 1, kFormatCodePal, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inverted ? "inverted, 625 lines" : "normal, 525 lines");
    SabrBoardConfig stored;
    stored.settings.optionBits[0] = c.optionBits;
    stored.settings.videoFormat[0] = c.videoFormat;
    ASSERT_TRUE(stored.Save());
    StartOnTarq("kesto_stored_field_order");
    ASSERT_NE(Channel(), nullptr);
    EXPECT_EQ(Channel()->GetVideoOption(27), c.inverted);
    EXPECT_EQ(Channel()->GetVideoStandard(), c.standard);
    TearDown();
  }
}

}  // namespace
}  // namespace kesto::testing
