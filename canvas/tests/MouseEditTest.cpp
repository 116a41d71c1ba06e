// The canvas's picking and mouse editing on a scene of overlapping squares: which object a pick finds,
// what a press selects with its modifier keys, what a drag changes and that it is one undo step.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "canvas/tests/CanvasEditFixture.h"
#include "document/UndoList.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/CharacterPrimitive.h"
#include "elements/WavefrontModel.h"
#include "text2d/Window2D.h"
#include "text_geometry/FontData.h"
#include "text_geometry/tests/OutlineFixtures.h"

namespace kesto::canvas_testing {
namespace {

using MouseEditTest = CanvasEditFixture;

// Three squares over one spot (ids 0, 1, 2) and one alone on the right (id 3).
class OverlapTest : public CanvasEditFixture {
protected:
  // A fatal failure in the base SetUp only returns from that function, so it is checked here
  // before squares go into a scene that may not exist.
  void SetUp() override {
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    a = AddSquare("A", -0.2, 0.0);
    b = AddSquare("B", -0.1, 0.0);
    c = AddSquare("C", 0.0, 0.0);
    alone = AddSquare("Alone", 0.6, 0.0, 0.2);
    // The point lies at most 0.1 from the centres of A, B and C (-0.2, -0.1 and 0.0), so a pick
    // here has to choose between three hits, while Alone at 0.6 stays out of it.
    overlap = WindowPointOf(-0.1, 0.0);
    empty = WindowPointOf(-0.7, 0.6);
  }
  CNode *a = nullptr, *b = nullptr, *c = nullptr, *alone = nullptr;
  POINT overlap{}, empty{};
};

// The pick has three rules in order of strength: Alt takes the next higher id after the selected
// node, a selected node under the point keeps the pick, and otherwise the lowest id wins. Where
// nothing is hit the result is -1.
TEST_F(OverlapTest, PickNodeAtTakesTheLowestIdKeepsTheSelectedAndStepsWithAlt) {
  ASSERT_EQ(b->GetId(), 1);
  EXPECT_EQ(view->PickNodeAt(overlap.x, overlap.y), a->GetId());
  EXPECT_EQ(view->PickNodeAt(empty.x, empty.y), -1);
  const POINT right = WindowPointOf(0.6, 0.0);
  EXPECT_EQ(view->PickNodeAt(right.x, right.y), alone->GetId());

  Select(c);
  EXPECT_EQ(view->PickNodeAt(overlap.x, overlap.y), c->GetId());  // the selected one stays
  // Alt stays down for the rest of the test. With C (id 2) selected there is no higher id, so the
  // pick wraps to id 0; from A it goes to id 1 and from B to id 2.
  keys.SetKeyDown(VK_MENU, true);
  EXPECT_EQ(view->PickNodeAt(overlap.x, overlap.y), a->GetId());  // past the highest: the lowest
  Select(a);
  EXPECT_EQ(view->PickNodeAt(overlap.x, overlap.y), b->GetId());
  Select(b);
  EXPECT_EQ(view->PickNodeAt(overlap.x, overlap.y), c->GetId());
}

TEST_F(OverlapTest, TheMouseSelectsByItsKeys) {
  // One row is the selection before the click, where the click lands, its mouse flags, whether Alt
  // is held, and the selection expected after it. Rows that expect a change start from another
  // node than the result, so a click that did nothing would fail them.
  struct Case {
    const char* what;
    CNode* before;
    bool atOverlap;
    UINT flags;
    bool alt;
    CNode* after;
  };
  const Case cases[] = {
      {"a click on empty canvas takes the node with id 1", c, false, 0, false, b},
      {"a click on the overlap takes the lowest", alone, true, 0, false, a},
      {"a click keeps the selected object under the point", b, true, 0, false, b},
      {"Shift never changes the selection", alone, true, CMfcglView::kMouseShift, false, alone},
      {"Alt steps to the next object under the point", a, true, 0, true, b},
      {"Alt wraps to the first", c, true, 0, true, a},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Select(test.before);
    // Alt is read from the key state and not from the mouse flags, so it is set apart from
    // test.flags and released again before the next row.
    keys.SetKeyDown(VK_MENU, test.alt);
    Click(test.atOverlap ? overlap : empty, test.flags);
    keys.SetKeyDown(VK_MENU, false);
    EXPECT_EQ(Current(), test.after);
  }
}

// Recording starts and the hints are cleared only after Select, so the macro line and the hint
// checked below can come only from the clicks.
TEST_F(OverlapTest, CtrlClickOnTheCurrentNodeSelectsItAgainWithTheMacroLine) {
  Select(a);
  macros.recording = true;
  hints.hints.clear();
  Click(overlap);  // a plain click on the current node, whose element takes no clicks: no new selection
  EXPECT_TRUE(macros.macroLines.empty());
  Click(overlap, CMfcglView::kMouseCtrl);
  ASSERT_EQ(macros.macroLines.size(), 1u);
  EXPECT_EQ(macros.macroLines[0], "ActiveCanvas.Scene.Select \"A\"\r\n");
  EXPECT_TRUE(hints.Has(kHintSelectNode));
}

TEST_F(OverlapTest, APluginThatTakesThePressEndsIt) {
  Select(alone);
  // The host claims the button-down message. Without that, this click would move the selection
  // from Alone to A, the lowest id at the overlap; the missing pending undo event shows that the
  // press did not begin an edit either.
  host.pluginTakes = CMfcglView::kMsgLButtonDown;
  Click(overlap);
  EXPECT_EQ(Current(), alone);
  EXPECT_FALSE(view->HasPendingKeyframeUndo());
}

TEST_F(MouseEditTest, ADragMovesTheObjectAsOneUndoStep) {
  CNode* square = AddSquare("Square", 0.0, 0.0);
  const POINT from = WindowPointOf(0.0, 0.0);
  const POINT to{from.x + 20, from.y - 10};
  Select(square);
  CUndoList* undo = document->GetUndoList();
  // The check is relative to this count, so undo entries left by building the scene do not matter.
  const size_t before = undo->UndoableCount();
  view->OnLButtonDown(CMfcglView::kMouseLeft, from);
  // The stop halfway gives the drag two move messages. Both must end up in one undo entry, so the
  // count grows by 1 and not by 2.
  view->OnMouseMove(CMfcglView::kMouseLeft, POINT{from.x + 10, from.y - 5});
  view->OnMouseMove(CMfcglView::kMouseLeft, to);
  view->OnLButtonUp(0, to);
  EXPECT_EQ(undo->UndoableCount(), before + 1);
  // The new scene position is mapped back to the window and compared with the release point. One
  // pixel of tolerance is left because window points are whole numbers.
  const POINT now = WindowPointOf(Value(square, XPosition), Value(square, YPosition));
  EXPECT_NEAR(now.x, to.x, 1);
  EXPECT_NEAR(now.y, to.y, 1);
  EXPECT_TRUE(view->IsTransformChanged());
  // A parameter hint carries the parameter's number in its upper 16 bits and the kind of hint in
  // the lower ones; this one reports parameter 1.
  EXPECT_TRUE(hints.Has((1u << 16) | kHintNodeParam));

  // A single Undo has to bring back both coordinates, which shows that X and Y share one step.
  ASSERT_TRUE(undo->Undo());
  EXPECT_NEAR(Value(square, XPosition), 0.0, 1e-9);
  EXPECT_NEAR(Value(square, YPosition), 0.0, 1e-9);
}

TEST_F(MouseEditTest, AClickWithoutMovementPushesNoUndoStep) {
  CNode* square = AddSquare("Square", 0.0, 0.0);
  Select(square);
  const size_t before = document->GetUndoList()->UndoableCount();
  // Press and release fall on the same pixel, so the values equal those at the press and nothing
  // is worth a step in the list.
  Click(WindowPointOf(0.0, 0.0));
  EXPECT_EQ(document->GetUndoList()->UndoableCount(), before);
  // The unchanged event waits for the next press, which deletes it.
  EXPECT_TRUE(view->HasPendingKeyframeUndo());
}

TEST_F(MouseEditTest, RotateModeNotifiesTheRotationAlsoForAClick) {
  CNode* square = AddSquare("Square", 0.0, 0.0);
  Select(square);
  // Both modes are set because a mouse move copies the tool mode to the current mode; with only
  // one of them changed, the drag below could run in another mode than the click.
  host.toolMode = host.currentMode = 1;
  const POINT at = WindowPointOf(0.0, 0.0);
  hints.hints.clear();
  Click(at);
  // Parameters 3, 4 and 5 are each reported although the click turned nothing, so listeners must
  // accept a hint whose value has not changed.
  for (uint32_t i : {3u, 4u, 5u}) EXPECT_TRUE(hints.Has((i << 16) | kHintNodeParam)) << i;
  // Shifting parameter number 0 leaves the bare hint value, so this line checks that parameter 0
  // was not reported.
  EXPECT_FALSE(hints.Has(kHintNodeParam));
  // One pixel turns the object by one unit and the axes cross over: 7 pixels to the right give a Y
  // rotation of 7, and 3 pixels down give an X rotation of 3.
  Drag(at, POINT{at.x + 7, at.y + 3});
  EXPECT_DOUBLE_EQ(Value(square, YRotation), 7.0);
  EXPECT_DOUBLE_EQ(Value(square, XRotation), 3.0);
}

TEST_F(MouseEditTest, ADoubleClickOnAGroupMemberSelectsItsGroup) {
  // The group's own square is tiny and sits at the origin, well away from the member, so the
  // double click can reach the group only through its child.
  CNode* group = AddSquare("Group", 0.0, 0.0, 0.05);
  CNode* member = AddSquare("Member", 0.5, 0.3, 0.3, group);
  CNode* alone = AddSquare("Alone", -0.5, -0.3, 0.3);
  Select(alone);
  view->OnLButtonDblClk(CMfcglView::kMouseLeft, WindowPointOf(0.5, 0.3));
  EXPECT_EQ(Current(), group);
  // The release ends the first press, so the second double click starts from an idle mouse.
  view->OnLButtonUp(0, WindowPointOf(0.5, 0.3));
  view->OnLButtonDblClk(CMfcglView::kMouseLeft, WindowPointOf(-0.5, -0.3));
  EXPECT_EQ(Current(), alone) << "a node without a parent stays selected";
  (void)member;
}

// A drag on a child is passed up to its parent by default; Shift keeps it on the child itself. In
// both cases the undo step must belong to the node that really moved.
TEST_F(MouseEditTest, ADragInsideAGroupMovesTheGroupUnlessShiftIsHeld) {
  CNode* group = AddSquare("Group", 0.0, 0.0, 0.05);
  CNode* member = AddSquare("Member", 0.5, 0.3, 0.3, group);
  ASSERT_EQ(member->GetParent(), group);
  const POINT at = WindowPointOf(0.5, 0.3);
  // The member is the selected node and lies under the pointer, yet its own X stays exactly 0.5 in
  // this half, as only the group's key changes.
  Select(member);
  Drag(at, POINT{at.x + 12, at.y});
  EXPECT_GT(Value(group, XPosition), 0.0);
  EXPECT_DOUBLE_EQ(Value(member, XPosition), 0.5);
  ASSERT_TRUE(document->GetUndoList()->Undo());  // the undo step is the group's
  EXPECT_NEAR(Value(group, XPosition), 0.0, 1e-9);

  // Shift is given as a key state here and as a mouse flag in the drag, as both would be present
  // in a real one. The undo above has put the group back, so the same window point still lies on
  // the member.
  keys.SetKeyDown(VK_SHIFT, true);
  Drag(at, POINT{at.x + 12, at.y}, CMfcglView::kMouseShift);
  EXPECT_GT(Value(member, XPosition), 0.5);
  EXPECT_NEAR(Value(group, XPosition), 0.0, 1e-9);
  ASSERT_TRUE(document->GetUndoList()->Undo());
  EXPECT_NEAR(Value(member, XPosition), 0.5, 1e-9);
}

// With Shift the wheel changes the focus by 0.1 for each whole notch of 120 units, and the result
// is held between 0.1 and 1.0. The comparisons allow a small error because the steps are added in
// floating point.
TEST_F(MouseEditTest, ShiftWheelKeepsTheFocusWithinItsLimits) {
  const POINT at{10, 10};
  EXPECT_DOUBLE_EQ(view->GetRegionFocus(0), 1.0);
  view->OnMouseWheel(CMfcglView::kMouseShift, -119, at);  // less than one notch
  EXPECT_DOUBLE_EQ(view->GetRegionFocus(0), 1.0);
  // -360 is three notches, so the focus goes from 1.0 to 0.7.
  view->OnMouseWheel(CMfcglView::kMouseShift, -360, at);
  EXPECT_NEAR(view->GetRegionFocus(0), 0.7, 1e-9);
  // Twenty notches down would lead from 0.7 to -1.3; the lower limit stops the focus at 0.1. The
  // same distance upwards then stops at 1.0 instead of 2.1.
  view->OnMouseWheel(CMfcglView::kMouseShift, -2400, at);
  EXPECT_NEAR(view->GetRegionFocus(0), 0.1, 1e-9);
  view->OnMouseWheel(CMfcglView::kMouseShift, 2400, at);
  EXPECT_NEAR(view->GetRegionFocus(0), 1.0, 1e-9);
  view->OnMouseWheel(0, -480, at);  // without Shift the focus stays
  EXPECT_NEAR(view->GetRegionFocus(0), 1.0, 1e-9);
}

TEST_F(MouseEditTest, TheWheelZoomsThePickingRegionByItsFocus) {
  // This is a reference, so the later checks read the live zoom after each turn of the wheel.
  ViewRegion& region = memory->GetViewport(memory->GetSelectedViewRegion());
  const float before = region.zoom;
  ASSERT_TRUE(view->IsViewAtDefaults());
  const POINT at{kWidth / 3, kHeight / 4};
  // The move comes first so that the view knows a mouse point, which the zoom then has to map
  // again.
  view->OnMouseMove(0, at);
  view->OnMouseWheel(0, 240, at);
  // Each notch zooms by the current focus: 240 units are two notches, and at focus 1.0 they add
  // 2.0.
  EXPECT_NEAR(region.zoom, before + 2.0f, 1e-5);
  EXPECT_FALSE(view->IsViewAtDefaults());
  // The mouse point is mapped again into the scene: the same point as mapping it afresh.
  const double x = view->GetMouseSceneX(), y = view->GetMouseSceneY();
  view->MapMousePoint(true);
  EXPECT_DOUBLE_EQ(view->GetMouseSceneX(), x);
  EXPECT_DOUBLE_EQ(view->GetMouseSceneY(), y);

  view->OnMouseWheel(CMfcglView::kMouseShift, -600, at);  // focus 0.5
  // At focus 0.5 one notch down takes off 0.5, which leaves 1.5 of the 2.0 added before.
  view->OnMouseWheel(0, -120, at);
  EXPECT_NEAR(region.zoom, before + 1.5f, 1e-5);

  graph->GetRecord()->SetState(StatePlaying, true);
  // Four notches at focus 0.5 would add 2.0 if the playing state did not block the zoom.
  view->OnMouseWheel(0, 480, at);
  EXPECT_NEAR(region.zoom, before + 1.5f, 1e-5);  // a playing scene is not zoomed
  graph->GetRecord()->SetState(0, true);
}

TEST_F(MouseEditTest, AClickOnAModelsSecondMaterialPicksItsSurface) {
  // Two groups side by side: the left square's material, then the right one's.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kesto_surface_pick_" + std::to_string(::getpid()));
  // The process id in the folder's name keeps test processes that run at the same time out of each
  // other's files.
  std::filesystem::create_directories(folder);
  // The stream is a temporary, so it is closed at the end of the statement and the file is
  // complete before the model reads it. The same holds for the next file.
  std::ofstream(folder / "two.mtl") << "newmtl Left\nKd 1 0 0\nnewmtl Right\nKd 0 0 1\n";
  std::ofstream(folder / "two.obj") << "mtllib two.mtl\n"
                                       "v -0.5 -0.2 0\nv -0.05 -0.2 0\nv -0.05 0.2 0\nv -0.5 0.2 0\n"
                                       "v 0.05 -0.2 0\nv 0.5 -0.2 0\nv 0.5 0.2 0\nv 0.05 0.2 0\n"
                                       "g left\nusemtl Left\nf 1 2 3\nf 1 3 4\n"
                                       "g right\nusemtl Right\nf 5 6 7\nf 5 7 8\n";
  // The model has its vertex buffer as soon as it is built, so the GL context must be current
  // around the constructor.
  ASSERT_TRUE(view->MakeCurrent());
  auto* model = new CWavefrontPrimitive((folder / "two.obj").string(), false, nullptr, 0);
  view->ReleaseCurrent(false);
  ASSERT_TRUE(model->IsLoaded());
  ASSERT_NE(model->GetVBO(), nullptr);
  auto* node = new CNode(model, graph, true);
  node->SetName("Model");
  graph->AddNode(node, nullptr, -1, true);
  // Position 0, 0 on the plane at kDepth and scale 1 let the clicks below use the x values written
  // in the model file.
  node->SetKey(XPosition, 0, 0.0, ModeDefault, true);
  node->SetKey(YPosition, 0, 0.0, ModeDefault, true);
  node->SetKey(ZPosition, 0, kDepth, ModeDefault, true);
  for (int32_t scale : {XScale, YScale, ZScale}) node->SetKey(scale, 0, 1.0, ModeDefault, true);
  Select(node);
  // The group that holds a material: its number from 1 is the surface the page shows.
  int32_t rightSurface = 0;
  // The group is looked up by name, so the test does not depend on the order in which the loader
  // stores groups. Index 1, for example, becomes surface 2, and 0 is left to mean not found.
  for (int32_t g = 0; g < model->GetModel()->NumGroups(); ++g)
    if (model->GetModel()->groups[size_t(g)]->name == "right") rightSurface = g + 1;
  ASSERT_GT(rightSurface, 0);

  // x 0.3 lies inside the right square, which spans 0.05 to 0.5; -0.3 further down lies inside the
  // left one.
  Click(WindowPointOf(0.3, 0.0));
  EXPECT_TRUE(host.surfacePicks.empty()) << "a page that takes no picks is left alone";
  // The same click is repeated with only this flag changed, so the flag alone accounts for the
  // pick that now arrives.
  host.takesSurfacePicks = true;
  Click(WindowPointOf(0.3, 0.0));
  ASSERT_EQ(host.surfacePicks.size(), 1u);
  EXPECT_EQ(host.surfacePicks[0].first, model);
  EXPECT_EQ(host.surfacePicks[0].second, rightSurface);
  Click(WindowPointOf(-0.3, 0.0));
  ASSERT_EQ(host.surfacePicks.size(), 2u);
  // The left square's number depends on the loader's order, so it only has to differ from the
  // right one's.
  EXPECT_NE(host.surfacePicks[1].second, rightSurface);
  EXPECT_EQ(Current(), node);
  std::filesystem::remove_all(folder);
}

// Clicks across a 3D character facing the viewer: the page shows the part under the pointer, the face
// (1, after "All") in the middle of a stem, the bevels (2) at its edges.
TEST_F(MouseEditTest, AClickOnACharactersFacePicksItsFaceSurface) {
  std::unique_ptr<CFontData> font = fixtures::MakeFontData("DejaVu Sans");
  // The request holds plain pointers to these corner settings and to the font, so both must live
  // at least as long as the character is being built.
  CornerSettings corners{2, 1, 0.02};
  CharacterRequest request{'H', 0, font.get(), &corners, 0};
  // The context stays current until the character's geometry has been built and its value has been
  // set.
  ASSERT_TRUE(view->MakeCurrent());
  auto* character = new CCharacterPrimitive(request);
  ASSERT_TRUE(character->geometryValid);
  character->SetDoubleValue(3, 0, 0.2);
  view->ReleaseCurrent(false);
  auto* node = new CNode(character, graph, true);
  node->SetName("H");
  graph->AddNode(node, nullptr, -1, true);
  node->SetKey(XPosition, 0, 0.0, ModeDefault, true);
  node->SetKey(YPosition, 0, 0.0, ModeDefault, true);
  node->SetKey(ZPosition, 0, kDepth, ModeDefault, true);
  for (int32_t scale : {XScale, YScale, ZScale}) node->SetKey(scale, 0, 1.0, ModeDefault, true);
  Select(node);
  host.takesSurfacePicks = true;
  // Across the character: its edges show the bevels, the middle of a stem its face.
  std::vector<int32_t> parts;
  // About a hundred clicks run from left to right. A click that misses adds no pick and is
  // skipped, so parts lists only the hits, in their order across the letter.
  for (double x = -0.5; x < 0.5; x += 0.01) {
    const size_t before = host.surfacePicks.size();
    Click(WindowPointOf(x, 0.05));
    if (host.surfacePicks.size() > before) parts.push_back(host.surfacePicks.back().second);
  }
  // More than four hits also make sure that front, back and the quarter entry below exist.
  ASSERT_GT(parts.size(), 4u) << "no click reached the character";
  EXPECT_EQ(host.surfacePicks.back().first, character);
  EXPECT_EQ(parts.front(), 2) << "the outer edge is bevelled";
  EXPECT_EQ(parts.back(), 2);
  // The index counts hits, not positions. With two stems of 20 hits each, entry 40 / 4 = 10 would
  // be halfway across the first stem.
  EXPECT_EQ(parts[parts.size() / 4], 1) << "the middle of the stem is the face";
  // Surface 0 stands for the whole character, so a click on a part must not report it.
  for (int32_t part : parts) EXPECT_TRUE(part >= 1 && part <= 3) << part;
}

TEST_F(MouseEditTest, HoveringSetsTheToolModeAsTheCurrentMode) {
  // The two modes start out different, so the move has to copy one to the other for the check to
  // pass.
  host.toolMode = 2;
  host.currentMode = 8;
  view->OnMouseMove(0, POINT{20, 20});
  EXPECT_EQ(host.currentMode, 2);
  view->OnMouseMove(0, POINT{-5, 20});  // outside the client area nothing is chosen
  EXPECT_EQ(host.currentMode, 2);
}

// ---- motion-path keys in the pick buffer ----

class PathKeyPickTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    node = AddSquare("Path", 0.0, 0.0);
    Select(node);
  }
  // Hits of the node's name followed by the keys drawn at the point.
  void FillHits(std::initializer_list<int32_t> keysHit) {
    // The pick buffer belongs to the view class and not to one view, so it is filled here directly
    // and PickFromBuffer reads it as if a scene had just been drawn.
    CMfcglView::AllocatePickBuffer(CMfcglView::kPickEntries);
    CMfcglView::PickBuffer* buffer = CMfcglView::GetPickBuffer();
    size_t at = 0;
    for (int32_t key : keysHit) {
      // A record follows the GL selection layout: the number of names, the nearest and farthest
      // depth, then the names. Here these are the node and one of its keys, so a record takes five
      // entries and three keys fill fifteen.
      buffer->names[at++] = 2;
      buffer->names[at++] = 0;
      buffer->names[at++] = 0;
      buffer->names[at++] = CMfcglView::kPickNodeBase + GLuint(node->GetId());
      buffer->names[at++] = CMfcglView::kPickPathKeyBase + GLuint(key);
    }
    // This counts records, not entries in names.
    buffer->hits = int32_t(keysHit.size());
  }
  void TearDown() override {
    // The buffer is static and would outlive the test, so it is freed before the view goes.
    CMfcglView::FreePickBuffer();
    CanvasEditFixture::TearDown();
  }
  CNode* node = nullptr;
};

TEST_F(PathKeyPickTest, AClickSelectsTheKeyAndAltStepsThroughOverlappingKeys) {
  FillHits({2, 5, 7});
  EXPECT_EQ(view->PickFromBuffer(0, 0, node), node->GetId());
  EXPECT_EQ(view->GetPathKeyPick().key, 2);
  EXPECT_TRUE(view->GetPathKeyPick().editing);
  // From key 2 the steps go to 5 and 7, then wrap to 2 and on to 5. Four steps over three keys
  // show that stepping continues after the wrap.
  keys.SetKeyDown(VK_MENU, true);
  std::vector<int32_t> stepped;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(view->PickFromBuffer(0, 0, node), node->GetId());
    stepped.push_back(view->GetPathKeyPick().key);
  }
  EXPECT_EQ(stepped, (std::vector<int32_t>{5, 7, 2, 5}));
}

TEST_F(PathKeyPickTest, AnotherNodesHitsLeaveTheNodeUnfound) {
  // The hit carries the name of the fixture's node while the pick asks for another one, so neither
  // a node nor a key may be reported.
  FillHits({1});
  CNode* other = AddSquare("Other", 0.5, 0.5);
  EXPECT_EQ(view->PickFromBuffer(0, 0, other), -1);
  EXPECT_EQ(view->GetPathKeyPick().key, -1);
}

TEST_F(PathKeyPickTest, AHandleNameIsReportedWhenAskedFor) {
  CMfcglView::AllocatePickBuffer(CMfcglView::kPickEntries);
  CMfcglView::PickBuffer* buffer = CMfcglView::GetPickBuffer();
  // This record has a single name, 305, which is not preceded by a node. The pick therefore
  // returns -1 and hands the name over through the code argument.
  const GLuint hit[] = {1, 0, 0, 305};
  std::copy(std::begin(hit), std::end(hit), buffer->names.begin());
  buffer->hits = 1;
  int32_t code = -1;
  EXPECT_EQ(view->PickFromBuffer(0, 0, node, &code), -1);
  EXPECT_EQ(code, 305);
}

// ---- a click into a text window ----

class TextWindowClickTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(view->MakeCurrent());
    window = new CWindow2D(CWindow2D::kText);
    LOGFONTA font{};
    font.lfHeight = -24;
    std::strcpy(font.lfFaceName, "Arial");
    window->Engine().m_DefaultFont = font;
    ASSERT_TRUE(window->CreateEngineWindow(nullptr, 200, 40));
    window->Engine().DLObject().SetWideText(u"ABCD");
    // The text region is brought up to date after the text was set, before a click is turned into
    // a column.
    window->Engine().DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
    node = new CNode(window, graph, true);
    node->SetName("Text");
    graph->AddNode(node, nullptr, -1, true);
    window->ResetTransformKeys();
    view->ReleaseCurrent(false);
    // Where the canvas drew the window.
    window->m_rcWindowScreen = RECT{20, 20, 140, 60};
    Select(node);
  }
  // A column is a gap between characters: for ABCD, 0 is before the A and 4 after the D.
  int32_t CaretColumn() {
    int32_t row = 0, column = 0;
    window->Engine().DLObject().Active().GetCaret(row, column);
    return column;
  }
  CWindow2D* window = nullptr;
  CNode* node = nullptr;
};

// The return value tells the two outcomes apart: the node's id means the window was picked as an
// object, -2 that the click went into its text.
TEST_F(TextWindowClickTest, TheRotateToolSelectsTheWindowWithoutACaret) {
  host.toolMode = host.currentMode = 1;
  EXPECT_EQ(view->ClickSelectedTextWindow(130, 40, CMfcglView::kMouseLeft), node->GetId());
  EXPECT_FALSE(window->Engine().m_bEdited);
  view->OnLButtonDown(CMfcglView::kMouseLeft, POINT{130, 40});
  EXPECT_EQ(Current(), node);
  EXPECT_FALSE(window->Engine().m_bEdited);
}

// The window's rectangle runs from x 20 up to, but not including, 140, so 20 and 139 are its first
// and last pixel columns.
TEST_F(TextWindowClickTest, TheMoveToolPutsTheCaretAtThePointAndShiftExtends) {
  // The window is the current element: the click goes into it (-2).
  EXPECT_EQ(view->ClickSelectedTextWindow(139, 40, CMfcglView::kMouseLeft), -2);
  EXPECT_TRUE(window->Engine().m_bEdited);
  EXPECT_EQ(CaretColumn(), 4);  // right of the last character: after it
  EXPECT_EQ(view->ClickSelectedTextWindow(20, 40, CMfcglView::kMouseLeft), -2);
  EXPECT_EQ(CaretColumn(), 0);
  EXPECT_FALSE(window->Engine().DLObject().HasSelection());
  // The caret stands at 0 after the previous click; with Shift that end stays and the other moves
  // to 4, which selects the four characters.
  EXPECT_EQ(view->ClickSelectedTextWindow(139, 40, CMfcglView::kMouseLeft | CMfcglView::kMouseShift), -2);
  EXPECT_TRUE(window->Engine().DLObject().HasSelection());
  EXPECT_EQ(window->Engine().DLObject().GetSelectedText(), u"ABCD");
}

TEST_F(TextWindowClickTest, ADoubleClickSelectsTheWordUnderThePoint) {
  CVelmar2dCGDLObject& text = window->Engine().DLObject();
  text.SetWideText(u"AB CD");
  text.Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
  // A double click is also a press, so the position is kept to show that it did not begin to move
  // the window.
  const double x0 = Value(node, XPosition);
  view->OnLButtonDblClk(CMfcglView::kMouseLeft, POINT{138, 40});
  EXPECT_EQ(text.GetSelectedText(), u"CD");
  view->OnLButtonUp(0, POINT{138, 40});
  view->OnLButtonDblClk(CMfcglView::kMouseLeft, POINT{22, 40});
  EXPECT_EQ(text.GetSelectedText(), u"AB");
  EXPECT_EQ(Current(), node);
  EXPECT_DOUBLE_EQ(Value(node, XPosition), x0);

  // A window whose characters are nodes of their own leaves the double click to the canvas.
  window->m_bAnimatedElements = 1;
  // The selection is cleared first, or the word left from the double click above would be taken
  // for a new one.
  text.ClearSelection();
  view->OnLButtonDblClk(CMfcglView::kMouseLeft, POINT{138, 40});
  EXPECT_FALSE(text.HasSelection());
  window->m_bAnimatedElements = 0;
}

// The press puts the caret at column 0 and the move to x 139 extends the selection to 4. The
// node's X must stay exactly the same, as the text and not the object takes the drag.
TEST_F(TextWindowClickTest, ADragFromThePlacedCaretSelectsTextAndMovesNothing) {
  const double x0 = Value(node, XPosition);
  view->OnLButtonDown(CMfcglView::kMouseLeft, POINT{21, 40});
  view->OnMouseMove(CMfcglView::kMouseLeft, POINT{139, 40});
  view->OnLButtonUp(0, POINT{139, 40});
  EXPECT_EQ(window->Engine().DLObject().GetSelectedText(), u"ABCD");
  EXPECT_DOUBLE_EQ(Value(node, XPosition), x0);
}

}  // namespace
}  // namespace kesto::canvas_testing
