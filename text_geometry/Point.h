/*
 * Adds, subtracts, scales and negates 16-bit points in two and three dimensions. Each result is
 * computed in int and cut back by CPoint2D::Wrap, which CPoint3D uses too, so both classes
 * overflow alike.
 */
#pragma once
// Integer outline points. Arithmetic is done in int and keeps the low 16 bits, as the stored
// coordinates are 16-bit.

#include <cstdint>

class CPoint2D {
public:
  int16_t x = 0;
  int16_t y = 0;

  CPoint2D() = default;
  CPoint2D(int16_t px, int16_t py) : x(px), y(py) {}
  void SetPoint(int16_t px, int16_t py) { x = px; y = py; }

  CPoint2D operator+(const CPoint2D& p) const { return CPoint2D(Wrap(x + p.x), Wrap(y + p.y)); }
  CPoint2D operator-(const CPoint2D& p) const { return CPoint2D(Wrap(x - p.x), Wrap(y - p.y)); }
  // The largest product, -32768 * -32768 = 2^30, still fits a 32-bit int before it is wrapped.
  CPoint2D operator*(int16_t s) const { return CPoint2D(Wrap(x * s), Wrap(y * s)); }
  CPoint2D operator-() const { return CPoint2D(Wrap(-x), Wrap(-y)); }
  CPoint2D& operator+=(const CPoint2D& p) { return *this = *this + p; }
  CPoint2D& operator-=(const CPoint2D& p) { return *this = *this - p; }
  CPoint2D& operator*=(int16_t s) { return *this = *this * s; }
  // Truncates toward zero; a divisor of 0 is the caller's fault.
  CPoint2D& operator/=(int16_t s) { x = Wrap(x / s); y = Wrap(y / s); return *this; }

  // Going through uint16_t keeps the value modulo 65536: 32767 + 1 = 32768 becomes -32768.
  // Negating -32768 therefore gives -32768 again.
  static int16_t Wrap(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
};

class CPoint3D {
public:
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;

  CPoint3D() = default;
  CPoint3D(int16_t px, int16_t py, int16_t pz) : x(px), y(py), z(pz) {}
  void SetPoint(int16_t px, int16_t py, int16_t pz) { x = px; y = py; z = pz; }

  CPoint3D operator+(const CPoint3D& p) const { return Make(x + p.x, y + p.y, z + p.z); }
  CPoint3D operator-(const CPoint3D& p) const { return Make(x - p.x, y - p.y, z - p.z); }
  CPoint3D operator*(int16_t s) const { return Make(x * s, y * s, z * s); }
  CPoint3D operator-() const { return Make(-x, -y, -z); }
  CPoint3D& operator+=(const CPoint3D& p) { return *this = *this + p; }
  CPoint3D& operator-=(const CPoint3D& p) { return *this = *this - p; }
  CPoint3D& operator*=(int16_t s) { return *this = *this * s; }
  // Truncates toward zero like the 2D version, so -7 / 2 gives -3; s must not be 0.
  CPoint3D& operator/=(int16_t s) { return *this = Make(x / s, y / s, z / s); }

private:
  // Single place where three int results are narrowed, so the 3D operators cannot differ in how
  // they wrap.
  static CPoint3D Make(int a, int b, int c) {
    return CPoint3D(CPoint2D::Wrap(a), CPoint2D::Wrap(b), CPoint2D::Wrap(c));
  }
};
