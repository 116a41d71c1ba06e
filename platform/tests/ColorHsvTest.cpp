// The whole-number hue, saturation and value model: known colours both ways, the value alone, and
// moving a colour's value without losing its hue and saturation.
#include "platform/ColorHsv.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

// Hue is in degrees, saturation and value in percent. For RGB(128, 64, 0) the largest channel
// gives 128/255, rounded to 50, and the hue is 60 * 64/128 = 30.
TEST(ColorHsvTest, KnownColoursBothWays) {
  struct Case {
    COLORREF colour;
    int hue, saturation, value;
  };
  const Case cases[] = {
      {RGB(255, 0, 0), 0, 100, 100},     {RGB(0, 255, 0), 120, 100, 100}, {RGB(0, 0, 255), 240, 100, 100},
      {RGB(255, 255, 0), 60, 100, 100},  {RGB(255, 0, 255), 300, 100, 100}, {RGB(0, 0, 0), 0, 0, 0},
      {RGB(255, 255, 255), 0, 0, 100},   {RGB(216, 216, 216), 0, 0, 85},   {RGB(128, 64, 0), 30, 100, 50},
  };
  for (const Case& c : cases) {
    // -1 lies outside all three ranges, so an output left unwritten fails the comparison.
    int hue = -1, saturation = -1, value = -1;
    ColorToHsv(c.colour, hue, saturation, value);
    EXPECT_EQ(hue, c.hue) << c.colour;
    EXPECT_EQ(saturation, c.saturation) << c.colour;
    EXPECT_EQ(value, c.value) << c.colour;
    EXPECT_EQ(ColorValue(c.colour), c.value) << c.colour;
    // The way back is exact only at the ends of the value scale: grey 216 reads as 85 percent, but
    // 85 percent of 255 is 216.75, so the middle rows may miss by one.
    if (c.value == 100 || c.value == 0) EXPECT_EQ(HsvToColor(c.hue, c.saturation, c.value), c.colour) << c.colour;
  }
  EXPECT_EQ(HsvToColor(360, 100, 100), RGB(255, 0, 0)) << "a hue of 360 counts as 0";
  // Half of 255 is 127.5, which has to round up to 128.
  EXPECT_EQ(HsvToColor(200, 0, 50), RGB(128, 128, 128)) << "no saturation: a grey of the value";
}

TEST(ColorHsvTest, AValueMovesWithoutLosingHueAndSaturation) {
  for (COLORREF colour : {RGB(255, 0, 0), RGB(20, 200, 90), RGB(0, 0, 40), RGB(216, 100, 30)}) {
    int hue = 0, saturation = 0, value = 0;
    ColorToHsv(colour, hue, saturation, value);
    EXPECT_EQ(WithColorValue(colour, 0), RGB(0, 0, 0)) << colour;
    const COLORREF half = WithColorValue(colour, 50);
    int halfHue = 0, halfSaturation = 0, halfValue = 0;
    ColorToHsv(half, halfHue, halfSaturation, halfValue);
    EXPECT_EQ(halfValue, 50) << colour;
    // Hue and saturation are worked out again from channels already rounded to whole numbers, so a
    // drift of up to 2 is accepted, while the value has to come back exactly.
    EXPECT_NEAR(halfHue, hue, 2) << colour;
    EXPECT_NEAR(halfSaturation, saturation, 2) << colour;
    EXPECT_EQ(WithColorValue(colour, 150), WithColorValue(colour, 100)) << "the value is clamped";
  }
}

}  // namespace
}  // namespace kesto
