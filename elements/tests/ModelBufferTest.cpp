// The 3D model element's vertex buffer on the headless context with the extension table filled: exact
// vertex sharing, generated texture coordinates, face planes and the edge table (also with strips),
// strips and lists drawing the same pixels, the two alpha passes, texture units per layer count, and the
// depth-sorted draw path.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "elements/3DObjectPrimitive.h"
#include "elements/3DObjectVBO.h"
#include "elements/tests/ImageSceneTest.h"
#include "gl_resources/tests/GLResourceTestSupport.h"
#include "outside/velmar2dcg/Dib.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

// Eight corners of a cube of side 1 around the origin, twelve outward-facing triangles.
const std::string kCube =
    "v -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv -0.5 0.5 -0.5\n"
    "v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\n"
    "f 1 4 3\nf 1 3 2\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
    "f 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";

// A grid of n x n quads over x, y in -0.8..0.8, with texture coordinates, facing the viewer.
std::string Grid(int n) {
  std::string text;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const float x = -0.8f + 1.6f * float(i) / float(n), y = -0.8f + 1.6f * float(j) / float(n);
      text += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
      text += "vt " + std::to_string(float(i) / float(n)) + " " + std::to_string(float(j) / float(n)) + "\n";
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
      text += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(b) + "/" + std::to_string(b) + " " +
              std::to_string(c) + "/" + std::to_string(c) + " " + std::to_string(d) + "/" + std::to_string(d) + "\n";
    }
  return text;
}

class ModelBufferTest : public ImageSceneTest {
protected:
  EglExtensionsReset extensionsReset;
  void SetUp() override {
    ImageSceneTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(LoadEglExtensions());
    ASSERT_TRUE(GLExtensions().vertexBuffer && GLExtensions().multitexture);
    Register3DObjectElements();
  }
  void TearDown() override {
    for (CNode* n : nodes) CNode::Release(n);
    nodes.clear();
    ImageSceneTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  C3DObjectPrimitive* AddModel(const std::string& obj, bool strips, const std::string& name = "model") {
    auto* model = static_cast<C3DObjectPrimitive*>(Create3DObjectPrimitive(Write(name + ".obj", obj), strips, false));
    if (!model) return nullptr;
    model->lighting = false;
    model->depthTest = false;
    auto* node = new CNode(model, &scene, true);
    node->AddRef();
    node->SetName(name);
    scene.AddNode(node, nullptr, -1, false);
    model->ResetTransformKeys();
    nodes.push_back(node);
    return model;
  }
  void Frame() {
    scene.UpdateFrame(Kind3DObject, 0, 0, true);
    host->Clear(GL_COLOR_BUFFER_BIT);
    scene.Render(-1, 0, 0, 1);
    host->Finish();
  }
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> out;
    for (int y = 0; y < Height(); y += 3)
      for (int x = 0; x < Width(); x += 3) out.push_back(Gl().ReadPixel(x, y));
    return out;
  }
  uint32_t Rgb(int x, int y) { return Gl().ReadPixel(x, y) >> 8; }
  void SetTransparency(C3DObjectPrimitive* e, double value) {
    e->GetNode()->SetKey(Transparency, 0, value, 0, true);
  }
};

TEST_F(ModelBufferTest, IdenticalCornersAreSharedExactlyAndMissingTextureCoordinatesAreMade) {
  // Two triangles of one quad share two whole corners; a third triangle repeats a position with another
  // texture coordinate, which is a vertex of its own.
  C3DObjectPrimitive* e = AddModel(
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\n"
      "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\nf 1/5 2/2 4/4\n",
      false);
  ASSERT_NE(e, nullptr);
  C3DObjectVBO* vbo = e->GetVBO();
  ASSERT_NE(vbo, nullptr);
  EXPECT_TRUE(vbo->IsBuilt());
  EXPECT_NE(vbo->GetBufferName(), 0u);
  EXPECT_EQ(vbo->GetVertexCount(), 5);
  EXPECT_EQ(vbo->GetFaceCount(), 3);
  const ModelGroup& group = *e->GetModel()->groups.front();
  EXPECT_EQ(group.indices.size(), 9u);
  EXPECT_EQ(group.indices[0], group.indices[3]);
  EXPECT_NE(group.indices[0], group.indices[6]);
  // Extent: x and y 0..1, z 0.
  EXPECT_EQ(e->localBounds[0], 0.0f);
  EXPECT_EQ(e->localBounds[1], 1.0f);
  EXPECT_EQ(e->localBounds[3], 1.0f);

  float almost[8] = {0, 0, 0, 0, 1, 0, 0, 0};
  const int32_t first = vbo->FindOrAddVertex(almost);
  almost[7] = 1e-7f;  // no tolerance
  EXPECT_NE(vbo->FindOrAddVertex(almost), first);
  almost[7] = 0.0f;
  EXPECT_EQ(vbo->FindOrAddVertex(almost), first);

  C3DObjectPrimitive* bare = AddModel(kCube, false, "bare");
  ASSERT_NE(bare, nullptr);
  EXPECT_GT(bare->GetModel()->numtexcoords, 0);
  EXPECT_TRUE(bare->GetVBO()->IsBuilt());
}

TEST_F(ModelBufferTest, PlanesAndTheEdgeTableFollowTheTrianglesAlsoWithStrips) {
  for (bool strips : {false, true}) {
    SCOPED_TRACE(strips);
    C3DObjectPrimitive* e = AddModel(kCube, strips, strips ? "stripped" : "listed");
    ASSERT_NE(e, nullptr);
    C3DObjectVBO* vbo = e->GetVBO();
    ASSERT_NE(vbo, nullptr);
    EXPECT_EQ(vbo->IsStripped(), strips);
    EXPECT_EQ(e->GetModel()->groups.front()->mode, strips ? GL_TRIANGLE_STRIP : GL_TRIANGLES);
    ASSERT_EQ(vbo->BuildPlanes(), S_OK);
    ASSERT_EQ(vbo->BuildEdgeTable(), S_OK);
    ASSERT_EQ(vbo->Planes().size(), 12u);
    // Every face's plane has the centre behind it (outward normals), and d = -0.5.
    for (const CPlane3& p : vbo->Planes()) EXPECT_NEAR(p.d, -0.5f, 1e-6f);
    // 12 cube edges and 6 face diagonals, each between two faces.
    ASSERT_EQ(vbo->Edges().size(), 18u);
    for (const auto& edge : vbo->Edges()) {
      EXPECT_GE(edge->firstFace, 0);
      EXPECT_GE(edge->secondFace, 0);
      EXPECT_NE(edge->firstFace, edge->secondFace);
    }
    EXPECT_EQ(vbo->EdgeVertices().size(), 18u * 16u);
    EXPECT_TRUE(vbo->HasEdgeGeometry());
  }

  // Three faces on one edge: the first face and the last one stay.
  C3DObjectPrimitive* fan = AddModel("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nf 1 2 3\nf 2 1 4\nf 1 2 5\n", false, "fan");
  ASSERT_NE(fan, nullptr);
  ASSERT_EQ(fan->GetVBO()->BuildEdgeTable(), S_OK);
  int shared = 0;
  for (const auto& edge : fan->GetVBO()->Edges())
    if (edge->secondFace != -1) {
      ++shared;
      EXPECT_EQ(edge->firstFace, 0);
      EXPECT_EQ(edge->secondFace, 2);
    }
  EXPECT_EQ(shared, 1);
  EXPECT_EQ(fan->GetVBO()->Edges().size(), 7u);

  // Without a model every preparation fails.
  C3DObjectVBO none(fan, nullptr);
  EXPECT_EQ(none.Build(), E_POINTER);
  EXPECT_EQ(none.BuildPlanes(), E_FAIL);
  EXPECT_EQ(none.BuildEdgeTable(), E_FAIL);
  EXPECT_EQ(none.Draw(0, 0), E_POINTER);
}

TEST_F(ModelBufferTest, StripsAndListsDrawTheSamePixels) {
  std::vector<uint32_t> drawn[2];
  for (bool strips : {false, true}) {
    C3DObjectPrimitive* e = AddModel(Grid(6), strips, strips ? "stripped" : "listed");
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->GetVBO(), nullptr);
    e->GetModel()->materials.front()->diffuse[0] = 1.0f;
    Frame();
    drawn[strips ? 1 : 0] = Pixels();
    e->SetActive(false, false);
  }
  EXPECT_EQ(drawn[0], drawn[1]);
  EXPECT_EQ(Rgb(Width() / 2, Height() / 2) >> 16, 0xFFu);  // the grid's red is drawn
  EXPECT_EQ(Rgb(1, 1), 0u);
}

TEST_F(ModelBufferTest, TranslucentGroupsDrawInTheSecondPassOnlyWhenTheirAlphaIsAboveZero) {
  C3DObjectPrimitive* e = AddModel(Grid(1), false);
  ASSERT_NE(e, nullptr);
  SurfaceLayer& unit = *e->GetModel()->materials.front();
  unit.diffuse[0] = 1.0f, unit.diffuse[1] = 1.0f, unit.diffuse[2] = 1.0f;
  struct Case {
    float materialAlpha;
    double transparency;
    bool drawn;
  };
  // Opaque groups draw in the first pass; the others in the second, only with an alpha above 0.
  for (const Case& c : {Case{0.5f, 0.0, true}, Case{0.5f, 100.0, false}, Case{1.0f, 50.0, true}, Case{0.5f, 50.0, true}}) {
    SCOPED_TRACE(::testing::Message() << c.materialAlpha << " " << c.transparency);
    unit.diffuse[3] = c.materialAlpha;
    SetTransparency(e, c.transparency);
    Frame();
    EXPECT_EQ(Rgb(Width() / 2, Height() / 2) != 0u, c.drawn);
  }
}

TEST_F(ModelBufferTest, EachLayerOfTheMaterialTexturesItsOwnUnit) {
  C3DObjectPrimitive* e = AddModel(Grid(1), false);
  ASSERT_NE(e, nullptr);
  SurfaceLayer& unit = *e->GetModel()->materials.front();
  for (float& c : unit.diffuse) c = 1.0f;
  CDib* yellow = new CDib(MakePicture(8, 8, [](int, int) { return 0xFF00FFFFu; }));
  ASSERT_TRUE(e->SetObjectValue(AttrTexture, 1, yellow, 0));
  Frame();
  EXPECT_EQ(Rgb(Width() / 2, Height() / 2), 0xFFFF00u);
  // A second layer (cyan) on unit 1 modulates the first: green remains.
  CDib* cyan = new CDib(MakePicture(8, 8, [](int, int) { return 0xFFFFFF00u; }));
  ASSERT_TRUE(e->SetObjectValue(AttrTexture, 1, cyan, 1));
  EXPECT_EQ(CountLayers(&unit), 2);
  Frame();
  EXPECT_EQ(Rgb(Width() / 2, Height() / 2), 0x00FF00u);
}

TEST_F(ModelBufferTest, TheDepthSortedPathDrawsTheTreeNearestFirst) {
  // Two overlapping squares, the near one (z 0.5) green, the far one (z -0.5) red: drawn nearest first
  // without a depth test, the far one ends on top where they overlap.
  Write("two.mtl", "newmtl green\nKd 0 1 0\nnewmtl red\nKd 1 0 0\n");
  C3DObjectPrimitive* e = AddModel(
      "mtllib two.mtl\nv -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\n"
      "v -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv -0.5 0.5 -0.5\n"
      "g near\nusemtl green\nf 1 2 3 4\ng far\nusemtl red\nf 5 6 7 8\n",
      false);
  ASSERT_NE(e, nullptr);
  for (auto& unit : e->GetModel()->materials) unit->diffuse[3] = 1.0f;
  EXPECT_EQ(e->BuildDepthSortTree(), 4);
  e->depthSort = true;
  // The sorted draw needs the channel's canvas scene to keep the alternate blend order, which blends
  // front to back (saturating on the destination alpha, cleared to 0): the polygon drawn first stays.
  channel.currentScene = &scene;
  scene.SetRenderingMode(1);
  scene.IsAltBlendMode(true);
  host->ClearColor(0, 0, 0, 0);
  struct Case {
    double z;  // the node's position: the eye at -z in the model's space
    uint32_t seen;
  };
  for (const Case& c : {Case{-3.0, 0x00FF00u}, Case{3.0, 0xFF0000u}}) {
    SCOPED_TRACE(c.z);
    e->GetNode()->SetKey(ZPosition, 0, c.z, 0, true);
    Frame();
    const uint32_t centre = Rgb(Width() / 2, Height() / 2);
    EXPECT_EQ(centre, c.seen) << std::hex << centre;
  }
}

}  // namespace
}  // namespace kesto::testing
