#pragma once
// One key of one parameter, and the evaluated values of one frame.

#include <cstdint>

#include "scene/AnimParam.h"

namespace kesto {

class CPlaybackEvent;

// A handle x at or below this marks an automatic handle, computed by the smooth evaluation.
constexpr double kAutoHandle = -1000.0;

struct KeyPoint {
  double x = 0.0;
  double y = 0.0;
  bool IsAuto() const { return x <= kAutoHandle; }
  bool operator==(const KeyPoint&) const = default;
};

struct KeyFrame {
  int32_t frame = 0;                 // copy of the map key, refreshed by NextKey/PrevKey
  double value = 0.0;                // for PlaybackEvent: 1.0 while the key carries events, else 0.0
  KeyPoint outHandle{kAutoHandle, 0.0};
  KeyPoint outArrow[2]{};
  KeyPoint inHandle{kAutoHandle, 0.0};
  KeyPoint inArrow[2]{};
  int32_t mode = ModeLinear;
  int32_t previousMode = -1;         // -2 marks a key made by the add-only-if-missing form of SetKey
  int32_t easeLength = 0;
  uint8_t parametric = 0;
  uint8_t autoTangent = 1;
  // The PlaybackEvent key's chain of events. Kept beside the value rather than inside the double so a
  // pointer is never squeezed into a number; the owning track deletes it (unless it does not own events).
  CPlaybackEvent* events = nullptr;

  void ResetOutHandle() { outHandle = {kAutoHandle, 0.0}; autoTangent = 1; }
  void ResetInHandle() { inHandle = {kAutoHandle, 0.0}; }
};

// The 48 evaluated values of one frame (or field), indexed by AnimParam id.
struct FrameValues {
  double v[kAnimParamCount];
  double& operator[](int32_t id) { return v[id]; }
  double operator[](int32_t id) const { return v[id]; }
};
static_assert(sizeof(FrameValues) == 384);

}  // namespace kesto
