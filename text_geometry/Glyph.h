#pragma once
// The finished 2D form of one character: its polygonal outline plus the front face tessellated by
// the GLU tessellator into index polygons (triangle lists, strips and fans) over the glyph's vertices.

#include <cstdint>

#include "platform/WinTypes.h"
#include "text_geometry/TTPolyGlyph.h"
#include "text_geometry/VertexIndexArray.h"

class CGlyph : public TTPolyGlyph {
public:
  enum Flags : uint32_t { Invalid = 0x1 };

  CGlyph(uint32_t outlineDataSize, const GLYPHMETRICS& metrics);
  CGlyph(const CGlyph& other);
  CGlyph& operator=(const CGlyph& other);
  ~CGlyph() override = default;

  // Builds the glyph under the library-wide glyph lock. 0 when the lock cannot be taken, the glyph
  // is already built, the outline is not defined, or its face could not be tessellated.
  int ConstructGlyph(const TTGlyph& outline, float size);
  // The same without the lock; only for callers that hold it.
  int FromTTGlyph(const TTGlyph& outline, float size);

  const VertexIndexPolygonArray& GetFacePolygons() const { return m_facePolygons; }
  VertexIndexPolygonArray& GetFacePolygons() { return m_facePolygons; }
  const GLYPHMETRICS& GetGlyphMetrics() const { return m_metrics; }
  int GetAdvanceWidth() const { return IsInvalid() ? 0 : int(m_metrics.gmCellIncX); }

  void SetInvalid() { m_glyphFlags |= Invalid; }
  void ClearInvalid() { m_glyphFlags &= ~uint32_t(Invalid); }
  uint32_t IsInvalid() const { return m_glyphFlags & Invalid; }
  uint32_t GetDataSize() const { return m_dataSize; }

  size_t SizeOf() const { return sizeof(*this); }
  size_t SizeOfPolygons() const { return m_facePolygons.SizeOf(); }
  size_t SizeOfVerticies() const { return TTPolyGlyph::SizeOf(); }

  // The tessellator's callbacks; registered with GLU and called only by it.
  static void TessBeginCallback(unsigned type);
  static void TessVertexCallback(void* data);
  static void TessEndCallback();
  static void TessErrorCallback(unsigned error);
  static void TessCombineCallback(double coords[3], void* vertexData[4], float weights[4], void** outData);

private:
  // 1 with the face polygons filled; 0 without vertices or when the tessellator failed.
  int CreateFacePolygons();
  int AddTessellationPolygon();

  uint32_t m_dataSize = 0;
  VertexIndexPolygonArray m_facePolygons;
  uint32_t m_glyphFlags = 0;
  GLYPHMETRICS m_metrics;
};
