#pragma once
// A glyph outline as the font system delivers it: closed contours of integer points, each on the
// outline or a quadratic control point, read from GDI's native outline buffer.

#include <cstddef>
#include <cstdint>
#include <memory>

class TTPoint {
public:
  enum Type : uint16_t { OffCurve = 1, OnCurve = 2 };

  TTPoint() = default;
  TTPoint(uint16_t type, int16_t x, int16_t y) : m_type(type), m_x(x), m_y(y) {}
  TTPoint(const TTPoint&) = default;
  TTPoint& operator=(const TTPoint&) = default;

  uint16_t GetType() const { return m_type; }
  void SetType(uint16_t type) { m_type = type; }
  int16_t GetX() const { return m_x; }
  void SetX(int16_t x) { m_x = x; }
  int16_t GetY() const { return m_y; }
  void SetY(int16_t y) { m_y = y; }
  uint8_t GetQuadraticResolution() const { return m_resolution; }
  void SetQuadraticResolution(uint8_t r) { m_resolution = r; }
  void SetQuadraticResolution(uint16_t r) { m_resolution = uint8_t(r); }

private:
  uint8_t m_resolution = 0;
  uint16_t m_type = OnCurve;
  int16_t m_x = 0;
  int16_t m_y = 0;
};

class TTContour {
public:
  TTContour() = default;
  TTContour(const TTContour& other) { *this = other; }
  TTContour& operator=(const TTContour& other);

  uint16_t GetPointCount() const { return m_pointCount; }
  void SetPointCount(uint16_t n);
  TTPoint& GetPoint(int i) { return m_points[i]; }
  const TTPoint& GetPoint(int i) const { return m_points[i]; }
  int GetOffCurvePointCount() const;
  size_t SizeOf() const { return sizeof(*this) + size_t(m_pointCount) * sizeof(TTPoint); }

private:
  uint16_t m_pointCount = 0;
  std::unique_ptr<TTPoint[]> m_points;
};

class TTGlyph {
public:
  enum Flags : uint32_t { Composite = 0x1, Defined = 0x2 };

  TTGlyph() = default;
  TTGlyph(const TTGlyph& other) { *this = other; }
  TTGlyph& operator=(const TTGlyph& other);

  // Reads a native outline buffer of `length` bytes; spline control points get `resolution` steps.
  // Always 1. A polygon whose byte count is below a polygon header, or runs past the buffer, ends
  // the walk: the polygons before it are kept.
  int FromGlyphOutline(const void* buffer, uint32_t length, unsigned resolution);

  int16_t GetContourCount() const { return m_contourCount; }
  void SetContourCount(int16_t n);
  TTContour& GetContour(int i) { return m_contours[i]; }
  const TTContour& GetContour(int i) const { return m_contours[i]; }
  int GetOffCurvePointCount() const;

  void SetDefined() { m_flags |= Defined; }
  void ClearDefined() { m_flags &= ~uint32_t(Defined); }
  uint32_t IsDefined() const { return m_flags & Defined; }
  void SetComposite() { m_flags |= Composite; }
  void ClearComposite() { m_flags &= ~uint32_t(Composite); }
  uint32_t IsComposite() const { return m_flags & Composite; }
  uint32_t GetLength() const { return m_length; }
  void SetLength(uint32_t v) { m_length = v; }
  uint32_t GetOffset() const { return m_offset; }
  void SetOffset(uint32_t v) { m_offset = v; }
  int16_t GetXMax() const { return m_xMax; }
  void SetXMax(int16_t v) { m_xMax = v; }
  int16_t GetXMin() const { return m_xMin; }
  void SetXMin(int16_t v) { m_xMin = v; }
  int16_t GetYMax() const { return m_yMax; }
  void SetYMax(int16_t v) { m_yMax = v; }
  int16_t GetYMin() const { return m_yMin; }
  void SetYMin(int16_t v) { m_yMin = v; }
  size_t SizeOf() const;

private:
  int16_t m_contourCount = 0;
  std::unique_ptr<TTContour[]> m_contours;
  uint32_t m_flags = 0;
  uint32_t m_length = 0;
  uint32_t m_offset = 0;
  int16_t m_xMax = 0;
  int16_t m_xMin = 0;
  int16_t m_yMax = 0;
  int16_t m_yMin = 0;
};
