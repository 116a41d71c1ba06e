// The in-place editors: the keys each editor takes and refuses, the timecode's ranges at each caret
// position, the GPI input form, the loop's blank form, committing when the focus goes, and the Qt
// edit control over a grid cell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/MessageHub.h"
#include "playlist/PlayListColumns.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListPopupEdit.h"
#include "playlist/tests/PlayListFakes.h"
#include "playlist/ui/PlayListGridWidget.h"
#include "playlist/ui/PlayListPopupEditView.h"

namespace kesto {
namespace {

// A grid stand-in on the hub: what the editor sends it, and its answer to the GPI-line question.
struct PlayListEditors : ::testing::Test {
  // The tests on this fixture never pump the hub, so what they check has to arrive while the
  // editor's call is still running.
  PlayListEditors() : hub(QueueMessageHub::Mode::CallerPumps) {
    grid = hub.AddReceiver("grid");
    for (UINT m : {plmsg::kEditorEnter, plmsg::kEditorLeft, plmsg::kEditorRight, plmsg::kEditorUp, plmsg::kEditorDown}) {
      hub.SetHandler(grid, m, [this](Message& msg) -> LRESULT {
        sent.push_back(msg.message);
        return 0;
      });
    }
    hub.SetHandler(grid, plmsg::kCellChanged, [this](Message& msg) -> LRESULT {
      sent.push_back(msg.message);
      cellParam = msg.wParam;
      // lParam points to the editor's text for the duration of the message, so the string is
      // copied here.
      texts.push_back(*reinterpret_cast<std::string*>(msg.lParam));
      return 0;
    });
    // The flag is read when the editor asks, so a test sets it before calling Open.
    hub.SetHandler(grid, plmsg::kIsGpiLine, [this](Message&) -> LRESULT { return gpiLine ? 1 : 0; });
  }

  // Takes an editor through its opening steps in a fixed order: attach to the grid as row 3, hand
  // over the field, set the text, then limit and frame rate. The blank form and the trimming
  // depend on the text being there when the limit arrives.
  std::unique_ptr<CPlayListPopupEdit> Open(const std::string& className, std::string field, int32_t column = plcol::kParameter,
                                           int32_t fps = 30) {
    auto edit = CreatePlayListEditor(className);
    edit->Attach(&hub, grid, 3, column);
    edit->beep = [this] { ++beeps; };
    // The editor receives the address of this text and may write to it, so it is a member and not
    // a local. There is one for all editors: opening another replaces the text that an earlier one
    // points at.
    fieldText = std::move(field);
    hub.Send(edit->GetReceiver(), pledit::kFieldText, 0, reinterpret_cast<LPARAM>(&fieldText));
    edit->SetText(fieldText);
    hub.Send(edit->GetReceiver(), pledit::kLimitText, 0, 0);
    hub.Send(edit->GetReceiver(), pledit::kFramesPerSecond, 0, fps);
    edit->SetCaret(0);
    return edit;
  }
  static void Type(CPlayListPopupEdit& edit, const std::string& keys) {
    for (char ch : keys) edit.OnChar(ch);
  }

  QueueMessageHub hub;
  ReceiverId grid = 0;
  std::vector<UINT> sent;
  std::vector<std::string> texts;
  WPARAM cellParam = 0;
  bool gpiLine = false;
  int beeps = 0;
  std::string fieldText;
};

// Formatted editors overwrite digits in place and never change the text's length. Characters that
// are not digits are ignored silently; a beep marks a digit the timecode cannot take at that
// position.
TEST_F(PlayListEditors, FormattedEditorsTakeTheirCharactersAndIgnoreTheRest) {
  struct Case {
    const char* editor;
    const char* field;
    int32_t caret;
    const char* typed;
    const char* text;
    int32_t caretAfter;
    int beeps;
  };
  // Typing "1234" into a loop fills 0 to 2, steps over the comma at 3 and puts the 4 at position
  // 4, leaving the caret at 5. Backspace sets the digit before the caret to 0 and moves onto it,
  // skipping a separator: from 4 in "123,456" it gives "120,456" with the caret at 2. At position
  // 0 the two editors differ: the loop stays as it is, while the timecode's first digit becomes 0.
  const Case cases[] = {
      {kPopupLoop, "", 0, "1234", "123,400", 5, 0},
      {kPopupLoop, "", 0, "x-,", "000,000", 0, 0},
      {kPopupLoop, "123,456", 7, "9", "123,456", 7, 0},       // past the end
      {kPopupLoop, "123,456", 4, "\b", "120,456", 2, 0},      // across the comma
      {kPopupLoop, "123,456", 0, "\b", "123,456", 0, 0},
      {kTimeCodeEdit, "", 0, "1234", "12:34:00:00", 6, 0},
      {kTimeCodeEdit, "", 3, "6", "00:00:00:00", 3, 1},
      {kTimeCodeEdit, "", 6, "59", "00:00:59:00", 9, 0},
      {kTimeCodeEdit, "", 9, "29", "00:00:00:29", 11, 0},
      {kTimeCodeEdit, "", 9, "3", "00:00:00:00", 9, 1},       // 30 frames at 30 fps
      {kTimeCodeEdit, "00:00:00:00", 11, "5", "00:00:00:00", 11, 0},
      {kTimeCodeEdit, "12:34:56:12", 3, "\b", "10:34:56:12", 1, 0},
      {kTimeCodeEdit, "12:34:56:12", 0, "\b", "02:34:56:12", 0, 0},
      {kTimeCodeEdit, "", 0, "a:", "00:00:00:00", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.editor) + " typing '" + c.typed + "' over '" + c.field + "'");
    beeps = 0;
    auto edit = Open(c.editor, c.field);
    edit->SetCaret(c.caret);
    Type(*edit, c.typed);
    EXPECT_EQ(edit->Text(), c.text);
    EXPECT_EQ(edit->Caret(), c.caretAfter);
    EXPECT_EQ(beeps, c.beeps);
  }
  EXPECT_TRUE(sent.empty());  // nothing is sent while typing outside the in-time column
}

TEST_F(PlayListEditors, TimecodeRangesAtEachCaretAt25And2997Fps) {
  // Rounded 29.97 is 30: frames 00 to 29; at 25, 00 to 24. Hours take any digit, tens of minutes and
  // seconds 0 to 5.
  for (const int fps : {25, 30}) {
    for (int32_t caret = 0; caret <= 10; ++caret) {
      // Positions 2, 5 and 8 hold the colons.
      if (caret % 3 == 2) continue;
      for (char digit = '0'; digit <= '9'; ++digit) {
        SCOPED_TRACE(std::to_string(fps) + " fps, caret " + std::to_string(caret) + ", digit " + digit);
        beeps = 0;
        // A new editor for each digit keeps all the other positions at 0, so the rule for one
        // position can be computed alone.
        auto edit = Open(kTimeCodeEdit, "00:00:00:00", plcol::kParameter, fps);
        edit->SetCaret(caret);
        edit->OnChar(digit);
        const int d = digit - '0';
        bool refused = false;
        if (caret == 3 || caret == 6) refused = d > 5;
        // A tens digit counts as ten frames each: 2 gives 20 and passes at both rates, 3 gives 30
        // and is refused at both.
        if (caret == 9) refused = d * 10 >= fps;
        // With the tens at 0 no single digit reaches 25 or 30, so nothing is refused here. The
        // cases after the loop cover units that follow a 2.
        if (caret == 10) refused = d >= fps;
        EXPECT_EQ(beeps, refused ? 1 : 0);
        EXPECT_EQ(edit->Text()[size_t(caret)], refused ? '0' : digit);
      }
    }
  }
  // At 25, "2" then "5" in the frames is refused at the "5"; at 30, "2" "9" stands.
  auto at25 = Open(kTimeCodeEdit, "", plcol::kParameter, 25);
  at25->SetCaret(9);
  beeps = 0;
  Type(*at25, "25");
  EXPECT_EQ(at25->Text(), "00:00:00:20");
  EXPECT_EQ(beeps, 1);
  // And a units digit that makes a too-large frames value with the tens already there.
  auto units = Open(kTimeCodeEdit, "00:00:00:20", plcol::kParameter, 25);
  // The tens already hold 2, so the 7 would make 27 frames, which 25 fps does not have.
  units->SetCaret(10);
  beeps = 0;
  Type(*units, "7");
  EXPECT_EQ(beeps, 1);
}

// Inside the text, Left and Right skip the separators and tell the grid nothing. Only a step
// beyond either end, or Up and Down, sends a message, so four of the keys pressed here appear in
// the list.
TEST_F(PlayListEditors, FormattedKeysMoveTheCaretOrReachTheGrid) {
  auto tc = Open(kTimeCodeEdit, "");
  EXPECT_TRUE(tc->OnKeyDown(plkey::kLeft));  // at 0: previous cell
  tc->SetCaret(1);
  // From 1 the caret goes to 3, because 2 is a colon.
  tc->OnKeyDown(plkey::kRight);
  EXPECT_EQ(tc->Caret(), 3);
  tc->OnKeyDown(plkey::kLeft);
  EXPECT_EQ(tc->Caret(), 1);
  tc->OnKeyDown(plkey::kEnd);
  EXPECT_EQ(tc->Caret(), 11);
  tc->OnKeyDown(plkey::kRight);  // at 11: next cell
  tc->OnKeyDown(plkey::kUp);
  tc->OnKeyDown(plkey::kDown);
  EXPECT_EQ(sent, (std::vector<UINT>{plmsg::kEditorLeft, plmsg::kEditorRight, plmsg::kEditorUp, plmsg::kEditorDown}));
  auto loop = Open(kPopupLoop, "123,456");
  loop->SetCaret(5);
  // Delete sets the digit at the caret to 0 and closes no gap: position 5 of "123,456" holds the
  // 5.
  loop->OnKeyDown(plkey::kDelete);
  EXPECT_EQ(loop->Text(), "123,406");
  loop->SetCaret(2);
  loop->OnKeyDown(plkey::kRight);
  EXPECT_EQ(loop->Caret(), 4);
  loop->SetSelection(1, 5);
  EXPECT_TRUE(loop->OnKeyDown(plkey::kInsert));  // another key only collapses the selection
  EXPECT_FALSE(loop->HasSelection());
  // The selection from 1 to 5 collapses to its start.
  EXPECT_EQ(loop->Caret(), 1);
}

// OnKeyDown, OnChar and PreTranslateKey return true when the editor has dealt with the key and the
// edit control must not see it. False leaves the key to the control.
TEST_F(PlayListEditors, FreeTextAndDigitsKeys) {
  auto text = Open(kPopupEdit, "abc", plcol::kFileName);
  EXPECT_TRUE(text->OnKeyDown(plkey::kLeft));  // caret at the start
  text->SetSelection(0, 2);
  EXPECT_FALSE(text->OnKeyDown(plkey::kLeft));  // a selection: the control's own Left
  text->SetCaret(1);
  EXPECT_FALSE(text->OnKeyDown(plkey::kRight));
  text->SetCaret(3);
  EXPECT_TRUE(text->OnKeyDown(plkey::kRight));
  EXPECT_FALSE(text->OnKeyDown(plkey::kHome));
  EXPECT_FALSE(text->OnChar('x'));  // the control types it
  // The control has typed by now, and AfterChar passes on the resulting text. Each call sends it
  // to the grid, unlike in the formatted editors, which outside the in-time column wait until the
  // focus goes.
  text->AfterChar("abcx");
  text->AfterChar("abcxy");
  EXPECT_EQ(texts, (std::vector<std::string>{"abcx", "abcxy"}));  // a step per character
  // The column is in the upper 16 bits and the row, 3 from Open, in the lower.
  EXPECT_EQ(cellParam, WPARAM(uint32_t(plcol::kFileName) << 16 | 3));
  // Tab with the second argument true goes to the previous cell, and Return sends kEditorEnter.
  // Once self-destroy is off, Return is no longer taken and sends nothing.
  EXPECT_TRUE(text->PreTranslateKey(plkey::kTab, true));
  EXPECT_TRUE(text->PreTranslateKey(plkey::kReturn, false));
  text->SetSelfDestroy(false);
  EXPECT_FALSE(text->PreTranslateKey(plkey::kReturn, false));
  EXPECT_EQ(sent, (std::vector<UINT>{plmsg::kEditorLeft, plmsg::kEditorRight, plmsg::kCellChanged, plmsg::kCellChanged,
                                     plmsg::kEditorLeft, plmsg::kEditorEnter}));

  auto digits = Open(kPopupNumeric, "  42 ");
  EXPECT_EQ(digits->Text(), "42");  // trimmed when the limit arrives
  EXPECT_FALSE(digits->OnChar('7'));
  EXPECT_FALSE(digits->OnChar('\b'));
  EXPECT_TRUE(digits->OnChar('a'));  // refused: digits only
}

// The number has two places, padded with a blank, in front of a fixed " - Input". Typing "123"
// from the start overwrites the 7, fills both places and drops the 3; backspace then blanks the 2
// and steps back to 1.
TEST_F(PlayListEditors, AGpiLinesNumberTakesTheInputForm) {
  gpiLine = true;
  auto edit = Open(kPopupNumeric, "");
  Type(*edit, "7");
  EXPECT_EQ(edit->Text(), "7  - Input");
  edit->SetCaret(0);
  Type(*edit, "123");
  EXPECT_EQ(edit->Text(), "12 - Input");
  EXPECT_EQ(edit->Caret(), 2);
  Type(*edit, "\b");
  EXPECT_EQ(edit->Text(), "1  - Input");
  EXPECT_EQ(edit->Caret(), 1);
  Type(*edit, "x");
  EXPECT_EQ(edit->Text(), "1  - Input");
  EXPECT_TRUE(texts.empty());  // nothing while typing
  edit->OnKillFocus();
  EXPECT_EQ(texts, (std::vector<std::string>{"1  - Input"}));
}

// The blank form is written through the address given at opening, so the field has it before
// anything is typed or committed. A field that already has text keeps it.
TEST_F(PlayListEditors, BlankFormsAreWrittenIntoAnEmptyField) {
  auto loop = Open(kPopupLoop, "");
  EXPECT_EQ(fieldText, "000,000");
  auto tc = Open(kTimeCodeEdit, "");
  EXPECT_EQ(fieldText, "00:00:00:00");
  auto kept = Open(kPopupLoop, "002,003");
  EXPECT_EQ(fieldText, "002,003");
  // Position 3 is the comma in "002,003". The handler changes the point in place and moves it to
  // the digit behind.
  POINT onComma{3, 0};
  hub.Send(kept->GetReceiver(), pledit::kClickPoint, 0, reinterpret_cast<LPARAM>(&onComma));
  EXPECT_EQ(onComma.x, 4);
}

// The text at opening is what the editor compares with when the focus goes, so an unchanged cell
// sends nothing.
TEST_F(PlayListEditors, CommitOnFocusLossOnlyWhenTheTextChanged) {
  std::vector<std::string> checked;
  auto same = Open(kTimeCodeEdit, "00:00:01:00");
  same->checkDropFrame = [&](const std::string& t) { checked.push_back(t); };
  same->OnKillFocus();
  EXPECT_TRUE(texts.empty());
  EXPECT_EQ(checked, (std::vector<std::string>{"00:00:01:00"}));  // the check runs whatever the text

  // No drop-frame check is set on this editor, so committing has to work without one. The 1 at
  // position 9 is the tens of the frames, hence 10.
  auto changed = Open(kTimeCodeEdit, "00:00:01:00");
  changed->SetCaret(9);
  Type(*changed, "1");
  changed->OnKillFocus();
  EXPECT_EQ(texts, (std::vector<std::string>{"00:00:01:10"}));

  texts.clear();
  auto inTime = Open(kTimeCodeEdit, "00:00:00:00", plcol::kInTime);
  Type(*inTime, "1");  // the in-time column hears each change at once
  EXPECT_EQ(texts, (std::vector<std::string>{"10:00:00:00"}));
  inTime->OnKillFocus();
  // The change was sent as it was typed, so losing the focus finds nothing new and the count stays
  // at 1.
  EXPECT_EQ(texts.size(), 1u);  // already committed
}

// An unknown class gives null, which a caller has to check before use. The column's class is only
// the fallback: item data on the line's field overrides it, so rows can have different editors in
// the same column.
TEST(PlayListEditorClasses, FieldEditorBeforeColumnEditorAndUnknownClasses) {
  EXPECT_EQ(CreatePlayListEditor("CNoSuchEdit"), nullptr);
  for (const char* name : {kPopupEdit, kPopupNumeric, kPopupLoop, kTimeCodeEdit})
    EXPECT_STREQ(CreatePlayListEditor(name)->ClassName(), name);
  ColumnInfo parameter;
  parameter.id = plcol::kParameter;
  parameter.editorClass = kPopupNumeric;
  // The table is kept in a local because the column pointers, and the line built from them, point
  // into it.
  const std::vector<ColumnInfo> table = StandardPlayListColumns(PlayListChannelChoices(false, false));
  std::vector<const ColumnInfo*> columns;
  for (const ColumnInfo& column : table)
    if (column.id >= 0) columns.push_back(&column);
  CPlayListLine line(columns);
  EXPECT_EQ(PlayListEditorClassFor(line, parameter), kPopupNumeric);
  line.SetItemData(plcol::kParameter, kParameterEditorLoop);
  EXPECT_EQ(PlayListEditorClassFor(line, parameter), kPopupLoop);
  line.SetItemData(plcol::kParameter, kParameterEditorTimeCode);
  EXPECT_EQ(PlayListEditorClassFor(line, parameter), kTimeCodeEdit);
}

// ---- the Qt edit control over a grid cell ----

QApplication& EditorApp() {
  // Qt allows one QApplication per process, so one made by other tests is taken over and the
  // static is created only if there is none.
  static int argc = 1;
  static char name[] = "playlist-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

struct PlayListGridEditors : ::testing::Test {
  PlayListGridEditors() : hub(QueueMessageHub::Mode::CallerPumps), grid(&hub) {
    EditorApp();
    widget = std::make_unique<PlayListGridWidget>(grid);
    widget->resize(800, 20 + 10 * 20);
    for (const ColumnInfo& column : set.table) {
      if (column.id < 0) break;
      grid.AddColumn(column);
    }
    grid.InitLines(true, 0);
  }
  // The widget addresses cells by position in the grid, while the tests name columns by id. An id
  // that is not in the grid gives -1.
  int32_t IndexOf(int32_t id) const {
    for (int32_t c = 0; c < grid.GetColumnCount(); ++c)
      if (grid.GetColumn(c)->id == id) return c;
    return -1;
  }
  void Open(int32_t row, int32_t id) {
    const QRect r = widget->CellRect(row, IndexOf(id));
    // CellRect counts from the top of the widget, OpenEditor from below the 20-pixel header, hence
    // the subtraction. QRect's right and bottom are the last pixels inside, while a RECT ends one
    // beyond: a cell from 0 with width 100 has right() 99 and needs 100.
    widget->OpenEditor(row, IndexOf(id), RECT{r.left(), r.top() - 20, r.right() + 1, r.bottom() + 1 - 20});
  }
  static void Key(QWidget* target, int key, const QString& text = {}) {
    // The event goes straight to the target, so the editor needs no focus. The text matters for
    // characters only; Home, End and Left leave it empty.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
  }

  testing::FakePlayListHost host;
  QueueMessageHub hub;
  CPlayListCtrl grid;
  PlayListColumnSet set = BuildStandardColumnSet(PlayListChannelChoices(false, false));
  std::unique_ptr<PlayListGridWidget> widget;
};

TEST_F(PlayListGridEditors, TheCellsEditorClassOpensAndCommitsWhenClosed) {
  CPlayListLine* line = grid.GetLineAt(1);
  // The Control text alone does not choose the editor; the item data set on the parameter field
  // does.
  line->SetField(plcol::kControl, "Loop");
  line->SetItemData(plcol::kParameter, kParameterEditorLoop);
  Open(1, plcol::kParameter);
  PlayListPopupEditView* editor = widget->PopupEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->objectName(), kPopupLoop);
  EXPECT_EQ(line->FieldText(plcol::kParameter), "000,000");  // the blank form went into the field
  EXPECT_EQ(editor->selectedText(), "000,000");
  EXPECT_EQ(editor->palette().color(QPalette::Base), QColor(Qt::black));
  // The editor opens with all its text selected. Home drops the selection and puts the caret at 0,
  // where the typing starts.
  Key(editor, Qt::Key_Home);
  for (const char* digit : {"1", "2", "3", "4"}) Key(editor, Qt::Key_0 + (digit[0] - '0'), digit);
  Key(editor, Qt::Key_A, "a");
  EXPECT_EQ(editor->text(), "123,400");
  EXPECT_EQ(editor->cursorPosition(), 5);
  EXPECT_EQ(line->FieldText(plcol::kParameter), "000,000");  // nothing until the editor goes
  // Closing commits the text as losing the focus does, and the widget then has no editor.
  widget->CloseEditor();
  EXPECT_EQ(line->FieldText(plcol::kParameter), "123,400");
  EXPECT_EQ(widget->PopupEditor(), nullptr);
  // Lets events left over from closing run while the widget still exists.
  QApplication::processEvents();
}

TEST_F(PlayListGridEditors, TimecodeCellRefusesFramesBeyondTheRateAndNumericCellKeepsItsLimit) {
  host.rate = 25.0f;
  CPlayListLine* line = grid.GetLineAt(0);
  line->SetField(plcol::kFileName, "clip");
  line->SetField(plcol::kControl, "Delay");
  line->SetItemData(plcol::kParameter, kParameterEditorTimeCode);
  Open(0, plcol::kParameter);
  PlayListPopupEditView* editor = widget->PopupEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->objectName(), kTimeCodeEdit);
  // End puts the caret at 11 and two steps left reach 9, the tens of the frames.
  Key(editor, Qt::Key_End);
  Key(editor, Qt::Key_Left);
  Key(editor, Qt::Key_Left);
  EXPECT_EQ(editor->cursorPosition(), 9);
  Key(editor, Qt::Key_3, "3");  // 30 frames: the grid's owner is absent, so 30 fps stands
  EXPECT_EQ(editor->text(), "00:00:00:00");
  widget->CloseEditor();

  Open(0, plcol::kSpeed);
  ASSERT_NE(widget->PopupEditor(), nullptr);
  EXPECT_EQ(widget->PopupEditor()->objectName(), kPopupNumeric);
  // The speed column's default text sets the limit in the Qt control too, so its three blanks
  // allow three characters.
  EXPECT_EQ(size_t(widget->PopupEditor()->maxLength()), grid.GetColumn(IndexOf(plcol::kSpeed))->defaultText.size());
  widget->CloseEditor();
  QApplication::processEvents();
}

}  // namespace
}  // namespace kesto
