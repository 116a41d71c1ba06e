// The keyboard nudges of the scene on squares built here: the whole page by default, the selected
// top-level objects with "SHIFT PAGE" off, always in front-view terms with the canvas's view put back,
// one undo step per moved object and the command's macro line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/tests/CanvasEditFixture.h"
#include "document/UndoList.h"
#include "playout/FrameBuffer.h"

namespace kesto::canvas_testing {
namespace {

// A light: not moved by a nudge.
class FakeLight : public CPrimitive {
public:
  FakeLight() { kind = KindLight; }
};

class SceneNudgeTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    macros.recording = true;
    view->GetPixelScale(kDepth, &pixelsPerUnitX, &pixelsPerUnitY);
    ASSERT_GT(pixelsPerUnitX, 0.0);
    ASSERT_GT(pixelsPerUnitY, 0.0);
  }

  bool Run(UINT id) { return view->OnCmdMsg(id, CN_COMMAND, nullptr); }
  CUndoList& Undo() { return *document->GetUndoList(); }
  std::vector<std::string>& Lines() { return macros.selection->lines; }
  static std::string Line(const char* name) { return std::string("ActiveCanvas.Selection.Execute(\"") + name + "\")\r\n"; }

  // A node with children is moved as a group, whose pixels are measured two units deeper.
  double GroupStep(bool vertical) {
    double x = 0, y = 0;
    view->GetPixelScale(kDepth - 2.0, &x, &y);
    return 1.0 / (vertical ? y : x);
  }

  double pixelsPerUnitX = 0.0;
  double pixelsPerUnitY = 0.0;
};

TEST_F(SceneNudgeTest, EachCommandMovesThePageByItsStepInItsDirection) {
  struct Case {
    UINT id;
    const char* name;
    int dx, dy;  // pixels, y up
  } cases[] = {
      {CMfcglView::kCmdShiftPageUp, "ShiftPageUp", 0, 1},
      {CMfcglView::kCmdShiftPageDown, "ShiftPageDown", 0, -1},
      {CMfcglView::kCmdShiftPageLeft, "ShiftPageLeft", -1, 0},
      {CMfcglView::kCmdShiftPageRight, "ShiftPageRight", 1, 0},
      {CMfcglView::kCmdSuperShiftPageUp, "SuperShiftPageUp", 0, 10},
      {CMfcglView::kCmdSuperShiftPageDown, "SuperShiftPageDown", 0, -10},
      {CMfcglView::kCmdSuperShiftPageLeft, "SuperShiftPageLeft", -10, 0},
      {CMfcglView::kCmdSuperShiftPageRight, "SuperShiftPageRight", 10, 0},
  };
  CNode* square = AddSquare("Square", 0.1, -0.1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double x = Value(square, XPosition), y = Value(square, YPosition);
    Lines().clear();
    ASSERT_TRUE(Run(c.id));
    EXPECT_NEAR(Value(square, XPosition) - x, c.dx / pixelsPerUnitX, 1e-4);
    EXPECT_NEAR(Value(square, YPosition) - y, c.dy / pixelsPerUnitY, 1e-4);
    EXPECT_EQ(Lines(), std::vector<std::string>{Line(c.name)});
  }
}

// "SHIFT PAGE" missing means the whole page: every top-level object moves, children with their parents
// (their own keys stay), a light and a locked object stay. One undo step per moved object.
TEST_F(SceneNudgeTest, TheWholePageMovesByDefault) {
  CNode* parent = AddSquare("Parent", -0.2, 0.1);
  CNode* child = AddSquare("Child", 0.05, 0.05, 0.2, parent);
  CNode* loose = AddSquare("Loose", 0.3, -0.2);
  CNode* locked = AddSquare("Locked", 0.0, 0.3);
  locked->GetPrimitive()->SetPositionLock(true);
  auto* light = new CNode(new FakeLight(), graph, true);
  graph->AddNode(light, nullptr, -1, true);
  light->SetKey(XPosition, 0, 0.5, ModeDefault, true);
  Select(loose);  // the selection does not matter
  const size_t steps = Undo().UndoableCount();

  ASSERT_TRUE(Run(CMfcglView::kCmdShiftPageRight));

  const double step = 1.0 / pixelsPerUnitX;
  EXPECT_NEAR(Value(parent, XPosition), -0.2 + GroupStep(false), 1e-4);
  EXPECT_NEAR(Value(loose, XPosition), 0.3 + step, 1e-4);
  EXPECT_NEAR(Value(child, XPosition), 0.05, 1e-9) << "the child moves with its parent";
  EXPECT_NEAR(Value(locked, XPosition), 0.0, 1e-9);
  EXPECT_NEAR(Value(light, XPosition), 0.5, 1e-9);
  EXPECT_EQ(Undo().UndoableCount(), steps + 2);
  Undo().Undo();
  EXPECT_NEAR(Value(loose, XPosition), 0.3, 1e-9);
  EXPECT_NEAR(Value(parent, XPosition), -0.2 + GroupStep(false), 1e-4) << "each object is a step of its own";
}

TEST_F(SceneNudgeTest, WithShiftPageOffOnlyTheSelectedTopLevelObjectsMove) {
  output.preferences["SHIFT PAGE"] = 0;
  CNode* parent = AddSquare("Parent", -0.2, 0.1);
  CNode* child = AddSquare("Child", 0.05, 0.05, 0.2, parent);
  CNode* other = AddSquare("Other", 0.3, -0.2);
  CNode* lone = AddSquare("LoneChildParent", 0.2, 0.3);
  CNode* loneChild = AddSquare("LoneChild", 0.01, 0.02, 0.2, lone);
  Select(parent);
  document->AddToSelection(child, nullptr);
  document->AddToSelection(loneChild, nullptr);

  ASSERT_TRUE(Run(CMfcglView::kCmdShiftPageDown));

  const double step = 1.0 / pixelsPerUnitY;
  EXPECT_NEAR(Value(parent, YPosition), 0.1 - GroupStep(true), 1e-4);
  EXPECT_NEAR(Value(child, YPosition), 0.05, 1e-9) << "moved by its parent only";
  EXPECT_NEAR(Value(other, YPosition), -0.2, 1e-9);
  EXPECT_NEAR(Value(loneChild, YPosition), 0.02 - step, 1e-4) << "a selected child of an unselected parent moves";
  EXPECT_NEAR(Value(lone, YPosition), 0.3, 1e-9);
}

// The top view shows the scene from above; a nudge still moves in front-view terms, and the canvas
// goes back to the top view in multi view with its own view settings.
TEST_F(SceneNudgeTest, NudgesInTheTopViewMoveInFrontViewTermsAndRestoreTheView) {
  CNode* square = AddSquare("Square", 0.0, 0.0);
  CFrameBuffer* channel = document->GetCurrentChannel();
  ASSERT_NE(channel, nullptr);
  view->SelectViewport(1);
  view->SetMultiView(true);
  view->LayoutViewports();
  channel->GetViewport(0).zoom = 30.0f;
  channel->GetViewport(0).panX = 0.4f;
  ASSERT_EQ(channel->GetCurrentViewRegion(), 1);

  ASSERT_TRUE(Run(CMfcglView::kCmdShiftPageUp));

  EXPECT_NEAR(Value(square, YPosition), 1.0 / pixelsPerUnitY, 1e-4);
  EXPECT_NEAR(Value(square, ZPosition), kDepth, 1e-9);
  EXPECT_NEAR(Value(square, XPosition), 0.0, 1e-9);
  EXPECT_EQ(channel->GetCurrentViewRegion(), 1);
  EXPECT_TRUE(channel->IsChannelMultiView());
  EXPECT_EQ(channel->GetViewport(0).zoom, 30.0f);
  EXPECT_EQ(channel->GetViewport(0).panX, 0.4f);
}

TEST_F(SceneNudgeTest, AnEmptySceneRecordsTheLineWithoutAnUndoStep) {
  const size_t steps = Undo().UndoableCount();
  ASSERT_TRUE(view->NudgeScene(false, 1));
  ASSERT_TRUE(Run(CMfcglView::kCmdSuperShiftPageLeft));
  EXPECT_EQ(Undo().UndoableCount(), steps);
  EXPECT_EQ(Lines(), std::vector<std::string>{Line("SuperShiftPageLeft")});
}

// The command's line stands for the moved keys: the scene's own echo is held while they are set, and
// only while a macro records.
TEST_F(SceneNudgeTest, TheScenesKeyEchoIsHeldWhileAMacroRecords) {
  CNode* square = AddSquare("Square", 0.1, -0.1);
  const double x = Value(square, XPosition);
  ASSERT_TRUE(Run(CMfcglView::kCmdShiftPageRight));
  EXPECT_EQ(macros.echoFlags, (std::vector<int32_t>{0, 1}));
  macros.echoFlags.clear();
  macros.recording = false;
  ASSERT_TRUE(Run(CMfcglView::kCmdShiftPageRight));
  EXPECT_TRUE(macros.echoFlags.empty());
  EXPECT_NEAR(Value(square, XPosition) - x, 2 / pixelsPerUnitX, 1e-4);
}

}  // namespace
}  // namespace kesto::canvas_testing
