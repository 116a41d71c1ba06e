// The playlist window's timecodes: the relative-to switch and its dialog, the drop-frame check with the
// preference, and "Add Offset" over the selected cells at the playlist's frame rate.
#include <gtest/gtest.h>

#include "platform/MessageHub.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/PlayListTimeCodeOffset.h"
#include "playlist/PlayListTimecodes.h"
#include "playlist/tests/PlayListFakes.h"

namespace kesto {
namespace {

// One dialog class serves two purposes, picked by offsetMode before OnInitDialog: 1 asks for an
// offset with a sign, the default asks what the timecodes are relative to. Each mode hides or
// disables the controls of the other.
TEST(PlayListTimeCodeOffset, TheTwoModesShowTheirOwnButtons) {
  CPlayListTimeCodeOffset offset;
  offset.offsetMode = 1;
  offset.OnInitDialog(29.97f);
  EXPECT_EQ(offset.GetState().caption, "Timecode Offset");
  EXPECT_TRUE(offset.GetState().positiveChecked);
  EXPECT_FALSE(offset.GetState().playShown);
  EXPECT_FALSE(offset.GetState().startEnabled);
  // The editor gets the rate cut to a whole number, 29 for 29.97, whereas timecode addition
  // carries at 30 for the same rate.
  EXPECT_EQ(offset.GetState().editorFrameRate, 29);
  // The second argument is the state of the positive button, and false is stored as 0, meaning
  // subtract.
  offset.OnOK("00:00:10:00", false);
  EXPECT_EQ(offset.positive, 0);
  EXPECT_EQ(offset.text, "00:00:10:00");

  CPlayListTimeCodeOffset relative;
  relative.OnInitDialog(25.0f);
  EXPECT_EQ(relative.GetState().caption, "Timecodes Relative To");
  EXPECT_TRUE(relative.GetState().playChecked);
  EXPECT_FALSE(relative.GetState().editorEnabled);
  EXPECT_FALSE(relative.GetState().positiveShown);
  // The choice and the editor move together: a start time needs text, so the editor opens, and
  // choosing play closes it again.
  relative.OnStartTime();
  EXPECT_EQ(relative.startTimeChoice, 1);
  EXPECT_TRUE(relative.GetState().editorEnabled);
  relative.OnPlay();
  EXPECT_EQ(relative.startTimeChoice, 0);
  EXPECT_FALSE(relative.GetState().editorEnabled);
  // OnInitDialog reads startTimeChoice to decide which button is checked, so a preselection has to
  // be set before it runs.
  relative.startTimeChoice = 1;
  relative.OnInitDialog(25.0f);
  EXPECT_TRUE(relative.GetState().startChecked);
  // Only the first eleven characters are kept, the length of a full timecode.
  relative.OnOK("01:00:00:00 and more", true);
  EXPECT_EQ(relative.text, "01:00:00:00");
}

// Switching the option on runs the dialog, and its answer becomes the relative-to text: empty for
// none, "Play", or a start time. Switching it off clears the text without asking.
TEST(PlayListTimecodes, RelativeToPlayAStartTimeOrNothing) {
  testing::FakePlayListHost host;
  CPlayListTimecodes timecodes;
  // The starting values differ from the expected ones, "?" against an empty text and true against
  // false, so the assertions can only pass if the callbacks were really called.
  std::string shown = "?";
  timecodes.showRelative = [&](const std::string& text) { shown = text; };
  bool checkBox = true;
  timecodes.setRelativeCheck = [&](bool on) { checkBox = on; };

  // With no answer set the fake host behaves like Cancel. The check box then has to be cleared
  // again, because the user's click has already set it. With nothing chosen before, the dialog
  // opens on the start time, choice 1.
  timecodes.OnTcRelativeTo(true);  // Cancel
  EXPECT_EQ(timecodes.GetRelativeTo(), "");
  EXPECT_FALSE(checkBox);
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0].offsetMode, 0);
  EXPECT_EQ(host.dialogs[0].startTimeChoice, 1);

  // The answer stands in for the user's input and changes the dialog before it returns.
  host.answer = [](CPlayListTimeCodeOffset& d) { d.startTimeChoice = 0; };
  timecodes.OnTcRelativeTo(true);
  EXPECT_EQ(timecodes.GetRelativeTo(), "Play");
  EXPECT_EQ(shown, "Play");

  host.answer = [](CPlayListTimeCodeOffset& d) {
    d.startTimeChoice = 1;
    d.text = "10:00:00:00";
  };
  timecodes.OnTcRelativeTo(true);
  // The host records the dialog as it was opened, before the answer is applied: the answer sets
  // choice 1, yet the record shows 0, which came from "Play".
  EXPECT_EQ(host.dialogs.back().startTimeChoice, 0);  // relative to the play: "Play" preselected
  EXPECT_EQ(timecodes.GetRelativeTo(), "10:00:00:00");
  // Reopening with a start time in force offers that time for editing.
  timecodes.OnTcRelativeTo(true);
  EXPECT_EQ(host.dialogs.back().text, "10:00:00:00");
  timecodes.OnTcRelativeTo(false);
  EXPECT_EQ(timecodes.GetRelativeTo(), "");
  EXPECT_EQ(shown, "");
}

// The take timecode is captured from the current one at the moment of OnTake, and only while the
// timecodes are relative to "Play". Without that setting OnTake leaves it empty.
TEST(PlayListTimecodes, TheTakeTimecodeFollowsTheCurrentOneRelativeToPlay) {
  testing::FakePlayListHost host;
  CPlayListTimecodes timecodes;
  std::string display;
  timecodes.showCurrent = [&](const std::string& text) { display = text; };
  PlayListTimeCode now;
  now.FromText("11:22:33:04", 30.0f);
  timecodes.SetCurrentTimecode(now);
  EXPECT_EQ(display, "");  // not shown before the window is initialised
  timecodes.SetInitialised(true);
  timecodes.SetCurrentTimecode(now);
  EXPECT_EQ(display, "11:22:33:04");
  timecodes.OnTake();
  EXPECT_EQ(timecodes.GetTake().text, "");
  timecodes.SetRelativeTo("Play");
  timecodes.OnTake();
  EXPECT_EQ(timecodes.GetTake().text, "11:22:33:04");
}

// IsDropFrame only answers, while CheckDropFrame also puts up a message when the answer is yes.
// Both depend on the host's preference, and a rate of 29.97 alone is not enough.
TEST(PlayListTimecodes, DropFramesOnlyWithThePreference) {
  testing::FakePlayListHost host;
  host.rate = 29.97f;
  CPlayListTimecodes timecodes;
  EXPECT_FALSE(timecodes.IsDropFrame("00:01:00:00"));
  host.timecodePreference = 1;
  EXPECT_TRUE(timecodes.IsDropFrame("00:01:00:00"));
  EXPECT_FALSE(timecodes.IsDropFrame("00:10:00:00"));
  EXPECT_FALSE(timecodes.CheckDropFrame("00:10:00:00"));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(timecodes.CheckDropFrame("00:01:00:00"));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "Play List Timecode: Timecode 00:01:00:00 is a drop frame. Please modify");
  // Relative to a start time the sum is tested.
  timecodes.SetRelativeTo("00:00:30:00");
  // 00:00:30:00 plus the start time 00:00:30:00 is 00:01:00:00, a dropped frame. 00:01:00:00
  // itself becomes 00:01:30:00 and is fine. The message below names the text as typed,
  // 00:00:30:01, and not the sum 00:01:00:01.
  EXPECT_TRUE(timecodes.IsDropFrame("00:00:30:00"));
  EXPECT_FALSE(timecodes.IsDropFrame("00:01:00:00"));
  EXPECT_TRUE(timecodes.CheckDropFrame("00:00:30:01"));
  EXPECT_EQ(host.messages.back(),
            "Play List Timecode: Timecode 00:00:30:01 (Relative to 00:00:30:00) is a drop frame. Please modify");
  timecodes.SetRelativeTo("Play");
  // "Play" is no timecode that could be added, so the text is tested on its own again.
  EXPECT_TRUE(timecodes.IsDropFrame("00:01:00:00"));
}

// Sets up a grid with the standard columns and initialised lines. The view is declared before the
// grid and so outlives it, and the destructor detaches it before any member goes.
struct OffsetFixture : ::testing::Test {
  OffsetFixture() : hub(QueueMessageHub::Mode::CallerPumps), grid(&hub) {
    grid.SetView(&view);
    for (const ColumnInfo& column : set.table) {
      // A negative id marks the end of the column table, and the entries after it are not columns.
      if (column.id < 0) break;
      grid.AddColumn(column);
    }
    grid.InitLines(true, 0);
  }
  ~OffsetFixture() override { grid.SetView(nullptr); }
  // Sets the selection flag straight in the field, without going through the grid's own selection.
  // The row and column must exist, as the flags pointer is used unchecked.
  void Select(int32_t row, int32_t column) {
    CPlayListField::Flags* flags = nullptr;
    grid.GetLineAt(row)->GetFieldFlags(column, &flags);
    flags->selected = 1;
  }
  testing::FakePlayListHost host;
  testing::FakeGridView view;
  QueueMessageHub hub;
  CPlayListCtrl grid;
  PlayListColumnSet set = BuildStandardColumnSet(PlayListChannelChoices(false, false));
};

// A cell moves only if it is selected and enabled, and a parameter cell only if the control of its
// line is "Timecode". Each line below breaks one of these conditions or meets them all.
TEST_F(OffsetFixture, OnlySelectedEnabledCellsMoveAtThePlaylistsRate) {
  host.rate = 25.0f;
  CPlayListTimecodes timecodes;
  CPlayListLine* line = grid.GetLineAt(0);
  line->SetEnabled(plcol::kInTime, true);
  line->SetEnabled(plcol::kOutTime, true);
  line->SetField(plcol::kInTime, "00:00:10:20");
  line->SetField(plcol::kOutTime, "00:00:20:00");
  // The out time stays unselected though it is enabled, so it shows that the selection counts per
  // cell and not per line.
  Select(0, plcol::kInTime);
  // A parameter moves only on a "Timecode" line.
  CPlayListLine* timecode = grid.GetLineAt(1);
  timecode->SetField(plcol::kControl, "Timecode");
  timecode->SetField(plcol::kParameter, "23:59:59:20");
  Select(1, plcol::kParameter);
  CPlayListLine* delay = grid.GetLineAt(2);
  delay->SetField(plcol::kControl, "Delay");
  delay->SetField(plcol::kParameter, "00:00:05:00");
  Select(2, plcol::kParameter);
  // Selected but disabled: unchanged.
  grid.GetLineAt(3)->SetField(plcol::kInTime, "00:00:01:00");
  Select(3, plcol::kInTime);

  EXPECT_TRUE(timecodes.AddTimecodeOffset(grid, "00:00:00:10", true));
  EXPECT_EQ(line->FieldText(plcol::kInTime), "00:00:11:05");  // 20 + 10 frames carry at 25
  EXPECT_EQ(line->FieldText(plcol::kOutTime), "00:00:20:00");
  // 20 + 10 frames at 25 leave 5 and carry a second, which runs through 23:59:59 and wraps to the
  // start of the day.
  EXPECT_EQ(timecode->FieldText(plcol::kParameter), "00:00:00:05");
  EXPECT_EQ(delay->FieldText(plcol::kParameter), "00:00:05:00");
  EXPECT_EQ(grid.GetLineAt(3)->FieldText(plcol::kInTime), "00:00:01:00");

  // Subtracting the same offset undoes the addition: 5 - 10 frames borrows a second of 25 and
  // gives 20 again.
  EXPECT_TRUE(timecodes.AddTimecodeOffset(grid, "00:00:00:10", false));
  EXPECT_EQ(line->FieldText(plcol::kInTime), "00:00:10:20");
  // With no cell selected there is nothing to move, and the return value says so.
  grid.SetAllSelection(false);
  EXPECT_FALSE(timecodes.AddTimecodeOffset(grid, "00:00:00:10", true));
}

// The command opens the dialog with offsetMode 1 and passes its text and sign on to the offset.
// Cancel returns false and leaves the cells as they were.
TEST_F(OffsetFixture, TheAddOffsetCommandRunsTheDialogInOffsetMode) {
  CPlayListTimecodes timecodes;
  CPlayListLine* line = grid.GetLineAt(4);
  line->SetEnabled(plcol::kInTime, true);
  line->SetField(plcol::kInTime, "01:00:00:00");
  Select(4, plcol::kInTime);
  EXPECT_FALSE(timecodes.OnAddOffset(grid));  // Cancel
  EXPECT_EQ(line->FieldText(plcol::kInTime), "01:00:00:00");
  host.answer = [](CPlayListTimeCodeOffset& d) {
    d.text = "02:00:00:00";
    d.positive = 0;
  };
  EXPECT_TRUE(timecodes.OnAddOffset(grid));
  EXPECT_EQ(host.dialogs.back().offsetMode, 1);
  // 01:00:00:00 minus 02:00:00:00 is one hour below zero and wraps to 23:00:00:00 of the day
  // before.
  EXPECT_EQ(line->FieldText(plcol::kInTime), "23:00:00:00");
}

}  // namespace
}  // namespace kesto
