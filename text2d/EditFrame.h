#pragma once
// The edit frame's 13 regions around a text window on the canvas: four L-shaped corners and four edges
// (0 to 7, round the frame from the bottom-left corner), the title strip (8) and four inner bands
// (9 to 12). It answers the handle under the mouse and moves the window's sides when the operator drags.
// Canvas pixels, y down.

#include <array>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

class CEditFrame {
public:
  static constexpr int kRegionCount = 13;
  static constexpr int kOutside = 3;      // corners and edges reach this far outside the frame
  static constexpr int kArm = 15;         // corner arm length
  static constexpr int kBand = 6;         // inner band width
  static constexpr int kFrameSlack = 8;   // HitTestFrame's margin
  static constexpr int kMinHeight = 10;

  // Handle codes HitTestHandle answers.
  enum Handle { hNone = -1, hSizeNWSE = 4, hSizeNESW = 5, hSizeWE = 6, hSizeNS = 7, hMove = 8 };

  void Build(const RECT& frame, const RECT& title);
  void Clear();
  bool IsBuilt() const { return m_built; }
  const std::vector<POINT>& Region(int index) const { return m_regions[size_t(index)]; }

  // The handle code of the first region holding the point, remembering that region for a resize.
  // Corners and edges answer -1 while the window is drawn scaled.
  int HitTestHandle(int x, int y, bool scaled);
  int RememberedRegion() const { return m_hitRegion; }
  void SetRememberedRegion(int region) { m_hitRegion = region; }
  static bool HitTestFrame(POINT point, const RECT& frame, const RECT& title);

  // The window rectangle after moving the sides the remembered region names by dx, dy. The height stays
  // at least kMinHeight; dragging the bottom side further moves the window instead.
  RECT ResizeRect(const RECT& window, int dx, int dy) const;

  // Winding-rule containment, as the frame's polygon regions use.
  static bool PointInPolygon(const std::vector<POINT>& polygon, POINT p);

private:
  std::array<std::vector<POINT>, kRegionCount> m_regions;
  bool m_built = false;
  int m_hitRegion = -1;
};

}  // namespace kesto
