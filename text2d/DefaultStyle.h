#pragma once
// The default text style: what a new scene document, a new text window, the template bar, the font
// sample and the automation font objects start from. One free function so they all agree.

#include <cstdint>

#include "outside/velmar2dcg/Effpar.h"
#include "platform/WinTypes.h"

namespace kesto {

// Line count above which a canvas is high definition and gets the larger defaults.
inline constexpr int32_t kDefaultStyleLineLimit = 800;

// Fills `font` and `effects` with the default style for a canvas of `lines` lines: Arial 50 high
// (125 above 800 lines), a white face and edge 0 a black 5-pixel (14 above 800 lines) border at
// 135 degrees. The width of the space is measured from the face's metrics; it stays 0 when the face
// cannot be opened.
void InitDefaultStyle(LOGFONTA& font, EFFPAR& effects, int32_t lines);

// The advance of the space character of a font in pixels; 0 when the font cannot be opened.
int32_t MeasureSpaceWidth(const LOGFONTA& font);

}  // namespace kesto
