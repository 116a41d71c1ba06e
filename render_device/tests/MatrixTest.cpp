/*
 * Checks the software matrix stacks and the matrix arithmetic beneath them without any GL context.
 * The stack tests apply calls to a fresh CLocalMatrix, whose current stack is the modelview one
 * until MatrixMode changes it, and read back 16 values in GL's column order, where a translation
 * sits in elements 12 to 14. The arithmetic tests index by row and column instead, so there the x
 * translation is at (0, 3).
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render_device/GLMatrix.h"
#include "render_device/LocalMatrix.h"

namespace {

// Allows for rounding in doubles but not in floats, where values near 1 can be off by about 6e-8.
constexpr double kTol = 1e-9;

// The -999 fill shows when a query wrote nothing, which is how an emptied stack or an unknown name
// is recognised below.
std::array<double, 16> Get(const CLocalMatrix& m, GLenum pname) {
  std::array<double, 16> out;
  out.fill(-999);
  m.GetDoublev(pname, out.data());
  return out;
}

TEST(LocalMatrix, TranslateScaleAndOrigin) {
  CLocalMatrix m;
  m.Translatef(1, 2, 3);
  auto a = Get(m, GL_MODELVIEW_MATRIX);
  EXPECT_EQ(a[12], 1);
  EXPECT_EQ(a[13], 2);
  EXPECT_EQ(a[14], 3);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[15], 1);
  float x = 0, y = 0;
  m.Origin(&x, &y, nullptr);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 2.0f);
  m.LoadIdentity();
  m.Scalef(0, 2, 1);
  a = Get(m, GL_MODELVIEW_MATRIX);
  EXPECT_EQ(a[0], 1) << "a zero factor leaves its column";
  EXPECT_EQ(a[5], 2);
}

TEST(LocalMatrix, RotationsAboutExactAndGeneralAxesAgree) {
  CLocalMatrix exact, general;
  exact.Rotatef(90, 0, 0, 1);
  // The axis has length 2, so the result matches only if that length is divided out. Turning by 90
  // degrees about z takes x to y: element 0 is cos 90 = 0 and element 1 is sin 90 = 1.
  general.Rotatef(90, 0, 0, 2);
  const auto a = Get(exact, GL_MODELVIEW_MATRIX);
  const auto b = Get(general, GL_MODELVIEW_MATRIX);
  EXPECT_NEAR(a[0], 0, kTol);
  EXPECT_NEAR(a[1], 1, kTol);
  EXPECT_NEAR(a[2], 0, kTol);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-12) << i;
  const float axes[][3] = {{1, 0, 0}, {0, 1, 0}};
  for (const auto& axis : axes) {
    CLocalMatrix e, g;
    e.Rotatef(30, axis[0], axis[1], axis[2]);
    g.Rotatef(30, axis[0] * 3, axis[1] * 3, axis[2] * 3);
    const auto p = Get(e, GL_MODELVIEW_MATRIX), q = Get(g, GL_MODELVIEW_MATRIX);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(p[i], q[i], 1e-12) << i;
  }
}

TEST(LocalMatrix, OrthoGoesToTheProjectionStackOnly) {
  CLocalMatrix m;
  m.MatrixMode(GL_PROJECTION);
  m.Ortho(0, 720, 0, 486, -1, 1);
  const auto p = Get(m, GL_PROJECTION_MATRIX);
  EXPECT_NEAR(p[0], 2.0 / 720, kTol);
  EXPECT_NEAR(p[5], 2.0 / 486, kTol);
  EXPECT_NEAR(p[10], -1, kTol);
  // -(720 + 0) / (720 - 0) = -1: the left edge x = 0 lands on -1 and the right edge on 0.0027778 *
  // 720 - 1 = 1.
  EXPECT_NEAR(p[12], -1, kTol);
  EXPECT_NEAR(p[13], -1, kTol);
  EXPECT_NEAR(p[14], 0, kTol);
  EXPECT_EQ(p[15], 1);
  const auto mv = Get(m, GL_MODELVIEW_MATRIX);
  EXPECT_EQ(mv[0], 1);
  EXPECT_EQ(mv[12], 0);
}

TEST(LocalMatrix, FrustumAndPerspectiveMapDepthRange) {
  CLocalMatrix m;
  m.Frustum(-1, 1, -1, 1, 1, 10);
  const auto f = Get(m, GL_MODELVIEW_MATRIX);
  EXPECT_NEAR(f[10], -11.0 / 9, kTol);
  EXPECT_NEAR(f[14], -20.0 / 9, kTol);
  EXPECT_EQ(f[11], -1);
  EXPECT_EQ(f[15], 0);
  // At z = -1, clip z is 11/9 - 20/9 = -1 and w is 1, giving -1. At z = -10, clip z is 110/9 -
  // 20/9 = 10 and w is 10, giving 1.
  for (double z : {-1.0, -10.0}) {
    const double clipZ = f[10] * z + f[14];
    const double clipW = f[11] * z + f[15];
    EXPECT_NEAR(clipZ / clipW, z == -1.0 ? -1.0 : 1.0, kTol);
  }
  CLocalMatrix p;
  // Half of 90 degrees has tangent 1, so at near distance 1 the window is again -1 to 1 and the
  // matrix equals the frustum's above.
  p.Perspective(90, 1, 1, 10);
  const auto q = Get(p, GL_MODELVIEW_MATRIX);
  EXPECT_NEAR(q[0], 1, 1e-9);
  EXPECT_NEAR(q[5], 1, 1e-9);
  EXPECT_NEAR(q[10], -11.0 / 9, kTol);
  EXPECT_NEAR(q[14], -20.0 / 9, kTol);
  EXPECT_EQ(q[11], -1);
}

TEST(LocalMatrix, LookAtDownTheNegativeZAxisIsATranslation) {
  CLocalMatrix m;
  m.LookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
  const auto a = Get(m, GL_MODELVIEW_MATRIX);
  EXPECT_NEAR(a[0], 1, kTol);
  EXPECT_NEAR(a[5], 1, kTol);
  EXPECT_NEAR(a[10], 1, kTol);
  EXPECT_NEAR(a[14], -5, kTol);
}

TEST(LocalMatrix, EmptiedStacksAndUnknownNamesLeaveOutputsUntouched) {
  CLocalMatrix m;
  m.MatrixMode(GL_TEXTURE);
  m.MatrixMode(0x1800);
  m.PopMatrix();
  EXPECT_EQ(Get(m, GL_TEXTURE_MATRIX)[0], -999) << "the texture stack stayed current and is now empty";
  m.Translatef(1, 1, 1);  // nothing to act on
  EXPECT_EQ(Get(m, 0x0B00)[0], -999);
  m.PushMatrix();
  EXPECT_EQ(Get(m, GL_TEXTURE_MATRIX)[0], 1) << "a push on an emptied stack gives an identity";
  EXPECT_EQ(Get(m, GL_MODELVIEW_MATRIX)[0], 1);
  GLint viewport[4] = {9, 9, 9, 9};
  // A viewport of no size must not be reported, so the 9s stay until a real one is set.
  m.Viewport(0, 0, 0, 0);
  m.GetViewport(viewport);
  EXPECT_EQ(viewport[0], 9);
  m.Viewport(1, 2, 720, 486);
  m.GetViewport(viewport);
  EXPECT_EQ(viewport[2], 720);
  EXPECT_EQ(viewport[1], 2);
  GLfloat floats[16] = {};
  m.MatrixMode(GL_MODELVIEW);
  m.Translatef(4, 0, 0);
  m.GetFloatv(GL_MODELVIEW_MATRIX, floats);
  EXPECT_EQ(floats[12], 4.0f);
}

TEST(LocalMatrix, PushAndPopRestoreTheTop) {
  CLocalMatrix m;
  m.Translatef(1, 0, 0);
  m.PushMatrix();
  m.Translatef(1, 0, 0);
  EXPECT_EQ(Get(m, GL_MODELVIEW_MATRIX)[12], 2);
  m.PopMatrix();
  EXPECT_EQ(Get(m, GL_MODELVIEW_MATRIX)[12], 1);
  const GLdouble load[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
  // The load replaces the translation of 1 left on top. If it were multiplied in, a[12] would end
  // as 2*5 + 6 = 16.
  m.LoadMatrixd(load);
  m.MultMatrixd(load);
  const auto a = Get(m, GL_MODELVIEW_MATRIX);
  EXPECT_EQ(a[0], 4);
  EXPECT_EQ(a[12], 15);  // 2*5 + 5
}

// The messages are compared letter for letter, odd spelling and spacing included, so rewording one
// in the matrix code fails here. The sizes clash because a has 3 columns and b has 2 rows.
TEST(MatrixMath, ErrorsCarryTheirMessages) {
  matrixT<double> a(2, 3), b(2, 2);
  try {
    (void)(a * b);
    FAIL();
  } catch (const matrix_error& e) {
    EXPECT_STREQ(e.what(), "matrixT::operator*: Inconsistent matrix size in multiplication!");
  }
  try {
    a *= b;
    FAIL();
  } catch (const matrix_error& e) {
    EXPECT_STREQ(e.what(), "matrixT::operator*= : Inconsistance matrix size in multiplication!");
  }
  EXPECT_THROW(a(2, 0), matrix_error);
  GLVector v(1, 2, 3, 0);
  try {
    (void)v[4];
    FAIL();
  } catch (const matrix_error& e) {
    EXPECT_STREQ(e.what(), "GLVector::operator[]: Index out of range!");
  }
  const GLVector c = GLVector::Cross(GLVector(1, 0, 0), GLVector(0, 1, 0));
  EXPECT_EQ(c[2], 1);
  EXPECT_EQ(c[3], 0);
  a.Resize(3, 3);
  a(2, 2) = 3;
  a(0, 0) = 4;
  // sqrt(4*4 + 3*3) = 5, which also requires the other entries to be zero after the resize.
  EXPECT_DOUBLE_EQ(a.Norm(), 5.0);
  // Unit makes the matrix an identity; it does not divide by the norm.
  a.Unit();
  EXPECT_EQ(a(1, 1), 1);
  EXPECT_EQ(a(0, 1), 0);
}

TEST(MatrixMath, TransformMovesAPointAndLeavesTheMatrix) {
  GLMatrix m;
  m.Translate(10, 0, 0);
  m.Rotate(90, 0, 0, 1);
  // The call made last acts on the point first: (1, 0, 0) turns to (0, 1, 0) and then moves to
  // (10, 1, 0). The other order would give (0, 11, 0).
  float x = 1, y = 0, z = 0;
  m.Transform(&x, &y, &z);
  EXPECT_NEAR(x, 10, 1e-5);
  EXPECT_NEAR(y, 1, 1e-5);
  EXPECT_NEAR(m(0, 3), 10, 1e-9);
}

}  // namespace
