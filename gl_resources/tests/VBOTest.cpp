// The vertex buffer base: edge selection on a cube, the stored record of every version, the upload.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "GLResourceTestSupport.h"
#include "gl_resources/buffers/VBO.h"
#include "platform/Archive.h"
#include "scene/Primitive.h"

namespace {

using kesto::Archive;
using kesto::ArchiveException;
using kesto::MemoryStream;

// A cube of side 2 around the origin as six faces: +x, -x, +y, -y, +z, -z. Each of its twelve edges
// names the lower-numbered face first.
class CubeVBO : public CVBO {
public:
  // The format fixes six floats per vertex, normal first, and has to agree with what Build lays
  // out. Without an owner the buffer has no element to write its extent to.
  explicit CubeVBO(kesto::CPrimitive* owner = nullptr, bool storesVertices = false)
      : CVBO(owner), m_storesVertices(storesVertices) {
    SetFormat(GL_N3F_V3F);
  }
  HRESULT Build() override {
    // Eight corners with their normals.
    std::vector<float> vertices;
    for (int n = 0; n < 8; ++n) {
      // The bits of n choose the signs: n = 5 is binary 101 and gives (1, -1, 1).
      const float corner[3] = {n & 1 ? 1.0f : -1.0f, n & 2 ? 1.0f : -1.0f, n & 4 ? 1.0f : -1.0f};
      vertices.insert(vertices.end(), {corner[0], corner[1], corner[2]});
      // Positions are scaled differently on each axis, giving a box of 4 by 6 by 8, so swapped
      // axes or normals taken for positions would show. The edges and planes below do not use it;
      // they describe the cube of side 2.
      vertices.insert(vertices.end(), {corner[0] * 2, corner[1] * 3, corner[2] * 4});
    }
    SetVertices(std::move(vertices), 8);
    Upload();
    m_built = true;
    return 0;
  }
  HRESULT Draw() override { return 0; }
  HRESULT BuildPlanes() override {
    const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<kesto::CPlane3> planes(6);
    // With -1 as the last term a point's distance is its coordinate along the normal minus 1: a
    // light at (5, 0, 0) is 4 in front of face +x and 6 behind face -x.
    for (int f = 0; f < 6; ++f) planes[size_t(f)] = {normals[f][0], normals[f][1], normals[f][2], -1.0f};
    SetPlanes(std::move(planes));
    return 0;
  }
  HRESULT BuildEdgeTable() override {
    const int pairs[12][2] = {{0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}, {1, 3},
                              {1, 4}, {1, 5}, {2, 4}, {2, 5}, {3, 4}, {3, 5}};
    ClearEdges();
    for (const auto& pair : pairs) AddEdge(EdgeBetween(pair[0], pair[1]));
    AllocateEdgeVertices();
    return 0;
  }
  int GetFaceCount() override { return 6; }
  bool IsBuilt() override { return m_built; }
  // Decides whether a vertex block is written to the record and expected when reading it.
  bool StoresVertexData() override { return m_storesVertices; }
  // The 3 is the offset of the position within a vertex, which skips the normal.
  bool UpdateBounds() override { return WriteExtent(3); }

  // The edge two faces share: the axis neither face is on runs from -1 to 1.
  static VBOEdge EdgeBetween(int first, int second) {
    VBOEdge edge;
    float a[3] = {0, 0, 0};
    // A face number holds its axis in f / 2 and its sign in f % 2: face 3 is axis 1, negative,
    // hence -y.
    a[first / 2] = first % 2 ? -1.0f : 1.0f;
    a[second / 2] = second % 2 ? -1.0f : 1.0f;
    // The axis numbers add up to 3, so taking two away leaves the third: faces 0 and 2 give 3 - 0
    // - 1 = 2, an edge along z. The two faces must lie on different axes; opposite ones such as 0
    // and 1 would give index 3, outside the array.
    const int free = 3 - first / 2 - second / 2;
    std::copy(a, a + 3, edge.first);
    std::copy(a, a + 3, edge.second);
    edge.first[free] = -1;
    edge.second[free] = 1;
    edge.firstFace = first;
    edge.secondFace = second;
    return edge;
  }
  void AddLooseEdge(int first) {
    // A neighbour is needed only to get valid end points and is then overwritten with -1. Face 1
    // must not be passed, because its partner here would be the opposite face 0.
    VBOEdge edge = EdgeBetween(first, first == 0 ? 2 : 0);
    edge.secondFace = -1;
    AddEdge(edge);
    AllocateEdgeVertices();
  }
  using CVBO::AddEdge;

private:
  bool m_storesVertices;
  bool m_built = false;
};

CubeVBO& Prepared(CubeVBO& cube) {
  cube.BuildEdgeTable();
  cube.BuildPlanes();
  return cube;
}

TEST(VBOEdges, SilhouettesDependOnTheSideOfTheLight) {
  struct Case {
    std::array<float, 3> light;
    int selected;
  };
  // An edge counts when the light is not behind its first face and the faces disagree.
  const Case cases[] = {
      {{5, 0, 0}, 4}, {{-5, 0, 0}, 4}, {{0, 5, 0}, 2}, {{0, -5, 0}, 2},
      {{0, 0, 5}, 0}, {{5, 5, 0}, 5},  {{0.5f, 0, 0}, 0}, {{1.002f, 0, 0}, 4},
  };
  CubeVBO cube;
  Prepared(cube);
  ASSERT_TRUE(cube.HasEdgeGeometry());
  for (const Case& c : cases) {
    cube.FindEdges(c.light[0], c.light[1], c.light[2], 0.5f, false);
    EXPECT_EQ(cube.GetSelectedEdgeCount(), c.selected) << c.light[0] << "," << c.light[1] << "," << c.light[2];
  }
}

TEST(VBOEdges, ExtrusionPushesTheSideQuadAwayFromTheLight) {
  CubeVBO cube;
  Prepared(cube);
  // Extrusion alone is enough to start the search, even with a threshold of 0.
  cube.FindEdges(5, 0, 0, 0, true);
  ASSERT_EQ(cube.GetSelectedEdgeCount(), 4);
  const std::vector<float>& v = cube.EdgeVertices();
  // The first selected edge is +x/+y: (1, 1, -1) to (1, 1, 1).
  const std::vector<float> expected = {1, 1, -1, 1, 1, 1, 1, 1, 1 - 5, 1, 1, 0, 1 - 5, 1, -1, 0};
  EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 16), expected);

  // Without extrusion the far points keep what they held.
  CubeVBO fresh;
  Prepared(fresh);
  // Here the threshold starts the search. Floats 8 to 15 are the two far points, still zero in a
  // newly allocated buffer.
  fresh.FindEdges(5, 0, 0, 0.1f, false);
  EXPECT_EQ(std::vector<float>(fresh.EdgeVertices().begin() + 8, fresh.EdgeVertices().begin() + 16),
            std::vector<float>(8, 0.0f));
}

TEST(VBOEdges, WithoutALightCreasesAreSelectedByThreshold) {
  struct Case {
    std::array<float, 3> light;
    float threshold;
    bool extrude;
    int selected;
  };
  // The light at (5, 0, 0) would select 4 edges, but with neither a threshold nor extrusion the
  // search selects none.
  const Case cases[] = {
      {{999, 999, 999}, 0.75f, false, 12},
      {{999, 0, 0}, 0.75f, false, 12},  // any coordinate of 999 means no light
      {{0, 0, 999}, 0.75f, false, 12},
      {{999, 999, 999}, 0, false, 0},   // nothing asked
      {{5, 0, 0}, 0, false, 0},
      {{999, 999, 999}, 0, true, 12},   // perpendicular faces: |dot| 0 is within a threshold of 0
  };
  CubeVBO cube;
  Prepared(cube);
  for (const Case& c : cases) {
    cube.FindEdges(c.light[0], c.light[1], c.light[2], c.threshold, c.extrude);
    EXPECT_EQ(cube.GetSelectedEdgeCount(), c.selected) << c.light[0] << " " << c.threshold;
  }
}

TEST(VBOEdges, AMissingSecondFaceIsComparedWithFaceZero) {
  CubeVBO cube;
  Prepared(cube);
  cube.AddLooseEdge(0);  // second face -1: clamped to face 0, the same plane
  cube.AddLooseEdge(2);  // clamped to face 0: perpendicular
  // Added directly so that its first face, 40, is beyond the six planes; the second face, 2, is
  // valid.
  VBOEdge wild = CubeVBO::EdgeBetween(0, 2);
  wild.firstFace = 40;
  cube.AddEdge(wild);
  cube.FindEdges(999, 999, 999, 0.75f, false);
  // The twelve cube edges, the loose edge of face 2 and the wild one, which becomes faces 5 and 2,
  // are perpendicular with |dot| 0. The loose edge of face 0 is compared with itself, |dot| 1, and
  // stays out at 0.75.
  EXPECT_EQ(cube.GetSelectedEdgeCount(), 12 + 1 + 1);
  const auto& edges = cube.Edges();
  EXPECT_EQ(edges[12]->secondFace, 0);
  EXPECT_EQ(edges[13]->secondFace, 0);
  EXPECT_EQ(edges[14]->firstFace, 5);  // clamped and written back
  // The limit is inclusive: at 1.0 the edge whose faces share one plane is selected too.
  cube.FindEdges(999, 999, 999, 1.0f, false);
  EXPECT_EQ(cube.GetSelectedEdgeCount(), 15);
}

TEST(VBOFormats, FloatsPerVertexFollowTheInterleavedFormat) {
  // Four colour bytes take the room of one float, so GL_C4UB_V2F is 1 + 2 = 3. The values 0x2A1F
  // and 0x2A2E lie just outside the run of format constants and give 0, as does a format of 0.
  const std::pair<unsigned, int> cases[] = {
      {GL_V2F, 2},         {GL_V3F, 3},          {GL_C4UB_V2F, 3},     {GL_C4UB_V3F, 4},     {GL_C3F_V3F, 6},
      {GL_N3F_V3F, 6},     {GL_C4F_N3F_V3F, 10}, {GL_T2F_V3F, 5},      {GL_T4F_V4F, 8},      {GL_T2F_C4UB_V3F, 6},
      {GL_T2F_C3F_V3F, 8}, {GL_T2F_N3F_V3F, 8},  {GL_T2F_C4F_N3F_V3F, 12}, {GL_T4F_C4F_N3F_V4F, 15},
      {0x2A1F, 0},         {0x2A2E, 0},          {0, 0}};
  for (const auto& [format, floats] : cases) EXPECT_EQ(CVBO::FloatsPerVertex(format), floats) << std::hex << format;
}

// ---- records ----

std::vector<uint8_t> VboRecordBytes(const std::vector<int32_t>& header, const std::vector<VBOEdge>& edges,
                            const std::vector<int32_t>& tail, const std::vector<float>& vertices = {},
                            bool withVertices = false) {
  // Parts go out in the order the reader takes them: header, edges of 32 bytes each, an optional
  // vertex block, then the tail. No part is checked, which lets the tests build records that do
  // not hold together.
  MemoryStream stream;
  Archive ar(stream, Archive::store);
  for (int32_t v : header) ar << LONG(v);
  for (const VBOEdge& e : edges) {
    ar << LONG(e.firstFace) << LONG(e.secondFace);
    for (float f : e.first) ar << f;
    for (float f : e.second) ar << f;
  }
  if (withVertices) {
    // The count is in vertices, not floats: twelve floats are written as 2.
    ar << LONG(int32_t(vertices.size() / 6));
    for (float f : vertices) ar << f;
  }
  for (int32_t v : tail) ar << LONG(v);
  // Whatever the archive still buffers has to reach the stream before its bytes are taken away.
  ar.Flush();
  return stream.Detach();
}

void LoadVboRecord(CVBO& vbo, std::vector<uint8_t> bytes) {
  MemoryStream stream(std::move(bytes));
  Archive ar(stream, Archive::load);
  vbo.Serialize(ar);
}

TEST(VBORecord, EveryVersionReadsWhatItCarries) {
  const std::vector<VBOEdge> edges = {CubeVBO::EdgeBetween(0, 2), CubeVBO::EdgeBetween(1, 5)};
  const std::vector<float> vertices = {0, 0, 1, -1, 2, 3, 0, 1, 0, 4, -5, 6};
  struct Case {
    int32_t version;
    std::vector<int32_t> tail;
    bool vertices;
    bool stripped;
    int32_t mode;
  };
  // Version 1 ends after the edges, version 2 adds vertices, version 3 the stripped flag and
  // version 5 the primitive mode. What a version lacks keeps its default: not stripped, mode 4.
  const Case cases[] = {
      {1, {}, false, false, 4},
      {2, {}, true, false, 4},
      {3, {1}, true, true, 4},
      {4, {1}, true, true, 4},
      {5, {1, 5}, true, true, 5},
      {5, {0, 4}, true, false, 4},
      {3, {2}, true, false, 4},  // only 1 counts as stripped
  };
  for (const Case& c : cases) {
    kesto::CPrimitive owner;
    CubeVBO vbo(&owner, true);
    LoadVboRecord(vbo, VboRecordBytes({c.version, 2}, edges, c.tail, vertices, c.vertices));
    EXPECT_EQ(vbo.GetRecordVersion(), c.version);
    ASSERT_EQ(vbo.Edges().size(), 2u);
    // The second edge is checked because it is read correctly only if the first took exactly its
    // 32 bytes.
    EXPECT_EQ(vbo.Edges()[1]->firstFace, 1);
    EXPECT_EQ(vbo.Edges()[1]->secondFace, 5);
    EXPECT_EQ((std::array<float, 3>{vbo.Edges()[1]->second[0], vbo.Edges()[1]->second[1], vbo.Edges()[1]->second[2]}),
              (std::array<float, 3>{-1, 1, -1}));
    EXPECT_EQ(vbo.GetVertexCount(), c.vertices ? 2 : 0) << c.version;
    EXPECT_EQ(vbo.IsStripped(), c.stripped) << c.version;
    EXPECT_EQ(vbo.GetPrimitiveMode(), c.mode) << c.version;
    // Bounds are stored as minimum and maximum per axis. The positions (-1, 2, 3) and (4, -5, 6)
    // give x from -1 to 4, y from -5 to 2 and z from 3 to 6.
    if (c.vertices) {
      // The extent comes from the positions (the last three floats of each vertex).
      EXPECT_EQ((std::array<float, 6>{owner.localBounds[0], owner.localBounds[1], owner.localBounds[2],
                                      owner.localBounds[3], owner.localBounds[4], owner.localBounds[5]}),
                (std::array<float, 6>{-1, 4, -5, 2, 3, 6}));
    }
  }
}

TEST(VBORecord, WritesAndReadsBackWithAndWithoutVertexData) {
  for (const bool stores : {false, true}) {
    CubeVBO source(nullptr, stores);
    source.Build();
    source.BuildEdgeTable();
    MemoryStream stream;
    {
      Archive ar(stream, Archive::store);
      source.Serialize(ar);
      ar.Flush();
    }
    // Version, edge count, twelve edges of two integers and six floats, an optional count with
    // eight vertices, then the flag and the mode: 400 bytes without vertices and 596 with them.
    const size_t expected = 4 + 4 + 12 * 32 + (stores ? 4 + 8 * 6 * 4 : 0) + 4 + 4;
    EXPECT_EQ(stream.Bytes().size(), expected);
    // The copy needs the same setting as the source, because the record does not say whether a
    // vertex block follows.
    CubeVBO copy(nullptr, stores);
    LoadVboRecord(copy, stream.Detach());
    EXPECT_EQ(copy.Edges().size(), 12u);
    EXPECT_EQ(copy.GetRecordVersion(), 5);
    EXPECT_EQ(copy.Vertices(), stores ? source.Vertices() : std::vector<float>{});
  }
  // The element's switch keeps the vertices out of the record.
  CubeVBO off(nullptr, true);
  off.Build();
  off.SetGeometryInRecord(false);
  MemoryStream stream;
  Archive ar(stream, Archive::store);
  off.Serialize(ar);
  ar.Flush();
  // Four integers remain: the version, an edge count of 0 since no edge table was built, the flag
  // and the mode.
  EXPECT_EQ(stream.Bytes().size(), 16u);
}

TEST(VBORecord, BadRecordsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ArchiveException::Cause cause;
  };
  const std::vector<VBOEdge> one = {CubeVBO::EdgeBetween(0, 2)};
  // A third header value stands where the vertex count is read. Counts are held against the bytes
  // that are left, so a huge one is refused instead of leading to a huge allocation.
  const Case cases[] = {
      {"version 6", VboRecordBytes({6, 0}, {}, {0, 4}), ArchiveException::badSchema},
      {"edge count beyond the bytes", VboRecordBytes({5, 1000000}, one, {0, 4}), ArchiveException::badFormat},
      {"negative edge count", VboRecordBytes({5, -1}, {}, {0, 4}), ArchiveException::badFormat},
      {"vertex count beyond the bytes", VboRecordBytes({5, 0, 100000000}, {}, {0, 4}), ArchiveException::badFormat},
      {"negative vertex count", VboRecordBytes({5, 0, -2}, {}, {0, 4}), ArchiveException::badFormat},
  };
  for (const Case& c : cases) {
    // Vertex storage is on, otherwise the vertex count in the last two cases would be read as the
    // stripped flag.
    CubeVBO vbo(nullptr, true);
    try {
      LoadVboRecord(vbo, c.bytes);
      ADD_FAILURE() << c.what;
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause) << c.what;
    }
  }
  // A truncated record is the archive's end-of-file error.
  std::vector<uint8_t> cut = VboRecordBytes({5, 1}, one, {0, 4});
  // Flag and mode take the last 8 bytes, so cutting 6 leaves the edge whole and ends the data
  // inside the flag.
  cut.resize(cut.size() - 6);
  CubeVBO vbo;
  EXPECT_THROW(LoadVboRecord(vbo, cut), ArchiveException);
}

class VBOUploadTest : public kesto::testing::HostDeviceTest {
protected:
  kesto::testing::EglExtensionsReset extensionsReset;
  void SetUp() override {
    HostDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(kesto::testing::LoadEglExtensions());
    ASSERT_TRUE(GLExtensions().vertexBuffer);
  }
};

TEST_F(VBOUploadTest, UploadFillsAStaticBufferOfTheVertexBytes) {
  CubeVBO cube;
  ASSERT_EQ(cube.Build(), 0);
  const unsigned first = cube.GetBufferName();
  ASSERT_NE(first, 0u);
  auto bind = GLExtensions().Get<PFNGLBINDBUFFERARBPROC>("glBindBufferARB");
  auto parameter = GLExtensions().Get<PFNGLGETBUFFERPARAMETERIVARBPROC>("glGetBufferParameterivARB");
  auto read = GLExtensions().Get<PFNGLGETBUFFERSUBDATAARBPROC>("glGetBufferSubDataARB");
  // The usage query is left out of this check, as the part that needs it is skipped when the
  // function is not there.
  ASSERT_TRUE(bind && read);
  bind(GL_ARRAY_BUFFER_ARB, first);
  // Eight vertices of six floats, the amount Build hands over.
  std::vector<float> back(8 * 6);
  read(GL_ARRAY_BUFFER_ARB, 0, GLsizeiptrARB(back.size() * 4), back.data());
  if (parameter) {
    GLint usage = 0;
    parameter(GL_ARRAY_BUFFER_ARB, GL_BUFFER_USAGE_ARB, &usage);
    EXPECT_EQ(usage, GL_STATIC_DRAW_ARB);
  }
  bind(GL_ARRAY_BUFFER_ARB, 0);
  EXPECT_EQ(back, cube.Vertices());
  cube.Upload();  // a new name replaces the old one
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &bound);
  // Upload has to leave no buffer bound, since a bound one would turn the pointers of later client
  // array calls into offsets.
  EXPECT_EQ(bound, 0);
}

}  // namespace
