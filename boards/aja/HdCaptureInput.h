#pragma once
// The HD capture input: the video input of the first AJA board, grabbed through a card object of its
// own so that a board's output channel, if one runs, keeps its card untouched.

#include <cstdint>
#include <vector>

namespace kesto {

struct HdCaptureFrame {
  std::vector<uint8_t> pixels;  // B, G, R, A; the bottom row first, as the board's channel grabs them
  int32_t width = 0, height = 0;
};

// The board kit is there and has a board whose input can be grabbed.
bool HasHdCaptureInput();
// One frame of the input at the board's raster; false without the input or when the kit fails.
bool GrabHdCaptureInput(HdCaptureFrame& frame);

}  // namespace kesto
