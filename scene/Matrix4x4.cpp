/*
 * Does 4x4 matrix arithmetic in floats, builds planes from three points and projects points to
 * window coordinates. Inversion runs through Cofactors and then Transpose, with the minors and the
 * determinant worked out in double before they are narrowed. Matrices and planes hold no shared
 * state, while the projection reads the matrices and viewport of the current GL device on each
 * call.
 */
#include "scene/Matrix4x4.h"

#include <cmath>

#include "render_device/GL.h"

namespace kesto {

CMatrix4x4::CMatrix4x4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                       float m9, float m10, float m11, float m12, float m13, float m14, float m15)
    : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15} {}

CMatrix4x4::CMatrix4x4(const float values[16]) {
  for (int i = 0; i < 16; ++i) m[size_t(i)] = values[i];
}

void CMatrix4x4::SetIdentity() {
  m.fill(0.0f);
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

CMatrix4x4 CMatrix4x4::Scale(float s) const {
  CMatrix4x4 r(*this);
  for (float& v : r.m) v *= s;
  return r;
}

CMatrix4x4 CMatrix4x4::Divide(float d) const {
  if (d == 0.0f || d == 1.0f) return *this;
  return Scale(1.0f / d);
}

// With a translation of (5, 0, 0), the point (1, 2, 3) with w = 1 becomes (6, 2, 3), while with w
// = 0 it stays (1, 2, 3), as suits a direction.
void CMatrix4x4::Transform(float x, float y, float z, float w, float out[4]) const {
  out[0] = m[0] * x + m[4] * y + m[8] * z + m[12] * w;
  out[1] = m[1] * x + m[5] * y + m[9] * z + m[13] * w;
  out[2] = m[2] * x + m[6] * y + m[10] * z + m[14] * w;
  const bool projective = m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f;
  out[3] = projective ? m[3] * x + m[7] * y + m[11] * z + m[15] * w : w;
}

CMatrix4x4 CMatrix4x4::Transpose() const {
  CMatrix4x4 r;
  for (int p = 0; p < 4; ++p)
    for (int q = 0; q < 4; ++q) r.m[size_t(4 * p + q)] = m[size_t(4 * q + p)];
  return r;
}

CMatrix4x4 CMatrix4x4::Cofactors() const {
  CMatrix4x4 c;
  for (int p = 0; p < 4; ++p)
    for (int q = 0; q < 4; ++q) {
      // The 3x3 minor of the elements outside row p and column q, in ascending order.
      double s[9];
      int n = 0;
      for (int pp = 0; pp < 4; ++pp) {
        if (pp == p) continue;
        for (int qq = 0; qq < 4; ++qq)
          if (qq != q) s[n++] = m[size_t(4 * pp + qq)];
      }
      const double minor = s[0] * (s[4] * s[8] - s[5] * s[7]) - s[1] * (s[3] * s[8] - s[5] * s[6]) +
                           s[2] * (s[3] * s[7] - s[4] * s[6]);
      c.m[size_t(4 * p + q)] = float((p + q) % 2 ? -minor : minor);
    }
  // Expansion along the first four stored elements, reusing their cofactors. For a diagonal of 2,
  // 4, 5, 1 the first cofactor is 20 and the determinant 40, so the first result is 0.5, the
  // inverse of 2.
  const double det = double(m[0]) * c.m[0] + double(m[1]) * c.m[1] + double(m[2]) * c.m[2] + double(m[3]) * c.m[3];
  if (det == 0.0) return CMatrix4x4();
  return c.Divide(float(det));
}

namespace {
// To unit length, unless the length is exactly 1 or exactly 0.
void NormaliseVector(CSVector& v) {
  const double length = v.DoubleLength();
  if (length == 0.0 || length == 1.0) return;
  v = CSVector(float(v.x / length), float(v.y / length), float(v.z / length));
}
}  // namespace

void CPlane3::FromPoints(const CSVector& p1, const CSVector& p2, const CSVector& p3) {
  const CSVector u = p3 - p1;
  const CSVector v = p2 - p1;
  CSVector n = v.Cross(u);
  NormaliseVector(n);
  a = n.x;
  b = n.y;
  c = n.z;
  // Chosen so that p1 satisfies the equation. A triangle at z = 2 with normal (0, 0, 1) gets d =
  // -2, and SideOf then gives 1 for a point at z = 3.
  d = float(-(double(a) * p1.x + double(b) * p1.y + double(c) * p1.z));
}

int32_t CPlane3::SideOf(const CSVector& point) const {
  // The normal has unit length, so this is a signed distance. For the zero plane it is 0 and each
  // finite point counts as lying on it.
  const double s = double(a) * point.x + double(b) * point.y + double(c) * point.z + double(d);
  if (s > 0.005) return 1;
  if (s < -0.005) return 2;
  return 0;
}

void ProjectToWindow(double* x, double* y, double z) {
  CGL* gl = GL(-1);
  if (!gl || !x || !y) return;
  GLint viewport[4] = {0, 0, 0, 0};
  GLdouble modelview[16], projection[16];
  gl->GetIntegerv(GL_VIEWPORT, viewport);
  gl->GetDoublev(GL_MODELVIEW_MATRIX, modelview);
  gl->GetDoublev(GL_PROJECTION_MATRIX, projection);
  GLdouble wx = 0, wy = 0, wz = 0;
  if (gl->Project(*x, *y, z, modelview, projection, viewport, &wx, &wy, &wz) != 1) return;
  *x = wx;
  *y = wy;
}

}  // namespace kesto
