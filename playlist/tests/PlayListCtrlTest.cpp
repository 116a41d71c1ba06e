// The grid model: 500 blank lines, column layout with and without custom columns, focus and take line
// with their messages, scrolling, hit tests, header drags, group lookups and flashing on shared timers.
#include <gtest/gtest.h>

#include "platform/MessageHub.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/tests/PlayListFakes.h"

namespace kesto {
namespace {

struct GridFixture : ::testing::Test {
  GridFixture() : hub(QueueMessageHub::Mode::CallerPumps), grid(&hub) {
    window = hub.AddReceiver("PlayListDialog");
    for (UINT m : {plmsg::kTakeMarker, plmsg::kCellChanged, plmsg::kTakeLineMoved, plmsg::kPlaceMarkers}) {
      hub.SetHandler(window, m, [this](Message& message) -> LRESULT {
        received.push_back({message.message, message.wParam, message.lParam});
        return message.message == plmsg::kCellChanged ? cellAnswer : 0;
      });
    }
    grid.SetView(&view);
    grid.SetNotifyWindow(window);
  }
  ~GridFixture() override { grid.SetView(nullptr); }

  void AddStandardColumns() {
    for (const ColumnInfo& column : set.table) {
      if (column.id < 0) break;
      grid.AddColumn(column);
    }
  }
  void Build() {
    AddStandardColumns();
    grid.InitLines(true, 0);
    received.clear();
  }
  size_t Count(UINT message) const {
    size_t n = 0;
    for (const auto& r : received) n += r.message == message;
    return n;
  }
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block = {}) {
    return hub.Send(grid.GetReceiver(), message, wParam, lParam, std::move(block));
  }

  struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  testing::FakePlayListHost host;
  testing::FakeGridView view;
  QueueMessageHub hub;
  CPlayListCtrl grid;
  ReceiverId window = 0;
  PlayListColumnSet set = BuildStandardColumnSet(PlayListChannelChoices(true, false));
  std::vector<Received> received;
  LRESULT cellAnswer = 0;
};

TEST_F(GridFixture, ANewPlaylistHasFiveHundredNumberedLines) {
  AddStandardColumns();
  grid.InitLines(true, 0);
  ASSERT_EQ(grid.GetLineCount(), kPlayListLineCount);
  EXPECT_EQ(grid.GetLineAt(0)->lineNumber, 0);
  EXPECT_EQ(grid.GetLineAt(499)->lineNumber, 499);
  EXPECT_EQ(grid.GetLineAt(499)->firstOfGroup, 1);
  EXPECT_EQ(grid.GetLineAt(17)->IsEnabled(plcol::kSpeed), 0);
  EXPECT_EQ(grid.GetLineAt(500), nullptr);
  CPlayListLine* line = nullptr;
  EXPECT_FALSE(grid.GetLine(500, &line));
  // Every line told the window of its notify cells (CONTROL, FILE NAME, in time).
  EXPECT_EQ(Count(plmsg::kCellChanged), size_t(3 * kPlayListLineCount));
  int32_t row = -1, column = -1;
  grid.GetFocusCell(&row, &column);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(grid.CountUsedLines(), 0);
}

TEST_F(GridFixture, ColumnsStretchTheLastHeaderOrKeepTheirWidths) {
  Build();
  // Without custom columns each header ends where the next begins and the last reaches the edge.
  EXPECT_EQ(grid.GetColumn(0)->left, 0);
  EXPECT_EQ(grid.GetColumn(0)->right, 40);
  EXPECT_EQ(grid.GetColumn(5)->right, set.table[8].header->GetRect().left);
  EXPECT_EQ(grid.GetColumn(8)->right, view.width);
  EXPECT_EQ(grid.GetColumn(6)->left, 0);  // no header
  EXPECT_EQ(grid.GetColumn(6)->right, 0);
  EXPECT_EQ(set.table[3].header->GetColumnId(), 3);

  // With custom columns the headers keep their widths and line up after each other.
  CPlayListCtrl custom(&hub);
  custom.SetView(&view);
  custom.SetOrigin(POINT{10, 30});
  custom.SetHasCustomColumns(true);
  PlayListColumnSet other = BuildStandardColumnSet(PlayListChannelChoices(false, false));
  other.AddCustomColumn("Notes");
  other.table[2].header = nullptr;  // "H:Parameter"
  for (const ColumnInfo& column : other.table) {
    if (column.id < 0) break;
    custom.AddColumn(column);
  }
  EXPECT_EQ(other.table[0].header->GetRect().left, 10);
  EXPECT_EQ(custom.GetColumn(0)->left, 0);
  EXPECT_EQ(custom.GetColumn(1)->left, 40);
  EXPECT_EQ(custom.GetColumn(3)->left, 136);  // after Control: the hidden Parameter takes no room
  EXPECT_EQ(custom.GetColumn(10)->right - custom.GetColumn(10)->left, 80);
  EXPECT_EQ(custom.GetColumn(10)->left, custom.GetColumn(8)->right);
  EXPECT_EQ(custom.GetColumnCount(), 11);
  custom.SetView(nullptr);
}

TEST_F(GridFixture, FocusAndTakeLineReportToTheWindow) {
  host.mainFrame = true;
  host.scrollPercent = 50;
  Build();
  grid.SetTargetCell(7, 2);
  grid.UpdateFocus();
  int32_t row = -1, column = -1;
  grid.GetFocusCell(&row, &column);
  EXPECT_EQ(row, 7);
  EXPECT_EQ(column, 2);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].message, plmsg::kTakeMarker);
  EXPECT_EQ(received[1].message, plmsg::kPlaceMarkers);
  EXPECT_EQ(received[2].message, plmsg::kTakeLineMoved);
  EXPECT_EQ(received[2].wParam, WPARAM(0xFFFF0000u));
  // The old focus cell and the new one are repainted, widened by their margins.
  ASSERT_GE(view.invalid.size(), 2u);
  const RECT now = view.invalid.back();
  EXPECT_EQ(now.left, grid.GetColumn(2)->left - 2);
  EXPECT_EQ(now.right, grid.GetColumn(2)->right + 4);
  EXPECT_EQ(now.top, 7 * 20);

  received.clear();
  grid.SetTakeLine(100);  // 10 rows visible, 5 kept above
  EXPECT_EQ(view.top, 95);
  ASSERT_EQ(Count(plmsg::kTakeMarker), 1u);
  EXPECT_EQ(received[0].wParam, 100u);
  EXPECT_EQ(received[0].lParam, (100 - 95) * 20);
  EXPECT_EQ(received.back().wParam, WPARAM(0xFFFF0000u | 100u));
  grid.SetTakeLine(2);  // never above the first line
  EXPECT_EQ(view.top, 0);
}

TEST_F(GridFixture, ScrollingKeepsHalfTheRowsWithoutAMainFrame) {
  Build();
  view.height = 205;  // 10 whole rows
  grid.ScrollToLine(50);
  EXPECT_EQ(view.top, 45);
  host.mainFrame = true;
  host.scrollPercent = 20;
  grid.ScrollToLine(50);
  EXPECT_EQ(view.top, 48);
  view.itemHeight = 0;  // no row height: nothing moves
  grid.ScrollToLine(300);
  EXPECT_EQ(view.top, 48);
}

TEST_F(GridFixture, HitTestsFindCellsByEdgesAndSkipHiddenColumns) {
  set.table[0].header = nullptr;  // the line column hidden
  Build();
  view.top = 10;
  struct Case {
    POINT point;
    int32_t row;
    int32_t column;
  };
  const Case cases[] = {
      {{0, 0}, 10, 1},                 // the first shown column starts at the grid's edge
      {{136, 25}, 11, 1},              // Control's right edge belongs to it
      {{137, 25}, 11, 2},
      {{799, 199}, 19, 8},
      {{400, 41}, 12, 5},
  };
  for (const Case& c : cases) {
    CPlayListCtrl::Hit hit;
    ASSERT_TRUE(grid.HitTest(c.point, &hit)) << c.point.x << "," << c.point.y;
    EXPECT_EQ(hit.row, c.row);
    EXPECT_EQ(hit.columnIndex, c.column) << c.point.x;
    EXPECT_EQ(grid.GetTargetRow(), c.row);
    EXPECT_EQ(hit.cell.top, (c.row - 10) * 20 + 1);
    EXPECT_EQ(hit.cell.left, grid.GetColumn(c.column)->left + 1);
  }
  CPlayListCtrl::Hit hit;
  EXPECT_FALSE(grid.HitTest(POINT{810, 10}, &hit));  // past the last column
  // From the parent's coordinates the target stays.
  grid.SetOrigin(POINT{5, 20});
  ASSERT_TRUE(grid.HitTestFromParent(POINT{5 + 150, 20 + 5}, &hit));
  EXPECT_EQ(hit.columnIndex, 2);
  EXPECT_EQ(grid.GetTargetRow(), 12);
  ASSERT_TRUE(grid.GetTargetCell(&hit));
  EXPECT_EQ(hit.row, 12);
  EXPECT_EQ(hit.columnIndex, 5);

  CPlayListCtrl empty(&hub);
  EXPECT_FALSE(empty.HitTest(POINT{1, 1}, &hit));
  EXPECT_FALSE(empty.GetTargetCell(&hit));
}

TEST_F(GridFixture, GroupLookupsAtTheListEnds) {
  Build();
  grid.Groups().SetAnchor(0);
  grid.Groups().JoinAnchor(1);
  grid.Groups().JoinAnchor(2);
  grid.Groups().SetAnchor(498);
  grid.Groups().JoinAnchor(499);
  grid.RefreshGroups();
  EXPECT_EQ(grid.GetLineAt(2)->lineNumber, 0);
  EXPECT_EQ(grid.GetLineAt(2)->firstOfGroup, 0);
  EXPECT_EQ(grid.GetLineAt(3)->lineNumber, 1);
  EXPECT_EQ(grid.FindFirstLineOfGroup(0), 0);
  EXPECT_EQ(grid.FindLastLineOfGroup(0), 2);
  const int32_t last = grid.GetLineAt(499)->lineNumber;
  EXPECT_EQ(last, 496);
  EXPECT_EQ(grid.FindFirstLineOfGroup(last), 498);
  EXPECT_EQ(grid.FindLastLineOfGroup(last), 499);  // the run reaches the last line
  EXPECT_EQ(grid.FindFirstLineOfGroup(497), -1);
  EXPECT_EQ(grid.FindLastLineOfGroup(497), -1);
  // The line cell shows the number on the head only.
  auto cells = grid.DescribeRow(1);
  ASSERT_FALSE(cells.empty());
  EXPECT_EQ(cells[0].text, "");
  EXPECT_EQ(grid.DescribeRow(3)[0].text, "1");
}

TEST_F(GridFixture, MessagesFromTheExecutorAndTheEditors) {
  Build();
  grid.GetLineAt(4)->SetField(plcol::kControl, "GPI");
  EXPECT_EQ(Send(plmsg::kIsGpiLine, 4, 0), 1);
  EXPECT_EQ(Send(plmsg::kIsGpiLine, 5, 0), 0);
  EXPECT_EQ(Send(plmsg::kIsGpiLine, 900, 0), 0);
  Send(plmsg::kSetEndLine, 6, 0);
  EXPECT_EQ(grid.GetLineAt(6)->FieldText(plcol::kControl), "End");
  Send(plmsg::kSetEndLine, 600, 0);  // past the last row: nothing
  hub.Post(grid.GetReceiver(), plmsg::kSetTakeLine, 42, 0);
  hub.PumpMessages();
  EXPECT_EQ(grid.GetTakeLine(), 42);
  received.clear();
  cellAnswer = 1;
  view.invalid.clear();
  Send(plmsg::kCellChanged, (WPARAM(plcol::kFileName) << 16) | 9, 0, ParamBlock::Make<std::string>("clip.kst"));
  EXPECT_EQ(grid.GetLineAt(9)->FieldText(plcol::kFileName), "clip.kst");
  ASSERT_EQ(Count(plmsg::kCellChanged), 1u);
  EXPECT_EQ(received[0].wParam, (WPARAM(plcol::kFileName) << 16) | 9);
  EXPECT_EQ(received[0].lParam, reinterpret_cast<LPARAM>(grid.GetLineAt(9)));
  EXPECT_EQ(grid.CountUsedLines(), 3);  // GPI, End, the file
}

TEST_F(GridFixture, TimecodeLinesMoveTheirInTimeToTheParameter) {
  Build();
  CPlayListLine* line = grid.GetLineAt(3);
  line->SetField(plcol::kInTime, "01:02:03:04");
  EXPECT_FALSE(grid.MoveTimecodeToParameter(3));
  line->SetField(plcol::kControl, "Timecode");
  EXPECT_TRUE(grid.MoveTimecodeToParameter(3));
  EXPECT_EQ(line->FieldText(plcol::kParameter), "01:02:03:04");
  EXPECT_EQ(line->FieldText(plcol::kInTime), "00:00:00:00");
  line->SetField(plcol::kParameter, "05:00:00:00");
  line->SetField(plcol::kInTime, "06:00:00:00");
  EXPECT_TRUE(grid.MoveTimecodeToParameter(3));
  EXPECT_EQ(line->FieldText(plcol::kParameter), "05:00:00:00");
  EXPECT_FALSE(grid.MoveTimecodeToParameter(777));
}

TEST_F(GridFixture, HeaderDragsMoveTheNeighbouringEdge) {
  Build();
  const int32_t controlRight = grid.GetColumn(1)->right;  // 136
  const int32_t parameterRight = grid.GetColumn(2)->right;
  // Control's right edge dragged 20 pixels right: x in the header plus the grab distance.
  Send(plmsg::kHeaderDrag, WPARAM(96 + 20 - 2) | (WPARAM(2) << 16), LPARAM(1) | (LPARAM(1) << 16));
  EXPECT_EQ(grid.GetColumn(1)->right, controlRight + 20);
  EXPECT_EQ(grid.GetColumn(2)->left, grid.GetColumn(1)->left + 116);
  EXPECT_EQ(grid.GetColumn(2)->right, parameterRight);
  EXPECT_EQ(set.table[2].header->GetRect().left, controlRight + 20);
  // Parameter's left edge dragged 10 pixels left.
  Send(plmsg::kHeaderDrag, WPARAM(uint16_t(-7)) | (WPARAM(3) << 16), LPARAM(2));
  EXPECT_EQ(grid.GetColumn(2)->left, controlRight + 10);
  EXPECT_EQ(grid.GetColumn(1)->right, controlRight + 10);
  // The line column has no previous header.
  const int32_t lineRight = grid.GetColumn(0)->right;
  Send(plmsg::kHeaderDrag, WPARAM(5), LPARAM(0));
  EXPECT_EQ(grid.GetColumn(0)->right, lineRight);
  // Spare width of the neighbour: the next one by default direction 1, the previous otherwise.
  set.table[3].header->SetMinimumWidth(100);
  EXPECT_EQ(Send(plmsg::kSpareWidth, 2, 0, ParamBlock::Make<int32_t>(1)), 30);
  set.table[1].header->SetMinimumWidth(100);
  EXPECT_EQ(Send(plmsg::kSpareWidth, 2, 0, ParamBlock::Make<int32_t>(-1)), 6);
  EXPECT_EQ(Send(plmsg::kSpareWidth, 8, 0, ParamBlock::Make<int32_t>(1)), 0);
}

TEST_F(GridFixture, SizingStretchesTheLastHeaderAndHidesThoseBeyond) {
  Build();
  grid.OnSize(600, 200);  // the first size is ignored
  EXPECT_EQ(grid.GetColumn(8)->right, 800);
  grid.OnSize(0, 200);
  EXPECT_EQ(grid.GetColumn(8)->right, 800);
  grid.OnSize(1000, 200);
  EXPECT_EQ(grid.GetColumn(8)->right, 1000);
  grid.OnSize(300, 200);
  EXPECT_FALSE(set.table[5].header->IsVisible());  // File Name starts at 392
  EXPECT_TRUE(set.table[3].header->IsVisible());
}

TEST_F(GridFixture, EqualPeriodsShareOneTimerUntilTheirLastUserGoes) {
  Build();
  grid.FlashLine(3, 300, 200, RGB(255, 0, 0), 0);
  grid.FlashLine(8, 300, 200, RGB(0, 0, 255), 0);
  EXPECT_EQ(grid.FlashTimerCount(), 1u);
  ASSERT_EQ(view.timers.size(), 1u);
  const UINT id = view.timers.begin()->first;
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(view.timers[id], 200u);  // starts in the off phase
  COLORREF colour = 0;
  EXPECT_FALSE(grid.GetFlashColour(3, &colour));
  grid.OnTimer(id);
  EXPECT_EQ(view.timers[id], 300u);
  EXPECT_TRUE(grid.GetFlashColour(3, &colour));
  EXPECT_EQ(colour, RGB(255, 0, 0));
  EXPECT_EQ(grid.DescribeRow(8)[0].background, RGB(0, 0, 255));
  EXPECT_EQ(grid.DescribeRow(8)[1].background, 0xFFFFFFu);  // only the line cell flashes
  // Another pair takes the next free id.
  grid.FlashLine(9, 100, 100, RGB(0, 255, 0), 0);
  EXPECT_EQ(view.timers.count(2), 1u);
  grid.FlashLine(9, 0, 0, 0, 0);
  EXPECT_EQ(view.timers.count(2), 0u);
  // The first stops, the other goes on; when both stop the timer is gone.
  grid.FlashLine(3, 0, 0, 0, 0);
  EXPECT_FALSE(grid.IsFlashing(3));
  EXPECT_TRUE(grid.IsFlashing(8));
  EXPECT_EQ(view.timers.count(id), 1u);
  grid.FlashLine(8, 0, 0, 0, 0);
  EXPECT_EQ(grid.FlashTimerCount(), 0u);
  EXPECT_TRUE(view.timers.empty());
  grid.FlashLine(500, 100, 100, 0, 0);  // outside the grid
  EXPECT_FALSE(grid.IsFlashing(500));
}

TEST_F(GridFixture, AFlashExpiresAtTheFirstSweepAfterItsDuration) {
  Build();
  grid.FlashLine(5, 250, 250, RGB(255, 255, 0), 2500);
  const UINT id = view.timers.begin()->first;
  for (DWORD t = 250; t <= 2500; t += 250) {
    view.now = 5000 + t;
    grid.OnTimer(id);
    EXPECT_TRUE(grid.IsFlashing(5)) << t;
  }
  // The sweeps ran at 250 and 1500 ms; the next tick more than a second after the last one sweeps.
  view.now = 5000 + 2750;
  grid.OnTimer(id);
  EXPECT_FALSE(grid.IsFlashing(5));
  EXPECT_TRUE(view.timers.empty());
}

TEST_F(GridFixture, AFlashWithoutOffPeriodShowsSteadily) {
  Build();
  grid.FlashLine(2, 500, 0, RGB(0, 128, 0), 0);
  COLORREF colour = 0;
  EXPECT_TRUE(grid.GetFlashColour(2, &colour));
  EXPECT_EQ(colour, RGB(0, 128, 0));
  EXPECT_TRUE(view.timers.empty());
  // With a duration a one-second sweep ends it.
  grid.FlashLine(2, 500, 0, RGB(0, 128, 0), 1500);
  ASSERT_EQ(view.timers.count(CPlayListCtrl::kSteadySweepTimer), 1u);
  view.now += 1000;
  grid.OnTimer(CPlayListCtrl::kSteadySweepTimer);
  EXPECT_TRUE(grid.IsFlashing(2));
  view.now += 1000;
  grid.OnTimer(CPlayListCtrl::kSteadySweepTimer);
  EXPECT_FALSE(grid.IsFlashing(2));
  EXPECT_TRUE(view.timers.empty());
}

TEST_F(GridFixture, ClearingAndResettingLines) {
  Build();
  grid.FlashLine(1, 100, 100, RGB(1, 2, 3), 0);
  grid.GetLineAt(1)->SetField(plcol::kControl, "Delay");
  grid.ClearAllLines();
  EXPECT_FALSE(grid.IsFlashing(1));
  EXPECT_TRUE(view.timers.empty());
  EXPECT_EQ(grid.GetLineAt(1)->FieldText(plcol::kControl), "");
  EXPECT_EQ(grid.GetLineAt(1)->FieldText(plcol::kInTime), "");
  received.clear();
  view.updates = 0;
  grid.ResetAllLines();
  EXPECT_EQ(grid.GetLineAt(1)->FieldText(plcol::kInTime), "00:00:00:00");
  EXPECT_EQ(Count(plmsg::kCellChanged), size_t(3 * kPlayListLineCount));
  EXPECT_EQ(view.updates, 1);  // held meanwhile, one update at the end
  EXPECT_FALSE(grid.IsRedrawHeld());
}

TEST_F(GridFixture, CellStatesPaintTheirColoursAndTheFocusFrame) {
  Build();
  CPlayListLine* line = grid.GetLineAt(0);
  line->SetEnabled(plcol::kControl, false);
  CPlayListField::Flags* flags = nullptr;
  line->GetFieldFlags(plcol::kParameter, &flags);
  flags->selected = 1;
  auto cells = grid.DescribeRow(0);
  ASSERT_EQ(cells.size(), 7u);  // the shown columns
  EXPECT_EQ(cells[1].background, CPlayListCtrl::kDisabledBackground);
  EXPECT_EQ(cells[1].textColour, CPlayListCtrl::kDisabledText);
  EXPECT_EQ(cells[2].background, 0u);
  EXPECT_EQ(cells[2].textColour, 0xFFFFFFu);
  EXPECT_TRUE(cells[0].rightAligned);
  EXPECT_TRUE(cells[5].rightAligned);
  EXPECT_FALSE(cells[2].rightAligned);
  EXPECT_EQ(cells[2].textRect.left, grid.GetColumn(2)->left + 3);
  EXPECT_EQ(cells[2].textRect.bottom, 20 - 5);
  // The focus is on the line cell: the whole row is framed in yellow.
  EXPECT_EQ(cells[0].edges[2], CPlayListCtrl::kYellow);
  EXPECT_EQ(cells[3].edges[0], CPlayListCtrl::kYellow);
  EXPECT_EQ(cells[3].edges[2], CPlayListCtrl::kButtonFace);
  EXPECT_EQ(cells[6].edges[3], CPlayListCtrl::kYellow);
  grid.SetTargetCell(0, 3);
  grid.UpdateFocus();
  cells = grid.DescribeRow(0);
  EXPECT_EQ(cells[3].edges[2], CPlayListCtrl::kYellow);
  EXPECT_EQ(cells[0].edges[2], CPlayListCtrl::kButtonFace);
  EXPECT_EQ(grid.DescribeRow(1)[3].edges[0], CPlayListCtrl::kButtonFace);
}

TEST_F(GridFixture, ChannelRulesFollowTheCanvasAndTheDocument) {
  host.canvas = true;
  host.highest = 2;
  EXPECT_TRUE(grid.HasMultipleChannels());
  EXPECT_FALSE(grid.HasDualOutputView());
  host.secondContext = true;
  EXPECT_TRUE(grid.HasDualOutputView());
  host.standardDefinition = true;
  EXPECT_FALSE(grid.HasDualOutputView());
  EXPECT_FALSE(grid.HasMultipleChannels());
  host.standardDefinition = false;
  host.highest = 1;
  EXPECT_FALSE(grid.HasMultipleChannels());
  host.canvas = false;
  host.highest = 3;
  EXPECT_FALSE(grid.HasMultipleChannels());
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// The header buttons over a real grid: their presses and drags reach it as 0x7EF, 0x7FE and 0x7FD.
TEST_F(GridFixture, HeaderButtonsSelectTheirColumnAndDragTheirEdgesWithinTheNeighboursRoom) {
  Build();
  CPlayListButton& control = *set.table[1].header;
  CPlayListButton& parameter = *set.table[2].header;
  parameter.SetMinimumWidth(parameter.Width() - 30);  // 30 pixels to give
  control.SetMinimumWidth(control.Width() - 12);
  const int32_t width = control.Width();
  const int32_t right = grid.GetColumn(1)->right;

  // A press 2 pixels from the right edge drags it: as far left as its own room, as far right as
  // the next header's.
  ASSERT_TRUE(control.OnLButtonDown(width - 2, 500, &hub, grid.GetReceiver()));
  EXPECT_TRUE(control.IsDragging());
  EXPECT_EQ(control.DragEdge(), 1);
  EXPECT_EQ(control.DragMinimum(), 500 - 12);
  EXPECT_EQ(control.DragMaximum(), 500 + 30);
  EXPECT_TRUE(control.OnMouseMove(width - 2 + 20, 520, &hub, grid.GetReceiver()));
  EXPECT_EQ(grid.GetColumn(1)->right, right + 20);
  EXPECT_EQ(grid.GetColumn(2)->left, right + 20);
  // Past the next title's room nothing moves.
  EXPECT_FALSE(control.OnMouseMove(width - 2 + 31, 531, &hub, grid.GetReceiver()));
  EXPECT_EQ(grid.GetColumn(1)->right, right + 20);
  EXPECT_TRUE(control.OnLButtonUp());
  EXPECT_FALSE(control.OnMouseMove(width, 505, &hub, grid.GetReceiver())) << "no drag after the release";

  // A press near the left edge drags that edge against the previous column.
  ASSERT_TRUE(parameter.OnLButtonDown(3, 300, &hub, grid.GetReceiver()));
  EXPECT_EQ(parameter.DragEdge(), 0);
  parameter.OnLButtonUp();

  // A middle press selects the column; the PARAMETER header is made unclickable by the window.
  EXPECT_EQ(grid.CountSelectedCells(), 0);
  ASSERT_TRUE(control.OnLButtonDown(control.Width() / 2, 400, &hub, grid.GetReceiver()));
  EXPECT_FALSE(control.IsDragging());
  EXPECT_GT(grid.CountSelectedCells(), 0);
  grid.SetSelection(0, grid.GetLineCount(), false, -1);
  parameter.SetClickable(false);
  ASSERT_TRUE(parameter.OnLButtonDown(parameter.Width() / 2, 400, &hub, grid.GetReceiver()));
  EXPECT_EQ(grid.CountSelectedCells(), 0);

  // A header without a column ignores every press; so does one without its grid.
  CPlayListButton loose(1107, "File Name", RECT{0, 0, 80, 20});
  EXPECT_FALSE(loose.OnLButtonDown(40, 40, &hub, grid.GetReceiver()));
  EXPECT_FALSE(control.OnLButtonDown(40, 40, &hub, 0));
  EXPECT_TRUE(loose.Draw(RECT{0, 0, 80, 20}, false).strokes.empty());
}

TEST(PlayListButtonTest, UpHasThreeEdgesAndPressedOneFrameWithTheCaptionShifted) {
  CPlayListButton button(1006, "Line", RECT{0, 0, 60, 20});
  button.SetColumnId(0);
  const CPlayListButton::Drawing up = button.Draw(RECT{10, 0, 70, 20}, false);
  ASSERT_EQ(up.strokes.size(), 3u);
  EXPECT_EQ(up.strokes[0].pen, CPlayListButton::Pen::kHighlight);
  EXPECT_EQ(up.strokes[0].points.front().x, 68);  // right - 2
  EXPECT_EQ(up.strokes[1].points.back().y, -1);   // the frame ends one above the top
  EXPECT_EQ(up.text.top, 2);
  EXPECT_EQ(up.text.left, 10);
  const CPlayListButton::Drawing pressed = button.Draw(RECT{10, 0, 70, 20}, true);
  ASSERT_EQ(pressed.strokes.size(), 1u);
  EXPECT_EQ(pressed.strokes[0].pen, CPlayListButton::Pen::kShadow);
  EXPECT_EQ(pressed.text.top, 3);
  EXPECT_EQ(pressed.text.left, 11);
  button.Show(false);
  EXPECT_TRUE(button.Draw(RECT{10, 0, 70, 20}, false).strokes.empty());
}

}  // namespace
}  // namespace kesto
