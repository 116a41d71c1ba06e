// Image effects drawn through the host device into a headless context, against the plain picture.

#include <gtest/gtest.h>

#include "effects/ImageEffects.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/tests/ImageSceneTest.h"
#include "gl_resources/tests/TexturePoolSupport.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/tests/SceneGraphFakes.h"

namespace kesto::testing {
namespace {

// The 32-pixel picture in the middle of 64 leaves a margin of (64 - 32) / 2 = 16 pixels on each
// side, so it covers columns and rows 16 to 47.
constexpr int kEffectSide = 64;  // the output, in pixels; the 32 x 32 picture covers its middle

// A checkerboard of 4-pixel red and blue squares, as the server hands pixels over.
std::vector<uint32_t> EffectCheckerboard() {
  std::vector<uint32_t> px(32 * 32);
  // The parity of the two square numbers picks the colour: (0, 0) gives 0 and (4, 0) gives 1, so
  // they differ, while (4, 4) gives 2 and matches (0, 0) again.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) px[size_t(y) * 32 + x] = ((x / 4 + y / 4) % 2) ? 0xFFFF0000u : 0xFF0000FFu;
  return px;
}

// Fixture with the checkerboard as one image in the scene. It keeps the element and its node, so a
// test can attach an effect, draw with chosen values and compare the pixels read back.
class EffectDraw : public ImageSceneTest {
protected:
  void SetUp() override {
    ImageSceneTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so this one has to stop
    // by itself before it uses the scene.
    if (HasFatalFailure()) return;
    image = AddImage(EffectCheckerboard(), 32, 32);
    node = image->GetNode();
  }
  // The whole output after drawing the element once at the effect percentage.
  std::vector<uint32_t> DrawAt(double percent) {
    // Each call starts from a cleared output and an identity matrix, so two results differ by the
    // effect and not by what was drawn before.
    host->Clear(GL_COLOR_BUFFER_BIT);
    host->LoadIdentity();
    FrameValuesRef v = node->GetFrameValues(0, 0, false);
    EXPECT_TRUE(bool(v));
    if (!v) return {};
    // The percentage is set on a local copy, which leaves the node's own frame values and keys as
    // they were.
    FrameValues values = *v;
    values[EffectPct] = percent;
    image->RenderAt(&values, 0, 0);
    host->Finish();
    // Four bytes per RGBA pixel fill one uint32_t, so the vector holds 64 x 64 = 4096 pixels in
    // rows with no padding.
    std::vector<uint32_t> px(kEffectSide * kEffectSide);
    glReadPixels(0, 0, kEffectSide, kEffectSide, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  // True when every pixel of the picture's rectangle is the black background.
  static bool RectangleIsBackground(const std::vector<uint32_t>& px) {
    // The mask drops the top byte, so a pixel counts as background by its colour whatever its
    // alpha is. The margin outside 16 to 47 is not looked at.
    for (int y = 16; y < 48; ++y)
      for (int x = 16; x < 48; ++x)
        if ((px[size_t(y) * kEffectSide + x] & 0x00FFFFFFu) != 0) return false;
    return true;
  }
  C2DObjectPrimitive* image = nullptr;
  CNode* node = nullptr;
};

struct EffectDrawCase {
  int32_t typeId;
  bool disappears;  // at 100 % nothing of the picture is left in its rectangle
};

TEST_F(EffectDraw, EffectsStartAsThePictureChangeItAndTheDisappearingOnesLeaveNothing) {
  const EffectDrawCase cases[] = {{1, true},   {2, false},  {3, true},  {4, true},   {5, true},  {6, true},  {7, false},
                              {8, true},   {9, false},  {10, false}, {11, true}, {12, true}, {13, false}, {14, true},
                              {15, true},  {16, true},  {17, true}, {18, true},  {19, true}};
  // Drawn before an effect is attached; the later comparisons are made against this picture, pixel
  // for pixel.
  const auto plain = DrawAt(0);
  // If the plain picture were black, the checks for an empty rectangle at 100 % would pass without
  // proving anything.
  ASSERT_FALSE(RectangleIsBackground(plain)) << "the plain picture shows";
  for (const EffectDrawCase& c : cases) {
    SCOPED_TRACE(ImageEffectName(c.typeId));
    image->AttachImageEffect(MakeImageEffect(c.typeId, nullptr));
    EXPECT_EQ(DrawAt(0), plain) << "0 % is the picture as it is";
    EXPECT_NE(DrawAt(50), plain) << "50 % changes it";
    if (c.disappears) {
      EXPECT_TRUE(RectangleIsBackground(DrawAt(100))) << "100 % leaves the background";
    }
    // Deleting the effect detaches it from the image, so the next round starts bare, and so does
    // the check after the loop.
    delete image->GetEffect();
  }
  EXPECT_EQ(DrawAt(50), plain) << "without its effect the picture is drawn plainly";
}

// An effect has two switches, its own and the one in its parameters; either one off must give the
// plain picture even at 50 %.
TEST_F(EffectDraw, SwitchedOffEffectsAndTheCapturedFrameDrawThePicture) {
  const auto plain = DrawAt(0);
  auto* zoom = new CZoomEffect();
  image->AttachImageEffect(zoom);
  zoom->SetEnabled(false);
  EXPECT_EQ(DrawAt(50), plain);
  // The effect's own switch goes back on so that the next check depends on the parameter switch
  // alone.
  zoom->SetEnabled(true);
  zoom->Params().enabled = false;
  EXPECT_EQ(DrawAt(50), plain) << "parameters switched off";
  EXPECT_FALSE(zoom->EndDraw(0)) << "only a captured frame on the board device puts a viewport back";
  image->AttachImageEffect(new CStaticImageEffect());
  // Attaching the new effect took the zoom off the image without deleting it, so the test frees it
  // here.
  delete zoom;
  EXPECT_EQ(DrawAt(50), plain);
}

TEST_F(EffectDraw, NodeKeysAnimateTheEffectFromPictureToGone) {
  const int32_t in = node->GetInFrame();
  // Draws like DrawAt, but passes on the node's values for frame f untouched, so the percentage
  // comes from the keys.
  auto frame = [&](int32_t f) {
    host->Clear(GL_COLOR_BUFFER_BIT);
    host->LoadIdentity();
    FrameValuesRef v = node->GetFrameValues(f, 0, false);
    EXPECT_TRUE(bool(v));
    if (v) image->RenderAt(v.get(), f, 0);
    host->Finish();
    std::vector<uint32_t> px(kEffectSide * kEffectSide);
    glReadPixels(0, 0, kEffectSide, kEffectSide, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  };
  const auto plain = frame(in);
  auto* venetian = new CVenetianEffect();
  image->AttachImageEffect(venetian);
  venetian->SetStartFrame(in);
  venetian->SetEndFrame(in + 10);
  // The frames must be set before this call, since the keys are placed on them. No document is
  // given, so there is nobody to notify, and the frames below rely on success.
  ASSERT_TRUE(venetian->SetNodeKeys(nullptr, 0));
  EXPECT_EQ(frame(in), plain) << "the first key is 0 %";
  const auto middle = frame(in + 5);
  EXPECT_NE(middle, plain);
  EXPECT_FALSE(RectangleIsBackground(middle)) << "half closed slats still show";
  EXPECT_TRUE(RectangleIsBackground(frame(in + 10))) << "the last key is 100 %";
}

}  // namespace
}  // namespace kesto::testing
