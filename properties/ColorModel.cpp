/*
 * Converts colours between RGB and an integer hue, saturation and luminance scale, and tests or
 * corrects colours against video signal limits. The conversions are pure arithmetic, while the
 * test and the correction share one static set of fixed-point tables. Both build the NTSC tables
 * on first use if none exist, and a later build for another standard changes the answers of both.
 * The correction scales a colour down and repeats the test until it passes.
 */
#include "properties/ColorModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kesto {

namespace {

// x + 0.5 truncated toward zero: the rounding every step of the colour models uses.
int HalfUp(double x) { return static_cast<int>(x + 0.5); }

constexpr int kUnit = 8192;  // 1.0, full white luminance
constexpr int kCompositeLimit = kUnit;

struct HotTables {
  int table[3][3][256] = {};  // [row Y, I/U, Q/V][red, green, blue][value]
  int64_t chromaLimitSquared = 0;
  double pedestal = 0;
  double gamma = 1;
  bool built = false;
};

HotTables& Tables() {
  static HotTables tables;
  return tables;
}

// The three rows of the standard's matrix summed over a colour: luminance and the two chroma axes.
void Components(int red, int green, int blue, int& y, int& i, int& q) {
  const HotTables& t = Tables();
  // Clamping keeps the table index within its 256 entries for any caller's value.
  const int rgb[3] = {std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255)};
  int sums[3] = {};
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) sums[row] += t.table[row][c][rgb[c]];
  y = sums[0];
  i = sums[1];
  q = sums[2];
}

void EnsureBuilt() {
  if (!Tables().built) BuildHotTables(VideoStandard::Ntsc);
}

}  // namespace

void RGBtoHSL(int red, int green, int blue, int& hue, int& saturation, int& luminance) {
  const int mx = std::max({red, green, blue});
  const int mn = std::min({red, green, blue});
  luminance = HalfUp((mx + mn) * 240.0 / 510.0);
  // Greys leave here because delta would be a zero divisor below. They have no hue, so 160 stands
  // in.
  if (mx == mn) {
    hue = 160;
    saturation = 0;
    return;
  }
  const int delta = mx - mn;
  // The second divisor is zero only for white, which has already returned as a grey.
  saturation = luminance <= 120 ? HalfUp(delta * 240.0 / (mx + mn)) : HalfUp(delta * 240.0 / (510 - mx - mn));
  const int dR = HalfUp((mx - red) * 40.0 / delta);
  const int dG = HalfUp((mx - green) * 40.0 / delta);
  const int dB = HalfUp((mx - blue) * 40.0 / delta);
  if (red == mx) {
    // Each sixth of the circle spans 40 steps. Pure red gives dG = 40 and so hue 0; yellow gives
    // dG = 0 and so 40.
    hue = green >= blue ? 40 - dG : 200 + dB;
    // A trace of blue can round up to a full turn: (255, 0, 1) gives dB = 40, hence 240, which
    // must wrap to 0.
    if (hue == 240) hue = 0;
  } else if (green == mx) {
    hue = blue >= red ? 120 - dB : 40 + dR;
  } else {
    hue = red >= green ? 200 - dR : 120 + dG;
  }
}

void HSLtoRGB(int hue, int saturation, int luminance, int& red, int& green, int& blue) {
  if (saturation == 0) {
    // This truncates where the other branches round: luminance 120 gives 127, not 128.
    red = green = blue = luminance * 255 / 240;
    return;
  }
  // m2 and m1 are the highest and lowest channels on the 0..240 scale. Luminance 120 with
  // saturation 240 gives part 120, m2 240 and m1 0.
  const int part = HalfUp(luminance * saturation / 240.0);
  const int m2 = luminance <= 120 ? luminance + part : luminance + saturation - part;
  const int m1 = 2 * luminance - m2;
  auto scale = [](int x) { return HalfUp(x * 255.0 / 240.0); };
  // The middle channel moves linearly from m1 at t = 0 to m2 at t = 40. With m1 0 and m2 240, hue
  // 20 gives 120, scaled to 128.
  auto ramp = [&](int t) { return scale(m1 + HalfUp((m2 - m1) * t / 40.0)); };
  if (hue <= 40) {
    red = scale(m2), blue = scale(m1), green = ramp(hue);
  } else if (hue <= 80) {
    green = scale(m2), blue = scale(m1), red = ramp(80 - hue);
  } else if (hue <= 120) {
    green = scale(m2), red = scale(m1), blue = ramp(hue - 80);
  } else if (hue <= 160) {
    blue = scale(m2), red = scale(m1), green = ramp(160 - hue);
  } else if (hue <= 200) {
    blue = scale(m2), green = scale(m1), red = ramp(hue - 160);
  } else {
    red = scale(m2), green = scale(m1), blue = ramp(240 - hue);
  }
}

void BuildHotTables(VideoStandard standard) {
  static constexpr double kNtsc[3][3] = {
      {0.2989, 0.5866, 0.1144}, {0.5959, -0.2741, -0.3218}, {0.2113, -0.5227, 0.3113}};
  static constexpr double kPal[3][3] = {
      {0.2989, 0.5866, 0.1144}, {-0.1473, -0.2891, 0.4364}, {0.6149, -0.5145, -0.1004}};
  const bool pal = standard == VideoStandard::Pal;
  const auto& matrix = pal ? kPal : kNtsc;
  HotTables& t = Tables();
  t.pedestal = pal ? 0.0 : 7.5;
  t.gamma = pal ? 2.8 : 2.2;
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < 256; ++v)
        t.table[row][c][v] = static_cast<int>(v / 255.0 * kUnit * matrix[row][c] + 0.5);
  // In table units this is 4428 for NTSC and 4096 for PAL.
  const int64_t limit = static_cast<int>(50.0 / (100.0 - t.pedestal) * kUnit + 0.5);
  t.chromaLimitSquared = limit * limit;
  t.built = true;
}

bool IsHotColor(int red, int green, int blue) {
  // Rounded table entries leave white a small chroma (NTSC sums 8191, 3 and 0), so 9 would exceed
  // its squared headroom of 1.
  if (red == 255 && green == 255 && blue == 255) return false;
  EnsureBuilt();
  int y = 0, i = 0, q = 0;
  Components(red, green, blue, y, i, q);
  const int64_t s = int64_t(i) * i + int64_t(q) * q;
  // Luminance sums to at most 8191, so headroom stays positive and comparing squares replaces a
  // square root.
  const int64_t headroom = kCompositeLimit - y;
  return s > Tables().chromaLimitSquared || s > headroom * headroom;
}

COLORREF CorrectHotColor(int red, int green, int blue) {
  EnsureBuilt();
  int yi = 0, ii = 0, qi = 0;
  Components(red, green, blue, yi, ii, qi);
  const double y = double(yi) / kUnit, i = double(ii) / kUnit, q = double(qi) / kUnit;
  const double c = std::sqrt(i * i + q * q);
  // A colour without chroma has nothing to scale back (and would divide by zero).
  if (c <= 0.0) return RGB(BYTE(std::clamp(red, 0, 255)), BYTE(std::clamp(green, 0, 255)), BYTE(std::clamp(blue, 0, 255)));
  const HotTables& t = Tables();
  // The tighter limit decides. NTSC pure red has c near 0.632, so the ratio is about 0.855, the
  // factor about 0.708 and red becomes 181.
  double factor = std::pow(std::min(1.0 / (y + c), (50.0 / (100.0 - t.pedestal)) / c), t.gamma);
  auto scaled = [&](double f) {
    auto fix = [&](int v) { return BYTE(std::clamp(static_cast<int>(v / 255.0 * f * 255.0 + 0.5), 0, 255)); };
    return RGB(fix(red), fix(green), fix(blue));
  };
  // A colour just past a limit can round back onto it; scale further until the result is legal, so a
  // corrected colour always passes the test it was corrected for.
  COLORREF result = scaled(factor);
  // The loop must end, since factor 0 gives black, which passes the test.
  while (factor > 0.0 && IsHotColor(GetRValue(result), GetGValue(result), GetBValue(result))) {
    factor = std::max(0.0, factor - 1.0 / 512.0);
    result = scaled(factor);
  }
  return result;
}

}  // namespace kesto
