// Edge rays: when they draw, their key channels and their record.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "GLResourceTestSupport.h"
#include "gl_resources/buffers/VBO.h"
#include "gl_resources/effects/EdgeRays.h"
#include "gl_resources/effects/KeyedObjectEffect.h"
#include "gl_resources/effects/SketchEffect.h"
#include "gl_resources/shaders/GLSLProgram.h"
#include "platform/Archive.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/SceneObjectFactory.h"

namespace {

using kesto::CNode;
using kesto::CObjectEffect;
using kesto::CPrimitive;
using kesto::gl::CEdgeRays;

// Answers the current frame from a plain field, so a test chooses the frame at which keys are set
// and evaluated.
class FramedElement : public CPrimitive {
public:
  int32_t GetCurrentFrame() override { return frame; }
  int32_t frame = 0;
};

class EdgeRaysTest : public ::testing::Test {
protected:
  void SetUp() override {
    element = new FramedElement;
    node = new CNode(element, nullptr, true);
    // Balances the Release in TearDown. The element takes ownership of the effect below, so the
    // raw pointer in rays is only for access.
    node->AddRef();
    rays = new CEdgeRays(element);
    element->AddObjectEffect(std::unique_ptr<CObjectEffect>(rays));
  }
  void TearDown() override { CNode::Release(node); }
  // Sets the live colour and opacity, then keys them at the given frame. Group 0 records both;
  // group 1 records the colour alone, and the alpha passed in then stays out of the record.
  void Key(int32_t frame, int group, float grey, float alpha) {
    element->frame = frame;
    rays->m_fRed = rays->m_fGreen = rays->m_fBlue = grey;
    rays->m_fAlpha = alpha;
    rays->SetKeyFrame(group);
  }
  // Evaluation overwrites the live colour and opacity, so values set by an earlier Key are gone
  // afterwards.
  void At(int32_t frame) {
    element->frame = frame;
    rays->EvaluateKeyFrames();
  }
  FramedElement* element = nullptr;
  CNode* node = nullptr;
  CEdgeRays* rays = nullptr;
};

TEST_F(EdgeRaysTest, NothingIsDrawnWithoutAPositionalLight) {
  Key(0, 0, 1.0f, 0.5f);
  // The counter is static and carries over from other tests, so only its difference means
  // anything.
  const int quads = CEdgeRays::DrawnQuads();
  rays->PostRenderPass();  // no scene, no light, no vertex buffer
  EXPECT_EQ(CEdgeRays::DrawnQuads(), quads);
}

TEST_F(EdgeRaysTest, ColourOnlyKeysKeepTheOpacity) {
  Key(0, 0, 0.0f, 0.4f);
  Key(20, 1, 1.0f, 0.9f);
  const auto records = rays->Records();
  // -999 marks a channel that has no key in this record.
  EXPECT_FLOAT_EQ(records.at(20).alpha, -999.0f);
  // Frame 10 is halfway between the records at 0 and 20, so red is 0.5. The opacity passes over
  // the marked record and stays at 0.4, although 0.9 was the live value when the second key was
  // set.
  At(10);
  EXPECT_NEAR(rays->m_fRed, 0.5f, 1e-5);
  EXPECT_FLOAT_EQ(rays->m_fAlpha, 0.4f);
  At(40);
  EXPECT_FLOAT_EQ(rays->m_fRed, 1.0f);  // constant after the last record
}

TEST_F(EdgeRaysTest, ExtrapolatesBeforeTheFirstRecordAndCountsFrameZeroFromTheInFrame) {
  Key(10, 0, 0.2f, 0.1f);
  Key(20, 0, 0.4f, 0.1f);
  // Red climbs 0.2 in 10 frames, so ten frames before the first record it is 0.2 - 0.2 = 0. With
  // no earlier record, the previous key frame is the first one, 10.
  At(0);
  EXPECT_NEAR(rays->m_fRed, 0.0f, 1e-5);
  EXPECT_EQ(rays->PreviousKeyFrame(), 10);

  // A record at frame 0 interpolates from the node's in-frame.
  CEdgeRays other(element);
  other.SetRecords({{0, {0.0f, 0.0f, 0.0f, 0.0f, 0}}, {10, {1.0f, 1.0f, 1.0f, 1.0f, 10}}});
  // Only the starting point moves to the in-frame; the divisor stays 10. Counted from frame 0 the
  // result would be 0.9.
  node->SetInFrame(4, false);
  element->frame = 9;
  other.EvaluateKeyFrames();
  EXPECT_NEAR(other.m_fRed, 0.5f, 1e-5);  // (9 - 4) / 10
}

TEST_F(EdgeRaysTest, TheRecordRoundTrips) {
  Key(3, 0, 0.3f, 0.6f);
  Key(8, 1, 0.7f, 0.6f);
  kesto::MemoryStream stream;
  {
    kesto::Archive ar(stream, kesto::Archive::store);
    rays->Serialize(ar);
  }
  // 16 bytes hold the live colour and opacity, 4 the number of records, and each record takes 20:
  // four floats and its frame.
  EXPECT_EQ(stream.Bytes().size(), 16u + 4u + 2u * 20u);
  CEdgeRays copy(nullptr);
  kesto::MemoryStream in(stream.Bytes());
  kesto::Archive ar(in, kesto::Archive::load);
  copy.Serialize(ar);
  const auto keys = copy.Records();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FLOAT_EQ(keys.at(3).alpha, 0.6f);
  EXPECT_FLOAT_EQ(keys.at(8).red, 0.7f);
  EXPECT_FLOAT_EQ(keys.at(8).alpha, -999.0f);
  // The live colour travels in the record too; 0.7 is what the last Key left in it.
  EXPECT_FLOAT_EQ(copy.m_fRed, 0.7f);
}

TEST_F(EdgeRaysTest, TheLightColourFlagIsStoredAndOlderRecordsReadWithoutIt) {
  Key(3, 0, 0.3f, 0.6f);
  auto store = [&] {
    kesto::MemoryStream stream;
    {
      kesto::Archive ar(stream, kesto::Archive::store);
      rays->Serialize(ar);
    }
    return stream.Bytes();
  };
  const auto plain = store();
  rays->m_bUseLightColor = true;
  const auto withLight = store();
  EXPECT_EQ(plain.size(), 16u + 4u + 20u);
  // The flag costs 8 bytes and is written only when it is set, so a record without it has the same
  // size as an older one.
  EXPECT_EQ(withLight.size(), plain.size() + 8u);
  CEdgeRays copy(nullptr);
  // Both records are read into the same object, the flagged one first. Reading the plain one must
  // therefore switch the flag off again, and must replace the key records and not add to them,
  // since the count stays 1.
  for (const auto* bytes : {&withLight, &plain}) {
    kesto::MemoryStream in(*bytes);
    kesto::Archive ar(in, kesto::Archive::load);
    copy.Serialize(ar);
    EXPECT_EQ(copy.m_bUseLightColor, bytes == &withLight);
    ASSERT_EQ(copy.Records().size(), 1u);
    EXPECT_FLOAT_EQ(copy.Records().at(3).alpha, 0.6f);
  }
}

TEST_F(EdgeRaysTest, TheEffectTakesItsKeysOffTheTrackWhenItGoes) {
  Key(0, 0, 0.5f, 0.5f);
  Key(12, 1, 0.7f, 0.5f);
  EXPECT_EQ(kesto::gl::EffectTrackKeys(element).size(), 2u);
  // Removal hands the ownership back, and the reset destroys the effect, so rays dangles from here
  // on.
  std::unique_ptr<CObjectEffect> removed = element->RemoveObjectEffect(rays);
  removed.reset();
  EXPECT_TRUE(kesto::gl::EffectTrackKeys(element).empty());
}

// A cube of side 2 around the origin: six faces, twelve edges naming the lower-numbered face first.
class RaysCube : public CVBO {
public:
  RaysCube() : CVBO(nullptr) {}
  HRESULT Build() override { return 0; }
  HRESULT Draw() override { return 0; }
  HRESULT BuildPlanes() override {
    const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<kesto::CPlane3> planes(6);
    // Faces are numbered by axis, two to each, the positive side first. With normals pointing
    // outwards and -1 as the last term, a point in front of a face gives a positive value: x = 5
    // against the +x face gives 5 - 1 = 4.
    for (int f = 0; f < 6; ++f) planes[size_t(f)] = {normals[f][0], normals[f][1], normals[f][2], -1.0f};
    SetPlanes(std::move(planes));
    return 0;
  }
  HRESULT BuildEdgeTable() override {
    // Six faces form 15 pairs; the three opposite pairs {0, 1}, {2, 3} and {4, 5} share no edge,
    // which leaves twelve.
    const int pairs[12][2] = {{0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}, {1, 3},
                              {1, 4}, {1, 5}, {2, 4}, {2, 5}, {3, 4}, {3, 5}};
    // Clearing first keeps a repeated build from adding the twelve edges again.
    ClearEdges();
    for (const auto& pair : pairs) {
      VBOEdge edge;
      float a[3] = {0, 0, 0};
      a[pair[0] / 2] = pair[0] % 2 ? -1.0f : 1.0f;
      a[pair[1] / 2] = pair[1] % 2 ? -1.0f : 1.0f;
      // The two faces fix one coordinate each, and the edge runs from -1 to 1 along the third
      // axis. For {0, 3} the fixed ones are x = 1 and y = -1, free is 3 - 0 - 1 = 2, and the edge
      // goes from (1, -1, -1) to (1, -1, 1).
      const int free = 3 - pair[0] / 2 - pair[1] / 2;
      std::copy(a, a + 3, edge.first);
      std::copy(a, a + 3, edge.second);
      edge.first[free] = -1;
      edge.second[free] = 1;
      edge.firstFace = pair[0];
      edge.secondFace = pair[1];
      AddEdge(edge);
    }
    AllocateEdgeVertices();
    return 0;
  }
  int GetFaceCount() override { return 6; }
};

// The lookup is a plain function pointer, so the fixture passes its cube through this global.
// Elements of other types, such as the lights, get no buffer.
RaysCube* g_cube = nullptr;
CVBO* CubeOf(CPrimitive* element) { return element && element->GetTypeId() == kesto::TypeWavefront ? g_cube : nullptr; }

// A light of the scene: kind 2 is positional.
class TestLight : public CPrimitive, public kesto::ILightElement {
public:
  explicit TestLight(int32_t lightKind) : m_kind(lightKind) {
    kind = kesto::KindLight;
    // The type stays positional whatever light kind is passed, so a test with another kind depends
    // on GetLightKind alone.
    typeId = kesto::TypePositionalLight;
  }
  int32_t GetLightIndex() const override { return 1; }
  int32_t GetLightKind() const override { return m_kind; }
  void SetLightOff(bool) override {}
  void SwitchOff() override {}
  bool IsValidLight() const override { return true; }

private:
  int32_t m_kind;
};

// The cube 5 units in front of the eye under a perspective view, with a light in a scene.
class EdgeRaysDrawTest : public kesto::testing::HostDeviceTest {
protected:
  kesto::testing::EglExtensionsReset extensionsReset;
  int Width() const override { return 256; }
  int Height() const override { return 256; }
  void SetUp() override {
    HostDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    g_cube = &cube;
    kesto::gl::SetElementVertexBufferLookup(&CubeOf);
    scene = std::make_unique<kesto::CSceneGraph>(false, nullptr);
    element = new FramedElement;
    element->typeId = kesto::TypeWavefront;
    element->kind = kesto::Kind3DObject;
    auto* node = new CNode(element, nullptr, true);
    for (int32_t p : {kesto::XScale, kesto::YScale, kesto::ZScale}) node->SetKey(p, 0, 1.0, kesto::ModeLinear, true);
    // The node's position repeats the placement in the modelview matrix below. The two must agree,
    // or a light placed through its node would not stand where the drawn cube expects it.
    node->SetKey(kesto::ZPosition, 0, -5.0, kesto::ModeLinear, true);
    scene->AddNode(node, nullptr, -1, false);
    // Indices 0, 5, 10 and 15 are the diagonal of the matrix; index 14 is the z translation in
    // OpenGL's column order.
    for (int i = 0; i < 16; ++i) element->modelview[i] = (i % 5 == 0) ? 1.0 : 0.0;
    element->modelview[14] = -5.0;
    rays = new CEdgeRays(element);
    element->AddObjectEffect(std::unique_ptr<CObjectEffect>(rays));
    rays->m_fRed = 1.0f;
    rays->m_fGreen = rays->m_fBlue = 0.0f;
    rays->m_fAlpha = 0.8f;
    rays->SetKeyFrame(0);
  }
  void TearDown() override {
    // The scene goes before the device is torn down, while the vertex buffer lookup is still in
    // place.
    scene.reset();
    kesto::gl::SetElementVertexBufferLookup(nullptr);
    g_cube = nullptr;
    HostDeviceTest::TearDown();
  }
  void AddLight(int32_t lightKind, double x, double y, double z) {
    auto* node = new CNode(new TestLight(lightKind), nullptr, true);
    node->SetKey(kesto::XPosition, 0, x, kesto::ModeLinear, true);
    node->SetKey(kesto::YPosition, 0, y, kesto::ModeLinear, true);
    node->SetKey(kesto::ZPosition, 0, z, kesto::ModeLinear, true);
    scene->AddNode(node, nullptr, -1, false);
  }
  // Draws the rays over black and reads the middle row back.
  std::vector<std::array<unsigned char, 4>> DrawRow() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane reaches 0.1 to each side at distance 0.1, so the view is 90 degrees wide. At
    // depth 5 the window's edge lies at x = 5.
    glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Blending off and culling on are set on purpose, so that a test can tell whether the effect
    // gave both back after drawing.
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    rays->m_pTarget = element;
    rays->PostRenderPass();
    std::vector<std::array<unsigned char, 4>> row(256);
    glReadPixels(0, 128, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    // Errors stay recorded until they are read, so this also covers the GL calls made by the
    // effect.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return row;
  }
  RaysCube cube;
  std::unique_ptr<kesto::CSceneGraph> scene;
  FramedElement* element = nullptr;
  CEdgeRays* rays = nullptr;
};

TEST_F(EdgeRaysDrawTest, RaysStreamAwayFromAPositionalLightFadingAndTheStateIsGivenBack) {
  // Seen from the cube's centre the light is at (5, 0, 0). It is in front of the +x face alone (5
  // - 1 = 4) and behind the others, for example 0 - 1 = -1 for +y. The silhouette is where a lit
  // face meets an unlit one: the four edges that name face 0.
  AddLight(2, 5.0, 0.0, -5.0);  // to the right of the cube, in eye space
  const int quads = CEdgeRays::DrawnQuads();
  const auto row = DrawRow();
  // The four silhouette edges of the lit +x face.
  EXPECT_EQ(CEdgeRays::DrawnQuads() - quads, 4);
  // The cube spans 77..179 on this row; the rays run left from its right side, fading, and nothing
  // lies to the right of the light's side of the cube.
  EXPECT_GT(row[60][0], 0);
  // Column 60 is nearer to the cube than column 5, so it must be the brighter one.
  EXPECT_GT(row[60][0], row[5][0]);
  EXPECT_EQ(row[20][1], 0);
  EXPECT_EQ(row[230][0], 0);
  // Blending, lighting, depth writes and culling are as they were.
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  // glClear obeys the depth mask, so a mask left off would also spoil the depth clear of the next
  // DrawRow.
  GLboolean depthWrites = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  EXPECT_TRUE(depthWrites);
}

TEST_F(EdgeRaysDrawTest, UseLightColorDrawsTheRaysInTheLightsColour) {
  AddLight(2, 5.0, 0.0, -5.0);
  // The light shows green (a packed colour, red in the low byte); the rays' own colour is red.
  CNode* light = scene->GetNextLightNode(nullptr, 2);
  ASSERT_NE(light, nullptr);
  light->SetKey(kesto::RGBADiffuse, 0, double(0x00FF00), kesto::ModeDefault, true);
  rays->m_bUseLightColor = true;
  const auto lit = DrawRow();
  EXPECT_GT(lit[60][1], 0);
  // No red at all shows that the light's colour replaces the rays' own and is not mixed with it.
  EXPECT_EQ(lit[60][0], 0);
  rays->m_bUseLightColor = false;
  // DrawRow clears the window first, so nothing of the green drawing is left to be read here.
  const auto own = DrawRow();
  EXPECT_GT(own[60][0], 0);
  EXPECT_EQ(own[60][1], 0);
}

TEST_F(EdgeRaysDrawTest, ALightThatIsNotPositionalDrawsNothing) {
  // The same position as in the drawing test, so the light's kind is the only reason for the
  // missing rays.
  AddLight(1, 5.0, 0.0, -5.0);
  const int quads = CEdgeRays::DrawnQuads();
  const auto row = DrawRow();
  EXPECT_EQ(CEdgeRays::DrawnQuads(), quads);
  EXPECT_EQ(row[60][0], 0);
}

TEST_F(EdgeRaysDrawTest, ASketchDrawsCreasesByItsDetail) {
  auto* sketch = new kesto::gl::CSketchEffect(element);
  element->AddObjectEffect(std::unique_ptr<CObjectEffect>(sketch));
  sketch->m_nFirstKeyFrame = 0;
  struct Case {
    float detail;
    int lines;
  };
  // The cube's faces meet at right angles: any detail above 0 takes all twelve edges, 0 none.
  for (const Case c : {Case{1.0f, 24}, Case{0.5f, 24}, Case{0.0f, 0}}) {
    sketch->m_fDetail = c.detail;
    const int before = kesto::gl::CSketchEffect::DrawnLines();
    sketch->m_pTarget = element;
    // The sketch draws its lines here, with no BeginRender needed before it.
    sketch->EndRender();
    EXPECT_EQ(kesto::gl::CSketchEffect::DrawnLines() - before, c.lines) << c.detail;
  }
  // Line offset and line width must be back at the OpenGL defaults, off and 1.
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_LINE));
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_FLOAT_EQ(width, 1.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(EdgeRaysTest, ASketchTurnsItsOwnersLightingOffUntilItGoes) {
  element->lighting = true;
  auto* sketch = new kesto::gl::CSketchEffect(element);
  element->AddObjectEffect(std::unique_ptr<CObjectEffect>(sketch));
  EXPECT_FALSE(element->lighting);
  element->lighting = false;  // changed in between
  // The removed effect comes back by ownership and is destroyed at once, which is what switches
  // the lighting on again.
  element->RemoveObjectEffect(sketch).reset();
  EXPECT_TRUE(element->lighting);
}

TEST_F(EdgeRaysTest, OneMessageWithColourAndDetailChangedKeysOnlyTheColour) {
  auto* sketch = new kesto::gl::CSketchEffect(element);
  element->AddObjectEffect(std::unique_ptr<CObjectEffect>(sketch));
  sketch->m_nFirstKeyFrame = 0;
  element->frame = 6;
  kesto::gl::CSketchEffectDlg dlg(sketch);
  EXPECT_TRUE(dlg.UpdateControls());
  // The starting colour is a grey of 0.2, and 0.2 * 255 = 51.
  EXPECT_EQ(dlg.Colour(), RGB(51, 51, 51));
  dlg.SetDetail(0.5);
  dlg.SetColour(RGB(255, 0, 0));
  dlg.SetLineWidth(3);
  // Three changes go out in one message. The colour is keyed at the element's frame 6, the detail
  // channel stays marked with -999, and the line width goes straight to the sketch without a key.
  EXPECT_TRUE(dlg.OnMessage(false));
  auto records = sketch->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FLOAT_EQ(records.at(6).red, 1.0f);
  EXPECT_FLOAT_EQ(records.at(6).detail, -999.0f);
  EXPECT_EQ(sketch->m_nLineWidth, 3);
  // Only the detail now: a detail key joins the record.
  dlg.SetDetail(0.25);
  // The frame is still 6, so the detail fills the marked channel of the existing record.
  dlg.OnMessage(false);
  records = sketch->Records();
  EXPECT_FLOAT_EQ(records.at(6).detail, 0.25f);
  // The record: the line width is not stored.
  kesto::MemoryStream stream;
  {
    kesto::Archive ar(stream, kesto::Archive::store);
    sketch->Serialize(ar);
  }
  kesto::gl::CSketchEffect copy(nullptr);
  kesto::MemoryStream in(stream.Bytes());
  kesto::Archive ar(in, kesto::Archive::load);
  copy.Serialize(ar);
  // The sketch was at width 3, so 1 is the new object's own default and not a value read from the
  // stream.
  EXPECT_EQ(copy.m_nLineWidth, 1);
  EXPECT_FLOAT_EQ(copy.Records().at(6).red, 1.0f);
}

TEST_F(EdgeRaysDrawTest, TheShadowCasterShadesWithItsProgramAndNoise) {
  // The shader calls come from extensions, so their entry points must be loaded before Initialize.
  ASSERT_TRUE(kesto::testing::LoadEglExtensions());
  // A local that is never handed to the element, so it is destroyed at the end of the test body,
  // before TearDown ends the device.
  kesto::gl::CStencilShadowCaster caster(element);
  ASSERT_TRUE(caster.Initialize());
  EXPECT_NE(caster.NoiseTexture(), 0u);
  caster.m_pTarget = element;
  caster.BeginRender();
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_NE(program, 0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_3D));
  EXPECT_EQ(element->texturesOn, 0) << "the element's own textures are off while it draws";
  // Undoes what BeginRender set: the program, 3D texturing and the element's own textures, as the
  // checks below require.
  caster.EndRender();
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_3D));
  EXPECT_EQ(element->texturesOn, 1);
}

}  // namespace
