// The grid's selection and navigation: clicks by column kind, whole-line mode, Shift-drag, the header
// column select, the right-button menu, the keys with their wraps at the list ends and over disabled
// cells, the block boundary and editing moving down on Enter.
#include <gtest/gtest.h>

#include "platform/CommandTarget.h"
#include "platform/InputState.h"
#include "platform/MessageHub.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/tests/PlayListFakes.h"

namespace kesto {
namespace {

// Column x positions of the standard layout (Line, Control, Parameter, Effect, Speed, File Name, Channel).
constexpr int32_t kLineX = 20, kControlX = 80, kEffectX = 300, kSpeedX = 375, kFileX = 500;

// A grid wired to a fake view, a fixed keyboard and a hub receiver that plays the owning window.
// Member order matters: the hub is declared before the grid, whose constructor takes its address,
// and set is filled by its initializer before the constructor body walks its table. Tests build a
// new one wherever earlier selections or take lines must not carry over.
struct SelectionGrid {
  SelectionGrid() : hub(QueueMessageHub::Mode::CallerPumps), grid(&hub) {
    SetInputState(&keys);
    window = hub.AddReceiver("PlayListDialog");
    hub.SetHandler(window, plmsg::kMenuCommandUi, [this](Message& m) -> LRESULT {
      // The handler answers by editing the CCmdUI that lParam points to, in place. Ids other than
      // these two are left as they came, which gives the menu test one disabled item, one renamed
      // item and the rest unchanged.
      auto* cmd = reinterpret_cast<CCmdUI*>(m.lParam);
      if (cmd->id == plcmd::kPaste) cmd->Enable(false);
      if (cmd->id == plcmd::kAddOffset) cmd->SetText("Add &Offset\tCtrl+O");
      return 0;
    });
    // Keeps the command ids that reach the window, so a test can tell a command that was sent from
    // one that was held back.
    hub.SetHandler(window, WM_COMMAND, [this](Message& m) -> LRESULT {
      commands.push_back(UINT(m.wParam));
      return 0;
    });
    grid.SetView(&view);
    grid.SetNotifyWindow(window);
    for (const ColumnInfo& column : set.table) {
      // A negative id marks the end of the column table, so the sentinel itself never becomes a
      // column.
      if (column.id < 0) break;
      grid.AddColumn(column);
    }
    grid.InitLines(true, 0);
  }
  // The grid was given the address of view and the input hook the address of keys. Both are
  // dropped here, in the body, while those members still exist.
  ~SelectionGrid() {
    grid.SetView(nullptr);
    SetInputState(nullptr);
  }
  // Aims ten pixels below the top of the row, counted from the first visible one: with view.top at
  // 5, row 7 gives y = 2 * itemHeight + 10. The grid has to turn this point back into a row and
  // column itself.
  POINT At(int32_t row, int32_t x) const { return POINT{x, (row - view.top) * view.itemHeight + 10}; }
  bool Click(int32_t row, int32_t x, UINT flags = 0) { return grid.OnCellClick(flags, At(row, x)); }
  bool Selected(int32_t row, int32_t id) const { return grid.GetLineAt(row)->IsSelected(id); }
  std::string Text(int32_t row, int32_t id) const { return grid.GetLineAt(row)->FieldText(id); }
  int32_t FocusRow() const {
    int32_t row = -1;
    grid.GetFocusCell(&row, nullptr);
    return row;
  }
  // OnKey takes no modifier flags, so Ctrl and Shift are set in the input state around the call.
  // Both are released afterwards, or the next key would still see them held. Clicks differ: they
  // carry their modifiers in flags.
  void Key(int key, bool control = false, bool shift = false) {
    keys.SetKeyDown(VK_CONTROL, control);
    keys.SetKeyDown(VK_SHIFT, shift);
    grid.OnKey(key);
    keys.SetKeyDown(VK_CONTROL, false);
    keys.SetKeyDown(VK_SHIFT, false);
  }

  FixedInputState keys;
  testing::FakePlayListHost host;
  testing::FakeGridView view;
  QueueMessageHub hub;
  CPlayListCtrl grid;
  ReceiverId window = 0;
  PlayListColumnSet set = BuildStandardColumnSet(PlayListChannelChoices(false, false));
  std::vector<UINT> commands;
};

TEST(PlayListSelection, AClickActsByTheKindOfItsColumn) {
  struct Case {
    const char* what;
    int32_t row, x;
    UINT flags;
    bool handled;
    int32_t selectedId;  // the field that ends selected (-1: none of that row)
    bool wholeLine;
    int32_t takeLine;
    size_t editors;
  };
  // SPEED is the disabled cell here: the click counts as handled because it hit a column, yet it
  // selects nothing. At x = 900 there is no column, so the click is refused.
  const Case cases[] = {
      {"line cell selects the whole line", 2, kLineX, 0, true, plcol::kFileName, true, 0, 0},
      {"choice cell selects the cell only", 1, kControlX, 0, true, plcol::kControl, false, 0, 0},
      {"text cell opens its editor at once", 4, kFileX, 0, true, plcol::kFileName, false, 0, 1},
      {"Ctrl on a text cell leaves it unselected and takes the row", 3, kFileX, plkey::kMouseControl, true, -1, false, 3, 0},
      {"a disabled cell changes nothing", 1, kSpeedX, 0, true, -1, false, 0, 0},
      {"beside every column nothing is hit", 1, 900, 0, false, -1, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectionGrid g;
    const int32_t focusBefore = g.FocusRow();
    EXPECT_EQ(g.Click(c.row, c.x, c.flags), c.handled);
    EXPECT_EQ(g.grid.IsWholeLineMode(), c.wholeLine);
    EXPECT_EQ(g.grid.GetTakeLine(), c.takeLine);
    EXPECT_EQ(g.view.editors.size(), c.editors);
    if (c.selectedId >= 0) {
      EXPECT_TRUE(g.Selected(c.row, c.selectedId));
      // In whole-line mode the count equals the number of columns, so the line's disabled SPEED
      // cell is counted as selected too.
      EXPECT_EQ(g.grid.CountSelectedCells(), c.wholeLine ? g.grid.GetColumnCount() : 1);
      EXPECT_EQ(g.FocusRow(), c.row);
    } else {
      EXPECT_EQ(g.grid.CountSelectedCells(), 0);
      // Focus must stay put when the click missed or hit the disabled cell. The Ctrl case also
      // ends with nothing selected, but its focus is deliberately not checked here.
      if (!c.handled || c.x == kSpeedX) {
        EXPECT_EQ(g.FocusRow(), focusBefore);
      }
    }
    // A click never types into the cell.
    EXPECT_EQ(g.Text(c.row, plcol::kControl), "");
  }
}

// The step depends on the selection before the click: the clicked cell must already be the single
// selected one. The first click therefore selects and the second changes the text.
TEST(PlayListSelection, ASingleSelectedChoiceStepsOnASecondClickButTwoOnlyReselect) {
  SelectionGrid g;
  g.Click(1, kControlX);
  EXPECT_EQ(g.Text(1, plcol::kControl), "");
  g.Click(1, kControlX);  // the one selected cell steps from "" (the list's last) to its first choice
  EXPECT_EQ(g.Text(1, plcol::kControl), "Wait For Key");
  g.Click(1, kControlX);
  EXPECT_EQ(g.Text(1, plcol::kControl), "Delay");
  g.Click(2, kControlX, plkey::kMouseControl);  // a second selected cell
  EXPECT_EQ(g.grid.CountSelectedCells(), 2);
  // Two cells are selected at this point, so the click drops row 2 and leaves row 1 selected with
  // its text still "Delay". A further click would meet a single selected cell again.
  g.Click(1, kControlX);
  EXPECT_EQ(g.Text(1, plcol::kControl), "Delay");
  EXPECT_TRUE(g.Selected(1, plcol::kControl));
  EXPECT_FALSE(g.Selected(2, plcol::kControl));
  // The EFFECT column keeps its text on the step and only runs its rule.
  g.Click(3, kEffectX);
  // The second click is the step. Its visible effect is in another field: CHANNEL becomes "1"
  // while EFFECT stays empty.
  g.Click(3, kEffectX);
  EXPECT_EQ(g.Text(3, plcol::kEffect), "");
  EXPECT_EQ(g.Text(3, plcol::kChannel), "1");
  // The second argument is a column index, 3 for EFFECT and 1 for CONTROL. A text that matches no
  // choice gives the first one, the same result as stepping from an empty cell.
  EXPECT_EQ(g.grid.NextChoice("Dissolve/Dissolve", 3), "Static");
  EXPECT_EQ(g.grid.NextChoice("Page Turn", 3), "Fsq-In");
  EXPECT_EQ(g.grid.NextChoice("nothing like it", 1), "Wait For Key");
}

TEST(PlayListSelection, ShiftDragSelectsTheRangeInTheColumnOrWholeLines) {
  SelectionGrid g;
  g.Click(2, kFileX);
  // The plain click on row 2 is the anchor. The Shift click fills rows 2 to 4 and starts the drag,
  // which the move to row 6 then extends from the same anchor.
  g.Click(4, kFileX, plkey::kMouseShift);
  EXPECT_TRUE(g.grid.IsDragSelecting());
  for (int32_t row : {2, 3, 4}) EXPECT_TRUE(g.Selected(row, plcol::kFileName)) << row;
  EXPECT_FALSE(g.Selected(5, plcol::kFileName));
  g.grid.OnMouseMove(plkey::kMouseShift, g.At(6, kFileX));
  for (int32_t row : {2, 3, 4, 5, 6}) EXPECT_TRUE(g.Selected(row, plcol::kFileName)) << row;
  EXPECT_FALSE(g.Selected(4, plcol::kControl));
  g.grid.OnLButtonUp();
  EXPECT_FALSE(g.grid.IsDragSelecting());
  // Shift is still held in the flags, so this shows that the button release, not the modifier,
  // ends the drag.
  g.grid.OnMouseMove(plkey::kMouseShift, g.At(8, kFileX));
  EXPECT_FALSE(g.Selected(8, plcol::kFileName));

  // This fixture replaces the input state installed by g and, being destroyed first, clears it
  // while g is still alive. That does no harm here because g gets no more input and clicks read
  // their modifiers from flags.
  SelectionGrid lines;
  lines.Click(1, kLineX);
  lines.Click(3, kLineX, plkey::kMouseShift);
  EXPECT_EQ(lines.grid.CountSelectedLines(), 3);
  EXPECT_TRUE(lines.Selected(2, plcol::kChannel));
  EXPECT_FALSE(lines.Selected(4, plcol::kLine));
  // A Ctrl click on a selected line cell deselects the whole line.
  lines.grid.OnLButtonUp();
  lines.Click(2, kLineX, plkey::kMouseControl);
  EXPECT_EQ(lines.grid.CountSelectedLines(), 2);
  EXPECT_FALSE(lines.Selected(2, plcol::kFileName));
}

TEST(PlayListSelection, AHeaderClickSelectsItsColumnAndTheLineHeaderEveryLine) {
  SelectionGrid g;
  // wParam is the column's index, not its field id. Index 3 is EFFECT, and the selection runs
  // through row 499, the last of the 500 lines, well beyond what is on screen.
  g.hub.Send(g.grid.GetReceiver(), plmsg::kSelectColumn, 3, 0);
  EXPECT_EQ(g.grid.CountSelectedCells(), kPlayListLineCount);
  EXPECT_TRUE(g.Selected(499, plcol::kEffect));
  EXPECT_FALSE(g.grid.IsWholeLineMode());
  int32_t row = -1, column = -1;
  g.grid.GetFocusCell(&row, &column);
  EXPECT_EQ(column, 3);
  // Index 0 is the LINE column, which switches to whole-line mode just as a click on a line cell
  // does, so the check counts lines instead of cells.
  g.hub.Send(g.grid.GetReceiver(), plmsg::kSelectColumn, 0, 0);
  EXPECT_TRUE(g.grid.IsWholeLineMode());
  EXPECT_EQ(g.grid.CountSelectedLines(), kPlayListLineCount);
}

TEST(PlayListSelection, TheRightButtonMenuAsksTheWindowForEachItemAndSendsTheChoice) {
  SelectionGrid g;
  // The fake view returns this id as the user's pick, so it has to be set before the right click.
  g.view.menuChoice = plcmd::kCopy;
  EXPECT_EQ(g.grid.OnRightButton(g.At(1, kFileX)), plcmd::kCopy);
  ASSERT_EQ(g.view.menus.size(), 1u);
  const auto& items = g.view.menus[0];
  ASSERT_EQ(items.size(), 11u);
  for (const PlayListMenuItem& item : items) {
    EXPECT_EQ(item.enabled, item.id != plcmd::kPaste) << item.id;
    if (item.id == plcmd::kAddOffset) {
      EXPECT_EQ(item.text, "Add &Offset\tCtrl+O");
    } else if (item.id == plcmd::kSwap) {
      EXPECT_EQ(item.text, "&Swap\tCtrl+S");
    }
  }
  EXPECT_EQ(g.commands, (std::vector<UINT>{plcmd::kCopy}));
  g.view.menuChoice = plcmd::kPaste;  // disabled: nothing is sent
  // A disabled pick returns 0, as if nothing had been chosen, and the command list keeps its
  // single entry from the copy.
  EXPECT_EQ(g.grid.OnRightButton(g.At(1, kFileX)), 0u);
  EXPECT_EQ(g.commands.size(), 1u);
}

TEST(PlayListSelection, KeysMoveTheTargetOrTheTakeLineWithTheirWraps) {
  struct Case {
    const char* what;
    int32_t row, column;
    int key;
    bool control, shift;
    int32_t targetRow, targetColumn, takeLine;
  };
  // The wraps are modulo 500 lines: Page Down moves five, so 497 + 5 = 502 lands on 2, and 2 - 5
  // lands on 497. Ctrl moves the take line instead of the target and stops at 0 rather than
  // wrapping. Tab passes over columns 6 and 7, going from 5 to 8.
  const Case cases[] = {
      {"Down on the last line wraps to 0", 499, 1, plkey::kDown, false, false, 0, 1, 0},
      {"Up on line 0 wraps to the last", 0, 1, plkey::kUp, false, false, 499, 1, 0},
      {"Ctrl+Up on line 0 keeps the take line at 0", 0, 1, plkey::kUp, true, false, 0, 1, 0},
      {"Ctrl+Down moves the take line only", 0, 1, plkey::kDown, true, false, 0, 1, 1},
      {"Page Down from 497 lands on 2", 497, 1, plkey::kPageDown, false, false, 2, 1, 0},
      {"Page Up from 2 lands on 497", 2, 1, plkey::kPageUp, false, false, 497, 1, 0},
      {"Home goes to 0", 37, 1, plkey::kHome, false, false, 0, 1, 0},
      {"End on unused lines goes to the last", 37, 1, plkey::kEnd, false, false, 499, 1, 0},
      {"Tab from FILE NAME goes to CHANNEL", 3, 5, plkey::kTab, false, false, 3, 8, 0},
      {"Shift+Tab from CHANNEL goes to FILE NAME", 3, 8, plkey::kTab, false, true, 3, 5, 0},
      {"Left from 0 wraps to the last column", 3, 0, plkey::kLeft, false, false, 3, 9, 0},
      {"Right past the last column wraps to 0", 3, 9, plkey::kRight, false, false, 3, 0, 0},
      {"Space does not move", 3, 1, plkey::kSpace, false, false, 3, 1, 0},
      {"a column disabled on every line keeps the row", 10, 4, plkey::kDown, false, false, 10, 4, 0},
      {"disabled cells are passed over", 10, 3, plkey::kDown, false, false, 13, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectionGrid g;
    // Set up for every case but met by the last one alone, where Down from row 10 in column 3
    // passes 11 and 12 and lands on 13.
    for (int32_t row : {11, 12}) g.grid.GetLineAt(row)->SetEnabled(plcol::kEffect, false);
    g.grid.SetTargetCell(c.row, c.column);
    g.grid.UpdateFocus();
    g.Key(c.key, c.control, c.shift);
    EXPECT_EQ(g.grid.GetTargetRow(), c.targetRow);
    EXPECT_EQ(g.grid.GetTargetColumn(), c.targetColumn);
    EXPECT_EQ(g.grid.GetTakeLine(), c.takeLine);
  }
}

TEST(PlayListSelection, ALetterPicksAChoiceAndTextCellsOpenTheirEditor) {
  SelectionGrid g;
  g.grid.SetTargetCell(4, 1);
  g.grid.UpdateFocus();
  g.Key('d');
  EXPECT_EQ(g.Text(4, plcol::kControl), "Delay");
  g.Key('D');  // the first other choice beginning with D: none but "Delay" itself
  EXPECT_EQ(g.Text(4, plcol::kControl), "Delay");
  g.Key('G');
  EXPECT_EQ(g.Text(4, plcol::kControl), "Goto");
  g.grid.SetTargetCell(4, 5);
  // The typed character opens the editor but is not written to the field, which stays empty.
  g.Key('7');
  ASSERT_EQ(g.view.editors.size(), 1u);
  EXPECT_EQ(g.view.editors[0].row, 4);
  EXPECT_EQ(g.Text(4, plcol::kFileName), "");
  // Navigation activates the cell it lands on.
  g.Key(plkey::kDown);
  ASSERT_EQ(g.view.editors.size(), 2u);
  EXPECT_EQ(g.view.editors[1].row, 5);
}

// A filled FILE NAME or EFFECT is enough to make a line used. The search stops where used turns to
// unused or back, or at an end line in any letter case, and falls back to the last line, 499.
TEST(PlayListSelection, EndStopsAtTheNextBlockBoundaryOrAnEndLine) {
  SelectionGrid g;
  for (int32_t row = 0; row < 4; ++row) g.grid.GetLineAt(row)->SetField(plcol::kFileName, "clip");
  g.grid.GetLineAt(6)->SetField(plcol::kControl, "end");
  for (int32_t row : {10, 11}) g.grid.GetLineAt(row)->SetField(plcol::kEffect, "Dissolve");
  g.grid.GetLineAt(12)->SetField(plcol::kControl, "END");
  EXPECT_EQ(g.grid.FindNextBlockBoundary(0), 4);   // from a used line: the first unused
  EXPECT_EQ(g.grid.FindNextBlockBoundary(4), 6);   // from an unused line: the "end" line comes first
  EXPECT_EQ(g.grid.FindNextBlockBoundary(7), 10);  // the first used line
  EXPECT_EQ(g.grid.FindNextBlockBoundary(10), 12);
  EXPECT_EQ(g.grid.FindNextBlockBoundary(20), 499);
}

TEST(PlayListSelection, EnterInAnEditorMovesEditingToTheCellBelow) {
  SelectionGrid g;
  g.Click(3, kFileX);
  ASSERT_EQ(g.view.editors.size(), 1u);
  // Sent to the grid's receiver as an open editor would send it. The new editor opens one row down
  // in the same column, index 5, and the focus follows it.
  g.hub.Send(g.grid.GetReceiver(), plmsg::kEditorEnter, 0, 0);
  ASSERT_EQ(g.view.editors.size(), 2u);
  EXPECT_EQ(g.view.editors[1].row, 4);
  EXPECT_EQ(g.view.editors[1].columnIndex, 5);
  EXPECT_EQ(g.FocusRow(), 4);
  // An editor's Down key moves the target as the grid's own key does.
  g.hub.Send(g.grid.GetReceiver(), plmsg::kEditorDown, 0, 0);
  EXPECT_EQ(g.FocusRow(), 5);
}

}  // namespace
}  // namespace kesto
