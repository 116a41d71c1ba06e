/*
 * Provides double-precision arithmetic for 2D and 3D vectors, with implicit conversions from the
 * point and single-precision types so that mixed expressions compile. Arithmetic operators work
 * component by component, and the geometric products are the named methods Dot and Cross. Division
 * does not test for zero; Normalize does, and reports it through its return value. The pointer
 * conversions let a vector be read or written as a plain array of doubles.
 */
#pragma once
// Double-precision points and vectors: what outline and bevel geometry is worked out in.

#include <cmath>

#include "text_geometry/SVector.h"

class CVector2D {
public:
  double x = 0;
  double y = 0;

  CVector2D() = default;
  CVector2D(double px, double py) : x(px), y(py) {}
  CVector2D(const CPoint2D& p) : x(p.x), y(p.y) {}
  void SetVector(double px, double py) { x = px; y = py; }
  // Allows v[1] for y and passing the vector as a double array; relies on x and y staying adjacent
  // and in this order. The pointer is good only as long as the vector lives.
  operator double*() { return &x; }
  operator const double*() const { return &x; }

  CVector2D operator+(const CVector2D& v) const { return CVector2D(x + v.x, y + v.y); }
  CVector2D operator-(const CVector2D& v) const { return CVector2D(x - v.x, y - v.y); }
  CVector2D operator+(const CPoint2D& p) const { return CVector2D(x + p.x, y + p.y); }
  CVector2D operator-(const CPoint2D& p) const { return CVector2D(x - p.x, y - p.y); }
  CVector2D operator*(double s) const { return CVector2D(x * s, y * s); }
  // A divisor of 0 yields infinities or NaN, not an error.
  CVector2D operator/(double s) const { return CVector2D(x / s, y / s); }
  CVector2D operator-() const { return CVector2D(-x, -y); }

  CVector2D& operator+=(const CVector2D& v) { return *this = *this + v; }
  CVector2D& operator-=(const CVector2D& v) { return *this = *this - v; }
  CVector2D& operator+=(const CPoint2D& p) { return *this = *this + p; }
  CVector2D& operator-=(const CPoint2D& p) { return *this = *this - p; }
  CVector2D& operator+=(double s) { x += s; y += s; return *this; }
  CVector2D& operator-=(double s) { x -= s; y -= s; return *this; }
  CVector2D& operator*=(double s) { x *= s; y *= s; return *this; }
  CVector2D& operator/=(double s) { x /= s; y /= s; return *this; }
  CVector2D& operator*=(const CVector2D& v) { x *= v.x; y *= v.y; return *this; }
  CVector2D& operator/=(const CVector2D& v) { x /= v.x; y /= v.y; return *this; }

  double Dot(const CVector2D& v) const { return x * v.x + y * v.y; }
  double Length() const { return std::sqrt(x * x + y * y); }
  double DistanceTo(const CVector2D& v) const { return (v - *this).Length(); }
  int Normalize();
  // Divides by the length with no zero test, so a zero vector comes back as NaN; use Normalize
  // where that can happen.
  CVector2D CopyNormalize() const;
  // Normalises both operands in place, so v changes too; the result is the cosine of the angle
  // between them.
  double NormalizeAndDot(CVector2D& v);

  void Serialize(kesto::Archive& ar);
  // Reads bare coordinates, so a version word in front of them must already have been consumed.
  void DeserializeAsDVector(kesto::Archive& ar);
  void DeserializeVersion1(kesto::Archive& ar) { DeserializeAsDVector(ar); }
};

class CVector {
public:
  // No initialisers here, unlike CVector2D: a plain local CVector is indeterminate, while
  // CVector() is zeroed, because the defaulted constructor is not user-provided.
  double x;
  double y;
  double z;

  CVector() = default;  // coordinates left unset
  CVector(double px, double py, double pz) : x(px), y(py), z(pz) {}
  CVector(const CSVector& v) : x(v.x), y(v.y), z(v.z) {}
  CVector(const CPoint3D& p) : x(p.x), y(p.y), z(p.z) {}
  CVector(const CVector2D& v) : x(v.x), y(v.y), z(0) {}
  CVector(const CPoint2D& p) : x(p.x), y(p.y), z(0) {}
  void SetVector(double px, double py, double pz) { x = px; y = py; z = pz; }
  operator double*() { return &x; }
  operator const double*() const { return &x; }
  // Narrows silently: a float holds 24 significant bits, so 16777217 becomes 16777216.
  operator CSVector() const { return CSVector(float(x), float(y), float(z)); }

  CVector operator+(const CVector& v) const { return CVector(x + v.x, y + v.y, z + v.z); }
  CVector operator-(const CVector& v) const { return CVector(x - v.x, y - v.y, z - v.z); }
  CVector operator-(const CSVector& v) const { return CVector(x - v.x, y - v.y, z - v.z); }
  CVector operator+(const CVector2D& v) const { return CVector(x + v.x, y + v.y, z); }
  CVector operator-(const CVector2D& v) const { return CVector(x - v.x, y - v.y, z); }
  CVector operator+(const CPoint2D& p) const { return CVector(x + p.x, y + p.y, z); }
  CVector operator-(const CPoint2D& p) const { return CVector(x - p.x, y - p.y, z); }
  CVector operator+(const CPoint3D& p) const { return CVector(x + p.x, y + p.y, z + p.z); }
  CVector operator-(const CPoint3D& p) const { return CVector(x - p.x, y - p.y, z - p.z); }
  // Neither dot nor cross product: (1, 2, 3) * (4, 5, 6) is (4, 10, 18), where Dot gives 32.
  CVector operator*(const CVector& v) const { return CVector(x * v.x, y * v.y, z * v.z); }
  CVector operator/(const CVector& v) const { return CVector(x / v.x, y / v.y, z / v.z); }
  CVector operator*(const CSVector& v) const { return CVector(x * v.x, y * v.y, z * v.z); }
  CVector operator/(const CSVector& v) const { return CVector(x / v.x, y / v.y, z / v.z); }
  CVector operator*(double s) const { return CVector(x * s, y * s, z * s); }
  CVector operator/(double s) const { return CVector(x / s, y / s, z / s); }
  CVector operator-() const { return CVector(-x, -y, -z); }

  CVector& operator+=(const CVector& v) { return *this = *this + v; }
  CVector& operator-=(const CVector& v) { return *this = *this - v; }
  CVector& operator-=(const CSVector& v) { return *this = *this - v; }
  CVector& operator+=(const CVector2D& v) { return *this = *this + v; }
  CVector& operator-=(const CVector2D& v) { return *this = *this - v; }
  CVector& operator+=(const CPoint2D& p) { return *this = *this + p; }
  CVector& operator-=(const CPoint2D& p) { return *this = *this - p; }
  CVector& operator+=(const CPoint3D& p) { return *this = *this + p; }
  CVector& operator-=(const CPoint3D& p) { return *this = *this - p; }
  CVector& operator*=(const CVector& v) { return *this = *this * v; }
  CVector& operator/=(const CVector& v) { return *this = *this / v; }
  CVector& operator*=(const CSVector& v) { return *this = *this * v; }
  CVector& operator*=(double s) { return *this = *this * s; }
  CVector& operator/=(double s) { return *this = *this / s; }
  CVector& operator+=(double s) { x += s; y += s; z += s; return *this; }
  CVector& operator-=(double s) { x -= s; y -= s; z -= s; return *this; }

  double Dot(const CVector& v) const { return x * v.x + y * v.y + z * v.z; }
  // Right-handed: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1). Swapping the operands flips the sign,
  // and parallel vectors give a zero vector, which Normalize refuses.
  CVector Cross(const CVector& v) const {
    return CVector(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
  }
  double SumSquare() const { return x * x + y * y + z * z; }
  CVector SquareTerms() const { return CVector(x * x, y * y, z * z); }
  double Length() const { return std::sqrt(SumSquare()); }
  // The length as a double, not twice the length: (3, 4, 0) gives 5.
  double DoubleLength() const { return Length(); }
  CVector HalfwayBetween(const CVector& v) const {
    return CVector((x + v.x) / 2, (y + v.y) / 2, (z + v.z) / 2);
  }
  double DistanceTo(const CVector& v) const { return (v - *this).Length(); }
  int Normalize();
  CVector CopyNormalize() const;
  double NormalizeAndDot(CVector& v);
  // Limits each coordinate separately, so the direction can change: (5, 1, 0) clipped to 0 and 2
  // becomes (2, 1, 0). low must not exceed high.
  void ClipTo(double low, double high);
  bool IsNaN() const { return std::isnan(x) || std::isnan(y) || std::isnan(z); }

  // Compares with the sign: (-5, 2, 3) has its maximum 3 at index 2 and its minimum -5 at index 0.
  double MaximumCoordinate() const { return Coordinate(MaximumCoordinateIndex()); }
  int MaximumCoordinateIndex() const { return geometry_detail::MaximumIndex(x, y, z); }
  double MinimumCoordinate() const { return Coordinate(MinimumCoordinateIndex()); }
  int MinimumCoordinateIndex() const { return geometry_detail::MinimumIndex(x, y, z); }
  // Goes by magnitude and drops the sign: (-5, 2, 3) gives 5, from index 0.
  double DominantCoordinate() const { return std::fabs(Coordinate(DominantCoordinateIndex())); }
  int DominantCoordinateIndex() const {
    return geometry_detail::MaximumIndex(std::fabs(x), std::fabs(y), std::fabs(z));
  }

  // An index other than 0 or 1 yields z, out-of-range ones included.
  double Coordinate(int i) const { return i == 0 ? x : i == 1 ? y : z; }

  // Record: word 1, then x, y, z as doubles.
  void Serialize(kesto::Archive& ar);
  // Takes three doubles and no version word, which Serialize consumes first.
  void DeserializeAsDVector(kesto::Archive& ar);
  void DeserializeVersion1(kesto::Archive& ar) { DeserializeAsDVector(ar); }
};
