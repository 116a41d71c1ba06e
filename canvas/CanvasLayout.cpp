/*
 * Turns plain numbers about rasters, scroll bars, frames, channel states and toolbar commands into
 * results the caller applies itself. Fitting takes its limit from LargestView and rounds the
 * dependent side up through CeilScaled. The two scroll functions mirror each other with opposite
 * signs and turn a bar message into a pan plus a bar position, or into nothing. PlanDraw builds on
 * IsBusyForDrawing, and the toolbar functions chain: a canvas command becomes a toolbar command,
 * then a button index, then an image.
 */
#include "canvas/CanvasLayout.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kesto::canvas {
namespace {

// ceil(a * b / c) for non-negative values, exact in integers (a float scale would make 1080 / 2.4 come
// out a pixel too tall now and then).
int32_t CeilScaled(int64_t a, int64_t b, int64_t c) {
  // Adding c - 1 before the truncating division rounds up, so 7 * 1 / 2 gives 4; the 64-bit
  // operands keep the product from overflowing.
  if (c <= 0) return 0;
  return int32_t((a * b + c - 1) / c);
}

bool IsUnchanged(float before, float after) { return before == after; }

}  // namespace

SIZE LargestView(int32_t workWidth, int32_t workHeight) {
  // Multiplying first keeps precision: a width of 1366 gives 853, whereas dividing first would
  // give 850.
  return SIZE{workWidth * 5 / 8, workHeight * 3 / 4};
}

FittedView FitRaster(const SceneRaster& raster, int32_t workWidth, int32_t workHeight, bool fit) {
  FittedView view;
  // A zero denominator counts as square pixels, which avoids a division by zero.
  const double aspect = raster.aspectDen != 0 ? double(raster.aspectNum) / double(raster.aspectDen) : 1.0;
  view.squareWidth = std::max(0, int32_t(double(raster.width) * aspect));
  view.height = std::max(0, raster.height);
  view.viewWidth = view.squareWidth;
  view.viewHeight = view.height;
  if (!fit) return view;
  const SIZE largest = LargestView(workWidth, workHeight);
  // For a 1920 x 1080 square-pixel raster in a 1920 x 1080 work area the largest view is 1200 x
  // 810, so the scale is 1.6 and the view 1200 x 675. Both branches need a positive limit, which
  // keeps the divisors above zero too.
  if (largest.cx > 0 && view.squareWidth > largest.cx) {
    view.scale = float(double(view.squareWidth) / double(largest.cx));
    view.viewWidth = largest.cx;
    view.viewHeight = CeilScaled(view.height, largest.cx, view.squareWidth);
  } else if (largest.cy > 0 && view.height > largest.cy) {
    view.scale = float(double(view.height) / double(largest.cy));
    view.viewHeight = largest.cy;
    view.viewWidth = CeilScaled(view.squareWidth, largest.cy, view.height);
  }
  return view;
}

std::optional<ScrollMove> ScrollHorizontal(float x, int32_t code, int32_t thumb, const ScrollLimits& limits) {
  float next = x;
  switch (code) {
    case kLineLeft:
    case kPageLeft:
      // The limit is tested before the step, not after it: with the default limits a page from 39
      // lands on 41.5, and the next one is refused.
      if (x >= limits.range) return std::nullopt;
      next = x + (code == kLineLeft ? limits.line : limits.page);
      break;
    case kLineRight:
    case kPageRight:
      if (x <= -limits.range) return std::nullopt;
      next = x - (code == kLineRight ? limits.line : limits.page);
      break;
    case kThumbPosition:
    case kThumbTrack:
      if (limits.units == 0) return std::nullopt;
      // With the default limits thumb 125 gives -10, and the closing formula of this function
      // turns -10 back into 125.
      next = -(limits.range * float(thumb) / float(limits.units));
      if (IsUnchanged(x, next)) return std::nullopt;
      // The thumb is handed back as it came, so rounding cannot shift the bar under a drag.
      return ScrollMove{next, thumb};
    default:
      return std::nullopt;
  }
  // A zero range has no bar scale, and dividing by it would be undefined for the integer
  // conversion.
  if (limits.range == 0.0f) return ScrollMove{next, 0};
  return ScrollMove{next, int32_t(std::trunc(-(next / limits.range * float(limits.units))))};
}

std::optional<ScrollMove> ScrollVertical(float y, int32_t code, int32_t thumb, const ScrollLimits& limits) {
  float next = y;
  switch (code) {
    case kLineLeft:
    case kPageLeft:
      if (y <= -limits.range) return std::nullopt;
      next = y - (code == kLineLeft ? limits.line : limits.page);
      break;
    case kLineRight:
    case kPageRight:
      if (y >= limits.range) return std::nullopt;
      next = y + (code == kLineRight ? limits.line : limits.page);
      break;
    case kThumbPosition:
    case kThumbTrack:
      if (limits.units == 0) return std::nullopt;
      next = limits.range * float(thumb) / float(limits.units);
      if (IsUnchanged(y, next)) return std::nullopt;
      return ScrollMove{next, thumb};
    default:
      return std::nullopt;
  }
  if (limits.range == 0.0f) return ScrollMove{next, 0};
  return ScrollMove{next, int32_t(std::trunc(next / limits.range * float(limits.units)))};
}

std::vector<int32_t> RelayoutHints() {
  std::vector<int32_t> hints;
  // The index sits in the high 16 bits and 8 in the low ones, so the hints run 8, 65544 and so on
  // up to 393224.
  for (int32_t i = 0; i <= 6; ++i) hints.push_back(i * 65536 + 8);
  hints.push_back(7);
  return hints;
}

RECT PlaceCanvasFrame(const RECT& frame, const RECT& mdiClient, int32_t screenHeight) {
  const LONG width = frame.right - frame.left;
  const LONG height = frame.bottom - frame.top;
  const LONG clientWidth = mdiClient.right - mdiClient.left;
  RECT placed;
  // A frame wider than the client overhangs on both sides: 1200 in a client of 1000 starts 100 to
  // its left.
  placed.left = mdiClient.left + clientWidth / 2 - width / 2;
  placed.top = mdiClient.top + (screenHeight <= 750 ? 3 : 10);
  placed.right = placed.left + width;
  placed.bottom = placed.top + height;
  return placed;
}

bool IsBusyForDrawing(const DrawState& state) {
  // Without a channel the play flags are ignored and the canvas counts as idle.
  if (!state.hasChannel) return false;
  return state.boardPlaying || state.playing || state.preloading || state.sceneRequestsPlay;
}

DrawPlan PlanDraw(const DrawState& state) {
  DrawPlan plan;
  const bool busy = IsBusyForDrawing(state);
  // An idle canvas gets exactly one refresh, before or after the draw depending on pixel buffer
  // support; a busy one gets none.
  plan.refreshBefore = state.pbufferSupport && !busy;
  // A busy channel still draws when it has an output manager; without one the draw step is left
  // out entirely, with no yield either.
  if (state.hasChannel && (state.hasOutputManager || !busy)) {
    const bool draws = !state.clipEmpty || state.forceDraw || state.serverMode;
    plan.drawChannel = draws;
    plan.yieldOnly = !draws;
  }
  plan.refreshAfter = !state.pbufferSupport && !busy;
  return plan;
}

int32_t DepthFlagsForBits(int32_t bits) {
  switch (bits) {
    case 16:
      return 1;
    case 24:
      return 2;
    case 32:
      return 4;
    default:
      return 0;
  }
}

int32_t FrameBufferToolbarCommand(int32_t command) {
  static constexpr std::array<std::pair<int32_t, int32_t>, 7> kMap{{
      {1543, 40053},
      {1544, 40052},
      {1659, 40054},
      {3400, 40055},
      {3401, 40056},
      {3402, 40057},
      {3403, 40058},
  }};
  for (const auto& [canvas, toolbar] : kMap) {
    if (canvas == command) return toolbar;
  }
  return command;
}

const std::vector<int32_t>& FrameBufferToolbarButtons() {
  // The order fixes the index that FrameBufferToolbarImage switches on, so moving a button means
  // changing its pressed image there as well.
  static const std::vector<int32_t> kButtons{40052, 40053, 40054, 40055, 40056, 40057, 40058};
  return kButtons;
}

int32_t FrameBufferToolbarIndex(int32_t toolbarCommand) {
  const std::vector<int32_t>& buttons = FrameBufferToolbarButtons();
  const auto found = std::find(buttons.begin(), buttons.end(), toolbarCommand);
  return found == buttons.end() ? -1 : int32_t(found - buttons.begin());
}

int32_t FrameBufferToolbarImage(int32_t buttonIndex, bool pressed) {
  // Pressed images follow the seven normal ones: command 1544 maps to 40052, index 0, which shows
  // image 0 released and 7 pressed.
  if (!pressed) return buttonIndex;
  switch (buttonIndex) {
    case 0:
      return 7;
    case 3:
      return 8;
    case 4:
      return 9;
    case 5:
      return 10;
    case 6:
      return 11;
    default:
      return buttonIndex;
  }
}

}  // namespace kesto::canvas
