// The colour models and the legal-colour test: HSL and RGB conversions both ways and the NTSC and PAL
// limits with their correction.
#include "properties/ColorModel.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kesto {
namespace {

// Checks the colour conversions and the legal-colour limits with tables of known values and with
// sweeps over a grid of colours. The conversions are plain functions of their arguments. The legal
// test is not: BuildHotTables chooses the standard that IsHotColor and CorrectHotColor then use,
// so it must run before them and again after a switch.
struct HslCase {
  int r, g, b, h, s, l;
};

// Greys have no hue of their own and are given 160 with saturation 0. The outputs start at -1,
// outside the valid range, so one that is never written fails the comparison.
TEST(ColorModelTest, KnownColoursConvertBothWays) {
  const HslCase cases[] = {
      {0, 0, 0, 160, 0, 0},       {255, 255, 255, 160, 0, 240}, {255, 0, 0, 0, 240, 120},
      {0, 255, 0, 80, 240, 120},  {0, 0, 255, 160, 240, 120},   {255, 255, 0, 40, 240, 120},
      {0, 255, 255, 120, 240, 120}, {255, 0, 255, 200, 240, 120},
  };
  for (const HslCase& c : cases) {
    int h = -1, s = -1, l = -1;
    RGBtoHSL(c.r, c.g, c.b, h, s, l);
    EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(s, c.s) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(l, c.l) << c.r << "," << c.g << "," << c.b;
    int r = -1, g = -1, b = -1;
    HSLtoRGB(c.h, c.s, c.l, r, g, b);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
  }
}

// Eighteen levels a channel make 5832 colours. The ranges are asserted before converting back, and
// the largest error is gathered so that one failure reports the worst case.
TEST(ColorModelTest, GridRoundTripsWithinTheModelsStep) {
  // Hue has 40 steps a sixth of the circle, so a channel may come back a few levels off, never more.
  int worst = 0;
  for (int r = 0; r <= 255; r += 15)
    for (int g = 0; g <= 255; g += 15)
      for (int b = 0; b <= 255; b += 15) {
        int h, s, l, r2, g2, b2;
        RGBtoHSL(r, g, b, h, s, l);
        ASSERT_GE(h, 0);
        ASSERT_LE(h, 239);
        ASSERT_LE(s, 240);
        ASSERT_LE(l, 240);
        HSLtoRGB(h, s, l, r2, g2, b2);
        worst = std::max({worst, std::abs(r - r2), std::abs(g - g2), std::abs(b - b2)});
      }
  EXPECT_LE(worst, 4);
}

TEST(ColorModelTest, NoSaturationGivesGreyWhateverTheHue) {
  for (int hue : {0, 40, 117, 160, 239}) {
    int r, g, b;
    HSLtoRGB(hue, 0, 100, r, g, b);
    EXPECT_EQ(r, 100 * 255 / 240);
    EXPECT_EQ(g, r);
    EXPECT_EQ(b, r);
  }
}

struct HotCase {
  int r, g, b;
  bool hotNtsc, hotPal;
};

// The tables are rebuilt for every colour, since the pass before left the PAL ones in place.
TEST(ColorModelTest, LegalTestPerStandard) {
  const HotCase cases[] = {
      {255, 0, 0, true, true},   {0, 0, 255, false, false},  {191, 0, 0, false, false},
      {255, 255, 255, false, false}, {0, 0, 0, false, false}, {128, 128, 128, false, false},
      {254, 254, 254, false, false}, {1, 1, 1, false, false},
  };
  for (const HotCase& c : cases) {
    BuildHotTables(VideoStandard::Ntsc);
    EXPECT_EQ(IsHotColor(c.r, c.g, c.b), c.hotNtsc) << "NTSC " << c.r << "," << c.g << "," << c.b;
    BuildHotTables(VideoStandard::Pal);
    EXPECT_EQ(IsHotColor(c.r, c.g, c.b), c.hotPal) << "PAL " << c.r << "," << c.g << "," << c.b;
  }
}

// The colour is corrected under NTSC but must pass both standards. The expected values darken the
// colour and keep equal channels equal: 255, 255, 0 becomes 135, 135, 0.
TEST(ColorModelTest, NtscCorrectionGivesKnownColoursThatPassBothStandards) {
  const struct {
    int r, g, b;
    COLORREF corrected;
  } cases[] = {
      {255, 0, 0, RGB(181, 0, 0)},
      {255, 255, 0, RGB(135, 135, 0)},
      {0, 255, 0, RGB(0, 178, 0)},
      {255, 0, 255, RGB(210, 0, 210)},
  };
  for (const auto& c : cases) {
    BuildHotTables(VideoStandard::Ntsc);
    const COLORREF fixed = CorrectHotColor(c.r, c.g, c.b);
    EXPECT_EQ(fixed, c.corrected) << c.r << "," << c.g << "," << c.b;
    for (VideoStandard standard : {VideoStandard::Ntsc, VideoStandard::Pal}) {
      BuildHotTables(standard);
      EXPECT_FALSE(IsHotColor(GetRValue(fixed), GetGValue(fixed), GetBValue(fixed)));
    }
  }
}

// Colours that already pass are skipped, so just the results of a correction are judged.
TEST(ColorModelTest, EveryCorrectedColourPassesItsStandard) {
  for (VideoStandard standard : {VideoStandard::Ntsc, VideoStandard::Pal})
    for (int r = 0; r <= 255; r += 17)
      for (int g = 0; g <= 255; g += 17)
        for (int b = 0; b <= 255; b += 17) {
          BuildHotTables(standard);
          if (!IsHotColor(r, g, b)) continue;
          const COLORREF fixed = CorrectHotColor(r, g, b);
          EXPECT_FALSE(IsHotColor(GetRValue(fixed), GetGValue(fixed), GetBValue(fixed)))
              << int(standard) << ": " << r << "," << g << "," << b;
        }
}

}  // namespace
}  // namespace kesto
