// The locked transforms: the grid snap with its remainders, the arrow-key step, the snap of a new
// object, rotation by view, aspect-kept scaling, the position lock and the global-keyframe move.
#include <gtest/gtest.h>

#include "canvas/tests/CanvasEditFixture.h"
#include "scene/NodeAnimation.h"

namespace kesto::canvas_testing {
namespace {

// Calls the view's node operations directly on one square and reads the result back from the
// node's parameter values. The fixture places the square at the origin, and a test passes a flag
// word, pixel deltas and the node to the operation it checks. SnapX turns grid snapping on through
// the preferences held in output. The snapped quantity is the square's left edge in window pixels,
// so those tests compare LeftEdge with grid lines instead of comparing scene positions.
class TransformTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check
    // AddSquare would run on a half-built canvas.
    if (HasFatalFailure()) return;
    square = AddSquare("Square", 0.0, 0.0);
  }
  void SnapX(int32_t spacing) {
    output.preferences["ALIGNMENTGRIDSNAPTOX"] = 1;
    output.preferences["ALIGNMENTGRIDXSPACING"] = spacing;
  }
  // The window x of the square's left edge.
  double LeftEdge() {
    // Projects two points one scene unit apart to get the pixels per unit, then goes half the
    // square's 0.4 width to the left. At 100 pixels per unit the edge lies 20 pixels left of the
    // centre. This holds only while the square is neither scaled nor rotated.
    const POINT centre = WindowPointOf(Value(square, XPosition), 0.0);
    const POINT right = WindowPointOf(Value(square, XPosition) + 1.0, 0.0);
    const double pixelsPerUnit = double(right.x - centre.x);
    return double(centre.x) - 0.4 / 2.0 * pixelsPerUnit;
  }
  CNode* square = nullptr;
};

TEST_F(TransformTest, SmallSnappedMovesAddUpUntilTheyPassAGridStep) {
  SnapX(10);
  const double x0 = Value(square, XPosition);
  view->MoveNode(CMfcglView::kMouseLeft, 4, 0, square);
  EXPECT_DOUBLE_EQ(Value(square, XPosition), x0);
  EXPECT_EQ(view->GetMoveRemainderX(), 4);
  view->MoveNode(CMfcglView::kMouseLeft, 4, 0, square);
  EXPECT_EQ(view->GetMoveRemainderX(), 8);
  EXPECT_DOUBLE_EQ(Value(square, XPosition), x0);
  view->MoveNode(CMfcglView::kMouseLeft, 4, 0, square);  // 12 pixels: one grid step, 2 carried over
  EXPECT_EQ(view->GetMoveRemainderX(), 2);
  EXPECT_GT(Value(square, XPosition), x0);
  // Window points are whole pixels, so the edge may miss its grid line by about one pixel.
  EXPECT_LE(GridOffset(LeftEdge(), 10.0), 1.01);
  // Snapping off forgets the remainder.
  output.preferences["ALIGNMENTGRIDSNAPTOX"] = 0;
  view->MoveNode(CMfcglView::kMouseLeft, 1, 0, square);
  EXPECT_EQ(view->GetMoveRemainderX(), 0);
}

TEST_F(TransformTest, ArrowStepsOfOneGridStepPlusOneGoFromLineToLine) {
  SnapX(10);
  double last = LeftEdge();
  for (int press = 0; press < 3; ++press) {
    // 11 is the spacing of 10 plus one. The extra pixel would otherwise add to the next press, as
    // the carried remainder does in the test above.
    view->MoveNode(CMfcglView::kMouseShift, 11, 0, square);
    view->ClearMoveRemainders();  // the keyboard nudge forgets the remainder after each node
    const double edge = LeftEdge();
    EXPECT_LE(GridOffset(edge, 10.0), 1.01) << press;
    // Rounds the previous edge down to its grid line and expects the new edge one spacing further:
    // from 123 the line is 120, so the edge must come to about 130.
    EXPECT_NEAR(edge - std::floor(std::round(last) / 10.0) * 10.0, 10.0, 1.01) << press;
    last = edge;
  }
}

TEST_F(TransformTest, ANewObjectSnapsToTheNextGridLineNotTwoBeyond) {
  SnapX(20);
  const double before = LeftEdge();
  view->SnapNodeToGrid(square);
  const double after = LeftEdge();
  EXPECT_NEAR(after - std::floor(std::round(before) / 20.0) * 20.0, 20.0, 1.01);
  EXPECT_EQ(view->GetMoveRemainderX(), 0);
  // The index sits above the low 16 bits of the hint, so a separate hint is expected for each of
  // 0, 1 and 2.
  for (uint32_t i : {0u, 1u, 2u}) EXPECT_TRUE(hints.Has((i << 16) | kHintNodeParam));
}

TEST_F(TransformTest, RotationFollowsTheView) {
  struct Case {
    const char* what;
    int32_t viewKind;
    UINT flags;
    int32_t dx, dy;
    double x, y, z;
  };
  const Case cases[] = {
      {"front", 0, 0, 5, 2, -2, 5, 0},
      {"top: a horizontal drag turns about z only", 1, 0, 5, 0, 0, 0, -5},
      {"left", 3, 0, 5, 2, 0, 5, -2},
      {"depth mode", 0, CMfcglView::kMouseCtrl, 5, 2, 0, 0, 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // Rotation adds to the present value, so each case starts again from zero on all three axes.
    for (int32_t p : {XRotation, YRotation, ZRotation}) square->SetKey(p, 0, 0.0, ModeDefault, true);
    memory->GetCurrentViewport().kind = test.viewKind;
    view->RotateNode(test.flags | CMfcglView::kMouseShift, test.dx, test.dy, square);
    EXPECT_DOUBLE_EQ(Value(square, XRotation), test.x);
    EXPECT_DOUBLE_EQ(Value(square, YRotation), test.y);
    EXPECT_DOUBLE_EQ(Value(square, ZRotation), test.z);
  }
}

TEST_F(TransformTest, ScalingKeepsTheAspectWhenTheElementLocksIt) {
  square->SetKey(XScale, 0, 2.0, ModeDefault, true);
  square->SetKey(YScale, 0, 1.0, ModeDefault, true);
  ASSERT_TRUE(square->GetPrimitive()->SetFlagValue(30, 0, 1));
  // The vertical drag of 10 pixels adds 0.07 to YScale, and XScale follows in the 2:1 ratio, from
  // 2.0 to 2.14.
  view->ScaleNode(0, 1, -10, square);  // mostly vertical
  EXPECT_NEAR(Value(square, YScale), 1.07, 1e-9);
  EXPECT_NEAR(Value(square, XScale), 2.14, 1e-9);
  EXPECT_NEAR(Value(square, ZScale), 1.14, 1e-9);  // by the change of XScale

  ASSERT_TRUE(square->GetPrimitive()->SetFlagValue(30, 0, 0));
  // With flag 30 cleared, 10 horizontal pixels add 0.07 to XScale alone.
  view->ScaleNode(0, 10, 0, square);
  EXPECT_NEAR(Value(square, XScale), 2.21, 1e-9);
  EXPECT_NEAR(Value(square, YScale), 1.07, 1e-9);
}

TEST_F(TransformTest, ALockedObjectRefusesEachOperationWithItsOwnMessage) {
  square->GetPrimitive()->SetPositionLock(true);
  view->MoveNode(0, 5, 5, square);
  view->RotateNode(0, 5, 5, square);
  view->ScaleNode(0, 5, 5, square);
  view->CenterNode(0, 5, 5, square);
  // Comparing the whole list also checks the order and that no call reports twice.
  EXPECT_EQ(host.statusTexts,
            (std::vector<std::string>{CMfcglView::kPositionLockedText, CMfcglView::kRotationLockedText,
                                      CMfcglView::kScalingLockedText, CMfcglView::kCenteringLockedText}));
  EXPECT_DOUBLE_EQ(Value(square, XPosition), 0.0);
  EXPECT_DOUBLE_EQ(Value(square, XRotation), 0.0);
  EXPECT_DOUBLE_EQ(Value(square, XScale), 1.0);
  EXPECT_FALSE(view->IsTransformChanged());
}

TEST_F(TransformTest, InGlobalKeyframeModeAMoveShiftsEveryKey) {
  square->GetAnimation()->SetDuration(40);
  square->SetKey(XPosition, 20, 0.5, ModeDefault, true);
  document->ToggleGlobalKeyframes();
  ASSERT_TRUE(document->IsGlobalKeyframes());
  view->MoveNode(0, 0, 0, square);  // no delta: nothing
  EXPECT_FALSE(view->IsTransformChanged());
  view->MoveNode(0, 30, 0, square);
  // The key at frame 0 started at 0.0, so its new value is the shift that the key at frame 20 must
  // show as well.
  const double moved = Value(square, XPosition, 0);
  EXPECT_GT(moved, 0.0);
  EXPECT_NEAR(Value(square, XPosition, 20), 0.5 + moved, 1e-6);
}

TEST_F(TransformTest, CentringPutsThePivotUnderTheMouse) {
  double depth = 0.0;
  // The depth is taken with the window point because both are needed to get back to the same scene
  // point.
  const POINT at = WindowPointOf(0.1, 0.05, &depth);
  view->SetMousePoint(at.x, at.y, depth);
  view->CenterNode(CMfcglView::kMouseShift, 0, 0, square);
  EXPECT_NEAR(Value(square, XCenter), 0.1, 0.01);
  EXPECT_NEAR(Value(square, YCenter), 0.05, 0.01);
}

}  // namespace
}  // namespace kesto::canvas_testing
