// The canvas resolution command in the running program: a preset chosen in the dialog reaches the
// current channel, its scene, the canvas, the system frame rate and the message saved afterwards.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRadioButton>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/MainFrameMessages.h"
#include "app/tests/CanvasTextWindow.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "canvas/ui/CanvasWidget.h"
#include "canvas/MfcglView.h"
#include "gl_resources/contexts/GLContext.h"
#include "platform/testing/WaitUntil.h"
#include "playout/ChannelRaster.h"
#include "playout/FrameBufferMgr.h"
#include "outside/velmar2dcg/MyDisplayData.h"

namespace kesto {
namespace {

constexpr UINT kCanvasResolutionCommand = 32963;

// The raster fields at the head of a saved message: width, height, pixel aspect and frame rate.
struct SavedRaster {
  int32_t width = 0, height = 0;
  double aspect = 0;
  float frameRate = 0;
};

SavedRaster ReadSavedRaster(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  SavedRaster raster;
  if (bytes.size() < 28) return raster;
  std::memcpy(&raster.width, bytes.data() + 8, 4);
  std::memcpy(&raster.height, bytes.data() + 12, 4);
  std::memcpy(&raster.aspect, bytes.data() + 16, 8);
  std::memcpy(&raster.frameRate, bytes.data() + 24, 4);
  return raster;
}

class CanvasResolutionProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-resolution"); }

  // Runs the command; the dialog picks the preset and closes with OK.
  void ChoosePreset(const QString& preset) {
    bool opened = false;
    testing::WhenModalOpens("CanvasResolution", [preset, &opened](QDialog* dialog) {
      opened = true;
      for (auto* radio : dialog->findChildren<QRadioButton*>())
        if (radio->text() == preset) radio->click();
      dialog->accept();
    });
    ASSERT_TRUE(m_frame->OnCmdMsg(kCanvasResolutionCommand, CN_COMMAND, nullptr));
    ASSERT_TRUE(opened);
  }
  CFrameBufferMgr* Manager() { return m_frame->Messages().channelManager(); }
};

TEST_F(CanvasResolutionProgramTest, APresetReachesTheChannelTheCanvasTheFrameRateAndTheSavedMessage) {
  CFrameBuffer* channel = Channel();
  ASSERT_NE(channel, nullptr);
  ASSERT_NE(channel->GetCurrentScene(), nullptr);
  ASSERT_NE(Manager(), nullptr);
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_DOUBLE_EQ(canvas->GetAspect(), 0.9);

  ASSERT_NO_FATAL_FAILURE(ChoosePreset("HDTV &720p"));
  const SceneRaster hd{1280, 720, 1, 1, 0, 0, 59.94f};
  EXPECT_TRUE(channel->GetRaster() == hd) << channel->GetRaster().width << "x" << channel->GetRaster().height;
  EXPECT_TRUE(channel->GetSceneRaster() == hd);
  EXPECT_FLOAT_EQ(Manager()->GetFrameRate(), 59.94f);
  EXPECT_DOUBLE_EQ(canvas->GetAspect(), 1.0);
  ASSERT_NE(canvas->GetContext(), nullptr);
  EXPECT_EQ(canvas->GetContext()->GetResolution().width, 1280);
  EXPECT_EQ(canvas->GetContext()->GetResolution().height, 720);

  // The scene taken again (as a channel switch does) keeps it, and so does the saved message.
  Manager()->ActivateCurrentScene(false, true);
  EXPECT_TRUE(channel->GetRaster() == hd);
  const std::string saved = (m_folder.Path() / "hd.kst").string();
  ASSERT_TRUE(Document().OnSaveDocument(saved));
  const SavedRaster stored = ReadSavedRaster(saved);
  EXPECT_EQ(stored.width, 1280);
  EXPECT_EQ(stored.height, 720);
  EXPECT_DOUBLE_EQ(stored.aspect, 1.0);
  EXPECT_FLOAT_EQ(stored.frameRate, 59.94f);
}

// The operator switches the canvas's standard: the canvas frame's title names it, and the memory
// output's frames take its size.
TEST_F(CanvasResolutionProgramTest, TheChosenStandardReachesTheFrameTitleAndTheOutput) {
  const struct {
    const char* preset;
    const char* label;
    int32_t width, height;
  } cases[] = {{"&HDTV 1080i", "FB1 (HD)", 1920, 1080}, {"D1 &525", "FB1 (SD)", 720, 486}, {"HDTV &720p", "FB1 (HD)", 1280, 720}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    ASSERT_NO_FATAL_FAILURE(ChoosePreset(c.preset));
    // The frame's title follows once the program has handled what the switch posted.
    std::string title;
    testing::WaitUntil([&] {
      QApplication::processEvents();
      title.clear();
      for (QWidget* w = m_shell->GetMainWindow()->CanvasWindow(); w != nullptr && title.empty(); w = w->parentWidget())
        if (w->inherits("QMdiSubWindow")) title = w->windowTitle().toStdString();
      return title.find(c.label) != std::string::npos;
    });
    EXPECT_NE(title.find(c.label), std::string::npos) << title;

    Channel()->PrepareNewScene(20);
    ASSERT_NE(testing::SelectNewTextWindow(m_session->Canvas(), Document(), "Title"), nullptr);
    const int64_t taken = m_session->Output()->FrameCount();
    ASSERT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
    ASSERT_TRUE(m_session->Output()->WaitForFrames(taken, 30000)) << "no output frame after the take";
    const OutputFrame frame = m_session->Output()->LatestFrame();
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
  }
}

// With a text window chosen on the canvas, the standard the operator picks sets the pixel aspect its
// text is drawn with: the raster's own, with the engine's narrowing of 0.9 for square pixels, or
// square whatever the raster when "Use 1:1 Pixel Aspect for Graphics Import" is ticked.
TEST_F(CanvasResolutionProgramTest, TheChosenStandardSetsThePixelAspectOfTheChosenTextWindow) {
  ASSERT_NE(testing::SelectNewTextWindow(m_session->Canvas(), Document(), "Title"), nullptr);
  const struct {
    const char* preset;
    bool square;
    double aspect;
  } cases[] = {{"D1 &625", false, 1.067}, {"&16:9 525", false, 1.2}, {"HDTV &720p", false, 0.9},
               {"D1 &525", false, 0.9}, {"D1 &625", true, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + (c.square ? " square" : ""));
    bool opened = false;
    testing::WhenModalOpens("CanvasResolution", [&](QDialog* dialog) {
      opened = true;
      for (auto* radio : dialog->findChildren<QRadioButton*>())
        if (radio->text() == c.preset) radio->click();
      for (auto* box : dialog->findChildren<QCheckBox*>())
        if (box->text() == "Use 1:1 Pixel Aspect for &Graphics Import" && box->isChecked() != c.square) box->click();
      dialog->accept();
    });
    ASSERT_TRUE(m_frame->OnCmdMsg(kCanvasResolutionCommand, CN_COMMAND, nullptr));
    ASSERT_TRUE(opened);
    EXPECT_NEAR(CMyDisplayData::M_dPixelAspect, c.aspect, 1e-9);
  }
}

}  // namespace
}  // namespace kesto
