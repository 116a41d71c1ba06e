// The depth sorter without a screen: classification and splitting at the tolerance edges, the tree's
// shape, the walk order from an eye, the stored record (round trip, cap chains, refused and hostile
// records, a tree deeper than any stack), polygons from a model, and the affine inverse.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "elements/BspTree.h"
#include "elements/WavefrontModel.h"
#include "platform/Archive.h"

namespace kesto::testing {
namespace {

BspPolygon Triangle(std::initializer_list<std::array<float, 3>> corners, int32_t material = 0) {
  std::vector<BspPolygon> list;
  BspPolygon p;
  for (const auto& c : corners) {
    p.vertices.push_back({c[0], c[1], c[2], 0.0f});
    p.normals.push_back({0, 0, 1, 0});
  }
  // The plane as the model conversion makes it: (B - A) x (C - B), normalised.
  const auto& a = p.vertices[0];
  const auto& b = p.vertices[1];
  const auto& c = p.vertices[2];
  const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, bc[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
  float n[3] = {ab[1] * bc[2] - ab[2] * bc[1], ab[2] * bc[0] - ab[0] * bc[2], ab[0] * bc[1] - ab[1] * bc[0]};
  const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int i = 0; i < 3; ++i) p.normal[i] = n[i] / l;
  p.d = -(p.normal[0] * a[0] + p.normal[1] * a[1] + p.normal[2] * a[2]);
  p.material = material;
  return p;
}

// A plane z = 0 facing +z.
BspPolygon PlaneZ() { return Triangle({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}); }

std::vector<int32_t> WalkMaterials(const BspTree& tree, const float eye[3]) {
  std::vector<int32_t> order;
  BspWalkTree(tree, eye, [&](const BspPolygon& p) { order.push_back(p.material); });
  return order;
}

std::vector<uint8_t> Written(const BspTree& tree) {
  MemoryStream stream;
  Archive ar(stream, Archive::store);
  BspWriteTree(tree, ar);
  ar.Flush();
  return stream.Bytes();
}

void ReadInto(BspTree& tree, std::vector<uint8_t> bytes) {
  MemoryStream stream(std::move(bytes));
  Archive ar(stream, Archive::load);
  BspReadTree(tree, ar);
}

// Triangles scattered over a few planes, numbered by material.
std::vector<BspPolygon> Scatter(int count) {
  std::vector<BspPolygon> list;
  for (int i = 0; i < count; ++i) {
    const float x = float(i % 7) - 3.0f, y = float((i * 3) % 5) - 2.0f, z = float((i * 5) % 11) * 0.1f - 0.5f;
    if (i % 3 == 0) list.push_back(Triangle({{x, y, z}, {x + 1.5f, y, z}, {x, y + 1.5f, z}}, i));
    else if (i % 3 == 1) list.push_back(Triangle({{x, y, z}, {x, y + 1.5f, z + 0.7f}, {x, y, z + 1.5f}}, i));
    else list.push_back(Triangle({{x, y, z}, {x + 0.9f, y + 1.1f, z - 0.4f}, {x + 0.2f, y + 0.3f, z + 1.3f}}, i));
  }
  return list;
}

TEST(BspTreeTest, ASingleTriangleIsTheRootsOnlyPolygon) {
  BspTree tree;
  BspInitTree(tree);
  EXPECT_EQ(BspBuildTree({}, tree, 1), 0);
  EXPECT_EQ(BspBuildTree({PlaneZ()}, tree, 1), 1);
  EXPECT_EQ(BspCountPolygons(tree), 1);
  ASSERT_EQ(tree.root.chain.size(), 1u);
  EXPECT_FALSE(tree.root.front);
  EXPECT_FALSE(tree.root.back);
  EXPECT_FLOAT_EQ(tree.root.plane.normal[2], 1.0f);
}

TEST(BspTreeTest, CoplanarPolygonsShareTheNodeChainInInsertionOrder) {
  BspNode node;
  node.plane = PlaneZ();
  BspInsertPolygon(node, Triangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1));
  // Facing the other way, but every vertex on the plane: still coplanar.
  BspInsertPolygon(node, Triangle({{2, 0, 0}, {2, 1, 0}, {3, 0, 0}}, 2));
  BspInsertPolygon(node, Triangle({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, 3));
  ASSERT_EQ(node.chain.size(), 2u);
  EXPECT_EQ(node.chain[0].material, 1);
  EXPECT_EQ(node.chain[1].material, 2);
  ASSERT_TRUE(node.front);
  EXPECT_EQ(node.front->chain.size(), 1u);
  EXPECT_FALSE(node.back);
}

TEST(BspTreeTest, AStraddlingTriangleSplitsOnItsOwnPlaneAtTheToleranceEdges) {
  const BspPolygon plane = PlaneZ();
  // A vertical triangle through z = 0: one corner above, two below.
  BspPolygon p = Triangle({{0, 0, 1}, {0, 0, -1}, {0, 2, -1}}, 7);
  p.texcoords = {{0, 1, 1, 0}, {0, 0, 1, 0}, {1, 0, 1, 0}};
  BspPolygon f, b;
  ASSERT_EQ(BspSplitPolygon(plane, p, f, b), BspSpanning);
  EXPECT_EQ(f.material, 7);
  EXPECT_FLOAT_EQ(f.normal[0], p.normal[0]);
  EXPECT_EQ(f.vertices.size(), 3u);
  EXPECT_EQ(b.vertices.size(), 4u);
  EXPECT_EQ(f.texcoords.size(), f.vertices.size());
  EXPECT_EQ(b.normals.size(), b.vertices.size());
  for (const auto& v : f.vertices) EXPECT_GE(v[2], -1e-6f);
  for (const auto& v : b.vertices) EXPECT_LE(v[2], 1e-6f);
  // The crossing on the first edge sits at its middle, with the texture coordinate halfway.
  EXPECT_FLOAT_EQ(f.vertices[1][2], 0.0f);
  EXPECT_FLOAT_EQ(f.texcoords[1][1], 0.5f);

  // A corner 0.000005 over the plane counts as on it; one 2e-5 over leaves a sliver that is dropped.
  for (float z0 : {0.000005f, 2e-5f}) {
    SCOPED_TRACE(z0);
    EXPECT_EQ(BspSplitPolygon(plane, Triangle({{0, 0, z0}, {0, 0, -1}, {0, 2, -1}}), f, b), BspBack);
  }
  // A crossing within 0.00001 of an edge's start (in t) takes the start's exact position...
  BspSplitPolygon(plane, Triangle({{0, 0, 1.5e-5f}, {0, 0, -10}, {0, 2, -10}}), f, b);
  ASSERT_FALSE(b.vertices.empty());
  EXPECT_EQ(b.vertices[0][2], 1.5e-5f);
  // ... and one within 0.00001 of its end the end's.
  EXPECT_EQ(BspSplitPolygon(plane, Triangle({{0, 0, 10}, {0, 1, -1.5e-5f}, {0, 2, 10}}), f, b), BspFront);
  bool tookEnd = false;
  for (const auto& v : f.vertices)
    if (v[1] == 1.0f && v[2] == -1.5e-5f) tookEnd = true;
  EXPECT_TRUE(tookEnd);
}

TEST(BspTreeTest, TheWalkIsNearestFirstAndAnEyeOnThePlaneCountsAsInFront) {
  BspTree tree;
  BspInitTree(tree);
  tree.root.plane = PlaneZ();
  BspInsertPolygon(tree.root, Triangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0));
  BspInsertPolygon(tree.root, Triangle({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, 1));
  BspInsertPolygon(tree.root, Triangle({{0, 0, -1}, {1, 0, -1}, {0, 1, -1}}, 2));
  const float above[3] = {0, 0, 5}, below[3] = {0, 0, -5}, on[3] = {3, 3, 0};
  EXPECT_EQ(WalkMaterials(tree, above), (std::vector<int32_t>{1, 0, 2}));
  EXPECT_EQ(WalkMaterials(tree, below), (std::vector<int32_t>{2, 0, 1}));
  EXPECT_EQ(WalkMaterials(tree, on), (std::vector<int32_t>{1, 0, 2}));
}

TEST(BspTreeTest, AWrittenTreeReadsBackAndWalksTheSamePolygonsInTheSameOrder) {
  const std::vector<BspPolygon> list = Scatter(60);
  BspTree tree;
  BspInitTree(tree);
  const int32_t count = BspBuildTree(list, tree, 1234);
  EXPECT_GE(count, 60);
  EXPECT_EQ(BspCountPolygons(tree), count);
  // The same seed builds the same tree.
  BspTree again;
  EXPECT_EQ(BspBuildTree(list, again, 1234), count);
  EXPECT_EQ(Written(again), Written(tree));

  tree.root.chain.front().vertices[0][3] = 0.25f;  // w and the reserved word come back as stored
  tree.root.chain.front().reserved = 0xABCD;
  tree.root.chain.front().extras.push_back({1, 2, 3, 4});
  const std::vector<uint8_t> bytes = Written(tree);
  BspTree read;
  ReadInto(read, bytes);
  EXPECT_EQ(Written(read), bytes);
  EXPECT_EQ(BspCountPolygons(read), count);
  EXPECT_EQ(read.root.chain.front().vertices[0][3], 0.25f);
  EXPECT_EQ(read.root.chain.front().reserved, 0xABCDu);
  EXPECT_EQ(read.root.chain.front().extras.size(), 1u);
  for (const auto& eye : {std::array<float, 3>{10, 3, 2}, std::array<float, 3>{-4, -8, 1}, std::array<float, 3>{0, 0, -9}})
    EXPECT_EQ(WalkMaterials(read, eye.data()), WalkMaterials(tree, eye.data()));
}

TEST(BspTreeTest, StoredCapChainsAreReadAndDrawnAroundTheTree) {
  BspTree tree;
  BspInitTree(tree);
  tree.root.plane = PlaneZ();
  BspInsertPolygon(tree.root, Triangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0));
  // Front caps on the plane x = 5 facing +x; back caps anywhere.
  tree.frontCaps.push_back(Triangle({{5, 0, 0}, {5, 1, 0}, {5, 1, 1}}, 10));
  tree.frontCaps.push_back(Triangle({{5, 0, 0}, {5, 1, 0}, {5, 1, 1}}, 11));
  tree.backCaps.push_back(Triangle({{0, 0, 0}, {0, 1, 0}, {0, 1, 1}}, 20));
  const std::vector<uint8_t> bytes = Written(tree);
  EXPECT_EQ(bytes[4], 3);  // the flags byte after the version
  BspTree read;
  ReadInto(read, bytes);
  EXPECT_EQ(BspCountPolygons(read), 4);
  const float inFront[3] = {9, 0, 0}, behind[3] = {0, 0, 3};
  EXPECT_EQ(WalkMaterials(read, inFront), (std::vector<int32_t>{10, 11, 0, 20}));
  EXPECT_EQ(WalkMaterials(read, behind), (std::vector<int32_t>{20, 0, 10, 11}));
  // With back caps only (the first one facing +x): in front of it they come first.
  read.frontCaps.clear();
  const float facing[3] = {3, 0, 0};
  EXPECT_EQ(WalkMaterials(read, facing), (std::vector<int32_t>{20, 0}));
  const float away[3] = {-3, 0, 0};
  EXPECT_EQ(WalkMaterials(read, away), (std::vector<int32_t>{0, 20}));
}

TEST(BspTreeTest, HostileRecordsAreRefusedAndDeepTreesNeedNoStack) {
  BspTree tree;
  BspInitTree(tree);
  BspBuildTree({PlaneZ()}, tree, 5);
  std::vector<uint8_t> bytes = Written(tree);
  struct Case {
    const char* name;
    size_t offset;
    uint8_t value;
    ArchiveException::Cause cause;
  };
  for (const Case& c : {Case{"unknown version", 0, 2, ArchiveException::badSchema},
                        Case{"flags beyond the caps", 4, 7, ArchiveException::badFormat},
                        // the root record's vertex count (offset 5 flags byte, 20 into the record)
                        Case{"vertex count beyond the bytes", 5 + 1 + 20 + 3, 0x40, ArchiveException::badFormat},
                        Case{"negative normal count", 5 + 1 + 24 + 3, 0x80, ArchiveException::badFormat}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = bytes;
    bad[c.offset] = c.value;
    BspTree read;
    try {
      ReadInto(read, bad);
      ADD_FAILURE() << "read";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause);
    }
  }
  // A chain of 200,000 front children, each an empty node record.
  std::vector<uint8_t> deep = {1, 0, 0, 0, 0};
  const std::vector<uint8_t> emptyRecord(44, 0);
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) {
    deep.push_back(i + 1 < depth ? 2 : 0);
    deep.insert(deep.end(), emptyRecord.begin(), emptyRecord.end());
    deep.push_back(0);
  }
  BspTree read;
  ReadInto(read, deep);
  int levels = 0;
  for (const BspNode* n = &read.root; n; n = n->front.get()) ++levels;
  EXPECT_EQ(levels, depth);
  const float eye[3] = {0, 0, 1};
  int visited = 0;
  BspWalkTree(read, eye, [&](const BspPolygon&) { ++visited; });
  EXPECT_EQ(visited, 0);
  BspFreeTree(read);
  EXPECT_FALSE(read.root.front);
}

TEST(BspTreeTest, ModelTrianglesBecomePolygonsWithTheirGroupsUnit) {
  WavefrontModel m;
  m.numvertices = 3;
  m.vertices = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  m.numnormals = 1;
  m.normals = {0, 0, 0, 0, 0, 1};
  m.numtexcoords = 1;
  m.texcoords = {0, 0, 0.5f, 0.25f};
  m.numtriangles = 2;
  m.triangles.resize(2);
  for (ModelTriangle& t : m.triangles)
    for (int c = 0; c < 3; ++c) t.vindices[c] = c + 1, t.nindices[c] = 1;
  for (int c = 0; c < 3; ++c) m.triangles[1].tindices[c] = 1;
  auto g = std::make_unique<ModelGroup>();
  g->numtriangles = 2;
  g->triangles = {0, 1};
  g->material = 3;
  m.groups.push_back(std::move(g));
  std::vector<BspPolygon> list;
  EXPECT_TRUE(BspPolygonsFromModel(m, list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].material, 3);
  EXPECT_TRUE(list[0].texcoords.empty());
  ASSERT_EQ(list[1].texcoords.size(), 3u);
  EXPECT_EQ(list[1].texcoords[0], (std::array<float, 4>{0.5f, 0.25f, 1.0f, 0.0f}));
  EXPECT_FLOAT_EQ(list[0].normal[2], 1.0f);
  EXPECT_FLOAT_EQ(list[0].d, 0.0f);
  EXPECT_EQ(list[0].reservedInt, 1);
}

TEST(BspTreeTest, TheAffineInverseMapsTheEyeAndLeavesASingularMatrixsOutputAlone) {
  // Column-major: rotate 90 degrees about z, scale 2, translate (1, 2, 3).
  const float m[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
  float inverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_TRUE(InvertAffineMatrix(m, inverse));
  const float p[4] = {1, 2, 3, 1};
  float out[4];
  TransformPoint(inverse, p, out);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(out[3], 1.0f);
  const float q[4] = {0.5f, -1.0f, 2.0f, 1.0f};
  float there[4], back[4];
  TransformPoint(m, q, there);
  TransformPoint(inverse, there, back);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], q[i], 1e-5f);
  float kept[16];
  for (int i = 0; i < 16; ++i) kept[i] = inverse[i];
  const float flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 4, 5, 6, 1};
  EXPECT_FALSE(InvertAffineMatrix(flat, inverse));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(inverse[i], kept[i]);
}

}  // namespace
}  // namespace kesto::testing
