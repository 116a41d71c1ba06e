#pragma once
// Lists of 16-bit vertex indices: open or closed runs of outline vertices (polylines) and the
// tessellated faces of a glyph (polygons, each an OpenGL primitive).
//
// An index is kept in 16 bits, so values outside 0..65535 are refused (answer 0 or -1 with the reason
// in GetLastGeometryError) instead of silently wrapping onto another vertex.

#include <cstdint>

#include "text_geometry/GrowableArray.h"

class VertexIndexArray : public GrowableArray<uint16_t, 8> {
  using Base = GrowableArray<uint16_t, 8>;

public:
  static constexpr int kMaximumIndex = 0xFFFF;

  // 1 stored, 0 refused.
  int SetAt(int i, int index);
  int SetAtGrow(int i, int index);
  int InsertAt(int i, int index, int count = 1);
  int InsertAt(int i, const VertexIndexArray* other) {
    Base::InsertAt(i, other);
    return 1;
  }
  // The new position, or -1 when refused.
  int Add(int index);

  void ReverseData();

protected:
  static bool Fits(int index);
};

class VertexIndexPolyline : public VertexIndexArray {
public:
  enum Flags : uint32_t { Active = 0x1, ClockwiseWinding = 0x2 };

  void SetActive() { m_flags |= Active; }
  void ClearActive() { m_flags &= ~uint32_t(Active); }
  uint32_t IsActive() const { return m_flags & Active; }
  void SetClockwiseWinding() { m_flags |= ClockwiseWinding; }
  void ClearClockwiseWinding() { m_flags &= ~uint32_t(ClockwiseWinding); }
  uint32_t IsClockwiseWinding() const { return m_flags & ClockwiseWinding; }
  uint32_t GetFlags() const { return m_flags; }

  int SetVertex(int i, int index) { return SetAtGrow(i, index); }
  void RemoveAllVerticies() { RemoveAll(); }

  // Ring navigation: -1 for a position outside the list; the ends wrap round.
  int GetNextVertexIndex(int i) const;
  int GetPreviousVertexIndex(int i) const;
  // The stored index at the neighbouring position, or 0 when there is none.
  int GetNextVertex(int i) const;
  int GetPreviousVertex(int i) const;

  size_t SizeOf() const { return VertexIndexArray::SizeOf() + sizeof(m_flags); }

private:
  uint32_t m_flags = 0;
};

class VertexIndexPolygon : public VertexIndexPolyline {
public:
  enum PolygonFlags : uint32_t { PolygonActive = 0x1 };

  // Its own Active bit, apart from the polyline's.
  void SetActive() { m_polygonFlags |= PolygonActive; }
  void ClearActive() { m_polygonFlags &= ~uint32_t(PolygonActive); }
  uint32_t IsActive() const { return m_polygonFlags & PolygonActive; }

  // The OpenGL primitive mode of the index list: 4 triangles, 5 strip, 6 fan.
  uint32_t GetType() const { return m_type; }
  void SetType(uint32_t type) { m_type = type; }

  size_t SizeOf() const { return VertexIndexPolyline::SizeOf() + sizeof(m_polygonFlags) + sizeof(m_type); }

private:
  uint32_t m_polygonFlags = 0;
  uint32_t m_type = 0;
};

class VertexIndexPolygonArray : public GrowableArray<VertexIndexPolygon> {
public:
  // Bytes held, with every polygon's own list.
  size_t SizeOf() const;
};
