/*
 * Gives 2D and 3D float vectors arithmetic that widens each operand to double and narrows the
 * result once through Make. The compound operators build a complete result before assigning it, so
 * an operand may be the object itself. Coordinate searches go through index helpers shared by the
 * plain and absolute-value variants, and the pointer conversions let a vector be passed where an
 * array of floats is expected.
 */
#pragma once
// Single-precision points and vectors: what meshes store and draw. Results are worked out in double
// and rounded to float when stored. Products and quotients of two vectors are coordinate-wise.

#include <cmath>

#include "text_geometry/Point.h"

namespace kesto { class Archive; }

namespace geometry_detail {

// Index of the largest of three values; ties go to the higher index.
template <typename T>
int MaximumIndex(T x, T y, T z) {
  // Strict tests against the later values make them win ties: (5, 5, 1) gives 1 and (5, 1, 5)
  // gives 2. Values that compare false everywhere, such as NaN, fall through to 2.
  if (x > y && x > z) return 0;
  if (y >= x && y > z) return 1;
  return 2;
}

// Mirrors MaximumIndex with the comparisons turned round, ties included: (1, 1, 5) gives 1 and
// three equal values give 2.
template <typename T>
int MinimumIndex(T x, T y, T z) {
  if (x < y && x < z) return 0;
  if (y <= x && y < z) return 1;
  return 2;
}

}  // namespace geometry_detail

// Unlike CSVector, a default-constructed 2D vector is zero.
class CSVector2D {
public:
  float x = 0;
  float y = 0;

  CSVector2D() = default;
  CSVector2D(float px, float py) : x(px), y(py) {}
  CSVector2D(const CPoint2D& p) : x(p.x), y(p.y) {}
  void SetVector(float px, float py) { x = px; y = py; }
  // Treats x and y as two consecutive floats, so the members must keep this order with nothing
  // placed between them.
  operator float*() { return &x; }
  operator const float*() const { return &x; }

  CSVector2D operator+(const CSVector2D& v) const { return Make(double(x) + v.x, double(y) + v.y); }
  CSVector2D operator-(const CSVector2D& v) const { return Make(double(x) - v.x, double(y) - v.y); }
  CSVector2D operator+(const CPoint2D& p) const { return Make(double(x) + p.x, double(y) + p.y); }
  CSVector2D operator-(const CPoint2D& p) const { return Make(double(x) - p.x, double(y) - p.y); }
  CSVector2D operator*(float s) const { return Make(double(x) * s, double(y) * s); }
  CSVector2D operator/(float s) const { return Make(double(x) / s, double(y) / s); }
  CSVector2D operator-() const { return CSVector2D(-x, -y); }

  CSVector2D& operator+=(const CSVector2D& v) { return *this = *this + v; }
  CSVector2D& operator-=(const CSVector2D& v) { return *this = *this - v; }
  CSVector2D& operator+=(const CPoint2D& p) { return *this = *this + p; }
  CSVector2D& operator-=(const CPoint2D& p) { return *this = *this - p; }
  // A scalar is added to both coordinates, which shifts the point diagonally: (1, 2) += 3 gives
  // (4, 5).
  CSVector2D& operator+=(float s) { return *this = Make(double(x) + s, double(y) + s); }
  CSVector2D& operator-=(float s) { return *this = Make(double(x) - s, double(y) - s); }
  CSVector2D& operator*=(float s) { return *this = *this * s; }
  CSVector2D& operator/=(float s) { return *this = *this / s; }
  CSVector2D& operator*=(const CSVector2D& v) { return *this = Make(double(x) * v.x, double(y) * v.y); }
  CSVector2D& operator/=(const CSVector2D& v) { return *this = Make(double(x) / v.x, double(y) / v.y); }

  float Dot(const CSVector2D& v) const { return float(double(x) * v.x + double(y) * v.y); }
  float Length() const { return float(std::sqrt(double(x) * x + double(y) * y)); }
  // The difference is rounded to float before its length is taken, so the result can differ
  // slightly from one worked out wholly in double.
  float DistanceTo(const CSVector2D& v) const { return (v - *this).Length(); }
  int Normalize();
  CSVector2D CopyNormalize() const;
  float NormalizeAndDot(CSVector2D& v);

  void Serialize(kesto::Archive& ar);
  void DeserializeAsVector(kesto::Archive& ar);
  // The body of a version 1 record is just the bare coordinates, so this shares the unversioned
  // reader; the version word must already have been read.
  void DeserializeVersion1(kesto::Archive& ar) { DeserializeAsVector(ar); }

private:
  // The single place where double results become floats. Keeping the narrowing here means an
  // expression is rounded once, after its last operation.
  static CSVector2D Make(double a, double b) { return CSVector2D(float(a), float(b)); }
};

// A 3D vector laid out as three consecutive floats. The pointer conversions rely on that order,
// and the polygon list functions receive normals and positions through them.
class CSVector {
public:
  float x;
  float y;
  float z;

  CSVector() = default;  // coordinates left unset, as mesh buffers are filled in bulk
  CSVector(float px, float py, float pz) : x(px), y(py), z(pz) {}
  // Implicit, so a 2D vector can be passed wherever a 3D one is expected; it then lies in the
  // plane z = 0.
  CSVector(const CSVector2D& v) : x(v.x), y(v.y), z(0) {}
  CSVector(const CPoint2D& p) : x(p.x), y(p.y), z(0) {}
  CSVector(const CPoint3D& p) : x(p.x), y(p.y), z(p.z) {}
  void SetVector(float px, float py, float pz) { x = px; y = py; z = pz; }
  operator float*() { return &x; }
  operator const float*() const { return &x; }

  CSVector operator+(const CSVector& v) const { return Make(double(x) + v.x, double(y) + v.y, double(z) + v.z); }
  CSVector operator-(const CSVector& v) const { return Make(double(x) - v.x, double(y) - v.y, double(z) - v.z); }
  // A 2D operand moves x and y only.
  CSVector operator+(const CSVector2D& v) const { return Make(double(x) + v.x, double(y) + v.y, z); }
  // z is handed on unchanged: (5, 5, 9) minus the 2D vector (1, 2) gives (4, 3, 9).
  CSVector operator-(const CSVector2D& v) const { return Make(double(x) - v.x, double(y) - v.y, z); }
  CSVector operator+(const CPoint2D& p) const { return Make(double(x) + p.x, double(y) + p.y, z); }
  CSVector operator-(const CPoint2D& p) const { return Make(double(x) - p.x, double(y) - p.y, z); }
  CSVector operator+(const CPoint3D& p) const { return Make(double(x) + p.x, double(y) + p.y, double(z) + p.z); }
  CSVector operator-(const CPoint3D& p) const { return Make(double(x) - p.x, double(y) - p.y, double(z) - p.z); }
  // This is neither the dot nor the cross product: (1, 2, 3) * (4, 5, 6) gives (4, 10, 18). Use
  // Dot or Cross for those.
  CSVector operator*(const CSVector& v) const { return Make(double(x) * v.x, double(y) * v.y, double(z) * v.z); }
  // Each coordinate has its own divisor and none is tested, so all three coordinates of v must be
  // nonzero for a finite result.
  CSVector operator/(const CSVector& v) const { return Make(double(x) / v.x, double(y) / v.y, double(z) / v.z); }
  CSVector operator*(float s) const { return Make(double(x) * s, double(y) * s, double(z) * s); }
  CSVector operator/(float s) const { return Make(double(x) / s, double(y) / s, double(z) / s); }
  CSVector operator-() const { return CSVector(-x, -y, -z); }

  CSVector& operator+=(const CSVector& v) { return *this = *this + v; }
  CSVector& operator-=(const CSVector& v) { return *this = *this - v; }
  CSVector& operator+=(const CSVector2D& v) { return *this = *this + v; }
  CSVector& operator-=(const CSVector2D& v) { return *this = *this - v; }
  CSVector& operator+=(const CPoint2D& p) { return *this = *this + p; }
  CSVector& operator-=(const CPoint2D& p) { return *this = *this - p; }
  CSVector& operator+=(const CPoint3D& p) { return *this = *this + p; }
  CSVector& operator-=(const CPoint3D& p) { return *this = *this - p; }
  CSVector& operator*=(const CSVector& v) { return *this = *this * v; }
  CSVector& operator/=(const CSVector& v) { return *this = *this / v; }
  CSVector& operator*=(float s) { return *this = *this * s; }
  CSVector& operator/=(float s) { return *this = *this / s; }
  CSVector& operator+=(float s) { return *this = Make(double(x) + s, double(y) + s, double(z) + s); }
  CSVector& operator-=(float s) { return *this = Make(double(x) - s, double(y) - s, double(z) - s); }

  // The three products are summed in double and rounded once, which keeps small results accurate
  // when large terms cancel.
  float Dot(const CSVector& v) const { return float(double(x) * v.x + double(y) * v.y + double(z) * v.z); }
  // Follows the right-hand rule, so the order of operands sets the sign: (1, 0, 0) cross (0, 1, 0)
  // gives (0, 0, 1), and swapping them gives (0, 0, -1).
  CSVector Cross(const CSVector& v) const {
    return Make(double(y) * v.z - double(z) * v.y, double(z) * v.x - double(x) * v.z,
                double(x) * v.y - double(y) * v.x);
  }
  // Kept in double because squares leave the float range early: a coordinate of 1e20 squares to
  // 1e40, beyond the largest float of about 3.4e38. Both length methods start from this value,
  // while SumSquare narrows it.
  double SumSquareDouble() const { return double(x) * x + double(y) * y + double(z) * z; }
  float SumSquare() const { return float(SumSquareDouble()); }
  CSVector SquareTerms() const { return Make(double(x) * x, double(y) * y, double(z) * z); }
  float Length() const { return float(std::sqrt(SumSquareDouble())); }
  double DoubleLength() const { return std::sqrt(SumSquareDouble()); }
  // The sum is formed in double before halving, so two large floats cannot overflow on the way:
  // (1, 2, 3) and (3, 6, 3) meet at (2, 4, 3).
  CSVector HalfwayBetween(const CSVector& v) const {
    return Make((double(x) + v.x) / 2, (double(y) + v.y) / 2, (double(z) + v.z) / 2);
  }
  float DistanceTo(const CSVector& v) const { return (v - *this).Length(); }
  int Normalize();
  CSVector CopyNormalize() const;
  float NormalizeAndDot(CSVector& v);
  void ClipTo(float low, float high);

  float MaximumCoordinate() const { return Coordinate(MaximumCoordinateIndex()); }
  int MaximumCoordinateIndex() const { return geometry_detail::MaximumIndex(x, y, z); }
  float MinimumCoordinate() const { return Coordinate(MinimumCoordinateIndex()); }
  int MinimumCoordinateIndex() const { return geometry_detail::MinimumIndex(x, y, z); }
  // Returns the magnitude, not the signed coordinate: (1, -5, 3) gives 5. Take the index and call
  // Coordinate when the sign matters.
  float DominantCoordinate() const { return std::fabs(Coordinate(DominantCoordinateIndex())); }
  // Compares absolute values, so it can differ from MaximumCoordinateIndex: for (1, -5, 3) this
  // gives 1, the other gives 2.
  int DominantCoordinateIndex() const {
    return geometry_detail::MaximumIndex(std::fabs(x), std::fabs(y), std::fabs(z));
  }

  // Any index other than 0 or 1 selects z, so nothing reports an index out of range.
  float Coordinate(int i) const { return i == 0 ? x : i == 1 ? y : z; }

  // Record: word 1, then x, y, z as floats. A first word other than 1 is a bad schema.
  void Serialize(kesto::Archive& ar);
  void DeserializeAsVector(kesto::Archive& ar);
  void DeserializeVersion1(kesto::Archive& ar) { DeserializeAsVector(ar); }

private:
  static CSVector Make(double a, double b, double c) { return CSVector(float(a), float(b), float(c)); }
};
