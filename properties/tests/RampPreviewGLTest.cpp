// The ramp preview drawn with OpenGL (headless EGL) against the engine's own ramp picture, in each of
// the nine drawing cases.
#include "properties/RampPreviewGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "outside/velmar2dcg/Dib.h"
#include "platform/testing/EglContext.h"

namespace kesto {
namespace {

// All twelve anchor slots are filled, so no drawing case meets an empty one. The corners sit in
// slots 0, 3, 6 and 9 at position 0. The eight slots between them come in pairs whose positions
// add up to 1, such as 0.7 in slot 1 and 0.3 in slot 8.
AnchorInformation PreviewTestRamp() {
  AnchorInformation ramp{};
  const COLORREF corners[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
  const int cornerSlots[] = {0, 3, 6, 9};
  for (int i = 0; i < 4; ++i) ramp.m_Anchors[cornerSlots[i]] = Anchor{corners[i], 255, 0.f, 0, 1, {}};
  const struct {
    int slot;
    COLORREF colour;
    float position;
  } sides[] = {{1, RGB(200, 40, 0), 0.7f},  {8, RGB(0, 90, 160), 0.3f},  {2, RGB(30, 30, 220), 0.25f},
               {7, RGB(250, 200, 0), 0.75f}, {4, RGB(120, 0, 120), 0.6f}, {11, RGB(0, 160, 60), 0.4f},
               {5, RGB(10, 220, 220), 0.2f}, {10, RGB(90, 90, 0), 0.8f}};
  for (const auto& s : sides) ramp.m_Anchors[s.slot] = Anchor{s.colour, 255, s.position, 0, 1, {}};
  return ramp;
}

TEST(RampPreviewGLTest, NineCasesMatchTheEngineRampPicture) {
  constexpr int kWidth = 96, kHeight = 64;
  kesto::testing::EglContext context(kWidth, kHeight);
  ASSERT_TRUE(context.Ok()) << context.Error();
  const AnchorInformation ramp = PreviewTestRamp();
  for (int drawingCase = 0; drawingCase <= 8; ++drawingCase) {
    CDib drawn, expected;
    ASSERT_TRUE(CaptureRampToDib(RampGridOf(ramp, drawingCase), kWidth, kHeight, drawn)) << drawingCase;
    ASSERT_TRUE(expected.CreateDibFromAnchor(kWidth, kHeight, ramp, drawingCase));
    ASSERT_EQ(drawn.Width(), kWidth);
    ASSERT_EQ(drawn.Height(), kHeight);
    // The sum runs over 96 * 64 * 3 = 18432 channel values, so the mean limit of 3 allows a total
    // of 55296. The worst single difference is kept apart, because a mean would hide one badly
    // wrong pixel.
    long total = 0;
    int worst = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t a = drawn.PixelAt(x, y), b = expected.PixelAt(x, y);
        // Shifts 0, 8 and 16 pick the three colour channels; the top byte is left out of the
        // comparison.
        for (int shift : {0, 8, 16}) {
          const int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
          total += d;
          worst = std::max(worst, d);
        }
      }
    }
    // Pixel centres and line rounding differ by up to a pixel at the lines; the shading must agree.
    EXPECT_LE(double(total) / (kWidth * kHeight * 3), 3.0) << "case " << drawingCase;
    EXPECT_LE(worst, 64) << "case " << drawingCase;
  }
}

TEST(RampPreviewGLTest, TransparentRampFadesIntoBlack) {
  kesto::testing::EglContext context(16, 16);
  ASSERT_TRUE(context.Ok()) << context.Error();
  AnchorInformation ramp = PreviewTestRamp();
  // Only the corners lose their alpha. The side anchors keep 255, so an exactly black centre needs
  // case 0 to take nothing from them there.
  for (int slot : {0, 3, 6, 9}) ramp.m_Anchors[slot].m_Alpha = 0;
  CDib picture;
  ASSERT_TRUE(CaptureRampToDib(RampGridOf(ramp, 0), 16, 16, picture));
  EXPECT_EQ(picture.PixelAt(8, 8) & 0xFFFFFF, 0u);
}

TEST(RampPreviewGLTest, CaptureOfAnEmptySizeLeavesNoPicture) {
  kesto::testing::EglContext context(8, 8);
  ASSERT_TRUE(context.Ok()) << context.Error();
  CDib picture;
  // The picture starts out valid, so the last check proves that the refused capture emptied it.
  ASSERT_TRUE(picture.Create(4, 4));
  EXPECT_FALSE(CaptureRampToDib(RampGridOf(PreviewTestRamp(), 0), 0, 8, picture));
  EXPECT_FALSE(picture.IsValid());
}

}  // namespace
}  // namespace kesto
