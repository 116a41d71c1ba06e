#pragma once
// Host-side 4x4 matrices, planes through three points and window projection: element bounds and the
// shader effects read the current GL matrix into a CMatrix4x4, the vertex buffers keep a plane per
// triangle to find silhouette edges, and automation projects points into window coordinates.

#include <array>
#include <cstdint>

#include "text_geometry/SVector.h"

namespace kesto {

// Sixteen floats in GL storage order (column after column): m[12], m[13], m[14] are the translation.
class CMatrix4x4 {
public:
  CMatrix4x4() { SetIdentity(); }
  CMatrix4x4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
             float m10, float m11, float m12, float m13, float m14, float m15);
  explicit CMatrix4x4(const float values[16]);

  void SetIdentity();
  CMatrix4x4 Scale(float s) const;
  // Scale(1 / d); a divisor of exactly 0 or exactly 1 gives an unchanged copy.
  CMatrix4x4 Divide(float d) const;
  // The point through the matrix. w' is only computed when the last row is not (0, 0, 0, 1); there is
  // no division by w.
  void Transform(float x, float y, float z, float w, float out[4]) const;
  CMatrix4x4 Transpose() const;
  // The cofactor matrix divided by the determinant; the identity when the determinant is exactly 0.
  CMatrix4x4 Cofactors() const;
  CMatrix4x4 Inverse() const { return Cofactors().Transpose(); }
  void Invert() { *this = Inverse(); }

  float& operator[](int i) { return m[size_t(i)]; }
  float operator[](int i) const { return m[size_t(i)]; }
  const float* Data() const { return m.data(); }

private:
  std::array<float, 16> m{};
};

// The plane a x + b y + c z + d = 0 with a unit normal (a, b, c).
class CPlane3 {
public:
  // The normal points to the side from which p1, p2, p3 run counter-clockwise; collinear points give
  // the zero plane.
  void FromPoints(const CSVector& p1, const CSVector& p2, const CSVector& p3);
  // 1 in front (the side the normal points to), 2 behind, 0 within 0.005 of the plane.
  int32_t SideOf(const CSVector& point) const;

  float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
};

// Replaces *x and *y by the window coordinates of (*x, *y, z) through the calling thread's device's
// current matrices and viewport; leaves them as they are when the projection fails.
void ProjectToWindow(double* x, double* y, double z);

}  // namespace kesto
