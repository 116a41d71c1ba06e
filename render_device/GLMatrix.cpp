/*
 * Builds and changes 4x4 transforms in place, with the translation in column 3, as OpenGL's matrix
 * calls do. Translate, Scale and the single-axis turns of Rotate work directly on the columns; the
 * other operations fill a temporary that starts as identity and multiply it in. A new operation
 * therefore acts on points before those already in the matrix. The stack keeps saved copies of
 * whole matrices.
 */
#include "render_device/GLMatrix.h"

#include <cmath>

namespace {
constexpr double kPi = 3.1415926535897;
}

GLVector::GLVector(double x, double y, double z, double w) : matrixT<double>(1, 4) {
  (*this)(0, 0) = x;
  (*this)(0, 1) = y;
  (*this)(0, 2) = z;
  (*this)(0, 3) = w;
}

double& GLVector::operator[](size_t i) {
  if (i >= ColNo()) throw matrix_error("GLVector::operator[]: Index out of range!");
  return (*this)(0, i);
}

double GLVector::operator[](size_t i) const {
  if (i >= ColNo()) throw matrix_error("GLVector::operator[]: Index out of range!");
  return (*this)(0, i);
}

// The fourth element is 0 because the result is a direction, which a translation must not move.
GLVector GLVector::Cross(const GLVector& a, const GLVector& b) {
  return GLVector(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0);
}

void GLVector::Normalize() {
  const double length = Length();
  if (length != 0.0) *this /= length;
}

GLMatrix::GLMatrix() : matrixT<double>(4, 4) { Unit(); }

// Column-major input: m[12], m[13] and m[14] land in (0,3), (1,3) and (2,3), the translation.
void GLMatrix::SetMatrix(const double* m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) (*this)(r, c) = m[c * 4 + r];
}

void GLMatrix::GetMatrix(double* out) const {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[c * 4 + r] = (*this)(r, c);
}

void GLMatrix::GetMatrix(float* out) const {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[c * 4 + r] = float((*this)(r, c));
}

void GLMatrix::Origin(float* x, float* y, float* z) const {
  if (x) *x = float((*this)(0, 3));
  if (y) *y = float((*this)(1, 3));
  if (z) *z = float((*this)(2, 3));
}

// Maps a point by moving the matrix to it, reading the origin and moving back. The matrix is
// changed meanwhile, hence not const, and is restored only to within rounding. A null coordinate
// counts as 0 and is not written; there is no division by w.
void GLMatrix::Transform(float* x, float* y, float* z) {
  const double px = x ? *x : 0.0, py = y ? *y : 0.0, pz = z ? *z : 0.0;
  Translate(px, py, pz);
  Origin(x, y, z);
  Translate(-px, -py, -pz);
}

// Only column 3 is written and only columns 0 to 2 are read, so no temporary matrix is needed.
void GLMatrix::Translate(double x, double y, double z) {
  const double t[3] = {x, y, z};
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 3; ++k)
      if (t[k] != 0.0) (*this)(r, 3) += (*this)(r, k) * t[k];
}

void GLMatrix::Scale(double x, double y, double z) {
  const double s[3] = {x, y, z};
  for (int j = 0; j < 3; ++j) {
    // A factor of 0 leaves its axis unscaled instead of flattening it.
    if (s[j] == 0.0) continue;
    for (int i = 0; i < 3; ++i) (*this)(i, j) *= s[j];
  }
}

// The angle is in degrees. The three unit axes take a shortcut that mixes two columns; any other
// axis goes through the full rotation matrix.
void GLMatrix::Rotate(double angle, double x, double y, double z) {
  const double radians = angle * kPi / 180.0;
  const double s = std::sin(radians), c = std::cos(radians);
  auto turn = [&](int i, int j, double sign) {
    for (int r = 0; r < 4; ++r) {
      // Both old values are taken first, since each new one needs both. A turn of 90 about z on an
      // identity makes column 0 (0, 1, 0, 0) and column 1 (-1, 0, 0, 0).
      const double a = (*this)(r, i), b = (*this)(r, j);
      (*this)(r, i) = c * a + sign * s * b;
      (*this)(r, j) = c * b - sign * s * a;
    }
  };
  if (x == 1 && y == 0 && z == 0) return turn(1, 2, 1.0);
  if (x == 0 && y == 1 && z == 0) return turn(0, 2, -1.0);
  if (x == 0 && y == 0 && z == 1) return turn(0, 1, 1.0);
  GLVector axis(x, y, z, 0.0);
  axis.Normalize();
  x = axis[0];
  y = axis[1];
  z = axis[2];
  GLMatrix rotation;
  const double k = 1.0 - c;
  rotation(0, 0) = x * x * k + c;
  rotation(0, 1) = x * y * k - z * s;
  rotation(0, 2) = x * z * k + y * s;
  rotation(1, 0) = y * x * k + z * s;
  rotation(1, 1) = y * y * k + c;
  rotation(1, 2) = y * z * k - x * s;
  rotation(2, 0) = z * x * k - y * s;
  rotation(2, 1) = z * y * k + x * s;
  rotation(2, 2) = z * z * k + c;
  *this *= rotation;
}

void GLMatrix::MultMatrix(const double* m) {
  GLMatrix other;
  other.SetMatrix(m);
  *this *= other;
}

// Maps the box to -1..1 on each axis; opposite sides must differ, as their differences are
// divisors. With l = 0 and r = 1920, (0,3) is -1, so x = 0 gives -1 and x = 1920 gives 1.
void GLMatrix::Ortho(double l, double r, double b, double t, double n, double f) {
  GLMatrix o;
  o(0, 0) = 2.0 / (r - l);
  o(0, 3) = -(r + l) / (r - l);
  o(1, 1) = 2.0 / (t - b);
  o(1, 3) = -(t + b) / (t - b);
  o(2, 2) = -2.0 / (f - n);
  o(2, 3) = -(f + n) / (f - n);
  o(3, 3) = 1.0;
  *this *= o;
}

void GLMatrix::Frustum(double l, double r, double b, double t, double n, double f) {
  GLMatrix m;
  m(0, 0) = 2.0 * n / (r - l);
  m(0, 2) = (r + l) / (r - l);
  m(1, 1) = 2.0 * n / (t - b);
  m(1, 2) = (t + b) / (t - b);
  m(2, 2) = -(f + n) / (f - n);
  m(2, 3) = -2.0 * f * n / (f - n);
  m(3, 2) = -1.0;
  // The temporary began as identity, so this 1 must be cleared for w to be exactly -z. With n = 1
  // and f = 3, z = -1 gives -1/1 and z = -3 gives 3/3, the two depth limits.
  m(3, 3) = 0.0;
  *this *= m;
}

void GLMatrix::Perspective(double fovy, double ratio, double n, double f) {
  // Dividing by 360 halves the angle and turns degrees into radians at once: a fovy of 90 gives
  // tan 45 degrees, so g is 1.
  const double g = 1.0 / std::tan(fovy * kPi / 360.0);
  GLMatrix p;
  p(0, 0) = g / ratio;
  p(1, 1) = g;
  p(2, 2) = (n + f) / (n - f);
  p(2, 3) = 2.0 * n * f / (n - f);
  p(3, 2) = -1.0;
  p(3, 3) = 0.0;
  *this *= p;
}

void GLMatrix::LookAt(double ex, double ey, double ez, double cx, double cy, double cz, double ux, double uy,
                      double uz) {
  GLVector forward(cx - ex, cy - ey, cz - ez, 0.0);
  GLVector up(ux, uy, uz, 0.0);
  forward.Normalize();
  up.Normalize();
  const GLVector side = GLVector::Cross(forward, up);
  const GLVector upward = GLVector::Cross(side, forward);
  GLMatrix l;
  for (int c = 0; c < 3; ++c) {
    l(0, c) = side[c];
    l(1, c) = upward[c];
    // Negated because the viewer looks along negative z in OpenGL eye space.
    l(2, c) = -forward[c];
  }
  *this *= l;
  // Comes after the rotation so that it acts on points first: the eye goes to the origin, then the
  // axes are turned.
  Translate(-ex, -ey, -ez);
}

void GLMatrixStack::Push() {
  if (m_stack.empty()) {
    m_stack.push_back(std::make_unique<GLMatrix>());
    return;
  }
  // The new top is a copy, so changes to it leave the saved matrix alone. Each matrix has its own
  // allocation, so pointers from Top() to lower entries survive growth of the vector.
  m_stack.push_back(std::make_unique<GLMatrix>(*m_stack.back()));
}

void GLMatrixStack::Pop() {
  if (!m_stack.empty()) m_stack.pop_back();
}
