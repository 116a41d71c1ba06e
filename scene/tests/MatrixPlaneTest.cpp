// Host-side matrices, planes through three points, window projection and the camera target element.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/Archive.h"
#include "platform/testing/ArchiveBytes.h"
#include "render_device/testing/HostDeviceTest.h"
#include "scene/CameraTarget.h"
#include "scene/Matrix4x4.h"

namespace kesto {
namespace {

// The inverse by Gauss-Jordan elimination with partial pivoting, in double: the reference.
bool ReferenceInverse(const CMatrix4x4& m, double out[16]) {
  // The left four columns hold the matrix and the right four the identity. Row operations that
  // turn the left half into the identity turn the right half into the inverse.
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m[4 * c + r];  // row r, column c of the column-major matrix
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    // The pivot is the largest entry left in this column, so a value this near zero means the
    // matrix is singular. The function returns here before anything is written to out.
    if (std::fabs(a[pivot][c]) < 1e-12) return false;
    // Swapping whole rows moves all eight columns, which keeps the right half in step with the
    // left.
    std::swap(a[c], a[pivot]);
    // The pivot needs its own copy. The loop below sets a[c][c] to 1, and dividing by the element
    // itself would leave the later columns unscaled.
    const double p = a[c][c];
    for (double& v : a[c]) v /= p;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      // Copied for the same reason: the subtraction turns a[r][c] into 0 on the way through the
      // row.
      const double f = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[4 * c + r] = a[r][c + 4];
  return true;
}

TEST(Matrix4x4, CofactorInverseMatchesTheReference) {
  // Elements are listed column by column, so a translation sits in elements 12 to 14. The
  // perspective case has an inverse element of -1.002 / -0.02 = 50.1, the scale at which the
  // absolute tolerance of 1e-4 has to hold for float results.
  const CMatrix4x4 cases[] = {
      {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1},                          // scale and translate
      {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0.5f, -2, 7, 1},                     // rotation about z
      {1, 2, 3, 4, 0, 1, 4, 2, 5, 6, 0, 1, 1, 0, 2, 3},                          // general
      {1.3f, 0, 0, 0, 0, 1.7f, 0, 0, 0, 0, -1.002f, -1, 0, 0, -0.02f, 0},        // a perspective
  };
  for (const CMatrix4x4& m : cases) {
    double expected[16];
    ASSERT_TRUE(ReferenceInverse(m, expected));
    const CMatrix4x4 inverse = m.Inverse();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(inverse[i], expected[i], 1e-4) << "element " << i;
    // Inverting in place has to give the same bits as Inverse(), hence the exact comparison.
    CMatrix4x4 inverted = m;
    inverted.Invert();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(inverted[i], inverse[i]);
  }
}

TEST(Matrix4x4, SingularMatrixInvertsToIdentity) {
  CMatrix4x4 m(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 3, 0, 1, 2);  // second column twice the first
  // With no inverse to give, Invert overwrites m with the identity instead of leaving the old
  // values in place.
  m.Invert();
  const CMatrix4x4 identity;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], identity[i]) << i;
}

TEST(Matrix4x4, DivideByZeroOrOneIsACopy) {
  const CMatrix4x4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  // A divisor of 0 yields the unchanged elements, not infinities, so callers get a finite matrix
  // back.
  for (float d : {0.0f, 1.0f}) {
    const CMatrix4x4 r = m.Divide(d);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r[i], m[i]);
  }
  EXPECT_EQ(m.Divide(2.0f)[15], 8.0f);
}

TEST(Matrix4x4, TransformKeepsWUnlessTheLastRowIsProjective) {
  const CMatrix4x4 affine(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);
  float out[4];
  // The translation is scaled by the incoming w: x becomes 1 + 5 * 0.25 = 2.25. The last row is 0,
  // 0, 0, 1, so w passes through as 0.25.
  affine.Transform(1, 2, 3, 0.25f, out);
  EXPECT_FLOAT_EQ(out[0], 1 + 5 * 0.25f);
  EXPECT_FLOAT_EQ(out[3], 0.25f);
  // Here the last row is 0, 0, -1, 0, so the resulting w is -z = -3. A perspective divide would
  // have turned x into -1/3.
  const CMatrix4x4 projective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0);
  projective.Transform(1, 2, 3, 1, out);
  EXPECT_FLOAT_EQ(out[3], -3.0f);  // computed, and nothing divided by it
  EXPECT_FLOAT_EQ(out[0], 1.0f);
}

TEST(Matrix4x4, TransposeSwapsRowsAndColumns) {
  const CMatrix4x4 m(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const CMatrix4x4 t = m.Transpose();
  for (int p = 0; p < 4; ++p)
    for (int q = 0; q < 4; ++q) EXPECT_EQ(t[4 * p + q], m[4 * q + p]);
}

TEST(Plane3, NormalFacesTheCounterClockwiseSideWithItsTolerance) {
  CPlane3 plane;
  // The edges (1,0,0) and (0,1,0) have the cross product (0,0,1), so the normal points to the side
  // from which the points run counter-clockwise.
  plane.FromPoints(CSVector(0, 0, 0), CSVector(1, 0, 0), CSVector(0, 1, 0));
  EXPECT_FLOAT_EQ(plane.c, 1.0f);
  EXPECT_FLOAT_EQ(plane.d, 0.0f);
  // SideOf answers 1 in front of the plane, 2 behind it and 0 within 0.005 of it, as the pairs at
  // 0.004 and 0.006 show.
  struct Case {
    float z;
    int32_t side;
  } cases[] = {{1.0f, 1}, {-1.0f, 2}, {0.0f, 0}, {0.004f, 0}, {-0.004f, 0}, {0.006f, 1}, {-0.006f, 2}};
  for (const Case& c : cases) EXPECT_EQ(plane.SideOf(CSVector(0.3f, 0.3f, c.z)), c.side) << c.z;

  // A plane off the origin: z = 2, so d = -2; exactly 0.005 from it still lies on it.
  plane.FromPoints(CSVector(0, 0, 2), CSVector(0, 1, 2), CSVector(1, 0, 2));
  // The last two points come in the opposite order, which flips the normal to -z. The plane is
  // then -z + 2 = 0, and the point at z = 1 gives -1 + 2 = 1, the front side.
  EXPECT_FLOAT_EQ(plane.c, -1.0f);
  EXPECT_FLOAT_EQ(plane.d, 2.0f);
  EXPECT_EQ(plane.SideOf(CSVector(0, 0, 1.0f)), 1);
  CPlane3 unit;
  // Setting a alone gives the plane x = 0, provided d starts at zero. The distance is then x
  // itself, which lets the tolerance be tested at its exact limit.
  unit.a = 1.0f;
  EXPECT_EQ(unit.SideOf(CSVector(0.005f, 0, 0)), 0);
  EXPECT_EQ(unit.SideOf(CSVector(-0.005f, 0, 0)), 0);
  EXPECT_EQ(unit.SideOf(CSVector(0.0050001f, 0, 0)), 1);
}

TEST(Plane3, CollinearPointsGiveTheZeroPlane) {
  CPlane3 plane;
  // Parallel edges have a zero cross product. The plane must come out as zeros, not as the NaNs of
  // a division by zero length, and with all-zero coefficients any point counts as lying on it.
  plane.FromPoints(CSVector(0, 0, 0), CSVector(1, 1, 1), CSVector(2, 2, 2));
  EXPECT_EQ(plane.a, 0.0f);
  EXPECT_EQ(plane.b, 0.0f);
  EXPECT_EQ(plane.c, 0.0f);
  EXPECT_EQ(plane.d, 0.0f);
  EXPECT_EQ(plane.SideOf(CSVector(5, -3, 9)), 0);
}

class ProjectToWindowTest : public testing::HostDeviceTest {};

TEST_F(ProjectToWindowTest, AgreesWithTheDeviceProjection) {
  // ProjectToWindow receives no matrices, so its result depends on the device's current
  // projection, modelview and viewport. They are set here and then read back for the reference
  // projection.
  host->MatrixMode(GL_PROJECTION);
  host->LoadIdentity();
  host->Perspective(45.0, 1.0, 0.01, 100.0);
  host->MatrixMode(GL_MODELVIEW);
  host->LoadIdentity();
  host->Translatef(0.2f, -0.1f, -3.0f);
  GLint viewport[4];
  GLdouble model[16], projection[16];
  host->GetIntegerv(GL_VIEWPORT, viewport);
  host->GetDoublev(GL_MODELVIEW_MATRIX, model);
  host->GetDoublev(GL_PROJECTION_MATRIX, projection);
  GLdouble wx = 0, wy = 0, wz = 0;
  ASSERT_EQ(host->Project(0.5, 0.25, 0.1, model, projection, viewport, &wx, &wy, &wz), GL_TRUE);
  double x = 0.5, y = 0.25;
  // x and y are both input and output, while z is passed by value, so the window depth is not
  // returned.
  ProjectToWindow(&x, &y, 0.1);
  EXPECT_DOUBLE_EQ(x, wx);
  EXPECT_DOUBLE_EQ(y, wy);
}

TEST_F(ProjectToWindowTest, FailedProjectionLeavesTheCoordinates) {
  // An all-zero projection cannot map any point: w is 0.
  host->MatrixMode(GL_PROJECTION);
  const GLdouble zero[16] = {};
  host->LoadMatrixd(zero);
  host->MatrixMode(GL_MODELVIEW);
  double x = 3.5, y = -1.25;
  ProjectToWindow(&x, &y, 0.0);
  EXPECT_EQ(x, 3.5);
  EXPECT_EQ(y, -1.25);
}

TEST(CameraTarget, ColourIsNeverBlackNorFullAndRepeatsWithinOneTick) {
  for (uint32_t tick = 0; tick < 2000; ++tick) {
    float rgb[3];
    CCameraTarget::ColourForTick(tick, rgb);
    EXPECT_FALSE(rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0) << tick;
    // The factor is 1/255, which puts the limit at 254/255, about 0.996. It is computed in double
    // and then narrowed to float.
    for (float c : rgb) EXPECT_LE(c, float(254 * 0.00392156862745098)) << tick;
    float again[3];
    CCameraTarget::ColourForTick(tick, again);
    // Comparing bytes shows that a second call with the same tick gives exactly the same colour.
    EXPECT_EQ(std::memcmp(rgb, again, sizeof rgb), 0) << tick;
  }
}

TEST(CameraTarget, ConstructedAsAnUnlitThreeDObjectWithoutSelectionBox) {
  CCameraTarget target;
  EXPECT_EQ(target.GetTypeId(), TypeCameraTarget);
  EXPECT_EQ(target.GetKind(), Kind3DObject);
  EXPECT_FALSE(target.lighting);
  EXPECT_FALSE(target.showsSelectionBox);
  EXPECT_TRUE(target.PrepareRenderState(true));
  EXPECT_TRUE(target.PrepareRenderState(false));
}

TEST(CameraTarget, RecordWritesOneAndReadsPastAnyWord) {
  CCameraTarget written;
  std::vector<uint8_t> bytes = testing::Store([&](Archive& ar) { written.Serialize(ar); });
  ASSERT_GE(bytes.size(), 4u);
  // The word is the last four bytes of the record, lowest byte first, so a stored 1 reads 1, 0, 0,
  // 0.
  EXPECT_EQ(bytes[bytes.size() - 4], 1);
  EXPECT_EQ(bytes[bytes.size() - 1], 0);
  // Any word behind the element record reads, and nothing is left over.
  bytes[bytes.size() - 4] = 0x7F;
  bytes[bytes.size() - 1] = 0xEE;
  CCameraTarget read;
  EXPECT_EQ(testing::Load(bytes, [&](Archive& ar) { read.Serialize(ar); }), 0u);
}

}  // namespace
}  // namespace kesto
