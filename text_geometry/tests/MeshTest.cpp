/*
 * Checks mesh geometry from its raw arrays to its stored form: normals, per-triangle plane data,
 * extents, copying, index building, the growing triangle array and the archive records. Triangles
 * refer to positions and normals by 16-bit index, so many tests come down to which index a corner
 * ends up with. CalculateNormals lays the normals out as one entry per triangle followed by one
 * per position, and the expected values are written as that sum. Failures show as a return of 0 or
 * -1, with a geometry error text in several cases, while damaged archives throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/testing/ArchiveBytes.h"
#include "text_geometry/GeometryError.h"
#include "text_geometry/MeshObject.h"

using kesto::Archive;
using kesto::ArchiveException;
using kesto::MemoryStream;

using kesto::testing::Load;
using kesto::testing::Store;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The indices are cut to 16 bits, and every field not set here keeps the default of a new
// triangle.
CMeshTriangle Triangle(int a, int b, int c, uint16_t type = TriangleFaces) {
  CMeshTriangle t;
  t.m_vertices[0] = uint16_t(a);
  t.m_vertices[1] = uint16_t(b);
  t.m_vertices[2] = uint16_t(c);
  t.m_type = type;
  return t;
}

void AddPoints(CMeshObject& mesh, const std::vector<CSVector>& points) {
  for (const auto& p : points) mesh.GetVerticies()->Add(p);
}

double AngleBetween(const CSVector& a, const CSVector& b) {
  // Rounding can push the quotient slightly past 1, for which acos gives no number, hence the
  // clamp. Neither vector may have length zero.
  return std::acos(std::clamp(double(a.Dot(b)) / (a.DoubleLength() * b.DoubleLength()), -1.0, 1.0)) * 180 / kPi;
}

// Two triangles hinged on the edge (0,0,0)-(1,0,0), their faces `fold` degrees apart.
void BuildHinge(CMeshObject& mesh, double fold) {
  // The fourth point swings around the x axis: a fold of 0 puts it at (0.5, -1, 0), making both
  // triangles coplanar, and a fold of 90 puts it at (0.5, 0, -1).
  double r = fold * kPi / 180;
  AddPoints(mesh, {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, float(-std::cos(r)), float(-std::sin(r))}});
  mesh.GetTriangles()->Add(Triangle(0, 1, 2));
  // Runs along the hinge as 1, 0 where the first triangle runs 0, 1. This keeps the winding the
  // same, so a fold of 0 gives equal face normals and not opposite ones.
  mesh.GetTriangles()->Add(Triangle(1, 0, 3));
}

TEST(MeshNormals, SmoothingAtTheAngleThreshold) {
  struct Case {
    float smoothingAngle;
    double fold;
    bool sharedCornersSmoothed;
  };
  // Shared corners are compared with the mean of both faces, which lies fold / 2 from each.
  const Case cases[] = {
      {30, 0, true}, {30, 58, true}, {30, 62, false}, {45, 88, true}, {45, 92, false},
      {0, 0, true},  {0, 2, false},  {90, 178, true},
  };
  // With a limit of 30, a fold of 58 puts the mean 29 degrees from each face and the corner is
  // smoothed; a fold of 62 makes it 31 and the corner keeps its face normal.
  for (const auto& c : cases) {
    std::string at = "angle " + std::to_string(c.smoothingAngle) + ", fold " + std::to_string(c.fold);
    CMeshObject mesh;
    mesh.SetSmoothingAngle(c.smoothingAngle);
    BuildHinge(mesh, c.fold);
    ASSERT_EQ(mesh.CalculateNormals(), 1) << at;
    EXPECT_TRUE(mesh.AreNormalsCalculated()) << at;
    // Two face normals come first, then one entry for each of the four positions, so the smoothed
    // normal of position p has index 2 + p.
    ASSERT_EQ(mesh.GetNormals()->GetSize(), 2 + 4) << at;

    const CMeshTriangle& first = (*mesh.GetTriangles())[0];
    const CMeshTriangle& second = (*mesh.GetTriangles())[1];
    EXPECT_EQ(first.m_faceNormal, 0) << at;
    EXPECT_EQ(second.m_faceNormal, 1) << at;
    // Corners 0 and 1 of the first triangle are positions 0 and 1, shared with the second.
    uint16_t expected0 = c.sharedCornersSmoothed ? 2 + 0 : 0;
    uint16_t expected1 = c.sharedCornersSmoothed ? 2 + 1 : 0;
    EXPECT_EQ(first.m_vertexNormals[0], expected0) << at;
    EXPECT_EQ(first.m_vertexNormals[1], expected1) << at;
    // Corner 0 of the second triangle is position 1, hence 2 + 1 when smoothed; otherwise it takes
    // the second face normal, index 1.
    EXPECT_EQ(second.m_vertexNormals[0], c.sharedCornersSmoothed ? 2 + 1 : 1) << at;
    // A corner used by one triangle always takes the smoothed entry (its own face normal).
    EXPECT_EQ(first.m_vertexNormals[2], 2 + 2) << at;
    // Holds in the unsmoothed cases too: one corner using its position's entry is enough to mark
    // the triangle smooth.
    EXPECT_TRUE(first.IsSmooth()) << at;

    const CSVector face0 = (*mesh.GetNormals())[0];
    const CSVector face1 = (*mesh.GetNormals())[1];
    EXPECT_NEAR(AngleBetween(face0, face1), c.fold, 1e-3) << at;
    if (c.sharedCornersSmoothed) {
      CSVector shared = (*mesh.GetNormals())[2];
      EXPECT_NEAR(shared.DoubleLength(), 1, 1e-6) << at;
      EXPECT_NEAR(AngleBetween(shared, face0), c.fold / 2, 1e-3) << at;
    }
  }
}

TEST(MeshNormals, FlatSquareIsSmoothCubeCornersAreNot) {
  CMeshObject square;
  AddPoints(square, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  square.GetTriangles()->Add(Triangle(0, 1, 2));
  square.GetTriangles()->Add(Triangle(0, 2, 3));
  ASSERT_EQ(square.CalculateNormals(), 1);
  for (int i = 0; i < 2; ++i) {
    const CMeshTriangle& t = (*square.GetTriangles())[i];
    EXPECT_TRUE(t.IsSmooth());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(t.m_vertexNormals[k], 2 + t.m_vertices[k]);
  }

  CMeshObject cube;
  // The bits of i are the coordinates, so i = 5 is the corner (1, 0, 1).
  for (int i = 0; i < 8; ++i) cube.GetVerticies()->Add(CSVector(float(i & 1), float((i >> 1) & 1), float(i >> 2)));
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    cube.GetTriangles()->Add(Triangle(f[0], f[1], f[2]));
    cube.GetTriangles()->Add(Triangle(f[0], f[2], f[3]));
  }
  ASSERT_EQ(cube.CalculateNormals(), 1);
  // Three faces meet at right angles in each corner, so the mean lies about 55 degrees from each,
  // or 35 from a face that brings two triangles where the others bring one. Both exceed the
  // default limit of 30, so every corner keeps entry i, its own triangle's normal.
  for (int i = 0; i < 12; ++i) {
    const CMeshTriangle& t = (*cube.GetTriangles())[i];
    EXPECT_FALSE(t.IsSmooth()) << i;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(t.m_vertexNormals[k], i) << i;
  }
}

TEST(MeshNormals, EmptyMeshesAndFaceNormalDirections) {
  // No positions at all is a failure that leaves the mesh marked as not calculated. Positions
  // without triangles succeed and receive zero normals.
  CMeshObject empty;
  EXPECT_EQ(empty.CalculateNormals(), 0);
  EXPECT_EQ(empty.GetNormals()->GetSize(), 0);
  EXPECT_FALSE(empty.AreNormalsCalculated());

  CMeshObject points;
  AddPoints(points, {{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(points.CalculateNormals(), 1);
  ASSERT_EQ(points.GetNormals()->GetSize(), 2);
  EXPECT_EQ((*points.GetNormals())[1].SumSquare(), 0);
  EXPECT_TRUE(points.AreNormalsCalculated());

  CMeshObject mesh;
  AddPoints(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  mesh.GetTriangles()->Add(Triangle(0, 1, 2));
  ASSERT_EQ(mesh.CalculateNormals(), 1);
  // For this triangle CalculateNormals gives -z, while CalculateTriangleFaceNormal below gives +z.
  // Code that mixes the two has to allow for the opposite direction.
  EXPECT_EQ((*mesh.GetNormals())[0].z, -1);
  // Emptied so that the next call has to add its normal at index 0 and cannot find an earlier one.
  mesh.GetNormals()->RemoveAll();
  int index = mesh.CalculateTriangleFaceNormal((*mesh.GetTriangles())[0]);
  ASSERT_EQ(index, 0);
  EXPECT_EQ((*mesh.GetNormals())[0].z, 1);
  EXPECT_EQ(mesh.CalculateTriangleFaceNormal((*mesh.GetTriangles())[0]), 0);  // shared, not added again
  EXPECT_EQ(mesh.GetNormals()->GetSize(), 1);
}

TEST(MeshNormals, TrianglesPointingPastThePositionsAreRefused) {
  CMeshObject mesh;
  AddPoints(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  mesh.GetTriangles()->Add(Triangle(0, 1, 9));
  // Clears any earlier message, so the text found below must come from this call.
  ClearGeometryError();
  EXPECT_EQ(mesh.CalculateNormals(), 0);
  EXPECT_NE(GetLastGeometryError().find("position 9"), std::string::npos);
  EXPECT_EQ(mesh.CalculateTriangles(), 0);
  EXPECT_EQ(mesh.CalculateTriangleFaceNormal((*mesh.GetTriangles())[0]), -1);

  // ValidateFaces repairs instead of refusing: indices past the three positions become 0, turning
  // (5, 1, 7) into (0, 1, 0). The triangle stays in the array, though it now has two equal
  // corners.
  mesh.GetTriangles()->SetAt(0, Triangle(5, 1, 7));
  EXPECT_EQ(mesh.ValidateFaces(), 1);
  const uint16_t* v = (*mesh.GetTriangles())[0].GetVertexArray();
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 1);
  EXPECT_EQ(v[2], 0);
  CMeshObject none;
  EXPECT_EQ(none.ValidateFaces(), 0);
}

TEST(MeshNormals, SixteenBitIndexLimits) {
  CMeshObject mesh;
  mesh.GetVerticies()->SetSize(65000);
  for (int i = 0; i < 65000; ++i) mesh.GetVerticies()->SetAt(i, CSVector(float(i), 0, 0));
  // 536 triangles and 65000 positions need 65536 normals, one more than allowed. The value 65535
  // is reserved as kNoIndex, so the highest usable index is 65534 and an array may hold at most
  // 65535 entries.
  for (int i = 0; i < 536; ++i) mesh.GetTriangles()->Add(Triangle(0, 1, 2));
  ClearGeometryError();
  EXPECT_EQ(mesh.CalculateNormals(), 0);  // 536 + 65000 normals would not fit
  EXPECT_NE(GetLastGeometryError().find("65535"), std::string::npos);
  // The limit is checked before anything is stored, so a refused mesh keeps an empty normal array.
  EXPECT_EQ(mesh.GetNormals()->GetSize(), 0);
  mesh.GetTriangles()->SetSize(535);
  EXPECT_EQ(mesh.CalculateNormals(), 1);  // 65535 fit
  EXPECT_EQ(mesh.GetNormals()->GetSize(), 65535);

  CMeshObject building;
  building.InitializeHashTables();
  // Fills the position array to its limit. Each vector differs in x, so each one gets the next
  // index.
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(building.AddVertexHash(CSVector(float(i), 1, 0)), i);
  EXPECT_EQ(building.AddVertexHash(CSVector(7, 1, 0)), 7);  // already there: still found
  ClearGeometryError();
  // A vector that is new to a full array gets -1 and leaves the size as it was, so callers must
  // test the index before storing it in a 16-bit field.
  EXPECT_EQ(building.AddVertexHash(CSVector(-1, 1, 0)), -1);
  EXPECT_FALSE(GetLastGeometryError().empty());
  EXPECT_EQ(building.GetVerticies()->GetSize(), 65535);
  building.DestroyHashTables();
  EXPECT_FALSE(building.GetVerticies()->HasHashTable());
}

TEST(MeshTriangles, PlaneProjectionOrientationAndGradient) {
  CMeshObject mesh;
  AddPoints(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  mesh.GetTriangles()->Add(Triangle(0, 1, 2));
  ASSERT_EQ(mesh.CalculateTriangles(), 1);
  EXPECT_TRUE(mesh.AreNormalsCalculated());
  const CMeshTriangle& kept = (*mesh.GetTriangles())[0];
  EXPECT_EQ((*mesh.GetNormals())[kept.m_faceNormal].z, -1);
  // Axis 2 is z, the direction in which the normal is longest.
  EXPECT_EQ(kept.m_projectionAxis, 2);
  EXPECT_EQ(kept.m_planeConstant, 0);
  EXPECT_EQ(kept.m_vertices[0], 0);  // P1 = 0, P2 = -1: no reversal
  EXPECT_EQ(kept.m_vertices[1], 1);

  CMeshObject swapped;  // C and B exchanged
  AddPoints(swapped, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // The normal now points the other way, so the first two corners change places and (0, 2, 1)
  // becomes (2, 0, 1). With a single triangle the position normals start at index 1, which gives
  // the 1 + 2 and 1 + 0 below.
  swapped.GetTriangles()->Add(Triangle(0, 2, 1));
  ASSERT_EQ(swapped.CalculateTriangles(), 1);
  const CMeshTriangle& reversed = (*swapped.GetTriangles())[0];
  EXPECT_EQ(reversed.m_vertices[0], 2);
  EXPECT_EQ(reversed.m_vertices[1], 0);
  EXPECT_EQ(reversed.m_vertices[2], 1);
  EXPECT_EQ(reversed.m_vertexNormals[0], 1 + 2);  // normal indices travel with their corners
  EXPECT_EQ(reversed.m_vertexNormals[1], 1 + 0);

  // Smooth triangles carry a gradient that is 0 along C-B and -1 at A.
  ASSERT_TRUE(kept.IsSmooth());
  const CSVector a = (*mesh.GetVerticies())[kept.m_vertices[0]];
  const CSVector b = (*mesh.GetVerticies())[kept.m_vertices[1]];
  const CSVector c = (*mesh.GetVerticies())[kept.m_vertices[2]];
  // With A at the origin, B = (1, 0, 0) and C = (0, 1, 0), a gradient of (1, 1, 0) meets both
  // conditions: (1, -1, 0) gives 0 and A - C = (0, -1, 0) gives -1.
  EXPECT_NEAR((b - c).Dot(kept.m_edgeGradient), 0, 1e-6);
  EXPECT_NEAR((a - c).Dot(kept.m_edgeGradient), -1, 1e-6);
  EXPECT_EQ(kept.m_edgeAxis, 1);  // C - B = (-1, 1, 0): ties go to the later axis

  // A tilted plane: the constant is minus the normal's dot with vertex 0.
  CMeshObject tilted;
  // All three points have z = 2 and this winding gives a normal of +z, so the dot product is 2 and
  // the constant -2.
  AddPoints(tilted, {{0, 0, 2}, {0, 1, 2}, {1, 0, 2}});
  tilted.GetTriangles()->Add(Triangle(0, 1, 2));
  ASSERT_EQ(tilted.CalculateTriangles(), 1);
  EXPECT_FLOAT_EQ((*tilted.GetTriangles())[0].m_planeConstant, -2);

  // An empty mesh counts as success here, unlike in CalculateNormals, which returns 0 for it.
  CMeshObject none;
  EXPECT_EQ(none.CalculateTriangles(), 1);
}

TEST(MeshExtents, BoundingBoxAndTexturePlacement) {
  struct Case {
    const char* name;
    std::vector<CSVector> points;
    CSVector min, max;
  };
  // Without points the box keeps its starting values, a minimum above its maximum. Code that uses
  // the extents of an empty mesh therefore gets negative sizes.
  const Case cases[] = {
      {"one point", {{1, 2, 3}}, {1, 2, 3}, {1, 2, 3}},
      {"box", {{-1, 4, 0.5f}, {3, -2, -0.5f}, {0, 0, 0}}, {-1, -2, -0.5f}, {3, 4, 0.5f}},
      {"no points", {}, {2e10f, 2e10f, 2e10f}, {-2e10f, -2e10f, -2e10f}},
  };
  for (const auto& c : cases) {
    CMeshObject mesh;
    AddPoints(mesh, c.points);
    uint32_t flags = mesh.GetFlags();
    EXPECT_EQ(mesh.CalculateExtents(), 1) << c.name;
    EXPECT_EQ(mesh.GetFlags(), flags) << c.name;
    CSVector min = mesh.GetExtentMinimum(), max = mesh.GetExtentMaximum();
    EXPECT_EQ(min.x, c.min.x) << c.name;
    EXPECT_EQ(min.y, c.min.y) << c.name;
    EXPECT_EQ(min.z, c.min.z) << c.name;
    EXPECT_EQ(max.x, c.max.x) << c.name;
    EXPECT_EQ(max.y, c.max.y) << c.name;
    EXPECT_EQ(max.z, c.max.z) << c.name;
    // These two types are textured across x and y, starting from the left and top. For the box
    // that means 4 wide and 6 high, with the offset at (-1, 4).
    for (int type : {0, 1}) {
      const MaterialProperties* m = mesh.GetMaterial(type);
      EXPECT_EQ(m->extentWidth, max.x - min.x) << c.name;
      EXPECT_EQ(m->extentHeight, max.y - min.y) << c.name;
      EXPECT_EQ(m->xOffset, min.x) << c.name;
      EXPECT_EQ(m->yOffset, max.y) << c.name;
    }
    // Edges are textured along the depth instead: the width comes from y and the height from z, so
    // the same box gives 6 by 1 with the offset at (-0.5, 4).
    const MaterialProperties* edges = mesh.GetMaterial(2);
    EXPECT_EQ(edges->extentWidth, max.y - min.y) << c.name;
    EXPECT_EQ(edges->extentHeight, max.z - min.z) << c.name;
    EXPECT_EQ(edges->xOffset, min.z) << c.name;
    EXPECT_EQ(edges->yOffset, max.y) << c.name;
  }
  CMeshObject mesh;
  EXPECT_EQ(mesh.GetMaterial(3), nullptr);
  EXPECT_EQ(mesh.GetMaterial(0)->shininess, 64);
}

TEST(MeshObject, DefaultsCopiesAndBuilding) {
  CMeshObject mesh;
  mesh.SetName("Cube");
  EXPECT_EQ(mesh.GetFlags(), uint32_t(CMeshObject::SaveMesh));
  EXPECT_EQ(mesh.GetSmoothingAngle(), 30);
  EXPECT_EQ(mesh.GetPolygonListPtr(), nullptr);
  EXPECT_FALSE(mesh.GetExtendFaceTextureToAll());

  AddPoints(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  mesh.GetTriangles()->Add(Triangle(0, 1, 2));
  mesh.SetSmoothingAngle(45);
  mesh.SetShadow();
  mesh.SetDisplayName("A cube");

  CMeshObject copy(mesh);
  EXPECT_EQ(copy.GetName(), "Cube");
  EXPECT_EQ(copy.GetSmoothingAngle(), 45);
  EXPECT_TRUE(copy.IsShadow());
  EXPECT_EQ(copy.GetVerticies()->GetSize(), 0);  // arrays are not copied

  // Assignment takes over the settings and names but leaves the target's own positions alone, so
  // the single point added here survives.
  CMeshObject assigned;
  AddPoints(assigned, {{5, 5, 5}});
  assigned = mesh;
  EXPECT_EQ(assigned.GetVerticies()->GetSize(), 1);  // keeps its own
  EXPECT_EQ(assigned.GetDisplayName(), "A cube");

  CMeshObject all;
  // CopyAll is the one that brings the arrays and settings across, yet it leaves the name empty.
  all.CopyAll(mesh);
  EXPECT_EQ(all.GetName(), "");
  EXPECT_EQ(all.GetVerticies()->GetSize(), 3);
  EXPECT_EQ(all.GetTriangles()->GetSize(), 1);
  EXPECT_EQ(all.GetSmoothingAngle(), 45);

  // The caller owns the duplicate, so it goes straight into a unique_ptr.
  std::unique_ptr<CNamedObject> duplicate(mesh.Duplicate());
  auto* duplicateMesh = dynamic_cast<CMeshObject*>(duplicate.get());
  ASSERT_NE(duplicateMesh, nullptr);
  EXPECT_EQ(duplicateMesh->GetSmoothingAngle(), 45);
  EXPECT_EQ(mesh.ConstructMesh(), 0);

  // Building empties the arrays and gives equal vectors one index.
  mesh.InitializeHashTables();
  EXPECT_EQ(mesh.GetVerticies()->GetSize(), 0);
  EXPECT_EQ(mesh.GetTriangles()->GetSize(), 0);
  EXPECT_EQ(mesh.AddVertexHash(CSVector(1, 1, 0)), 0);
  EXPECT_EQ(mesh.AddVertexHash(CSVector(2, 1, 0)), 1);
  // Negative zero equals zero, so this vector must find the first entry. Hashing the raw bits
  // without care for the sign would store it twice.
  EXPECT_EQ(mesh.AddVertexHash(CSVector(1, 1, -0.0f)), 0);
  EXPECT_EQ(mesh.AddNormalHash(CSVector(0, 0, 1)), 0);
  EXPECT_EQ(mesh.AddNormalHash(CSVector(0, 0, 1)), 0);
  mesh.DestroyHashTables();

  CMeshTriangle t = Triangle(0, 1, 0);
  t.m_faceNormal = 0;
  t.m_vertexNormals[0] = t.m_vertexNormals[1] = t.m_vertexNormals[2] = 0;
  CSVector *a = nullptr, *b = nullptr, *c = nullptr, *n = nullptr;
  EXPECT_EQ(mesh.GetTriangleVerticies(t, &a, &b, &c), 1);
  EXPECT_EQ(b->x, 2);
  EXPECT_EQ(mesh.GetTriangleFaceNormal(t, &n), 1);
  EXPECT_EQ(n->z, 1);
  EXPECT_EQ(mesh.GetTriangleVertexNormals(t, &a, &b, &c), 1);
  // Only one normal is stored, so index 4 is out of range: the call returns 0 and the pointer for
  // that corner becomes null.
  t.m_vertexNormals[2] = 4;
  EXPECT_EQ(mesh.GetTriangleVertexNormals(t, &a, &b, &c), 0);
  EXPECT_EQ(c, nullptr);
}

TEST(MeshTriangleArray, GrowthAndEditing) {
  CMeshTriangleArray array;
  EXPECT_EQ(array.GetGrowBy(), 128);
  // The first allocation fits the request exactly; later growth adds the step of 128, so asking
  // for 301 gives 300 + 128 = 428.
  array.SetSize(300);
  EXPECT_EQ(array.GetCapacity(), 300);
  array.SetSize(301);
  EXPECT_EQ(array.GetCapacity(), 428);
  EXPECT_EQ(array[300].m_type, kNoIndex);  // new elements are new triangles
  EXPECT_EQ(array[300].m_vertices[2], kNoIndex);

  CMeshTriangleArray small;
  for (int i = 0; i < 4; ++i) small.Add(Triangle(i, i, i));
  // Inserting two nines at 1 gives 0, 9, 9, 1, 2, 3, and removing the first leaves five elements
  // with 1 at index 2.
  small.InsertAt(1, Triangle(9, 9, 9), 2);
  small.RemoveAt(0);
  EXPECT_EQ(small.GetSize(), 5);
  EXPECT_EQ(small[0].m_vertices[0], 9);
  EXPECT_EQ(small[2].m_vertices[0], 1);
  // Inserting past the end first fills the gap: indices 5 and 6 are created, and the new element
  // lands at 7, for a size of 8.
  small.InsertAt(7, Triangle(8, 8, 8));
  EXPECT_EQ(small.GetSize(), 8);
  EXPECT_EQ(small[7].m_vertices[0], 8);
  EXPECT_EQ(small.GetUpperBound(), 7);
}

TEST(MeshTriangleRecord, FiftyBytesFieldByField) {
  CMeshTriangle t = Triangle(1, 2, 3, TriangleEdges);
  // The fields get differing values where possible, so that two fields swapped in the record would
  // show up.
  t.m_planeConstant = -1.5f;
  t.m_projectionAxis = 2;
  t.m_faceNormal = 7;
  t.SetSmooth();
  t.m_edgeGradient = CSVector(0.25f, -4, 0);
  t.m_drawMode = -1;
  t.m_edgeAxis = 1;
  t.m_vertexNormals[0] = 10;
  t.m_vertexNormals[1] = 11;
  t.m_vertexNormals[2] = kNoIndex;

  auto bytes = Store([&](Archive& ar) { t.Serialize(ar); });
  // The record adds up as 4 bytes of schema, 4 of plane constant, 2 + 2 for axis and face normal,
  // 4 for the smooth flag, 16 for the gradient with its version word, 2 + 2 + 2 for draw mode,
  // edge axis and type, and 6 + 6 for the index triples. Changing any width shifts everything
  // after it and breaks stored meshes.
  ASSERT_EQ(bytes.size(), 50u);
  // Reads two bytes with the low one first, the order in which the archive stores them.
  auto u16 = [&](size_t at) { return unsigned(bytes[at] | (bytes[at + 1] << 8)); };
  EXPECT_EQ(bytes[0], 1);            // schema
  EXPECT_EQ(u16(8), 2u);             // projection axis
  EXPECT_EQ(u16(10), 7u);            // face normal
  EXPECT_EQ(bytes[12], 1);           // smooth
  EXPECT_EQ(bytes[16], 1);           // gradient record's version word
  EXPECT_EQ(u16(32), 0xFFFFu);       // draw mode -1
  EXPECT_EQ(u16(34), 1u);            // edge axis
  EXPECT_EQ(u16(36), 2u);            // type
  EXPECT_EQ(u16(38), 1u);            // first vertex
  EXPECT_EQ(u16(44), 10u);           // first vertex normal
  EXPECT_EQ(u16(48), 0xFFFFu);

  CMeshTriangle back;
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { back.Serialize(ar); }), 0u);
  EXPECT_EQ(back.m_planeConstant, -1.5f);
  EXPECT_EQ(back.m_drawMode, -1);
  EXPECT_EQ(back.m_edgeGradient.y, -4);
  EXPECT_EQ(back.m_type, TriangleEdges);
  EXPECT_EQ(back.m_vertices[2], 3);
  EXPECT_EQ(back.m_vertexNormals[1], 11);
  EXPECT_TRUE(back.IsSmooth());
}

TEST(MeshTriangleRecord, ArrayRecordAndBadCounts) {
  CMeshTriangleArray array;
  array.Add(Triangle(0, 1, 2));
  array.Add(Triangle(2, 1, 0, TriangleCorners));
  auto bytes = Store([&](Archive& ar) { array.Serialize(ar); });
  // A schema word and a count come before the triangles, so the count sits at byte 4 and the first
  // triangle's own schema at byte 8. The damage cases below aim at these offsets.
  ASSERT_EQ(bytes.size(), 4u + 4u + 2u * 50u);
  CMeshTriangleArray back;
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { back.Serialize(ar); }), 0u);
  ASSERT_EQ(back.GetSize(), 2);
  EXPECT_EQ(back[1].m_type, TriangleCorners);

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    ArchiveException::Cause cause;
  };
  // The count is held against the bytes that remain: 3 triangles would need 150 bytes where 100
  // are left. Setting the top count byte to 0x7F keeps the number positive but enormous, which
  // must be refused as well.
  const Case cases[] = {
      {"schema 2", [](std::vector<uint8_t>& b) { b[0] = 2; }, ArchiveException::badSchema},
      {"count larger than the bytes left", [](std::vector<uint8_t>& b) { b[4] = 3; }, ArchiveException::badFormat},
      {"negative count", [](std::vector<uint8_t>& b) { b[4] = b[5] = b[6] = b[7] = 0xFF; }, ArchiveException::badFormat},
      {"huge count", [](std::vector<uint8_t>& b) { b[7] = 0x7F; }, ArchiveException::badFormat},
      {"triangle schema 0", [](std::vector<uint8_t>& b) { b[8] = 0; }, ArchiveException::badSchema},
  };
  for (const auto& c : cases) {
    // Each case damages a fresh copy, so the faults do not add up.
    std::vector<uint8_t> damaged = bytes;
    c.damage(damaged);
    try {
      Load(damaged, [&](Archive& ar) { back.Serialize(ar); });
      // Reached only if loading did not throw, which would otherwise let the case pass unnoticed.
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause) << c.name;
    }
  }
}

}  // namespace
