// The grid's editing: each command's enable rule, Insert, Delete and Swap keeping 500 lines with one
// Undo restoring them and the groups, the EFFECT, CHANNEL and SPEED rules, deep undo, the undo
// window's notices, line breaks kept out of cells, and both clipboard formats.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/Clipboard.h"
#include "platform/CommandTarget.h"
#include "platform/InputState.h"
#include "platform/MessageHub.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/tests/PlayListFakes.h"

namespace kesto {
namespace {

// Edits a playlist grid the way a user does, by commands, clicks, cell texts and choices, and
// reads the result back from lines, flags, groups and undo stack. EditGrid wires the grid to fakes
// for keyboard, clipboard, host, view and owner, and each test builds its own. Setup texts go in
// through SetField, which records no undo step, so the step counts cover just the edits under
// test. The undo notices reach their handler during the edit itself; no test here pumps the hub.
class EditHost : public testing::FakePlayListHost {
public:
  bool HasLiveOutputChannel() const override { return live; }
  bool IsExternalOutputChannel(int32_t number) const override { return external.count(number) != 0; }
  bool live = false;
  // Numbers of the channels that count as external output. It starts empty, so no channel is
  // external until a test adds one.
  std::set<int32_t> external;
};

// Notes the rows the grid reports and does nothing with them, so a test can check both how often
// and with which row the owner was called.
class RecordingOwner : public IPlayListGridOwner {
public:
  void RemoveExecutorLine(int32_t row) override { removed.push_back(row); }
  void EditLineCutEffects(int32_t row) override { edited.push_back(row); }
  std::vector<int32_t> removed, edited;
};

struct EditGrid {
  // The hub goes into the grid's constructor, so it must be built first; the declaration order of
  // the members below sees to that. The column table is also built before this body runs.
  EditGrid() : hub(QueueMessageHub::Mode::CallerPumps), grid(&hub) {
    // Input state and clipboard are set globally rather than passed to the grid. They point into
    // this object, so the destructor has to take them back.
    SetInputState(&keys);
    SetClipboard(&clipboard);
    window = hub.AddReceiver("PlayListView");
    // Registered before InitLines, which gets this receiver as the window to notify. The handler
    // keeps just the wParam: 1 after the first recorded step, 0 once the stack is empty again.
    hub.SetHandler(window, PlaylistUndoStack::kUndoChanged, [this](Message& m) -> LRESULT {
      undoNotices.push_back(int(m.wParam));
      return 0;
    });
    grid.SetView(&view);
    grid.SetOwner(&owner);
    for (const ColumnInfo& column : set.table) {
      // A negative id marks the end of the filled part of the table; entries from there on are no
      // columns.
      if (column.id < 0) break;
      grid.AddColumn(column);
    }
    grid.InitLines(true, window);
  }
  ~EditGrid() {
    grid.SetView(nullptr);
    SetClipboard(nullptr);
    SetInputState(nullptr);
  }
  // Dereferences without a check, so the row must exist: 0 to 499.
  CPlayListLine& Line(int32_t row) { return *grid.GetLineAt(row); }
  std::string Text(int32_t row, int32_t id) { return Line(row).FieldText(id); }
  // Takes a column number as the grid counts it. Column 5 is FILE NAME, 1 is CONTROL, 3 is EFFECT
  // and 8 is CHANNEL. Setting the target alone is not the whole move; UpdateFocus follows it.
  void Focus(int32_t row, int32_t column = 5) {
    grid.SetTargetCell(row, column);
    grid.UpdateFocus();
  }
  void SelectLines(std::initializer_list<int32_t> rows) {
    // A click on the first line cell, Ctrl clicks on the others.
    bool first = true;
    for (int32_t row : rows) {
      // The point is worked out for rows 20 pixels high, with 10 added to hit the middle of the
      // row. With view.top at 0, row 2 gives y = 50. An x of 20 falls into the line cell, so the
      // click selects the whole line and not one field.
      grid.OnCellClick(first ? 0 : plkey::kMouseControl, POINT{20, (row - view.top) * 20 + 10});
      first = false;
    }
  }
  // Sets the flag directly, without a click, so neither the focus nor other selections change. A
  // failed ASSERT leaves this helper only; the calling test goes on.
  void SelectCell(int32_t row, int32_t id) {
    CPlayListField::Flags* flags = nullptr;
    ASSERT_TRUE(Line(row).GetFieldFlags(id, &flags));
    flags->selected = 1;
  }
  bool Enabled(UINT id) {
    CCmdUI cmd(id);
    // UpdateCommandUI returns false for a command that is not the grid's, so this helper is meant
    // for the grid's own commands.
    EXPECT_TRUE(grid.UpdateCommandUI(&cmd));
    return cmd.enabled;
  }
  std::string Private() {
    auto bytes = clipboard.GetData(RegisterClipboardFormat(kPlayListClipboardFormat));
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
  }

  FixedInputState keys;
  MemoryClipboard clipboard;
  EditHost host;
  testing::FakeGridView view;
  // Declared before the grid because the grid holds its address: members are destroyed in reverse
  // order, so the hub outlives the grid.
  QueueMessageHub hub;
  CPlayListCtrl grid;
  RecordingOwner owner;
  ReceiverId window = 0;
  PlayListColumnSet set = BuildStandardColumnSet(PlayListChannelChoices(false, false));
  std::vector<int> undoNotices;
};

TEST(PlayListEditing, EachCommandFollowsItsEnableRule) {
  using Setup = void (*)(EditGrid&);
  // One selection state and the commands it settles. The setups are lambdas without captures, so
  // they convert to the plain function pointer.
  struct Case {
    const char* what;
    Setup setup;
    // Commands left out of the map are not checked for that case.
    std::map<UINT, bool> states;
  };
  const Case cases[] = {
      {"nothing selected", [](EditGrid&) {},
       {{plcmd::kUndo, false}, {plcmd::kCut, false}, {plcmd::kCopy, false}, {plcmd::kPaste, false},
        {plcmd::kDelete, false}, {plcmd::kGroup, false}, {plcmd::kUngroup, false}, {plcmd::kApply, false},
        {plcmd::kSwap, false}, {plcmd::kEffectProperties, true}, {plcmd::kSetAsDefault, false}}},
      {"one whole line", [](EditGrid& g) { g.SelectLines({2}); },
       {{plcmd::kCut, true}, {plcmd::kCopy, true}, {plcmd::kDelete, true}, {plcmd::kGroup, false},
        {plcmd::kApply, false}, {plcmd::kSwap, true}, {plcmd::kSetAsDefault, true}}},
      {"two whole lines", [](EditGrid& g) { g.SelectLines({2, 5}); },
       {{plcmd::kCut, true}, {plcmd::kGroup, true}, {plcmd::kApply, true}, {plcmd::kSetAsDefault, false}}},
      {"two cells", [](EditGrid& g) {
         // Cells of two lines without a whole line selected: Copy and Apply work on cells, while
         // Cut, Delete and Swap stay off. Set As Default is on here, though two whole lines turn
         // it off.
         g.SelectCell(1, plcol::kControl);
         g.SelectCell(2, plcol::kControl);
       },
       {{plcmd::kCut, false}, {plcmd::kCopy, true}, {plcmd::kDelete, false}, {plcmd::kApply, true},
        {plcmd::kSwap, false}, {plcmd::kSetAsDefault, true}}},
      {"an edit and a copy", [](EditGrid& g) {
         g.grid.SetCellText(1, plcol::kFileName, "clip");
         // The setup selects nothing, yet the copy still puts its formats on the clipboard, and
         // that is enough to enable Paste.
         g.grid.OnCopy();
       },
       {{plcmd::kUndo, true}, {plcmd::kPaste, true}}},
      {"the focus line in a group of two", [](EditGrid& g) {
         g.grid.Groups().SetAnchor(0);
         g.grid.Groups().JoinAnchor(1);
         g.Focus(1);
       },
       {{plcmd::kUngroup, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh grid for each case, so selection, clipboard and undo steps of one case can't change
    // the states of the next.
    EditGrid g;
    c.setup(g);
    for (const auto& [id, enabled] : c.states) EXPECT_EQ(g.Enabled(id), enabled) << id;
  }
  EditGrid g;
  // An id outside the grid's commands: the grid must answer false and not claim it.
  CCmdUI other(1024);
  EXPECT_FALSE(g.grid.UpdateCommandUI(&other));
  // Group and Ungroup run and change nothing.
  g.SelectLines({1, 2});
  EXPECT_TRUE(g.grid.OnCommand(plcmd::kGroup));
  EXPECT_FALSE(g.grid.Groups().IsGrouped(1));
}

TEST(PlayListEditing, InsertOnAFullGridDropsTheLastLineAndUndoBringsItBack) {
  EditGrid g;
  g.Line(0).SetField(plcol::kFileName, "first");
  g.Line(499).SetField(plcol::kFileName, "last");
  g.Line(499).SetField(plcol::kControl, "End");
  g.Focus(0);
  ASSERT_TRUE(g.grid.OnCommand(plcmd::kInsert));
  EXPECT_EQ(g.grid.GetLineCount(), kPlayListLineCount);
  EXPECT_EQ(g.Text(0, plcol::kFileName), "");
  EXPECT_EQ(g.Text(1, plcol::kFileName), "first");
  EXPECT_EQ(g.Text(499, plcol::kFileName), "");
  // A blank line starts with SPEED disabled.
  EXPECT_EQ(g.Line(0).IsEnabled(plcol::kSpeed), 0);
  g.grid.OnUndo();
  EXPECT_EQ(g.grid.GetLineCount(), kPlayListLineCount);
  EXPECT_EQ(g.Text(0, plcol::kFileName), "first");
  EXPECT_EQ(g.Text(499, plcol::kFileName), "last");
  EXPECT_EQ(g.Text(499, plcol::kControl), "End");
  // Nothing is left after one Undo: Insert and the loss of the last line are a single step.
  EXPECT_EQ(g.grid.UndoStack().StepCount(), 0u);
  g.grid.OnUndo();  // an empty stack does nothing
  EXPECT_EQ(g.Text(0, plcol::kFileName), "first");
}

TEST(PlayListEditing, DeletingThreeLinesAppendsBlanksAndOneUndoRestoresTextsAndGroups) {
  EditGrid g;
  const char* texts[] = {"a", "b", "c", "d"};
  for (int32_t i = 0; i < 4; ++i) g.Line(2 + i).SetField(plcol::kFileName, texts[i]);
  g.Line(3).SetField(plcol::kChannel, "");
  // Switches off EFFECT by hand, so a restore of the texts alone would be noticed.
  g.Line(3).SetEnabled(plcol::kEffect, false);
  g.grid.Groups().SetAnchor(2);
  g.grid.Groups().JoinAnchor(3);
  g.grid.RefreshGroups();
  const std::vector<PlayListGroup> groupsBefore = g.grid.Groups().Groups();
  g.SelectLines({2, 3, 4});
  ASSERT_TRUE(g.Enabled(plcmd::kDelete));
  g.grid.OnCommand(plcmd::kDelete);
  EXPECT_EQ(g.grid.GetLineCount(), kPlayListLineCount);
  EXPECT_EQ(g.Text(2, plcol::kFileName), "d");
  // Three lines gone from 500 leave the last three rows, 497 to 499, as the appended blanks.
  for (int32_t row : {497, 498, 499}) EXPECT_EQ(g.Text(row, plcol::kFileName), "") << row;
  EXPECT_EQ(g.owner.removed, (std::vector<int32_t>{2, 2, 2}));
  int32_t focus = -1;
  g.grid.GetFocusCell(&focus, nullptr);
  // The focus stays on the row where the first deleted line was, which now holds "d".
  EXPECT_EQ(focus, 2);
  g.grid.OnUndo();
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(g.Text(2 + i, plcol::kFileName), texts[i]) << i;
  EXPECT_EQ(g.Line(3).IsEnabled(plcol::kEffect), 0);  // the fields' states come back too
  EXPECT_EQ(g.grid.Groups().Groups(), groupsBefore);
  // Lines of one group show the same line number, so equal numbers prove the group is visible in
  // the lines again, not just in the group list.
  EXPECT_EQ(g.Line(2).lineNumber, g.Line(3).lineNumber);
  EXPECT_EQ(g.grid.UndoStack().StepCount(), 0u);
}

// Each Swap exchanges the focus line with the one below and takes the focus along, so repeating it
// carries the line on. Here "x" goes from 7 to 8 to 9, "y" ends on 7, and the blank line of row 9
// moves up to 8. Each Swap is its own undo step.
TEST(PlayListEditing, SwapMovesALineDownStepByStepAndDoesNothingOnTheLastLine) {
  EditGrid g;
  g.Line(7).SetField(plcol::kFileName, "x");
  g.Line(8).SetField(plcol::kFileName, "y");
  g.Focus(7);
  g.grid.OnSwap();
  g.grid.OnSwap();
  EXPECT_EQ(g.Text(7, plcol::kFileName), "y");
  EXPECT_EQ(g.Text(9, plcol::kFileName), "x");
  int32_t focus = -1;
  g.grid.GetFocusCell(&focus, nullptr);
  EXPECT_EQ(focus, 9);
  g.grid.OnUndo();
  EXPECT_EQ(g.Text(8, plcol::kFileName), "x");
  g.grid.OnUndo();
  EXPECT_EQ(g.Text(7, plcol::kFileName), "x");
  EXPECT_EQ(g.Text(8, plcol::kFileName), "y");
  g.Line(499).SetField(plcol::kFileName, "end");
  g.Focus(499);
  g.grid.OnSwap();
  EXPECT_EQ(g.Text(499, plcol::kFileName), "end");
  EXPECT_EQ(g.grid.UndoStack().StepCount(), 0u);
}

TEST(PlayListEditing, EffectChannelAndSpeedRules) {
  {
    SCOPED_TRACE("an effect for a line without channel sets channel 1, and one Undo takes it back");
    EditGrid g;
    // Column 3 is EFFECT. The channel is filled in by the same edit, so both changes belong to one
    // undo step.
    g.grid.SetChoice(3, 3, "Dissolve");
    EXPECT_EQ(g.Text(3, plcol::kChannel), "1");
    EXPECT_EQ(g.Line(3).IsEnabled(plcol::kSpeed), 0);
    g.grid.OnUndo();
    EXPECT_EQ(g.Text(3, plcol::kChannel), "");
    EXPECT_EQ(g.Text(3, plcol::kEffect), "");
    EXPECT_EQ(g.Text(4, plcol::kChannel), "");
  }
  // The expected state of SPEED for an effect on channel 2, and how often the owner is asked to
  // edit the line's cut effects.
  struct Case {
    const char* effect;
    bool live;
    bool external;
    bool speedEnabled;
    size_t dialogs;
  };
  // With a live output that is not external, the two Fsq effects enable SPEED whatever their
  // letter case. Wipe on an external live channel opens the dialog once and leaves SPEED off.
  // Without a live output SPEED is off and no dialog opens, whichever effect is chosen.
  for (const Case& c : {Case{"Fsq-In", true, false, true, 0}, Case{"fsq-out", true, false, true, 0},
                        Case{"Fsq-In", false, false, false, 0}, Case{"Wipe", true, true, false, 1},
                        Case{"Wipe", false, false, false, 0}}) {
    SCOPED_TRACE(std::string(c.effect) + (c.live ? " live" : "") + (c.external ? " external" : ""));
    EditGrid g;
    // The host's answers must be in place before SetChoice, since the choice applies the rule at
    // once.
    g.host.live = c.live;
    if (c.external) g.host.external = {2};
    // A channel is already there, so the default of channel 1 must not replace it; the last check
    // of the case confirms the "2".
    g.Line(5).SetField(plcol::kChannel, "2");
    g.Line(5).SetField(plcol::kSpeed, "10");
    g.grid.SetChoice(5, 3, c.effect);
    EXPECT_EQ(g.Line(5).IsEnabled(plcol::kSpeed) != 0, c.speedEnabled);
    if (!c.speedEnabled) {
      // A disabled SPEED is also emptied: the "10" set above must be gone.
      EXPECT_EQ(g.Text(5, plcol::kSpeed), "");
    }
    EXPECT_EQ(g.owner.edited.size(), c.dialogs);
    EXPECT_EQ(g.Text(5, plcol::kChannel), "2");
  }
  {
    SCOPED_TRACE("clearing CHANNEL puts EFFECT and SPEED aside; a channel brings them back");
    EditGrid g;
    g.Line(6).SetField(plcol::kEffect, "Dissolve");
    g.Line(6).SetField(plcol::kSpeed, "5");
    g.Line(6).SetField(plcol::kChannel, "1");
    // Column 8 is CHANNEL. The line keeps the two texts while the cells show nothing, so a later
    // channel can restore "Dissolve" and "5".
    g.grid.SetChoice(6, 8, "");
    EXPECT_EQ(g.Text(6, plcol::kEffect), "");
    EXPECT_EQ(g.Text(6, plcol::kSpeed), "");
    EXPECT_EQ(g.Line(6).IsEnabled(plcol::kEffect), 0);
    EXPECT_EQ(g.Line(6).IsEnabled(plcol::kSpeed), 0);
    g.grid.SetChoice(6, 8, "2");
    EXPECT_EQ(g.Text(6, plcol::kEffect), "Dissolve");
    EXPECT_EQ(g.Text(6, plcol::kSpeed), "5");
    EXPECT_EQ(g.Line(6).IsEnabled(plcol::kEffect), 1);
  }
  {
    SCOPED_TRACE("a choice in one of several selected cells spreads to them");
    EditGrid g;
    for (int32_t row : {1, 2, 3}) g.Line(row).SetField(plcol::kFileName, "clip");
    for (int32_t row : {1, 2, 3}) g.SelectCell(row, plcol::kControl);
    g.Focus(2, 1);
    g.grid.SetChoice(2, 1, "Delay");
    for (int32_t row : {1, 2, 3}) EXPECT_EQ(g.Text(row, plcol::kControl), "Delay") << row;
    EXPECT_EQ(g.Text(4, plcol::kControl), "");
  }
}

// Edits of the same cell are not merged: a thousand edits make a thousand steps. After k undos the
// cell holds "take" with number 999 - k, so 999 undos show "take 0" and the thousandth brings back
// the empty cell.
TEST(PlayListEditing, AfterAThousandEditsUndoStillReachesTheFirst) {
  EditGrid g;
  for (int i = 0; i < 1000; ++i) g.grid.SetCellText(10, plcol::kFileName, "take " + std::to_string(i));
  EXPECT_EQ(g.grid.UndoStack().StepCount(), 1000u);
  for (int i = 0; i < 999; ++i) g.grid.OnUndo();
  EXPECT_EQ(g.Text(10, plcol::kFileName), "take 0");
  g.grid.OnUndo();
  EXPECT_EQ(g.Text(10, plcol::kFileName), "");
  EXPECT_FALSE(g.Enabled(plcmd::kUndo));
}

TEST(PlayListEditing, TheUndoWindowHearsOfRecordsPopsAndEmptySteps) {
  EditGrid g;
  g.grid.SetCellText(1, plcol::kFileName, "one");
  EXPECT_EQ(g.undoNotices, (std::vector<int>{1}));
  // A step that changed nothing is taken away by one Undo alone.
  g.grid.SetCellText(1, plcol::kFileName, "one");
  EXPECT_EQ(g.grid.UndoStack().StepCount(), 2u);
  g.grid.OnUndo();
  EXPECT_EQ(g.Text(1, plcol::kFileName), "one");
  EXPECT_EQ(g.grid.UndoStack().StepCount(), 1u);
  g.grid.OnUndo();
  EXPECT_EQ(g.Text(1, plcol::kFileName), "");
  // Four actions, two notices. The first edit sends 1 and the Undo that empties the stack sends 0;
  // the second edit and the Undo of the empty step send nothing, because a step was there before
  // and after.
  EXPECT_EQ(g.undoNotices, (std::vector<int>{1, 0}));
}

// The text is cut at the first CR or LF, whichever comes first, both when typed in and when
// pasted. What follows the break is dropped, not moved to another cell.
TEST(PlayListEditing, ALineBreakEndsACellsText) {
  EditGrid g;
  g.grid.SetCellText(2, plcol::kFileName, "clip\r\n99\r\n");
  EXPECT_EQ(g.Text(2, plcol::kFileName), "clip");
  g.grid.SetCellText(3, plcol::kFileName, "a\nb");
  EXPECT_EQ(g.Text(3, plcol::kFileName), "a");
  // One record: row offset 0, column 5, then a text with a lone LF in it. Records are separated by
  // CR LF, yet the cell must still end at the lone LF.
  g.clipboard.SetData(RegisterClipboardFormat(kPlayListClipboardFormat),
                      {'0', '\r', '\n', '5', '\r', '\n', 'x', '\n', 'y', '\r', '\n'});
  g.Focus(4);
  g.grid.OnPaste();
  EXPECT_EQ(g.Text(4, plcol::kFileName), "x");
}

TEST(PlayListClipboard, BothFormatsOfTheSelectedCellsRoundTrip) {
  EditGrid g;
  g.Line(10).SetField(plcol::kControl, "Delay");
  g.Line(10).SetField(plcol::kParameter, "5");
  g.Line(12).SetField(plcol::kFileName, "00000123");
  g.SelectCell(10, plcol::kControl);
  g.SelectCell(10, plcol::kParameter);
  g.SelectCell(12, plcol::kFileName);
  g.grid.OnCopy();
  // Each record is row offset, column number and text, each closed by CR LF. The offset counts the
  // rows that have selected cells: row 12 gets 1, not 2, because row 11 has none. The paste at row
  // 20 therefore fills rows 20 and 21.
  EXPECT_EQ(g.Private(), "0\r\n1\r\nDelay\r\n0\r\n2\r\n5\r\n1\r\n5\r\n00000123\r\n");
  EXPECT_EQ(g.clipboard.GetText().value_or("<none>"), "Delay\t5\t\r\n00000123\t\r\n");
  // The private format comes first: pasted at the focus row.
  g.Focus(20);
  ASSERT_TRUE(g.Enabled(plcmd::kPaste));
  g.grid.OnPaste();
  EXPECT_EQ(g.Text(20, plcol::kControl), "Delay");
  EXPECT_EQ(g.Text(20, plcol::kParameter), "5");
  EXPECT_EQ(g.Text(21, plcol::kFileName), "00000123");
  // One Undo takes back the whole paste, across both lines.
  g.grid.OnUndo();
  EXPECT_EQ(g.Text(20, plcol::kControl), "");
  EXPECT_EQ(g.Text(21, plcol::kFileName), "");
  // The plain text alone fills the selected cells in order.
  g.clipboard.Empty();
  g.clipboard.SetText("Delay\t5\t\r\n00000123\t\r\n");
  // Plain text goes into the selected cells, so the cells selected for the copy have to be
  // released first.
  g.grid.SetAllSelection(false);
  g.SelectCell(30, plcol::kControl);
  g.SelectCell(30, plcol::kParameter);
  g.SelectCell(31, plcol::kFileName);
  g.grid.OnPaste();
  EXPECT_EQ(g.Text(30, plcol::kControl), "Delay");
  EXPECT_EQ(g.Text(30, plcol::kParameter), "5");
  EXPECT_EQ(g.Text(31, plcol::kFileName), "00000123");
}

TEST(PlayListClipboard, PastesStopAtTheLastWholeRecordAndTheLastLine) {
  struct Case {
    const char* what;
    std::string privateText;  // empty: plain text only
    std::string plainText;
    int32_t focus;
    std::vector<std::pair<int32_t, std::string>> fileNames;  // row, FILE NAME after the paste
  };
  // The cut record is dropped even though its "y" arrived, for lack of the closing CR LF. From row
  // 498, offset 2 means row 500 and is left out; row 0 is checked to show it doesn't wrap round.
  // The zero byte needs the explicit length 19, as the string would otherwise end there, and its
  // literal is split so that "\0" and "1" don't merge into one octal escape.
  const Case cases[] = {
      {"a record cut short", "0\r\n5\r\nx\r\n1\r\n5\r\ny", "", 3, {{3, "x"}, {4, ""}}},
      {"a record without its text", "0\r\n5\r\nx\r\n1\r\n5\r\n", "", 3, {{3, "x"}, {4, ""}}},
      {"offsets past the last line", "0\r\n5\r\np\r\n1\r\n5\r\nq\r\n2\r\n5\r\nr\r\n", "", 498, {{498, "p"}, {499, "q"}, {0, ""}}},
      {"a zero byte ends the text", std::string("0\r\n5\r\nz\r\n\0" "1\r\n5\r\nw\r\n", 19), "", 3, {{3, "z"}, {4, ""}}},
      {"a plain run of tabs counts once", "", "A\t\tB", 0, {{0, "A"}, {1, "B"}, {2, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditGrid g;
    // An empty text sets no format at all, which is how a case makes the paste fall back on the
    // plain text.
    if (!c.privateText.empty())
      g.clipboard.SetData(RegisterClipboardFormat(kPlayListClipboardFormat),
                          std::vector<uint8_t>(c.privateText.begin(), c.privateText.end()));
    if (!c.plainText.empty()) {
      g.clipboard.SetText(c.plainText);
      // Three cells for two texts: the third stays empty, which shows that the double tab gave no
      // extra field.
      for (int32_t row : {0, 1, 2}) g.SelectCell(row, plcol::kFileName);
    }
    g.Focus(c.focus);
    g.grid.OnPaste();
    for (const auto& [row, text] : c.fileNames) EXPECT_EQ(g.Text(row, plcol::kFileName), text) << row;
  }
  EditGrid g;
  g.grid.OnCopy();  // nothing selected: two empty texts
  EXPECT_EQ(g.Private(), "");
  EXPECT_EQ(g.clipboard.GetText().value_or("<none>"), "");
}

TEST(PlayListEditing, ApplyCopiesTheFocusCellIntoTheSelectedCellsOfUsedLines) {
  EditGrid g;
  for (int32_t row : {1, 2, 4}) g.Line(row).SetField(plcol::kFileName, "clip" + std::to_string(row));
  g.Line(1).SetField(plcol::kControl, "Delay");
  for (int32_t row : {1, 2, 3, 4}) g.SelectCell(row, plcol::kControl);
  // The focus cell is the source: its "Delay" is what Apply spreads.
  g.Focus(1, 1);
  ASSERT_TRUE(g.Enabled(plcmd::kApply));
  g.grid.OnCommand(plcmd::kApply);
  EXPECT_EQ(g.Text(2, plcol::kControl), "Delay");
  EXPECT_EQ(g.Text(3, plcol::kControl), "");  // an empty line keeps its cell
  EXPECT_EQ(g.Text(4, plcol::kControl), "Delay");
  g.grid.OnUndo();
  EXPECT_EQ(g.Text(2, plcol::kControl), "");
  EXPECT_EQ(g.Text(4, plcol::kControl), "");
  // The source text was set before Apply, so Undo must leave it.
  EXPECT_EQ(g.Text(1, plcol::kControl), "Delay");
}

}  // namespace
}  // namespace kesto
