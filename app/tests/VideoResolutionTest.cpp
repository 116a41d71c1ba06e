/*
 * Checks the resolution presets, the lookup from size to preset, the dialog choice numbers, the
 * aspect calculation, the texture sizing and the floating-point remainder. The preset tests
 * compare whole VideoResolution values, so they lean on the field-by-field equality that has a
 * test of its own. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "app/VideoResolution.h"

namespace kesto {
namespace {

struct BuildCase {
  int width, height;
  VideoResolution expected;
};

TEST(VideoResolutionTest, BuildResolutionFindsTheStandardBySizeOnly) {
  const BuildCase cases[] = {
      {720, 486, {720, 486, 9, 10, 0, 0, 29.97f}},
      {720, 576, {720, 576, 1067, 1000, 0, 0, 25.0f}},
      {1920, 1080, {1920, 1080, 1, 1, 0, 0, 29.97f}},  // never the 25 or 24 frame standards
      {1280, 720, {1280, 720, 1, 1, 0, 0, 59.94f}},
      {1024, 768, {1024, 768, 1, 1, 0, 0, 29.97f}},
      {648, 486, {648, 486, 1, 1, 0, 0, 29.97f}},  // a square preset, but not one the lookup knows
  };
  for (const BuildCase& c : cases) {
    EXPECT_EQ(BuildResolution(c.width, c.height), c.expected) << c.width << "x" << c.height;
  }
}

// Two values that describe the same picture can still differ here: 18/20 and 9/10 are both 0.9,
// yet they compare unequal. Callers have to keep a preset's aspect pair exactly as it is written,
// neither reduced nor scaled.
TEST(VideoResolutionTest, EqualityComparesEveryWordAsStored) {
  VideoResolution unreduced = ResD1_525;
  unreduced.aspectNumerator = 18;
  unreduced.aspectDenominator = 20;
  EXPECT_NE(unreduced, ResD1_525);

  VideoResolution reduced = Res16x9_525;
  reduced.aspectNumerator = 6;
  reduced.aspectDenominator = 5;
  EXPECT_NE(reduced, Res16x9_525);

  VideoResolution reserved = ResD1_625;
  reserved.reserved2 = 1;
  EXPECT_NE(reserved, ResD1_625);

  VideoResolution rate = ResHd1080i;
  // Floats near 30 lie about 0.0000019 apart, so this literal is the neighbour of 29.97f. It shows
  // that the rate is compared without a tolerance.
  rate.frameRate = 29.970001f;
  EXPECT_NE(rate, ResHd1080i);
  EXPECT_EQ(VideoResolution(ResHd1080i), ResHd1080i);
}

TEST(VideoResolutionTest, PresetsHoldTheTwelveStandards) {
  const VideoResolution* named[] = {&ResNtscSquare, &ResPalSquare, &ResD1_525, &ResD1_625,
                                    &Res16x9_525, &Res16x9_625, &Res16x9_625Alt, &ResHd1080i,
                                    &ResHd1080i50, &ResHd1080p24, &ResHd720p, &ResVga};
  const VideoResolution expected[] = {
      {648, 486, 1, 1, 0, 0, 29.97f},      {768, 576, 1, 1, 0, 0, 25.0f},
      {720, 486, 9, 10, 0, 0, 29.97f},     {720, 576, 1067, 1000, 0, 0, 25.0f},
      {720, 486, 12, 10, 0, 0, 29.97f},    {720, 576, 1422, 1000, 0, 0, 25.0f},
      {720, 576, 14, 10, 0, 0, 25.0f},     {1920, 1080, 1, 1, 0, 0, 29.97f},
      {1920, 1080, 1, 1, 0, 0, 25.0f},     {1920, 1080, 1, 1, 0, 0, 24.0f},
      {1280, 720, 1, 1, 0, 0, 59.94f},     {640, 480, 1, 1, 0, 0, 29.97f},
  };
  for (size_t i = 0; i < std::size(named); ++i) EXPECT_EQ(*named[i], expected[i]) << i;
}

TEST(VideoResolutionTest, DialogChoicesMatchInOrder) {
  EXPECT_EQ(FindResolutionChoice(ResD1_625), 1481);
  EXPECT_EQ(FindResolutionChoice(ResHd1080p24), 1755);
  EXPECT_EQ(FindResolutionChoice(ResNtscSquare), 1486);
  EXPECT_EQ(FindResolutionChoice(Res16x9_625Alt), 0);  // not offered
  EXPECT_EQ(FindResolutionChoice(ResVga), 0);
}

TEST(VideoResolutionTest, DisplayAspect) {
  // The pixel aspect scales the width before the division: 720 * 9/10 = 648, and 648 / 486 = 4/3.
  EXPECT_NEAR(CResolution::GetDisplayAspect(ResD1_525), 4.0 / 3.0, 1e-9);
  EXPECT_NEAR(CResolution::GetDisplayAspect(ResHd720p), 16.0 / 9.0, 1e-9);
  VideoResolution flat = ResD1_525;
  flat.height = 0;
  EXPECT_EQ(CResolution::GetDisplayAspect(flat), 0.0);
  // 720 * 14/10 = 1008 over 576 gives 1.75, which counts as wide, while 720 * 1067/1000 over 576
  // gives about 1.33, which does not.
  EXPECT_TRUE(CResolution::IsWidescreen(Res16x9_625Alt));
  EXPECT_FALSE(CResolution::IsWidescreen(ResD1_625));
}

TEST(VideoResolutionTest, ComputeTextureSize) {
  struct Case {
    int width, height;
    unsigned divisor;
    std::pair<int, int> expected;
  };
  // Each side is divided first, then raised to a power of two between 32 and 2048. With divisor 2,
  // 2049 becomes 1024 and stays there; with divisor 4, 1920 and 1080 become 480 and 270, and both
  // rise to 512. One negative side makes the whole result {0, 0}.
  const Case cases[] = {
      {720, 486, 1, {1024, 512}},  {1080, 3000, 1, {2048, 2048}}, {10, 1, 1, {32, 32}},
      {0, 0, 1, {32, 32}},         {-1, 100, 1, {0, 0}},          {100, -5, 1, {0, 0}},
      {2048, 2049, 2, {1024, 1024}}, {1920, 1080, 4, {512, 512}},  {1025, 1024, 1, {2048, 1024}},
      {64, 64, 0, {64, 64}},  // a zero divisor divides by one instead of faulting
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeTextureSize(c.width, c.height, c.divisor), c.expected) << c.width << "," << c.height;
  }
  EXPECT_EQ(ComputeTextureSize(720), 1024);
  EXPECT_EQ(ComputeTextureSize(3000), 2048);
  EXPECT_EQ(ComputeTextureSize(10), 32);
}

TEST(VideoResolutionTest, FmodSafeKeepsTheSignOfX) {
  EXPECT_DOUBLE_EQ(FmodSafe(29.97, 1.0), 29.97 - 29.0);
  // The quotient is cut toward zero: -7.5 / 2 gives -3, and -7.5 + 6 leaves -1.5.
  EXPECT_DOUBLE_EQ(FmodSafe(-7.5, 2.0), -1.5);
  EXPECT_DOUBLE_EQ(FmodSafe(25.0, 1.0), 0.0);
}

}  // namespace
}  // namespace kesto
