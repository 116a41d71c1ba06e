#pragma once
// The hue, saturation and value model of colours in whole numbers: hue 0 to 360, saturation and
// value 0 to 100. A colour's value is its largest component × 100 / 255. The lights page and the
// colour sphere keep a colour's hue and saturation while its value (the light's intensity) moves.

#include "platform/WinTypes.h"

namespace kesto {

// Each part rounded to the nearest whole number.
void ColorToHsv(COLORREF colour, int& hue, int& saturation, int& value);
// In integer arithmetic; a hue of 360 counts as 0, saturation 0 gives a grey of the value.
COLORREF HsvToColor(int hue, int saturation, int value);
// The colour's hue and saturation at the value given (clamped to 0 to 100).
COLORREF WithColorValue(COLORREF colour, int value);
// The value part alone.
int ColorValue(COLORREF colour);

}  // namespace kesto
