// The export through a real canvas view: frames rendered with EGL into the view's capture target at the
// export size, written and read back.
#include <gtest/gtest.h>

#include <Magick++.h>

#include "canvas/tests/CanvasFixture.h"
#include "gl_resources/textures/ImageFiles.h"
#include "media/AnimationExport.h"
#include "media/ui/CanvasExport.h"
#include "media/MovieFile.h"
#include "playout/tests/ChannelFakes.h"

namespace kesto::canvas_testing {
namespace {

class CanvasExportTest : public CanvasFixture {
protected:
  void SetUp() override {
    CanvasFixture::SetUp();
    out = std::filesystem::temp_directory_path() /
          ("kesto-media-canvas-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
  }
  void TearDown() override {
    std::filesystem::remove_all(out);
    CanvasFixture::TearDown();
  }
  ExportFrameHooks Hooks() {
    ExportFrameHooks hooks;
    hooks.framesPerSecond = [] { return 25.0f; };
    hooks.statusMessage = [this](const std::string& text) { closing = text; };
    hooks.message = [this](const std::string& text, const std::string&) { messages.push_back(text); };
    return hooks;
  }
  std::filesystem::path out;
  std::string closing;
  std::vector<std::string> messages;
};

TEST_F(CanvasExportTest, CaptureRendersTheSceneAtTheExportSize) {
  CreateCanvas();
  channel_testing::PutQuadScene(*memory, 0xFF0000, "left", -1, -1, 0, 1);  // left half red
  CanvasExportSource source(*view, Hooks());
  ASSERT_TRUE(source.HasChannel());
  std::vector<uint8_t> pixels;
  // Larger than the canvas window: the capture target takes the export size.
  ASSERT_TRUE(source.CapturePixels(320, 200, kExportRgba, 0, 0, 320, 200, pixels));
  ASSERT_EQ(pixels.size(), size_t(320) * 200 * 4);
  const uint8_t* left = &pixels[(size_t(100) * 320 + 40) * 4];
  const uint8_t* right = &pixels[(size_t(100) * 320 + 280) * 4];
  EXPECT_EQ(left[0], 255);
  EXPECT_EQ(left[1], 0);
  EXPECT_EQ(right[0], 0);
  // A region of it.
  ASSERT_TRUE(source.CapturePixels(320, 200, kExportBgr, 150, 10, 20, 30, pixels));
  EXPECT_EQ(pixels.size(), size_t(20) * 30 * 3);
}

TEST_F(CanvasExportTest, PngAndAviOfTheCanvasReadBack) {
  CreateCanvas();
  channel_testing::PutQuadScene(*memory, 0x00FF00, "left", -1, -1, 0, 1);  // left half green
  ASSERT_TRUE(gl::InstallImagePolicy());
  CanvasExportSource source(*view, Hooks());
  CAnimationSaveDlg dlg;
  dlg.Width = 200;
  dlg.Height = 100;
  dlg.FieldRender = 0;
  dlg.StartFrame = 0;
  dlg.EndFrame = 1;
  dlg.SetFilterIndex(18);
  dlg.SetChosenPath((out / "canvas.png").string());
  AnimationExporter exporter(dlg, &source);
  ASSERT_TRUE(exporter.SaveAnimation()) << exporter.ClosingText();
  Magick::Image image;
  image.read((out / "canvas0001.png").string());
  ASSERT_EQ(image.columns(), 200u);
  std::vector<uint8_t> rgba(200 * 100 * 4);
  image.write(0, 0, 200, 100, "RGBA", Magick::CharPixel, rgba.data());
  EXPECT_EQ(rgba[(50 * 200 + 20) * 4 + 1], 255);
  EXPECT_EQ(rgba[(50 * 200 + 20) * 4 + 3], 255);
  EXPECT_EQ(rgba[(50 * 200 + 180) * 4 + 1], 0);

  dlg.SetFilterIndex(3);
  dlg.SaveAlpha = 0;
  dlg.SetChosenPath((out / "canvas.avi").string());
  ASSERT_TRUE(exporter.SaveAnimation()) << exporter.ClosingText();
  CQuickTime movie((out / "canvas.avi").string());
  ASSERT_TRUE(movie.Done);
  EXPECT_EQ(movie.Width, 200);
  EXPECT_EQ(movie.FramesPerSecond, 25);
  const uint8_t* frame = movie.GetFrame(1);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame[(50 * 200 + 20) * 3 + 1], 255);
  EXPECT_EQ(frame[(50 * 200 + 180) * 3 + 1], 0);
  EXPECT_EQ(closing, "Animation written to " + (out / "canvas.avi").string());
}

}  // namespace
}  // namespace kesto::canvas_testing
