// The export through a real canvas view: frames rendered with EGL into the view's capture target at the
// export size, written and read back.
#include <gtest/gtest.h>

#include <Magick++.h>

#include "canvas/tests/CanvasFixture.h"
#include "gl_resources/textures/ImageFiles.h"
#include "media/AnimationExport.h"
#include "media/ui/AnimationExportRun.h"
#include "media/ui/CanvasExport.h"
#include "media/MovieFile.h"
#include "outside/mvttrans/MvtMessageFile.h"
#include "playout/tests/ChannelFakes.h"

namespace kesto::canvas_testing {
namespace {

// Renders a quad over the left half of a real canvas and exports it as raw pixels, image files, a
// movie or a document. Each test compares a point in the left half with one in the right, or
// checks the file that was written. CanvasExportSource supplies the pixels, AnimationExporter
// writes them as the dialog says, and RunChosenAnimationExport picks the writer by the dialog's
// type. CanvasFixture::SetUp has to run before the output folder is made, and its TearDown comes
// last.
class CanvasExportTest : public CanvasFixture {
protected:
  void SetUp() override {
    CanvasFixture::SetUp();
    // The process id and test name keep parallel runs apart, and the removal below clears what an
    // aborted run with the same name left behind.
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
  // The lambdas capture the fixture, so the hooks must not outlive the test. saveDocumentFile is
  // left unset on purpose: a test that needs it adds its own, and one test relies on its absence.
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
  // Row 100, column 40 is byte (100 * 320 + 40) * 4 = 128160. Column 40 lies in the left 160
  // columns and column 280 in the right ones.
  const uint8_t* left = &pixels[(size_t(100) * 320 + 40) * 4];
  const uint8_t* right = &pixels[(size_t(100) * 320 + 280) * 4];
  EXPECT_EQ(left[0], 255);
  EXPECT_EQ(left[1], 0);
  EXPECT_EQ(right[0], 0);
  // A region of it.
  ASSERT_TRUE(source.CapturePixels(320, 200, kExportBgr, 150, 10, 20, 30, pixels));
  // The same vector held 256000 bytes before. It must shrink to the region's 20 * 30 * 3 = 1800,
  // not keep its old size.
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
  // The chosen name canvas.png gets a four-digit number before its extension, as a still format
  // needs one file for each frame.
  image.read((out / "canvas0001.png").string());
  ASSERT_EQ(image.columns(), 200u);
  std::vector<uint8_t> rgba(200 * 100 * 4);
  image.write(0, 0, 200, 100, "RGBA", Magick::CharPixel, rgba.data());
  // Offset 1 of an RGBA pixel is green and offset 3 is alpha. Column 20 is inside the quad and
  // column 180 outside.
  EXPECT_EQ(rgba[(50 * 200 + 20) * 4 + 1], 255);
  EXPECT_EQ(rgba[(50 * 200 + 20) * 4 + 3], 255);
  EXPECT_EQ(rgba[(50 * 200 + 180) * 4 + 1], 0);

  // The exporter was built before these changes, so this second run works only because it reads
  // the dialog anew on each SaveAnimation.
  dlg.SetFilterIndex(3);
  dlg.SaveAlpha = 0;
  dlg.SetChosenPath((out / "canvas.avi").string());
  ASSERT_TRUE(exporter.SaveAnimation()) << exporter.ClosingText();
  CQuickTime movie((out / "canvas.avi").string());
  ASSERT_TRUE(movie.Done);
  EXPECT_EQ(movie.Width, 200);
  // The rate comes from the framesPerSecond hook, not from the dialog.
  EXPECT_EQ(movie.FramesPerSecond, 25);
  // Frame 1 is the last of the range 0 to 1, so getting it shows that both frames were written.
  // Green is the middle of three bytes, whether a pixel is stored as RGB or BGR.
  const uint8_t* frame = movie.GetFrame(1);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame[(50 * 200 + 20) * 3 + 1], 255);
  EXPECT_EQ(frame[(50 * 200 + 180) * 3 + 1], 0);
  EXPECT_EQ(closing, "Animation written to " + (out / "canvas.avi").string());
}

// IFF and CLP go through the writers of our own: one file per frame, the canvas's picture in it.
TEST_F(CanvasExportTest, IffAndClpOfTheCanvasAreWritten) {
  CreateCanvas();
  channel_testing::PutQuadScene(*memory, 0xFF0000, "left", -1, -1, 0, 1);
  CanvasExportSource source(*view, Hooks());
  CAnimationSaveDlg dlg;
  dlg.Width = 64;
  dlg.Height = 32;
  dlg.FieldRender = 0;
  dlg.StartFrame = 0;
  dlg.EndFrame = 0;
  AnimationExporter exporter(dlg, &source);
  for (int typeId : {13, 7}) {
    dlg.SetFilterIndex(typeId);
    const std::string extension = typeId == 13 ? "iff" : "clp";
    dlg.SetChosenPath((out / ("still." + extension)).string());
    ASSERT_TRUE(exporter.SaveAnimation()) << exporter.ClosingText();
    bool found = false;
    // The search goes by extension, so the test does not depend on how the writer numbers the file
    // name.
    for (const auto& entry : std::filesystem::directory_iterator(out))
      if (entry.path().extension() == "." + extension) {
        found = true;
        // 64 * 32 * 3 = 6144 bytes is the bare RGB picture. A file with only a header would fail
        // here.
        EXPECT_GT(std::filesystem::file_size(entry.path()), size_t(64 * 32 * 3)) << entry.path();
      }
    EXPECT_TRUE(found) << extension;
  }
}

// The message and effect types go to the document's writer with the dialog's path and range; the
// Morvent type writes the channel's picture as a Kesto RGBA file described by the file's name.
TEST_F(CanvasExportTest, DocumentAndMorventTypesGoToTheirOwnWriters) {
  CreateCanvas();
  channel_testing::PutQuadScene(*memory, 0x0000FF, "left", -1, -1, 0, 1);
  struct Saved {
    int typeId;
    std::string path;
    int first, last;
  };
  std::vector<Saved> saved;
  ExportFrameHooks hooks = Hooks();
  hooks.saveDocumentFile = [&saved](int typeId, const std::string& path, int first, int last) {
    saved.push_back({typeId, path, first, last});
    return true;
  };
  CAnimationSaveDlg dlg;
  dlg.StartFrame = 2;
  dlg.EndFrame = 7;
  for (int typeId : {1, 11}) {
    dlg.SetFilterIndex(typeId);
    dlg.SetChosenPath((out / (typeId == 1 ? "scene.kst" : "scene.efx")).string());
    EXPECT_TRUE(RunChosenAnimationExport(nullptr, *view, dlg, hooks)) << typeId;
  }
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].typeId, 1);
  EXPECT_EQ(saved[0].path, (out / "scene.kst").string());
  EXPECT_EQ(saved[0].first, 2);
  EXPECT_EQ(saved[0].last, 7);
  EXPECT_EQ(saved[1].typeId, 11);
  EXPECT_FALSE(std::filesystem::exists(out / "scene.kst")) << "the exporter wrote the document's file itself";

  ExportFrameHooks without = Hooks();
  dlg.SetFilterIndex(1);
  EXPECT_FALSE(RunChosenAnimationExport(nullptr, *view, dlg, without)) << "no document to write it";

  dlg.SetFilterIndex(8);
  const std::string picture = (out / "still.rgb").string();
  dlg.SetChosenPath(picture);
  // The dialog still holds the range 2 to 7, yet this type writes one picture, at exactly the
  // chosen path with no frame number added.
  ASSERT_TRUE(RunChosenAnimationExport(nullptr, *view, dlg, Hooks()));
  MvtRgbaPicture read;
  std::string error;
  ASSERT_TRUE(ReadMvtRgbaPicture(picture, read, &error)) << error;
  EXPECT_EQ(read.description, "Kesto RGBA:still");
  EXPECT_FALSE(read.pixels.empty());
}

}  // namespace
}  // namespace kesto::canvas_testing
