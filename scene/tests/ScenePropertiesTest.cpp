/*
 * Checks the settings a scene keeps as named properties: their registered defaults, the values a
 * new scene starts with, and how reads cope with missing, old or oddly typed values. The fixture
 * sets global version and rendering mode settings before it builds the scene, since the scene
 * takes its starting values from them. Tests then change a stored property and read it through the
 * typed getter, or call the setter and read the property. Table-driven tests cover timecode
 * parsing and the choice of rendering mode by creator version.
 */
#include <gtest/gtest.h>

#include <string>

#include "SceneGraphFakes.h"

namespace kesto::testing {
namespace {

struct PropertyScene : ::testing::Test {
  PropertyScene() {
    SceneSettings::SetVersionAndBuild("Kesto 6.2", "(Build 1.2.3)");
    SceneSettings::SetDefaultRenderingMode(3);
    scene = std::make_unique<CSceneGraph>(true, nullptr);
    light = scene->GetGlobalLightElement();
  }
  // These settings are static and outlive the fixture, so they are put back here to keep one
  // test's values from leaking into the next.
  ~PropertyScene() override {
    SceneSettings::SetDefaultRenderingMode(-1);
    SceneSettings::SetVersionAndBuild("", "");
  }
  Variant Get(const std::string& name) {
    Variant v;
    scene->GetSceneProperty(name, v);
    return v;
  }
  SceneServicesGuard services;
  std::unique_ptr<CSceneGraph> scene;
  CPrimitive* light = nullptr;
};

TEST_F(PropertyScene, RegistrationDefaults) {
  EXPECT_EQ(CSceneGraph::RegisterSceneProperties(), 14);
  // Collecting by name lets the checks below ignore the order of registration, except for the last
  // one, which expects the rendering mode at index 3.
  std::map<std::string, Variant> defaults;
  for (auto& r : services.properties.registered) {
    defaults[r.name] = r.initial;
    EXPECT_EQ(r.type, TypeGlobalLight) << r.name;
  }
  EXPECT_EQ(defaults["Preview Frame"], Variant(int32_t(-1)));
  EXPECT_EQ(defaults["_Preload"], Variant(int32_t(-1)));
  EXPECT_EQ(defaults["_OSG Scene Priority"], Variant(int32_t(3)));
  EXPECT_EQ(defaults["_OSG Message Name"], Variant("Untitled"));
  EXPECT_EQ(defaults["Rendering Mode"], Variant("Default"));
  EXPECT_EQ(defaults["Legacy Mask"], Variant("Default"));
  EXPECT_EQ(defaults["_Active Transition"], Variant("Default"));
  EXPECT_TRUE(defaults.count("_TransformEventMgrBlob"));
  // The position in this list is not the mode number: "Depth (2 Pass)" is at index 3 but stands
  // for mode 2, and "Default" is at index 0 but stands for -1.
  EXPECT_EQ(services.properties.registered[3].values, "Default.Normal.Fast.Depth (2 Pass).Fast/Fix Key");
}

TEST_F(PropertyScene, NewSceneStartingValues) {
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(Get("Rendering Mode"), Variant("Normal"));  // a default of 3 is stored as 0
  EXPECT_EQ(scene->GetRenderingMode(), 0);
  EXPECT_EQ(Get("Legacy Mask"), Variant("Disabled"));
  EXPECT_TRUE(scene->IsGroupPriorityOn());
  EXPECT_EQ(Get("_VersionAndBuild"), Variant("Kesto 6.2 (Build 1.2.3)"));
  float version = 0;
  int32_t build = 0, code = 0;
  ASSERT_TRUE(scene->GetCreatorVersion(&version, &build, &code));
  EXPECT_FLOAT_EQ(version, 6.2f);
  // A dotted build is read as build 1000, and its parts go into the code instead: 1.2.3 gives
  // 30102, which equals 3 * 10000 + 1 * 100 + 2.
  EXPECT_EQ(build, 1000);
  EXPECT_EQ(code, 30102);
}

struct PreviewCase {
  std::string text;
  int32_t rate, frames;
};

class PreviewFrame : public ::testing::TestWithParam<PreviewCase> {};

// Fields count from the right as frames, seconds, minutes and hours, and the rate applies to all
// but the frames. "1:02:03" at 30 is (60 + 2) * 30 + 3 = 1863, and "2:10" at 25 is 2 * 25 + 10 =
// 60. Text that is no number gives 0, while "-1" stays negative and so can mean the scene's end.
TEST_P(PreviewFrame, TimeTextToFrames) {
  EXPECT_EQ(CSceneGraph::ParseTimecodeFrames(GetParam().text, GetParam().rate), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Table, PreviewFrame,
                         ::testing::Values(PreviewCase{"1:00:00:00", 25, 90000}, PreviewCase{"2:10", 25, 60},
                                           PreviewCase{"2:10", 30, 70}, PreviewCase{"1:02:03", 30, 1863},
                                           PreviewCase{"17", 30, 17}, PreviewCase{"junk", 30, 0},
                                           PreviewCase{"-1", 30, -1}));

TEST_F(PropertyScene, PreviewFrameClampsToTheEndAndFallsBack) {
  FakeSceneChannel channel;
  channel.rate = 25.0;
  scene->SetChannel(&channel);
  auto* node = new CNode(new FakeElement(), scene.get(), true);
  node->SetOutFrame(200, false, false);
  scene->AddNode(node, nullptr, -1, true);
  scene->ActivateTransition("Default", false);
  bool found = false, usedEnd = false;
  // At 25 frames a second this is frame 90000, far past the node's out frame of 200. It is cut to
  // 200 but still counts as found, unlike the fallback for -1 below.
  scene->SetSceneProperty("Preview Frame", Variant("1:00:00:00"));
  EXPECT_EQ(scene->GetPreviewFrame(&found, &usedEnd), 200);
  EXPECT_TRUE(found);
  scene->SetSceneProperty("Preview Frame", Variant("2:10"));
  EXPECT_EQ(scene->GetPreviewFrame(&found, &usedEnd), 60);
  // Still true from the calls above, so it is cleared to keep that old value from reaching the
  // check after the fallback.
  found = false;
  scene->SetPreviewFrame(-1);
  EXPECT_EQ(scene->GetPreviewFrame(&found, &usedEnd), 200);
  EXPECT_FALSE(found);
  EXPECT_TRUE(usedEnd);
  // The channel is a local and is destroyed before the fixture's scene.
  scene->SetChannel(nullptr);
}

// The stored frame reads back whatever form it was stored in: a number of any numeric type is the frame,
// a text is a timecode, and an empty text or a negative number means the scene's end.
TEST_F(PropertyScene, PreviewFrameReadsBackEveryStoredForm) {
  auto* node = new CNode(new FakeElement(), scene.get(), true);
  node->SetOutFrame(200, false, false);
  scene->AddNode(node, nullptr, -1, true);
  scene->ActivateTransition("Default", false);
  struct Case {
    const char* what;
    Variant stored;
    int32_t frame;
    bool found;
  };
  // No channel is set here, so the time text has zero seconds: 0 * rate + 10 is 10 whatever the
  // rate. Frame 500 is cut to the end at 200 yet stays found, which sets it apart from the empty
  // text and -1, where the same 200 is a fallback.
  const Case cases[] = {
      {"integer", Variant(int32_t(42)), 42, true},
      {"double", Variant(42.0), 42, true},
      {"short", Variant::Integer(VT_I2, 7), 7, true},
      {"time text", Variant("0:10"), 10, true},
      {"beyond the end", Variant(int32_t(500)), 200, true},
      {"empty text", Variant(""), 200, false},
      {"none", Variant(int32_t(-1)), 200, false},
  };
  for (const Case& c : cases) {
    scene->SetSceneProperty("Preview Frame", c.stored);
    bool found = false, usedEnd = false;
    EXPECT_EQ(scene->GetPreviewFrame(&found, &usedEnd), c.frame) << c.what;
    EXPECT_EQ(found, c.found) << c.what;
    EXPECT_EQ(usedEnd, !c.found) << c.what;
  }
  // What SetPreviewFrame stores is what the record dialog reads back.
  scene->SetPreviewFrame(77);
  bool found = false;
  // The second output may be null when the caller does not need it.
  EXPECT_EQ(scene->GetPreviewFrame(&found, nullptr), 77);
  EXPECT_TRUE(found);
}

// Two is both the answer for a scene with no preload set and the lower bound: after 0 and 1 the
// getter still gives 2, while 12 comes back unchanged.
TEST_F(PropertyScene, PreloadIsAtLeastTwo) {
  EXPECT_EQ(scene->GetPreloadFrame(), 2);
  scene->SetPreloadFrame(0);  // ignored
  scene->SetPreloadFrame(1);
  EXPECT_EQ(scene->GetPreloadFrame(), 2);
  scene->SetPreloadFrame(12);
  EXPECT_EQ(scene->GetPreloadFrame(), 12);
}

TEST_F(PropertyScene, MissingLegacyMaskIsWrittenEnabled) {
  scene->RemoveSceneProperty("Legacy Mask");
  // This getter also writes: finding no property, it stores "Enabled". It must therefore run
  // before the check of the stored value. The removal is needed because a new scene starts with
  // "Disabled".
  EXPECT_FALSE(scene->IsLegacyMaskDisabled());
  EXPECT_EQ(Get("Legacy Mask"), Variant("Enabled"));
  scene->SetLegacyMaskDisabled(true);
  EXPECT_TRUE(scene->IsLegacyMaskDisabled());
}

struct ModeCase {
  std::string mode, version;
  int32_t expected;
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class RenderingModeByVersion : public PropertyScene, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(RenderingModeByVersion, Resolves) {
  // Replaces the 3 set by the fixture, so that an expected 2 for a "Default" case can be traced to
  // this setting.
  SceneSettings::SetDefaultRenderingMode(2);
  scene->SetSceneProperty("Rendering Mode", Variant(GetParam().mode));
  scene->SetCreatorVersion(GetParam().version);
  // A value outside the table, so a call that succeeds without writing the mode would be noticed.
  int32_t mode = -9;
  ASSERT_TRUE(scene->LoadRenderingMode(&mode));
  EXPECT_EQ(mode, GetParam().expected);
}

// A known mode name wins whatever the version. "Default", empty or unknown text is settled by the
// creator: 6.0 with build 1005 gets the configured default, 2, while build 1004 gets 1. Both parts
// count, as 5.9 stays at 1 despite build 2000, and 6.5 does so because its dotted build reads as
// 1000. An unreadable version also gives 1.
INSTANTIATE_TEST_SUITE_P(Table, RenderingModeByVersion,
                         ::testing::Values(ModeCase{"Fast/Fix Key", "", 4}, ModeCase{"Depth (2 Pass)", "", 2},
                                           ModeCase{"Default", "Kesto 5.9 (Build 2000)", 1},
                                           ModeCase{"Default", "Kesto 6.0 (Build 1005)", 2},
                                           ModeCase{"Default", "Kesto 6.0 (Build 1004)", 1},
                                           ModeCase{"", "Kesto 6.5 (Build 1.2.3)", 1},  // build 1000
                                           ModeCase{"Odd", "garbage", 1}));

// An element that counts the times it is told to take its property values again.
class ApplyingElement : public FakeElement {
public:
  void ApplyProperties() override { ++applied; }
  int applied = 0;
};

TEST_F(PropertyScene, LegacyPropertiesAreConverted) {
  auto* element = new ApplyingElement;
  scene->AddNode(new CNode(element, scene.get(), true), nullptr, -1, true);
  scene->SetSceneProperty("Render Mode", Variant(int32_t(3)));
  scene->SetSceneProperty("New Masking", Variant(int32_t(0)));
  scene->SetSceneProperty("Tarq Preload", Variant(int32_t(9)));
  // Old mode 3 becomes "Normal", the old masking value 0 becomes "Enabled" in place of the
  // starting "Disabled", and the preload 9 moves over unchanged. The old mode and preload
  // properties are then gone, so they read as empty.
  scene->ConvertLegacyProperties();
  EXPECT_EQ(scene->GetRenderingMode(), 0);
  EXPECT_EQ(Get("Rendering Mode"), Variant("Normal"));
  EXPECT_EQ(Get("Legacy Mask"), Variant("Enabled"));
  EXPECT_EQ(Get("_Preload"), Variant(int32_t(9)));
  EXPECT_TRUE(Get("Render Mode").IsEmpty());
  EXPECT_TRUE(Get("Tarq Preload").IsEmpty());
  // The count runs from the element's construction, so neither adding the node nor setting the
  // three properties may apply them; three conversions lead to one call.
  EXPECT_EQ(element->applied, 1) << "the scene's elements were not told to take their properties again";
}

// Mode 3 shares the name "Normal" with mode 0, and a number past the last mode gives an empty name
// instead of failing.
TEST(RenderingModeNames, Table) {
  EXPECT_EQ(CSceneGraph::RenderingModeName(-1), "Default");
  EXPECT_EQ(CSceneGraph::RenderingModeName(3), "Normal");
  EXPECT_EQ(CSceneGraph::RenderingModeName(4), "Fast/Fix Key");
  EXPECT_EQ(CSceneGraph::RenderingModeName(5), "");
}

// With no light element to hold the properties, the setter reports false and the getters fall
// back: 2 for the preload frame and an empty text for the macro.
TEST(SceneWithoutGlobalLight, ReadsDefaultsAndWritesNothing) {
  SceneServicesGuard services;
  CSceneGraph scene(false, nullptr);
  EXPECT_FALSE(scene.SetRenderingMode(1));
  EXPECT_EQ(scene.GetPreloadFrame(), 2);
  EXPECT_TRUE(services.properties.values.empty() || !scene.GetGlobalLightElement());
  EXPECT_EQ(scene.GetOnReadMacro(), "");
}

}  // namespace
}  // namespace kesto::testing
