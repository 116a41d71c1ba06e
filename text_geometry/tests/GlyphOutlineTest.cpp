/*
 * Follows a glyph outline from raw bytes to filled faces. TTGlyph parses the outline records into
 * contours of points, TTPolyContour flattens the curves into a vertex array, TTPolyGlyph sorts out
 * nesting, winding and coincident points, and CGlyph tessellates the result into face polygons.
 * OutlineBuilder makes inputs whose points, areas and crossings can be worked out by hand, and two
 * tests read a real letter O. Faces are compared by area, which does not depend on how the
 * tessellator cut them.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>

#include "text_geometry/Glyph.h"
#include "text_geometry/TTGlyph.h"
#include "text_geometry/TTPolyGlyph.h"
#include "OutlineFixtures.h"

using fixtures::OutlineBuilder;

namespace {

// Shoelace sum around the ring, with the last vertex joined to the first. With y upward a
// clockwise ring comes out negative: a 100 by 100 square gives -10000, or +10000 the other way
// round.
double SignedArea(const TTPolyContour& c) {
  double sum = 0;
  for (int i = 0; i < c.GetVertexCount(); ++i) {
    CSVector a = c.GetVertexOutlinePoint(i), b = c.GetNextVertexOutlinePoint(i);
    sum += double(a.x) * b.y - double(b.x) * a.y;
  }
  return sum / 2;
}

TTGlyph FromBytes(const std::vector<uint8_t>& bytes, unsigned resolution = 4) {
  TTGlyph g;
  // ASSERT_EQ cannot be used in a function that returns a value; a failed parse is reported and g
  // still goes to the caller.
  EXPECT_EQ(g.FromGlyphOutline(bytes.data(), uint32_t(bytes.size()), resolution), 1);
  return g;
}

std::vector<uint8_t> WithByteCount(std::vector<uint8_t> bytes, size_t at, DWORD cb) {
  // A polygon header begins with its 32-bit byte count. bytes is a by-value copy, so the caller's
  // outline stays intact, and memcpy puts no demand on alignment.
  std::memcpy(bytes.data() + at, &cb, 4);
  return bytes;
}

TEST(TTGlyph, OutlineWalkStopsAtTheBufferOrADamagedPolygon) {
  auto two = OutlineBuilder().Rectangle(0, 0, 10, 10, true).Rectangle(20, 0, 30, 10, true).Bytes();
  // Both rectangles have the same record layout, so the second header starts exactly halfway.
  const size_t second = two.size() / 2;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t length;
    int contours;
  } cases[] = {
      {"nothing", two, 0, 0},
      {"first polygon only", two, uint32_t(second), 1},
      {"both", two, uint32_t(two.size()), 2},
      {"byte count 0 ends the walk", WithByteCount(two, second, 0), uint32_t(two.size()), 1},
      {"byte count below a header", WithByteCount(two, second, 8), uint32_t(two.size()), 1},
      {"byte count past the end", WithByteCount(two, second, 4000), uint32_t(two.size()), 1},
      {"header cut short", two, uint32_t(second + 6), 1},
  };
  for (const auto& c : cases) {
    TTGlyph g;
    // A damaged or cut-off polygon ends the walk without an error: the result is still 1 and the
    // contours read before it stay. A byte count of 0 would give the walk no way forward, 8 is
    // less than the 16-byte header, and second + 6 leaves just 6 bytes of one.
    EXPECT_EQ(g.FromGlyphOutline(c.bytes.data(), c.length, 3), 1) << c.name;
    EXPECT_TRUE(g.IsDefined()) << c.name;
    EXPECT_EQ(g.GetContourCount(), c.contours) << c.name;
  }
}

TEST(TTGlyph, PointsTakeTheirTypesFromTheRecords) {
  auto bytes = OutlineBuilder().Polygon(0, 0).Line({{0, 100}}).Spline({{50, 150}, {100, 150}, {100, 100}}).Bytes();
  TTGlyph g = FromBytes(bytes, 6);
  ASSERT_EQ(g.GetContourCount(), 1);
  const TTContour& c = g.GetContour(0);
  ASSERT_EQ(c.GetPointCount(), 5);
  const uint16_t on = TTPoint::OnCurve, off = TTPoint::OffCurve;
  uint16_t types[] = {on, on, off, off, on};
  // The start point, one line point and three spline points make five. The first two spline points
  // are controls and take the resolution of 6; the last one is on the curve and keeps 0.
  int resolutions[] = {0, 0, 6, 6, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(c.GetPoint(i).GetType(), types[i]) << i;
    EXPECT_EQ(c.GetPoint(i).GetQuadraticResolution(), resolutions[i]) << i;
  }
  EXPECT_EQ(g.GetOffCurvePointCount(), 2);
  TTGlyph copy = g;
  EXPECT_EQ(copy.GetContour(0).GetPoint(3).GetX(), 100);
}

struct ContourCase {
  const char* name;
  std::vector<uint8_t> bytes;
  unsigned resolution;
  std::vector<std::pair<float, float>> points;
  std::vector<bool> approximate;
};

TEST(TTPolyContour, CurvesAreSubdividedAndNearPointsDropped) {
  // In the spline case the implied on-curve point between the controls (0, 80) and (80, 80) is
  // (40, 80), reached in four steps: at t = 1/4, x = 40/16 = 2.5 and y = 2 * 1/4 * 3/4 * 80 +
  // 80/16 = 35. The implied point counts as approximate, the given end points do not. With
  // resolution 0 the curve's end (100, 100) goes along with its control point. A line back to the
  // start drops the first point and keeps the last.
  ContourCase cases[] = {
      {"three line points", OutlineBuilder().Polygon(0, 0).Line({{0, 100}, {100, 100}, {100, 0}}).Bytes(), 4,
       {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, {false, false, false, false}},
      {"line back to the start", OutlineBuilder().Polygon(0, 0).Line({{0, 100}, {100, 100}, {0, 0}}).Bytes(), 4,
       {{0, 100}, {100, 100}, {0, 0}}, {false, false, false}},
      {"spline of three points",
       OutlineBuilder().Polygon(0, 0).Spline({{0, 80}, {80, 80}, {80, 0}}).Bytes(), 4,
       {{0, 0}, {2.5, 35}, {10, 60}, {22.5, 75}, {40, 80}, {57.5, 75}, {70, 60}, {77.5, 35}, {80, 0}},
       {false, true, true, true, true, true, true, true, false}},
      {"resolution 0 drops the spline", OutlineBuilder().Polygon(0, 0).Line({{0, 100}}).Spline({{50, 150}, {100, 100}}).Line({{100, 0}}).Bytes(), 0,
       {{0, 0}, {0, 100}, {100, 0}}, {false, false, false}},
  };
  for (const auto& c : cases) {
    TTGlyph g = FromBytes(c.bytes, c.resolution);
    VertexArray vertices;
    TTPolyContour contour;
    // The contour puts its vertices into this array, so it is attached before FromTTContour runs.
    contour.SetVerticies(&vertices);
    contour.FromTTContour(g.GetContour(0), 1000);
    ASSERT_EQ(contour.GetVertexCount(), int(c.points.size())) << c.name;
    EXPECT_EQ(contour.GetFirstVertexIndex(), 0);
    for (size_t i = 0; i < c.points.size(); ++i) {
      CSVector p = contour.GetVertexOutlinePoint(int(i));
      EXPECT_NEAR(p.x, c.points[i].first, 1e-4) << c.name << " " << i;
      EXPECT_NEAR(p.y, c.points[i].second, 1e-4) << c.name << " " << i;
      EXPECT_EQ(bool(contour.GetVertex(int(i)).IsApproximate()), bool(c.approximate[i])) << c.name << " " << i;
    }
  }
}

TEST(TTPolyContour, ClosingControlPointSkipsTheFinalStep) {
  TTContour c;
  c.SetPointCount(3);
  c.GetPoint(0) = TTPoint(TTPoint::OnCurve, 0, 0);
  c.GetPoint(1) = TTPoint(TTPoint::OnCurve, 100, 0);
  c.GetPoint(2) = TTPoint(TTPoint::OffCurve, 100, 100);
  c.GetPoint(2).SetQuadraticResolution(uint8_t(4));
  VertexArray vertices;
  vertices.SetSize(2);  // a contour after another one starts where the array ends
  TTPolyContour contour;
  contour.SetVerticies(&vertices);
  contour.FromTTContour(c, 1000);
  EXPECT_EQ(contour.GetFirstVertexIndex(), 2);
  // Two given points plus the steps at t = 1/4, 1/2 and 3/4 make five, in array positions 2 to 6.
  ASSERT_EQ(contour.GetVertexCount(), 5);
  EXPECT_EQ(contour.GetLastVertexIndex(), 6);
  CSVector last = contour.GetVertexOutlinePoint(4);
  // t = 3/4 along (100,0)-(100,100)-(0,0); the step that would end on the start point is left out
  EXPECT_NEAR(last.x, 43.75, 1e-3);
  EXPECT_NEAR(last.y, 37.5, 1e-3);
}

TEST(TTPolyContour, PointInsideAnswersUndecidedOnEdgesAndTiltsPastVertices) {
  // A diamond: a horizontal ray from its middle row meets the right-hand vertex.
  auto bytes = OutlineBuilder().Polygon(0, 50).Line({{50, 100}, {100, 50}, {50, 0}}).Bytes();
  TTGlyph g = FromBytes(bytes);
  VertexArray vertices;
  TTPolyContour contour;
  contour.SetVerticies(&vertices);
  contour.FromTTContour(g.GetContour(0), 1000);
  // The row of (-10, 50) passes through both the left and the right vertex, where a plain count of
  // crossings could go wrong. The -1 for undecided is nonzero, so a caller that tests the answer
  // for truth would take an edge point as inside.
  struct {
    CSVector p;
    int expected;
  } cases[] = {
      {CSVector(25, 50, 0), 1}, {CSVector(-10, 50, 0), 0}, {CSVector(50, 90, 0), 1},
      {CSVector(200, 10, 0), 0}, {CSVector(25, 25, 0), -1},  // (25, 25) lies on the edge from (50, 0) to (0, 50)
  };
  for (const auto& c : cases) EXPECT_EQ(contour.IsPointInside(c.p), c.expected) << c.p.x << "," << c.p.y;
}

TEST(TTPolyGlyph, WindingFollowsNestingWhicheverWayItWasDelivered) {
  // Four input combinations lead to one result, so the nesting count decides the direction: 0
  // gives clockwise, 1 counterclockwise.
  for (bool outerClockwise : {true, false}) {
    for (bool innerClockwise : {true, false}) {
      auto bytes = OutlineBuilder()
                       .Rectangle(0, 0, 100, 100, outerClockwise)
                       .Rectangle(30, 30, 70, 70, innerClockwise)
                       .Bytes();
      TTPolyGlyph glyph;
      glyph.FromTTGlyph(FromBytes(bytes), 100);
      ASSERT_EQ(glyph.GetContourCount(), 2);
      const TTPolyContour& outer = glyph.GetContours().ElementAt(0);
      const TTPolyContour& inner = glyph.GetContours().ElementAt(1);
      EXPECT_EQ(outer.GetInnerContourCount(), 0);
      EXPECT_EQ(inner.GetInnerContourCount(), 1);
      EXPECT_TRUE(outer.IsClockwiseWinding());
      EXPECT_FALSE(inner.IsClockwiseWinding());
      EXPECT_LT(SignedArea(outer), 0);
      EXPECT_GT(SignedArea(inner), 0);
      // Outward normals: the outer ring's point away from the middle, the hole's into the hole.
      CSVector n = outer.GetVertexNormal(0);
      CSVector p = outer.GetVertexOutlinePoint(0);
      // The dot product of the centre-to-vertex vector with the normal is positive when the normal
      // points away from (50, 50).
      EXPECT_GT((p.x - 50) * n.x + (p.y - 50) * n.y, 0);
      n = inner.GetVertexNormal(0);
      p = inner.GetVertexOutlinePoint(0);
      EXPECT_LT((p.x - 50) * n.x + (p.y - 50) * n.y, 0);
      // Extents are in ems, 100 / 100 = 1, while the outline points above stay in font units.
      EXPECT_FLOAT_EQ(glyph.GetXMax(), 1.0f);
      EXPECT_FLOAT_EQ(glyph.GetWidth(), 1.0f);
      EXPECT_EQ(glyph.GetTotalPointCount(), 8);
    }
  }
}

TEST(TTPolyGlyph, CrossingContoursKeepTheirWindings) {
  auto bytes = OutlineBuilder().Rectangle(0, 0, 100, 100, false).Rectangle(50, 50, 150, 150, true).Bytes();
  TTPolyGlyph glyph;
  glyph.FromTTGlyph(FromBytes(bytes), 100);
  // Neither rectangle lies wholly inside the other, so there is no nesting to go by and each keeps
  // the direction it was built with.
  EXPECT_FALSE(glyph.GetContours().ElementAt(0).IsClockwiseWinding());
  EXPECT_TRUE(glyph.GetContours().ElementAt(1).IsClockwiseWinding());
}

TEST(TTPolyGlyph, LetterOOfDejaVuSansHasAHoleWoundTheOtherWay) {
  auto outline = fixtures::ReadOutline("DejaVu Sans", 'O');
  ASSERT_FALSE(outline.bytes.empty());
  TTGlyph tt = FromBytes(outline.bytes, 5);
  TTPolyGlyph glyph;
  glyph.FromTTGlyph(tt, float(fixtures::EmSquare("DejaVu Sans")));
  ASSERT_EQ(glyph.GetContourCount(), 2);
  int holes = 0;
  // The order of the two contours is up to the font, so the hole is found by its nesting count.
  for (int i = 0; i < 2; ++i) {
    const TTPolyContour& c = glyph.GetContours().ElementAt(i);
    bool hole = c.GetInnerContourCount() == 1;
    holes += hole;
    if (!hole) {
      EXPECT_EQ(c.GetInnerContourCount(), 0);
    }
    EXPECT_EQ(bool(c.IsClockwiseWinding()), !hole);
    EXPECT_EQ(SignedArea(c) > 0, hole);
  }
  EXPECT_EQ(holes, 1);
  EXPECT_GT(glyph.GetHeight(), 0.6f);
  EXPECT_LT(glyph.GetHeight(), 0.8f);
}

TEST(TTPolyGlyph, CoincidentPointsOfDifferentContoursArePulledApart) {
  // Two squares touching at the corner (100, 100).
  auto bytes = OutlineBuilder().Rectangle(0, 0, 100, 100, true).Rectangle(100, 100, 200, 200, true).Bytes();
  TTPolyGlyph glyph;
  glyph.FromTTGlyph(FromBytes(bytes), 1000);
  const TTPolyContour& a = glyph.GetContours().ElementAt(0);
  const TTPolyContour& b = glyph.GetContours().ElementAt(1);
  int moved = 0;
  for (int i = 0; i < b.GetVertexCount(); ++i) {
    CSVector p = b.GetVertexOutlinePoint(i);
    for (int k = 0; k < a.GetVertexCount(); ++k) {
      CSVector q = a.GetVertexOutlinePoint(k);
      // Exact comparison, as the condition to rule out is two vertices at the very same
      // coordinates.
      EXPECT_FALSE(p.x == q.x && p.y == q.y);
    }
    // Corners of b have an x of 100 or 200 unless they were moved, so this picks out the shifted
    // one, which must sit 2 units from (100, 100).
    if (std::fabs(p.x - 100) > 0.1f && std::fabs(p.x - 200) > 0.1f) {
      ++moved;
      EXPECT_NEAR(std::hypot(p.x - 100, p.y - 100), 2.0, 1e-3);
    }
  }
  // The second contour gives way, by one vertex; its other three corners meet no corner of the
  // first.
  EXPECT_EQ(moved, 1);
}

TEST(TTPolyGlyph, EmptyGlyphAndDeepCopies) {
  TTPolyGlyph empty;
  TTGlyph none;
  none.FromGlyphOutline(nullptr, 0, 3);
  // An em size of 0 is passed along with no points: the extents must stay 0 and not turn into NaN.
  empty.FromTTGlyph(none, 0);
  EXPECT_TRUE(empty.IsDefined());
  EXPECT_EQ(empty.GetContourCount(), 0);
  EXPECT_EQ(empty.GetWidth(), 0);
  EXPECT_EQ(empty.GetHeight(), 0);
  EXPECT_EQ(empty.GetXMin(), 0);

  auto bytes = OutlineBuilder().Rectangle(0, 0, 100, 100, true).Bytes();
  auto original = std::make_unique<TTPolyGlyph>();
  original->FromTTGlyph(FromBytes(bytes), 100);
  TTPolyGlyph copy(*original);
  // With the original gone, a contour still holding the old vertex pointer would read freed
  // memory. The copy is itself the vertex array, so its contours must point at &copy.
  original.reset();
  ASSERT_EQ(copy.GetContourCount(), 1);
  EXPECT_EQ(copy.GetContours().ElementAt(0).GetVerticies(), &copy);
  EXPECT_EQ(copy.GetContours().ElementAt(0).GetVertexOutlinePoint(2).x, 100);
}

// The triangles of a glyph's face polygons, as the character builder reads them.
std::vector<std::array<CSVector, 3>> FaceTriangles(const CGlyph& glyph) {
  std::vector<std::array<CSVector, 3>> out;
  const auto& polygons = glyph.GetFacePolygons();
  for (int p = 0; p < polygons.GetSize(); ++p) {
    const VertexIndexPolygon& poly = polygons.ElementAt(p);
    int n = poly.GetSize();
    auto at = [&](int k) { return CSVector(glyph.ElementAt(poly[k]).GetPoint()); };
    // Separate triangles take three new indices each, a fan keeps index 0, and a strip moves on by
    // one: five indices give 1, 3 and 3 triangles. Fewer than three give none.
    if (poly.GetType() == GL_TRIANGLES)
      for (int k = 0; k + 2 < n; k += 3) out.push_back({at(k), at(k + 1), at(k + 2)});
    else if (poly.GetType() == GL_TRIANGLE_FAN)
      for (int k = 0; k + 2 < n; ++k) out.push_back({at(0), at(k + 1), at(k + 2)});
    else if (poly.GetType() == GL_TRIANGLE_STRIP)
      for (int k = 0; k + 2 < n; ++k) out.push_back({at(k), at(k + 1), at(k + 2)});
  }
  return out;
}

double TriangleArea(const std::array<CSVector, 3>& t) {
  // The absolute value is needed because FaceTriangles leaves strip triangles alternating in
  // direction.
  return std::fabs(double(t[1].x - t[0].x) * (t[2].y - t[0].y) - double(t[2].x - t[0].x) * (t[1].y - t[0].y)) / 2;
}

CGlyph Construct(const std::vector<uint8_t>& bytes, float size, int* result) {
  GLYPHMETRICS gm;
  // An arbitrary width that RingIsFilledAndTheHoleLeftOpen expects back from GetAdvanceWidth.
  gm.gmCellIncX = 77;
  CGlyph glyph(uint32_t(bytes.size()), gm);
  TTGlyph tt;
  tt.FromGlyphOutline(bytes.data(), uint32_t(bytes.size()), 4);
  *result = glyph.ConstructGlyph(tt, size);
  // Returned after a failed construction as well, so that tests can look at what is left in it.
  return glyph;
}

TEST(CGlyph, RingIsFilledAndTheHoleLeftOpen) {
  auto bytes = OutlineBuilder().Rectangle(0, 0, 100, 100, true).Rectangle(30, 30, 70, 70, false).Bytes();
  int r = 0;
  CGlyph glyph = Construct(bytes, 100, &r);
  ASSERT_EQ(r, 1);
  ASSERT_GT(glyph.GetFacePolygons().GetSize(), 0);
  double area = 0;
  for (const auto& t : FaceTriangles(glyph)) {
    area += TriangleArea(t);
    float cx = (t[0].x + t[1].x + t[2].x) / 3, cy = (t[0].y + t[1].y + t[2].y) / 3;
    // The total area alone could hide a triangle in the hole balanced by a gap in the ring, so
    // each centroid is checked too.
    EXPECT_FALSE(cx > 30 && cx < 70 && cy > 30 && cy < 70) << "a triangle inside the hole";
  }
  // The filled ring is 10000 - 1600 = 8400.
  EXPECT_NEAR(area, 100 * 100 - 40 * 40, 1e-2);
  EXPECT_EQ(glyph.GetAdvanceWidth(), 77);
  glyph.SetInvalid();
  // An invalid glyph answers 0 instead of its 77.
  EXPECT_EQ(glyph.GetAdvanceWidth(), 0);
}

TEST(CGlyph, LetterOFaceCoversTheRingOnly) {
  auto outline = fixtures::ReadOutline("DejaVu Sans", 'O');
  CGlyph glyph(uint32_t(outline.bytes.size()), outline.metrics);
  TTGlyph tt;
  tt.FromGlyphOutline(outline.bytes.data(), uint32_t(outline.bytes.size()), 5);
  ASSERT_EQ(glyph.ConstructGlyph(tt, 2048), 1);
  double area = 0;
  for (const auto& t : FaceTriangles(glyph)) area += TriangleArea(t);
  double ring = 0;
  // The outer ring counts negative and the hole positive, so the absolute value of the sum is the
  // area between them.
  for (int i = 0; i < glyph.GetContourCount(); ++i) ring += SignedArea(glyph.GetContours().ElementAt(i));
  EXPECT_NEAR(area, std::fabs(ring), std::fabs(ring) * 1e-3);
}

TEST(CGlyph, OverlappingContoursAreFilledOnceWithNewCrossingVertices) {
  auto bytes = OutlineBuilder().Rectangle(0, 0, 100, 100, true).Rectangle(50, 50, 150, 150, true).Bytes();
  int r = 0;
  CGlyph glyph = Construct(bytes, 100, &r);
  ASSERT_EQ(r, 1);
  double area = 0;
  for (const auto& t : FaceTriangles(glyph)) area += TriangleArea(t);
  // The union of the squares is 20000 - 2500 = 17500. Filling by the even-odd rule would leave out
  // the overlap and give 15000.
  EXPECT_NEAR(area, 2 * 100 * 100 - 50 * 50, 1e-2);
  // The new vertices are appended, so the contour indices 0 to 7 do not shift and the crossings
  // take 8 and 9.
  ASSERT_EQ(glyph.GetSize(), glyph.GetTotalPointCount() + 2);  // the two crossings, outside every contour
  for (int i = glyph.GetTotalPointCount(); i < glyph.GetSize(); ++i) {
    CVector p = glyph.ElementAt(i).GetPoint();
    EXPECT_TRUE((p.x == 100 && p.y == 50) || (p.x == 50 && p.y == 100)) << p.x << "," << p.y;
  }
}

TEST(CGlyph, TessellationThatNeedsTooManyCrossingsIsAFailure) {
  OutlineBuilder b;
  // Four horizontal and four vertical bars overlap in 16 places, each a 10 by 10 square with up to
  // four crossing points, against two crossings in the whole of the test above.
  for (int k = 0; k < 4; ++k) {
    b.Rectangle(0, 20 * k, 100, 20 * k + 10, true);
    b.Rectangle(20 * k, -10, 20 * k + 10, 110, true);
  }
  auto bytes = b.Bytes();
  // Starts at 1, so the expected 0 has to come from the call.
  int r = 1;
  CGlyph glyph = Construct(bytes, 100, &r);
  EXPECT_EQ(r, 0);
  // Failure leaves no partial face behind, while the contours stay.
  EXPECT_EQ(glyph.GetFacePolygons().GetSize(), 0);
  EXPECT_EQ(glyph.GetContourCount(), 8);  // the outline itself was built
}

TEST(CGlyph, SpaceIsBuiltOnceAndTheLockIsReleased) {
  int r = 0;
  // No bytes stand for a glyph without contours, which counts as success.
  CGlyph space = Construct({}, 2048, &r);
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(space.IsDefined());
  EXPECT_EQ(space.GetContourCount(), 0);
  EXPECT_EQ(space.GetFacePolygons().GetSize(), 0);
  TTGlyph none;
  none.FromGlyphOutline(nullptr, 0, 3);
  EXPECT_EQ(space.ConstructGlyph(none, 2048), 0);  // already built

  int other = 0;
  // A lock that one thread may take twice would hide a missing release, so a second thread builds
  // a glyph. If the lock were still held, that thread would wait and join would not return.
  std::thread t([&] {
    auto bytes = OutlineBuilder().Rectangle(0, 0, 10, 10, true).Bytes();
    Construct(bytes, 10, &other);
  });
  t.join();
  EXPECT_EQ(other, 1);

  CGlyph copy(space);
  EXPECT_TRUE(copy.IsDefined());
  EXPECT_EQ(copy.GetDataSize(), 0u);
}

}  // namespace
