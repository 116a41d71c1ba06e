// The flipbook with real sequence files in a headless context: a numbered series read from disk with its
// progress, drawn one image per frame, drawn into a text window's rectangle, read back from its
// properties (only under the configured root), reloaded from disk, and its mask counters and hit test.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "elements/FlipbookPrimitive.h"
#include "elements/tests/ImageSceneTest.h"
#include "platform/Paths.h"
#include "scene/AnimParam.h"
#include "scene/tests/PropertyBagFakes.h"

namespace kesto::testing {
namespace {

// In the byte order of the picture files, alpha on top. DrawnAt returns 0xRRGGBB instead, so a
// picture of kRed is expected there as 0xFF0000.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;  // 0xAABBGGRR in the file

// Records what the flipbook reports to its host, so the tests can compare the whole sequence of
// messages and progress steps. The paths stay null, meaning no configured root, until a test sets
// them.
class StatusHost : public TestImageHost {
public:
  void ShowStatus(const std::string& text, bool busy) override { texts.push_back(busy ? text + " (busy)" : text); }
  void ShowStatusProgress(int32_t tenths) override { progress.push_back(tenths); }
  void EndStatusProgress() override { ++ended; }
  const Paths* GetPaths() const override { return paths.get(); }
  std::vector<std::string> texts;
  std::vector<int32_t> progress;
  int ended = 0;
  std::unique_ptr<Paths> paths;
};

class FlipbookDraw : public ImageSceneTest {
protected:
  void SetUp() override {
    ImageSceneTest::SetUp();
    // A fatal assertion in the base set-up returns from that function alone, so without this check
    // the rest would run on a half-made fixture.
    if (HasFatalFailure()) return;
    SetImageElementHost(&status);
    // The flipbook keeps its folder and file names in these two properties, so they must be
    // defined before a sequence is loaded.
    bags.system.Define(CFlipbookPrimitive::kPathProperty, Variant(std::string()), {TypeFlipbook});
    bags.system.Define(CFlipbookPrimitive::kFilesProperty, Variant(std::string()), {TypeFlipbook});
    const uint32_t colours[] = {kRed, kGreen, kBlue};
    for (int i = 0; i < 3; ++i) Picture("shot" + std::string("000") + std::to_string(i + 1) + ".png", 32, 32, colours[i]);
    book = new CFlipbookPrimitive();
    node = new CNode(book, &scene, true);
    node->AddRef();
    node->SetName("Book");
    scene.AddNode(node, nullptr, -1, false);
    book->ResetTransformKeys();
    nodes.push_back(node);
  }
  std::string Prefix() const { return (std::filesystem::path(folder.Path()) / "shot").string(); }
  // Draws one frame on a cleared target and returns the pixel in the middle of the 64 by 64 view.
  // The shift drops the alpha byte. The stencil is cleared along with the colour so that masks of
  // an earlier draw cannot cut this one.
  uint32_t DrawnAt(int32_t frame) {
    host->Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // This reference must outlive both calls below, which are given the raw pointer out of it.
    FrameValuesRef v = node->GetFrameValues(frame, 0, false);
    EXPECT_TRUE(bool(v));
    book->SetFrameValues(v.get());  // as the scene does before each draw
    book->RenderAt(v.get(), frame, 0);
    host->Finish();
    return Gl().ReadPixel(32, 32) >> 8;
  }

  StatusHost status;
  PropertyBagGuard bags;
  CFlipbookPrimitive* book = nullptr;
  CNode* node = nullptr;
};

TEST_F(FlipbookDraw, ASequenceReadFromDiskShowsOneImagePerFrameWithItsProgress) {
  // Prefix, extension, first and last number, and the count of digits: number 1 with four digits
  // gives "shot0001.png".
  ASSERT_TRUE(book->LoadSequence(Prefix(), "png", 1, 3, 4));
  EXPECT_EQ(book->FrameCount, 3);
  EXPECT_EQ(status.progress, (std::vector<int32_t>{5, 10, 15}));
  EXPECT_EQ(status.ended, 1);
  // Each name is followed by a tab, the last one included.
  EXPECT_EQ(book->GetPropertyString(CFlipbookPrimitive::kFilesProperty, -1), "shot0001.png\tshot0002.png\tshot0003.png\t");
  EXPECT_EQ(book->FirstFile, Prefix() + "0001.png");
  int32_t w = 0, h = 0;
  book->GetImageSize(w, h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(DrawnAt(0), 0xFF0000u);
  EXPECT_EQ(DrawnAt(1), 0x00FF00u);
  EXPECT_EQ(DrawnAt(2), 0x0000FFu);
  EXPECT_EQ(DrawnAt(3), 0xFF0000u) << "looping";
  // One image: no progress at all.
  status.progress.clear();
  ASSERT_TRUE(book->LoadSequence(Prefix(), "png", 2, 2, 4));
  EXPECT_TRUE(status.progress.empty());
  // With a single image each frame shows it, so frame 7 is green like picture 2.
  EXPECT_EQ(DrawnAt(7), 0x00FF00u);
}

TEST_F(FlipbookDraw, EveryImageOfASeriesDrawsAtTheFirstPicturesSize) {
  // The second picture of this series is wider and flatter than the first.
  Picture("odd0001.png", 32, 32, kRed);
  // 64 by 16 differs from the first picture in both directions, so a size taken from the wrong
  // picture would show in width or height.
  Picture("odd0002.png", 64, 16, kGreen);
  Picture("odd0003.png", 32, 32, kBlue);
  const std::string prefix = (std::filesystem::path(folder.Path()) / "odd").string();
  ASSERT_TRUE(book->LoadSequence(prefix, "png", 1, 3, 4));
  ASSERT_EQ(book->ImageCount(), 3u);
  for (int32_t frame = 0; frame < 3; ++frame) {
    C2DObjectPrimitive* image = book->GetFrameAt(frame);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->sourceWidth, 32) << "frame " << frame;
    EXPECT_EQ(image->sourceHeight, 32) << "frame " << frame;
  }
  EXPECT_EQ(book->GetFrameAt(1)->imageWidth, 64) << "the picture itself keeps its pixels";
  // The series is over: a lone image takes its own picture's size again, also after a failed series.
  int32_t w = 0, h = 0;
  // The expected size is static and thus shared by all images. It must be gone after a series,
  // whether that loaded or failed, or the next lone image would be forced to 32 by 32.
  EXPECT_FALSE(C2DObjectPrimitive::GetExpectedImageSize(w, h));
  EXPECT_FALSE(book->LoadSequence(prefix + "-missing", "png", 1, 2, 4));
  EXPECT_FALSE(C2DObjectPrimitive::GetExpectedImageSize(w, h));
  C2DObjectPrimitive lone;
  ASSERT_TRUE(lone.LoadImage(prefix + "0002.png", true));
  EXPECT_EQ(lone.sourceWidth, 64);
  EXPECT_EQ(lone.sourceHeight, 16);
}

TEST_F(FlipbookDraw, TextWindowsDrawTheImageOfTheFrameTheChannelRenders) {
  ASSERT_TRUE(book->LoadSequence(Prefix(), "png", 1, 3, 4));
  // Going through CPrimitive makes this a run-time query for the text-image side of the object, as
  // code that holds just a primitive would need.
  auto* picture = dynamic_cast<C2DTextImage*>(static_cast<CPrimitive*>(book));
  ASSERT_NE(picture, nullptr);
  picture->SetImageName("Pages");
  EXPECT_STREQ(book->GetFrameAt(0)->GetImageName(), "Pages");
  // Picks the image through the channel's current frame and not through an argument, since
  // DrawImage takes no frame number.
  channel.currentFrame = 2;
  host->Clear(GL_COLOR_BUFFER_BIT);
  host->MatrixMode(GL_PROJECTION);
  host->LoadIdentity();
  // Bottom is 64 and top is 0, so y runs downwards in pixels and the rectangle passed to DrawImage
  // fills the view.
  host->Ortho(0, 64, 64, 0, -10, 10);
  host->MatrixMode(GL_MODELVIEW);
  host->LoadIdentity();
  FrameValuesRef v = node->GetFrameValues(2, 0, false);
  ASSERT_TRUE(bool(v));
  book->SetFrameValues(v.get());
  picture->DrawImage(book, nullptr, 0, 0, 64, 64, 64, 64);
  host->Finish();
  // The image of the channel's frame drew itself for the window; the others were not asked.
  EXPECT_EQ(book->GetFrameAt(2)->owner, book);
  // The owner is set on an image when it is asked to draw, so a null here shows that this one was
  // left out.
  EXPECT_EQ(book->GetFrameAt(0)->owner, nullptr);
  EXPECT_EQ(book->GetFrameAt(1)->owner, nullptr);
  EXPECT_NE(Gl().ReadPixel(32, 32) >> 8, 0x000000u);
  picture->SetDrawMode(3);
  // The draw mode, unlike the drawing itself, goes to each of the images.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(book->GetFrameAt(i)->drawMode, 3);
}

TEST_F(FlipbookDraw, ImagesComeBackFromTheirPropertiesOnlyUnderTheConfiguredRoot) {
  ASSERT_TRUE(book->LoadSequence(Prefix(), "png", 1, 3, 4));
  book->ReleaseImages();
  // The images were released, so they can come back just from the folder and file names stored as
  // properties. No root is configured yet, and the folder is read as it stands.
  book->RestoreResources();
  EXPECT_EQ(book->ImageCount(), 3u);
  EXPECT_EQ(DrawnAt(1), 0x00FF00u);

  // With a root elsewhere, a folder of this machine outside it is refused.
  const std::filesystem::path root = std::filesystem::path(folder.Path()) / "root";
  std::filesystem::create_directories(root / "c" / "Seq");
  status.paths = std::make_unique<Paths>(root);
  book->ReleaseImages();
  book->RestoreResources();
  // The same stored folder that worked a moment ago now lies outside the root, so no image is
  // loaded and the current file is cleared.
  EXPECT_EQ(book->ImageCount(), 0u);
  EXPECT_TRUE(book->CurrentFile.empty());
  // A stored Windows folder resolves under the root.
  for (int i = 1; i <= 2; ++i)
    std::filesystem::copy_file(Prefix() + "000" + std::to_string(i) + ".png",
                               root / "c" / "Seq" / ("shot000" + std::to_string(i) + ".png"));
  // The drive letter turns into a lower-case folder below the root: "C:\Seq\" is looked up as
  // root/c/Seq, where two of the pictures were copied.
  book->SetPropertyString(CFlipbookPrimitive::kPathProperty, "C:\\Seq\\", -1);
  book->SetPropertyString(CFlipbookPrimitive::kFilesProperty, "shot0001.png\tshot0002.png\t", -1);
  book->RestoreResources();
  EXPECT_EQ(book->ImageCount(), 2u);
  EXPECT_EQ(book->FrameCount, 2);
  // A path that climbs out with ".." and an absolute path of this machine both resolve to an empty
  // string when a root is set.
  EXPECT_EQ(CFlipbookPrimitive::ResolveStoredPath("C:\\..\\..\\etc\\"), "");
  EXPECT_EQ(CFlipbookPrimitive::ResolveStoredPath("/etc/passwd"), "");
}

TEST_F(FlipbookDraw, ImagesOnDiskAreReloadedOnlyWhileTheyAreNotEmbedded) {
  ASSERT_TRUE(book->LoadSequence(Prefix(), "png", 1, 3, 4));
  status.texts.clear();
  status.progress.clear();
  // The flipbook's own switch comes first: while it is set, nothing is reloaded, whatever the
  // images say.
  book->EmbedImageData = 1;
  EXPECT_FALSE(book->RefreshTextures());
  book->EmbedImageData = 0;
  // Each image has a switch of its own, which is cleared too so that it counts as living on disk.
  for (int i = 0; i < 3; ++i) book->GetFrameAt(i)->embedImageData = 0;
  EXPECT_TRUE(book->RefreshTextures());
  EXPECT_EQ(status.texts, (std::vector<std::string>{"Loading flipbook from disk... (busy)"}));
  // Tenths of the work done, rounded down: 10 x 1 / 3 = 3, 10 x 2 / 3 = 6 and 10 x 3 / 3 = 10.
  EXPECT_EQ(status.progress, (std::vector<int32_t>{3, 6, 10}));
  EXPECT_EQ(book->GetFrameAt(0)->poolSwitchA, 0);
  EXPECT_EQ(DrawnAt(2), 0x0000FFu);
}

TEST_F(FlipbookDraw, MaskCountersFollowTheImageOfThePlaybackFrame) {
  // Without images the flipbook counts for itself.
  book->IncrementMaskCounter();
  EXPECT_EQ(book->GetMaskCounter(), 1);
  book->ResetMaskCounter();
  EXPECT_EQ(book->GetMaskCounter(), 0);
  double x[4], y[4], z[4];
  const double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const int32_t viewport[4] = {0, 0, 64, 64};
  // With no image to ask, a hit test answers false.
  EXPECT_FALSE(book->HitTest(0, 0, x, y, z, projection, viewport));

  ASSERT_TRUE(book->LoadSequence(Prefix(), "png", 1, 3, 4));
  // From here on the counter calls go to image 1. Its counter becomes 2, the flipbook reports that
  // value as its own, and its MaskCounter field stays at 0.
  channel.currentFrame = 1;
  book->IncrementMaskCounter();
  book->IncrementMaskCounter();
  EXPECT_EQ(book->GetFrameAt(1)->maskCounter, 2);
  EXPECT_EQ(book->GetFrameAt(0)->maskCounter, 0);
  EXPECT_EQ(book->GetMaskCounter(), 2);
  EXPECT_EQ(book->MaskCounter, 0);
  // The Mask Object switch reaches every image and the record.
  book->ToggleMask();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(book->GetFrameAt(i)->flagG);
  EXPECT_TRUE(book->flagG);
  book->SetMaskBits(2);
  EXPECT_EQ(book->GetFrameAt(2)->maskBits, 2);
  std::map<std::string, CPrimitive*> names;
  book->GetFrameAt(0)->SetName("first");
  book->SetName("Book");
  // Registering the flipbook also registers its images, each under its own name.
  book->RegisterName(&names);
  EXPECT_EQ(names.at("first"), book->GetFrameAt(0));
  EXPECT_EQ(names.at("Book"), book);
}

TEST_F(FlipbookDraw, DrawingFromTheBufferTakesTheDrawnImagesBounds) {
  ASSERT_TRUE(book->LoadSequence(Prefix(), "png", 1, 3, 4));
  // A value that the drawn picture's bounds are not expected to have, so that it shows whether the
  // bounds were written.
  std::fill(book->localBounds, book->localBounds + 6, 9.0f);
  FrameValuesRef v = node->GetFrameValues(0, 0, false);
  ASSERT_TRUE(bool(v));
  // With the in-frame at 5, frame 0 is too early: the call still returns true but leaves the
  // bounds alone. Frame 6 draws and copies them.
  node->SetInFrame(5, false);
  EXPECT_TRUE(book->DrawFromBuffer(v.get(), 0, 0));  // before the in-frame: nothing drawn
  EXPECT_EQ(book->localBounds[0], 9.0f);
  EXPECT_TRUE(book->DrawFromBuffer(v.get(), 6, 0));
  C2DObjectPrimitive* drawn = book->GetFrameAt(6);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(book->localBounds[i], drawn->localBounds[i]);
  // The last two entries are zeroed instead of copied from the image.
  EXPECT_EQ(book->localBounds[4], 0.0f);
  EXPECT_EQ(book->localBounds[5], 0.0f);
}

}  // namespace
}  // namespace kesto::testing
