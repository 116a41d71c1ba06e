// The timeline window's models: tabs, rows, timeboxes, span and key drags with undo, key commands.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UndoEventFixture.h"
#include "document/TimelineBar.h"
#include "document/TimelineFrame.h"
#include "document/TimelineItem.h"
#include "document/TimelineView.h"
#include "document/UndoList.h"
#include "scene/AnimParam.h"
#include "scene/DrawingServices.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneServices.h"

namespace kesto::undotest {
namespace {

// Stands in for the application's macro recorder. It reports that recording is on, so the tab
// bar's commands send their script lines here, and tests compare them with exact strings or count
// them to show that nothing was recorded.
struct Recorder : IMacroRecorder {
  bool IsMacroRecording() const override { return true; }
  void RecordMacroLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Answers the prompts of the frame and its view from preset fields and logs what they ask, so a
// test can drive a command to its end and then check both the question and the result.
struct FrameHost : ITimelineFrameHost {
  void SetCurrentFrame(int32_t frame, bool drag) override {
    current = frame;
    // The history is kept besides the current frame, so a test can tell "no call was made" from
    // "set to the same frame again".
    sets.push_back({frame, drag});
  }
  int32_t GetCurrentFrame() const override { return current; }
  void ShowStatus(const std::string& text) override { status = text; }
  bool IsCtrlHeld() const override { return ctrl; }
  bool AskYesNo(const std::string& text, const std::string&) override {
    asked.push_back(text);
    return yes;
  }
  bool AskTransitionName(const std::string&, std::string& name) override {
    name = newName;
    // An empty newName plays the part of a cancelled prompt, so a rename test must fill it first.
    return !newName.empty();
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool AskPasteAttributes(AddTimelineOffset* options) override {
    ++pasteAsked;
    // A refused dialog leaves the caller's options untouched, as the cancel case of the paste test
    // needs.
    if (pasteAnswer) *options = paste;
    return pasteAnswer;
  }
  AddTimelineOffset paste;
  bool pasteAnswer = true;
  int pasteAsked = 0;
  int32_t current = 0;
  std::vector<std::pair<int32_t, bool>> sets;
  std::string status, newName;
  std::vector<std::string> asked, messages;
  bool ctrl = false, yes = false;
};

// Builds a frame and a view on the base fixture's document. The view is registered with the
// document, so NotifyViews reaches it, while the host and recorder stand in for the application
// around them.
class TimelineWindowTest : public UndoEventTest {
protected:
  void SetUp() override {
    UndoEventTest::SetUp();
    SetMacroRecorder(&recorder);
    // The frame comes first because the view is constructed with a pointer to it.
    frame = std::make_unique<CTimelineFrame>(doc.get(), &host);
    view = std::make_unique<CTimelineView>(doc.get(), frame.get());
    doc->AddView(view.get());
    frame->Create(0, 30.0f);
    frame->RecalcLayout(CTimelineView::kTreeIndent, 1000);
  }
  void TearDown() override {
    // Teardown runs in the reverse order of setup: the document lets go of the view before it is
    // destroyed, and the view goes before the frame it was built on.
    doc->RemoveView(view.get());
    view.reset();
    frame.reset();
    // The recorder is a member of this fixture, so the registered pointer must be cleared before
    // the fixture dies.
    SetMacroRecorder(nullptr);
    UndoEventTest::TearDown();
  }
  // A node animated from in to out with keys of X at both ends.
  CNode* Animated(const std::string& name, int32_t in, int32_t out) {
    CNode* node = Add(name);
    node->SetInFrame(in, true);
    node->SetOutFrame(out, false, false);
    node->SetKey(XPosition, in, 0.0, -1, true);
    // The closing key sits one frame before the out-frame: Animated("A", 0, 100) gets X keys at 0
    // and 99, with values 0.0 and 10.0.
    node->SetKey(XPosition, out - 1, 10.0, -1, true);
    return node;
  }
  // Lists the node rows from top to bottom; the parameter rows nested in each row's params are
  // left out.
  std::vector<std::string> RowNames() const {
    std::vector<std::string> out;
    for (const auto& row : view->Rows()) out.push_back(row.box->GetText());
    return out;
  }
  // The recorder and host are declared before the frame and view, so they are destroyed after
  // them.
  Recorder recorder;
  FrameHost host;
  std::unique_ptr<CTimelineFrame> frame;
  std::unique_ptr<CTimelineView> view;
};

TEST_F(TimelineWindowTest, RowsInReversePriorityOrderWithParameterRows) {
  CNode* a = Animated("A", 0, 60);
  CNode* b = Animated("B", 10, 80);
  CNode* c = Animated("C", 20, 90);
  c->SetKey(YPosition, 40, 3.0, -1, true);
  Add("Still");  // no animated track: a row, but no parameter rows
  // Starts from an empty view, so the order checked below comes from these three AddNodeRow calls
  // alone.
  view->RemoveAllRows();
  // Out of order: the order comes out the same.
  view->AddNodeRow(b);
  view->AddNodeRow(a);
  view->AddNodeRow(c);
  ASSERT_EQ(RowNames(), (std::vector<std::string>{"C", "B", "A"}));
  ASSERT_EQ(view->Rows()[0].params.size(), 2u);
  EXPECT_EQ(view->Rows()[0].params[0]->GetParam(), XPosition);
  EXPECT_EQ(view->Rows()[0].params[1]->GetParam(), YPosition);
  // Hint 17 empties, hint 18 with high word 1 rebuilds from the active transition.
  doc->NotifyViews(nullptr, kHintBatchBegin, nullptr);
  EXPECT_TRUE(view->Rows().empty());
  // The hint's low word holds the code and the high word an argument: (1 << 16) | 18 is 65554.
  doc->NotifyViews(nullptr, (1u << 16) | kHintBatchEnd, nullptr);
  // A lower bound is enough here, because the rebuild is not limited to the three nodes that were
  // added by hand.
  EXPECT_GE(view->Rows().size(), 3u);
  // A removed node's rows go with it.
  doc->NotifyViews(nullptr, kHintNodeDeleted, b);
  for (const auto& row : view->Rows()) EXPECT_NE(row.box->GetNode(), b);
}

// The node is created while the first transition is active. After the switch to "Second",
// AddNodeRow must return null and leave the row list empty, so callers have to check its result.
TEST_F(TimelineWindowTest, NoRowsOutsideTheActiveTransition) {
  CNode* a = Animated("A", 0, 60);
  Scene().AddTransition("Second", false);
  ASSERT_TRUE(Scene().ActivateTransition("Second", false));
  view->RemoveAllRows();
  EXPECT_EQ(view->AddNodeRow(a), nullptr);
  EXPECT_TRUE(view->Rows().empty());
}

// With the ruler showing frames 50 to 550, a span of 0 to 20 ends before the range and its box is
// hidden. A span of 10 to 300 is cut on the left to frame 50 and keeps its true right edge at 300.
TEST_F(TimelineWindowTest, BoxesClippedOrHiddenByTheRulerRange) {
  CNode* early = Animated("Early", 0, 20);
  CNode* across = Animated("Across", 10, 300);
  view->RemoveAllRows();
  view->AddNodeRow(early);
  view->AddNodeRow(across);
  frame->Ruler().SetRange(50, 550);
  // The layout has to run after the range changes, since the box rectangles and visibility checked
  // below depend on the range.
  view->LayoutRows();
  // A parameter of -1 asks FindRow for the node's own row; a real parameter such as XPosition asks
  // for the row of that track.
  const CTimelineItem* e = view->FindRow(early, -1, false);
  const CTimelineItem* x = view->FindRow(across, -1, false);
  EXPECT_FALSE(e->IsVisible());
  ASSERT_TRUE(x->IsVisible());
  EXPECT_EQ(x->Rect().x, frame->FrameToX(50));
  EXPECT_EQ(x->Rect().Right(), frame->FrameToX(300));
}

TEST_F(TimelineWindowTest, KeyGrabWithinTwoPixelsAndFirstAndLastKeyRules) {
  CNode* a = Animated("A", 0, 100);
  a->SetKey(XPosition, 50, 5.0, -1, true);
  view->RemoveAllRows();
  CTimelineItem* box = view->AddNodeRow(a);
  view->LayoutRows();
  const int32_t x50 = frame->FrameToX(50), top = box->Rect().y;
  // At 2 pixels a frame, x50 + 2 is already the position of frame 51, yet the key at 50 is the one
  // grabbed.
  EXPECT_TRUE(box->OnLeftDown(x50 + 2, top + 1));
  EXPECT_EQ(box->GetGrabbedKeyFrame(), 50);
  // Ends the grab, so the next press is judged on its own.
  box->OnLeftUp();
  EXPECT_FALSE(box->OnLeftDown(x50 + 3, top + 1));
  // The first key is never grabbed; the last only from the upper half.
  EXPECT_FALSE(box->OnLeftDown(frame->FrameToX(0), top + 1));
  const int32_t lastFrame = a->GetActiveAnimation()->GetLastFrame();
  a->SetKey(XPosition, lastFrame, 9.0, -1, true);
  const int32_t xLast = frame->FrameToX(lastFrame);
  // If the animation's last frame were 100, the old key at 99 would lie 2 pixels away, within
  // grabbing distance, and could be taken instead of the last key.
  if (lastFrame != 99) a->DeleteKey(XPosition, 99);
  EXPECT_FALSE(box->OnLeftDown(xLast, top + box->Rect().height - 1));
  EXPECT_TRUE(box->OnLeftDown(xLast, top + 1));
  box->OnLeftUp();
  // Below one pixel a frame a press only selects.
  frame->SetCoarseZoom(true);
  EXPECT_FALSE(box->OnLeftDown(x50, top + 1));
  // At this zoom a span drag is refused as well, even with the left edge moved by 10 pixels.
  EXPECT_FALSE(box->EndSpanDrag(10, box->Rect().width));
}

TEST_F(TimelineWindowTest, KeyDragIsOneUndoStep) {
  CNode* a = Animated("A", 0, 100);
  a->SetKey(XPosition, 50, 5.0, -1, true);
  view->RemoveAllRows();
  view->AddNodeRow(a);
  // The parameter row must be expanded to be visible before it can take the mouse.
  view->SetExpanded(a, true);
  CTimelineItem* box = view->FindRow(a, XPosition, false);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->IsVisible());
  // Counted after the setup, so that edits made while building the scene do not enter the
  // comparison.
  const size_t before = doc->GetUndoList()->UndoableCount();
  ASSERT_TRUE(box->OnLeftDown(frame->FrameToX(50), box->Rect().y + 1));
  box->OnMouseMove(frame->FrameToX(55), true);
  box->OnMouseMove(frame->FrameToX(60), true);
  box->OnLeftUp();
  EXPECT_TRUE(HasKey(a, XPosition, 60));
  EXPECT_FALSE(HasKey(a, XPosition, 50));
  // Times read as seconds and frames at 30 a second, so frame 60 is 02:00. The node starts at
  // frame 0, which makes the relative time the same.
  EXPECT_EQ(host.status, "Moved to 02:00 (02:00 relative to object)");
  ASSERT_EQ(doc->GetUndoList()->UndoableCount(), before + 1);
  // One undo goes straight back from 60 to 50, skipping the intermediate stop at 55.
  doc->GetUndoList()->Undo();
  EXPECT_TRUE(HasKey(a, XPosition, 50));
  EXPECT_FALSE(HasKey(a, XPosition, 60));
}

TEST_F(TimelineWindowTest, SpanDragsMoveEverySelectedBoxInOneUndoStep) {
  CNode* a = Animated("A", 10, 100);
  CNode* b = Animated("B", 20, 120);
  CNode* camera = Animated("Camera", 0, 90);
  view->RemoveAllRows();
  // Fills the emptied view from the scene, so FindRow works below without any AddNodeRow call.
  view->OnInitialUpdate();
  doc->SelectNode(a, true, false, false, nullptr);
  doc->SelectNode(b, false, true, false, nullptr);
  // The rows' marks are brought in line with the document's selection before IsSelected is read.
  view->RefreshMarks();
  CTimelineItem* boxA = view->FindRow(a, -1, false);
  ASSERT_TRUE(boxA->IsSelected());
  ASSERT_TRUE(view->FindRow(b, -1, false)->IsSelected());
  const size_t before = doc->GetUndoList()->UndoableCount();
  // Press without move: nothing changes, nothing recorded.
  EXPECT_FALSE(boxA->EndSpanDrag(0, boxA->Rect().width));
  view->OnTimeboxClick(boxA);
  EXPECT_EQ(doc->GetUndoList()->UndoableCount(), before);
  // A whole move by 5 frames (10 pixels at 2 a frame).
  ASSERT_TRUE(boxA->EndSpanDrag(10, boxA->Rect().width + 10));
  view->OnTimeboxClick(boxA);
  EXPECT_EQ(a->GetInFrame(), 15);
  EXPECT_EQ(a->GetOutFrame(), 105);
  EXPECT_EQ(b->GetInFrame(), 25);
  EXPECT_EQ(b->GetOutFrame(), 125);
  // Two nodes moved, but the drag and the click together leave a single undo step.
  ASSERT_EQ(doc->GetUndoList()->UndoableCount(), before + 1);
  doc->GetUndoList()->Undo();
  EXPECT_EQ(a->GetInFrame(), 10);
  EXPECT_EQ(b->GetInFrame(), 20);
  EXPECT_EQ(b->GetOutFrame(), 120);
  // Stretching only the left edge keeps the end.
  view->LayoutRows();
  // The right edge stays at the old width while the left moves 20 pixels, or 10 frames: 10 becomes
  // 20 and the end stays at 100.
  ASSERT_TRUE(boxA->EndSpanDrag(20, boxA->Rect().width));
  EXPECT_EQ(a->GetInFrame(), 20);
  EXPECT_EQ(a->GetOutFrame(), 100);
  // "Camera" never moves its start.
  view->LayoutRows();
  CTimelineItem* cam = view->FindRow(camera, -1, false);
  ASSERT_NE(cam, nullptr);
  // Both edges are dragged, but just the end may follow; the 20 pixels on the left are ignored.
  cam->EndSpanDrag(20, cam->Rect().width + 40);
  EXPECT_EQ(camera->GetInFrame(), 0);
  EXPECT_GT(camera->GetOutFrame(), 90);
}

TEST_F(TimelineWindowTest, DeleteKeysBeforeOfferingTheNode) {
  CNode* a = Animated("A", 0, 100);
  a->SetKey(XPosition, 50, 5.0, -1, true);
  a->SetKey(YPosition, 50, 6.0, -1, true);
  view->RemoveAllRows();
  CTimelineItem* box = view->AddNodeRow(a);
  view->LayoutRows();
  // The click falls on frame 51, one frame beside the key, and the selection settles on 50. Later
  // commands act on this selected row and frame; at 30 frames a second, 50 reads as 01:20.
  view->SelectKeyNearClick(box, frame->FrameToX(51));
  EXPECT_EQ(view->GetSelectedKeyFrame(), 50);
  EXPECT_EQ(host.status, "Keyframe selected at 01:20 for A");
  const size_t before = doc->GetUndoList()->UndoableCount();
  // From a node row, delete takes the keys of both tracks at the frame in one undo step and asks
  // nothing.
  view->OnCommand(CTimelineView::kDelete);
  EXPECT_FALSE(HasKey(a, XPosition, 50));
  EXPECT_FALSE(HasKey(a, YPosition, 50));
  EXPECT_EQ(doc->GetUndoList()->UndoableCount(), before + 1);
  EXPECT_TRUE(host.asked.empty());
  // No key left there: the node is offered; No keeps it.
  view->OnCommand(CTimelineView::kDelete);
  ASSERT_EQ(host.asked, std::vector<std::string>{"Delete A?"});
  EXPECT_EQ(view->Rows().size(), 1u);
  // The same command now gets a Yes, and the node's row disappears with it.
  host.yes = true;
  view->OnCommand(CTimelineView::kDelete);
  EXPECT_TRUE(view->Rows().empty());
}

// Runs the clipboard kinds one after another on the same nodes. Each copy replaces what the paste
// command offers, and the menu text from OnUpdatePaste shows which kind is held. Later steps use
// rows and keys made by earlier ones, so their order matters.
TEST_F(TimelineWindowTest, CopyAndPasteKinds) {
  CNode* a = Animated("A", 0, 100);
  CNode* b = Animated("B", 0, 100);
  a->SetKey(YPosition, 30, 7.5, -1, true);
  a->SetKey(PlaybackEvent, 30, 1.0, -1, true);
  view->RemoveAllRows();
  view->OnInitialUpdate();
  std::string text;
  EXPECT_FALSE(view->OnUpdatePaste(text));
  // Kind 1 from a node row: every key at the frame but parameter 46.
  CTimelineItem* rowA = view->FindRow(a, -1, false);
  view->SelectKeyNearClick(rowA, frame->FrameToX(30));
  view->OnCommand(CTimelineView::kCopyKeys);
  EXPECT_EQ(host.status, "1 keyframe attributes copied at 01:00");
  ASSERT_TRUE(view->OnUpdatePaste(text));
  EXPECT_EQ(text, "Paste 1 Attributes");
  // The paste lands on the host's current frame, 40, and not on the copied frame 30 or the clicked
  // frame 0.
  host.current = 40;
  view->SelectKeyNearClick(view->FindRow(b, -1, false), frame->FrameToX(0));
  view->OnCommand(CTimelineView::kPaste);
  double value = 0;
  ASSERT_TRUE(b->GetKeyAt(YPosition, 40, &value, nullptr));
  EXPECT_DOUBLE_EQ(value, 7.5);
  // Kind 0 from a parameter row, pasted as a value at the current frame.
  CTimelineItem* yA = view->FindRow(a, YPosition, false);
  ASSERT_NE(yA, nullptr);
  view->SelectKeyNearClick(yA, frame->FrameToX(30));
  view->OnCommand(CTimelineView::kCopy);
  EXPECT_EQ(host.status, "Copied keyframe value 7.500   of A");
  view->OnUpdatePaste(text);
  EXPECT_EQ(text, "Paste Keyframe");
  // B began with X keys alone; its Y row exists because of the paste above.
  CTimelineItem* yB = view->FindRow(b, YPosition, false);
  ASSERT_NE(yB, nullptr);
  host.current = 70;
  // The click picks the target row, while the value still goes to the current frame, 70.
  view->SelectKeyNearClick(yB, frame->FrameToX(40));
  view->OnCommand(CTimelineView::kPaste);
  ASSERT_TRUE(b->GetKeyAt(YPosition, 70, &value, nullptr));
  EXPECT_DOUBLE_EQ(value, 7.5);
  // Kind 2: a track onto another node makes its row.
  view->SelectKeyNearClick(yA, frame->FrameToX(30));
  view->OnCommand(CTimelineView::kCopyTimeline);
  view->OnUpdatePaste(text);
  EXPECT_EQ(text, std::string("Paste Timeline (") + AnimParamName(YPosition) + ")");
  CNode* c = Animated("C", 0, 100);
  view->AddNodeRow(c);
  view->SelectKeyNearClick(view->FindRow(c, -1, false), 0);
  SceneClipboardEntry* entry = nullptr;
  ASSERT_TRUE(Scene().GetClipboard(&entry));
  EXPECT_EQ(entry->kind, 2);
  view->OnCommand(CTimelineView::kPaste);
  // The copy of the track is installed: every key of the clipboard's track is on C's.
  CKeyTrack* pasted = c->GetActiveAnimation()->GetTrack(YPosition);
  ASSERT_NE(pasted, nullptr);
  // The entry is read after the paste, so pasting must leave the clipboard's own track intact.
  // Frames are compared as well as values: the track keeps its key positions and is not shifted to
  // the current frame.
  for (const auto& [f, key] : entry->track->keys) {
    ASSERT_NE(pasted->FindKey(f), nullptr) << f;
    EXPECT_DOUBLE_EQ(pasted->FindKey(f)->value, key.value);
  }
  EXPECT_NE(view->FindRow(c, YPosition, false), nullptr);
  // Kind 3: a whole animation.
  view->SelectKeyNearClick(rowA, 0);
  view->OnCommand(CTimelineView::kCopyTimeline);
  EXPECT_EQ(host.status, "Copied timeline of A");
  view->OnUpdatePaste(text);
  EXPECT_EQ(text, "Paste Timeline");
}

// Pastes A's animation onto B and C, selected in that order, under different dialog answers.
// Without maintain, B starts at 0 and C one offset later, at 10 or 25; with it they stay at 20 and
// 30. Keep preserves each node's own starting X, 5.0 and -3.0, while without it both take A's 0.0.
// Extend makes them end together.
TEST_F(TimelineWindowTest, PasteAttributesPlacesTheAnimationOnTheSelectedNodes) {
  CNode* a = Animated("A", 0, 100);
  struct Case {
    uint32_t offset;
    bool extend, keep, maintain, answer;
    int32_t inB, inC;
    double xB, xC;  // X at the new in-frames
    bool sameOut;
  } cases[] = {
      {10, true, true, false, true, 0, 10, 5.0, -3.0, true},
      {10, true, true, true, true, 20, 30, 5.0, -3.0, true},
      {0, true, false, false, true, 0, 0, 0.0, 0.0, true},
      {25, false, true, false, true, 0, 25, 5.0, -3.0, false},
      {10, true, true, false, false, 20, 30, 5.0, -3.0, false},  // Cancel: nothing changes
  };
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    // Nodes of earlier cases stay in the scene, so each case numbers its own pair.
    CNode* b = Animated("B" + std::to_string(n), 20, 60);
    b->SetKey(XPosition, 20, 5.0, -1, true);
    CNode* cn = Animated("C" + std::to_string(n), 30, 45);
    cn->SetKey(XPosition, 30, -3.0, -1, true);
    view->RemoveAllRows();
    view->OnInitialUpdate();
    view->SelectKeyNearClick(view->FindRow(a, -1, false), 0);
    view->OnCommand(CTimelineView::kCopyTimeline);
    view->SelectKeyNearClick(view->FindRow(b, -1, false), frame->FrameToX(20));
    // B's row was clicked, but the paste covers the whole selection. B is selected first and so
    // gets no offset.
    doc->SelectNode(b, true, false, false, nullptr);
    doc->AddToSelection(cn, nullptr);
    host.paste.offset = c.offset;
    host.paste.extendEndTime = c.extend;
    host.paste.keepRelativePosition = c.keep;
    host.paste.maintainCurrentStart = c.maintain;
    host.pasteAnswer = c.answer;
    const int asked = host.pasteAsked;
    view->OnCommand(CTimelineView::kPaste);
    // One dialog serves both nodes, and it is shown even when the answer will be a cancel.
    EXPECT_EQ(host.pasteAsked, asked + 1) << n;
    EXPECT_EQ(b->GetInFrame(), c.inB) << n;
    EXPECT_EQ(cn->GetInFrame(), c.inC) << n;
    double x = 0;
    // Besides the value, this requires a key exactly on the new in-frame.
    ASSERT_TRUE(b->GetKeyAt(XPosition, b->GetInFrame(), &x, nullptr)) << n;
    EXPECT_NEAR(x, c.xB, 1e-9) << n;
    ASSERT_TRUE(cn->GetKeyAt(XPosition, cn->GetInFrame(), &x, nullptr)) << n;
    EXPECT_NEAR(x, c.xC, 1e-9) << n;
    EXPECT_EQ(b->GetOutFrame() == cn->GetOutFrame(), c.sameOut) << n << ": " << b->GetOutFrame() << " " << cn->GetOutFrame();
  }
}

TEST_F(TimelineWindowTest, ArrowKeysMoveKeysAndCtrlArrowsMoveSpans) {
  CNode* a = Animated("A", 5, 100);
  a->SetKey(XPosition, 50, 5.0, -1, true);
  view->RemoveAllRows();
  view->OnInitialUpdate();
  doc->SelectNode(a, true, false, false, nullptr);
  host.current = 50;
  // The first flag makes the step 10 frames instead of one, and the second moves spans instead of
  // keys. Here the key at 50 goes to 60 and the current frame follows it.
  view->OnKey(CTimelineView::Key::Right, true, false);
  EXPECT_TRUE(HasKey(a, XPosition, 60));
  EXPECT_FALSE(HasKey(a, XPosition, 50));
  EXPECT_EQ(host.current, 60);
  // Keys at the node's in-frame stay; nothing moves left of frame 0.
  host.current = 5;
  view->OnKey(CTimelineView::Key::Left, false, false);
  EXPECT_TRUE(HasKey(a, XPosition, 5));
  host.current = 0;
  // Drops the frame changes made by the earlier keys, so an empty list proves that this press made
  // none.
  host.sets.clear();
  view->OnKey(CTimelineView::Key::Left, false, false);
  EXPECT_TRUE(host.sets.empty());
  // The span starts at 5, so a step of 10 to the left stops at 0. The status still names the full
  // step of 10.
  view->OnKey(CTimelineView::Key::Left, true, true);
  EXPECT_EQ(a->GetInFrame(), 0);
  EXPECT_EQ(host.status, "Selected timeline(s) moved left 10 frames to 0:00");
}

// The transitions are added out of order on purpose. The tabs put "Effect In", the default,
// "Effect Out" and "Update Out" first in that fixed order, then the rest by name. Activating a tab
// also switches the scene's active transition and records a script line.
TEST_F(TimelineWindowTest, TabsInOrderAndActivation) {
  Scene().AddTransition("Zeta", false);
  Scene().AddTransition("Update Out", false);
  Scene().AddTransition("Effect In", false);
  Scene().AddTransition("Alpha", false);
  Scene().AddTransition("Effect Out", false);
  CTimelineBar& bar = frame->Bar();
  ASSERT_TRUE(bar.RecreateTabList(nullptr));
  const std::string def = Scene().GetDefaultTransitionName();
  EXPECT_EQ(bar.Tabs(), (std::vector<std::string>{"Effect In", def, "Effect Out", "Update Out", "Alpha", "Zeta"}));
  EXPECT_EQ(bar.GetSelected(), bar.FindTab(Scene().CopyActiveTransitionName()));
  // The index is zero-based, but the tooltip counts from one.
  EXPECT_EQ(bar.TabTooltip(0), "Effect In (1 of 6)");
  bar.ClickTab(4);
  EXPECT_EQ(Scene().CopyActiveTransitionName(), "Alpha");
  ASSERT_FALSE(recorder.lines.empty());
  EXPECT_EQ(recorder.lines.back(), "ActiveCanvas.Scene.Transition(\"Alpha\").Activate\r\n");
  bar.SelectNextTab(false);
  EXPECT_EQ(Scene().CopyActiveTransitionName(), "Zeta");
  bar.SelectNextTab(false);  // wraps
  EXPECT_EQ(Scene().CopyActiveTransitionName(), "Effect In");
  // The flag set to true steps backwards, so from tab 0 this wraps to the last tab.
  bar.SelectNextTab(true);
  EXPECT_EQ(Scene().CopyActiveTransitionName(), "Zeta");
  // The default tab offers neither rename nor remove.
  TimelineTabMenu menu{};
  ASSERT_TRUE(bar.OpenTabMenu(1, menu));
  EXPECT_FALSE(menu.renameEnabled);
  EXPECT_FALSE(menu.removeEnabled);
  ASSERT_TRUE(bar.OpenTabMenu(4, menu));
  EXPECT_TRUE(menu.renameEnabled);
}

// With a single tab there is nowhere to step to, so no activation line may be recorded.
TEST_F(TimelineWindowTest, OnlyTheDefaultTabDoesNotCycle) {
  CTimelineBar& bar = frame->Bar();
  ASSERT_TRUE(bar.RecreateTabList(nullptr));
  ASSERT_EQ(bar.Tabs().size(), 1u);
  const size_t lines = recorder.lines.size();
  bar.SelectNextTab(false);
  EXPECT_EQ(recorder.lines.size(), lines);
}

TEST_F(TimelineWindowTest, RenameAndRemoveRecordSafeScriptLines) {
  Scene().AddTransition("Say \"hi\"", false);
  CTimelineBar& bar = frame->Bar();
  bar.RecreateTabList(nullptr);
  TimelineTabMenu menu{};
  // Opening the menu picks the tab that the next rename or remove command acts on.
  ASSERT_TRUE(bar.OpenTabMenu(bar.FindTab("Say \"hi\""), menu));
  host.newName = "Bye\r\n\"x\"";
  bar.OnCommand(CTimelineBar::kRenameTransition);
  ASSERT_FALSE(recorder.lines.empty());
  // In the script line each quote is doubled and the line break is dropped, which keeps the
  // statement on one line. The scene keeps the name unchanged, so the lookup below still uses the
  // line break.
  EXPECT_EQ(recorder.lines.back(), "ActiveCanvas.Scene.Transition(\"Say \"\"hi\"\"\").Name = \"Bye\"\"x\"\"\"\r\n");
  ASSERT_GE(bar.FindTab("Bye\r\n\"x\""), 0);
  // A refused removal (the default transition) is not recorded.
  const size_t lines = recorder.lines.size();
  ASSERT_TRUE(bar.OpenTabMenu(bar.FindTab(Scene().GetDefaultTransitionName()), menu));
  bar.OnCommand(CTimelineBar::kRemoveTransition);
  EXPECT_EQ(recorder.lines.size(), lines);
  ASSERT_TRUE(bar.OpenTabMenu(bar.FindTab("Bye\r\n\"x\""), menu));
  bar.OnCommand(CTimelineBar::kRemoveTransition);
  EXPECT_FALSE(Scene().HasTransformEvent("Bye\r\n\"x\""));
  EXPECT_EQ(recorder.lines.back(), "ActiveCanvas.Scene.DeleteTransition(\"Bye\"\"x\"\"\")\r\n");
  // Show local nodes toggles the shared flag.
  const bool was = SceneDrawSettings::ShowLocalNodes();
  bar.OnCommand(CTimelineBar::kShowLocalNodes);
  EXPECT_NE(SceneDrawSettings::ShowLocalNodes(), was);
  // The flag is shared beyond this fixture, so it is toggled back for the tests that follow.
  bar.OnCommand(CTimelineBar::kShowLocalNodes);
}

// An arrow steps one frame, or 30 with Ctrl, at both zoom 2 and zoom 16. Each case starts at 100,
// steps right and returns, so both directions must use the same step.
TEST_F(TimelineWindowTest, ScrollArrowsStepTheFrame) {
  CTimelineBar& bar = frame->Bar();
  struct Case {
    float zoom;
    bool ctrl;
    int32_t step;
  };
  for (const Case& c : {Case{2, false, 1}, Case{2, true, 30}, Case{16, false, 1}, Case{16, true, 30}}) {
    bar.Ruler().SetZoom(c.zoom);
    bar.SetPosition(100);
    bar.OnScroll(CTimelineBar::Scroll::LineRight, c.ctrl);
    EXPECT_EQ(host.current, 100 + c.step) << c.zoom << " " << c.ctrl;
    bar.OnScroll(CTimelineBar::Scroll::LineLeft, c.ctrl);
    EXPECT_EQ(host.current, 100);
  }
  // A page is longer than the 3 frames left, so the position stops at 0.
  bar.SetPosition(3);
  bar.OnScroll(CTimelineBar::Scroll::PageLeft, false);
  EXPECT_EQ(host.current, 0);
}

TEST_F(TimelineWindowTest, FrameFollowsAndTitles) {
  EXPECT_EQ(frame->GetTitle(), "Timeline");
  frame->OnFrameChange(false, 120);
  EXPECT_EQ(frame->Ruler().GetPos(), 120);
  EXPECT_EQ(frame->GetLineX(), frame->FrameToX(120));
  // Frames far beyond the range scroll it.
  frame->OnFrameChange(false, 2000);
  EXPECT_LE(frame->Ruler().GetRangeMin(), 2000);
  // The maximum must lie strictly beyond 2000, so the frame is inside the range and not on its
  // right end.
  EXPECT_GT(frame->Ruler().GetRangeMax(), 2000);
  int32_t min = -1, max = -1;
  EXPECT_EQ(frame->GetRange(&min, &max), 1);
  EXPECT_EQ(min, frame->Ruler().GetRangeMin());
  // Once the frame is marked not ready, both calls return 0, where GetRange returned 1 before. The
  // last call also passes null for both results.
  frame->SetReady(false);
  EXPECT_EQ(frame->OnFrameChange(false, 5), 0);
  EXPECT_EQ(frame->GetRange(nullptr, nullptr), 0);
}

}  // namespace
}  // namespace kesto::undotest
