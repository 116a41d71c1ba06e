#pragma once
// A glyph outline as polygons: one ring of vertices per contour in the glyph's own vertex array,
// outer boundaries clockwise and holes counter-clockwise, with normals and extents.

#include <cstdint>

#include "text_geometry/TTGlyph.h"
#include "text_geometry/TTPolyContour.h"
#include "text_geometry/VertexArray.h"

class TTPolyGlyph : public VertexArray {
public:
  enum Flags : uint32_t { Composite = 0x1, Defined = 0x2 };

  TTPolyGlyph() = default;
  // Deep: the copy owns its vertices and its contours index the copy.
  TTPolyGlyph(const TTPolyGlyph& other);
  TTPolyGlyph& operator=(const TTPolyGlyph& other);
  virtual ~TTPolyGlyph() = default;

  // Builds the polygons of an outline in units of `size` (1 when 0 is given).
  int FromTTGlyph(const TTGlyph& glyph, float size);
  // Empties the contours and the vertices and makes n contours over this glyph's vertices.
  void SetContourCount(int n);
  // Gives every contour the winding its nesting asks for; leaves them all as they are when two
  // contours cross or one cannot be placed.
  void CorrectContourWinding();
  void CorrectDuplicateVerticies();

  TTPolyContourArray& GetContours() { return m_contours; }
  const TTPolyContourArray& GetContours() const { return m_contours; }
  int GetContourCount() const { return m_contourCount; }
  int GetTotalPointCount() const { return m_totalPointCount; }
  float GetUnitSize() const { return m_size; }
  float GetXMax() const { return m_xMax; }
  float GetXMin() const { return m_xMin; }
  float GetYMax() const { return m_yMax; }
  float GetYMin() const { return m_yMin; }
  float GetWidth() const { return m_xMax - m_xMin; }
  float GetHeight() const { return m_yMax - m_yMin; }
  void SetXMax(float v) { m_xMax = v; }
  void SetXMin(float v) { m_xMin = v; }
  void SetYMax(float v) { m_yMax = v; }
  void SetYMin(float v) { m_yMin = v; }

  void SetDefined() { m_flags |= Defined; }
  void ClearDefined() { m_flags &= ~uint32_t(Defined); }
  uint32_t IsDefined() const { return m_flags & Defined; }
  void SetComposite() { m_flags |= Composite; }
  void ClearComposite() { m_flags &= ~uint32_t(Composite); }
  uint32_t IsComposite() const { return m_flags & Composite; }

  size_t SizeOf() const { return VertexArray::SizeOf() + sizeof(*this) - sizeof(VertexArray) + m_contours.SizeOf(); }

protected:
  void CopyFrom(const TTPolyGlyph& other);

  int m_contourCount = 0;
  TTPolyContourArray m_contours;
  uint32_t m_flags = 0;
  float m_inverseSize = 0;
  int m_totalPointCount = 0;
  float m_size = 0;
  float m_xMax = 0;
  float m_xMin = 0;
  float m_yMax = 0;
  float m_yMin = 0;
};
