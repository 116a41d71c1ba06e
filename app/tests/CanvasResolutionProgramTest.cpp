// The canvas resolution command in the running program: a preset chosen in the dialog reaches the
// current channel, its scene, the canvas, the system frame rate and the message saved afterwards.

#include <gtest/gtest.h>

#include <QRadioButton>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/tests/RunningProgram.h"
#include "canvas/MfcglView.h"
#include "gl_resources/contexts/GLContext.h"
#include "playout/ChannelRaster.h"
#include "playout/FrameBufferMgr.h"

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

}  // namespace
}  // namespace kesto
