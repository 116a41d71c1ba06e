/*
 * Turns a window's frame and title rectangle into polygons that can be hit with the mouse, and
 * turns a drag on one of them into a new window rectangle. The polygons must be built first; until
 * then, and after clearing, the handle test finds nothing. A hit stores its region number, and the
 * resize reads that number to decide which edges move.
 */
#include "text2d/EditFrame.h"

#include <algorithm>

namespace kesto {

namespace {

std::vector<POINT> Box(int l, int t, int r, int b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }

// An L of two arms from the corner point (cx, cy), arms pointing along sx and sy (+1 or -1), reaching
// kOutside beyond the frame and as far inside.
std::vector<POINT> Corner(int cx, int cy, int sx, int sy) {
  const int o = CEditFrame::kOutside, a = CEditFrame::kArm;
  return {{cx - sx * o, cy - sy * o}, {cx + sx * a, cy - sy * o}, {cx + sx * a, cy + sy * o},
          {cx + sx * o, cy + sy * o}, {cx + sx * o, cy + sy * a}, {cx - sx * o, cy + sy * a}};
}

}  // namespace

// The order is a contract: 0 to 7 run from the bottom-left corner through bottom, right, top and
// left, and both kCodes and ResizeRect rely on it. Regions from 8 on move the window.
void CEditFrame::Build(const RECT& f, const RECT& title) {
  const int o = kOutside, a = kArm, w = kBand;
  m_regions[0] = Corner(f.left, f.bottom, +1, -1);                 // bottom-left
  m_regions[1] = Box(f.left + a, f.bottom - o, f.right - a, f.bottom + o);  // bottom
  m_regions[2] = Corner(f.right, f.bottom, -1, -1);                // bottom-right
  m_regions[3] = Box(f.right - o, f.top + a, f.right + o, f.bottom - a);    // right
  m_regions[4] = Corner(f.right, f.top, -1, +1);                   // top-right
  m_regions[5] = Box(f.left + a, f.top - o, f.right - a, f.top + o);        // top
  m_regions[6] = Corner(f.left, f.top, +1, +1);                    // top-left
  m_regions[7] = Box(f.left - o, f.top + a, f.left + o, f.bottom - a);      // left
  m_regions[8] = Box(title.left, title.top, title.right, title.bottom);
  m_regions[9] = Box(f.left + o, f.top + o, f.right - o, f.top + o + w);
  m_regions[10] = Box(f.right - o - w, f.top + o, f.right - o, f.bottom - o);
  m_regions[11] = Box(f.left + o, f.bottom - o - w, f.right - o, f.bottom - o);
  m_regions[12] = Box(f.left + o, f.top + o, f.left + o + w, f.bottom - o);
  m_built = true;
}

void CEditFrame::Clear() {
  for (auto& r : m_regions) r.clear();
  m_built = false;
}

bool CEditFrame::PointInPolygon(const std::vector<POINT>& poly, POINT p) {
  // Winding number with half-open edges, so a point on the shared edge of two regions lies in one.
  int winding = 0;
  const size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    const POINT a = poly[i], b = poly[(i + 1) % n];
    // Widened before multiplying so that large coordinates do not overflow.
    const long long cross = (long long)(b.x - a.x) * (p.y - a.y) - (long long)(p.x - a.x) * (b.y - a.y);
    if (a.y <= p.y) {
      if (b.y > p.y && cross > 0) ++winding;
    } else if (b.y <= p.y && cross < 0) {
      --winding;
    }
  }
  // Corner mirrors its shape, so some outlines run the opposite way round and wind to -1; either
  // sign counts as inside. An empty polygon gives 0.
  return winding != 0;
}

int CEditFrame::HitTestHandle(int x, int y, bool scaled) {
  static constexpr int kCodes[8] = {hSizeNESW, hSizeNS, hSizeNWSE, hSizeWE, hSizeNESW, hSizeNS, hSizeNWSE, hSizeWE};
  if (!m_built) return hNone;
  for (int i = 0; i < kRegionCount; ++i) {
    if (!PointInPolygon(m_regions[size_t(i)], POINT{x, y})) continue;
    // Stored even when a scaled window refuses the resize and hNone is returned.
    m_hitRegion = i;
    if (i >= 8) return hMove;
    return scaled ? hNone : kCodes[i];
  }
  return hNone;
}

bool CEditFrame::HitTestFrame(POINT p, const RECT& frame, const RECT& title) {
  auto inside = [&](const RECT& r, int grow) {
    return p.x >= r.left - grow && p.x <= r.right + grow && p.y >= r.top - grow && p.y <= r.bottom + grow;
  };
  return inside(title, 0) || inside(frame, kFrameSlack);
}

RECT CEditFrame::ResizeRect(const RECT& window, int dx, int dy) const {
  RECT r = window;
  const int region = m_hitRegion;
  if (region < 0 || region > 7) return r;
  const bool left = region == 0 || region == 6 || region == 7;
  const bool right = region == 2 || region == 3 || region == 4;
  const bool top = region == 4 || region == 5 || region == 6;
  const bool bottom = region <= 2;
  // Left and right stop at the opposite edge, so the width can shrink to 0 but not turn negative;
  // the top stops kMinHeight above the bottom.
  if (left && dx != 0) r.left = std::min(r.left + dx, r.right);
  if (right && dx != 0) r.right = std::max(r.right + dx, r.left);
  if (top && dy != 0) r.top = std::min(r.top + dy, r.bottom - kMinHeight);
  if (bottom && dy != 0) {
    r.bottom += dy;
    if (r.bottom - r.top < kMinHeight) {
      // The window keeps its least height and slides by what is left of the drag.
      const int excess = r.top + kMinHeight - r.bottom;
      // The bottom still ends where it was dragged: if it is 3 short of the least height, the top
      // rises by 3.
      r.top -= excess;
      r.bottom = r.top + kMinHeight;
    }
  }
  return r;
}

}  // namespace kesto
