#pragma once
// How the message-number bar draws its number: the text rectangle inside the client area (pressed or
// not), and the font (the status font, bold, its height as a font record holds it with 40 added: a
// character height of -12 becomes a cell height of 28; made again with the cell height max(17, width / 5)
// when the number's text would fill the bar), in red, centred on one line.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/WinTypes.h"

namespace kesto {

struct MessageNumberPaint {
  static constexpr COLORREF kColour = 255;  // red
  static constexpr int32_t kWeight = 700;
  static constexpr int32_t kGrowth = 40;
  static constexpr int32_t kMinimumHeight = 17;
  static constexpr int32_t kCharacterSpacing = 1;

  RECT textRect{};
  int32_t fontHeight = 0;  // the cell height: the font's whole line, in pixels
  std::string text;

  // The text's width in a font of that height.
  using Measure = std::function<int32_t(const std::string& text, int32_t fontHeight)>;
  static MessageNumberPaint Layout(int32_t number, const RECT& client, bool pressed, int32_t statusFontHeight,
                                   const Measure& measure);
};

}  // namespace kesto
