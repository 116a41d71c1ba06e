// Loading the pages from the selection and carrying the pages' edits to the scene: the tab table by
// element kind and mode, the values shown, and the edits of the position, camera, lights, bevel and
// loop pages with their undo steps, hints and script echo.
#include "properties/tests/PageFixture.h"

#include <cmath>
#include <limits>

#include "elements/LightPrimitive.h"
#include "properties/SurfacePageData.h"

namespace kesto::page_testing {
namespace {

using StylePageLoaderTest = PageFixture;

TEST_F(StylePageLoaderTest, TabsAndValuesFollowTheKindOfTheCurrentElement) {
  // Each row gives the type, mask and surface count of an element and the three tabs that depend
  // on them. Bevel is on only for the 3D character, and Surface is off for the rows with no
  // surfaces.
  struct Case {
    const char* what;
    int32_t type, mask, surfaces;
    bool bevel, surface, position;
  };
  const Case cases[] = {
      {"text window", TypeWindow2D, KindTextWindow, 1, false, true, true},
      {"image", Type2DObject, Kind3DObject, 1, false, true, true},
      {"3D character", TypeCharacter3D, Kind2DCharacter, 3, true, true, true},
      {"flat group", TypeGroup, Kind3DObject, 0, false, false, true},
      {"clip", TypeClip, KindClip, 0, false, false, false},
      {"control object", TypeEvent, KindControl, 0, false, false, false},
      {"camera", TypePerspectiveCamera, KindCamera, 0, false, false, true},
  };
  for (const Case& c : cases) {
    CNode* node = Add(c.what, new TestElement(c.type, c.mask, c.surfaces));
    Select(node);
    // Selecting alone is not relied on to refresh the pages; the selection hint makes the loader
    // read the new current node.
    doc->NotifyViews(nullptr, kHintSelectNode, node);
    EXPECT_EQ(TabEnabled(StylePage::Bevel), c.bevel) << c.what;
    EXPECT_EQ(TabEnabled(StylePage::Surface), c.surface) << c.what;
    EXPECT_EQ(TabEnabled(StylePage::Position), c.position) << c.what;
    // The Loop and Font tabs do not depend on the kind of element, so they stay on in each row,
    // even for clips.
    EXPECT_TRUE(TabEnabled(StylePage::Loop)) << c.what;
    EXPECT_TRUE(TabEnabled(StylePage::Font)) << c.what;
    if (c.position) {  // clips and control objects take no transform keys
      // Nodes made by Add hold 0.5 as their XPosition. The undo and no-change tests further down
      // rely on that starting value as well.
      EXPECT_DOUBLE_EQ(Position().GetParam(XPosition), 0.5) << c.what;
      EXPECT_DOUBLE_EQ(Position().GetParam(XRotation), 3.5) << c.what;
    }
    EXPECT_TRUE(Position().ControlsEnabled()) << c.what;
    EXPECT_EQ(Render().GetElement(), node->GetPrimitive()) << c.what;
  }
}

TEST_F(StylePageLoaderTest, WithoutASceneDocumentOnlyTheStyleTabsStay) {
  styleDoc.SetStyleSource(nullptr);
  // The pages are updated by a direct call, since no scene is bound any more that could send a
  // hint.
  loader.UpdatePages(*view, true, nullptr);
  for (StylePage page : {StylePage::Bevel, StylePage::Surface, StylePage::Loop, StylePage::Render, StylePage::Playout})
    EXPECT_FALSE(TabEnabled(page)) << int(page);
  EXPECT_TRUE(TabEnabled(StylePage::Font));
  EXPECT_TRUE(TabEnabled(StylePage::EffectsStyle));
}

TEST_F(StylePageLoaderTest, PlayoutModeKeepsTheObjectTabsOffAndServesOnlyThePlayoutPage) {
  CNode* node = Add("cube", new TestElement(TypeWavefront, Kind3DObject, 1));
  Select(node);
  // The host's flag and the view's mode are switched together, here and when leaving playout.
  host.playout = true;
  ASSERT_TRUE(view->SetPlayoutMode(true));
  doc->NotifyViews(nullptr, kHintSelectNode, node);
  EXPECT_FALSE(TabEnabled(StylePage::Surface));
  EXPECT_FALSE(TabEnabled(StylePage::Position));
  // The page accepts the value, but the view must not carry it to the node. The key stays at 0.5
  // and no undo step appears.
  Position().SetParam(XPosition, 9.0);
  view->OnPageEdit(&Position(), XPosition);
  EXPECT_DOUBLE_EQ(Value(node, XPosition), 0.5) << "a position edit in playout mode changes nothing";
  EXPECT_EQ(UndoCount(), 0u);
  host.playout = false;
  view->SetPlayoutMode(false);
  // Leaving playout mode restores the tabs by itself; no new selection hint is sent.
  EXPECT_TRUE(TabEnabled(StylePage::Surface));
}

TEST_F(StylePageLoaderTest, ANodeOutsideItsSpanShowsItsNearestEndWithDisabledControls) {
  CNode* node = Add("cube", new TestElement(TypeWavefront, Kind3DObject, 1));
  // The key at frame 99 gives the end of the track a value of its own, so the start of the track
  // cannot be mistaken for the nearest end.
  node->SetKey(XPosition, 99, 7.0, ModeDefault, true);
  // The node must not hold its last frame, because the test needs frame 400 to count as outside
  // its span.
  node->SetHoldLastFrame(false);
  Select(node);
  // The page's window is created before the frame changes, as the Reset button is looked up on it
  // below.
  view->GetPage(StylePage::Position)->CreateWindow();
  view->OnFrameChange(0, 400);
  // The value shown is the one at the node's out frame, not one extrapolated to frame 400.
  EXPECT_NEAR(Position().GetParam(XPosition), Value(node, XPosition, node->GetOutFrame()), 1e-9);
  EXPECT_FALSE(Position().ControlsEnabled());
  EXPECT_TRUE(Position().GetControl(kResetButton)->enabled) << "Reset to Default stays enabled";
  // Frame 0 is inside the span again, so the controls come back without a new selection.
  view->OnFrameChange(0, 0);
  EXPECT_TRUE(Position().ControlsEnabled());
}

TEST_F(StylePageLoaderTest, OneDragIsOneUndoStepAndOneEchoPushedWhenTheButtonIsUp) {
  CNode* node = Add("cube", new TestElement(TypeWavefront, Kind3DObject, 1));
  Select(node);
  host.buttonDown = true;
  // Each step of the drag writes its value to the node at once. The undo step and the script echo
  // are held back, with the keyframe undo kept pending in the view while the button is down.
  for (double x : {1.0, 2.0, 3.0}) Position().OnPositionEdit(0, x);
  EXPECT_DOUBLE_EQ(Value(node, XPosition), 3.0);
  EXPECT_EQ(UndoCount(), 0u) << "the drag is still going on";
  EXPECT_NE(view->GetPendingKeyframeUndo(), nullptr);
  EXPECT_EQ(g_echo.flushes, 0);
  // The button state must change before the release is reported, since the pending undo is pushed
  // only when the button is up.
  host.buttonDown = false;
  Position().OnControlReleased();
  EXPECT_EQ(UndoCount(), 1u);
  EXPECT_EQ(g_echo.flushes, 1);
  EXPECT_EQ(view->GetPendingKeyframeUndo(), nullptr);
  // A parameter hint carries the parameter code in its upper 16 bits and the kind of hint in the
  // lower ones.
  EXPECT_TRUE(hints.Saw((uint32_t(XPosition) << 16) + kHintNodeParam));
  ASSERT_TRUE(doc->GetUndoList()->Undo());
  EXPECT_DOUBLE_EQ(Value(node, XPosition), 0.5) << "one undo takes the whole drag back";
}

TEST_F(StylePageLoaderTest, AnEditThatChangesNothingPushesNoUndoStep) {
  CNode* node = Add("cube", new TestElement(TypeWavefront, Kind3DObject, 1));
  Select(node);
  // 0.5 is what the node already holds, so the edit leaves neither an undo step nor an echo
  // behind.
  Position().SetParam(XPosition, 0.5);
  view->OnPageEdit(&Position(), XPosition);
  EXPECT_EQ(UndoCount(), 0u);
  EXPECT_EQ(g_echo.flushes, 0);
}

TEST_F(StylePageLoaderTest, InGlobalKeyframeModeAPositionEditShiftsTheWholeTrack) {
  CNode* node = Add("cube", new TestElement(TypeWavefront, Kind3DObject, 1));
  // The track now has 0.5 at frame 0 and 2.5 at frame 50. Editing frame 0 to 1.5 is a shift of
  // 1.0, so the second key moves to 3.5 and the shape of the track is kept.
  node->SetKey(XPosition, 50, 2.5, ModeDefault, true);
  Select(node);
  // The mode is switched through an edit code of the position page, as a click on its control
  // would do, and is kept in the document.
  view->OnPageEdit(&Position(), kXYZGlobalKeyframesCode);
  ASSERT_TRUE(doc->IsGlobalKeyframes());
  Position().SetParam(XPosition, 1.5);
  view->OnPageEdit(&Position(), XPosition);
  EXPECT_DOUBLE_EQ(Value(node, XPosition, 0), 1.5);
  EXPECT_DOUBLE_EQ(Value(node, XPosition, 50), 3.5);
}

TEST_F(StylePageLoaderTest, TheCheckBoxesSetTheFlagsOfEverySelectedElement) {
  CNode* a = Add("a", new TestElement(TypeWavefront, Kind3DObject, 1));
  CNode* b = Add("b", new TestElement(TypeWavefront, Kind3DObject, 1));
  Select(a);
  SelectToo(b);
  // Unlike a position value, the two flags go to each selected element and not only to the current
  // one.
  Position().OnCheckBoxes(false, false);
  for (CNode* node : {a, b}) {
    EXPECT_EQ(node->GetPrimitive()->lockAspect, 0);
    EXPECT_EQ(node->GetPrimitive()->centreRelative, 0);
  }
  EXPECT_GT(canvas.invalidated, 0);
}

TEST_F(StylePageLoaderTest, ACameraEditOnASceneWithoutCameraMakesItAsItsOwnUndoStep) {
  // The scene must have no camera, or the edit would only add a key and leave one undo step
  // instead of two.
  if (CNode* old = Scene().GetCameraNode()) Scene().RemoveNode(old, true, false);
  ASSERT_EQ(Scene().GetCameraNode(), nullptr);
  Camera().projection = 1;
  Camera().lens = 30.0;
  view->OnPageEdit(&Camera(), 1);
  CNode* camera = Scene().GetCameraNode();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(UndoCount(), 2u) << "the new camera, then the focus key";
  EXPECT_DOUBLE_EQ(Value(camera, Focus), 30.0);
  EXPECT_TRUE(doc->IsNodeSelected(camera, nullptr));
  EXPECT_TRUE(hints.Saw((1u << 16) + kHintCamera));
  Camera().projection = 0;
  // Code 2 applies the projection. The element is exchanged for an orthographic one inside the
  // same node, so pointers to the node stay valid while pointers to the old element do not.
  view->OnPageEdit(&Camera(), 2);
  EXPECT_EQ(Scene().GetCameraElement()->GetType(), TypeOrthoCamera) << "the projection replaces the element";
  EXPECT_EQ(Scene().GetCameraNode(), camera);
}

TEST_F(StylePageLoaderTest, LightColourAndTypeChangesReachTheLight) {
  CNode* node = Scene().CreateLight(2);
  ASSERT_NE(node, nullptr);
  Scene().AddNode(node, nullptr, -1, false);
  node->GetAnimation()->SetDuration(100);
  // The count is taken before the type change, which exchanges the light's element. A light
  // counted twice or dropped on the way would show up here.
  const int32_t lightCount = Scene().GetLightCount();
  // The page's array starts at 0 while the scene numbers lights from 1, so entry 1 belongs to
  // light 2.
  Lights().CurrentLight = 1;
  Lights().Lights[1].Color = 0x00336699;
  view->OnPageEdit(&Lights(), 3);
  // A colour is keyed as the plain numeric value of its 32 bits in a double, which holds each such
  // value exactly.
  EXPECT_DOUBLE_EQ(Value(node, RGBADiffuse), double(0x00336699));
  EXPECT_EQ(UndoCount(), 1u);
  Lights().Lights[1].Type = 3;
  view->OnPageEdit(&Lights(), 5);
  // The element is fetched after the edit, because a change of light type puts a new one into the
  // node.
  auto* light = dynamic_cast<CLightPrimitive*>(node->GetPrimitive());
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->GetLightKind(), 3);
  EXPECT_EQ(light->GetType(), TypeSpotLight);
  EXPECT_EQ(Scene().GetLightCount(), lightCount) << "the light count is back";
  EXPECT_EQ(Lights().Lights[1].Type, 3) << "the pages were reloaded from the new light";
}

TEST_F(StylePageLoaderTest, ALightEditSurvivesTheReloadItsOwnHintsCause) {
  CNode* node = Scene().CreateLight(3);
  ASSERT_NE(node, nullptr);
  Scene().AddNode(node, nullptr, -1, false);
  node->GetAnimation()->SetDuration(100);
  // The old colour is keyed so that a reload coming too early would be noticed. If the page were
  // refilled before the edit reached the key, it would show 0x00112233 and the edit would be lost.
  node->SetKey(RGBADiffuse, 0, double(0x00112233), ModeDefault, true);
  Lights().CurrentLight = 2;
  Lights().Lights[2].Color = 0x00445566;
  view->OnPageEdit(&Lights(), 3);
  EXPECT_DOUBLE_EQ(Value(node, RGBADiffuse), double(0x00445566));
  EXPECT_EQ(Lights().Lights[2].Color, 0x00445566u) << "the page shows the keyed colour again";
}

TEST_F(StylePageLoaderTest, ASurfaceTransparencyIsKeyedAsItsComplement) {
  auto* character = new TestElement(TypeCharacter3D, Kind2DCharacter, 3);
  CNode* node = Add("char", character);
  Select(node);
  doc->NotifyViews(nullptr, kHintSelectNode, node);
  auto& surface = PageOf<CSurfacePropPage>(StylePage::Surface);
  // An element with three surfaces gets four records on the page.
  ASSERT_EQ(surface.records.size(), 4u);
  surface.currentSurface = 0;
  // The page holds the opposite of what is keyed: 30 on the page becomes 100 - 30 = 70 in the
  // Transparency track.
  surface.records[0].materialAlpha = 30;
  surface.Edit(5);
  EXPECT_DOUBLE_EQ(Value(node, Transparency), 70.0);
  surface.currentSurface = 2;
  surface.records[2].shininess = 12;
  // Shininess takes another way than transparency: it is set as attribute 4 of the element and not
  // keyed on the node.
  surface.Edit(4);
  EXPECT_DOUBLE_EQ(character->doubles[4], 12.0);
  EXPECT_TRUE(hints.Saw(kHintLightColour));
  surface.ColourPicked();
  EXPECT_EQ(doc->GetColourTargetPage(), 3);
}

TEST_F(StylePageLoaderTest, AMissingLightIsCreatedAsItsOwnUndoStep) {
  ASSERT_EQ(Scene().GetLightNode(4), nullptr);
  // LastTouched counts from 0, so 3 stands for light 4, which the edit has to create first.
  Lights().LastTouched = 3;
  view->OnPageEdit(&Lights(), 1);
  EXPECT_NE(Scene().GetLightNode(4), nullptr);
  EXPECT_EQ(UndoCount(), 1u);
}

TEST_F(StylePageLoaderTest, ABevelEditGoesToEverySelectedElementWithoutUndo) {
  auto* first = new TestElement(TypeCharacter3D, Kind2DCharacter, 3);
  auto* second = new TestElement(TypeCharacter3D, Kind2DCharacter, 3);
  Select(Add("a", first));
  SelectToo(Add("b", second));
  Bevel().bevelDepth = 0.25;
  // The edit code is also the attribute number, and it travels in the upper half of the hint.
  Bevel().Edit(1);
  EXPECT_DOUBLE_EQ(first->doubles[1], 0.25);
  EXPECT_DOUBLE_EQ(second->doubles[1], 0.25);
  EXPECT_TRUE(hints.Saw((1u << 16) + kHintAttributes));
  EXPECT_EQ(UndoCount(), 0u);
  Bevel().Edit(7);  // not a bevel code
  // count is used because indexing the map would insert the missing entry and so spoil the check.
  EXPECT_EQ(first->doubles.count(7), 0u);
}

TEST_F(StylePageLoaderTest, ALoopKeysTheEventsNodeAndShowsAtMostFiftyRepeats) {
  Loop().loopEnabled = true;
  Loop().start = 10;
  Loop().end = 40;
  Loop().count = 80;
  // The loop is keyed at its end frame: at 40 the track gets the enabled flag, the length 40 - 10
  // = 30 and the 80 repeats. All three keys form one undo step and one echo.
  view->OnPageEdit(&Loop(), 20);
  bool create = false;
  CNode* events = Scene().GetEventsNode(&create, std::string());
  ASSERT_NE(events, nullptr);
  EXPECT_DOUBLE_EQ(Value(events, LoopEnabled, 40), 1.0);
  EXPECT_DOUBLE_EQ(Value(events, LoopFrames, 40), 30.0);
  EXPECT_DOUBLE_EQ(Value(events, LoopIterations, 40), 80.0);
  EXPECT_EQ(UndoCount(), 1u);
  EXPECT_EQ(g_echo.flushes, 1);
  // Frame 20 lies inside the loop, so the page is filled from it. Only the number shown is limited
  // to 50; the key still holds 80.
  view->OnFrameChange(0, 20);
  EXPECT_TRUE(Loop().loopEnabled);
  EXPECT_EQ(Loop().count, 50);
  EXPECT_FALSE(Loop().endless);

  Loop().endless = true;
  view->OnPageEdit(&Loop(), 20);
  // An endless loop has no flag of its own in the scene: its repeat count is stored as infinity,
  // which the page turns back into the endless box.
  EXPECT_TRUE(std::isinf(Value(events, LoopIterations, 40)));
  // The count is changed only on the page, so finding it again after the reload proves that
  // infinity was not converted into a number.
  Loop().count = 7;
  loader.LoadLoopPage(*view, nullptr);
  EXPECT_TRUE(Loop().endless);
  EXPECT_EQ(Loop().count, 7) << "an endless loop keeps the count shown before";
}

TEST_F(StylePageLoaderTest, ALoopStartingAtItsEndIsRefusedWithTheLoopingError) {
  Loop().loopEnabled = true;
  // Start and end are equal, which would make a loop of length 0. It is refused with a message
  // before anything is keyed.
  Loop().start = 30;
  Loop().end = 30;
  view->OnPageEdit(&Loop(), 19);
  const auto asked = prompt.Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, kLoopRangeError);
  EXPECT_EQ(asked[0].caption, kLoopRangeErrorTitle);
  EXPECT_EQ(UndoCount(), 0u);
  bool create = false;
  CNode* events = Scene().GetEventsNode(&create, std::string());
  double value = 0.0;
  // The check passes if there is no events node, no key at frame 30, or a key that does not enable
  // a loop. The null test has to come first, as the scene may never have made the node.
  EXPECT_FALSE(events != nullptr && events->GetKeyAt(LoopEnabled, 30, &value, nullptr) && value == 1.0);
}

TEST_F(StylePageLoaderTest, AnOverlappingLoopAsksAndNoLeavesTheSceneAlone) {
  Loop().loopEnabled = true;
  Loop().start = 10;
  Loop().end = 40;
  Loop().count = 2;
  view->OnPageEdit(&Loop(), 15);
  // The first loop has left its own undo step, so the refusal is measured against this number and
  // not against 0.
  const size_t steps = UndoCount();
  Loop().loopEnabled = true;
  // The new loop from 30 to 60 shares frames 30 to 40 with the old one from 10 to 40, which is
  // what brings up the question.
  Loop().start = 30;
  Loop().end = 60;
  // The answer must be set before the edit, because the question is asked and answered inside that
  // call.
  prompt.Answer(IDNO);
  view->OnPageEdit(&Loop(), 15);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].caption, kLoopOverlapTitle);
  EXPECT_NE(prompt.Asked()[0].text.find("starts at frame 10 and ends at frame 40"), std::string::npos);
  EXPECT_EQ(UndoCount(), steps);
  bool create = false;
  CNode* events = Scene().GetEventsNode(&create, std::string());
  // Loops are keyed at their end frames, so a key at 60 would be the new loop and the one at 40 is
  // the old.
  EXPECT_FALSE(events->GetKeyAt(LoopEnabled, 60, nullptr, nullptr));
  EXPECT_TRUE(events->GetKeyAt(LoopEnabled, 40, nullptr, nullptr));
  // Yes replaces the old loop.
  Loop().loopEnabled = true;
  Loop().start = 30;
  Loop().end = 60;
  prompt.Answer(IDYES);
  view->OnPageEdit(&Loop(), 15);
  // After yes the old loop's key is gone and not merely switched off, so the two loops never stand
  // side by side.
  EXPECT_FALSE(events->GetKeyAt(LoopEnabled, 40, nullptr, nullptr));
  EXPECT_TRUE(events->GetKeyAt(LoopEnabled, 60, nullptr, nullptr));
}

TEST_F(StylePageLoaderTest, APauseKeysTheEventsNodeAtTheCurrentFrame) {
  // A pause has no range of its own. It is keyed at the frame the view currently shows, so the
  // frame is set before the edit.
  view->OnFrameChange(1, 25);
  Loop().pauseEnabled = true;
  Loop().pauseType = 3;
  Loop().pauseTimeout = 90;
  view->OnPageEdit(&Loop(), 21);
  bool create = false;
  CNode* events = Scene().GetEventsNode(&create, std::string());
  ASSERT_NE(events, nullptr);
  int32_t enabled = 0, type = 0, timeout = 0;
  // A single call returns all three parts of the pause; they were also written together, as one
  // undo step.
  ASSERT_TRUE(events->GetPause(25, &enabled, &type, &timeout));
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(timeout, 90);
  EXPECT_EQ(UndoCount(), 1u);
  loader.LoadLoopPage(*view, nullptr);
  // The page keeps the timeout of a type 3 pause in a field of its own, and the reload fills that
  // field from the key.
  EXPECT_EQ(Loop().type3Timeout, 90);
}

TEST_F(StylePageLoaderTest, AnEditWithoutACurrentNodeDoesNothing) {
  // The current node is cleared before the edit. The view then has no target and must not even
  // start a pending undo, which a later edit could otherwise push.
  doc->SetCurrentNode(nullptr, nullptr);
  Position().SetParam(XPosition, 4.0);
  view->OnPageEdit(&Position(), XPosition);
  EXPECT_EQ(view->GetPendingKeyframeUndo(), nullptr);
  EXPECT_EQ(UndoCount(), 0u);
}

}  // namespace
}  // namespace kesto::page_testing
