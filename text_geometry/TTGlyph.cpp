/*
 * Turns a native outline buffer into contours of points and copies such glyphs in depth. Reading
 * has two stages: ReadPolygons checks the byte counts and gathers the curves, then
 * FromGlyphOutline sizes the contours exactly and labels each point as on or off the curve. Each
 * glyph owns its contours and each contour its points, so changing a count replaces the array
 * beneath it.
 */
#include "text_geometry/TTGlyph.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/WinTypes.h"

TTContour& TTContour::operator=(const TTContour& other) {
  // Without this test, SetPointCount would free the points about to be copied.
  if (this == &other) return *this;
  SetPointCount(other.m_pointCount);
  for (int i = 0; i < m_pointCount; ++i) m_points[i] = other.m_points[i];
  return *this;
}

// Earlier points are discarded, not carried over. The new ones are on-curve points at (0, 0) until
// they are filled in.
void TTContour::SetPointCount(uint16_t n) {
  m_points.reset(n ? new TTPoint[n] : nullptr);
  m_pointCount = n;
}

int TTContour::GetOffCurvePointCount() const {
  int count = 0;
  for (int i = 0; i < m_pointCount; ++i) count += m_points[i].GetType() == TTPoint::OffCurve;
  return count;
}

TTGlyph& TTGlyph::operator=(const TTGlyph& other) {
  if (this == &other) return *this;
  SetContourCount(other.m_contourCount);
  for (int i = 0; i < m_contourCount; ++i) m_contours[i] = other.m_contours[i];
  m_flags = other.m_flags;
  m_length = other.m_length;
  m_offset = other.m_offset;
  m_xMax = other.m_xMax;
  m_xMin = other.m_xMin;
  m_yMax = other.m_yMax;
  m_yMin = other.m_yMin;
  return *this;
}

void TTGlyph::SetContourCount(int16_t n) {
  // A negative count is stored as 0, so the loops over the contours need no check of their own.
  if (n < 0) n = 0;
  m_contours.reset(n ? new TTContour[n] : nullptr);
  m_contourCount = n;
}

int TTGlyph::GetOffCurvePointCount() const {
  int count = 0;
  for (int i = 0; i < m_contourCount; ++i) count += m_contours[i].GetOffCurvePointCount();
  return count;
}

size_t TTGlyph::SizeOf() const {
  size_t bytes = sizeof(*this);
  for (int i = 0; i < m_contourCount; ++i) bytes += m_contours[i].SizeOf();
  return bytes;
}

namespace {

struct Curve {
  WORD type;
  std::vector<POINTFX> points;
};

struct Polygon {
  POINTFX start;
  std::vector<Curve> curves;
  // Starts at 1 for the start point, which stands in the polygon header and not in a curve.
  size_t pointCount = 1;
};

// The polygons of a native outline buffer. Every count is bounded by the bytes that remain, so a
// damaged buffer ends the walk instead of reading past it or looping on a byte count of 0.
std::vector<Polygon> ReadPolygons(const uint8_t* bytes, uint32_t length) {
  std::vector<Polygon> polygons;
  uint32_t at = 0;
  // A glyph counts its contours in a signed 16-bit number, so the walk stops at 32767 polygons.
  while (at < length && polygons.size() < 0x7FFF) {
    if (length - at < sizeof(TTPOLYGONHEADER)) break;
    TTPOLYGONHEADER header;
    // Copying the header out avoids reading it through a pointer that may not be aligned.
    std::memcpy(&header, bytes + at, sizeof(header));
    if (header.cb < sizeof(TTPOLYGONHEADER) || header.cb > length - at) break;
    Polygon polygon;
    polygon.start = header.pfxStart;
    uint32_t end = at + header.cb;
    uint32_t r = at + sizeof(TTPOLYGONHEADER);
    // Each curve opens with 4 bytes, a 16-bit type and a 16-bit point count. r never passes end,
    // so the unsigned difference cannot wrap.
    while (end - r >= 4) {
      Curve curve;
      WORD count = 0;
      std::memcpy(&curve.type, bytes + r, 2);
      std::memcpy(&count, bytes + r + 2, 2);
      r += 4;
      if (size_t(count) * sizeof(POINTFX) > end - r) break;
      // A contour's point count is 16 bits, so the total including the start point may not exceed
      // 65535. Leaving here still keeps the curves already read.
      if (polygon.pointCount + count > 0xFFFF) break;
      curve.points.resize(count);
      if (count) std::memcpy(curve.points.data(), bytes + r, size_t(count) * sizeof(POINTFX));
      r += count * sizeof(POINTFX);
      polygon.pointCount += count;
      polygon.curves.push_back(std::move(curve));
    }
    polygons.push_back(std::move(polygon));
    at = end;
  }
  return polygons;
}

}  // namespace

int TTGlyph::FromGlyphOutline(const void* buffer, uint32_t length, unsigned resolution) {
  SetContourCount(0);
  ClearDefined();
  std::vector<Polygon> polygons;
  if (buffer) polygons = ReadPolygons(static_cast<const uint8_t*>(buffer), length);
  // A glyph without an outline, or a null buffer, still counts as defined; it simply has no
  // contours.
  if (polygons.empty()) {
    SetDefined();
    return 1;
  }
  // The step count is stored in 8 bits: without the limit, 300 would wrap to 44.
  uint8_t steps = uint8_t(std::min(resolution, 255u));
  SetContourCount(int16_t(polygons.size()));
  for (size_t c = 0; c < polygons.size(); ++c) {
    const Polygon& polygon = polygons[c];
    TTContour& contour = m_contours[c];
    contour.SetPointCount(uint16_t(polygon.pointCount));
    int k = 0;
    // Only the whole part of each fixed-point coordinate is taken; the fraction is dropped.
    contour.GetPoint(k++) = TTPoint(TTPoint::OnCurve, polygon.start.x.value, polygon.start.y.value);
    for (const Curve& curve : polygon.curves) {
      int n = int(curve.points.size());
      for (int i = 0; i < n; ++i) {
        const POINTFX& p = curve.points[i];
        // In a spline the last point lies on the curve and those before it are controls: points A,
        // B, C become off, off, on. The points of a line are all on the curve.
        bool control = curve.type != TT_PRIM_LINE && i < n - 1;
        TTPoint point(control ? TTPoint::OffCurve : TTPoint::OnCurve, p.x.value, p.y.value);
        if (control) point.SetQuadraticResolution(steps);
        // k cannot run past the contour, because pointCount is 1 plus the sizes of these same
        // curves.
        contour.GetPoint(k++) = point;
      }
    }
  }
  SetDefined();
  return 1;
}
