// A browser picture dragged over the canvas: the hit test finds only 2D image elements, and a picture
// dropped on one replaces that element's picture as one undo step (a file that cannot be read changes
// nothing).
#include <gtest/gtest.h>

#include <Magick++.h>

#include <filesystem>
#include <unistd.h>

#include "canvas/tests/CanvasEditFixture.h"
#include "document/UndoList.h"
#include "elements/2DObjectPrimitive.h"
#include "gl_resources/textures/TextureManager.h"

namespace kesto::canvas_testing {
namespace {

// Adds a texture pool, the picture library and a folder for generated pictures to the edit
// fixture; SetUp and TearDown nest these around the base's own steps.
class BrowserDropPickTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so this check keeps the
    // rest from running on a half-built fixture.
    if (HasFatalFailure()) return;
    SetTextureManager(&pool);
    Magick::InitializeMagick(nullptr);
    folder = std::filesystem::temp_directory_path() / ("kesto-drop-pick-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    CanvasEditFixture::TearDown();
    // Cleared after the base has destroyed the view and the document, so the pool stays registered
    // while they go down.
    SetTextureManager(nullptr);
  }
  std::string Picture(const std::string& name, int width, int height) {
    std::vector<uint8_t> pixels;
    // Four bytes a pixel, opaque blue in RGBA order; a 64 by 64 picture takes 16384 bytes, the
    // amount Magick reads from the buffer.
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {0, 0, 255, 255});
    Magick::Image image(size_t(width), size_t(height), "RGBA", Magick::CharPixel, pixels.data());
    const std::string path = (folder / name).string();
    image.write(path);
    return path;
  }

  CTextureManager pool;
  std::filesystem::path folder;
};

TEST_F(BrowserDropPickTest, OnlyImageElementsAreHitAndTheirPictureIsReplaced) {
  // Side 0.2 around x 0.6 covers 0.5 to 0.7, which leaves the canvas centre, where the image is
  // looked for, uncovered.
  CNode* square = AddSquare("Square", 0.6, 0.0, 0.2);
  const std::string first = Picture("first.png", 64, 64);
  CPrimitive* element = view->ImportImageFile(first, "logo", CMfcglView::kSourceFile, false);
  ASSERT_NE(element, nullptr);
  CNode* image = graph->FindNodeByName("logo");
  ASSERT_NE(image, nullptr);
  const POINT onImage = WindowPointOf(0.0, 0.0);
  const POINT onSquare = WindowPointOf(0.6, 0.0);
  const POINT empty = WindowPointOf(-0.7, 0.6);
  // Shows that an ordinary pick finds the square, so the null answer below comes from its kind and
  // not from a miss.
  ASSERT_NE(view->PickNodeAt(onSquare.x, onSquare.y), -1) << "the square is there";
  EXPECT_EQ(view->PictureNodeAt(onImage.x, onImage.y), image);
  EXPECT_EQ(view->PictureNodeAt(onSquare.x, onSquare.y), nullptr) << "not a picture element";
  EXPECT_EQ(view->PictureNodeAt(empty.x, empty.y), nullptr);
  EXPECT_FALSE(view->ReplaceNodePicture(square, first));

  auto* picture = static_cast<C2DObjectPrimitive*>(element);
  // Counted after the import, so that only the replacement is measured.
  const int16_t undoBefore = document->GetUndoList()->GetCount();
  EXPECT_FALSE(view->ReplaceNodePicture(image, (folder / "missing.png").string()));
  EXPECT_EQ(picture->imagePath, first) << "an unreadable file keeps the picture";
  EXPECT_EQ(document->GetUndoList()->GetCount(), undoBefore);

  const std::string second = Picture("second.png", 32, 16);
  ASSERT_TRUE(view->ReplaceNodePicture(image, second));
  EXPECT_EQ(picture->imagePath, second);
  EXPECT_EQ(image->GetPrimitive(), element) << "the element stays, its picture changes";
  EXPECT_EQ(document->GetUndoList()->GetCount(), undoBefore + 1);
  // Undo is called on the document's list and not through the view, so the test makes the context
  // current around it.
  ASSERT_TRUE(view->MakeCurrent());
  EXPECT_TRUE(document->GetUndoList()->Undo());
  view->ReleaseCurrent(false);
  EXPECT_EQ(picture->imagePath, first);
}

}  // namespace
}  // namespace kesto::canvas_testing
