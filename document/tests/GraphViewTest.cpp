// The key-frame graph's models: ranges, the graph-parameter list, picking, key, curve and handle
// edits, interpolation and ease, the context menu, the graph frame with its axis, and the modify
// key-frame attributes dialog with its application by the timeline.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UndoEventFixture.h"
#include "document/EaseDlg.h"
#include "document/GraphFrame.h"
#include "document/GraphView.h"
#include "document/ModKeyframeAttr.h"
#include "document/TimeSlider.h"
#include "document/TimelineFrame.h"
#include "document/TimelineItem.h"
#include "document/TimelineView.h"
#include "platform/InputState.h"
#include "scene/AnimParam.h"
#include "scene/KeyTrack.h"
#include "scene/MotionPath.h"
#include "scene/NodeAnimation.h"

namespace kesto::undotest {
namespace {

struct ViewHost : IGraphViewHost {
  void ShowStatus(const std::string& text) override { status = text; }
  void SetCaption(const std::string& text) override { caption = text; }
  void SetCursor(GraphCursor c) override { cursor = c; }
  void SendFrameCommand(uint32_t id) override { commands.push_back(id); }
  void SendFrameChangeToFrame(int32_t frame) override { frames.push_back(frame); }
  std::string status, caption;
  GraphCursor cursor = GraphCursor::Arrow;
  std::vector<uint32_t> commands;
  std::vector<int32_t> frames;
};

struct FrameHost : IGraphFrameHost {
  int32_t MeasureText(const std::string& text) const override { return int32_t(text.size()) * perChar; }
  void SetCurrentFrame(int32_t frame, bool) override { current = frame; }
  int32_t GetCurrentFrame() const override { return current; }
  int32_t perChar = 7;
  int32_t current = 0;
};

// The ease dialog answers as the test says.
struct EaseAnswer {
  bool ok;
  int32_t type;
  int32_t frames;
};

class GraphViewTest : public UndoEventTest {
public:
  void SetUp() override {
    UndoEventTest::SetUp();
    SetInputState(&keys);
    view = std::make_unique<CGraphView>(doc.get(), &viewHost);
    doc->AddView(view.get());
    view->OnSize(kWidth, kHeight);
  }
  void TearDown() override {
    SetEaseDialogRunner(nullptr);
    SetModKeyframeDialogRunner(nullptr);
    doc->RemoveView(view.get());
    view.reset();
    SetInputState(nullptr);
    UndoEventTest::TearDown();
  }
  // A selected node over frames 0-60 with X keys (frame, value, mode).
  CNode* Keyed(const std::string& name, const std::vector<std::tuple<int32_t, double, int32_t>>& keys,
               int32_t param = XPosition) {
    CNode* node = Add(name);
    node->SetInFrame(0, true);
    node->SetOutFrame(60, false, false);
    for (const auto& [f, v, mode] : keys) node->SetKey(param, f, v, mode, true);
    doc->SelectNode(node, true, false, false, nullptr);
    return node;
  }
  static KeyFrame* Key(CNode* node, int32_t frame, int32_t param = XPosition) {
    CKeyTrack* track = node->GetActiveAnimation()->GetTrack(param);
    return track ? track->FindKey(frame) : nullptr;
  }
  static std::vector<int32_t> KeyFrames(CNode* node, int32_t param = XPosition) {
    std::vector<int32_t> out;
    for (const auto& [f, key] : node->GetActiveAnimation()->GetTrack(param)->keys) out.push_back(f);
    return out;
  }
  // The client pixel of a graph point (absolute frame).
  std::pair<int32_t, int32_t> Pixel(double frame, double value) const {
    const auto [x, y] = view->GraphToPoint(frame, value);
    return {int32_t(std::lround(x)), int32_t(std::lround(y))};
  }
  // Deleted as the program deletes a node: the views hear of it before it goes.
  void Delete(CNode* node) {
    doc->NotifyViews(nullptr, kHintNodeDeleted, node);
    Scene().RemoveNode(node, true, false);
  }
  void Show(int32_t param) {
    doc->SelectGraphParam(param);
    view->SetDirty();
    view->UpdateProjection();
  }
  static constexpr int32_t kWidth = 600, kHeight = 400;
  FixedInputState keys;
  ViewHost viewHost;
  std::unique_ptr<CGraphView> view;
};

TEST_F(GraphViewTest, DefaultRangesFollowTheFirstParameterAndEveryRecomputationResetsThem) {
  CNode* node = Keyed("A", {{0, 0.0, 0}, {60, 1.0, 0}});
  struct Case {
    int32_t param;  // -1: the empty list
    double bottom, top, step;
    int32_t scale;
  };
  const Case cases[] = {
      {-1, 0.0, 100.0, 10.0, 1}, {XPosition, -2.0, 2.0, 0.1, 10}, {YRotation, 0.0, 360.0, 9.0, 1},
      {ZScale, 0.0, 10.0, 0.25, 4}, {Transparency, 0.0, 100.0, 10.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    if (c.param >= 0) doc->SelectGraphParam(c.param);
    view->SetDirty();
    view->UpdateProjection();
    EXPECT_DOUBLE_EQ(view->GetValueBottom(), c.bottom);
    EXPECT_DOUBLE_EQ(view->GetValueTop(), c.top);
    EXPECT_DOUBLE_EQ(view->GetValueStep(), c.step);
    EXPECT_EQ(view->GetVerticalScale(), c.scale);
    if (c.param < 0) {
      EXPECT_TRUE(view->BuildPicture().curves.empty());
    }
    // Page Up scrolls by a step (Ctrl: the span); the next hint that sets dirty brings the default back.
    view->OnKeyDown(CGraphView::kKeyPageUp, false, false);
    EXPECT_DOUBLE_EQ(view->GetValueBottom(), c.bottom + c.step);
    view->OnKeyDown(CGraphView::kKeyPageDown, true, false);
    EXPECT_DOUBLE_EQ(view->GetValueBottom(), c.bottom + c.step - (c.top - c.bottom));
    doc->NotifyViews(nullptr, (uint32_t(XPosition) << 16) | kHintNodeParam, node);
    EXPECT_TRUE(view->IsDirty());
    view->OnAxisScroll(5);  // a code that only updates the projection
    EXPECT_DOUBLE_EQ(view->GetValueBottom(), c.bottom);
    EXPECT_DOUBLE_EQ(view->GetValueTop(), c.top);
  }
  // Without a slider the frame range is the scene's, from 0.
  EXPECT_DOUBLE_EQ(view->GetFrameLeft(), 0.0);
  EXPECT_DOUBLE_EQ(view->GetFrameRight(), 60.0);
}

TEST_F(GraphViewTest, TheGraphParameterListFollowsShiftAndCtrlByFamily) {
  CNode* node = Keyed("A", {{0, 0.0, 0}});
  // An empty list takes the new id whatever its value, Shift or not.
  keys.SetKeyDown(VK_SHIFT, true);
  ASSERT_TRUE(doc->GetGraphParams().empty());
  doc->NotifyViews(nullptr, (30u << 16) | kHintGraphParam, node);
  EXPECT_EQ(doc->GetGraphParams(), std::vector<uint32_t>{30});
  struct Case {
    std::vector<int32_t> before;  // chosen one by one, Shift held from the second on
    int32_t id;
    int virtualKey;  // 0: neither Shift nor Ctrl
    std::vector<uint32_t> after;
  };
  const Case cases[] = {
      {{0, 1}, 5, 0, {5}},                   // plain: the only entry
      {{0, 1}, 2, VK_SHIFT, {0, 1, 2}},      // the same family grows
      {{0, 1}, 1, VK_CONTROL, {0, 1}},       // already listed: no change
      {{0, 1}, 12, VK_SHIFT, {0, 1}},        // above 8: no change
      {{3, 4}, 1, VK_CONTROL, {1}},          // another family goes
      {{30}, 7, VK_SHIFT, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    keys.SetKeyDown(VK_SHIFT, false);
    keys.SetKeyDown(VK_CONTROL, false);
    for (size_t i = 0; i < c.before.size(); ++i) {
      keys.SetKeyDown(VK_SHIFT, i > 0);
      doc->NotifyViews(nullptr, (uint32_t(c.before[i]) << 16) | kHintGraphParam, node);
    }
    keys.SetKeyDown(VK_SHIFT, false);
    if (c.virtualKey) keys.SetKeyDown(c.virtualKey, true);
    doc->NotifyViews(nullptr, (uint32_t(c.id) << 16) | kHintGraphParam, node);
    EXPECT_EQ(doc->GetGraphParams(), c.after);
    // Hint 2 names the parameter the view picks.
    EXPECT_EQ(view->GetPickedParam(), c.id);
  }
  keys.SetKeyDown(VK_SHIFT, false);
  keys.SetKeyDown(VK_CONTROL, false);
}

TEST_F(GraphViewTest, AKeyBeatsAHandleBeatsACurveAndCurvesAreTheTracksOwnEvaluation) {
  CNode* node = Keyed("A", {{0, 0.0, ModeSmooth}, {30, 1.0, ModeSmooth}, {60, 0.0, 0}});
  Key(node, 0)->outHandle = {5, -0.5};
  KeyFrame* key = Key(node, 30);
  ASSERT_NE(key, nullptr);
  // Locked (auto) tangents: the out-handle is the in-handle's mirror through the key.
  key->inHandle = {20, 0.5};
  key->outHandle = {40, 1.5};
  node->RefreshKeyRange(XPosition, 30, 30);
  Show(XPosition);

  const GraphPicture picture = view->BuildPicture();
  ASSERT_EQ(picture.curves.size(), 1u);
  ASSERT_EQ(picture.keys.size(), 3u);
  // The curve's points are the track's own evaluation, frame by frame.
  CKeyTrack copy(*node->GetActiveAnimation()->GetTrack(XPosition), 60, true);
  std::vector<FrameValues> rows(61);
  copy.Evaluate(rows.data(), 60, false);
  ASSERT_EQ(picture.curves[0].points.size(), 61u);
  for (const auto& [f, v] : picture.curves[0].points) EXPECT_NEAR(v, rows[size_t(f)][XPosition], 1e-9) << f;
  EXPECT_EQ(picture.curves[0].colour, COLORREF(0xC0C0C0));

  struct Case {
    double frame, value;
    int32_t key, handleKey, handleSide;
  };
  const Case cases[] = {
      {30, 1.0, 30, -1, -1},  // key, handle line and curve meet: the key
      {40, 1.5, -1, 30, 1},   // the out-handle's end
      {20, 0.5, -1, 30, 2},   // the in-handle's end
      {10, rows[10][XPosition], -1, -1, 2},  // the curve only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    const auto [x, y] = Pixel(c.frame, c.value);
    view->BeginEdit(x, y, false);
    view->EndEdit();
    EXPECT_EQ(view->GetPickedNode(), node);
    EXPECT_EQ(view->GetPickedParam(), XPosition);
    EXPECT_EQ(view->GetPickedKey(), c.key);
  }
  // Nothing under the pointer picks nothing.
  const auto [x, y] = Pixel(45, -1.9);
  EXPECT_EQ(view->HitTest(x, y), -1);
  // Handle picks, checked before the end of the edit clears the handle.
  for (const Case& c : {cases[1], cases[2]}) {
    const auto [hx, hy] = Pixel(c.frame, c.value);
    view->BeginEdit(hx, hy, false);
    EXPECT_EQ(view->GetPickedHandleKey(), c.handleKey);
    EXPECT_EQ(view->GetPickedHandleSide(), c.handleSide);
    EXPECT_EQ(viewHost.cursor, GraphCursor::Handle);
    view->EndEdit();
  }
}

TEST_F(GraphViewTest, PickNamesOfLargeNodeIdsStillFindTheirNode) {
  CNode* node = new CNode(new CPrimitive(), &Scene(), true);
  node->SetName("Far");
  Scene().AddNode(node, nullptr, 50000, false);
  ASSERT_EQ(node->GetId(), 50000);
  node->SetOutFrame(61, false, false);
  node->SetKey(YPosition, 10, 0.5, 0, true);
  const int64_t name = CGraphView::PickName(node->GetId(), YPosition, 1);
  EXPECT_GT(name, int64_t(UINT32_MAX));
  ASSERT_TRUE(view->SelectFromHit(name, 11.2, 0.5));
  EXPECT_EQ(view->GetPickedNode(), node);
  EXPECT_EQ(view->GetPickedParam(), YPosition);
  EXPECT_EQ(view->GetPickedKey(), 10);  // the nearest key of a key hit
  EXPECT_FALSE(view->SelectFromHit(99999, 0, 0));
  EXPECT_EQ(view->GetPickedNode(), nullptr);
}

TEST_F(GraphViewTest, KeyDragsNeverPassANeighbourAndEndKeysChangeOnlyTheirValue) {
  struct Case {
    int32_t key;
    double toFrame, toValue;
    std::vector<int32_t> frames;
    int32_t valueAt;
    double value;
  };
  const Case cases[] = {
      {20, 30, 0.5, {0, 30, 40, 60}, 30, 0.5},   // moves
      {20, 40, 0.5, {0, 20, 40, 60}, 20, 1.0},   // onto the neighbour: stays
      {20, 50, 0.5, {0, 20, 40, 60}, 20, 1.0},   // past it: stays
      {0, 10, 0.7, {0, 20, 40, 60}, 0, 0.7},     // the first key: value only
      {60, 50, -0.3, {0, 20, 40, 60}, 60, -0.3}, // the last key: value only
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    CNode* node = Keyed("K" + std::to_string(n++), {{0, 0.0, 0}, {20, 1.0, 0}, {40, -1.0, 0}, {60, 0.0, 0}});
    Show(XPosition);
    const double startValue = Key(node, c.key)->value;
    const auto [x0, y0] = Pixel(c.key, startValue);
    view->BeginEdit(x0, y0, false);
    ASSERT_EQ(view->GetPickedKey(), c.key);
    const auto [x1, y1] = Pixel(c.toFrame + 0.05, c.toValue);
    view->DragEdit(x1, y1, true);
    view->EndEdit();
    EXPECT_EQ(KeyFrames(node), c.frames);
    ASSERT_NE(Key(node, c.valueAt), nullptr);
    EXPECT_NEAR(Key(node, c.valueAt)->value, c.value, 0.02);
    // The curve follows at once.
    EXPECT_NEAR(Value(node, XPosition, c.valueAt), c.value, 0.02);
    Delete(node);
  }
}

// Every graph edit is one undo step that brings the keys back exactly, and redo applies it again.
TEST_F(GraphViewTest, EveryGraphEditIsOneUndoStep) {
  using Keys = std::vector<std::pair<int32_t, double>>;
  auto keysOf = [](CNode* node) {
    Keys out;
    for (const auto& [f, key] : node->GetActiveAnimation()->GetTrack(XPosition)->keys) out.emplace_back(f, key.value);
    return out;
  };
  struct Case {
    const char* name;
    std::function<void(GraphViewTest&)> edit;
  };
  const Case cases[] = {
      {"drag a key", [](GraphViewTest& t) {
         const auto [x0, y0] = t.Pixel(20, 1.0);
         t.view->BeginEdit(x0, y0, false);
         const auto [x1, y1] = t.Pixel(25.05, 0.5);
         t.view->DragEdit(x1, y1, true);
         t.view->EndEdit();
       }},
      {"shift the curve", [](GraphViewTest& t) {
         const auto [x0, y0] = t.Pixel(10, 0.5);
         t.view->BeginEdit(x0, y0, false);
         const auto [x1, y1] = t.Pixel(10, 1.2);
         t.view->DragEdit(x1, y1, true);
         t.view->EndEdit();
       }},
      {"add a key", [](GraphViewTest& t) {
         const auto [x, y] = t.Pixel(10, 0.5);
         t.view->OnContextMenu(x, y);
         t.view->OnCommand(CGraphView::kAddKey);
       }},
      {"delete a key", [](GraphViewTest& t) {
         const auto [x, y] = t.Pixel(20, 1.0);
         t.view->OnContextMenu(x, y);
         t.view->OnCommand(CGraphView::kDeleteKey);
       }},
      {"spline for the track", [](GraphViewTest& t) {
         const auto [x, y] = t.Pixel(10, 0.5);
         t.view->OnContextMenu(x, y);
         t.view->OnCommand(CGraphView::kSpline);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNode* node = Keyed("U" + std::to_string(n++), {{0, 0.0, 0}, {20, 1.0, 0}, {40, -1.0, 0}, {60, 0.0, 0}});
    Show(XPosition);
    const Keys before = keysOf(node);
    const size_t steps = doc->GetUndoList()->UndoableCount();
    c.edit(*this);
    const Keys after = keysOf(node);
    int32_t mode = -1;
    node->GetKeyAt(XPosition, 40, nullptr, &mode);
    ASSERT_TRUE(after != before || mode == ModeSmooth);
    ASSERT_EQ(doc->GetUndoList()->UndoableCount(), steps + 1);
    ASSERT_TRUE(doc->GetUndoList()->Undo());
    EXPECT_EQ(keysOf(node), before);
    node->GetKeyAt(XPosition, 40, nullptr, &mode);
    EXPECT_EQ(mode, 0);
    EXPECT_NEAR(Value(node, XPosition, 10), 0.5, 1e-9);  // the cached curve follows
    ASSERT_TRUE(doc->GetUndoList()->Redo());
    EXPECT_EQ(keysOf(node), after);
    Delete(node);
  }
  // A click that changes nothing records nothing.
  CNode* node = Keyed("Still", {{0, 0.0, 0}, {60, 0.0, 0}});
  Show(XPosition);
  const size_t steps = doc->GetUndoList()->UndoableCount();
  const auto [x, y] = Pixel(30, 0.0);
  view->BeginEdit(x, y, false);
  view->EndEdit();
  EXPECT_EQ(doc->GetUndoList()->UndoableCount(), steps);
  (void)node;
}

TEST_F(GraphViewTest, LockedTangentsMirrorAndHandlesKeepTenPixelsFromTheirKey) {
  for (bool locked : {true, false}) {
    SCOPED_TRACE(locked);
    CNode* node = Keyed(locked ? "L" : "U", {{0, 0.0, ModeSmooth}, {30, 1.0, ModeSmooth}, {60, 0.0, 0}});
    Key(node, 0)->outHandle = {10, 0.0};
    KeyFrame* key = Key(node, 30);
    key->inHandle = {20, 1.0};
    key->outHandle = {40, 1.0};
    key->autoTangent = 1;
    node->RefreshKeyRange(XPosition, 30, 30);
    Show(XPosition);
    const auto [hx, hy] = Pixel(40, 1.0);
    view->BeginEdit(hx, hy, false);
    ASSERT_EQ(view->GetPickedHandleKey(), 30);
    ASSERT_EQ(view->GetPickedHandleSide(), 1);
    if (!locked) {
      // Break Tangent from the handle's menu.
      const GraphMenu menu = view->OnContextMenu(hx, hy);
      ASSERT_NE(menu.Find(CGraphView::kBreakTangent), nullptr);
      EXPECT_TRUE(menu.Find(CGraphView::kLockTangent)->checked);
      view->OnCommand(CGraphView::kBreakTangent);
      EXPECT_EQ(Key(node, 30)->autoTangent, 0);
      view->BeginEdit(hx, hy, false);
    }
    const auto [x1, y1] = Pixel(45, 1.5);
    view->DragEdit(x1, y1, true);
    key = Key(node, 30);
    EXPECT_NEAR(key->outHandle.x, 45, 0.1);
    EXPECT_NEAR(key->outHandle.y, 1.5, 0.02);
    if (locked) {
      EXPECT_NEAR(key->inHandle.x, 15, 0.1);
      EXPECT_NEAR(key->inHandle.y, 0.5, 0.02);
    } else {
      EXPECT_DOUBLE_EQ(key->inHandle.x, 20);
      EXPECT_DOUBLE_EQ(key->inHandle.y, 1.0);
    }
    // Dragged onto its key, the handle stops 10 pixels out along the same direction.
    const auto [kx, ky] = Pixel(30.3, 1.0);
    view->DragEdit(kx, ky, true);
    key = Key(node, 30);
    const auto [px, py] = view->GraphToPoint(30, 1.0);
    const auto [qx, qy] = view->GraphToPoint(key->outHandle.x, key->outHandle.y);
    EXPECT_NEAR(std::hypot(qx - px, qy - py), 10.0, 1e-6);
    EXPECT_GT(key->outHandle.x, 30.0);
    view->EndEdit();
    Delete(node);
  }
}

TEST_F(GraphViewTest, NoEaseKeepsTheModeHereButTurnsAnEasedKeyLinearInTheAttributesDialog) {
  struct Case {
    EaseAnswer answer;
    int32_t graphMode, graphEase;  // the graph's ease command on a key of mode 3, ease 10
    int32_t dialogMode, dialogEase;  // the attributes dialog's ease choice on the same key
  };
  const Case cases[] = {
      {{true, CEaseDlg::kNoEase, 5}, 3, 5, 0, 0},
      {{true, 5, 12}, 5, 12, 5, 12},
      {{false, 6, 99}, 3, 10, 3, 10},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    CNode* node = Keyed("E" + std::to_string(n++), {{0, 0.0, 0}, {30, 1.0, 3}, {60, 0.0, 0}});
    ASSERT_TRUE(node->SetKeyInterpolation(30, XPosition, 10, 3, false));
    Show(XPosition);
    std::vector<std::pair<int32_t, int32_t>> opened;
    SetEaseDialogRunner([&](CEaseDlg& dialog) {
      opened.emplace_back(dialog.GetType(), dialog.GetFrames());
      dialog.SetType(c.answer.type);
      dialog.SetFrames(c.answer.frames);
      return c.answer.ok;
    });
    const auto [x, y] = Pixel(30, 1.0);
    view->BeginEdit(x, y, false);
    view->EndEdit();
    ASSERT_EQ(view->GetPickedKey(), 30);
    view->OnCommand(CGraphView::kEase);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(3, 10));  // the key's own ease seeds the dialog
    int32_t ease = -1, mode = -1;
    ASSERT_TRUE(node->GetKeyFrame(30, XPosition, &ease, &mode, nullptr));
    EXPECT_EQ(mode, c.graphMode);
    EXPECT_EQ(ease, c.graphEase);

    CModKeyframeAttr dialog(30, 3, true, XPosition, 1.0, 10);
    dialog.OnInitDialog(25.0f);
    EXPECT_EQ(dialog.GetCheckedButton(), CModKeyframeAttr::kEaseButton);
    dialog.OnButton(CModKeyframeAttr::kEaseButton);
    EXPECT_EQ(dialog.GetMode(), c.dialogMode);
    EXPECT_EQ(dialog.GetEaseLength(), c.dialogEase);
    EXPECT_EQ(dialog.GetCheckedButton(), CModKeyframeAttr::ButtonOfMode(c.dialogMode));
    Delete(node);
  }
}

TEST_F(GraphViewTest, InterpolationOfAWholeTrackAndTheMenuOfACurve) {
  CNode* node = Keyed("A", {{0, 0.0, 0}, {30, 1.0, 0}, {60, 0.0, 0}});
  Show(XPosition);
  // A right click on the curve between keys: every key is meant.
  double mid = 0;
  node->GetParamValue(XPosition, &mid, 15, 0);
  const auto [x, y] = Pixel(15, mid);
  const GraphMenu menu = view->OnContextMenu(x, y);
  EXPECT_EQ(view->GetPickedKey(), -1);
  ASSERT_NE(menu.FindText("All Keyframes selected"), nullptr);
  ASSERT_NE(menu.FindText(CGraphView::ParamName(XPosition) + " of A"), nullptr);
  ASSERT_NE(menu.Find(CGraphView::kSpline), nullptr);
  EXPECT_TRUE(menu.Find(CGraphView::kAddKey)->enabled);
  EXPECT_FALSE(menu.Find(CGraphView::kDeleteKey)->enabled);
  // Add Keyframe adds at the menu's point; the key's menu then offers Delete.
  view->OnCommand(CGraphView::kAddKey);
  EXPECT_TRUE(HasKey(node, XPosition, 15));
  const GraphMenu keyMenu = view->OnContextMenu(x, y);
  EXPECT_EQ(view->GetPickedKey(), 15);
  ASSERT_NE(keyMenu.FindText("One Keyframe selected at " + ShortTimecode(15, 30)), nullptr);
  ASSERT_NE(keyMenu.FindText("Interpolation Mode (Linear)"), nullptr);
  EXPECT_TRUE(keyMenu.Find(CGraphView::kLinear)->checked);
  EXPECT_TRUE(keyMenu.Find(CGraphView::kDeleteKey)->enabled);
  EXPECT_FALSE(keyMenu.Find(CGraphView::kAddKey)->enabled);
  view->OnCommand(CGraphView::kDeleteKey);
  EXPECT_FALSE(HasKey(node, XPosition, 15));
  EXPECT_EQ(view->GetPickedKey(), -1);
  // Spline for the whole track from the curve's menu.
  view->OnContextMenu(x, y);
  ASSERT_EQ(view->GetPickedParam(), XPosition);
  view->OnCommand(CGraphView::kSpline);
  for (int32_t f : {0, 30, 60}) {
    int32_t mode = -1;
    node->GetKeyAt(XPosition, f, nullptr, &mode);
    EXPECT_EQ(mode, ModeSmooth) << f;
  }
  EXPECT_EQ(viewHost.status, CGraphView::ParamName(XPosition) + " of A calculated with Spline interpolation");
}

TEST_F(GraphViewTest, ShowGraphForCoversParametersAboveTwentySix) {
  CNode* node = Keyed("A", {{0, 0.0, 0}, {60, 1.0, 0}});
  node->SetKey(Tex1YPos, 10, 2.0, 0, true);
  node->SetKey(LODBias, 10, 1.0, 0, true);
  doc->SetCurrentNode(node, nullptr);
  Show(XPosition);
  // Empty space: the "Show graph for:" items of the current node's tracks.
  const GraphMenu menu = view->OnContextMenu(5, 5);
  ASSERT_NE(menu.FindText("Show graph for:"), nullptr);
  for (int32_t param : {int32_t(XPosition), int32_t(Tex1YPos), int32_t(LODBias)}) {
    const GraphMenuItem* item = menu.Find(int32_t(CGraphView::kShowGraphFirst) + param);
    ASSERT_NE(item, nullptr) << param;
    EXPECT_EQ(item->text, CGraphView::ParamName(param));
    EXPECT_EQ(item->checked, param == XPosition);
  }
  for (int32_t param : {int32_t(Tex1YPos), int32_t(LODBias)}) {
    ASSERT_TRUE(view->IsCommandHandled(CGraphView::kShowGraphFirst + param));
    ASSERT_TRUE(view->OnCommand(CGraphView::kShowGraphFirst + param));
    EXPECT_EQ(doc->GetGraphParams(), std::vector<uint32_t>{uint32_t(param)});
  }
}

TEST_F(GraphViewTest, PositionsThatFollowAMotionPathAreNeitherDraggedNorOfferedAMenu) {
  CNode* node = Keyed("P", {{0, 0.0, 0}, {30, 1.0, 0}, {60, 0.0, 0}});
  node->GetActiveAnimation()->SetMotionPath(new C3DMotionPath());
  ASSERT_TRUE(CGraphView::FollowsMotionPath(node));
  Show(XPosition);
  const auto [x, y] = Pixel(30, 1.0);
  view->BeginEdit(x, y, false);
  ASSERT_EQ(view->GetPickedKey(), 30);
  view->UpdateTitle();
  EXPECT_EQ(viewHost.caption, "Keyframe Graph - P [ " + CGraphView::ParamName(XPosition) + " (Motion Path Controlled)]");
  // Drawn in the key colour while a position is picked.
  EXPECT_EQ(view->BuildPicture().curves[0].colour, CGraphView::kKeyColour);
  const auto [x1, y1] = Pixel(35, 0.5);
  view->DragEdit(x1, y1, true);
  view->EndEdit();
  EXPECT_EQ(KeyFrames(node), (std::vector<int32_t>{0, 30, 60}));
  EXPECT_DOUBLE_EQ(Key(node, 30)->value, 1.0);
  EXPECT_TRUE(view->OnContextMenu(x, y).IsEmpty());
}

TEST_F(GraphViewTest, FrameChangesReachTheDocumentOnceAndTheArrowKeysSendFrameCommands) {
  Keyed("A", {{0, 0.0, 0}, {60, 1.0, 0}});
  view->OnFrameChange(0, 17);
  EXPECT_EQ(doc->GetCurrentFrame(), 17);
  EXPECT_EQ(viewHost.frames, std::vector<int32_t>{17});
  view->OnFrameChange(1, 20);  // a non-zero flag: ignored
  EXPECT_EQ(doc->GetCurrentFrame(), 17);
  view->OnKeyDown(CGraphView::kKeyLeft, false, false);
  view->OnKeyDown(CGraphView::kKeyRight, false, false);
  view->OnKeyDown(CGraphView::kKeyEnd, false, true);
  EXPECT_FALSE(view->OnKeyDown(CGraphView::kKeyEnd, false, false));
  EXPECT_EQ(viewHost.commands, (std::vector<uint32_t>{CGraphView::kPrevFrame, CGraphView::kNextFrame, CGraphView::kGoToEnd}));
}

class GraphFrameTest : public GraphViewTest {
protected:
  void SetUp() override {
    GraphViewTest::SetUp();
    frame = std::make_unique<CGraphFrame>(doc.get(), &frameHost);
    EXPECT_EQ(frame->Create(0x8000 | 0x10, "Scene"), 0x10u);
    EXPECT_EQ(frame->GetCaption(), "Scene KF Graph");
    ASSERT_TRUE(frame->OnCreateClient(view.get(), 800, 400, 30.0f));
  }
  FrameHost frameHost;
  std::unique_ptr<CGraphFrame> frame;
};

TEST_F(GraphFrameTest, TheAxisBarIsTwiceTheWidestLabelAndTheSliderStartsWhereTheAxisEnds) {
  EXPECT_EQ(view->GetAxisGrid(), &frame->Axis().Grid());
  EXPECT_EQ(view->GetTimeSlider(), &frame->Slider());
  struct Case {
    double bottom, top;
    int32_t perChar;
    int32_t gridWidth;
  };
  const Case cases[] = {
      {0.0, 100.0, 7, 42},       // "100.00"
      {-1000.0, 2.0, 7, 56},     // "-1000.00" widens the bar
      {-2.0, 2.0, 2, 12},        // narrower than a scroll-bar arrow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bottom);
    const TimelineBarLayout before = frame->BarLayout();
    frameHost.perChar = c.perChar;
    view->SetAxisControls(nullptr, nullptr);
    frame->Axis().Grid().SetRange(c.bottom, c.top);
    EXPECT_EQ(frame->Axis().Grid().ClientWidth(), c.gridWidth);
    EXPECT_EQ(frame->Axis().GetWidth(), 2 * c.gridWidth);
    // Narrower than an arrow, the old layout stays.
    EXPECT_EQ(frame->BarLayout().rulerX, c.gridWidth > frameHost.HScrollArrowWidth() ? c.gridWidth : before.rulerX);
    // Either way the view is wired to the ruler and the slider again.
    EXPECT_EQ(view->GetAxisGrid(), &frame->Axis().Grid());
    EXPECT_EQ(view->GetTimeSlider(), &frame->Slider());
  }
  // The scroll bar fills the bar's height below its top; the ruler sits between its arrows.
  frame->RecalcLayout(800, 400);
  EXPECT_EQ(frame->Axis().Grid().Rect().y, 16);
  EXPECT_EQ(frame->Axis().Grid().Rect().height, 400 - 2 * 16);
  EXPECT_EQ(frame->Axis().ScrollBar().height, 400);
}

TEST_F(GraphFrameTest, RulerLabelsRunFromTopToBottomAlongTheTrackbarTics) {
  Keyed("A", {{0, 0.0, 0}, {60, 1.0, 0}});
  Show(ZScale);
  view->OnInitialUpdate(30.0f);
  const CVerticalAxisGrid& grid = frame->Axis().Grid();
  EXPECT_DOUBLE_EQ(grid.GetBottom(), 0.0);
  EXPECT_DOUBLE_EQ(grid.GetTop(), 10.0);
  EXPECT_DOUBLE_EQ(grid.GetStep(), 0.25);
  EXPECT_EQ(grid.GetPageSize(), 4);
  EXPECT_EQ(grid.GetTrackMin(), 0);
  EXPECT_EQ(grid.GetTrackMax(), 40);
  EXPECT_EQ(grid.GetTickFrequency(), 5);
  const std::vector<AxisLabel> labels = grid.Labels();
  ASSERT_EQ(labels.size(), 41u);
  EXPECT_EQ(labels.front().text, " 10.00");
  EXPECT_EQ(labels.back().text, "  0.00");
  for (size_t i = 1; i < labels.size(); ++i) EXPECT_GT(labels[i].y, labels[i - 1].y);
  // The view takes the slider's range as its frame range.
  EXPECT_DOUBLE_EQ(view->GetFrameLeft(), frame->Slider().GetRangeMin());
  EXPECT_DOUBLE_EQ(view->GetFrameRight(), frame->Slider().GetRangeMax());
}

TEST_F(GraphFrameTest, AFrameChangeAtTheSlidersPositionIsNotPassedOn) {
  Keyed("A", {{0, 0.0, 0}, {60, 1.0, 0}});
  CTimeSlider& slider = frame->Slider();
  const int32_t here = slider.GetPos() + slider.GetRangeMin();
  EXPECT_FALSE(frame->OnFrameChange(0, here));
  EXPECT_TRUE(frame->OnFrameChange(0, here + 12));
  EXPECT_EQ(frame->GetLastFrame(), here + 12);
  EXPECT_EQ(doc->GetCurrentFrame(), here + 12);
  EXPECT_EQ(slider.GetPos(), here + 12);
  // A flagged change is stored but goes no further.
  EXPECT_FALSE(frame->OnFrameChange(1, here + 20));
  EXPECT_EQ(frame->GetLastFrame(), here + 20);
  EXPECT_EQ(doc->GetCurrentFrame(), here + 12);
}

// The timeline's "Modify Keyframe Attributes" on one parameter's key and on a node's keys.
TEST_F(GraphViewTest, ModifiedKeyframeAttributesKeepTheEndKeysInPlace) {
  struct Case {
    int32_t param;  // -1: the node row
    int32_t key;
    int32_t newFrame;
    int32_t mode;
    std::vector<int32_t> frames;
    bool changed;
  };
  const Case cases[] = {
      {XPosition, 20, 25, 1, {0, 25, 60}, true},   // a middle key moves
      {XPosition, 0, 10, 2, {0, 20, 60}, true},    // the first key keeps its frame
      {XPosition, 60, 50, 0, {0, 20, 60}, true},   // so does the last
      {-1, 20, 30, 1, {0, 30, 60}, true},          // the node row moves every parameter's key
      {-1, 45, 30, 1, {0, 20, 60}, false},         // no key at the frame: nothing
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    CNode* node = Keyed("M" + std::to_string(n++), {{0, 0.0, 0}, {20, 1.0, 0}, {60, 0.0, 0}});
    node->SetKey(YPosition, 20, 3.0, 0, true);
    CModKeyframeAttr dialog(c.key, 0, c.param >= 0, c.param < 0 ? 0 : c.param, 0.0, 0);
    dialog.OnInitDialog(30.0f);
    dialog.OnFrameChanged(c.newFrame);
    dialog.OnValueChanged(0.75);
    dialog.OnButton(CModKeyframeAttr::ButtonOfMode(c.mode));
    EXPECT_EQ(ApplyKeyframeAttributes(doc.get(), node, c.param, c.key, dialog), c.changed);
    EXPECT_EQ(KeyFrames(node), c.frames);
    if (c.changed) {
      const int32_t at = c.frames[c.key == 0 ? 0 : c.key == 60 ? 2 : 1];
      int32_t mode = -1;
      double value = 0;
      ASSERT_TRUE(node->GetKeyAt(XPosition, at, &value, &mode));
      EXPECT_EQ(mode, c.mode);
      // One parameter takes the dialog's value; the node row keeps every key's own value.
      EXPECT_NEAR(value, c.param >= 0 ? 0.75 : 1.0, 1e-9);
      if (c.param < 0) {
        EXPECT_TRUE(HasKey(node, YPosition, c.newFrame));
      }
    }
    Delete(node);
  }
}

// The timeline's command 33276 opens the dialog on the selected key and applies what it returns.
TEST_F(GraphViewTest, TheTimelinesModifyKeyframeCommandAppliesTheDialog) {
  CNode* node = Keyed("T", {{0, 0.0, 0}, {20, 1.0, 0}, {60, 0.0, 0}});
  ITimelineFrameHost frameHost;
  CTimelineFrame frame(doc.get(), &frameHost);
  CTimelineView timeline(doc.get(), &frame);
  frame.SetView(&timeline);
  frame.Create(0, 30.0f);
  frame.RecalcLayout(CTimelineView::kTreeIndent, 1000);
  timeline.AddNodeRow(node);
  CTimelineItem* row = timeline.FindRow(node, XPosition, true);
  ASSERT_NE(row, nullptr);
  timeline.LayoutRows();
  timeline.SelectKeyNearClick(row, frame.FrameToX(20));
  ASSERT_EQ(timeline.GetSelectedKeyFrame(), 20);
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    std::vector<std::string> labels;
    SetModKeyframeDialogRunner([&](CModKeyframeAttr& dialog) {
      labels.push_back(dialog.GetParamLabel());
      EXPECT_EQ(dialog.GetFrame(), 20);
      EXPECT_TRUE(dialog.IsValueEditable());
      EXPECT_DOUBLE_EQ(dialog.GetValue(), 1.0);
      dialog.OnFrameChanged(25);
      dialog.OnValueChanged(2.0);
      dialog.OnButton(CModKeyframeAttr::kSplineButton);
      return ok;
    });
    EXPECT_TRUE(timeline.OnCommand(CTimelineView::kModifyKeyframe));
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0], AnimParamName(XPosition));
    EXPECT_EQ(KeyFrames(node), ok ? (std::vector<int32_t>{0, 25, 60}) : (std::vector<int32_t>{0, 20, 60}));
  }
  int32_t mode = -1;
  double value = 0;
  ASSERT_TRUE(node->GetKeyAt(XPosition, 25, &value, &mode));
  EXPECT_EQ(mode, ModeSmooth);
  EXPECT_DOUBLE_EQ(value, 2.0);
  doc->RemoveView(&timeline);
}

}  // namespace
}  // namespace kesto::undotest
