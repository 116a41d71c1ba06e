/*
 * Converts colours to hue, saturation and value and back in integer arithmetic. WithColorValue
 * goes through both conversions, so their rounding can shift a component slightly even when the
 * value stays the same.
 */
#include "platform/ColorHsv.h"

#include <algorithm>

namespace kesto {
namespace {

// a / b rounded to the nearest whole number, for a >= 0 and b > 0.
int RoundedDiv(int a, int b) { return (2 * a + b) / (2 * b); }

}  // namespace

void ColorToHsv(COLORREF colour, int& hue, int& saturation, int& value) {
  const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  const int high = std::max({r, g, b}), low = std::min({r, g, b}), span = high - low;
  value = RoundedDiv(high * 100, 255);
  saturation = high > 0 ? RoundedDiv(span * 100, high) : 0;
  hue = 0;
  if (span == 0) return;
  // Sixtieths of a turn from the sector's start, in hundredths of a degree before rounding.
  int degrees100 = 0;
  if (high == r) degrees100 = 6000 * (g - b) / span;
  else if (high == g) degrees100 = 12000 + 6000 * (b - r) / span;
  else degrees100 = 24000 + 6000 * (r - g) / span;
  // Shifted before rounding, since RoundedDiv needs a >= 0: RGB(255, 0, 128) gives -3011, then
  // 32989 and hue 330.
  if (degrees100 < 0) degrees100 += 36000;
  // From 35950 on the rounding gives 360, which the remainder turns into 0.
  hue = RoundedDiv(degrees100, 100) % 360;
}

COLORREF HsvToColor(int hue, int saturation, int value) {
  const int s = std::clamp(saturation, 0, 100);
  const int v = RoundedDiv(std::clamp(value, 0, 100) * 255, 100);
  if (s == 0) return RGB(BYTE(v), BYTE(v), BYTE(v));
  // Brings the hue into 0 to 359, negative ones too: -30 becomes 330.
  const int h = ((hue % 360) + 360) % 360;
  const int sector = h / 60, within = h % 60;  // degrees into the sector
  const int p = RoundedDiv(v * (100 - s), 100);
  // q falls and t rises across a sector. Hue 90 at full saturation and value is sector 1, 30
  // degrees in: q is 128 and the colour RGB(128, 255, 0).
  const int q = RoundedDiv(v * (6000 - s * within), 6000);
  const int t = RoundedDiv(v * (6000 - s * (60 - within)), 6000);
  switch (sector) {
    case 0: return RGB(BYTE(v), BYTE(t), BYTE(p));
    case 1: return RGB(BYTE(q), BYTE(v), BYTE(p));
    case 2: return RGB(BYTE(p), BYTE(v), BYTE(t));
    case 3: return RGB(BYTE(p), BYTE(q), BYTE(v));
    case 4: return RGB(BYTE(t), BYTE(p), BYTE(v));
    default: return RGB(BYTE(v), BYTE(p), BYTE(q));
  }
}

COLORREF WithColorValue(COLORREF colour, int value) {
  int hue = 0, saturation = 0, ignored = 0;
  // Black and greys come back with hue and saturation 0, so black raised to a higher value becomes
  // a grey.
  ColorToHsv(colour, hue, saturation, ignored);
  return HsvToColor(hue, saturation, value);
}

int ColorValue(COLORREF colour) {
  int hue = 0, saturation = 0, value = 0;
  ColorToHsv(colour, hue, saturation, value);
  return value;
}

}  // namespace kesto
