#pragma once
// The colour-ramp anchors of the 2D engine: one anchor record of 16 bytes and the ramp of twelve of them
// around a rectangle, with the case that says how the ramp is drawn. Text styles, backgrounds, the
// gradient palette and the material layers of 3D meshes all keep ramps in these records, so this small
// header is the one place they are defined.

#include <cstdint>
#include <cstring>

#include "platform/WinTypes.h"

constexpr int kAnchorCount = 12;

// How a colour ramp is drawn: which of its side anchors split the rectangle (see CCALColorGradient).
enum DrawingCasesDef : int32_t {
  dcPlain = 0,           // the four corners only
  dcVertical = 1,        // one vertical line
  dcVerticalSlant = 2,   // two slanted lines across the bottom and top
  dcHorizontal = 3,      // one horizontal line
  dcHorizontalSlant = 4, // two slanted lines across the left and right
  dcCross = 5,           // one vertical and one horizontal line
  dcVerticalTwoRows = 6, // one vertical line, two horizontal
  dcTwoColumnsRow = 7,   // two vertical lines, one horizontal
  dcGrid = 8,            // two of each
};

// One ramp anchor, 16 bytes.
struct Anchor {
  COLORREF m_Color = 0;
  int32_t m_Alpha = 255;   // 0 to 255
  float m_Position = 0.f;  // 0 to 1 along the anchor's side
  BYTE m_Flag = 0;
  BYTE m_Enabled = 0;
  BYTE m_Unused[2] = {};
};
static_assert(sizeof(Anchor) == 16);

// Twelve anchors around a rectangle: 0, 3, 6, 9 the corners, the others on the sides.
struct AnchorInformation {
  Anchor m_Anchors[kAnchorCount];
  void Clear() { *this = AnchorInformation{}; }
  bool operator==(const AnchorInformation& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};
static_assert(sizeof(AnchorInformation) == 192);
