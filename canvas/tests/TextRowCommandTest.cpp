// The row, word and tab commands of the canvas on a text window of three rows with a template field:
// each edit becomes one step of the document's undo list (only when the engine recorded it), the
// named commands write their macro lines, and the refusals leave nothing behind.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "canvas/tests/CanvasEditFixture.h"
#include "document/UndoList.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

// A 3D template as the row shifts see it: it takes the direction codes.
class FakeTemplate : public CPrimitive {
public:
  // Both the type id and the kind are set, so the fake answers to a check on either one as a 3D
  // template does.
  FakeTemplate() {
    typeId = Type3DTemplate;
    kind = Kind3DTemplate;
  }
  // Takes the shift value only and returns false for every other id, which leaves the list
  // untouched. The middle argument is ignored.
  bool SetIntValue(int32_t id, int32_t, int32_t value) override {
    if (id != CMfcglView::kTemplateShiftValue) return false;
    shifts.push_back(value);
    return true;
  }
  // Codes in the order they arrived; a second, unwanted shift would show up here as an extra
  // element.
  std::vector<int32_t> shifts;
};

class TextRowCommandTest : public CanvasEditFixture {
protected:
  // An ASSERT that fails in the base SetUp only leaves that function, so the failure is checked
  // here before the view and the graph are used.
  void SetUp() override {
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    window = AddWindow("Rows", CWindow2D::kText);
    CVelmar2dCGDLObject& text = Text();
    // These setup edits leave an entry pending in the engine. The EntryAddedToUndoList call below
    // takes it, otherwise the first command of a test would have it counted as its own.
    text.SetWideText(u"one two\rthree four\rfive");
    // The template row: a field of one line.
    const int field = text.AddTemplate(RECT{0, 80, 180, 110}, 1);
    // With a limit of one line and one line of text the field is full, which is what makes Insert
    // Row refuse in it later.
    text.Elements().GetTextRegionPtr(field)->m_Settings.m_Lines = 1;
    text.Elements().GetTextRegionPtr(field)->SetText(u"field");
    // Index 0 is the window's main text, so Region() means the three rows again and not the field
    // just filled.
    text.SetActiveTemplate(0);
    (void)text.EntryAddedToUndoList();
    Select(node);
    ASSERT_EQ(view->GetCurrentTextWindow(), window);
    // The caret stands in the middle row between "th" and "ree four"; the expected texts of the
    // edits follow from this place.
    text.Active().SetCaret(1, 2);
    // Switched on last, so that nothing done in the setup is recorded.
    macros.recording = true;
  }

  // The GL context is current while the engine window is created and is released before returning.
  // The default font has to be in place before CreateEngineWindow.
  CWindow2D* AddWindow(const char* name, int kind, CNode* parent = nullptr) {
    EXPECT_TRUE(view->MakeCurrent());
    auto* made = new CWindow2D(kind);
    LOGFONTA font{};
    font.lfHeight = -20;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    made->Engine().m_DefaultFont = font;
    EXPECT_TRUE(made->CreateEngineWindow(nullptr, 300, 120));
    auto* added = new CNode(made, graph, true);
    added->SetName(name);
    graph->AddNode(added, parent, -1, true);
    made->ResetTransformKeys();
    view->ReleaseCurrent(false);
    // Only the first window becomes the fixture's node. Windows added later by a test leave it
    // alone, so node and window keep naming the same one.
    if (!node) node = added;
    return made;
  }

  CVelmar2dCGDLObject& Text() { return window->Engine().DLObject(); }
  // Looked up on each call: after SetActiveTemplate(1) it is the template field, after
  // SetActiveTemplate(0) the main text.
  CLegacyRowBased& Region() { return Text().Active(); }
  CUndoList& Undo() { return *document->GetUndoList(); }
  std::vector<std::string>& MacroLines() { return macros.selection->lines; }
  bool Run(UINT id) { return view->OnCmdMsg(id, CN_COMMAND, nullptr); }
  // Returns the state the update handler left in the command object, whatever OnCmdMsg itself
  // returned.
  bool Enabled(UINT id) {
    CCmdUI cmd(id);
    view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &cmd);
    return cmd.enabled;
  }

  CWindow2D* window = nullptr;
  CNode* node = nullptr;
};

// Each edit command: its effect, one undo step named after it, its macro line, and undo and redo of the
// step through the document's undo list.
TEST_F(TextRowCommandTest, EditsAreOneUndoStepEachWithTheirMacroLine) {
  struct Case {
    UINT id;
    const char* macro;  // none: not recorded
    // Called after the command and again after the redo, so it has to read the live text and not a
    // saved value.
    std::function<bool()> changed;
    // Null leaves the name of the step unchecked; the step itself is still counted.
    const char* undoText;
  };
  // Returns a copy of the paragraph fetched anew each time, so no pointer is held across an edit
  // or an undo that may replace the paragraphs.
  auto para = [this](int p) { return *Region().GetParagraph(p); };
  // All expectations start from row 1 with the caret at 2. Deleting to the end of "three four"
  // leaves "th", a tab gives "th", tab, "ree four", and a plain shift moves by 1 where the super
  // shift moves by 10.
  const Case cases[] = {
      {CMfcglView::kCmdShiftRowRight, "ShiftRowRight", [&] { return para(1).shiftX == 1; }, "Rows: shift row"},
      {CMfcglView::kCmdSuperShiftRowDown, "SuperShiftRowDown", [&] { return para(1).shiftY == 10 && para(2).shiftY == 0; },
       "Rows: shift row"},
      {CMfcglView::kCmdSqueezeRow, "SqueezeRow", [&] { return para(1).spacing == -1; }, "Rows: squeeze row"},
      {CMfcglView::kCmdExpandRow, "ExpandRow", [&] { return para(1).spacing == 1; }, "Rows: expand row"},
      {CMfcglView::kCmdSqueezeWordLeft, "SqueezeWord", [&] { return para(1).entries[0].m_Spacing == -1; },
       "Rows: squeeze word left"},
      {CMfcglView::kCmdInsertRow, "Insert Row", [&] { return Region().Paragraphs().size() == 4; }, "Rows: add row"},
      {CMfcglView::kCmdDeleteRow, "Delete Row", [&] { return Text().GetWideText() == u"one two\rfive"; },
       "Rows: delete row"},
      {CMfcglView::kCmdDeleteToEndOfRow, "Delete to End of Row",
       [&] { return Text().GetWideText() == u"one two\rth\rfive"; }, nullptr},
      {CMfcglView::kCmdCtrlTab, "CtrlTab", [&] { return Text().GetWideText() == u"one two\rth\tree four\rfive"; },
       "Rows: Tab key"},
      {CMfcglView::kCmdInsertRowTab, "InsertRowTab", [&] { return para(1).tabs.size() == 1; }, "Rows: insert row tab"},
      {CMfcglView::kCmdSwapRowUp, nullptr, [&] { return Text().GetWideText() == u"three four\rone two\rfive"; },
       "Rows: row swap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Each case ends with its edit redone, so the text is set afresh. That also has to clear the
    // row's settings: Expand Row expects a spacing of 1 right after Squeeze Row left -1.
    Text().SetWideText(u"one two\rthree four\rfive");
    (void)Text().EntryAddedToUndoList();
    Region().SetCaret(1, 2);
    MacroLines().clear();
    // The list keeps the steps of earlier cases, so only the difference counts.
    const size_t steps = Undo().UndoableCount();
    const std::u16string before = Text().GetWideText();
    ASSERT_TRUE(Run(c.id));
    EXPECT_TRUE(c.changed());
    // Fatal on failure, because the next check reads the last event of the list.
    ASSERT_EQ(Undo().UndoableCount(), steps + 1);
    if (c.undoText) {
      EXPECT_EQ(Undo().GetEvents().back()->GetText(), c.undoText);
    }
    if (c.macro) {
      ASSERT_EQ(MacroLines().size(), 1u);
      EXPECT_EQ(MacroLines()[0], std::string("ActiveCanvas.Selection.Execute(\"") + c.macro + "\")\r\n");
    } else {
      EXPECT_TRUE(MacroLines().empty());
    }
    ASSERT_TRUE(Undo().Undo());
    EXPECT_EQ(Text().GetWideText(), before);
    // Shifts and row spacing do not show in the text, so the comparison above would miss them. A
    // case changes at most one of the three, so they cannot cancel out in the sum.
    EXPECT_EQ(para(1).shiftX + para(1).shiftY + para(1).spacing, 0);
    ASSERT_TRUE(Undo().Redo());
    EXPECT_TRUE(c.changed());
  }
}

// Ten to the left and one to the right give x - 9. The first undo takes back only the single step
// (x - 10), the second the ten (x), and the redo brings the ten back.
TEST_F(TextRowCommandTest, UndoAndRedoOfAShiftMoveTheRowBackAndForth) {
  // m_dX belongs to the laid out row, so the layout is brought up to date before each reading; the
  // row is fetched again each time too.
  Region().UpdateIfNeeded();
  const double x = Region().GetRow(1)->m_dX;
  ASSERT_TRUE(Run(CMfcglView::kCmdSuperShiftRowLeft));
  ASSERT_TRUE(Run(CMfcglView::kCmdShiftRowRight));
  Region().UpdateIfNeeded();
  EXPECT_EQ(Region().GetRow(1)->m_dX, x - 9);
  ASSERT_TRUE(Undo().Undo());
  Region().UpdateIfNeeded();
  EXPECT_EQ(Region().GetRow(1)->m_dX, x - 10);
  ASSERT_TRUE(Undo().Undo());
  Region().UpdateIfNeeded();
  EXPECT_EQ(Region().GetRow(1)->m_dX, x);
  ASSERT_TRUE(Undo().Redo());
  Region().UpdateIfNeeded();
  EXPECT_EQ(Region().GetRow(1)->m_dX, x - 10);
}

// Refusals: nothing done, no undo step, no macro line.
TEST_F(TextRowCommandTest, RefusedCommandsLeaveNoStepAndNoMacroLine) {
  struct Case {
    const char* name;
    // Puts the caret or the active field where the command has to refuse.
    std::function<void()> setUp;
    UINT id;
  };
  const Case cases[] = {
      {"insert row into the full template row", [&] { Text().SetActiveTemplate(1); }, CMfcglView::kCmdInsertRow},
      {"swap row up on the first row", [&] { Region().SetCaret(0, 1); }, CMfcglView::kCmdSwapRowUp},
      {"swap row down on the last row", [&] { Region().SetCaret(2, 1); }, CMfcglView::kCmdSwapRowDown},
      {"swap priorities of a row without a priority field", [] {}, CMfcglView::kCmdSwapRowPrioritiesUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    MacroLines().clear();
    const size_t steps = Undo().UndoableCount();
    const std::u16string before = Text().GetWideText();
    // The result is not checked: a refusal is judged by the undo list, the macro lines and the
    // text.
    Run(c.id);
    EXPECT_EQ(Undo().UndoableCount(), steps);
    EXPECT_TRUE(MacroLines().empty());
    EXPECT_EQ(Text().GetWideText(), before);
    // Back to the main text, otherwise the caret positions of the next cases would be set in the
    // template field.
    Text().SetActiveTemplate(0);
  }
  Region().SetCaret(0, 1);
  EXPECT_FALSE(Enabled(CMfcglView::kCmdSwapRowUp)) << "the first row has nothing above";
  EXPECT_TRUE(Enabled(CMfcglView::kCmdSwapRowDown));
}

TEST_F(TextRowCommandTest, AnEditTheEngineDidNotLogMakesNoStepButRefreshesTheStatus) {
  host.statusLines.clear();
  const size_t steps = Undo().UndoableCount();
  // Nothing is pending, since SetUp took the engine's entry, so this call finds no edit to turn
  // into a step.
  view->BeginTextEditUndo(window);
  EXPECT_EQ(Undo().UndoableCount(), steps);
  EXPECT_EQ(host.statusLines.size(), 1u);
  // Moving between words is no edit either.
  ASSERT_TRUE(Run(CMfcglView::kCmdNextWord));
  EXPECT_EQ(Undo().UndoableCount(), steps);
  // From 2 in "three four" the next word starts at 6, the "f" of "four".
  EXPECT_EQ(Region().Caret().index, 6);
}

TEST_F(TextRowCommandTest, AlternativeUpOnAClockMovesTheParentTemplateInstead) {
  auto* templ = new FakeTemplate();
  auto* parent = new CNode(templ, graph, true);
  parent->SetName("Template");
  graph->AddNode(parent, nullptr, -1, true);
  // The clock hangs below the template node, which is how the command finds a template to move.
  CWindow2D* clock = AddWindow("Clock", CWindow2D::kClock, parent);
  CNode* clockNode = clock->GetNode();
  clock->Engine().DLObject().SetWideText(u"12:00\r00");
  (void)clock->Engine().DLObject().EntryAddedToUndoList();
  Select(clockNode);
  ASSERT_EQ(document->GetCurrentNode(), clockNode);
  MacroLines().clear();
  const size_t steps = Undo().UndoableCount();
  // The command counts as handled although the clock's own row stays at 0: the template receives
  // code 3, once.
  EXPECT_TRUE(Run(CMfcglView::kCmdShiftRowUp));
  EXPECT_EQ(clock->Engine().DLObject().Active().GetParagraph(0)->shiftY, 0);
  EXPECT_EQ(templ->shifts, std::vector<int32_t>{3});
  EXPECT_EQ(Undo().UndoableCount(), steps);
  EXPECT_TRUE(MacroLines().empty()) << "the template fallback records nothing";
}

TEST_F(TextRowCommandTest, TabColumnModeGivesEveryWindowTheInverseOfTheViewsFlag) {
  CWindow2D* second = AddWindow("Second", CWindow2D::kText);
  second->Engine().m_bTabColumnMode = true;  // its own setting differed from the view's
  ASSERT_FALSE(view->IsTabColumnMode());
  // Both windows get the inverse of the view's false. Had each window toggled its own flag, the
  // second would have gone from true to false here.
  ASSERT_TRUE(Run(CMfcglView::kCmdTabColumnMode));
  EXPECT_TRUE(view->IsTabColumnMode());
  EXPECT_TRUE(window->Engine().m_bTabColumnMode);
  EXPECT_TRUE(second->Engine().m_bTabColumnMode);
  ASSERT_TRUE(Run(CMfcglView::kCmdTabColumnMode));
  EXPECT_FALSE(window->Engine().m_bTabColumnMode);
  EXPECT_FALSE(second->Engine().m_bTabColumnMode);
  CCmdUI cmd(CMfcglView::kCmdTabColumnMode);
  view->OnCmdMsg(cmd.id, CN_UPDATE_COMMAND_UI, &cmd);
  EXPECT_EQ(cmd.check, 0);
}

TEST_F(TextRowCommandTest, TheRowShiftLockTogglesTheEngineAndTheStatusPaneAndTakesFollowingRows) {
  ASSERT_TRUE(Run(CMfcglView::kCmdRowShiftLock));
  EXPECT_TRUE(view->IsRowShiftLocked());
  // A static of the engine's window class, so it holds for all windows and outlives the test.
  EXPECT_TRUE(CVelmar2dCGWnd::M_bRowShiftLock);
  EXPECT_EQ(host.rowShiftLockShown, std::vector<bool>{true});
  ASSERT_EQ(MacroLines().size(), 1u);
  EXPECT_EQ(MacroLines()[0], "ActiveCanvas.Selection.Toggle \"RowShiftLock\", true\r\n");
  // The shift is made on row 1: rows 1 and 2 go down by 1, row 0 above the caret stays.
  ASSERT_TRUE(Run(CMfcglView::kCmdShiftRowDown));
  EXPECT_EQ(Region().GetParagraph(1)->shiftY, 1);
  EXPECT_EQ(Region().GetParagraph(2)->shiftY, 1) << "the lock takes the rows below along";
  EXPECT_EQ(Region().GetParagraph(0)->shiftY, 0);
  // The second toggle also leaves the static flag off for the tests that follow.
  ASSERT_TRUE(Run(CMfcglView::kCmdRowShiftLock));
  EXPECT_FALSE(CVelmar2dCGWnd::M_bRowShiftLock);
  EXPECT_EQ(host.rowShiftLockShown, (std::vector<bool>{true, false}));
}

TEST_F(TextRowCommandTest, AltF3BlanksTheCharacterAtTheCaretInOverstrike) {
  struct Case {
    bool overstrikeBefore;
    // The overstrike states the host is told of, in order: none when it was already on, on and off
    // again when the command has to switch it.
    std::vector<bool> changes;
  };
  for (const Case& c : {Case{true, {}}, Case{false, {true, false}}}) {
    SCOPED_TRACE(c.overstrikeBefore);
    Text().SetWideText(u"abc");
    Region().SetCaret(0, 1);
    Text().m_bInsertMode = false;  // a mode the command must leave alone while overstrike was on
    host.overstrike = c.overstrikeBefore;
    host.overstrikeChanges.clear();
    ASSERT_TRUE(Run(CMfcglView::kCmdBlankAtCaret));
    // The blank replaces the "b" at index 1; inserted, it would have given "a bc".
    EXPECT_EQ(Text().GetWideText(), u"a c");
    EXPECT_EQ(Region().Caret().index, 1) << "the caret stays on the blank";
    EXPECT_EQ(host.overstrike, c.overstrikeBefore);
    EXPECT_EQ(host.overstrikeChanges, c.changes);
    // With overstrike on before, the false set above survives. With it off, switching back turns
    // insert mode on.
    EXPECT_EQ(Text().m_bInsertMode, !c.overstrikeBefore) << "insert mode set back only when switched";
  }
}

// The properties commands open the row dialog without a current tab and the tab dialog with one; what
// the operator changed there is one undo step, and in tab column mode it reaches the like tabs.
TEST_F(TextRowCommandTest, RowAndTabDialogsEditTheRowAndItsTabsAsOneStep) {
  // Plays the operator: the callback changes the open dialog, and the command then applies what it
  // finds there.
  host.editRow = [](C2DRowDialog& dialog) { dialog.justification = 3; };
  const size_t steps = Undo().UndoableCount();
  ASSERT_TRUE(Run(CMfcglView::kCmdRowTabProperties));
  EXPECT_EQ(host.rowDialogs, std::vector<int32_t>{1}) << "no current tab: the caret's row";
  EXPECT_EQ(Region().GetParagraph(1)->justification, 3) << "right";
  EXPECT_EQ(Undo().UndoableCount(), steps + 1);

  // The same left stop at 40 in all three rows gives tab column mode like tabs to find.
  for (int p : {0, 1, 2}) Region().GetParagraph(p)->tabs = {RowTab{40, RowTab::left}};
  // A current tab makes the same command open the tab dialog instead of the row dialog.
  window->Engine().m_nCurrentTab = 0;
  ASSERT_TRUE(Run(CMfcglView::kCmdTabColumnMode));
  std::pair<int32_t, std::string> shown;
  host.editTab = [&shown](C2DTabDialog& dialog) {
    // Taken before the edits below, so it holds what the dialog showed on opening.
    shown = {dialog.justification, dialog.XText()};
    dialog.EditX("60");
    dialog.justification = 3;
  };
  ASSERT_TRUE(Run(CMfcglView::kCmdRowTabProperties));
  EXPECT_EQ(shown, (std::pair<int32_t, std::string>{2, "40"})) << "a left stop at 40";
  EXPECT_EQ(host.tabDialogs, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}}));
  // The dialog was opened for row 1 only; rows 0 and 2 follow through the column mode.
  for (int p : {0, 1, 2}) EXPECT_EQ(Region().GetParagraph(p)->tabs[0], (RowTab{60, RowTab::right})) << p;
  ASSERT_EQ(Undo().UndoableCount(), steps + 2);
  // The three rows changed in one step, so one undo takes all of them back to 40 and leaves the
  // count at steps + 1, the value the cancelled dialog has to keep.
  ASSERT_TRUE(Undo().Undo());
  for (int p : {0, 1, 2}) EXPECT_EQ(Region().GetParagraph(p)->tabs[0].position, 40) << p;

  // Cancel changes nothing.
  host.dialogOk = false;
  ASSERT_TRUE(Run(CMfcglView::kCmdRowTabProperties));
  EXPECT_EQ(Undo().UndoableCount(), steps + 1);
}

TEST_F(TextRowCommandTest, AltBAndAltLAlignTheSelectedWindowsToTheCurrentOne) {
  CWindow2D* second = AddWindow("Second", CWindow2D::kText);
  CNode* other = second->GetNode();
  node->SetKey(XPosition, 0, -0.3, ModeDefault, true);
  node->SetKey(YPosition, 0, 0.2, ModeDefault, true);
  other->SetKey(XPosition, 0, 0.4, ModeDefault, true);
  other->SetKey(YPosition, 0, -0.1, ModeDefault, true);
  // The node selected first stays the current one and is therefore the reference; the other is
  // only added to the selection.
  document->SelectNode(node, true, false, false, nullptr);
  document->AddToSelection(other, nullptr);
  ASSERT_EQ(document->GetCurrentNode(), node);
  const size_t steps = Undo().UndoableCount();
  EXPECT_TRUE(view->OnSysKeyDown('B', 0));
  // Both windows are 120 high, so equal bottom edges mean equal anchors: y becomes 0.2 while x
  // keeps 0.4 until Alt+L.
  EXPECT_DOUBLE_EQ(Value(other, YPosition), 0.2);
  EXPECT_DOUBLE_EQ(Value(other, XPosition), 0.4);
  EXPECT_TRUE(view->OnSysKeyDown('L', 0));
  EXPECT_DOUBLE_EQ(Value(other, XPosition), -0.3);
  EXPECT_EQ(Undo().UndoableCount(), steps) << "no undo step";
  EXPECT_FALSE(view->OnSysKeyDown('Q', 0)) << "other system keys keep their default handling";
}

}  // namespace
}  // namespace kesto::canvas_testing
