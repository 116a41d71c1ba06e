// The layout commands of text windows on a scene built here: aligning the selected windows on an edge
// of the current one (one undo step for all), giving them its size, justifying, toggling the edit
// frames of the selected windows and the scaling step, with the macro lines they record and the
// refusals that leave the scene alone.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/tests/CanvasEditFixture.h"
#include "document/UndoList.h"
#include "document/undo/UndoMod2DWindowKF.h"
#include "elements/3DTemplate.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

// Scenes of several windows with known sizes and positions. Each test builds its own windows, and
// the ones that loop over cases remove them again before the next case.
class TextWindowAlignTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    // A fatal failure in the base SetUp does not stop this function by itself.
    if (HasFatalFailure()) return;
    macros.recording = true;
  }

  // A text window of that size (raster pixels) with its anchor at scene (x, y) on the canvas depth.
  CNode* AddWindow(const char* name, int kind, double x, double y, int width, int height) {
    // The engine window needs the GL context, which is released again once the node is in the
    // graph.
    EXPECT_TRUE(view->MakeCurrent());
    auto* window = new CWindow2D(kind);
    LOGFONTA font{};
    font.lfHeight = -12;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    window->Engine().m_DefaultFont = font;
    EXPECT_TRUE(window->CreateEngineWindow(nullptr, width, height));
    // Sets m_rcWindow to exactly the given size, from which SizeOf() later reads it.
    undo::SetWindowRect(*window, RECT{0, 0, width, height});
    auto* node = new CNode(window, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, true);
    // Comes before the position keys are set, so that the reset cannot undo them.
    window->ResetTransformKeys();
    view->ReleaseCurrent(false);
    node->SetKey(XPosition, 0, x, ModeDefault, true);
    node->SetKey(YPosition, 0, y, ModeDefault, true);
    // All windows lie at one depth, so equal scene positions fall on equal canvas positions and
    // edges can be compared.
    node->SetKey(ZPosition, 0, kDepth, ModeDefault, true);
    return node;
  }

  // The first node is the current one (the reference); all are selected.
  void SelectAll(const std::vector<CNode*>& nodes) {
    // Selecting the first node before adding the others makes it the reference. The list must not
    // be empty, as front() is read without a check.
    Select(nodes.front());
    for (size_t i = 1; i < nodes.size(); ++i) document->AddToSelection(nodes[i], nullptr);
    ASSERT_EQ(Current(), nodes.front());
  }

  // Null for a node that holds no 2D window, such as a 3D template; the helpers dereference the
  // result, so call it on window nodes only.
  static CWindow2D* WindowOf(CNode* node) { return dynamic_cast<CWindow2D*>(node->GetPrimitive()); }
  static SIZE SizeOf(CNode* node) {
    const RECT& r = WindowOf(node)->m_rcWindow;
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
  bool Run(UINT id) { return view->OnCmdMsg(id, CN_COMMAND, nullptr); }
  // Returns the whole command object, since some tests need the check mark as well as the enabled
  // state.
  CCmdUI Update(UINT id) {
    CCmdUI cmd(id);
    view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &cmd);
    return cmd;
  }
  CUndoList& Undo() { return *document->GetUndoList(); }
  std::vector<std::string>& Lines() { return macros.selection->lines; }
  // The macro line for one command name, including its line end: "AlignLeft" becomes
  // Execute("AlignLeft") on ActiveCanvas.Selection.
  static std::string Line(const char* name) { return std::string("ActiveCanvas.Selection.Execute(\"") + name + "\")\r\n"; }
};

TEST_F(TextWindowAlignTest, AlignLeftGivesEverySelectedWindowTheReferenceXInOneUndoStep) {
  CNode* reference = AddWindow("Reference", CWindow2D::kText, -0.3, 0.2, 60, 20);
  CNode* roll = AddWindow("Roll", CWindow2D::kRoll, 0.1, 0.0, 40, 30);
  CNode* crawl = AddWindow("Crawl", CWindow2D::kCrawl, 0.25, -0.3, 50, 10);
  // Stays out of the selection, to show that the command does not reach every window of the scene.
  CNode* apart = AddWindow("Unselected", CWindow2D::kText, 0.4, 0.4, 30, 10);
  SelectAll({reference, roll, crawl});
  EXPECT_TRUE(Update(CMfcglView::kCmdAlignLeft).enabled);
  const size_t steps = Undo().UndoableCount();

  ASSERT_TRUE(Run(CMfcglView::kCmdAlignLeft));

  for (CNode* n : {reference, roll, crawl}) EXPECT_NEAR(Value(n, XPosition), -0.3, 1e-9) << n->GetName();
  EXPECT_NEAR(Value(roll, YPosition), 0.0, 1e-9) << "only x moves";
  EXPECT_NEAR(Value(apart, XPosition), 0.4, 1e-9);
  EXPECT_EQ(Undo().UndoableCount(), steps + 1);
  EXPECT_EQ(Lines(), std::vector<std::string>{Line("AlignLeft")});

  // A single undo has to restore both moved windows, roll to 0.1 and crawl to 0.25, which shows
  // that the step holds all of them.
  Undo().Undo();
  EXPECT_NEAR(Value(roll, XPosition), 0.1, 1e-9);
  EXPECT_NEAR(Value(crawl, XPosition), 0.25, 1e-9);
  EXPECT_NEAR(Value(reference, XPosition), -0.3, 1e-9);
  Undo().Redo();
  EXPECT_NEAR(Value(crawl, XPosition), -0.3, 1e-9);
}

// The windows hang from their anchors: a short window aligned on the bottom of a tall one drops by
// the difference of their heights on the canvas; on the top both anchors meet.
TEST_F(TextWindowAlignTest, TheEdgesOfTheSelectedWindowsMeetTheReferenceEdge) {
  struct Case {
    const char* name;
    UINT id;
    // Bottom: the short window hangs 50 - 20 = 30 pixels lower than the tall one. Right: its left
    // edge lies 60 - 30 = 30 pixels further right. Top: no difference.
    int shiftX, shiftY;  // canvas pixels (y down) of the short window's anchor from the reference's
  } cases[] = {
      {"top", CMfcglView::kCmdAlignTop, 0, 0},
      {"bottom", CMfcglView::kCmdAlignBottom, 0, 50 - 20},
      {"right", CMfcglView::kCmdAlignRight, 60 - 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNode* tall = AddWindow("Tall", CWindow2D::kText, -0.4, 0.3, 60, 50);
    CNode* shorter = AddWindow("Short", CWindow2D::kText, 0.1, -0.1, 30, 20);
    SelectAll({tall, shorter});
    ASSERT_TRUE(Run(c.id));
    // Scene positions are turned into canvas pixels, because the window sizes that decide the
    // shift are in pixels.
    const POINT at = WindowPointOf(Value(tall, XPosition), Value(tall, YPosition));
    const POINT moved = WindowPointOf(Value(shorter, XPosition), Value(shorter, YPosition));
    // Where the short window stood before the command, for the axis that must not move.
    const POINT before = WindowPointOf(0.1, -0.1);
    const bool vertical = c.id != CMfcglView::kCmdAlignRight;
    if (vertical) {
      // WindowPointOf() gives whole pixels, so the difference of two points may be off by one.
      EXPECT_NEAR(moved.y - at.y, c.shiftY, 1);
      EXPECT_EQ(moved.x, before.x) << "x stays";
    } else {
      EXPECT_NEAR(moved.x - at.x, c.shiftX, 1);
      EXPECT_EQ(moved.y, before.y) << "y stays";
    }
    // Compared exactly: the reference's key must not even be rewritten with a rounded value.
    EXPECT_EQ(Value(tall, vertical ? YPosition : XPosition), vertical ? 0.3 : -0.4) << "the reference stays";
    // Both windows go, so that the next case again starts with one pair only.
    graph->RemoveNode(shorter, false, false);
    graph->RemoveNode(tall, false, false);
  }
}

// With template fields selected in the current window the fields align inside it (its own node stays),
// and Make Same Width gives them the active field's width.
TEST_F(TextWindowAlignTest, SelectedTemplateFieldsAlignInsideTheWindow) {
  CNode* node = AddWindow("Fields", CWindow2D::kText, 0.1, 0.1, 200, 100);
  Select(node);
  CVelmar2dCGDLObject& text = WindowOf(node)->Engine().DLObject();
  // The first field is 50 wide with its left edge at 10, the second 100 wide with its left edge at
  // 40.
  const int first = text.AddTemplate(RECT{10, 0, 60, 20}, 1);
  const int second = text.AddTemplate(RECT{40, 30, 140, 50}, 2);
  text.SelectTemplate(first, true);
  text.SelectTemplate(second, true);
  EXPECT_TRUE(Update(CMfcglView::kCmdAlignLeft).enabled) << "fields count without a second window";
  // Reads the field's rectangle anew on each call, so the checks after a command see its result.
  auto rect = [&](int field) { return text.Elements().GetTextRegionPtr(field)->GetRect(); };

  ASSERT_TRUE(Run(CMfcglView::kCmdAlignLeft));
  EXPECT_EQ(rect(first).left, 10);
  // The second field moves from 40 to 10, the left edge of the first.
  EXPECT_EQ(rect(second).left, 10);
  EXPECT_NEAR(Value(node, XPosition), 0.1, 1e-9);
  EXPECT_EQ(Lines(), std::vector<std::string>{Line("AlignLeft")});

  // The active field gives the size: with the second one active, the first grows from 50 to 100.
  text.SetActiveTemplate(second);
  ASSERT_TRUE(Run(CMfcglView::kCmdMakeSameWidth));
  EXPECT_EQ(rect(first).right - rect(first).left, 100);
  EXPECT_EQ(SizeOf(node).cx, 200) << "the window keeps its size";
}

// In spite of the command's name the height is taken over too: 30 x 10 and 120 x 25 both become 80
// x 40.
TEST_F(TextWindowAlignTest, MakeSameWidthGivesTheReferenceWidthAndHeightInOneUndoStep) {
  CNode* reference = AddWindow("Reference", CWindow2D::kText, 0, 0, 80, 40);
  CNode* small = AddWindow("Small", CWindow2D::kText, 0.2, 0.2, 30, 10);
  CNode* wide = AddWindow("Wide", CWindow2D::kCrawl, -0.2, -0.2, 120, 25);
  SelectAll({reference, small, wide});
  const size_t steps = Undo().UndoableCount();

  ASSERT_TRUE(Run(CMfcglView::kCmdMakeSameWidth));

  for (CNode* n : {small, wide}) {
    EXPECT_EQ(SizeOf(n).cx, 80) << n->GetName();
    EXPECT_EQ(SizeOf(n).cy, 40) << n->GetName();
  }
  EXPECT_NEAR(Value(small, XPosition), 0.2, 1e-9) << "the anchor stays";
  EXPECT_EQ(Undo().UndoableCount(), steps + 1);
  EXPECT_EQ(Lines(), std::vector<std::string>{Line("Make Same Width")});
  // One undo is checked on the width of one window and the height of the other, so both windows
  // and both dimensions are covered.
  Undo().Undo();
  EXPECT_EQ(SizeOf(small).cx, 30);
  EXPECT_EQ(SizeOf(wide).cy, 25);
}

// What refuses an alignment: it changes nothing, keeps no undo step and records nothing.
TEST_F(TextWindowAlignTest, RefusedAlignmentsLeaveTheSceneAlone) {
  struct Case {
    const char* name;
    // The kind of the reference window; the other window is a text window in every case.
    int kind;
    bool second;      // a second window is selected
    bool playout;     // playout mode with the reference at edit level 3
  } cases[] = {
      {"one window", CWindow2D::kText, false, false},
      {"clock", CWindow2D::kClock, true, false},
      {"spline window", CWindow2D::kSpline, true, false},
      {"playout level 3", CWindow2D::kText, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNode* reference = AddWindow("Reference", c.kind, -0.3, 0.2, 60, 20);
    CNode* other = AddWindow("Other", CWindow2D::kText, 0.2, -0.2, 40, 20);
    if (c.second)
      SelectAll({reference, other});
    else
      SelectAll({reference});
    host.playoutMode = c.playout;
    // The level is set for the reference only, and at 0 in the cases outside playout mode.
    host.playoutLevels[reference] = c.playout ? 3 : 0;
    const size_t steps = Undo().UndoableCount();
    // The macro lines are cleared once, and none of the four commands that follow may add one.
    Lines().clear();
    for (UINT id : {CMfcglView::kCmdAlignLeft, CMfcglView::kCmdAlignRight, CMfcglView::kCmdAlignTop,
                    CMfcglView::kCmdAlignBottom}) {
      // The result is left unchecked; what counts is that the other window, the undo list and the
      // macro lines stay as they were.
      Run(id);
      EXPECT_NEAR(Value(other, XPosition), 0.2, 1e-9);
      EXPECT_NEAR(Value(other, YPosition), -0.2, 1e-9);
    }
    EXPECT_EQ(Undo().UndoableCount(), steps);
    EXPECT_TRUE(Lines().empty());
    if (c.playout) {
      // The size and the justification still act on a window the playout level locks.
      EXPECT_TRUE(Run(CMfcglView::kCmdMakeSameWidth));
      // Grows from 40 to the reference's 60, although the same reference refused the alignments
      // just before.
      EXPECT_EQ(SizeOf(other).cx, 60);
      // Justification acts on the current window, here the locked reference itself, so it is read
      // from there.
      EXPECT_TRUE(Run(CMfcglView::kCmdRightJustify));
      EXPECT_EQ(WindowOf(reference)->Engine().DLObject().Active().CaretJustification(), 3);
    }
    host.playoutMode = false;
    graph->RemoveNode(other, false, false);
    graph->RemoveNode(reference, false, false);
  }
}

// Center Justify from its key (Alt+F1) and from the toolbar records the one name; vertical centring
// records "CenterPage". Each is one text-edit undo step, also on a clock.
TEST_F(TextWindowAlignTest, JustifyCommandsSetTheWindowsJustificationAndRecordTheirNames) {
  struct Case {
    UINT id;
    int kind;
    // 1 is left, 2 centre and 3 right; vertical centring sets 4 in the same value, so it replaces
    // a horizontal setting.
    int justification;
    const char* line;
  } cases[] = {
      {CMfcglView::kCmdLeftJustify, CWindow2D::kText, 1, "LeftJustify"},
      {CMfcglView::kCmdCenterJustify, CWindow2D::kText, 2, "CenterJustify"},
      {CMfcglView::kCmdCenterJustifyKey, CWindow2D::kText, 2, "CenterJustify"},
      {CMfcglView::kCmdRightJustify, CWindow2D::kClock, 3, "RightJustify"},
      {CMfcglView::kCmdVerticalCentering, CWindow2D::kText, 4, "CenterPage"},
      {CMfcglView::kCmdCenterPageKey, CWindow2D::kText, 4, "CenterPage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CNode* node = AddWindow("Justified", c.kind, 0, 0, 80, 30);
    Select(node);
    CWindow2D* window = WindowOf(node);
    // Gives the window a text to justify. The entry this edit leaves is taken by the next call, so
    // the step counted below is the command's own.
    window->Engine().DLObject().SetWideText(u"text");
    (void)window->Engine().DLObject().EntryAddedToUndoList();
    Lines().clear();
    const size_t steps = Undo().UndoableCount();
    // The host keeps counting over all cases, so the request is checked as a difference of one.
    const int focus = host.focusRequests;
    ASSERT_TRUE(Run(c.id));
    EXPECT_EQ(window->Engine().DLObject().Active().CaretJustification(), c.justification);
    EXPECT_EQ(Lines(), std::vector<std::string>{Line(c.line)});
    EXPECT_EQ(Undo().UndoableCount(), steps + 1);
    EXPECT_EQ(host.focusRequests, focus + 1) << "the canvas takes the keyboard focus";
    graph->RemoveNode(node, false, false);
  }
}

TEST_F(TextWindowAlignTest, JustifyUpdateRulesFollowTheWindowTheBarAndATemplate) {
  CNode* text = AddWindow("Text", CWindow2D::kText, 0, 0, 80, 30);
  CNode* roll = AddWindow("Roll", CWindow2D::kRoll, 0.2, 0, 80, 30);
  auto* templ = new C3DTemplate();
  auto* templateNode = new CNode(templ, graph, true);
  templateNode->SetName("Template");
  graph->AddNode(templateNode, nullptr, -1, true);
  // Right on the template and centre on the text window below: the check marks in the table follow
  // from these two values.
  templ->SetJustification(3);
  WindowOf(text)->SetJustification(2);
  struct Case {
    const char* name;
    CNode* current;
    // The shown template bar disables the command but leaves its check mark: centred text still
    // gives a check of 1.
    bool barShown;
    UINT id;
    bool enabled;
    int check;
  } cases[] = {
      {"centred text", text, false, CMfcglView::kCmdCenterJustify, true, 1},
      {"left on centred text", text, false, CMfcglView::kCmdLeftJustify, true, 0},
      {"template bar shown", text, true, CMfcglView::kCmdCenterJustify, false, 1},
      {"vertical on text", text, false, CMfcglView::kCmdVerticalCentering, true, 0},
      {"vertical on a roll", roll, false, CMfcglView::kCmdVerticalCentering, false, 0},
      {"right on a 3D template", templateNode, false, CMfcglView::kCmdRightJustify, true, 1},
      {"vertical on a 3D template", templateNode, false, CMfcglView::kCmdVerticalCentering, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(c.current);
    host.templateBarShown = c.barShown;
    const CCmdUI cmd = Update(c.id);
    EXPECT_EQ(cmd.enabled, c.enabled);
    EXPECT_EQ(cmd.check, c.check);
  }
  // The commands below are to run without the bar, which the update rules treat as a reason to
  // disable.
  host.templateBarShown = false;
  // On a 3D template the horizontal commands set its justification; vertical centring never does.
  Select(templateNode);
  EXPECT_TRUE(Run(CMfcglView::kCmdLeftJustify));
  EXPECT_EQ(templ->GetJustification(), 1);
  // The result is ignored, because only the unchanged 1 from Left Justify matters.
  Run(CMfcglView::kCmdVerticalCentering);
  EXPECT_EQ(templ->GetJustification(), 1);
}

TEST_F(TextWindowAlignTest, EditFramesToggleOnTheSelectedWindowsOnly) {
  CNode* selected = AddWindow("Selected", CWindow2D::kText, 0, 0, 80, 30);
  CNode* other = AddWindow("Other", CWindow2D::kText, 0.2, 0, 80, 30);
  Select(selected);
  // The starting states are read and not assumed, so the test holds whichever way new windows
  // begin.
  const int selectedFrame = WindowOf(selected)->m_bFrameShown;
  const int otherFrame = WindowOf(other)->m_bFrameShown;
  ASSERT_TRUE(Run(CMfcglView::kCmd2DFramesOn));
  EXPECT_NE(WindowOf(selected)->m_bFrameShown, selectedFrame);
  EXPECT_EQ(WindowOf(other)->m_bFrameShown, otherFrame);
  // A second run brings the selected window back to its starting state, so the command toggles and
  // does not just switch on.
  Run(CMfcglView::kCmd2DFramesOn);
  EXPECT_EQ(WindowOf(selected)->m_bFrameShown, selectedFrame);
}

TEST_F(TextWindowAlignTest, TheScalingIncrementComesFromTheEntryDialogAndIsRecorded) {
  // The increment is static and outlives the test, so it is kept here and put back at the end.
  const int kept = CVelmar2dCGWnd::M_iScaleIncrement;
  // An empty value stands for a cancelled dialog. The command still counts as handled, but the
  // increment stays and nothing is recorded.
  host.numericEntryValue.reset();
  ASSERT_TRUE(Run(CMfcglView::kCmdScalingIncrement));
  ASSERT_EQ(host.numericEntries.size(), 1u);
  EXPECT_EQ(host.numericEntries[0].title, "Enter Scaling Increment");
  EXPECT_EQ(host.numericEntries[0].minimum, 0);
  // The upper limit is the width of the drawing area, so it depends on the view and is not a fixed
  // number.
  EXPECT_EQ(host.numericEntries[0].maximum, view->GetGLContext()->DrawingSize().cx);
  EXPECT_EQ(host.numericEntries[0].value, kept);
  EXPECT_EQ(CVelmar2dCGWnd::M_iScaleIncrement, kept) << "cancelled";
  EXPECT_TRUE(macros.macroLines.empty());

  host.numericEntryValue = 7;
  Run(CMfcglView::kCmdScalingIncrement);
  EXPECT_EQ(CVelmar2dCGWnd::M_iScaleIncrement, 7);
  // This line goes to the general macro lines and not to those of the selection, which Lines()
  // reads.
  EXPECT_EQ(macros.macroLines, std::vector<std::string>{"ActiveCanvas.ScalingIncrement 7\r\n"});
  CVelmar2dCGWnd::M_iScaleIncrement = kept;
}

}  // namespace
}  // namespace kesto::canvas_testing
