// The message-number bar's painting rules.

#include "canvas/MessageNumberPaint.h"

#include <algorithm>

namespace kesto {

MessageNumberPaint MessageNumberPaint::Layout(int32_t number, const RECT& client, bool pressed,
                                              int32_t statusFontHeight, const Measure& measure) {
  MessageNumberPaint paint;
  paint.textRect = pressed ? RECT{client.left + 4, client.top + 4, client.right - 6, client.bottom - 2}
                           : RECT{client.left + 3, client.top + 3, client.right - 7, client.bottom - 3};
  paint.text = std::to_string(number);
  // The status font's height is a character height, negative (-12); 40 added to it gives the cell
  // height of the number's font (28), the lines' whole height.
  paint.fontHeight = statusFontHeight + kGrowth;
  const int32_t clientWidth = client.right - client.left;
  if (measure && measure(paint.text, paint.fontHeight) >= clientWidth)
    paint.fontHeight = std::max(kMinimumHeight, clientWidth / 5);
  return paint;
}

}  // namespace kesto
