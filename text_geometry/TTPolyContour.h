#pragma once
// One contour of a polygonal glyph: a consecutive run of vertices in the glyph's vertex array, which it
// indexes but does not own, with ring navigation and its edges as lines.

#include <cstdint>

#include "text_geometry/GrowableArray.h"
#include "text_geometry/Line.h"
#include "text_geometry/TTGlyph.h"
#include "text_geometry/VertexArray.h"

class TTPolyContour {
public:
  enum Flags : uint32_t { Active = 0x1, ClockwiseWinding = 0x2 };

  TTPolyContour() = default;
  // Copies every member but the inner contour count.
  TTPolyContour(const TTPolyContour& other);
  TTPolyContour& operator=(const TTPolyContour& other);

  int GetFirstVertexIndex() const { return m_firstVertex; }
  int GetLastVertexIndex() const { return m_lastVertex; }
  void SetFirstVertexIndex(int n);
  void SetLastVertexIndex(int n);
  int GetVertexCount() const { return m_vertexCount; }
  void SetVerticies(VertexArray* vertices) { m_vertices = vertices; }
  VertexArray* GetVerticies() const { return m_vertices; }

  void SetActive() { m_flags |= Active; }
  void ClearActive() { m_flags &= ~uint32_t(Active); }
  uint32_t IsActive() const { return m_flags & Active; }
  void SetClockwiseWinding() { m_flags |= ClockwiseWinding; }
  void ClearClockwiseWinding() { m_flags &= ~uint32_t(ClockwiseWinding); }
  uint32_t IsClockwiseWinding() const { return m_flags & ClockwiseWinding; }

  void ClearInnerContourCount() { m_innerContourCount = 0; }
  void IncrementInnerContourCount() { ++m_innerContourCount; }
  int GetInnerContourCount() const { return m_innerContourCount; }

  // Appends the contour's vertices to the end of the vertex array: curves subdivided at each control
  // point's resolution, points closer than 0.2 % of `size` to the last one dropped.
  void FromTTContour(const TTContour& contour, float size);
  // Edge and vertex normals; 0 for fewer than 2 vertices.
  int CalculateVertexNormals();
  // Clockwise when the signed area (y up) is not positive.
  void DetermineWindingDirection();
  void ReverseWindingDirection();
  // 1 inside, 0 outside, -1 undecided (on an edge, or every ray met a vertex).
  int IsPointInside(const CSVector& point) const;
  void CorrectDuplicateVerticies();
  void CorrectDuplicateVerticies(const CVector& point);
  void AdjustDuplicateVertex(int i);
  static CVector ApproximateQuadraticSpline(const CVector& a, const CVector& b, const CVector& c, double t);

  // Vertex access by position within the contour (0 <= i < vertex count).
  Vertex* GetVertexElement(int i) const;  // null when out of range
  Vertex GetVertex(int i) const;          // i must be in range
  void SetVertex(int i, const Vertex& v);  // grows the vertex array as needed
  CSVector GetVertexOutlinePoint(int i) const;  // (0, 0, 0) when out of range
  int SetVertexPoint(int i, const CSVector& p);  // 0 when out of range
  CSVector GetVertexNormal(int i) const;  // (0, 0, 0) when out of range

  // Ring navigation, as for index polylines.
  int GetNextVertexIndex(int i) const;
  int GetPreviousVertexIndex(int i) const;
  Vertex* GetNextVertexElement(int i) const;
  Vertex* GetPreviousVertexElement(int i) const;
  Vertex GetNextVertex(int i) const;      // a vertex with cleared flags when there is none
  Vertex GetPreviousVertex(int i) const;  // i must be in range
  CSVector GetNextVertexOutlinePoint(int i) const;
  CSVector GetPreviousVertexOutlinePoint(int i) const;

  // Edge i runs from vertex i to the next one; the last closes the ring. Empty for a bad position.
  LineClassInterface::Line GetEdge(int i) const;
  LineClassInterface::Line GetNextEdge(int i) const { return GetEdge(GetNextVertexIndex(i)); }
  LineClassInterface::Line GetPreviousEdge(int i) const { return GetEdge(GetPreviousVertexIndex(i)); }

  size_t SizeOf() const { return sizeof(*this); }

private:
  bool InRange(int i) const;

  int m_firstVertex = -1;
  uint32_t m_flags = 0;
  int m_lastVertex = -1;
  int m_vertexCount = 0;
  VertexArray* m_vertices = nullptr;
  int m_innerContourCount = 0;
};

class TTPolyContourArray : public GrowableArray<TTPolyContour> {};
