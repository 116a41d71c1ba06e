#pragma once
// One of the four view regions of a channel's canvas: its kind ("Front", "Top", "User", "Left"), its
// viewport and the camera and matrices it renders with.

#include <array>
#include <cstdint>

#include "platform/WinTypes.h"

namespace kesto {

struct ViewRegion {
  int32_t kind = 0;
  RECT viewport{};
  std::array<float, 12> camera{};
  std::array<double, 16> projection{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::array<double, 16> modelView{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  // "Front", "Top", "User", "Left"; empty for another kind.
  static const char* KindName(int32_t kind);
};

}  // namespace kesto
