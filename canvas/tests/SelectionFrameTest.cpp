// The selection frame over a scene of squares: its rectangle around the selected objects as the canvas
// draws it, the handle under a point, and a handle drag that resizes the selection.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/tests/CanvasEditFixture.h"
#include "playout/FrameBuffer.h"

namespace kesto::canvas_testing {
namespace {

class SelectionFrameTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    output.mainFrame = true;
    output.preferences["DISPLAYSAFETITLE"] = 0;
  }
  SurfaceImage DrawCanvas() {
    view->SetDrawPending(true);
    view->OnDraw(nullptr);
    return window->surface.LatestImage();
  }
  // A framed square selected on its own.
  CNode* AddFramedSquare(const char* name, double x, double y, double size = 0.4) {
    CNode* node = AddSquare(name, x, y, size);
    node->GetPrimitive()->SetFlagB(true);
    return node;
  }
  // The frame a square should get: its corners in window pixels, y up, truncated.
  RECT ExpectedFrame(double x, double y, double size) {
    const POINT low = WindowPointOf(x - size / 2, y - size / 2);
    const POINT high = WindowPointOf(x + size / 2, y + size / 2);
    return RECT{low.x, kHeight - high.y, high.x, kHeight - low.y};
  }
  static void ExpectNear(const RECT& got, const RECT& want) {
    EXPECT_NEAR(got.left, want.left, 1);
    EXPECT_NEAR(got.top, want.top, 1);
    EXPECT_NEAR(got.right, want.right, 1);
    EXPECT_NEAR(got.bottom, want.bottom, 1);
  }
  RECT Frame() { return view->GetSelectionRect(memory->GetCurrentViewRegion()); }
};

TEST_F(SelectionFrameTest, TheFrameSpansTheSelectedObjectsAndIsDrawnWithHandles) {
  CNode* left = AddFramedSquare("Left", -0.3, 0.0, 0.2);
  CNode* right = AddFramedSquare("Right", 0.3, 0.2, 0.2);
  Select(left);
  SurfaceImage image = DrawCanvas();
  ASSERT_TRUE(view->IsSelectionFrameShown());
  const RECT one = ExpectedFrame(-0.3, 0.0, 0.2);
  ExpectNear(Frame(), one);
  EXPECT_GT(Frame().top, Frame().bottom) << "y counts from the bottom";
  // The handle on the top-left corner is a filled blue square.
  const uint8_t* corner = &image.rgba[(size_t(Frame().top) * size_t(image.width) + size_t(Frame().left + 1)) * 4];
  EXPECT_EQ(corner[0], 0);
  EXPECT_EQ(corner[1], 0);
  EXPECT_EQ(corner[2], 255);

  graph->Select(right);
  DrawCanvas();
  ASSERT_TRUE(view->IsSelectionFrameShown());
  const RECT two = ExpectedFrame(0.3, 0.2, 0.2);
  ExpectNear(Frame(), RECT{one.left, two.top, two.right, one.bottom});
}

TEST_F(SelectionFrameTest, AnObjectThatShowsNoFrameLeavesTheSelectionUnframed) {
  CNode* framed = AddFramedSquare("Framed", 0.0, 0.0);
  Select(framed);
  DrawCanvas();
  ASSERT_TRUE(view->IsSelectionFrameShown());
  const RECT before = Frame();

  framed->GetPrimitive()->SetFlagB(false);
  DrawCanvas();
  EXPECT_FALSE(view->IsSelectionFrameShown());
  ExpectNear(Frame(), before);  // the last frame stays stored

  framed->GetPrimitive()->SetFlagB(true);
  framed->GetPrimitive()->SetActive(false, false);
  DrawCanvas();
  EXPECT_FALSE(view->IsSelectionFrameShown()) << "an inactive element shows no frame";
}

TEST_F(SelectionFrameTest, AGroupIsFramedByItsFramedChildren) {
  CNode* group = AddSquare("Group", 0.0, 0.0, 0.01);
  group->SetKey(ZPosition, 0, 0.0, ModeDefault, true);  // members keep the canvas depth
  CNode* child = AddSquare("Child", 0.2, 0.0, 0.2, group);
  child->GetPrimitive()->SetFlagB(true);
  CNode* hidden = AddSquare("Hidden", -0.6, 0.0, 0.2, group);  // no frame: not counted
  // The scene sets only the parent field; the group lists its members itself.
  ASSERT_TRUE(group->AddChild(child));
  ASSERT_TRUE(group->AddChild(hidden));
  Select(group);
  DrawCanvas();
  ASSERT_TRUE(view->IsSelectionFrameShown());
  ExpectNear(Frame(), ExpectedFrame(0.2, 0.0, 0.2));

  // A member selected on its own is framed with the group's other framed members.
  hidden->GetPrimitive()->SetFlagB(true);
  Select(child);
  DrawCanvas();
  ASSERT_TRUE(view->IsSelectionFrameShown());
  const RECT a = ExpectedFrame(-0.6, 0.0, 0.2), b = ExpectedFrame(0.2, 0.0, 0.2);
  ExpectNear(Frame(), RECT{a.left, b.top, b.right, b.bottom});
}

TEST_F(SelectionFrameTest, HandlesAreFoundInTheirOrder) {
  // Window pixels with y counted from the bottom; mid-x 80, mid-y 60 (window rows, y down).
  const RECT frame{20, 100, 140, 20};
  using V = CMfcglView;
  struct Case {
    const char* what;
    POINT at;  // window pixels, y down
    int32_t handle, cursor;
  };
  const Case cases[] = {
      {"on the left edge in the top-left box", {20, 20}, V::kHandleTopLeft, V::kCursorNorthWest},
      {"8 pixels right of the left edge", {28, 20}, V::kHandleMove, V::kCursorMove},
      {"bottom-right", {139, 99}, V::kHandleBottomRight, V::kCursorNorthWest},
      {"bottom-right's open edge", {140, 99}, V::kHandleMove, V::kCursorMove},
      {"bottom-left", {20, 99}, V::kHandleBottomLeft, V::kCursorNorthEast},
      {"top-right", {139, 20}, V::kHandleTopRight, V::kCursorNorthEast},
      {"top middle", {72, 20}, V::kHandleTop, V::kCursorNorthSouth},
      {"bottom middle", {87, 92}, V::kHandleBottom, V::kCursorNorthSouth},
      {"left middle", {20, 52}, V::kHandleLeft, V::kCursorWestEast},
      {"right middle", {135, 67}, V::kHandleRight, V::kCursorWestEast},
      {"inside, off the handles", {80, 60}, V::kHandleMove, V::kCursorMove},
  };
  for (const Case& c : cases) {
    int32_t handle = -1;
    EXPECT_EQ(view->HitTestFrameHandles(c.at, frame, &handle), c.cursor) << c.what;
    EXPECT_EQ(handle, c.handle) << c.what;
  }
  EXPECT_TRUE(view->IsPointInSelectionFrame(POINT{20, 100}, frame)) << "edges count";
  EXPECT_TRUE(view->IsPointInSelectionFrame(POINT{140, 20}, frame));
  EXPECT_FALSE(view->IsPointInSelectionFrame(POINT{141, 60}, frame));
  EXPECT_FALSE(view->IsPointInSelectionFrame(POINT{80, 19}, frame));
}

TEST_F(SelectionFrameTest, DraggingAHandleResizesTheSelection) {
  CNode* node = AddFramedSquare("Square", 0.0, 0.0);
  Select(node);

  // No frame drawn yet: nothing to grab.
  host.currentMode = CMfcglView::kCursorWestEast;
  view->DragSelectionHandle(CMfcglView::kMouseLeft, 10, 0);
  EXPECT_EQ(view->GetGrabbedHandle(), CMfcglView::kNoHandle);
  EXPECT_DOUBLE_EQ(Value(node, XScale), 1.0);

  DrawCanvas();
  ASSERT_TRUE(view->IsSelectionFrameShown());
  const RECT frame = Frame();
  const POINT rightMiddle{frame.right - 2, kHeight - (frame.top + frame.bottom) / 2};
  host.currentMode = 0;
  view->OnMouseMove(0, rightMiddle);  // the hover chooses the handle
  Drag(rightMiddle, POINT{rightMiddle.x + 20, rightMiddle.y});
  EXPECT_EQ(host.currentMode, CMfcglView::kCursorWestEast);
  EXPECT_EQ(view->GetGrabbedHandle(), CMfcglView::kHandleRight);
  EXPECT_GT(Value(node, XScale), 1.0) << "the right edge dragged right widens";
  EXPECT_DOUBLE_EQ(Value(node, YScale), 1.0);
}

TEST_F(SelectionFrameTest, TheCentreOfRotationIsMarkedWhereTheElementTurns) {
  CNode* square = AddSquare("Turning", 0.2, -0.1, 0.3);
  struct Case {
    double centreX;  // the centre's offset from the position
    bool shown;
  };
  for (const Case& c : {Case{0.0, true}, Case{0.15, true}, Case{0.15, false}}) {
    square->SetKey(XCenter, 0, c.centreX, ModeDefault, true);
    square->SetKey(ZRotation, 0, 30.0, ModeDefault, true);
    square->GetPrimitive()->SetCenterOfRotationFlag(c.shown);
    SurfaceImage image = DrawCanvas();
    const POINT expected = WindowPointOf(0.2 + c.centreX, -0.1);
    const RECT client = view->ClientRect();
    ASSERT_EQ(image.height, client.bottom - client.top);
    // On the cross's right arm, within a pixel of the centre's row (the image's rows run down).
    bool yellow = false;
    for (int32_t y = expected.y - 1; y <= expected.y + 1; ++y) {
      const uint8_t* pixel = &image.rgba[(size_t(y) * size_t(image.width) + size_t(expected.x + 3)) * 4];
      yellow = yellow || (pixel[0] > 200 && pixel[1] > 200 && pixel[2] < 60);
    }
    // The cross is yellow; the white square or the black canvas shows where it is not drawn.
    EXPECT_EQ(yellow, c.shown) << c.centreX;
    if (!c.shown) continue;
    POINT at{};
    ASSERT_TRUE(view->MakeCurrent());
    EXPECT_TRUE(view->GetRotationCentreOnScreen(square, GL(kWindowDevice), &at));
    view->ReleaseCurrent(false);
    EXPECT_NEAR(at.x, expected.x, 1);
    EXPECT_NEAR(at.y, kHeight - expected.y, 1);
  }
}

}  // namespace
}  // namespace kesto::canvas_testing
