// The position page's arithmetic, layouts and resets, the render page on nested nodes, and the
// coordinate-system preference page.
#include "properties/tests/PageFixture.h"

#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "elements/LightPrimitive.h"
#include "properties/SystemCoordPrefsPg.h"
#include "scene/SceneElements.h"

namespace kesto::page_testing {
namespace {

TEST(CircularSliderAngle, TurnsTheSliderValueIntoARotation) {
  struct Case {
    double slider, low, high, angle;
  };
  // The angle is 90 minus the slider value, without its fraction: 90.7 gives -0.7, shown as 0.
  // With the range 0 to 359 the result is wrapped by a full turn: 300 gives -210 and then 150, and
  // -400 gives 490 and then 130. The wide range leaves 360 as it is.
  const Case cases[] = {
      {0, -9720, 9720, 90},      {180, -9720, 9720, -90}, {90.7, -9720, 9720, 0},
      {-270, -9720, 9720, 360},  {300, 0, 359, 150},      {-400, 0, 359, 130},
  };
  for (const Case& c : cases) {
    double shown = 0;
    EXPECT_DOUBLE_EQ(CircularSliderToAngle(c.slider, c.low, c.high, &shown), c.angle) << c.slider;
    EXPECT_DOUBLE_EQ(shown, c.angle);
  }
}

// The page alone: its edits go to a log.
class XYZPageTest : public ::testing::Test {
protected:
  // Each edit reports a code to this sink, so the log shows which parameters were touched and in
  // what order.
  void SetUp() override {
    page.SetEditSink([this](LPARAM code) { codes.push_back(int(code)); });
  }
  CXYZParamPage page{nullptr};
  std::vector<int> codes;
};

TEST_F(XYZPageTest, TheLockKeepsTheAspectAndZFollowsAdditively) {
  struct Case {
    const char* what;
    int32_t type;
    int axis;
    double from[3], value, to[3];
    std::vector<int> codes;
  };
  // Parameters 6, 7 and 8 are the x, y and z scales. Changing x from 2 to 4 doubles y from 1 to 2,
  // while z gets the difference, 1 + (4 - 2) = 3. The edited axis is reported last. A text window
  // leaves z alone, and a zero scale is refused without any report, as it would give no usable
  // ratio for later edits.
  const Case cases[] = {
      {"x of a model", TypeWavefront, 0, {2, 1, 1}, 4, {4, 2, 3}, {7, 8, 6}},
      {"x of a text window", TypeWindow2D, 0, {2, 1, 1}, 4, {4, 2, 1}, {7, 6}},
      {"y of a model", TypeWavefront, 1, {1, 2, 1}, 1, {0.5, 1, 0}, {6, 8, 7}},
      {"z of a model", TypeWavefront, 2, {1, 1, 1}, 3, {3, 3, 3}, {6, 7, 8}},
      {"zero x", TypeWavefront, 0, {2, 1, 1}, 0, {2, 1, 1}, {}},
      {"zero y", TypeWavefront, 1, {2, 1, 1}, 0, {2, 1, 1}, {}},
  };
  for (const Case& c : cases) {
    TestElement element(c.type, c.type == TypeWindow2D ? KindTextWindow : Kind3DObject);
    page.LayoutForElement(&element, nullptr);
    // The starting values go in after the layout, and the log is cleared after both, so only codes
    // from the edit itself are compared.
    for (int i = 0; i < 3; ++i) page.SetParam(6 + i, c.from[i]);
    codes.clear();
    page.OnScaleEdit(c.axis, c.value);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(page.GetParam(6 + i), c.to[i]) << c.what << " axis " << i;
    EXPECT_EQ(codes, c.codes) << c.what;
  }
  // With the lock off only the edited axis changes. The y scale is still 1 from the last table
  // row, whose zero edit was refused.
  page.lockAspect = 0;
  codes.clear();
  page.OnScaleEdit(0, 5);
  EXPECT_EQ(codes, std::vector<int>{6});
  EXPECT_DOUBLE_EQ(page.GetParam(7), 1.0);
}

TEST_F(XYZPageTest, SlidersAndEditsReportTheRotationCodes) {
  // Slider and rotation turn in opposite directions around 90: slider 180 gives 90 - 180 = -90,
  // and a typed 45 puts the slider at 90 - 45 = 45.
  page.OnRotationSlider(1, 180);
  EXPECT_DOUBLE_EQ(page.GetParam(YRotation), -90);
  EXPECT_DOUBLE_EQ(page.SliderValue(1), 180);
  page.OnRotationEdit(2, 45);
  EXPECT_DOUBLE_EQ(page.SliderValue(2), 45);
  page.OnPositionEdit(0, 1.25);
  page.OnCentreEdit(2, -3);
  page.OnCheckBoxes(true, false);
  // One code per call, in call order: y rotation 4, z rotation 5, x position 0, z centre 11, and a
  // single 48 for both check boxes together.
  EXPECT_EQ(codes, (std::vector<int>{4, 5, 0, 11, 48}));
  EXPECT_EQ(page.relative, 0);
}

TEST_F(XYZPageTest, ViewAdjustShiftsOnlyTheShownValues) {
  page.SetViewAdjust(true);
  page.SetParam(YPosition, 1.0);
  EXPECT_NEAR(page.ShownParam(YPosition), 1.009, 1e-12);
  EXPECT_NEAR(page.ShownParam(XScale), 1.001, 1e-12);
  EXPECT_NEAR(page.ShownParam(YScale), 1.002, 1e-12);
  // The edit receives the shown value, 1.009, and must take the 0.009 offset off again before
  // storing. Otherwise each edit of an untouched field would move the element a little further.
  page.OnPositionEdit(1, page.ShownParam(YPosition));
  EXPECT_NEAR(page.GetParam(YPosition), 1.0, 1e-12) << "an unchanged shown value keys the same value";
}

TEST_F(XYZPageTest, CaptionsAndGroupsFollowLightsAndCameras) {
  struct Case {
    const char* what;
    CPrimitive* element;
    const char* rotate;
    bool rotateShown, positionShown, scaleShown, centreShown, allDirections, noPosition;
  };
  CGlobalLightPrimitive global;
  CDirectionalLightPrimitive directional;
  CPositionalLightPrimitive positional;
  CSpotLightPrimitive spot;
  TestElement camera(TypePerspectiveCamera, KindCamera);
  TestElement model(TypeWavefront, Kind3DObject);
  // The rotation controls give way to the all-directions label for the global and positional
  // lights, and the position controls to the no-position label for the global and directional
  // ones. Only the model shows scale.
  const Case cases[] = {
      {"global light", &global, "Light Direction", false, false, false, false, true, true},
      {"directional light", &directional, "Light Direction", true, false, false, true, false, true},
      {"positional light", &positional, "Light Direction", false, true, false, false, true, false},
      {"spot light", &spot, "Light Direction", true, true, false, true, false, false},
      {"camera", &camera, "Camera Direction", true, true, false, false, false, false},
      {"model", &model, "Rotation", true, true, true, true, false, false},
  };
  // One page serves all rows, so each layout must also bring back what the row before it hid, such
  // as the rotation sliders between the global and the directional light.
  for (const Case& c : cases) {
    page.LayoutForElement(c.element, nullptr);
    EXPECT_EQ(page.GroupCaption(kRotateGroup), c.rotate) << c.what;
    EXPECT_EQ(page.GetControl(kRotXSlider)->shown, c.rotateShown) << c.what;
    EXPECT_EQ(page.GetControl(kPosXEdit)->shown, c.positionShown) << c.what;
    EXPECT_EQ(page.GetControl(kScaleXEdit)->shown, c.scaleShown) << c.what;
    EXPECT_EQ(page.GetControl(kCenterXEdit)->shown, c.centreShown) << c.what;
    EXPECT_EQ(page.GetControl(kAllDirectionsLabel)->shown, c.allDirections) << c.what;
    EXPECT_EQ(page.GetControl(kNoPositionLabel)->shown, c.noPosition) << c.what;
  }
  // The list ends at 0, and 4242 matches no control. The first entry is hidden before the failure
  // and stays hidden; kPosYEdit after it is never reached.
  const int32_t unknown[] = {kPosXEdit, 4242, kPosYEdit, 0};
  EXPECT_FALSE(page.ShowControls(unknown, false));
  EXPECT_FALSE(page.GetControl(kPosXEdit)->shown);
  EXPECT_TRUE(page.GetControl(kPosYEdit)->shown) << "the list stops at the first control that fails";
}

using PositionPageSceneTest = PageFixture;

TEST_F(PositionPageSceneTest, APositionLockedElementShowsEveryControlDisabled) {
  auto* light = new CDirectionalLightPrimitive(3);
  // Unlocked, a directional light would have its position and scale controls hidden. The lock
  // takes precedence: everything is shown, but disabled.
  light->SetPositionLock(true);
  CNode* node = Add("light", light);
  Select(node);
  // The hint tells the views about the new selection. The assertions after it make sure the page
  // really took over the light, since the control checks would otherwise describe some other
  // layout.
  doc->NotifyViews(nullptr, kHintSelectNode, node);
  ASSERT_EQ(doc->GetCurrentNode(), node);
  ASSERT_EQ(Position().GetElement(), light);
  ASSERT_EQ(light->GetLightKind(), 1);
  for (int32_t id : {kRotXSlider, kPosXEdit, kScaleXEdit, kCenterXEdit, kLockAspectCheck, kResetButton}) {
    EXPECT_TRUE(Position().GetControl(id)->shown) << id;
    EXPECT_FALSE(Position().GetControl(id)->enabled) << id;
  }
  EXPECT_TRUE(Position().GetControl(kNoPositionLabel)->shown) << "the position group was to be hidden";
}

TEST_F(PositionPageSceneTest, ResetsKeyTheDefaultsOnEverySelectedNode) {
  CNode* model = Add("model", new TestElement(TypeWavefront, Kind3DObject, 1));
  CNode* group = Add("group", new TestElement(TypeGroup, Kind3DObject));
  // These bounds, 2 and 4, give the model's default x centre as their midpoint, (2 + 4) / 2 = 3.
  model->GetPrimitive()->localBounds[0] = 2.0;
  model->GetPrimitive()->localBounds[1] = 4.0;
  Select(model);
  SelectToo(group);
  Position().OnReset();
  EXPECT_DOUBLE_EQ(Value(model, ZPosition), -2.0);
  EXPECT_DOUBLE_EQ(Value(group, ZPosition), 0.0);
  EXPECT_DOUBLE_EQ(Value(model, XScale), 1.0);
  EXPECT_DOUBLE_EQ(Value(model, YRotation), 0.0);
  EXPECT_DOUBLE_EQ(Value(model, XCenter), 3.0);
  EXPECT_EQ(UndoCount(), 0u) << "Reset to Default records no undo step";

  // Only the model's scale is moved off its default; the group's is still 1. Resetting one axis
  // does record undo steps, unlike the full reset above, but only for nodes whose values change.
  model->SetKey(XScale, 0, 2.0, ModeDefault, true);
  model->SetKey(YScale, 0, 2.0, ModeDefault, true);
  Position().lockAspect = 1;
  Position().ResetAxis(XScale);
  EXPECT_DOUBLE_EQ(Value(model, XScale), 1.0);
  EXPECT_DOUBLE_EQ(Value(model, YScale), 1.0) << "the lock resets the other scale axes too";
  EXPECT_EQ(UndoCount(), 1u) << "the group's scale did not change, so only the model's step is pushed";
}

TEST_F(PositionPageSceneTest, CancellingTheGlobalResetQuestionKeepsTheAnimation) {
  CNode* model = Add("model", new TestElement(TypeWavefront, Kind3DObject, 1));
  model->SetKey(XPosition, 50, 9.0, ModeDefault, true);
  Select(model);
  // With global keyframes on, OnReset asks before it acts, because the reset then also removes
  // keys at other times, such as the one at 50.
  doc->ToggleGlobalKeyframes();
  // The reply is set up before the call, as the question is asked and answered inside OnReset.
  prompt.Answer(IDCANCEL);
  Position().OnReset();
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, kGlobalResetQuestion);
  EXPECT_TRUE(model->GetKeyAt(XPosition, 50, nullptr, nullptr));
  prompt.Answer(IDOK);
  Position().OnReset();
  EXPECT_FALSE(model->GetKeyAt(XPosition, 50, nullptr, nullptr));
}

using RenderPageTest = PageFixture;

TEST_F(RenderPageTest, AButtonSetsEveryElementOfTheSelectedSubtrees) {
  CNode* first = Add("first", new TestElement(TypeGroup, Kind3DObject));
  CNode* inner = Add("inner", new TestElement(TypeGroup, Kind3DObject), first);
  CNode* leaf = Add("leaf", new TestElement(TypeWavefront, Kind3DObject), inner);
  CNode* second = Add("second", new TestElement(TypeGroup, Kind3DObject));
  CNode* child = Add("child", new TestElement(TypeWavefront, Kind3DObject), second);
  CNode* other = Add("other", new TestElement(TypeWavefront, Kind3DObject));
  // Two separate subtrees are selected, one of them three levels deep, while "other" stays outside
  // both and must keep its mode.
  Select(first);
  SelectToo(second);
  const int redraws = canvas.invalidated;
  Render().OnButton(kRenderWireframe);
  for (CNode* node : {first, inner, leaf, second, child}) EXPECT_EQ(node->GetPrimitive()->polygonMode, 0x1B01) << node->GetName();
  EXPECT_EQ(other->GetPrimitive()->polygonMode, 0x1B02);
  // The whole change asks for one redraw, not one per element or per selected subtree.
  EXPECT_EQ(canvas.invalidated, redraws + 1);
  EXPECT_EQ(UndoCount(), 0u) << "render state changes are not undoable";

  Render().SetElement(leaf->GetPrimitive());
  EXPECT_TRUE(Render().IsChecked(kRenderWireframe));
  // This culling value belongs to neither backface button, so both show as unchecked.
  leaf->GetPrimitive()->cullFace = 0x404;
  EXPECT_FALSE(Render().IsChecked(kBackfacesEnabled));
  EXPECT_FALSE(Render().IsChecked(kBackfacesDisabled));
  // Two-pass rendering is kept on the scene, not on the element the page shows.
  Render().OnButton(kTwoPassEnabled);
  EXPECT_TRUE(Scene().IsTwoPassRendering());
  EXPECT_TRUE(Render().IsChecked(kTwoPassEnabled));
}

TEST_F(RenderPageTest, WithNothingSelectedAButtonOnlyRedraws) {
  const int redraws = canvas.invalidated;
  // There is no element to change, yet the redraw is still requested once.
  Render().OnButton(kLightingDisabled);
  EXPECT_EQ(canvas.invalidated, redraws + 1);
}

using CoordinatePageTest = PageFixture;

TEST_F(CoordinatePageTest, SwitchingTheStandardSystemOffFixesTheFourViewports) {
  // The page gets its manager through a function, and this one returns null to stand for having no
  // channel.
  SystemCoordPrefsPg none([]() -> CFrameBufferMgr* { return nullptr; });
  none.DoDataExchange();
  EXPECT_EQ(none.value, 1) << "without a channel the box shows as on";

  CFrameBufferMgr* manager = doc->GetChannelManager();
  ASSERT_NE(manager, nullptr);
  auto channel = manager->GetCurrentChannel();
  ASSERT_TRUE(channel);
  CSceneElements* scene = channel->GetCurrentScene();
  ASSERT_NE(scene, nullptr);
  // Starts at a value that is neither on nor off, so the 0 expected later must have been written
  // by the page.
  int32_t mirror = -1;
  SystemCoordPrefsPg page([manager] { return manager; }, &mirror);
  // Kind 2 does not occur in the expected list below, so a viewport that was left unchanged would
  // be noticed.
  for (int i = 0; i < 4; ++i) channel->GetViewport(i).kind = 2;
  page.OnUseStandardCoordinates(true);
  EXPECT_TRUE(scene->UsesStandardCoordinates());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(channel->GetViewport(i).kind, 2) << "switching on changes no viewport";
  page.OnUseStandardCoordinates(false);
  EXPECT_FALSE(scene->UsesStandardCoordinates());
  EXPECT_EQ(mirror, 0);
  const int32_t expected[4] = {4, 1, 0, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(channel->GetViewport(i).kind, expected[i]);
  // The exchange goes from scene to page: the scene has the standard system off, so the 1 put here
  // is overwritten with 0.
  page.value = 1;
  page.DoDataExchange();
  EXPECT_EQ(page.value, 0);
}

}  // namespace
}  // namespace kesto::page_testing
