// The scene cameras: the distance-offset rule, the flipped test, their records of every version, and
// the view and projection they load on a headless device, also when a scene's channel draws.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ImageTestSupport.h"
#include "elements/CameraPrimitive.h"
#include "scene/DefaultProjection.h"
#include "elements/SceneObjects.h"
#include "platform/testing/ArchiveBytes.h"
#include "render_device/testing/HostDeviceTest.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/tests/SceneGraphFakes.h"

namespace kesto::testing {
namespace {

// A channel view whose viewport index and mode the test sets.
class ViewStateHost : public TestImageHost {
public:
  // Reads the fields afresh on each call, so a test can change index or mode between two steps and
  // the next query sees the new value. It reports success for any primitive, so the camera under
  // test never meets a host without a view state.
  bool GetViewState(const CPrimitive*, int32_t& i, int32_t& m, double e[3]) const override {
    i = index;
    m = mode;
    for (int k = 0; k < 3; ++k) e[k] = eye[k];
    return true;
  }
  // Tests below rely on two effects: the distance offset is applied for index 0 but not for index
  // 1, and mode 4 makes the camera inactive while mode 0 leaves it active.
  int32_t index = 0, mode = 0;
  double eye[3] = {0, 0, 0};
};

// The steps run in order on one camera, because the answer depends on the state left by the step
// before. Angles up to 45 switch the offset on, 45.0000002 and 50 switch it off, and angles above
// 65 keep what was there: 90 gives false after 50 but true after 30. Reordering the rows changes
// the expected values.
TEST(CameraFieldOfView, DistanceOffsetFollowsTheThresholds) {
  struct Step {
    double degrees;
    bool offset;
  } steps[] = {{30, true},  {50, false}, {90, false}, {30, true},       {90, true},        {45, true},
               {45.0000002, false},      {64.9, false}, {65, false},   {65.0000002, false}, {20, true},
               {65.0000002, true},       {1000, true}};
  // The offset is already on before any field of view is set.
  CPerspectiveCameraPrimitive camera;
  EXPECT_TRUE(camera.HasDistanceOffset());
  for (const Step& s : steps) {
    camera.SetFieldOfView(s.degrees);
    EXPECT_EQ(camera.HasDistanceOffset(), s.offset) << s.degrees;
    EXPECT_EQ(camera.GetFieldOfView(), s.degrees);
  }
  // The same angles never switch the offset on for the orthographic camera, not even 20 or 30.
  COrthographicCameraPrimitive flat;
  for (const Step& s : steps) {
    flat.SetFieldOfView(s.degrees);
    EXPECT_FALSE(flat.HasDistanceOffset()) << s.degrees;
  }
}

TEST(CameraConstruction, KindsAsBuilt) {
  CPerspectiveCameraPrimitive p;
  COrthographicCameraPrimitive o;
  EXPECT_EQ(p.GetTypeId(), TypePerspectiveCamera);
  EXPECT_EQ(o.GetTypeId(), TypeOrthoCamera);
  // The casts give both pointers one type, which the braced list needs to deduce its element type.
  for (CCameraPrimitive* c : {static_cast<CCameraPrimitive*>(&p), static_cast<CCameraPrimitive*>(&o)}) {
    EXPECT_EQ(c->GetKind(), KindCamera);
    EXPECT_FLOAT_EQ(c->GetNearPlane(), 0.01f);
    EXPECT_FLOAT_EQ(c->GetFarPlane(), 100.0f);
    // -1 cannot be a real ratio; it stands until a projection is applied, after which a 64 by 32
    // raster gives 2.
    EXPECT_EQ(c->GetAspect(), -1.0f);
    EXPECT_EQ(c->GetCameraType(), 0);
    EXPECT_FALSE(c->SetDefaultKeys());  // no node
    // Without a node there are no rotation keys to read, and the answer is then false.
    EXPECT_FALSE(c->IsFlipped(0, 0));
  }
  EXPECT_EQ(p.GetFieldOfView(), 45.0);
  EXPECT_EQ(o.GetFieldOfView(), 0.0);
}

// A scene with the real cameras and lights, seen through a channel that shows it.
class CameraScene : public ::testing::Test {
protected:
  // The factory and the host go in before the graph is constructed, since the graph builds its
  // default camera right there. The raster is shared by all primitives, so the previous one is
  // saved first; 64 by 32 with square pixels gives the aspect of 2 that the tests expect.
  void SetUp() override {
    SetSceneObjectFactory(&factory);
    SetImageElementHost(&viewHost);
    CPrimitive().GetVideoFormat(&savedRaster);
    CPrimitive::KeepVideoFormat(SceneRaster{64, 32, 1, 1});
    scene = std::make_unique<CSceneGraph>(true, nullptr);
    channel.currentScene = scene.get();
    scene->SetChannel(&channel);
  }
  // The scene is destroyed first, while the factory, host and raster it was built with are still
  // in place. The hooks are then cleared because they point at members of this fixture, which is
  // about to go away.
  void TearDown() override {
    scene.reset();
    CPrimitive::KeepVideoFormat(savedRaster);
    SetImageElementHost(nullptr);
    SetSceneObjectFactory(nullptr);
  }
  CCameraPrimitive* Camera() { return dynamic_cast<CCameraPrimitive*>(scene->GetCameraElement()); }
  // Sets a key at frame 0. A failed ASSERT here returns from this helper only, so the calling test
  // records the failure and carries on.
  void Key(int32_t param, double value) { ASSERT_TRUE(scene->GetCameraNode()->SetKey(param, 0, value, ModeDefault, true)); }

  CSceneObjectFactory factory;
  ViewStateHost viewHost;
  FakeSceneChannel channel;
  SceneRaster savedRaster;
  // Declared last so that it is also destroyed first, ahead of the channel and the factory it
  // refers to.
  std::unique_ptr<CSceneGraph> scene;
};

TEST_F(CameraScene, DefaultSceneHasAPerspectiveCameraWithItsKeys) {
  CCameraPrimitive* camera = Camera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetTypeId(), TypePerspectiveCamera);
  EXPECT_EQ(scene->GetCameraNode()->GetName(), "Camera");
  FrameValuesRef v = scene->GetCameraNode()->GetFrameValues(0, 0, false);
  ASSERT_TRUE(bool(v));
  EXPECT_EQ((*v)[Focus], 45.0);
  EXPECT_EQ((*v)[ZPosition], 0.0);
  EXPECT_DOUBLE_EQ(camera->DisplayAspect(), 2.0);
  // Only the mode differs between the two checks, so it alone decides whether the camera is
  // active.
  viewHost.mode = 4;
  EXPECT_FALSE(camera->IsActive());
  viewHost.mode = 0;
  EXPECT_TRUE(camera->IsActive());
}

// A rotation faces back when it lies between 90 and 270 degrees after whole turns are removed: 451
// counts as 91 and -180 as 180. Two such rotations cancel, so 180 with 180 is not flipped. The
// limits themselves do not count, and 90.9 is not yet past the limit while 91 is.
TEST_F(CameraScene, FlippedWhenExactlyOneRotationFacesBack) {
  struct Case {
    double x, y;
    bool flipped;
  } cases[] = {{180, 0, true},  {180, 180, false}, {90, 0, false},  {91, 0, true},   {269, 0, true},
               {270, 0, false}, {-180, 0, true},   {451, 0, true},  {0, 200, true},  {90.9, 0, false},
               {-91, -91, false}, {720, 0, false}};
  for (const Case& c : cases) {
    Key(XRotation, c.x);
    Key(YRotation, c.y);
    EXPECT_EQ(Camera()->IsFlipped(0, 0), c.flipped) << c.x << ", " << c.y;
  }
}

// The camera's fields after the base element record, in the form of a record version.
std::vector<uint8_t> CameraRecord(int32_t version, int32_t projection, double fov, int32_t offset, float n, float f,
                                  int32_t type, const std::string& target, int32_t word0 = 7, int32_t word1 = -3) {
  // A default camera supplies the base part. The qualified call below bypasses the virtual
  // Serialize, so no camera fields are written before the ones listed here.
  CPerspectiveCameraPrimitive base;
  return Store([&](Archive& ar) {
    base.CPrimitive::Serialize(ar);
    ar << LONG(version) << LONG(projection) << LONG(word0) << LONG(word1) << fov;
    // Each version only appends to the one before: 3 adds the offset, 4 the two planes, 5 the type
    // and the target name. A version 6 record therefore has the same layout as version 5 and
    // differs only in its number.
    if (version >= 3) ar << LONG(offset);
    if (version >= 4) ar << n << f;
    if (version >= 5) ar << LONG(type) << target;
  });
}

TEST(CameraRecordVersions, EveryVersionReadsWithItsDefaults) {
  struct Case {
    // Versions 1 and 2 hold no offset and read as off, although a field of view of 33.5 set
    // through SetFieldOfView would switch it on. The reader must not derive the flag from the
    // angle.
    int32_t version;
    bool offset;
    float n, f;
    int32_t type;
    std::string target;
  } cases[] = {
      {1, false, 0.01f, 100.0f, 0, ""},    {2, false, 0.01f, 100.0f, 0, ""},
      {3, true, 0.01f, 100.0f, 0, ""},     {4, true, 0.5f, 250.0f, 0, ""},
      {5, true, 0.5f, 250.0f, 1, "Aim"},   {6, true, 0.5f, 250.0f, 1, "Aim"},  // newer reads as 5
  };
  for (const Case& c : cases) {
    const auto bytes = CameraRecord(c.version, 1, 33.5, 1, 0.5f, 250.0f, 1, "Aim");
    CPerspectiveCameraPrimitive camera;
    // Starts from the opposite of the expected value, so the check passes only if reading really
    // assigns the flag, also for versions that do not store it.
    camera.SetDistanceOffset(!c.offset);
    EXPECT_EQ(Load(bytes, [&](Archive& ar) { camera.Serialize(ar); }), 0u) << c.version;
    int32_t projection = -1, type = -1, words[2] = {0, 0};
    double fov = 0;
    float n = 0, f = 0;
    camera.GetSettings(&projection, &type, words, &fov, &n, &f);
    EXPECT_EQ(projection, 1) << c.version;
    EXPECT_EQ(words[0], 7) << c.version;
    EXPECT_EQ(words[1], -3) << c.version;
    EXPECT_EQ(fov, 33.5) << c.version;
    EXPECT_EQ(camera.HasDistanceOffset(), c.offset) << c.version;
    EXPECT_FLOAT_EQ(n, c.n) << c.version;
    EXPECT_FLOAT_EQ(f, c.f) << c.version;
    EXPECT_EQ(type, c.type) << c.version;
    EXPECT_EQ(camera.GetTargetName(), c.target) << c.version;
  }
}

TEST(CameraRecordVersions, TargetNameLongerThanTheRecordIsBadFormat) {
  auto bytes = CameraRecord(5, 1, 30, 1, 0.25f, 100.0f, 1, "Aim");
  // The record ends with the length byte and the three letters of "Aim", so the length is the
  // fourth byte from the end. 0xFE claims 254 characters where 3 remain.
  bytes[bytes.size() - 4] = 0xFE;  // the name's one-byte length, now past the bytes left
  CPerspectiveCameraPrimitive camera;
  EXPECT_EQ(CauseOf(bytes, [&](Archive& ar) { camera.Serialize(ar); }), ArchiveException::badFormat);
}

// Version 5 is written when there is a target name or a nonzero camera type; otherwise the record
// stays at version 4. The last step clears the name but sets type 1, which still needs version 5,
// with an empty name.
TEST(CameraRecordVersions, WritesVersionFourUnlessATargetIsNamed) {
  CPerspectiveCameraPrimitive camera;
  camera.SetFieldOfView(30);
  camera.SetNearPlane(0.25f);
  const auto plain = Store([&](Archive& ar) { camera.Serialize(ar); });
  EXPECT_EQ(plain, CameraRecord(4, 1, 30, 1, 0.25f, 100.0f, 0, "", 0, 0));
  camera.SetTargetName("Aim");
  const auto named = Store([&](Archive& ar) { camera.Serialize(ar); });
  auto expected = CameraRecord(5, 1, 30, 1, 0.25f, 100.0f, 0, "Aim", 0, 0);
  EXPECT_EQ(named, expected);
  camera.SetTargetName("");
  camera.SetCameraType(1);
  EXPECT_EQ(Store([&](Archive& ar) { camera.Serialize(ar); }), CameraRecord(5, 1, 30, 1, 0.25f, 100.0f, 1, "", 0, 0));

  CPerspectiveCameraPrimitive read;
  EXPECT_EQ(Load(named, [&](Archive& ar) { read.Serialize(ar); }), 0u);
  EXPECT_EQ(read.GetTargetName(), "Aim");
  EXPECT_FLOAT_EQ(read.GetNearPlane(), 0.25f);
}

// The same scene drawn into a headless context.
class CameraDevice : public HostDeviceTest {
protected:
  void SetUp() override {
    HostDeviceTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before a scene is built without a device.
    if (HasFatalFailure()) return;
    SetSceneObjectFactory(&factory);
    SetImageElementHost(&viewHost);
    CPrimitive().GetVideoFormat(&savedRaster);
    CPrimitive::KeepVideoFormat(SceneRaster{64, 32, 1, 1});
    scene = std::make_unique<CSceneGraph>(true, nullptr);
    channel.currentScene = scene.get();
    scene->SetChannel(&channel);
  }
  // Undoes SetUp in reverse: the scene goes while the device still exists, and the base class
  // closes the device last.
  void TearDown() override {
    scene.reset();
    CPrimitive::KeepVideoFormat(savedRaster);
    SetImageElementHost(nullptr);
    SetSceneObjectFactory(nullptr);
    HostDeviceTest::TearDown();
  }
  CCameraPrimitive* Camera() { return dynamic_cast<CCameraPrimitive*>(scene->GetCameraElement()); }
  void Key(int32_t param, double value) { ASSERT_TRUE(scene->GetCameraNode()->SetKey(param, 0, value, ModeDefault, true)); }
  // The model-view matrix after the camera's view of frame 0, starting from a marker matrix.
  std::array<double, 16> ViewAfterApply() {
    host->MatrixMode(GL_MODELVIEW);
    host->LoadIdentity();
    host->Translatef(5, 5, 5);  // a marker: an untouched view keeps it
    FrameValuesRef v = scene->GetCameraNode()->GetFrameValues(0, 0, false);
    // ASSERT cannot be used in a function that returns a value, hence the EXPECT followed by the
    // test of v.
    EXPECT_TRUE(bool(v));
    if (v) Camera()->ApplyView(*v);
    std::array<double, 16> m{};
    host->GetDoublev(GL_MODELVIEW_MATRIX, m.data());
    return m;
  }
  std::array<double, 16> Projection() {
    std::array<double, 16> m{};
    host->GetDoublev(GL_PROJECTION_MATRIX, m.data());
    return m;
  }
  // Loads the expected matrix over the current projection and leaves it loaded, then returns to
  // model-view mode.
  std::array<double, 16> Reference(const std::function<void()>& load) {
    host->MatrixMode(GL_PROJECTION);
    host->LoadIdentity();
    load();
    auto m = Projection();
    host->MatrixMode(GL_MODELVIEW);
    return m;
  }

  CSceneObjectFactory factory;
  ViewStateHost viewHost;
  FakeSceneChannel channel;
  SceneRaster savedRaster;
  std::unique_ptr<CSceneGraph> scene;
};

// The view moves by minus the z position, less a further 1.2 when the offset is on and the
// viewport is 0: z 2 gives -3.2 there and -2 on viewport 1. With z 0 and no offset to apply there
// is nothing to load, and the marker stays.
TEST_F(CameraDevice, ViewStandsBackByTheOffsetOnViewportZeroOnly) {
  struct Case {
    double z;
    bool offset;
    int32_t viewport;
    double translation;  // the view's z translation; NAN: the view is left untouched
  } cases[] = {{2, true, 0, -3.2}, {2, true, 1, -2.0}, {0, true, 0, -1.2}, {0, false, 0, NAN}, {0, true, 1, NAN},
               {-1.5, false, 0, 1.5}};
  for (const Case& c : cases) {
    Camera()->SetDistanceOffset(c.offset);
    viewHost.index = c.viewport;
    Key(ZPosition, c.z);
    const auto m = ViewAfterApply();
    // NAN never equals itself, so the untouched rows must be recognised with isnan.
    if (std::isnan(c.translation)) {
      EXPECT_DOUBLE_EQ(m[14], 5.0) << c.z << " " << c.viewport;
      EXPECT_DOUBLE_EQ(m[12], 5.0);
    } else {
      EXPECT_NEAR(m[14], c.translation, 1e-6) << c.z << " " << c.viewport;
      // An x translation of 0 instead of 5 shows that the view replaces the marker matrix and is
      // not multiplied onto it.
      EXPECT_NEAR(m[12], 0.0, 1e-6);
    }
  }
}

TEST_F(CameraDevice, ViewRotatesBeforeItTranslates) {
  Camera()->SetDistanceOffset(false);
  Key(XPosition, 1.0);
  Key(YRotation, 90.0);
  const auto m = ViewAfterApply();
  // A world point at x 1 lies on the eye; the world's +x axis turns onto the eye's -z.
  EXPECT_NEAR(m[12], 0.0, 1e-6);
  // The matrix is column-major, so element 2 is the z part of where +x goes. The move by -1 along
  // x is turned with it and becomes +1 along z in element 14; translating after the rotation would
  // leave -1 in element 12 instead.
  EXPECT_NEAR(m[2], -1.0, 1e-6);
  EXPECT_NEAR(m[14], 1.0, 1e-6);
}

TEST_F(CameraDevice, PausedSceneOrNoShowingChannelKeepsTheView) {
  Key(ZPosition, 2.0);
  scene->SetRenderFlag(true);
  EXPECT_DOUBLE_EQ(ViewAfterApply()[14], 5.0);
  // The flag is cleared again so that the second check depends on the channel alone.
  scene->SetRenderFlag(false);
  channel.currentScene = nullptr;
  EXPECT_DOUBLE_EQ(ViewAfterApply()[14], 5.0);
}

TEST_F(CameraDevice, SceneCameraTakesOverFromTheDefaultPerspective) {
  Key(Focus, 30.0);
  SetDefaultProjection(host);
  const auto defaults = Projection();
  scene->ApplyCameraAtFrame(0, 0);
  // Copied out before Reference runs, since that replaces the loaded projection.
  const auto camera = Projection();
  const auto expected = Reference([&] { host->Perspective(30.0, 2.0, 0.01, 100.0); });
  // A near plane held as a float is off from 0.01 by about 2.2e-10, which shifts the matrix's
  // depth term by about 4.5e-10, within the tolerance.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(camera[size_t(i)], expected[size_t(i)], 1e-9) << i;
  EXPECT_NE(camera[0], defaults[0]);
  EXPECT_FLOAT_EQ(Camera()->GetAspect(), 2.0f);
  // The offset of a 30-degree camera moves the whole scene back.
  std::array<double, 16> view{};
  host->GetDoublev(GL_MODELVIEW_MATRIX, view.data());
  EXPECT_NEAR(view[14], -1.2, 1e-6);
}

TEST_F(CameraDevice, SelectionNarrowsTheProjectionToThePickPoint) {
  Key(Focus, 40.0);
  Camera()->SetPickPoint(20, 10);
  GLuint names[64];
  // OpenGL requires the selection buffer to be set before selection mode is entered.
  glSelectBuffer(64, names);
  glRenderMode(GL_SELECT);
  FrameValuesRef v = scene->GetCameraNode()->GetFrameValues(0, 0, false);
  ASSERT_TRUE(bool(v));
  Camera()->SetFrameValues(v.get());
  const auto picked = Projection();
  GLint viewport[4];
  host->GetIntegerv(GL_VIEWPORT, viewport);
  const auto expected = Reference([&] {
    // The pick point counts y from the top and OpenGL from the bottom, hence the subtraction from
    // the viewport height. The 2 by 2 pixel pick matrix must come before the perspective, because
    // it narrows the finished projection.
    host->PickMatrix(20, viewport[3] - 10, 2, 2, viewport);
    host->Perspective(40.0, 2.0, 0.01, 100.0);
  });
  // Back in render mode, the second SetFrameValues with the same values and pick point must load
  // the full projection.
  glRenderMode(GL_RENDER);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(picked[size_t(i)], expected[size_t(i)], 1e-9) << i;
  Camera()->SetFrameValues(v.get());
  EXPECT_NE(Projection()[0], picked[0]) << "outside selection the whole view is projected";
}

TEST_F(CameraDevice, ProjectionsWithoutFrameValues) {
  CPerspectiveCameraPrimitive perspective;
  perspective.SetFieldOfView(50);
  perspective.SetNearPlane(0.1f);
  perspective.ApplyProjection();
  auto expected = Reference([&] { host->Perspective(50.0, 2.0, 0.1f, 100.0); });
  auto got = Projection();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[size_t(i)], expected[size_t(i)], 1e-9) << i;

  COrthographicCameraPrimitive flat;
  FrameValues values{};
  flat.SetFrameValues(&values);
  expected = Reference([&] { host->Ortho(-2.0, 2.0, -1, 1, 0.001, 2000); });
  got = Projection();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[size_t(i)], expected[size_t(i)], 1e-9) << i;
}

}  // namespace
}  // namespace kesto::testing

namespace kesto::testing {
namespace {

TEST_F(CameraScene, SceneWithItsCameraAndLightsReadsBack) {
  RegisterSceneObjectElements();
  // A value other than the default 0, so a copy that had merely kept a default camera would fail
  // the last check.
  Key(ZPosition, 0.5);
  // Writing and reading pass the same version number, so both sides agree on the layout.
  const auto bytes = Store([&](Archive& ar) { scene->SerializeSceneRecord(ar, 17); });
  CSceneGraph copy(false, nullptr);
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { copy.SerializeSceneRecord(ar, 17); }), 0u);
  ASSERT_NE(copy.GetCameraNode(), nullptr);
  EXPECT_EQ(copy.GetCameraElement()->GetTypeId(), TypePerspectiveCamera);
  ASSERT_NE(copy.GetLightNode(0), nullptr);
  ASSERT_NE(copy.GetLightNode(1), nullptr);
  EXPECT_EQ(copy.GetLightNode(1)->GetPrimitive()->GetTypeId(), TypePositionalLight);
  FrameValuesRef v = copy.GetCameraNode()->GetFrameValues(0, 0, false);
  ASSERT_TRUE(bool(v));
  EXPECT_EQ((*v)[ZPosition], 0.5);
}

}  // namespace
}  // namespace kesto::testing
