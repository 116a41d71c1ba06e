#pragma once
// The shape buffer of the application object's DrawList: 32-bit little-endian words, the number of
// shapes first, then each shape as its kind word and its values. Kinds 1 (rectangle round a point) and
// 2 (line) take integer canvas pixels with y upward from the bottom edge; kinds 3 and 4 take 64-bit
// floats (two words each, high word first) relative to the canvas. The reading ends at an unknown
// kind, at the count, or where the buffer ends, whichever comes first.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kesto {

class CITVElement;
class CITVElementList;

// The buffer's shapes in buffer order.
std::vector<std::unique_ptr<CITVElement>> ReadDrawList(std::span<const uint8_t> buffer, int32_t canvasHeight);

// Empties the list, then adds the buffer's shapes each at the head (the list ends in reverse buffer
// order); `canvasHeight` is the height of the canvas view's client area. The number of shapes added.
size_t ReplaceDrawList(std::span<const uint8_t> buffer, int32_t canvasHeight, CITVElementList& list);

}  // namespace kesto
