// The 3D character element and its text vertex buffer: naming of typed codes, sticky defaults, mask
// levels, the shape attributes' need of valid geometry, buffer runs and edge table, and the same pixels
// through the display list, immediate drawing and the buffer.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "elements/CharacterPrimitive.h"
#include "elements/tests/ImageSceneTest.h"
#include "outside/quon/QuonEmulator.h"
#include "outside/velmar2dcg/Dib.h"
#include "gl_resources/tests/GLResourceTestSupport.h"
#include "render_device/QuonGL.h"
#include "render_device/VideoTexture.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/PropertyBags.h"
#include "platform/Variant.h"
#include "scene/tests/PropertyBagFakes.h"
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
  // The table pairs each typed code with its expected bytes: 0x4E2D as a wide code gives 2D 4E,
  // while 0x8140 as an ANSI code gives 81 40, so the byte order depends on the wide flag.
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so the check below fails if CharacterName
    // never writes the flag.
    bool flag = !c.wideFlag;
    EXPECT_EQ(CharacterName(c.code, c.wide, &flag), c.bytes) << std::hex << c.code;
    EXPECT_EQ(flag, c.wideFlag) << std::hex << c.code;
  }
}

// Fixture for characters drawn in a real scene. Make builds an element, Add hands it to a scene
// node, Frame draws and Pixels samples the result. Elements given to Add belong to their nodes and
// must not be deleted by the test; those not added are held by the test itself.
class Character3DTest : public ImageSceneTest {
protected:
  EglExtensionsReset extensionsReset;
  void SetUp() override {
    ImageSceneTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it has to be checked here
    // before the GL tables are touched.
    if (HasFatalFailure()) return;
    savedExtensions = GLExtensions();
    ASSERT_TRUE(LoadEglExtensions());
    // Values set on one character carry over to later ones, so each test starts from a reset.
    // Otherwise results would depend on the order in which tests run.
    ResetCharacterDefaults();
    RegisterCharacterElement();
    RegisterElementProperties();
    font = fixtures::MakeFontData("DejaVu Sans");
  }
  void TearDown() override {
    // Gives back the reference that Add took, while the scene and the GL host of the base fixture
    // are still there.
    for (CNode* n : nodes) CNode::Release(n);
    nodes.clear();
    // The sticky values include the last used font, which belongs to this fixture, so they are
    // dropped before that font is freed.
    ResetCharacterDefaults();
    GLExtensions() = savedExtensions;  // the next fixture finds the table as it was
    ImageSceneTest::TearDown();
  }
  // Builds a character with fixed corner settings. The depth is set only when the geometry is
  // valid, because a shape attribute is refused without it; a depth of 0.0 skips the call and
  // leaves the character flat.
  CCharacterPrimitive* Make(uint32_t c, CFontData* f, double depth = 0.2) {
    CornerSettings corners{2, 1, 0.02};
    CharacterRequest request{c, 0, f, &corners, 0};
    auto* e = new CCharacterPrimitive(request);
    if (e->geometryValid && depth != 0.0) e->SetDoubleValue(3, 0, depth);
    return e;
  }
  CCharacterPrimitive* Add(CCharacterPrimitive* e) {
    // Without lighting a part keeps an even colour, which the tests that count or compare colours
    // depend on.
    e->lighting = false;
    auto* node = new CNode(e, &scene, true);
    // A second reference for the fixture, so the node stays valid in the nodes list until it is
    // released there.
    node->AddRef();
    node->SetName("char");
    scene.AddNode(node, nullptr, -1, false);
    e->ResetTransformKeys();
    nodes.push_back(node);
    return e;
  }
  // Draws frame 0: element values first, then a cleared target, then the pass. Finish comes last
  // so that the pixels read afterwards belong to a completed drawing.
  void Frame() {
    scene.UpdateFrame(Kind3DObject, 0, 0, true);
    host->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.Render(-1, 0, 0, 1);
    host->Finish();
  }
  // Samples every second pixel of every second row, about a quarter of the image, always in the
  // same order. Two captures can therefore be compared as plain vectors.
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> out;
    for (int y = 0; y < Height(); y += 2)
      for (int x = 0; x < Width(); x += 2) out.push_back(Gl().ReadPixel(x, y));
    return out;
  }
  // Counts samples that show something. The lowest byte is shifted out first, so 0x000000FF counts
  // as dark and 0x000100FF as lit.
  static int Lit(const std::vector<uint32_t>& p) {
    int n = 0;
    for (uint32_t v : p) n += (v >> 8) != 0;
    return n;
  }
  PropertyBagGuard bags;
  GLExtensionTable savedExtensions;
  // Elements keep this raw pointer, as GetFontData shows. The font lives until the fixture is
  // destroyed, after the test's own elements and the nodes released in TearDown.
  std::unique_ptr<CFontData> font;
  std::vector<CNode*> nodes;
};

TEST_F(Character3DTest, ACharacterBeforeAnyFontHasNoGeometryAndRefusesShapeChanges) {
  // Neither the request nor the defaults name a font, since SetUp has just reset them, so there is
  // no outline to build from.
  CharacterRequest request{'A', 0, nullptr, nullptr, 0};
  CCharacterPrimitive e(request);
  EXPECT_EQ(e.building, 1);
  EXPECT_EQ(e.geometryValid, 0);
  // Starts at -1 so that the 0 expected below must have been written by the call.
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
  // The second argument picks the part: 0 is the whole character, 1 the face, 2 the bevels and 3
  // the sides. Material indices are one lower, so part 2 is material 1.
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
  // The transparency of 40 was set on the face alone, so the bevels of the next character must
  // still be opaque.
  ASSERT_TRUE(next.GetDoubleValue(5, 2, &v));
  EXPECT_NEAR(v, 0, 1e-6);
}

// Level n stands for bit 1 << n, and one level at most is set: level 3 after level 1 gives 8, not
// 10. Toggling the level that is set clears it, and level 0 clears whatever is set instead of
// setting bit 0. Levels outside 0 to 7 are refused.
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
  // No code or font has been given yet, so the element is still under construction until a record
  // is read into it.
  EXPECT_EQ(c->building, 1);
  EXPECT_TRUE(c->Is3DTextElement());
  EXPECT_EQ(c->GetPartCount(), 3);
}

TEST_F(Character3DTest, TextureNamesLeaveOutTheLiveVideoInputAndRepeats) {
  std::unique_ptr<CCharacterPrimitive> e(Make('A', font.get()));
  // The names go straight into the layers without loading anything, so no such file has to exist
  // and the pool is not involved.
  e->object.GetMaterialLayer(0, 0)->textureFileName = "wood.png";
  e->object.GetMaterialLayer(1, 0)->textureFileName = CMeshObject::kVideoInputName;
  e->object.GetMaterialLayer(2, 0)->textureFileName = "wood.png";
  std::vector<std::string> names;
  e->CollectFileNames(&names);
  EXPECT_TRUE(names.empty());  // only an element that embeds its textures names them
  e->embedTextures = 1;
  e->CollectFileNames(&names);
  EXPECT_EQ(names, std::vector<std::string>{"wood.png"});
  e->object.GetMaterialLayer(2, 0)->rgbOrder = false;  // a layer in BGRA order has its own pool key
  names.clear();
  e->CollectFileNames(&names);
  EXPECT_EQ(names, (std::vector<std::string>{"wood.png", std::string("wood.png") + kBgraSuffix}));
  EXPECT_FALSE(e->HasMovieTexture());
  e->object.GetMaterialLayer(2, 0)->textureType = 2;
  EXPECT_TRUE(e->HasMovieTexture());
  e->object.GetMaterialLayer(2, 0)->textureType = 0;
}

// A hand-made mesh: n triangles side by side in z = 0 whose types alternate.
void AlternatingMesh(CCharacterObject& mesh, int n) {
  // One normal shared by all the triangles of a call. A call with n = 0 adds this normal and no
  // triangle.
  mesh.GetNormals()->Add(CSVector(0, 0, 1));
  for (int i = 0; i < n; ++i) {
    const float x = float(i) * 0.1f;
    // Each triangle gets three vertices of its own, even where neighbours touch: triangle 2 uses
    // indices 6, 7 and 8. No edge is shared, so n triangles have 3n edges.
    const int base = mesh.GetVerticies()->GetSize();
    mesh.GetVerticies()->Add(CSVector(x, 0, 0));
    mesh.GetVerticies()->Add(CSVector(x + 0.1f, 0, 0));
    mesh.GetVerticies()->Add(CSVector(x, 0.1f, 0));
    CMeshTriangle t;
    // Types run 0, 1, 0, 1, 0 for five triangles, so no two neighbours can share a run.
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
  // A run covers consecutive triangles of one type. With alternating types each of the five
  // triangles becomes a run of its own, with 15 vertices and 15 edges in total.
  ASSERT_EQ(vbo.Runs().size(), 5u);
  for (const auto& run : vbo.Runs()) EXPECT_EQ(run.triangles, 1);
  EXPECT_EQ(vbo.GetVertexCount(), 15);
  const size_t edges = vbo.Edges().size();
  EXPECT_EQ(edges, 15u);
  EXPECT_EQ(vbo.Planes().size(), 5u);
  // A sixth triangle of the last type joins the last run; flag bit 0 leaves the edges as they were.
  AlternatingMesh(mesh, 0);
  // Copied into a local first, because Add grows the same array and a reference into it could be
  // left dangling. Triangle 4 has type 0, the type of the last run.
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
  // The failed build has already dropped the mesh, so drawing reports the missing pointer instead
  // of using it.
  EXPECT_EQ(none.Draw(), E_POINTER);
}

// At four decimals 0.12345 is 1234.5 steps and goes to 1235. The negative case must mirror it:
// adding a half and taking the floor would give -0.1234. 0.99999 is 9999.9 steps and rounds up to
// exactly 1.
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
  // With the buffer gone and the old lists deleted, the next frame has to compile a new list. The
  // nonzero hostList below confirms that this path was taken.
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
  // Only the number of lit samples is compared here, since the tiny transparency that forces this
  // path may shift colour values slightly.
  EXPECT_EQ(Lit(immediate), Lit(list));
}

TEST_F(Character3DTest, AFlatCharacterDrawsItsOutlineFromTheBufferAndADeepOneDoesNot) {
  CCharacterPrimitive* e = Add(Make('H', font.get(), 0.0));
  ASSERT_EQ(e->geometryValid, 1);
  ASSERT_NE(e->vbo, nullptr);
  // Entries 4 and 5 are the two depth limits of the bounds; equal values mean a flat character,
  // and a depth separates them.
  EXPECT_EQ(e->localBounds[4], e->localBounds[5]);
  EXPECT_GT(e->vbo->GetSelectedEdgeCount(), 0);
  Frame();
  const std::vector<uint32_t> withOutline = Pixels();
  // Moved aside rather than destroyed, so the same buffer can be put back after the frame drawn
  // without it.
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


// ---- texture layers ----

TEST_F(Character3DTest, ALayerIndexOnePastTheLastAppendsAndTwoPastIsRefused) {
  std::unique_ptr<CCharacterPrimitive> e(Make('A', font.get()));
  const std::string wood = Picture("wood.png", 16, 16);
  // Set on the first layer before the second exists, to show that an appended layer takes over its
  // placement.
  e->object.GetMaterial(0)->xOffset = 0.25f;
  LayerTextureRequest r;
  r.material = 0;
  r.fileName = wood;
  r.layerIndex = 1;
  ASSERT_TRUE(e->LoadLayerTexture(r));
  MaterialProperties* added = e->object.GetMaterialLayer(0, 1);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->textureFileName, wood);
  EXPECT_FLOAT_EQ(added->xOffset, 0.25f);  // placed like the first layer
  EXPECT_EQ(pool->PoolSize(), 1u);
  // Layers 0 and 1 exist now, so index 2 would append. Index 3 would leave a gap and must not
  // create a layer at 2 either.
  r.layerIndex = 3;  // two past the last
  EXPECT_FALSE(e->LoadLayerTexture(r));
  EXPECT_EQ(e->object.GetMaterialLayer(0, 2), nullptr);
  EXPECT_EQ(pool->GetTextureInfo(wood, TEX_RGBA | TEX_FLIPPED).width, 16);
  // A file the pool cannot read leaves the layer as it was.
  r.layerIndex = 1;
  r.fileName = folder.File("missing.png");
  EXPECT_FALSE(e->LoadLayerTexture(r));
  EXPECT_EQ(e->object.GetMaterialLayer(0, 1)->textureFileName, wood);
  bool loaded = false;
  ASSERT_TRUE(e->GetLayerBoolAttribute(15, 1, 1, &loaded));
  EXPECT_TRUE(loaded);
  // Out of range materials and layers are refused.
  r.material = 3;
  EXPECT_FALSE(e->LoadLayerTexture(r));
  // The refused loads above must not have kept a reference, or the pool would not be empty after
  // this.
  e.reset();  // the element gives its pool reference back
  EXPECT_EQ(pool->PoolSize(), 0u);
}

TEST_F(Character3DTest, AMovieNameInCapitalsHoldsNoTextureData) {
  std::unique_ptr<CCharacterPrimitive> e(Make('A', font.get()));
  // The type is chosen from the file name's extension, whatever its case. Part 2 is the bevels, so
  // the result is looked up in material 1.
  ASSERT_TRUE(e->SetTextValue(13, 2, folder.File("clip.MOV").c_str(), 0));
  MaterialProperties* bevel = e->object.GetMaterialLayer(1, 0);
  EXPECT_EQ(bevel->textureType, 2);
  EXPECT_EQ(bevel->image, nullptr);
  EXPECT_TRUE(bevel->textureName == nullptr || *bevel->textureName == 0);
  EXPECT_TRUE(e->pooled.empty());
  EXPECT_EQ(pool->PoolSize(), 0u);
  EXPECT_TRUE(e->HasMovieTexture());
  EXPECT_FALSE(e->SetMovieFrame(3));  // no movie is open without the media layer
  // Unlike SetMovieFrame, this succeeds even though no movie is open.
  EXPECT_TRUE(e->SetMediaPlaying(true));
}

TEST_F(Character3DTest, TheTextureNameListKeepsNamesStillInUse) {
  CCharacterPrimitive* e = Add(Make('A', font.get()));
  const std::string wood = Picture("wood.png", 16, 16);
  EXPECT_FALSE(e->SetTextValue(13, 0, "", 0));  // an empty name changes nothing
  ASSERT_TRUE(e->SetTextValue(13, 0, wood.c_str(), 0));  // all three materials
  // Three materials use the file, yet the list names it once, with a comma after each name.
  EXPECT_EQ(e->GetPropertyString(kCharacterTextureNames, -1), wood + ",");
  for (int m = 0; m < 3; ++m) EXPECT_EQ(e->object.GetMaterialLayer(m, 0)->textureType, 1);
  // The live video input goes into the layer but stays out of the list.
  ASSERT_TRUE(e->SetTextValue(13, 1, kVideoInputName, 0));
  EXPECT_EQ(e->object.GetMaterialLayer(0, 0)->textureFileName, kVideoInputName);
  EXPECT_EQ(e->GetPropertyString(kCharacterTextureNames, -1), wood + ",");
  // The sides still use the file after the bevels let it go.
  ASSERT_TRUE(e->SetDoubleValue(21, 2, 0, 0));
  EXPECT_EQ(e->object.GetMaterialLayer(1, 0)->textureFileName, "");
  EXPECT_EQ(e->GetPropertyString(kCharacterTextureNames, -1), wood + ",");
  EXPECT_EQ(pool->PoolSize(), 1u);
  // The face has gone over to the live input and the bevels are cleared, so the sides are the last
  // user. Clearing them removes the name from the list and the texture from the pool.
  ASSERT_TRUE(e->SetDoubleValue(21, 3, 0, 0));
  EXPECT_EQ(e->GetPropertyString(kCharacterTextureNames, -1), "");
  EXPECT_EQ(pool->PoolSize(), 0u);
}

TEST_F(Character3DTest, FaceSpecularFeedsTheColourOfTheNextFace) {
  std::unique_ptr<CCharacterPrimitive> first(Make('A', font.get()));
  ASSERT_TRUE(first->SetDoubleValue(11, 1, double(0x00FF00), 0));
  double v = 0;
  ASSERT_TRUE(first->GetDoubleValue(11, 1, &v, 0));
  EXPECT_EQ(int(v), 0x00FF00);
  // With no font and no corner settings the new character takes the sticky values, where the
  // face's attribute 11 now supplies its attribute 10.
  CharacterRequest request{'B', 0, nullptr, nullptr, 0};
  CCharacterPrimitive next(request);
  ASSERT_TRUE(next.GetDoubleValue(10, 1, &v, 0));
  EXPECT_EQ(int(v), 0x00FF00);
  ASSERT_TRUE(next.GetDoubleValue(10, 2, &v, 0));
  EXPECT_EQ(int(v), 0x808080);  // the bevels keep their own
}

TEST_F(Character3DTest, LayerAttributesReadBackAndDepthIsKeptAsAProperty) {
  RegisterOldRenderProperties();  // where the depth property is known
  CCharacterPrimitive* e = Add(Make('A', font.get()));
  struct Case {
    int32_t id;
    double value;
  } doubles[] = {{6, 30}, {16, 2}, {17, 3}, {18, 0.5}, {19, -0.5}, {20, 45}};
  // Each value is written to the sides and read back there, then read from the face, which must
  // differ. This catches a setter that writes to every part.
  for (const Case& c : doubles) {
    ASSERT_TRUE(e->SetDoubleValue(c.id, 3, c.value, 0)) << c.id;
    double v = 0;
    ASSERT_TRUE(e->GetDoubleValue(c.id, 3, &v, 0)) << c.id;
    EXPECT_NEAR(v, c.value, 1e-4) << c.id;
    ASSERT_TRUE(e->GetDoubleValue(c.id, 1, &v, 0)) << c.id;
    EXPECT_NE(v, c.value) << "the face is not the sides, " << c.id;
  }
  // Written through part 0 and read from part 2, so a write to the whole character must have
  // reached the bevels.
  for (int32_t id : {9, 41, 42}) {
    ASSERT_TRUE(e->SetIntValue(id, 0, id == 9 ? 2 : 0x812F, 0)) << id;
    int32_t v = 0;
    ASSERT_TRUE(e->GetIntValue(id, 2, &v, 0)) << id;
    EXPECT_EQ(v, id == 9 ? 2 : 0x812F) << id;
  }
  for (int32_t id : {7, 8, 12, 23}) {
    ASSERT_TRUE(e->SetFlagValue(id, 2, 1, 0)) << id;
    uint8_t v = 0;
    ASSERT_TRUE(e->GetFlagValue(id, 2, &v, 0)) << id;
    EXPECT_EQ(v, 1) << id;
  }
  std::string text;
  ASSERT_TRUE(e->GetTextValue(37, 2, &text, 0));
  EXPECT_EQ(text, "Bevels");
  ASSERT_TRUE(e->GetTextValue(37, 0, &text, 0));
  EXPECT_EQ(text, "All");
  ASSERT_TRUE(e->GetTextValue(26, 0, &text, 0));
  EXPECT_EQ(text, "DejaVu Sans");
  CharacterAnchors anchors;
  anchors.count = 3;
  ASSERT_TRUE(e->SetObjectValue(33, 1, &anchors, 0));
  CharacterAnchors back;
  // The getter receives the address of a pointer that already points at back, and fills that
  // structure in place.
  void* out = &back;
  ASSERT_TRUE(e->GetObjectValue(33, 1, &out, 0));
  EXPECT_EQ(back.count, 3);
  ASSERT_TRUE(e->SetDoubleValue(3, 0, 0.35, 0));
  Variant depth{0.0};
  ASSERT_TRUE(e->GetProperty(kCharacterDepthProperty, &depth, -1));
  EXPECT_NEAR(depth.R8(), 0.35, 1e-6);
  UnregisterOldRenderProperties();
  // A layer index past the chain answers false for layer attributes.
  EXPECT_FALSE(e->SetDoubleValue(16, 1, 2, 4));
}

TEST_F(Character3DTest, APictureTextureDrawsTheSameFromTheBufferAndImmediately) {
  CCharacterPrimitive* e = Add(Make('H', font.get()));
  ASSERT_NE(e->vbo, nullptr);
  CDib* picture = new CDib();
  ASSERT_TRUE(picture->Create(8, 8));
  for (int i = 0; i < 64; ++i) {
    uint8_t* p = picture->Pixels() + 4 * i;
    p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
  }
  ASSERT_TRUE(e->SetObjectValue(32, 0, picture, 0));  // an anchor picture: the element deletes it
  for (int m = 0; m < 3; ++m) EXPECT_EQ(e->object.GetMaterialLayer(m, 0)->textureType, 4);
  ASSERT_TRUE(e->SetIntValue(9, 0, 0, 0));  // decal
  Frame();
  const std::vector<uint32_t> buffer = Pixels();
  int red = 0;
  for (uint32_t v : buffer) red += (v & 0xFF) > 200 && ((v >> 8) & 0xFF) < 60;
  EXPECT_GT(red, 10);
  e->vbo.reset();
  e->DeleteDisplayLists();
  Frame();
  EXPECT_EQ(Pixels(), buffer);
}

TEST_F(Character3DTest, APooledTextureDrawsThroughTheDisplayListToo) {
  CCharacterPrimitive* e = Add(Make('H', font.get()));
  // Here the texture comes from a file through the pool, unlike the previous test, where the
  // element was handed a picture in memory.
  const std::string red = Picture("red.png", 16, 16, 0xFF0000FFu);
  ASSERT_TRUE(e->SetTextValue(13, 0, red.c_str(), 0));
  ASSERT_TRUE(e->SetIntValue(9, 0, 0, 0));
  Frame();
  const std::vector<uint32_t> buffer = Pixels();
  int lit = 0;
  for (uint32_t v : buffer) lit += (v & 0xFF) > 200 && ((v >> 8) & 0xFF) < 60;
  EXPECT_GT(lit, 10);
  e->vbo.reset();
  e->DeleteDisplayLists();
  Frame();
  EXPECT_NE(e->hostList, 0);
  EXPECT_EQ(Pixels(), buffer);
}

// A character on the emulated Quon board: a face whose first layer is the live video input shows the
// board's live picture (the eight-bar pattern) while the board context is current on the drawing
// thread, and draws in its one colour without it.
TEST_F(Character3DTest, ALiveVideoFaceShowsTheBoardsLivePictureOrItsColourWithoutOne) {
  quon_emulator::Reset();
  auto* board = static_cast<CQuonGL*>(GL(kQuonDevice));
  // Called for its effect, as the dropped result shows: the window device is selected again after
  // each use of the board, before anything is drawn.
  GL(kWindowDevice);
  ASSERT_TRUE(board && board->Present()) << "the emulated board libraries were not loaded";
  int handle = 0;
  void* boards[1] = {&handle};
  void* context = board->CreateContext(1, boards);
  ASSERT_NE(context, nullptr);
  struct Case {
    const char* what;
    bool boardCurrent;
    bool live;
  };
  for (const Case& c : {Case{"no board context", false, false}, Case{"the board's live input", true, true}}) {
    SCOPED_TRACE(c.what);
    board->MakeCurrent(c.boardCurrent ? context : nullptr, nullptr);
    GL(kWindowDevice);
    CCharacterPrimitive* e = Add(Make('H', font.get(), 0.0));
    ASSERT_TRUE(e->SetTextValue(13, 1, kVideoInputName, 0));
    ASSERT_TRUE(e->SetIntValue(9, 0, 0, 0));  // decal
    Frame();
    std::set<uint32_t> colours;
    // Collects the distinct colours of the character and leaves out the black background.
    for (uint32_t v : Pixels())
      if ((v >> 8) != 0) colours.insert(v >> 8);
    ASSERT_FALSE(colours.empty()) << "the character drew";
    // Three colours are enough, because the strokes of the letter cover only parts of the eight
    // bars.
    if (c.live) EXPECT_GE(colours.size(), 3u) << "the bars of the live picture";
    else EXPECT_EQ(colours.size(), 1u) << "the face's colour alone";
    // Takes this character out of the picture, or it would still be drawn in the next case and mix
    // its colours in.
    e->SetActive(false, true);
  }
  EXPECT_FALSE(quon_emulator::JournalOf("glVidTexGetPixelsVLM").empty()) << "the live picture came from the board";
  for (CNode* n : nodes) CNode::Release(n);  // the layers' handles go while the board still exists
  // Emptied so that TearDown does not release the same nodes a second time.
  nodes.clear();
  // The context is taken off the thread before it is deleted.
  board->MakeCurrent(nullptr, nullptr);
  board->DeleteContext(context);
  GL(kWindowDevice);
}

}  // namespace
}  // namespace kesto::testing
