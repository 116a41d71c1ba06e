// The motion-path commands and drags of the canvas on squares whose position keys are set here: the
// path built from the keys, the coordinate and path clipboards, the detach when too few keys remain
// and the keys a drag writes back.

#include <gtest/gtest.h>

#include <cmath>

#include "canvas/tests/CanvasEditFixture.h"
#include "platform/Prompt.h"
#include "scene/EditableMotionPath.h"
#include "scene/NodeAnimation.h"

namespace kesto::canvas_testing {
namespace {

// Selection indices of a path over keys at frames 0, 10 and 20: the start point, the point at frame 10
// and the point at frame 20.
constexpr int32_t kFirstPoint = 0;
// Up to the second key an index equals its frame, so index 5 is the sample at frame 5.
constexpr int32_t kMiddlePoint = 10;
// The first section's handles come after its end point: 12 is its end tangent and 13 its
// acceleration handle in the tests below. The second section is therefore shifted by three, and
// frame 20 has index 20 + 3 = 23.
constexpr int32_t kLastPoint = 23;

// Fixture that runs the canvas commands by number on squares with known position keys. A scripted
// prompt answers the questions some commands ask, so no test waits for a user.
class MotionPathCommandTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    SetPrompt(&prompt);
  }
  void TearDown() override {
    // The prompt is a member of this fixture, so it is unregistered before the fixture goes away.
    SetPrompt(nullptr);
    CanvasEditFixture::TearDown();
  }
  // A square moving through (0, 0), (0.5, 1.5) and (1, 0) at frames 0, 10 and 20, or only to frame 10.
  CNode* AddMovingSquare(const std::string& name, bool threeKeys = true) {
    // The key at frame 0 is not set here; it comes with the square, at the position given to
    // AddSquare.
    CNode* node = AddSquare(name, 0.0, 0.0);
    // The out frame lies beyond the last key, so that a key at frame 20 is inside the node's time.
    node->SetOutFrame(30, false, false);
    // Each key frame gets x, y and z. The depth is the same at each of them, which lets the drag
    // tests see any change of z.
    node->SetKey(XPosition, 10, 0.5, ModeDefault, true);
    node->SetKey(YPosition, 10, 1.5, ModeDefault, true);
    node->SetKey(ZPosition, 10, kDepth, ModeDefault, true);
    // Two keys are the fewest that still give a path with one section.
    if (threeKeys) {
      node->SetKey(XPosition, 20, 1.0, ModeDefault, true);
      node->SetKey(YPosition, 20, 0.0, ModeDefault, true);
      node->SetKey(ZPosition, 20, kDepth, ModeDefault, true);
    }
    return node;
  }
  CEditableMotionPath* PathOf(CNode* node) {
    // Null when the primitive has no motion path, which the tests use to see that one was
    // detached.
    return dynamic_cast<CEditableMotionPath*>(node->GetPrimitive()->GetMotionPath(false));
  }
  CEditableMotionPath* ShowPath(CNode* node) {
    Select(node);
    // Command 41059 toggles, so this helper is only for a node whose path is not showing; on a
    // shown path it would hide it. The node is selected first because the command works on the
    // selection.
    EXPECT_TRUE(Run(41059));
    return PathOf(node);
  }
  PathPoint PointAt(CNode* node, int32_t index) {
    // Sets both the view's pick and the path's own selection and leaves them there, so a command
    // run next acts on this point. The result is a copy, or a zeroed point if the index selects
    // none.
    view->SetPathKeyPick({node, index, true});
    CEditableMotionPath* path = PathOf(node);
    path->SetSelection(index);
    const PathPoint* point = path->GetSelectedPoint();
    return point ? *point : PathPoint{};
  }
  // Sets the view's pick only. A test that asks the path itself for its selected point or section
  // has to call SetSelection as well.
  void Pick(CNode* node, int32_t index) { view->SetPathKeyPick({node, index, true}); }
  double Key(CNode* node, int32_t param, int32_t frame) {
    double value = 0.0;
    int32_t mode = 0;
    // The key must exist; a missing one fails the test here and reads as 0.
    EXPECT_TRUE(node->GetKeyAt(param, frame, &value, &mode));
    return value;
  }

  ScriptedPrompt prompt;
};

TEST_F(MotionPathCommandTest, ShowPathBuildsThePathFromTheKeysAndOnlyForAMovingNode) {
  CNode* still = AddSquare("Still", 0.0, 0.0);
  Select(still);
  // The pair is whether the command is enabled and whether it is checked. For a node that does not
  // move it is neither, and running it anyway builds no path.
  EXPECT_EQ(State(41059), std::make_pair(false, false));
  ASSERT_TRUE(Run(41059));
  EXPECT_EQ(PathOf(still), nullptr);

  CNode* moving = AddMovingSquare("Moving");
  CEditableMotionPath* path = ShowPath(moving);
  ASSERT_NE(path, nullptr);
  // Three keys give two sections.
  EXPECT_EQ(path->GetSegmentCount(), 2);
  EXPECT_EQ(State(41059), std::make_pair(true, true));
  EXPECT_TRUE(State(41037).first);
  const PathPoint middle = PointAt(moving, kMiddlePoint);
  EXPECT_FLOAT_EQ(middle[0], 0.5f);
  EXPECT_FLOAT_EQ(middle[1], 1.5f);
  // A second "Show Path" only hides it; "Clear" asks and detaches it.
  ASSERT_TRUE(Run(41059));
  EXPECT_EQ(PathOf(moving), path);
  EXPECT_EQ(State(41059), std::make_pair(true, false));
  prompt.Answer(IDCANCEL);
  ASSERT_TRUE(Run(41037));
  EXPECT_EQ(PathOf(moving), path);
  prompt.Answer(IDOK);
  ASSERT_TRUE(Run(41037));
  EXPECT_EQ(PathOf(moving), nullptr);
  // Only the two runs of Clear have asked; hiding the path did not.
  ASSERT_EQ(prompt.Asked().size(), 2u);
  EXPECT_EQ(prompt.Asked()[0].text, "Destroy current motion path?");
}

// Only y is copied, from the middle point, so Paste All may change y and must leave x and z of the
// target point alone.
TEST_F(MotionPathCommandTest, PasteAllWritesOnlyTheCopiedCoordinates) {
  CNode* node = AddMovingSquare("Square");
  ASSERT_NE(ShowPath(node), nullptr);
  for (UINT paste : {41045u, 41046u, 41047u}) EXPECT_FALSE(State(paste).first);
  Pick(node, kMiddlePoint);
  ASSERT_TRUE(Run(41043));  // Copy Y of the point at y = 1.5
  EXPECT_FALSE(State(41045).first);
  EXPECT_TRUE(State(41046).first);
  EXPECT_FALSE(State(41047).first);
  // Reading the point also picks it, so the Paste All that follows writes to the last point: (1,
  // 0) becomes (1, 1.5).
  const PathPoint before = PointAt(node, kLastPoint);
  ASSERT_TRUE(Run(41061));
  const PathPoint after = PointAt(node, kLastPoint);
  EXPECT_FLOAT_EQ(after[0], before[0]);
  EXPECT_FLOAT_EQ(after[1], 1.5f);
  EXPECT_FLOAT_EQ(after[2], before[2]);
}

// Whether a coordinate was copied is asked separately from its value, so 99999 is a coordinate
// like any other and enables its paste command.
TEST_F(MotionPathCommandTest, APointAtTheOldNothingCopiedValueCanBePasted) {
  CNode* node = AddMovingSquare("Square");
  // The key is changed before the path is shown, because the path is built from the keys at that
  // moment.
  node->SetKey(XPosition, 10, 99999.0, ModeDefault, true);
  ASSERT_NE(ShowPath(node), nullptr);
  Pick(node, kMiddlePoint);
  ASSERT_TRUE(Run(41042));  // Copy X
  EXPECT_TRUE(view->IsPathCoordinateCopied(0));
  EXPECT_EQ(view->GetCopiedPathCoordinate(0), 99999.0);
  EXPECT_TRUE(State(41045).first);
  Pick(node, kLastPoint);
  ASSERT_TRUE(Run(41045));
  EXPECT_FLOAT_EQ(PointAt(node, kLastPoint)[0], 99999.0f);
  // Paste All takes it as well.
  Pick(node, kFirstPoint);
  ASSERT_TRUE(Run(41061));
  EXPECT_FLOAT_EQ(PointAt(node, kFirstPoint)[0], 99999.0f);
}

TEST_F(MotionPathCommandTest, PastePathAnsweredNoKeepsBothPaths) {
  CNode* source = AddMovingSquare("Source");
  CNode* target = AddMovingSquare("Target");
  ASSERT_NE(ShowPath(source), nullptr);
  EXPECT_FALSE(State(41049).first);
  ASSERT_TRUE(Run(41048));
  const C3DMotionPath* clipboard = view->GetCopiedMotionPath();
  ASSERT_NE(clipboard, nullptr);
  // The path on the clipboard belongs to no element; pasting makes a copy that does.
  EXPECT_EQ(clipboard->GetElement(), nullptr);
  EXPECT_TRUE(State(41049).first);
  CEditableMotionPath* own = ShowPath(target);
  ASSERT_NE(own, nullptr);
  prompt.Answer(IDNO);
  ASSERT_TRUE(Run(41049));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Discard current motion path?");
  EXPECT_EQ(PathOf(target), own);
  // Answering No leaves the clipboard filled, so the same path can be pasted again below.
  EXPECT_EQ(view->GetCopiedMotionPath(), clipboard);
  // Yes gives the target a copy of its own, tied to its element.
  prompt.Answer(IDYES);
  ASSERT_TRUE(Run(41049));
  CEditableMotionPath* pasted = PathOf(target);
  ASSERT_NE(pasted, nullptr);
  EXPECT_NE(pasted, own);
  // The cast brings both pointers to the same base type, so that the comparison is between the
  // objects.
  EXPECT_NE(static_cast<const C3DMotionPath*>(pasted), clipboard);
  EXPECT_EQ(pasted->GetElement(), target->GetPrimitive());
  EXPECT_TRUE(target->GetPrimitive()->showMotionPath);
}

// The square has keys at frames 0 and 10 only. The first point cannot be deleted; deleting the
// other leaves one key, which is too few for a section, so the path goes as well.
TEST_F(MotionPathCommandTest, DeletingAKeySoThatTooFewRemainDetachesThePath) {
  CNode* node = AddMovingSquare("Square", false);
  ASSERT_NE(ShowPath(node), nullptr);
  Pick(node, kFirstPoint);
  EXPECT_FALSE(State(41039).first);
  Pick(node, kMiddlePoint);
  EXPECT_TRUE(State(41039).first);
  ASSERT_TRUE(Run(41039));
  double value = 0.0;
  int32_t mode = 0;
  // Asks the node directly, because the Key helper would report a missing key as a failure.
  EXPECT_FALSE(node->GetKeyAt(XPosition, 10, &value, &mode));
  EXPECT_EQ(PathOf(node), nullptr);
  EXPECT_FALSE(node->GetPrimitive()->showMotionPath);
}

TEST_F(MotionPathCommandTest, DeletingAMiddleKeyJoinsTheSections) {
  CNode* node = AddMovingSquare("Square");
  CEditableMotionPath* path = ShowPath(node);
  ASSERT_NE(path, nullptr);
  Pick(node, kMiddlePoint);
  ASSERT_TRUE(Run(41039));
  // Keys 0 and 20 remain, enough for one section, so the same path object stays attached.
  EXPECT_EQ(PathOf(node), path);
  EXPECT_EQ(path->GetSegmentCount(), 1);
  EXPECT_TRUE(hints.Has(kHintNodeParam + (2u << 16)));
}

// The drags build on each other: each starts from the keys the one before it has left, so the
// values are read again after each step and compared with the latest reading where needed.
TEST_F(MotionPathCommandTest, DragsWriteThePositionKeys) {
  CNode* node = AddMovingSquare("Square");
  ASSERT_NE(ShowPath(node), nullptr);
  // Reads one coordinate at the three key frames afresh on each call.
  auto keys = [&](int32_t param) {
    return std::vector<double>{Key(node, param, 0), Key(node, param, 10), Key(node, param, 20)};
  };
  const std::vector<double> x = keys(XPosition), y = keys(YPosition), z = keys(ZPosition);
  // A Shift drag that does not move changes no key.
  Pick(node, kMiddlePoint);
  view->DragPathPoint(node, 0, 0, CMfcglView::kMouseShift);
  EXPECT_EQ(keys(XPosition), x);
  EXPECT_EQ(keys(YPosition), y);
  EXPECT_EQ(keys(ZPosition), z);
  // A depth drag of one point moves that key only.
  Pick(node, kMiddlePoint);
  // Ctrl turns the vertical movement into a change of depth, so 20 down moves z of the picked key
  // alone.
  view->DragPathPoint(node, 0, 20, CMfcglView::kMouseCtrl);
  const std::vector<double> moved = keys(ZPosition);
  EXPECT_EQ(moved[0], z[0]);
  EXPECT_NE(moved[1], z[1]);
  EXPECT_EQ(moved[2], z[2]);
  // With Shift every key moves by the same amount; x and y stay.
  Pick(node, kMiddlePoint);
  view->DragPathPoint(node, 0, 20, CMfcglView::kMouseCtrl | CMfcglView::kMouseShift);
  const std::vector<double> shifted = keys(ZPosition);
  const double step = shifted[0] - moved[0];
  EXPECT_NE(step, 0.0);
  // The comparison allows 1e-5 because path points are floats while the keys are read as doubles.
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(shifted[i] - moved[i], step, 1e-5);
  EXPECT_EQ(keys(XPosition), x);
  EXPECT_EQ(keys(YPosition), y);
}

TEST_F(MotionPathCommandTest, InterpolationAndAccelerationCommandsSetTheSections) {
  CNode* node = AddMovingSquare("Square");
  CEditableMotionPath* path = ShowPath(node);
  ASSERT_NE(path, nullptr);
  ASSERT_TRUE(Run(41065));  // every section jumps
  // A null argument gives the first section and a null result ends the walk. Mode 2 is a jump,
  // mode 1 a spline.
  for (auto* s = path->GetNextSegment(nullptr); s; s = path->GetNextSegment(s)) EXPECT_EQ(s->mode, 2);
  Pick(node, kLastPoint);
  ASSERT_TRUE(Run(41050));  // the selected section is a spline
  // The selection is set again on the path itself before it is asked for its section; the last
  // point belongs to the second one.
  path->SetSelection(kLastPoint);
  CEditableMotionPath::Segment* section = path->GetSelectedSegment();
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->mode, 1);
  EXPECT_EQ(path->GetNextSegment(nullptr)->mode, 2);
  // Moved away from the middle first, so that the command's return to 0.5 can be seen.
  section->bias = 0.9f;
  ASSERT_TRUE(Run(41053));
  EXPECT_FLOAT_EQ(section->bias, 0.5f);
}

TEST_F(MotionPathCommandTest, InsertKeyframeSplitsTheSelectedSectionAndAPickElsewhereMovesTheNode) {
  CNode* node = AddMovingSquare("Square");
  CEditableMotionPath* path = ShowPath(node);
  ASSERT_NE(path, nullptr);
  // A sample between the keys becomes a key of its own.
  Pick(node, 5);
  ASSERT_TRUE(Run(41040));
  EXPECT_EQ(path->GetSegmentCount(), 3);
  // After the insert nothing on the path is picked any more; -1 means no item.
  EXPECT_EQ(view->GetPathKeyPick().key, -1);
  EXPECT_FALSE(node->GetPrimitive()->GetMotionPathFlag());
  // Without a picked path item a move drag is the node's, not the path's.
  view->SetPathKeyPick({});
  EXPECT_FALSE(view->DragMotionPath(node, 4, 0, CMfcglView::kMouseLeft));
  Pick(node, kMiddlePoint);
  // With a path point picked the drag belongs to the path, even though the mouse has not moved.
  EXPECT_TRUE(view->DragMotionPath(node, 0, 0, CMfcglView::kMouseLeft));
}

TEST_F(MotionPathCommandTest, TangentsBreakAndMirrorAndTheAccelerationFollowsItsHandle) {
  CNode* node = AddMovingSquare("Square");
  CEditableMotionPath* path = ShowPath(node);
  ASSERT_NE(path, nullptr);
  CEditableMotionPath::Segment* first = path->GetNextSegment(nullptr);
  CEditableMotionPath::Segment* second = path->GetNextSegment(first);
  ASSERT_NE(second, nullptr);
  // The handle before the point at frame 10, and the one after it mirrored through the point.
  constexpr int32_t kEndHandle = kMiddlePoint + 2;
  Pick(node, kEndHandle);
  view->DragPathTangent(node, 0, 20, CMfcglView::kMouseCtrl);
  const PathPoint& joint = *first->end;
  // The two handles lie opposite each other through the point: with the point at 1 and one handle
  // at 0.7 the other is at 1.3.
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(second->control1[k], 2 * joint[k] - first->control2[k], 1e-5);
  // The keys share one depth, so a handle depth that differs from the point's shows that the drag
  // moved it.
  EXPECT_NE(first->control2[2], joint[2] + 0.0f);
  // Broken, the tangent moves alone.
  Pick(node, kEndHandle);
  ASSERT_TRUE(Run(41041));
  EXPECT_TRUE(first->endBroken);
  EXPECT_TRUE(second->startBroken);
  // A copy, so that it can be compared after the next drag.
  const PathPoint kept = second->control1;
  Pick(node, kEndHandle);
  view->DragPathTangent(node, 0, 20, CMfcglView::kMouseCtrl);
  EXPECT_EQ(second->control1, kept);
  // The acceleration handle stays on its section and sets the acceleration from where it lies.
  Pick(node, kMiddlePoint + 3);
  path->SetSelection(kMiddlePoint + 3);
  ASSERT_TRUE(path->GetSelectedPoint() != nullptr && path->IsBiasHandleSelected());
  view->DragPathAcceleration(node, 0, 10, CMfcglView::kMouseLeft);
  EXPECT_NE(first->bias, 0.5f);
  auto distance = [](const PathPoint& a, const PathPoint& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); };
  const double reach = distance(first->biasHandle, *first->start);
  EXPECT_GT(reach, 0.0);
  // The acceleration is the share of the line from the start point to the first control point that
  // lies before the handle: 0.5 along a line of length 2 gives 0.25.
  EXPECT_NEAR(first->bias, reach / distance(first->control1, *first->start), 1e-4);
  // The two parts add up to the whole length only if the handle lies on that line.
  EXPECT_NEAR(reach + distance(first->biasHandle, first->control1), distance(first->control1, *first->start), 1e-4);
}

TEST_F(MotionPathCommandTest, APastedPathStartsAtTheNodesInFrameAndLengthensAShorterNode) {
  CNode* source = AddMovingSquare("Source");
  ASSERT_NE(ShowPath(source), nullptr);
  ASSERT_TRUE(Run(41048));
  CNode* target = AddSquare("Target", 0.0, 0.0);
  // The target lives from frame 5 to 12, but the copied path lasts 20 frames. It is moved to start
  // at 5 and so ends at 25, and the node's out frame has to follow.
  target->SetInFrame(5, false);
  target->SetOutFrame(12, false, false);
  Select(target);
  ASSERT_TRUE(Run(41049));
  // The target had no path to discard, so no question is asked.
  EXPECT_TRUE(prompt.Asked().empty());
  CEditableMotionPath* pasted = PathOf(target);
  ASSERT_NE(pasted, nullptr);
  CEditableMotionPath::Segment* first = pasted->GetNextSegment(nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->startFrame, 5);
  EXPECT_EQ(pasted->GetNextSegment(first)->endFrame, 25);
  EXPECT_EQ(target->GetOutFrame(), 25);
}

}  // namespace
}  // namespace kesto::canvas_testing
