/*
 * Checks the geometry containers from the bottom up: first a single vertex and the normals derived
 * from its two edges, then the growing arrays of vertices, indices and polygons, and last the
 * contours laid over a shared vertex array. Expected values are worked out by hand and compared
 * with the results of small inputs. Much of the checking is about the edges of the valid range:
 * requests outside it have to give a neutral answer and leave the stored data as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "text_geometry/GeometryError.h"
#include "text_geometry/TTPolyContour.h"
#include "text_geometry/VertexArray.h"
#include "text_geometry/VertexIndexArray.h"

namespace {

// `what` is printed with a failing coordinate, which is how a failure inside a table loop can be
// traced to its row.
void ExpectVector(const CVector& got, double x, double y, double z, const std::string& what) {
  EXPECT_NEAR(got.x, x, 1e-9) << what;
  EXPECT_NEAR(got.y, y, 1e-9) << what;
  EXPECT_NEAR(got.z, z, 1e-9) << what;
}

// Both edge normals have to be set before CalculateVertex, because the vertex normal, the bevel
// scale and the interior flag are derived from the pair.
Vertex Corner(const CVector& previous, const CVector& next) {
  Vertex v;
  v.SetNormal(previous, Vertex::PreviousEdge);
  v.SetNormal(next, Vertex::NextEdge);
  v.CalculateVertex();
  return v;
}

TEST(VertexNormals, CalculateVertexFromTheTwoEdgeNormals) {
  const double r = std::sqrt(0.5);
  struct Case {
    const char* name;
    CVector previous, next, normal;
    double bevelScale;
    int interior;
  };
  // The scale is 1 / cos(half the angle between the normals): 1 for a straight run, sqrt(2) at 90
  // degrees, 2 at 120. Opposite normals add up to zero, where that formula has no value, so a zero
  // normal and a scale of 4 are expected. The two 120 degree rows share normal and scale and
  // differ just in the order of the edges, which decides the interior flag.
  const Case cases[] = {
      {"spike: opposite normals", {0, 1, 0}, {0, -1, 0}, {0, 0, 0}, 4, 0},
      {"straight run", {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, 1, 0},
      {"right angle, negative turn", {0, 1, 0}, {1, 0, 0}, {r, r, 0}, std::sqrt(2.0), 0},
      {"right angle, positive turn", {1, 0, 0}, {0, 1, 0}, {r, r, 0}, std::sqrt(2.0), 0},
      {"120 degree positive turn", {1, 0, 0}, {-0.5, std::sqrt(0.75), 0}, {0.5, std::sqrt(0.75), 0}, 2, 1},
      {"120 degree negative turn", {-0.5, std::sqrt(0.75), 0}, {1, 0, 0}, {0.5, std::sqrt(0.75), 0}, 2, 0},
  };
  for (const auto& c : cases) {
    Vertex v = Corner(c.previous, c.next);
    ExpectVector(v.GetNormal(Vertex::BothEdges), c.normal.x, c.normal.y, c.normal.z, c.name);
    EXPECT_NEAR(v.GetBevelScale(), c.bevelScale, 1e-3) << c.name;
    EXPECT_EQ(v.IsInterior(), c.interior) << c.name;
  }
}

TEST(VertexNormals, BevelNormalsAndPoints) {
  const double r = std::sqrt(0.5);
  // The vertex normal is (r, r, 0) and the bevel scale sqrt(2), so a bevel of 0.1 lands at 0.1 *
  // sqrt(2) * r = 0.1 on both axes.
  Vertex v = Corner({0, 1, 0}, {1, 0, 0});
  ExpectVector(v.GetBevelNormal(Vertex::SideFace, Vertex::NextEdge), 1, 0, 0, "side, next edge");
  // Front and back normals lie halfway between the edge normal and the z axis, front towards +z
  // and back towards -z, hence r in two of the coordinates.
  ExpectVector(v.GetBevelNormal(Vertex::FrontFace, Vertex::PreviousEdge), 0, r, r, "front, previous edge");
  ExpectVector(v.GetBevelNormal(Vertex::BackFace, Vertex::NextEdge), r, 0, -r, "back, next edge");
  ExpectVector(v.GetEdgeNormal(Vertex::PreviousEdge), 0, 1, 0, "edge normal");
  // A mitre: along the vertex normal, scaled so that it meets both offset edges.
  ExpectVector(v.GetBevelPoint(0.1, Vertex::NextEdge), 0.1, 0.1, 0, "mitred bevel point");
  ExpectVector(v.GetOuterRoundPoint(0.1, Vertex::NextEdge), 0.07071, 0.07071, 0, "outer round");
  ExpectVector(v.GetInnerRoundPoint(0.1, Vertex::NextEdge), 0.02929, 0.02929, 0, "inner round");

  // On a curve the smooth normal serves every edge.
  v.SetUseThisNormal();
  ExpectVector(v.GetEdgeNormal(Vertex::PreviousEdge), r, r, 0, "smooth edge normal");
  ExpectVector(v.GetBevelNormal(Vertex::SideFace, Vertex::PreviousEdge), r, r, 0, "smooth bevel normal");

  // Too sharp for a mitre: bevels follow the edge normals, even on a curve.
  Vertex sharp = Corner({1, 0, 0}, {-0.5, std::sqrt(0.75), 0});
  sharp.SetUseThisNormal();
  // The distance goes straight along the chosen edge's normal, 2 * (1, 0, 0), without the bevel
  // scale of 2 that a mitre would bring in.
  ExpectVector(sharp.GetBevelPoint(2, Vertex::PreviousEdge), 2, 0, 0, "interior bevel point");
  ExpectVector(sharp.GetEdgeNormal(Vertex::NextEdge), -0.5, std::sqrt(0.75), 0, "interior edge normal");
}

TEST(VertexNormals, FlagsSetClearAndTest) {
  Vertex v;
  EXPECT_EQ(v.GetFlags(), 0u);
  v.SetApproximate();
  v.SetInterior();
  // The flag queries answer exactly 1 or 0, whichever bit the flag occupies in GetFlags.
  EXPECT_EQ(v.IsApproximate(), 1);
  EXPECT_EQ(v.IsInterior(), 1);
  EXPECT_EQ(v.ShouldUseThisNormal(), 0);
  v.ClearApproximate();
  EXPECT_EQ(v.GetFlags(), uint32_t(Vertex::Interior));
  v.SetPoint(CVector(1, 2, 0));
  Vertex copy = v;
  EXPECT_EQ(copy.GetPoint().y, 2);
  EXPECT_EQ(copy.IsInterior(), 1);
}

TEST(IndexArrays, GrowthSteps) {
  VertexArray vertices;
  // The first Add makes room for one element. The second finds the array full and extends it by
  // 32, giving 33; the index array below goes from 1 to 9 in the same way, by 8.
  vertices.Add(Vertex());
  EXPECT_EQ(vertices.GetCapacity(), 1);
  vertices.Add(Vertex());
  EXPECT_EQ(vertices.GetCapacity(), 33);

  VertexIndexArray indices;
  EXPECT_EQ(indices.Add(4), 0);
  EXPECT_EQ(indices.Add(5), 1);
  EXPECT_EQ(indices.GetCapacity(), 9);

  VertexIndexPolygonArray polygons;
  // Writing at position 2 of an empty array creates positions 0 and 1 as well, and they must be
  // valid empty polygons.
  polygons.SetAtGrow(2, VertexIndexPolygon());
  EXPECT_EQ(polygons.GetSize(), 3);
  EXPECT_EQ(polygons.GetCapacity(), 3);
  EXPECT_EQ(polygons[0].GetSize(), 0);
  EXPECT_EQ(polygons[0].GetType(), 0u);
}

TEST(IndexArrays, EditingKeepsOrderAndIgnoresImpossibleRequests) {
  VertexIndexArray indices;
  for (int v : {1, 2, 3}) indices.Add(v);
  indices.InsertAt(1, &indices);  // an array inserted into itself
  std::vector<int> got;
  for (int i = 0; i < indices.GetSize(); ++i) got.push_back(indices[i]);
  // The three original values go in at position 1, between the 1 and the 2, 3 that move up. The
  // source has to be taken as it was before the move, or shifted values would be inserted.
  EXPECT_EQ(got, (std::vector<int>{1, 1, 2, 3, 2, 3}));
  indices.RemoveAt(4, 10);  // more than there is: up to the end
  EXPECT_EQ(indices.GetSize(), 4);
  // A negative position or size changes nothing, so the size stays at 4.
  indices.RemoveAt(-1);
  indices.SetSize(-5);
  EXPECT_EQ(indices.GetSize(), 4);
  VertexIndexArray copy = indices;
  copy.SetAt(0, 40);
  EXPECT_EQ(indices[0], 1);
  EXPECT_EQ(copy.GetSize(), 4);
}

TEST(IndexArrays, ReverseDataFitsTheBufferToTheSize) {
  VertexIndexArray indices;
  indices.SetSize(0, 10);
  for (int v : {4, 7, 9}) indices.Add(v);
  // Spare room has to exist first, or a capacity of 3 after the reversal would prove nothing.
  EXPECT_GT(indices.GetCapacity(), 3);
  indices.ReverseData();
  EXPECT_EQ(indices.GetCapacity(), 3);
  EXPECT_EQ(indices[0], 9);
  EXPECT_EQ(indices[1], 7);
  EXPECT_EQ(indices[2], 4);
  VertexIndexArray empty;
  empty.ReverseData();
  EXPECT_EQ(empty.GetCapacity(), 0);
}

TEST(IndexArrays, IndicesThatDoNotFitSixteenBitsAreRefused) {
  VertexIndexPolyline line;
  // 65535 is the largest index that fits. Cut to sixteen bits, 65536 would become 0 and 70000
  // would become 4464, both of them plausible vertex numbers.
  EXPECT_EQ(line.Add(65535), 0);
  // Cleared so that the text found below can come from the refused Add alone.
  ClearGeometryError();
  EXPECT_EQ(line.Add(65536), -1);
  EXPECT_NE(GetLastGeometryError().find("65536"), std::string::npos);
  EXPECT_EQ(line.Add(-1), -1);
  EXPECT_EQ(line.SetVertex(1, 70000), 0);
  EXPECT_EQ(line.SetAt(0, 1 << 20), 0);
  EXPECT_EQ(line.InsertAt(0, 100000), 0);
  // Nothing refused was stored, nothing wrapped onto another vertex.
  ASSERT_EQ(line.GetSize(), 1);
  EXPECT_EQ(line[0], 65535);
  // Position 1 is one past the end, so SetVertex extends the line. InsertAt then puts two copies
  // of 3 in front, which leaves 3, 3, 65535, 12.
  EXPECT_EQ(line.SetVertex(1, 12), 1);
  EXPECT_EQ(line.InsertAt(0, 3, 2), 1);
  EXPECT_EQ(line.GetSize(), 4);
  EXPECT_EQ(line[0], 3);
  EXPECT_EQ(line[3], 12);
}

TEST(IndexArrays, RingNavigation) {
  VertexIndexPolyline line;
  for (int v : {10, 20, 30}) line.Add(v);
  struct Case {
    int position, next, previous, nextVertex, previousVertex;
  };
  // Neighbours wrap around at both ends. Positions outside the line give -1 as index and 0 as
  // vertex; 0 is also a legal vertex number, so callers need the index to tell the two apart.
  const Case cases[] = {
      {0, 1, 2, 20, 30}, {1, 2, 0, 30, 10}, {2, 0, 1, 10, 20}, {3, -1, -1, 0, 0}, {-1, -1, -1, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line.GetNextVertexIndex(c.position), c.next) << c.position;
    EXPECT_EQ(line.GetPreviousVertexIndex(c.position), c.previous) << c.position;
    EXPECT_EQ(line.GetNextVertex(c.position), c.nextVertex) << c.position;
    EXPECT_EQ(line.GetPreviousVertex(c.position), c.previousVertex) << c.position;
  }
  VertexIndexPolyline empty;
  EXPECT_EQ(empty.GetNextVertexIndex(0), -1);
}

TEST(IndexArrays, PolygonFlagsAndIndependentCopies) {
  VertexIndexPolygonArray polygons;
  VertexIndexPolygon triangle;
  for (int v : {1, 2, 3}) triangle.Add(v);
  triangle.SetType(4);
  triangle.SetActive();
  triangle.SetClockwiseWinding();
  EXPECT_EQ(triangle.VertexIndexPolyline::IsActive(), 0u);  // the polygon's own Active bit
  polygons.Add(triangle);
  {
    // A copy owns its indices, so changing and emptying it must leave the stored triangle alone.
    VertexIndexPolygon copy = polygons.GetAt(0);
    copy.SetAt(0, 99);
    copy.RemoveAll();
  }
  const VertexIndexPolygon& kept = polygons[0];
  ASSERT_EQ(kept.GetSize(), 3);
  EXPECT_EQ(kept.GetAt(0), 1);
  EXPECT_EQ(kept.GetType(), 4u);
  EXPECT_NE(kept.IsActive(), 0u);
  EXPECT_NE(kept.IsClockwiseWinding(), 0u);
  EXPECT_GE(polygons.SizeOf(), sizeof(polygons) + kept.SizeOf());
}

TEST(Contours, RunsOfTheSharedVertexArray) {
  VertexArray vertices;
  // The point (9, 9) lies outside the contour's run of 1 to 4. It would turn up in the results if
  // a contour position were used as an array index without adding the first vertex index.
  const double square[][2] = {{9, 9}, {0, 0}, {2, 0}, {2, 2}, {0, 2}};
  for (const auto& p : square) {
    Vertex v;
    v.SetPoint(CVector(p[0], p[1], 0));
    vertices.Add(v);
  }
  TTPolyContour contour;
  EXPECT_EQ(contour.GetFirstVertexIndex(), -1);
  contour.SetVerticies(&vertices);
  contour.SetFirstVertexIndex(1);
  contour.SetLastVertexIndex(4);
  // Both ends of the run belong to it: 4 - 1 + 1 = 4.
  ASSERT_EQ(contour.GetVertexCount(), 4);
  EXPECT_EQ(contour.GetVertexOutlinePoint(0).x, 0);
  EXPECT_EQ(contour.GetNextVertexOutlinePoint(3).y, 0);   // wraps to the first
  EXPECT_EQ(contour.GetPreviousVertexOutlinePoint(0).y, 2);
  EXPECT_EQ(contour.GetVertexElement(4), nullptr);
  // Position -1 is refused before the step to the next vertex, which would otherwise reach the
  // valid position 0.
  EXPECT_EQ(contour.GetNextVertexElement(-1), nullptr);
  // Positions outside the contour read as a zero point and, further down, as an edge of length 0;
  // writing to one reports 0.
  EXPECT_EQ(contour.GetVertexOutlinePoint(7).x, 0);
  EXPECT_EQ(contour.SetVertexPoint(9, CSVector(1, 1, 0)), 0);

  LineClassInterface::Line closing = contour.GetEdge(3);  // from (0, 2) back to (0, 0)
  EXPECT_EQ(closing.GetDirection().y, -1);
  // The edge after edge 0 runs from (2, 0) to (2, 2).
  EXPECT_EQ(contour.GetNextEdge(0).GetEnd1().x, 2);
  EXPECT_EQ(contour.GetEdge(5).Length(), 0);

  TTPolyContourArray contours;
  contour.IncrementInnerContourCount();
  contours.Add(contour);
  EXPECT_EQ(contours[0].GetInnerContourCount(), 0);  // not copied
  EXPECT_EQ(contours[0].GetVertexCount(), 4);
}

}  // namespace
