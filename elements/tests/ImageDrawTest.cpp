// The 2D image element drawn through the host device into a headless context.

#include <gtest/gtest.h>

#include "elements/tests/ImageSceneTest.h"
#include "elements/2DObjectPrimitive.h"
#include "gl_resources/tests/TexturePoolSupport.h"
#include "platform/Archive.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/tests/SceneGraphFakes.h"

namespace kesto::testing {
namespace {

// Draws 2D image elements and checks what they leave behind: pixels read back from the output, the
// stencil, the model-view matrix and the entries of the texture pool. Pictures come in as pixel
// words, as files, or as a bitmap built into a frame by hand. Some tests render the whole scene;
// others use DrawDirect, which fetches the node's values for frame 0 and draws that one element.
// Rgb then reads one output pixel for comparison.
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;  // 0xAARRGGBB as handed over

// Pixels as the server hands them: 32-bit words, B, G, R, A in memory.
std::vector<uint32_t> Halves(int w, int h, uint32_t left, uint32_t right) {
  // The width is widened before the multiplication, so the product is computed as size_t.
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = x < w / 2 ? left : right;
  return px;
}

class ImageDraw : public ImageSceneTest {
protected:
  void DrawDirect(C2DObjectPrimitive* image) {
    FrameValuesRef v = image->GetNode()->GetFrameValues(0, 0, false);
    // A failed assertion returns from this helper only, not from the test that called it; it keeps
    // the draw from running without values.
    ASSERT_TRUE(bool(v));
    image->RenderAt(v.get(), 0, 0);
  }
  uint32_t Rgb(int x, int y) {
    // Drawing has to be complete before the pixel is read. The shift drops the alpha byte, which
    // leaves 0xRRGGBB.
    host->Finish();
    return Gl().ReadPixel(x, y) >> 8;  // red highest
  }
};

TEST_F(ImageDraw, ImageInASceneShowsItsPixelsAtOnePixelPerPixel) {
  AddImage(Halves(32, 32, kRed, kBlue), 32, 32);
  scene.Render(-1, 0, 0, 1);
  // 32 picture pixels cover 32 of the 64 output pixels, centred.
  EXPECT_EQ(Rgb(20, 32), 0xFF0000u);
  EXPECT_EQ(Rgb(44, 32), 0x0000FFu);
  EXPECT_EQ(Rgb(8, 32), 0x000000u) << "outside the picture";
  EXPECT_EQ(Rgb(32, 52), 0x000000u);
}

TEST_F(ImageDraw, APictureDrawnInASceneLeavesTheModelViewToTheElementsAfterIt) {
  C2DObjectPrimitive* image = AddImage(Halves(32, 32, kRed, kBlue), 32, 32);
  CNode* node = image->GetNode();
  // Position and scale are keyed away from their neutral values so that the draw has a transform
  // to undo.
  ASSERT_TRUE(node->SetKey(XPosition, node->GetInFrame(), 0.5, ModeDefault, true));
  ASSERT_TRUE(node->SetKey(XScale, node->GetInFrame(), 2.0, ModeDefault, true));
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The matrix is not the identity, so a draw that merely reset it would be caught as well as one
  // that left its own transform in place.
  glTranslated(0.25, 0, -2);
  GLdouble before[16], after[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, before);
  DrawDirect(image);
  glGetDoublev(GL_MODELVIEW_MATRIX, after);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(after[i], before[i]) << "element " << i << " of the model-view";
}

TEST_F(ImageDraw, MaskKeepsMaskedPicturesOutOfItsOpaquePart) {
  C2DObjectPrimitive* mask = AddImage(Halves(32, 32, kRed, 0x00000000u), 32, 32);
  mask->flagG = true;
  mask->alphaTest = 1;
  C2DObjectPrimitive* masked = AddImage(Halves(32, 32, kGreen, kGreen), 32, 32);
  masked->maskBits = 1;
  // The mask goes first, because the masked picture is tested against the stencil values the mask
  // leaves: 1 in its opaque half and 0 in its clear half.
  DrawDirect(mask);
  DrawDirect(masked);
  EXPECT_EQ(Rgb(20, 32), 0xFF0000u) << "the mask's opaque half keeps the masked picture out";
  EXPECT_EQ(Rgb(44, 32), 0x00FF00u) << "where the mask is clear the masked picture shows";
  // Starting at 9 keeps a read that wrote nothing from passing as a 0 or a 1.
  GLubyte stencil[2] = {9, 9};
  glReadPixels(20, 32, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil[0]);
  glReadPixels(44, 32, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil[1]);
  EXPECT_EQ(stencil[0], 1);
  EXPECT_EQ(stencil[1], 0) << "the alpha test keeps the clear half out of the stencil";
}

TEST_F(ImageDraw, TwoElementsOfOneFileShareItsTexture) {
  const std::string path = Picture("shared.png", 16, 16, 0xFF00FF00u);
  auto first = std::make_unique<C2DObjectPrimitive>();
  auto second = std::make_unique<C2DObjectPrimitive>();
  ASSERT_TRUE(first->OpenImage(path, false));
  ASSERT_TRUE(second->OpenImage(path, false));
  EXPECT_EQ(pool->PoolSize(), 1u);
  // Without this check two failed textures, both 0, would pass the comparison below as shared.
  EXPECT_NE(first->textureInUse, 0u);
  EXPECT_EQ(first->textureInUse, second->textureInUse);
  EXPECT_EQ(first->imageWidth, 16);
  EXPECT_EQ(first->GetPathProperty(), path);
  // The name is kept from the second element, so it can still be checked after the first is gone.
  const GLuint texture = second->textureInUse;
  first.reset();
  EXPECT_TRUE(glIsTexture(texture)) << "the other element still shows it";
  EXPECT_EQ(pool->PoolSize(), 1u);
  // This was the last user of the texture, so the pool gives up its entry.
  second->ReleaseResources(true, true);
  EXPECT_EQ(pool->PoolSize(), 0u);
}

TEST_F(ImageDraw, RefreshedFileShowsItsNewPictureAtItsNewSize) {
  const std::string path = Picture("refresh.png", 24, 16, Rgba(255, 0, 0));
  C2DObjectPrimitive* image = AddImage(Halves(32, 32, kGreen, kGreen), 32, 32);
  ASSERT_TRUE(image->OpenImage(path, false));
  const TexPixels* borrowed = image->block;
  ASSERT_NE(borrowed, nullptr);
  // The same file is overwritten, going from 24 x 16 red to 12 x 10 blue, so both the size and the
  // colour tell whether it was read again.
  Picture("refresh.png", 12, 10, Rgba(0, 0, 255));
  image->RefreshTexture();
  EXPECT_EQ(image->block, borrowed) << "the pool refills the record the element borrows";
  EXPECT_EQ(image->block->width, 12);
  EXPECT_EQ(image->imageWidth, 12);
  EXPECT_EQ(image->imageHeight, 10);
  scene.Render(-1, 0, 0, 1);
  EXPECT_EQ(Rgb(32, 32), 0x0000FFu);
  // The stream record writes the image size's rows from the borrowed record, which holds 12 x 10.
  MemoryStream stream;
  image->SerializeToStream(stream, false);
  // The same call writes with false and reads with true, so the stream has to go back to its start
  // in between.
  stream.SeekToBegin();
  C2DObjectPrimitive copy;
  copy.SerializeToStream(stream, true);
  EXPECT_EQ(copy.imageWidth, 12);
  EXPECT_EQ(copy.imageHeight, 10);
}

TEST_F(ImageDraw, MissingFileLeavesTheElementAsItWas) {
  C2DObjectPrimitive image;
  EXPECT_FALSE(image.OpenImage(folder.File("missing.png"), false));
  EXPECT_EQ(image.textureInUse, 0u);
  EXPECT_EQ(image.ImageFileExists(), 0);
}

TEST_F(ImageDraw, RectangleDrawingCentresModeOnePictures) {
  // Draw mode 1 keeps the picture's own size: 100 x 50 in a 400 x 300 rectangle of a 400 x 300 reference.
  C2DObjectPrimitive image;
  const CDib picture = MakePicture(100, 50, [](int, int) { return 0xFFFFFFFFu; });
  image.finalName = 1;
  // The 100 x 50 picture sits in a larger 128 x 64 frame; the drawn size checked below must be
  // that of the picture.
  ASSERT_TRUE(image.BuildPixelFrame(picture, 100, 50, 128, 64, nullptr, nullptr, 0, false));
  ASSERT_TRUE(image.PrepareTexture(false));
  image.SetDrawMode(1);
  image.SetPixelAspect(1.0);
  host->MatrixMode(GL_PROJECTION);
  host->LoadIdentity();
  // Bottom and top are swapped, so y runs downwards as in the rectangle's coordinates.
  host->Ortho(0, 400, 300, 0, -1, 1);
  host->MatrixMode(GL_MODELVIEW);
  image.DrawInRect(nullptr, 0, 0, 400, 300, 400, 300);
  // 64 output pixels for 400 units: the picture spans x 150..250 and y 125..175.
  EXPECT_EQ(Rgb(32, 32), 0xFFFFFFu) << "centre";
  // Ten output pixels are 62.5 units, more than the picture's half width of 50.
  EXPECT_EQ(Rgb(32 - 10, 32), 0x000000u) << "left of x = 150";
  // Six output pixels are about 28 units, more than the half height of 25.
  EXPECT_EQ(Rgb(32, 32 + 6), 0x000000u) << "below y = 175";
}

TEST(ImageFactory, TypeFourMakesAnImageElement) {
  RegisterImageElements();
  std::unique_ptr<CPrimitive> made(CreateElement(4));
  EXPECT_NE(dynamic_cast<C2DObjectPrimitive*>(made.get()), nullptr);
}

}  // namespace
}  // namespace kesto::testing
