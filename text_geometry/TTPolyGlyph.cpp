/*
 * Turns a font outline into polygon contours with settled winding, normals and extents. The glyph
 * is itself the vertex array; its contours hold index ranges into it and a pointer back to it.
 * FromTTGlyph drives the steps in a fixed order: reset, flatten each contour onto the end of the
 * array, settle the winding, compute normals, measure, then correct duplicate points.
 */
#include "text_geometry/TTPolyGlyph.h"

#include <algorithm>

TTPolyGlyph::TTPolyGlyph(const TTPolyGlyph& other) : VertexArray(other) { CopyFrom(other); }

TTPolyGlyph& TTPolyGlyph::operator=(const TTPolyGlyph& other) {
  if (this == &other) return *this;
  VertexArray::operator=(other);
  CopyFrom(other);
  return *this;
}

void TTPolyGlyph::CopyFrom(const TTPolyGlyph& other) {
  m_contourCount = other.m_contourCount;
  m_contours = other.m_contours;
  // The copied contours still point at the other glyph's array; without this they would read its
  // vertices and dangle once it is destroyed.
  for (int i = 0; i < m_contours.GetSize(); ++i) m_contours.ElementAt(i).SetVerticies(this);
  m_flags = other.m_flags;
  m_inverseSize = other.m_inverseSize;
  m_totalPointCount = other.m_totalPointCount;
  m_size = other.m_size;
  m_xMax = other.m_xMax;
  m_xMin = other.m_xMin;
  m_yMax = other.m_yMax;
  m_yMin = other.m_yMin;
}

void TTPolyGlyph::SetContourCount(int n) {
  m_contours.RemoveAll();
  RemoveAll();
  n = std::max(n, 0);
  m_contours.SetSize(n);
  m_contourCount = n;
  for (int i = 0; i < n; ++i) {
    m_contours.ElementAt(i) = TTPolyContour();
    m_contours.ElementAt(i).SetVerticies(this);
  }
}

// Counts for each contour how many others enclose it: an even count is solid, an odd one a hole.
// Three nested rings count 0, 1 and 2, so only the middle one is a hole.
void TTPolyGlyph::CorrectContourWinding() {
  const int n = m_contours.GetSize();
  for (int i = 0; i < n; ++i) {
    m_contours.ElementAt(i).DetermineWindingDirection();
    m_contours.ElementAt(i).ClearInnerContourCount();
  }
  for (int a = 0; a < n; ++a) {
    const TTPolyContour& outer = m_contours.ElementAt(a);
    if (outer.GetVertexCount() == 0) continue;
    for (int b = 0; b < n; ++b) {
      if (a == b) continue;
      TTPolyContour& inner = m_contours.ElementAt(b);
      // An empty contour would leave the answer at -1 and end the whole pass below.
      if (inner.GetVertexCount() == 0) continue;
      int answer = -1;
      for (int i = 0; i < inner.GetVertexCount(); ++i) {
        int r = outer.IsPointInside(inner.GetVertexOutlinePoint(i));
        if (r < 0) continue;
        if (answer < 0) {
          answer = r;
        } else if (r != answer) {
          return;  // the contours cross: keep the windings as delivered
        }
      }
      if (answer < 0) return;  // nothing decided: keep the windings as delivered
      if (answer == 1) inner.IncrementInnerContourCount();
    }
  }
  // Reversing starts only after every pair is decided, so the early returns above leave no contour
  // turned.
  for (int i = 0; i < n; ++i) {
    TTPolyContour& c = m_contours.ElementAt(i);
    bool hole = c.GetInnerContourCount() % 2 == 1;
    // The winding getter yields 0x2, not 1, so bool() is needed before comparing with hole.
    if (hole == bool(c.IsClockwiseWinding())) c.ReverseWindingDirection();
  }
}

void TTPolyGlyph::CorrectDuplicateVerticies() {
  const int n = m_contours.GetSize();
  for (int c = 0; c < n; ++c) m_contours.ElementAt(c).CorrectDuplicateVerticies();
  for (int c = 0; c < n; ++c) {
    const TTPolyContour& contour = m_contours.ElementAt(c);
    for (int i = 0; i < contour.GetVertexCount(); ++i) {
      const Vertex* v = contour.GetVertexElement(i);
      if (!v) continue;
      CVector point = v->GetPoint();
      // Only later contours are adjusted: with three of them, the points of 0 go to 1 and 2, then
      // those of 1 go to 2.
      for (int later = c + 1; later < n; ++later) m_contours.ElementAt(later).CorrectDuplicateVerticies(point);
    }
  }
}

int TTPolyGlyph::FromTTGlyph(const TTGlyph& glyph, float size) {
  if (size == 0) size = 1.0f;
  m_size = size;
  m_inverseSize = 1.0f / size;
  SetContourCount(glyph.GetContourCount());
  for (int i = 0; i < m_contourCount; ++i) m_contours.ElementAt(i).FromTTContour(glyph.GetContour(i), size);
  // Must precede the normals, as a reversal changes the order in which the edges are walked.
  CorrectContourWinding();
  for (int i = 0; i < m_contourCount; ++i) m_contours.ElementAt(i).CalculateVertexNormals();
  if (glyph.IsComposite()) SetComposite();
  if (glyph.IsDefined()) SetDefined();

  m_xMax = m_yMax = -1e8f;
  m_xMin = m_yMin = 1e8f;
  m_totalPointCount = 0;
  for (int i = 0; i < m_contourCount; ++i) {
    const TTPolyContour& c = m_contours.ElementAt(i);
    m_totalPointCount += c.GetVertexCount();
    for (int k = 0; k < c.GetVertexCount(); ++k) {
      CSVector p = c.GetVertexOutlinePoint(k);
      m_xMax = std::max(m_xMax, p.x);
      m_xMin = std::min(m_xMin, p.x);
      m_yMax = std::max(m_yMax, p.y);
      m_yMin = std::min(m_yMin, p.y);
    }
  }
  if (GetSize() == 0) m_xMax = m_xMin = m_yMax = m_yMin = 0;
  // Extents become fractions of size: 1024 at size 2048 gives 0.5.
  m_xMax *= m_inverseSize;
  m_xMin *= m_inverseSize;
  m_yMax *= m_inverseSize;
  m_yMin *= m_inverseSize;

  FreeExtra();
  CorrectDuplicateVerticies();
  return 1;
}
