// The scene lights: linked colours, defaults, records, and the GL light state each kind leaves on a
// headless device, read back with glGetLight; a lit element drawn through the scene's own camera.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>

#include "ImageTestSupport.h"
#include "elements/CameraPrimitive.h"
#include "elements/LightPrimitive.h"
#include "elements/SceneObjects.h"
#include "platform/testing/ArchiveBytes.h"
#include "render_device/testing/HostDeviceTest.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/tests/SceneGraphFakes.h"

namespace kesto::testing {
namespace {

// Tests the light elements in two stages: first as bare objects, for colours, flags and stored
// records, then on scene nodes against real GL state. In the second stage values travel one way: a
// key is set at the node's in frame, the frame values are read there, and the light turns them
// into GL calls that the test reads back. Light numbers count from 1, so number n drives
// GL_LIGHT(n-1), while 0 is the global ambient light. The scene must be built after the factory is
// installed and destroyed before it is removed.
TEST(LightColours, LinkedComponentsMoveTogether) {
  // Components 0 and 2 are the linked pair; component 1 changes alone whether or not the link is
  // on. An index of 3 must leave the three colours at their defaults of white, black and white.
  struct Case {
    bool linked;
    int32_t component;
    uint32_t expected[3];
  } cases[] = {
      {true, 0, {0x123456, 0, 0x123456}}, {true, 2, {0x123456, 0, 0x123456}}, {true, 1, {0xFFFFFF, 0x123456, 0xFFFFFF}},
      {false, 0, {0x123456, 0, 0xFFFFFF}}, {false, 2, {0xFFFFFF, 0, 0x123456}}, {true, 3, {0xFFFFFF, 0, 0xFFFFFF}},
  };
  for (const Case& c : cases) {
    CPositionalLightPrimitive light(2);
    light.SetColoursLinked(c.linked);
    light.SetColor(0x123456, c.component);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(light.GetColor(i), c.expected[i]) << c.linked << " " << c.component << " " << i;
  }
}

TEST(LightConstruction, KindsNumbersAndDefaults) {
  // The global light depends on a mark shared by the whole class, so one left by an earlier test
  // could change what IsValidLight returns here.
  CLightPrimitive::ClearGlobalLightMark();
  CGlobalLightPrimitive global;
  CDirectionalLightPrimitive directional(3);
  CPositionalLightPrimitive positional(4);
  CSpotLightPrimitive spot(6);
  struct Case {
    CLightPrimitive* light;
    int32_t type, kind, number;
    uint32_t colour;
    bool active;
  } cases[] = {
      {&global, TypeGlobalLight, 0, 0, 0x808080, false},
      {&directional, TypeDirectionalLight, 1, 3, 0xFFFFFF, true},
      {&positional, TypePositionalLight, 2, 4, 0xFFFFFF, true},
      {&spot, TypeSpotLight, 3, 6, 0xFFFFFF, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.light->GetTypeId(), c.type);
    EXPECT_EQ(c.light->GetKind(), KindLight);
    EXPECT_EQ(c.light->GetLightKind(), c.kind);
    EXPECT_EQ(c.light->GetLightIndex(), c.number);
    EXPECT_EQ(c.light->GetColor(0), c.colour);
    EXPECT_EQ(c.light->GetColor(2), c.colour);
    EXPECT_EQ(c.light->IsActive(), c.active);
    EXPECT_TRUE(c.light->IsEnabled());
    EXPECT_TRUE(c.light->AreColoursLinked());
    EXPECT_TRUE(c.light->IsValidLight());
    EXPECT_FALSE(c.light->SetDefaultLightKeys(false, -1));  // no node
  }
  // Light numbers start at 1 and GL's at 0, so number 6 uses GL_LIGHT5.
  EXPECT_EQ(spot.GLLight(), GLenum(GL_LIGHT5));
}

TEST(LightConstruction, ChangingKindKeepsNumberFlagsAndColours) {
  // The old light gets values that all differ from the defaults, so a field the converting
  // constructor fails to copy shows up as a default in the new spot light.
  CPositionalLightPrimitive old(5);
  old.SetColoursLinked(false);
  old.SetColor(0x010203, 0);
  old.SetColor(0x0A0B0C, 2);
  old.SetEnabled(false);
  CSpotLightPrimitive spot(old);
  EXPECT_EQ(spot.GetTypeId(), TypeSpotLight);
  EXPECT_EQ(spot.GetLightKind(), 3);
  EXPECT_EQ(spot.GetLightIndex(), 5);
  EXPECT_FALSE(spot.IsEnabled());
  EXPECT_FALSE(spot.AreColoursLinked());
  EXPECT_EQ(spot.GetColor(0), 0x010203u);
  EXPECT_EQ(spot.GetColor(2), 0x0A0B0Cu);
}

TEST(LightRecord, ReadBackKeepsKindNumberAndFlagsNotColours) {
  CDirectionalLightPrimitive written(4);
  written.SetEnabled(false);
  written.SetActive(false, false);
  written.SetColoursLinked(false);
  written.SetColor(0x112233, 0);
  const auto bytes = Store([&](Archive& ar) { written.Serialize(ar); });
  // The reading light starts as number 1, enabled, active and linked, the opposite of what was
  // written, so each of these checks passes only if the value came from the record.
  CDirectionalLightPrimitive read(1);
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { read.Serialize(ar); }), 0u);
  EXPECT_EQ(read.GetLightIndex(), 4);
  EXPECT_EQ(read.GetLightKind(), 1);
  EXPECT_FALSE(read.IsEnabled());
  EXPECT_FALSE(read.IsActive());
  EXPECT_FALSE(read.AreColoursLinked());
  EXPECT_EQ(read.GetColor(0), 0xFFFFFFu);  // colours come from the RGBADiffuse keys
}

TEST(LightMarkers, PositionalMarkerGrowsWithTheEyeDistance) {
  FrameValues v{};
  v[XPosition] = 0;
  v[YPosition] = 0;
  v[ZPosition] = 1;
  // The light is at z 1, so these eyes are 2 and 4 away. The radius is 0.02 per unit of distance:
  // 2 gives 0.04 and 4 gives 0.08.
  const double near[3] = {0, 0, 3}, far[3] = {0, 0, 5};
  EXPECT_DOUBLE_EQ(CPositionalLightPrimitive::MarkerRadius(v, near), 0.04);
  EXPECT_DOUBLE_EQ(CPositionalLightPrimitive::MarkerRadius(v, far), 0.08);
}

// Lights on their nodes of a scene with the real cameras and lights, on a headless device.
class LightDevice : public HostDeviceTest {
protected:
  // The factory must be in place before the scene is constructed, because that constructor already
  // makes the global light and light 1. The 64 x 64 raster with square pixels gives the camera an
  // aspect of 1, which the projection check relies on.
  void SetUp() override {
    HostDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    SetSceneObjectFactory(&factory);
    SetImageElementHost(&imageHost);
    // The video format is kept per class, not per object, so a temporary primitive can read it. It
    // is saved here because the next line changes it for every later test too.
    CPrimitive().GetVideoFormat(&savedRaster);
    CPrimitive::KeepVideoFormat(SceneRaster{64, 64, 1, 1});
    scene = std::make_unique<CSceneGraph>(true, nullptr);
    channel.currentScene = scene.get();
    scene->SetChannel(&channel);
  }
  // The scene goes first, while the factory, image host and raster its elements were made with are
  // still installed; the base class takes the device down last.
  void TearDown() override {
    scene.reset();
    CPrimitive::KeepVideoFormat(savedRaster);
    SetImageElementHost(nullptr);
    SetSceneObjectFactory(nullptr);
    HostDeviceTest::TearDown();
  }
  // A light of the class on its own node of the scene, its default keys set.
  template <class Light>
  Light* Add(int32_t number) {
    auto* light = new Light(number);
    auto* node = new CNode(light, scene.get(), true);
    node->SetName("Test Light");
    // The light must know its node before SetDefaultLightKeys runs, since without one that call
    // returns false and sets no keys.
    light->SetNode(node);
    EXPECT_GE(scene->AddNode(node, nullptr, -1, false), 0);
    light->SetDefaultLightKeys(false, -1);
    return light;
  }
  // Writes at the in frame, the same frame Apply reads, so a second call for the same parameter
  // replaces the value. A failed ASSERT here leaves only this helper, not the test that called it.
  void Key(CLightPrimitive* light, int32_t param, double value) {
    ASSERT_TRUE(light->GetNode()->SetKey(param, light->GetNode()->GetInFrame(), value, ModeDefault, true));
  }
  // Takes the keyed values at the in frame and hands them to the light, which sets its GL state.
  // Keys have no effect on GL until this is called.
  void Apply(CLightPrimitive* light) {
    FrameValuesRef v = light->GetNode()->GetFrameValues(light->GetNode()->GetInFrame(), 0, false);
    ASSERT_TRUE(bool(v));
    light->SetFrameValues(v.get());
  }
  std::array<GLfloat, 4> Get(GLenum light, GLenum name) {
    // The -9 fill exposes a query that writes nothing. Single-valued names such as GL_SPOT_CUTOFF
    // fill only element 0, so the other three stay at -9.
    std::array<GLfloat, 4> out{-9, -9, -9, -9};
    host->Finish();
    glGetLightfv(light, name, out.data());
    return out;
  }

  CSceneObjectFactory factory;
  TestImageHost imageHost;
  FakeSceneChannel channel;
  SceneRaster savedRaster;
  std::unique_ptr<CSceneGraph> scene;
};

TEST_F(LightDevice, SpotLightTakesCutOffExponentAndDirectionFromItsKeys) {
  auto* spot = Add<CSpotLightPrimitive>(2);
  // An unrotated spot points down -z. Turning it 90 degrees about x gives +y, and about y gives
  // -x; a turn about z alone changes nothing. The last case fixes the order: z turns first and
  // leaves -z as it is, then x gives +y, whereas x before z would end at -x.
  struct Case {
    double focus, shine, rx, ry, rz;
    float direction[3];
  } cases[] = {
      {30, 10, 0, 0, 0, {0, 0, -1}}, {30, 10, 0, 0, 90, {0, 0, -1}}, {60, 2, 90, 0, 0, {0, 1, 0}},
      {45, 0, 0, 90, 0, {-1, 0, 0}}, {45, 0, 90, 0, 90, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    // All five keys are written for each case, so none inherits a value from the case before.
    Key(spot, Focus, c.focus);
    Key(spot, Shine, c.shine);
    Key(spot, XRotation, c.rx);
    Key(spot, YRotation, c.ry);
    Key(spot, ZRotation, c.rz);
    // GL transforms a light's position and spot direction by the modelview matrix current when
    // they are set. With the identity loaded, the values read back are those of the keys.
    host->MatrixMode(GL_MODELVIEW);
    host->LoadIdentity();
    Apply(spot);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_FLOAT_EQ(Get(GL_LIGHT1, GL_SPOT_CUTOFF)[0], float(c.focus));
    EXPECT_FLOAT_EQ(Get(GL_LIGHT1, GL_SPOT_EXPONENT)[0], float(c.shine));
    const auto d = Get(GL_LIGHT1, GL_SPOT_DIRECTION);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(d[size_t(i)], c.direction[i], 1e-5) << c.rx << c.ry << c.rz << " " << i;
    const auto p = Get(GL_LIGHT1, GL_POSITION);
    // No position key is set here, so 1.14 is the default z. The w of 1 marks a positioned light
    // rather than a direction.
    EXPECT_FLOAT_EQ(p[2], 1.14f);
    EXPECT_FLOAT_EQ(p[3], 1.0f);
  }
}

TEST_F(LightDevice, PositionalLightIsAPointLightAndADisabledOneSetsNothingElse) {
  auto* light = Add<CPositionalLightPrimitive>(3);
  Key(light, XPosition, 0.5);
  Key(light, RGBADiffuse, double(0x4080C0));
  Apply(light);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
  // In GL a cut-off of 180 means no cone at all, and an exponent of 0 means no falloff towards the
  // edge.
  EXPECT_FLOAT_EQ(Get(GL_LIGHT2, GL_SPOT_CUTOFF)[0], 180.0f);
  EXPECT_FLOAT_EQ(Get(GL_LIGHT2, GL_SPOT_EXPONENT)[0], 0.0f);
  EXPECT_FLOAT_EQ(Get(GL_LIGHT2, GL_POSITION)[0], 0.5f);
  const auto diffuse = Get(GL_LIGHT2, GL_DIFFUSE);
  EXPECT_FLOAT_EQ(diffuse[0], float(0xC0) / 255.0f);  // red is the low byte
  EXPECT_FLOAT_EQ(diffuse[2], float(0x40) / 255.0f);
  EXPECT_FLOAT_EQ(diffuse[3], 0.4f);
  // Only the diffuse colour was keyed, yet specular takes the same four values, including the
  // alpha of 0.4. Ambient stays black, with an alpha of 1.
  EXPECT_EQ(Get(GL_LIGHT2, GL_SPECULAR), diffuse);
  EXPECT_EQ(Get(GL_LIGHT2, GL_AMBIENT), (std::array<GLfloat, 4>{0, 0, 0, 1}));

  // The position changes together with the switch-off. GL still reading 0.5 shows that a light
  // that is off disables its GL light and returns before sending the new position.
  Key(light, XPosition, 0.9);
  light->SetLightOff(true);
  Apply(light);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
  EXPECT_FLOAT_EQ(Get(GL_LIGHT2, GL_POSITION)[0], 0.5f);
}

TEST_F(LightDevice, DirectionalLightShinesAlongItsRotatedAxis) {
  auto* light = Add<CDirectionalLightPrimitive>(4);
  Key(light, YRotation, 90);
  host->MatrixMode(GL_MODELVIEW);
  host->LoadIdentity();
  Apply(light);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT3));
  // GL's position for a directional light points towards the source, so it is the opposite of the
  // way the light shines. The spot with the same rotation reads (-1, 0, 0).
  const auto p = Get(GL_LIGHT3, GL_POSITION);
  // It comes from the rotated +z, (1, 0, 0), and is a direction (w 0).
  EXPECT_NEAR(p[0], 1.0f, 1e-5);
  EXPECT_NEAR(p[2], 0.0f, 1e-5);
  EXPECT_EQ(p[3], 0.0f);
}

TEST_F(LightDevice, GlobalLightSetsTheAmbientAndClearsItWhenNotDrawn) {
  CPrimitive* global = scene->GetGlobalLightElement();
  ASSERT_NE(global, nullptr);
  auto* light = dynamic_cast<CGlobalLightPrimitive*>(global);
  ASSERT_NE(light, nullptr);
  Apply(light);
  std::array<GLfloat, 4> ambient{};
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient.data());
  EXPECT_FLOAT_EQ(ambient[0], float(0x80) / 255.0f);
  EXPECT_FLOAT_EQ(ambient[3], 0.4f);
  // EndDraw must write zeros to all four components. GL's own initial ambient is 0.2 grey, so
  // leaving the state alone or restoring that default would fail.
  light->EndDraw();
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient.data());
  EXPECT_EQ(ambient, (std::array<GLfloat, 4>{0, 0, 0, 0}));
}

TEST_F(LightDevice, NewSceneHasGlobalLightAndAHiddenGreyLightOne) {
  CNode* global = scene->GetLightNode(0);
  CNode* first = scene->GetLightNode(1);
  ASSERT_NE(global, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(global->GetName(), "Global Light");
  EXPECT_EQ(first->GetName(), "Light 1");
  auto* light = dynamic_cast<CPositionalLightPrimitive*>(first->GetPrimitive());
  ASSERT_NE(light, nullptr);
  EXPECT_FALSE(light->IsActive());
  // The scene gives light 1 its own grey instead of the class default of white, and the
  // RGBADiffuse key below must hold the same colour.
  EXPECT_EQ(light->GetColor(0), 0xD8D8D8u);
  FrameValuesRef v = first->GetFrameValues(first->GetInFrame(), 0, false);
  ASSERT_TRUE(bool(v));
  EXPECT_EQ((*v)[RGBADiffuse], double(0xD8D8D8));
  EXPECT_DOUBLE_EQ((*v)[ZPosition], 1.14);
  // A second global light is refused while the current channel's scene holds the first.
  {
    CGlobalLightPrimitive unseen;
    EXPECT_TRUE(unseen.IsValidLight());  // no current channel shows a scene
  }
  CGlobalLightPrimitive again;  // the mark went with the light before
  // Refusal depends on the current channel, which is set only around this one constructor and
  // cleared at once so later tests don't see it. The refused light also ignores the node passed to
  // it.
  SceneDrawSettings::SetCurrentChannel(&channel);
  CGlobalLightPrimitive refused(scene->GetLightNode(0));
  SceneDrawSettings::SetCurrentChannel(nullptr);
  EXPECT_FALSE(refused.IsValidLight());
  EXPECT_EQ(refused.GetNode(), nullptr);
  EXPECT_EQ(scene->CreateLight(0), global);  // the scene keeps its own
}

TEST_F(LightDevice, LitElementDrawnThroughTheSceneCamera) {
  host->ClearColor(0, 0, 0, 1);
  host->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Cameras, then lights, take the frame's values: the scene's own view, projection and lights.
  scene->UpdateFrame(KindCamera, 0, 0, true);
  // Lights must follow the camera, because GL fixes a light's eye position with the modelview
  // matrix the camera has just set. In the other order the z below would not include the camera's
  // 1.2.
  scene->UpdateFrame(KindLight, 0, 0, true);
  // Light 1 is inactive in a new scene and still lights it: the active flag does not switch off
  // its GL light.
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  const auto diffuse = Get(GL_LIGHT0, GL_DIFFUSE);
  EXPECT_FLOAT_EQ(diffuse[0], float(0xD8) / 255.0f);
  // The camera stands back by 1.2: the light's eye position is 1.14 - 1.2.
  EXPECT_NEAR(Get(GL_LIGHT0, GL_POSITION)[2], 1.14f - 1.2f, 1e-5);
  std::array<double, 16> projection{};
  host->GetDoublev(GL_PROJECTION_MATRIX, projection.data());
  EXPECT_NEAR(projection[0], 1.0 / std::tan(22.5 * M_PI / 180.0), 1e-6);  // 45 degrees, aspect 1

  // A white, lit square facing the light, at z -1 of the scene.
  host->Enable(GL_LIGHTING, nullptr);
  host->Enable(GL_DEPTH_TEST, nullptr);
  const GLfloat white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
  host->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  host->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
  // The light's specular colour equals its diffuse one, so a material with specular would add a
  // highlight and push the centre above 0xD8.
  host->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  const GLfloat normal[3] = {0, 0, 1};
  host->Begin(GL_QUADS);
  host->Normal3fv(normal);
  // The square is 1 + 1.2 = 2.2 from the eye, so its half width projects to 0.2 * 2.414 / 2.2,
  // about 0.22 of the half view. It covers the centre and leaves pixel (1, 1) black.
  host->Vertex3f(-0.2f, -0.2f, -1);
  host->Vertex3f(0.2f, -0.2f, -1);
  host->Vertex3f(0.2f, 0.2f, -1);
  host->Vertex3f(-0.2f, 0.2f, -1);
  host->End();
  host->Disable(GL_LIGHTING, nullptr);
  host->Finish();
  // ReadPixel has red in the top byte and alpha in the lowest, unlike the colour keys, where red
  // is the low byte. The shift drops alpha.
  const uint32_t centre = Gl().ReadPixel(32, 32) >> 8;
  const uint32_t corner = Gl().ReadPixel(1, 1) >> 8;
  EXPECT_EQ(corner, 0u);
  // Diffuse 0xD8 on white, plus the global ambient that a black material ignores.
  EXPECT_NEAR(double(centre >> 16), double(0xD8), 3.0);
  // Red equal to blue shows the grey light has not tinted the white square.
  EXPECT_EQ(centre >> 16, centre & 0xFF);
}

}  // namespace
}  // namespace kesto::testing
