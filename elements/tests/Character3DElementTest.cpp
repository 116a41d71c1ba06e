// The 3D character element and its text vertex buffer: naming of typed codes, sticky defaults, mask
// levels, the shape attributes' need of valid geometry, buffer runs and edge table, and the same pixels
// through the display list, immediate drawing and the buffer.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "elements/CharacterPrimitive.h"
#include "elements/tests/ImageSceneTest.h"
#include "gl_resources/tests/GLResourceTestSupport.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text_geometry/tests/OutlineFixtures.h"

namespace kesto::testing {
namespace {

TEST(CharacterNaming, TypedCodesBecomeNameBytesAndWideFlag) {
  struct Case {
    uint32_t code;
    bool wide;
    std::string bytes;
    bool wideFlag;
  } cases[] = {
      {0x4E2D, true, std::string("\x2D\x4E", 2), true},     // a wide code, low byte first
      {0x4100, true, "A", true},                            // a wide code with an empty low byte
      {0x8140, false, std::string("\x81\x40", 2), false},   // a double-byte ANSI code, high byte first
      {'A', false, "A", false},
      {0xE9, false, std::string("\xE9", 1), false},
  };
  for (const Case& c : cases) {
    bool flag = !c.wideFlag;
    EXPECT_EQ(CharacterName(c.code, c.wide, &flag), c.bytes) << std::hex << c.code;
    EXPECT_EQ(flag, c.wideFlag) << std::hex << c.code;
  }
}

class Character3DTest : public ImageSceneTest {
protected:
  void SetUp() override {
    ImageSceneTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(LoadEglExtensions());
    ResetCharacterDefaults();
    RegisterCharacterElement();
    font = fixtures::MakeFontData("DejaVu Sans");
  }
  void TearDown() override {
    for (CNode* n : nodes) CNode::Release(n);
    nodes.clear();
    ResetCharacterDefaults();
    ImageSceneTest::TearDown();
  }
  CCharacterPrimitive* Make(uint32_t c, CFontData* f, double depth = 0.2) {
    CornerSettings corners{2, 1, 0.02};
    CharacterRequest request{c, 0, f, &corners, 0};
    auto* e = new CCharacterPrimitive(request);
    if (e->geometryValid && depth != 0.0) e->SetDoubleValue(3, 0, depth);
    return e;
  }
  CCharacterPrimitive* Add(CCharacterPrimitive* e) {
    e->lighting = false;
    auto* node = new CNode(e, &scene, true);
    node->AddRef();
    node->SetName("char");
    scene.AddNode(node, nullptr, -1, false);
    e->ResetTransformKeys();
    nodes.push_back(node);
    return e;
  }
  void Frame() {
    scene.UpdateFrame(Kind3DObject, 0, 0, true);
    host->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.Render(-1, 0, 0, 1);
    host->Finish();
  }
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> out;
    for (int y = 0; y < Height(); y += 2)
      for (int x = 0; x < Width(); x += 2) out.push_back(Gl().ReadPixel(x, y));
    return out;
  }
  static int Lit(const std::vector<uint32_t>& p) {
    int n = 0;
    for (uint32_t v : p) n += (v >> 8) != 0;
    return n;
  }
  std::unique_ptr<CFontData> font;
  std::vector<CNode*> nodes;
};

TEST_F(Character3DTest, ACharacterBeforeAnyFontHasNoGeometryAndRefusesShapeChanges) {
  CharacterRequest request{'A', 0, nullptr, nullptr, 0};
  CCharacterPrimitive e(request);
  EXPECT_EQ(e.building, 1);
  EXPECT_EQ(e.geometryValid, 0);
  int32_t polygons = -1;
  ASSERT_TRUE(e.GetIntValue(25, 0, &polygons));
  EXPECT_EQ(polygons, 0);
  EXPECT_FALSE(e.SetDoubleValue(2, 0, 1));  // a shape attribute needs valid geometry
  EXPECT_EQ(e.object.GetTriangles()->GetSize(), 0);
}

TEST_F(Character3DTest, StickyDefaultsCarryToTheNextCharacter) {
  std::unique_ptr<CCharacterPrimitive> first(Make('A', font.get()));
  ASSERT_EQ(first->geometryValid, 1);
  EXPECT_GT(first->triangleCount, 0);
  EXPECT_GT(first->bspPolygons, 0);
  ASSERT_TRUE(first->SetDoubleValue(2, 0, 0));     // square corners
  ASSERT_TRUE(first->SetDoubleValue(4, 2, 20));    // bevel shininess
  ASSERT_TRUE(first->SetDoubleValue(5, 1, 40));    // face transparency
  ASSERT_TRUE(first->SetDoubleValue(10, 3, 0x0000FF));  // red sides
  // No font and no corner settings: the last used font and the sticky values.
  CharacterRequest request{'B', 0, nullptr, nullptr, 0};
  CCharacterPrimitive next(request);
  EXPECT_EQ(next.geometryValid, 1);
  EXPECT_EQ(next.GetFontData(), font.get());
  EXPECT_EQ(next.object.GetCornerStyle(), 0);
  double v = 0;
  ASSERT_TRUE(next.GetDoubleValue(4, 2, &v));
  EXPECT_FLOAT_EQ(v, 20);
  ASSERT_TRUE(next.GetDoubleValue(5, 1, &v));
  EXPECT_NEAR(v, 40, 1e-4);
  ASSERT_TRUE(next.GetDoubleValue(10, 3, &v));
  EXPECT_EQ(int(v), 0xFF);
  ASSERT_TRUE(next.GetDoubleValue(5, 2, &v));
  EXPECT_NEAR(v, 0, 1e-6);
}

TEST_F(Character3DTest, MaskLevelsToggle) {
  std::unique_ptr<CCharacterPrimitive> e(Make('A', font.get()));
  EXPECT_TRUE(e->ToggleMaskLevel(1));
  EXPECT_EQ(e->maskBits, 2);
  EXPECT_TRUE(e->ToggleMaskLevel(3));
  EXPECT_EQ(e->maskBits, 8);
  EXPECT_TRUE(e->ToggleMaskLevel(3));
  EXPECT_EQ(e->maskBits, 0);
  EXPECT_TRUE(e->ToggleMaskLevel(7));
  EXPECT_EQ(e->maskBits, 128);
  EXPECT_TRUE(e->ToggleMaskLevel(0));
  EXPECT_EQ(e->maskBits, 0);
  EXPECT_FALSE(e->ToggleMaskLevel(8));
  EXPECT_FALSE(e->ToggleMaskLevel(-1));
}

TEST_F(Character3DTest, TheFactoryMakesAnEmptyCharacterForRecords) {
  std::unique_ptr<CPrimitive> e(CreateElement(TypeCharacter3D));
  auto* c = dynamic_cast<CCharacterPrimitive*>(e.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->building, 1);
  EXPECT_TRUE(c->Is3DTextElement());
  EXPECT_EQ(c->GetPartCount(), 3);
}

TEST_F(Character3DTest, TextureNamesLeaveOutTheLiveVideoInputAndRepeats) {
  std::unique_ptr<CCharacterPrimitive> e(Make('A', font.get()));
  e->object.GetMaterialLayer(0, 0)->textureFileName = "wood.png";
  e->object.GetMaterialLayer(1, 0)->textureFileName = CMeshObject::kVideoInputName;
  e->object.GetMaterialLayer(2, 0)->textureFileName = "wood.png";
  std::vector<std::string> names;
  e->CollectFileNames(&names);
  EXPECT_EQ(names, std::vector<std::string>{"wood.png"});
  EXPECT_FALSE(e->HasMovieTexture());
  e->object.GetMaterialLayer(2, 0)->textureType = 2;
  EXPECT_TRUE(e->HasMovieTexture());
  e->object.GetMaterialLayer(2, 0)->textureType = 0;
}

// A hand-made mesh: n triangles side by side in z = 0 whose types alternate.
void AlternatingMesh(CCharacterObject& mesh, int n) {
  mesh.GetNormals()->Add(CSVector(0, 0, 1));
  for (int i = 0; i < n; ++i) {
    const float x = float(i) * 0.1f;
    const int base = mesh.GetVerticies()->GetSize();
    mesh.GetVerticies()->Add(CSVector(x, 0, 0));
    mesh.GetVerticies()->Add(CSVector(x + 0.1f, 0, 0));
    mesh.GetVerticies()->Add(CSVector(x, 0.1f, 0));
    CMeshTriangle t;
    t.m_type = uint16_t(i % 2);
    t.m_drawMode = 0;
    for (int k = 0; k < 3; ++k) {
      t.m_vertices[k] = uint16_t(base + k);
      t.m_vertexNormals[k] = 0;
    }
    mesh.GetTriangles()->Add(t);
  }
}

TEST_F(Character3DTest, BufferRunsFollowTriangleTypesAndFlagBitZeroKeepsTheEdgeTable) {
  CCharacterPrimitive owner;
  CCharacterObject mesh;
  AlternatingMesh(mesh, 5);
  C3DTextVBO vbo(&owner, &owner, &mesh);
  ASSERT_EQ(vbo.GetMesh(), &mesh);
  ASSERT_EQ(vbo.Build(0), S_OK);
  ASSERT_EQ(vbo.Runs().size(), 5u);
  for (const auto& run : vbo.Runs()) EXPECT_EQ(run.triangles, 1);
  EXPECT_EQ(vbo.GetVertexCount(), 15);
  const size_t edges = vbo.Edges().size();
  EXPECT_EQ(edges, 15u);
  EXPECT_EQ(vbo.Planes().size(), 5u);
  // A sixth triangle of the last type joins the last run; flag bit 0 leaves the edges as they were.
  AlternatingMesh(mesh, 0);
  CMeshTriangle extra = (*mesh.GetTriangles())[4];
  mesh.GetTriangles()->Add(extra);
  ASSERT_EQ(vbo.Build(1), S_OK);
  EXPECT_EQ(vbo.Runs().size(), 5u);
  EXPECT_EQ(vbo.Runs().back().triangles, 2);
  EXPECT_EQ(vbo.Edges().size(), edges);
  // An empty mesh fails and drops the mesh.
  CCharacterObject empty;
  C3DTextVBO none(&owner, &owner, &empty);
  EXPECT_EQ(none.Build(0), E_FAIL);
  EXPECT_EQ(none.GetMesh(), nullptr);
  EXPECT_EQ(none.Draw(), E_POINTER);
}

TEST(TextBufferNormals, RoundToFourDecimalsHalfAwayFromZero) {
  EXPECT_FLOAT_EQ(C3DTextVBO::RoundNormal(0.12345f), 0.1235f);
  EXPECT_FLOAT_EQ(C3DTextVBO::RoundNormal(-0.12345f), -0.1235f);
  EXPECT_FLOAT_EQ(C3DTextVBO::RoundNormal(0.99999f), 1.0f);
}

TEST_F(Character3DTest, DisplayListImmediateAndBufferDrawTheSamePixels) {
  CCharacterPrimitive* e = Add(Make('H', font.get()));
  ASSERT_EQ(e->geometryValid, 1);
  ASSERT_NE(e->vbo, nullptr);
  Frame();
  const std::vector<uint32_t> buffer = Pixels();
  EXPECT_GT(Lit(buffer), 10);
  e->vbo.reset();
  e->DeleteDisplayLists();
  Frame();  // compiles the list and draws through it
  EXPECT_NE(e->hostList, 0);
  const std::vector<uint32_t> list = Pixels();
  e->DeleteDisplayLists();
  e->SetIntValue(24, 0, 0);
  e->GetNode()->SetKey(Transparency, 0, 0.0001, 0, true);  // any transparency draws immediately
  Frame();
  const std::vector<uint32_t> immediate = Pixels();
  EXPECT_EQ(list, buffer);
  EXPECT_EQ(Lit(immediate), Lit(list));
}

TEST_F(Character3DTest, AFlatCharacterDrawsItsOutlineFromTheBufferAndADeepOneDoesNot) {
  CCharacterPrimitive* e = Add(Make('H', font.get(), 0.0));
  ASSERT_EQ(e->geometryValid, 1);
  ASSERT_NE(e->vbo, nullptr);
  EXPECT_EQ(e->localBounds[4], e->localBounds[5]);
  EXPECT_GT(e->vbo->GetSelectedEdgeCount(), 0);
  Frame();
  const std::vector<uint32_t> withOutline = Pixels();
  auto vbo = std::move(e->vbo);
  e->DeleteDisplayLists();
  Frame();
  const std::vector<uint32_t> withoutOutline = Pixels();
  EXPECT_NE(withOutline, withoutOutline);
  e->vbo = std::move(vbo);
  ASSERT_TRUE(e->SetDoubleValue(3, 0, 0.2));  // deep: the buffer draws what the list draws
  ASSERT_NE(e->vbo, nullptr);
  EXPECT_LT(e->localBounds[4], e->localBounds[5]);
  Frame();
  const std::vector<uint32_t> deepBuffer = Pixels();
  auto deep = std::move(e->vbo);
  e->DeleteDisplayLists();
  Frame();
  EXPECT_EQ(Pixels(), deepBuffer);
  e->vbo = std::move(deep);
}

}  // namespace
}  // namespace kesto::testing
