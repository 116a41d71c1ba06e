/*
 * Checks the arithmetic and measures of the point and vector classes, in single and double
 * precision and in 16-bit integers. Results of different types are first turned into one plain
 * triple of doubles, so that a single table and a single comparison serve them all. The tests also
 * fix the behaviour callers rely on at the edges: wrapping, truncation, ties between coordinates
 * and vectors of length zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "text_geometry/Point.h"
#include "text_geometry/Vector.h"

namespace {

struct V3 {
  double x, y, z;
};

// Works for any type with x, y and z. Widening from float or a 16-bit integer to double is exact,
// so the conversion hides no error.
template <typename T>
V3 Of(const T& v) {
  return {double(v.x), double(v.y), double(v.z)};
}

// The tolerance is absolute, which suits the small numbers used here; what names the failing case
// in the message.
void ExpectNear(const V3& got, const V3& want, const std::string& what, double eps = 1e-6) {
  EXPECT_NEAR(got.x, want.x, eps) << what;
  EXPECT_NEAR(got.y, want.y, eps) << what;
  EXPECT_NEAR(got.z, want.z, eps) << what;
}

// The calculation is stored as a function so that a case can also build a local vector, change it
// in place with an operator such as +=, and return it.
struct ArithmeticCase {
  const char* name;
  std::function<V3()> compute;
  V3 expected;
};

// Operands with two coordinates leave z as it is. Integer points follow integer rules: -7 / 2 is
// -3, and 20000 * 2 is 40000, which does not fit into a signed 16-bit value and becomes 40000 -
// 65536 = -25536.
TEST(VectorArithmetic, CoordinateWiseOperators) {
  const ArithmeticCase cases[] = {
      {"CSVector + CSVector2D keeps z", [] { return Of(CSVector(1, 2, 3) + CSVector2D(1, 1)); }, {2, 3, 3}},
      {"CSVector - CPoint2D keeps z", [] { return Of(CSVector(1, 2, 3) - CPoint2D(1, 1)); }, {0, 1, 3}},
      {"CSVector + CPoint3D", [] { return Of(CSVector(1, 2, 3) + CPoint3D(1, 1, 1)); }, {2, 3, 4}},
      {"CSVector from CPoint2D", [] { return Of(CSVector(CPoint2D(3, -4))); }, {3, -4, 0}},
      {"CSVector * CSVector is per coordinate",
       [] { return Of(CSVector(1, 2, 3) * CSVector(4, 5, 6)); }, {4, 10, 18}},
      {"CSVector / CSVector is per coordinate",
       [] { return Of(CSVector(4, 10, 18) / CSVector(4, 5, 6)); }, {1, 2, 3}},
      {"CSVector += float adds to every coordinate",
       [] { CSVector v(1, 2, 3); v += 0.5f; return Of(v); }, {1.5, 2.5, 3.5}},
      {"CSVector -= float", [] { CSVector v(1, 2, 3); v -= 1.0f; return Of(v); }, {0, 1, 2}},
      {"unary minus", [] { return Of(-CSVector(1, -2, 3)); }, {-1, 2, -3}},
      {"Cross", [] { return Of(CSVector(1, 0, 0).Cross(CSVector(0, 1, 0))); }, {0, 0, 1}},
      {"SquareTerms", [] { return Of(CSVector(-2, 3, 0.5f).SquareTerms()); }, {4, 9, 0.25}},
      {"HalfwayBetween", [] { return Of(CSVector(0, 2, 4).HalfwayBetween(CSVector(2, 4, 8))); }, {1, 3, 6}},
      {"ClipTo(0, 1)", [] { CSVector v(-1, 0.5f, 2); v.ClipTo(0, 1); return Of(v); }, {0, 0.5, 1}},
      {"CVector - CSVector", [] { return Of(CVector(1, 2, 3) - CSVector(1, 1, 1)); }, {0, 1, 2}},
      {"CVector + CVector2D keeps z", [] { return Of(CVector(1, 2, 3) + CVector2D(1, 1)); }, {2, 3, 3}},
      {"CVector * CSVector", [] { return Of(CVector(1, 2, 3) * CSVector(2, 2, 2)); }, {2, 4, 6}},
      {"CVector -= double", [] { CVector v(1, 2, 3); v -= 1.0; return Of(v); }, {0, 1, 2}},
      {"CVector from CVector2D", [] { return Of(CVector(CVector2D(5, 6))); }, {5, 6, 0}},
      {"CVector ClipTo", [] { CVector v(-3, 0.25, 9); v.ClipTo(-1, 1); return Of(v); }, {-1, 0.25, 1}},
      {"CPoint3D + CPoint3D", [] { return Of(CPoint3D(1, 2, 3) + CPoint3D(4, 5, 6)); }, {5, 7, 9}},
      {"CPoint3D /= truncates toward zero", [] { CPoint3D p(-7, 7, 5); p /= 2; return Of(p); }, {-3, 3, 2}},
      {"CPoint3D * keeps the low 16 bits", [] { return Of(CPoint3D(20000, 1, -1) * 2); }, {-25536, 2, -2}},
  };
  for (const auto& c : cases) ExpectNear(c.compute(), c.expected, c.name);
}

TEST(VectorArithmetic, PointsAndTwoDimensionalVectors) {
  CPoint2D p(32767, -5);
  p += CPoint2D(1, 0);  // wraps as 16 bits do
  EXPECT_EQ(p.x, -32768);
  CPoint2D q(-9, 9);
  // Division drops the fraction toward zero, so -9 / 4 gives -2 and not -3.
  q /= 4;
  EXPECT_EQ(q.x, -2);
  EXPECT_EQ(q.y, 2);
  EXPECT_EQ((-CPoint2D(3, -4)).y, 4);

  CSVector2D s(1, 2);
  s *= CSVector2D(3, 4);
  EXPECT_FLOAT_EQ(s.x, 3);
  EXPECT_FLOAT_EQ(s.y, 8);
  // Adding a plain number changes both coordinates: y was 2 * 4 = 8 and becomes 9.
  s += 1.0f;
  EXPECT_FLOAT_EQ(s.y, 9);
  CVector2D d(3, 4);
  EXPECT_DOUBLE_EQ(d.Length(), 5);
  EXPECT_DOUBLE_EQ(d.DistanceTo(CVector2D(0, 0)), 5);
  // Normalize works in place and returns 1 on success, after which x is 3 / 5.
  EXPECT_EQ(d.Normalize(), 1);
  EXPECT_DOUBLE_EQ(d.x, 0.6);
}

TEST(VectorArithmetic, SinglePrecisionResultsAreRoundedFromDouble) {
  // 16777216 + 1 is not representable in float; the sum in double then rounded gives 16777216.
  CSVector big(16777216.0f, 0, 0);
  // Above 2^24 neighbouring floats are 2 apart. The exact sum 16777217 lies halfway between two of
  // them and is rounded to the even one, 16777216.
  CSVector sum = big + CSVector(1, 0, 0);
  EXPECT_EQ(sum.x, 16777216.0f);
  // CVector to CSVector rounds each coordinate.
  CSVector rounded = CVector(0.1, 1.0 / 3.0, -2.5);
  EXPECT_EQ(rounded.x, 0.1f);
  EXPECT_EQ(rounded.y, float(1.0 / 3.0));
  EXPECT_EQ(rounded.z, -2.5f);
}

// Indices 0, 1 and 2 stand for x, y and z. The dominant coordinate is the one with the largest
// absolute value, and dominantValue is that absolute value, so (-5, 2, 1) gives index 0 and 5.
struct IndexCase {
  V3 v;
  int maximum, minimum, dominant;
  double dominantValue;
};

// On a tie the later coordinate wins. In (-3, 3, 0) x and y have equal size, so y is dominant; in
// (0, -1, -1) the minimum is z, and so is the dominant coordinate.
TEST(VectorMeasures, CoordinateSelectionTiesGoToTheHigherIndex) {
  const IndexCase cases[] = {
      {{1, 1, 1}, 2, 2, 2, 1},    {{2, 2, 1}, 1, 2, 1, 2},   {{1, 1, 2}, 2, 1, 2, 2},
      {{-3, 3, 0}, 1, 0, 1, 3},   {{-5, 2, 1}, 1, 0, 0, 5},  {{0, -1, -1}, 0, 2, 2, 1},
      {{4, 1, 1}, 0, 2, 0, 4},
  };
  for (const auto& c : cases) {
    // The same cases run in both precisions. The inputs are small whole numbers, which a float
    // holds exactly, so both must pick the same index.
    CSVector s(float(c.v.x), float(c.v.y), float(c.v.z));
    CVector d(c.v.x, c.v.y, c.v.z);
    std::string at = "(" + std::to_string(c.v.x) + ", " + std::to_string(c.v.y) + ", " + std::to_string(c.v.z) + ")";
    EXPECT_EQ(s.MaximumCoordinateIndex(), c.maximum) << at;
    EXPECT_EQ(s.MinimumCoordinateIndex(), c.minimum) << at;
    EXPECT_EQ(s.DominantCoordinateIndex(), c.dominant) << at;
    EXPECT_EQ(s.DominantCoordinate(), float(c.dominantValue)) << at;
    EXPECT_EQ(d.MaximumCoordinateIndex(), c.maximum) << at;
    EXPECT_EQ(d.MinimumCoordinateIndex(), c.minimum) << at;
    EXPECT_EQ(d.DominantCoordinateIndex(), c.dominant) << at;
    EXPECT_EQ(d.DominantCoordinate(), c.dominantValue) << at;
    EXPECT_EQ(d.MaximumCoordinate(), d.Coordinate(c.maximum)) << at;
    EXPECT_EQ(d.MinimumCoordinate(), d.Coordinate(c.minimum)) << at;
  }
}

TEST(VectorMeasures, LengthsDotsAndNormalising) {
  CSVector v(3, 0, 4);
  EXPECT_FLOAT_EQ(v.Length(), 5);
  EXPECT_DOUBLE_EQ(v.DoubleLength(), 5);
  // The sum is 9 + 0 + 16 = 25, hence the length 5; the dot product below is 3 * 1 + 0 * 2 + 4 * 3
  // = 15.
  EXPECT_FLOAT_EQ(v.SumSquare(), 25);
  EXPECT_FLOAT_EQ(v.DistanceTo(CSVector(0, 0, 0)), 5);
  EXPECT_FLOAT_EQ(v.Dot(CSVector(1, 2, 3)), 15);
  EXPECT_EQ(v.Normalize(), 1);
  ExpectNear(Of(v), {0.6, 0, 0.8}, "normalised (3, 0, 4)");

  CSVector zero(0, 0, 0);
  // A zero vector has no direction. Normalize reports this with 0 and leaves the vector alone, but
  // CopyNormalize has no result code and yields NaN, so its callers must rule out zero or test
  // with IsNaN.
  EXPECT_EQ(zero.Normalize(), 0);
  ExpectNear(Of(zero), {0, 0, 0}, "zero stays");
  EXPECT_TRUE(std::isnan(zero.CopyNormalize().x));
  EXPECT_TRUE(CVector(0, 0, 0).CopyNormalize().IsNaN());
  EXPECT_FALSE(CVector(1, 2, 3).IsNaN());
  ExpectNear(Of(CSVector(0, 0, 2).CopyNormalize()), {0, 0, 1}, "CopyNormalize");
}

// A result of 0 can mean a zero vector as well as a right angle. This vector is normalised first
// and the argument second, so the place where it stops decides what has been changed.
TEST(VectorMeasures, NormalizeAndDotStopsAtTheFirstZeroVector) {
  // This vector zero: both are left as they were.
  CSVector a(0, 0, 0), b(0, 5, 0);
  EXPECT_EQ(a.NormalizeAndDot(b), 0);
  ExpectNear(Of(b), {0, 5, 0}, "argument untouched");
  // Only the argument zero: this one is left normalised.
  CSVector c(0, 0, 7), d(0, 0, 0);
  EXPECT_EQ(c.NormalizeAndDot(d), 0);
  ExpectNear(Of(c), {0, 0, 1}, "this normalised");
  // Both non-zero: both normalised in place, the cosine returned.
  CVector e(2, 0, 0), f(3, 3, 0);
  // The dot product is 6 and the lengths are 2 and the square root of 18, so the cosine is about
  // 0.7071, the square root of 0.5.
  EXPECT_NEAR(e.NormalizeAndDot(f), std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(f.Length(), 1, 1e-12);
  CSVector2D g(0, 0), h(1, 1);
  EXPECT_EQ(g.NormalizeAndDot(h), 0);
  EXPECT_FLOAT_EQ(h.x, 1);
}

// A vector converts by itself to a pointer to its coordinates, x first, with the element type of
// its precision: float for CSVector and double for CVector. Index 2 of (1, 2, 3) is therefore 3.
TEST(VectorMeasures, ValuesPassStraightToCoordinateArrays) {
  CSVector v(1, 2, 3);
  const float* f = v;
  EXPECT_EQ(f[2], 3);
  CVector d(4, 5, 6);
  const double* p = d;
  EXPECT_EQ(p[1], 5);
}

}  // namespace
