// The value objects: their members, the rectangle's rules, the resolution's size object, the version
// numbers and the vertex's choice of device.
#include "automation/ValueObjects.h"

#include <gtest/gtest.h>

#include <thread>

#include "render_device/ThreadDeviceState.h"
#include "scene/Primitive.h"

using namespace kesto;

namespace {

// A failed read is reported under the member's name but does not stop the test. The helper returns
// a value, and an ASSERT works only in a function returning void, so the caller goes on with
// whatever the Variant holds.
Variant Get(IDispatch* object, const char* name) {
  Variant result;
  EXPECT_EQ(InvokeByName(object, name, DISPATCH_PROPERTYGET, {}, &result), S_OK) << name;
  return result;
}

// The result code goes back unchecked, so that a caller can expect a refusal as well as S_OK.
HRESULT Put(IDispatch* object, const char* name, Variant value) {
  return InvokeByName(object, name, DISPATCH_PROPERTYPUT, {std::move(value)}, nullptr);
}

}  // namespace

TEST(ValueObjectsTest, RectangleSidesAndSizes) {
  auto* rect = new CRectProxy(10, 20, 30, 60);
  EXPECT_EQ(Get(rect, "Width"), Variant(20));
  EXPECT_EQ(Get(rect, "Height"), Variant(40));
  // With the left side at 10, a width of 5 puts the right side at 10 + 5 = 15.
  EXPECT_EQ(Put(rect, "Width", Variant(5)), S_OK);
  EXPECT_EQ(rect->Right(), 15) << "the width moves the right side";
  // Right stays at 15 when left goes to 0, so the width read next is 15 - 0 = 15.
  EXPECT_EQ(Put(rect, "Left", Variant(0)), S_OK);
  EXPECT_EQ(Get(rect, "Width"), Variant(15)) << "the left side moves alone";
  // Two rules in one call: the member is found in lower case, and the text "10" is converted to a
  // number. Bottom becomes 20 + 10 = 30.
  EXPECT_EQ(Put(rect, "height", Variant("10")), S_OK);
  EXPECT_EQ(rect->Bottom(), 30);
  EXPECT_EQ(Put(rect, "Top", Variant("high")), DISP_E_TYPEMISMATCH);
  // Four different numbers show the argument order: left, top, right, bottom.
  EXPECT_EQ(InvokeByName(rect, "Set", DISPATCH_METHOD, {Variant(1), Variant(2), Variant(3), Variant(4)}, nullptr),
            S_OK);
  EXPECT_EQ(Get(rect, "Left"), Variant(1));
  EXPECT_EQ(Get(rect, "Top"), Variant(2));
  EXPECT_EQ(Get(rect, "Right"), Variant(3));
  EXPECT_EQ(Get(rect, "Bottom"), Variant(4));
  EXPECT_EQ(InvokeByName(rect, "Set", DISPATCH_METHOD, {Variant(1), Variant(2)}, nullptr), DISP_E_BADPARAMCOUNT);
  rect->Release();

  auto* size = new CSizeProxy(1920, 1080);
  EXPECT_EQ(Get(size, "Width"), Variant(1920));
  EXPECT_EQ(Get(size, "Height"), Variant(1080));
  ExcepInfo refused;
  // Unlike the rectangle, the size is read-only to scripts. The put fails as an exception whose
  // code is kSetNotSupported, not as an unknown name.
  EXPECT_EQ(InvokeByName(size, "Width", DISPATCH_PROPERTYPUT, {Variant(1)}, nullptr, &refused), DISP_E_EXCEPTION);
  EXPECT_EQ(refused.code, kSetNotSupported);
  size->Release();
}

TEST(ValueObjectsTest, ResolutionOwnsItsSizeAndLetsGoOfIt) {
  SceneRaster raster;
  raster.width = 720;
  raster.height = 486;
  raster.aspectNum = 9;
  raster.aspectDen = 10;
  raster.frameRate = 29.97f;
  auto* resolution = new CResolutionProxy(raster);
  EXPECT_EQ(Get(resolution, "AspectRatio"), Variant(0.9));
  // The rate passes through a float, which cannot hold 29.97 exactly, so it is compared with a
  // tolerance.
  EXPECT_NEAR(Get(resolution, "FramesPerSecond").R8(), 29.97, 1e-5);
  Variant size = Get(resolution, "Size");
  ASSERT_EQ(size.Type(), VT_DISPATCH);
  EXPECT_EQ(Get(size.DispatchValue(), "Width"), Variant(720));
  // The script keeps its size object after the resolution goes (ASan watches both).
  resolution->Release();
  EXPECT_EQ(Get(size.DispatchValue(), "Height"), Variant(486));

  // A zero denominator must not reach the division: the ratio falls back to 1.0.
  raster.aspectDen = 0;
  auto* square = new CResolutionProxy(raster);
  EXPECT_EQ(Get(square, "AspectRatio"), Variant(1.0));
  square->Release();
}

// The rows fix how the texts are read. "7.10" gives minor version 10, not 1. A version without the
// space or without the dot gives 0 and 0, and a build text without a number gives 692.
TEST(ValueObjectsTest, VersionNumbersComeFromTheTexts) {
  const struct {
    const char* version;
    const char* build;
    int32_t major, minor, number;
  } cases[] = {
      {"Version 6.5, RU 2", "Build 1254", 6, 5, 1254},
      {"Version 7.10", "Build", 7, 10, 692},
      {"Version6.5", "Build 12", 0, 0, 12},
      {"Version 6", "Build 12", 0, 0, 12},
  };
  for (const auto& c : cases) {
    auto* version = new CKestoVersion(c.version, c.build, "/opt/kesto/");
    EXPECT_EQ(Get(version, "MajorVersion"), Variant(c.major)) << c.version;
    EXPECT_EQ(Get(version, "MinorVersion"), Variant(c.minor)) << c.version;
    EXPECT_EQ(Get(version, "Build"), Variant(c.number)) << c.build;
    EXPECT_EQ(Get(version, "Version"), Variant(c.version));
    EXPECT_EQ(Get(version, "VersionInfo"), Variant(std::string(c.version) + " " + c.build));
    EXPECT_EQ(Get(version, "InstallationPath"), Variant("/opt/kesto/"));
    Variant byDefault;
    // DISPID_VALUE is what a script reads when it uses the object without naming a member.
    EXPECT_EQ(version->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &byDefault, nullptr, nullptr), S_OK);
    EXPECT_EQ(byDefault, Get(version, "VersionInfo")) << "the default value is VersionInfo";
    DISPID id = 0;
    EXPECT_EQ(version->GetIDsOfNames("Version", id), S_OK);
    EXPECT_EQ(id, 3) << "the default entry takes position 2";
    version->Release();
  }
}

// The vertex holds two pairs of coordinates, and the calling thread's device decides which is
// read: 10 and 20 with the board device, 1.5 and 2.5 on the new thread.
TEST(ValueObjectsTest, VertexFollowsTheCallingThreadsDevice) {
  ImageVertex vertex{1.5, 2.5, 10.0, 20.0};
  auto* proxy = new CVerticiesProxy(&vertex);
  ThreadDeviceState& state = render::CurrentThreadState();
  // The device is put back at the end, as later tests may run on this same thread.
  CGL* kept = state.device;
  ASSERT_NE(render::InstalledDevices().board, nullptr);
  state.device = render::InstalledDevices().board;
  EXPECT_EQ(Get(proxy, "X"), Variant(10.0));
  EXPECT_EQ(Get(proxy, "Y"), Variant(20.0));
  // The board device was set in this thread's state only, so the new thread does not see it.
  std::thread host([&] {
    EXPECT_EQ(Get(proxy, "X"), Variant(1.5));
    EXPECT_EQ(Get(proxy, "Y"), Variant(2.5));
  });
  host.join();
  state.device = kept;
  proxy->Release();

  // A null vertex reads as 0.0 and is not followed.
  auto* none = new CVerticiesProxy(nullptr);
  EXPECT_EQ(Get(none, "X"), Variant(0.0));
  none->Release();
}
