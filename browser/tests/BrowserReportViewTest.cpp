// The report presentation: the header's sort states over a sequence of column clicks, the sorted rows,
// the selection lists of clicks and the Delete key, the timed drag start and its cancels, and struck
// rows coming back once their file is there again; the widget's header marks and drag timer offscreen.
#include "browser/BrowserTextView.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

#include "browser/tests/BrowserTestScratch.h"
#include "browser/ui/ReportViewWidget.h"

namespace kesto {
namespace {

std::unique_ptr<MessageRecord> Message(int id, const std::string& title, int32_t state = FileExists) {
  auto r = std::make_unique<MessageRecord>();
  r->id = id;
  r->title = title;
  r->fileState = state;
  return r;
}

// Record numbers and row numbers differ on purpose. The list holds 0 Charlie, 1 Alpha (file
// missing) and 2 Bravo; sorted by title, rows 0, 1 and 2 show records 1, 2 and 0.
class ReportFixture : public ::testing::Test {
protected:
  void SetUp() override {
    m_list.SetWatchSwitch(false);
    m_list.Add(Message(1, "Charlie"));
    m_list.Add(Message(2, "Alpha", FileMissing));
    m_list.Add(Message(3, "Bravo"));
    m_view.SetRecordList(&m_list);
    m_view.Header().InitSortMarks(int(m_view.ColumnNames().size()));
  }
  // Reads the first column row by row through RecordAt, so the result is the order on screen and
  // not that of the list.
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (int row = 0; row < m_view.RowCount(); ++row) titles.push_back(m_view.CellText(m_view.RecordAt(row), 0));
    return titles;
  }
  CMessageList m_list;
  CBrowserMessageTextView m_view;
};

TEST_F(ReportFixture, ColumnClicksSortAndMark) {
  EXPECT_EQ(m_view.Header().MarkOf(0), CListViewHeader::kDownArrow);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
  struct Step {
    int column;
    int state0, state1;
  };
  // State 0 is a column not sorted by, 2 the ascending order of a first click and 1 the reverse. A
  // repeated click swaps 2 and 1; a click on another column starts there at 2 and sets the former
  // one to 0.
  const Step steps[] = {{0, 1, 0}, {0, 2, 0}, {1, 0, 2}, {1, 0, 1}, {0, 2, 0}};
  for (const Step& s : steps) {
    m_view.OnColumnClick(s.column);
    EXPECT_EQ(m_view.Header().SortState(0), s.state0) << "after a click on " << s.column;
    EXPECT_EQ(m_view.Header().SortState(1), s.state1);
  }
  m_view.OnColumnClick(0);
  EXPECT_EQ(m_view.Header().MarkOf(0), CListViewHeader::kUpArrow);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Charlie", "Bravo", "Alpha"}));
  CListViewHeader header;
  header.InitSortMarks(3);
  // The result packs the new sort state into the upper 16 bits and the column into the lower:
  // 0x00020002 for the first press, 0x00010002 for the second.
  EXPECT_EQ(header.OnPressed(2), (2u << 16) | 2u);
  EXPECT_EQ(header.OnPressed(2), (1u << 16) | 2u);
}

// A press arms the timer and returns the time to wait, 420 for the 400 passed in. The timer call
// then gives the record to drag, or -1 when the press was cancelled, already used or not on a row
// with an available file.
TEST_F(ReportFixture, TimedDragStartAndItsCancels) {
  // Rows: 0 Alpha (missing), 1 Bravo, 2 Charlie.
  EXPECT_EQ(m_view.OnLButtonDown(kClickPlain, {1}, 400), 420);
  // The first argument is the row under the pointer, the second whether the button is still held.
  EXPECT_EQ(m_view.OnDragTimer(1, true), 2) << "Bravo is record 2";
  EXPECT_EQ(m_view.OnDragTimer(1, true), -1) << "the timer runs once";
  m_view.OnLButtonDown(kClickPlain, {1}, 400);
  m_view.OnLButtonUp();
  EXPECT_EQ(m_view.OnDragTimer(1, true), -1) << "released before the time";
  m_view.OnLButtonDown(kClickPlain, {1}, 400);
  EXPECT_TRUE(m_view.OnDoubleClick());
  EXPECT_EQ(m_view.OnDragTimer(1, true), -1) << "a double click cancels";
  m_view.OnLButtonDown(kClickPlain, {1}, 400);
  EXPECT_EQ(m_view.OnDragTimer(1, false), -1) << "the button is no longer down";
  m_view.OnLButtonDown(kClickPlain, {0}, 400);
  EXPECT_EQ(m_view.OnDragTimer(0, true), -1) << "an unavailable record is not dragged";
  m_view.OnLButtonDown(kClickPlain, {}, 400);
  EXPECT_EQ(m_view.OnDragTimer(-1, true), -1) << "no row under the point";
}

TEST_F(ReportFixture, SelectionListsAndDelete) {
  m_view.OnLButtonDown(kClickShift, {0, 1, 2}, 0);
  EXPECT_EQ(m_view.SelectedRows(), (std::vector<int>{0, 1, 2}));
  // The records follow the order of the selected rows, so rows 0, 1, 2 become records 1, 2, 0.
  EXPECT_EQ(m_view.SelectedRecords(), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(m_view.SelectionMode(), kClickShift);
  m_view.OnLButtonDown(kClickPlain, {2, 1}, 0);
  EXPECT_EQ(m_view.SelectedRows(), std::vector<int>{2}) << "a plain click keeps the first selected row";
  EXPECT_EQ(m_view.CurrentRecord(), 0);
  m_view.OnLButtonDown(kClickPlain, {}, 0);
  EXPECT_TRUE(m_view.SelectedRows().empty());

  std::vector<UINT> commands;
  m_view.onCommand = [&](UINT command) { commands.push_back(command); };
  // With a single row the selection list stays empty and the command finds its record through
  // CommandTargets, which turns row 1 into record 2. Only several rows fill the list.
  m_view.OnDeleteKey({1});
  EXPECT_TRUE(m_view.SelectedRecords().empty()) << "one record: single-record mode";
  EXPECT_EQ(m_view.CommandTargets({1}), std::vector<int>{2});
  m_view.OnDeleteKey({0, 1, 2});
  EXPECT_EQ(m_view.SelectedRecords().size(), 3u);
  // Without a selected row no command is sent, so just the two earlier calls are counted.
  m_view.OnDeleteKey({});
  EXPECT_EQ(commands, (std::vector<UINT>{kCmdDeleteRecord, kCmdDeleteRecord}));
}

TEST_F(ReportFixture, StruckRowsComeBackWithTheirFile) {
  bool changed = false;
  // The argument is a record number, here Alpha. The result tells whether its file is available,
  // and the flag whether that differs from the previous test.
  EXPECT_FALSE(m_view.CheckItemStatus(1, changed));
  EXPECT_TRUE(changed) << "the first test counts as a change";
  EXPECT_FALSE(m_view.CheckItemStatus(1, changed));
  EXPECT_FALSE(changed);
  m_list.GetAt(1)->fileState = FileExists;  // the watcher saw the file again
  EXPECT_TRUE(m_view.CheckItemStatus(1, changed));
  EXPECT_TRUE(changed);
}

// Overrides only HasCompare, to switch sorting off while all else stays as in the message view.
class NoCompareView : public CBrowserMessageTextView {
public:
  bool HasCompare() const override { return false; }
};

TEST_F(ReportFixture, AViewWithoutCompareNeverSorts) {
  NoCompareView view;
  view.SetRecordList(&m_list);
  view.OnColumnClick(0);
  // Rows equal record numbers here, so the list's own order survives the click; sorted, row 0
  // would show record 1 or record 0 with record 2 in the middle.
  EXPECT_EQ(view.RecordAt(0), 0);
  EXPECT_EQ(view.RecordAt(2), 2);
}

TEST_F(ReportFixture, WidgetMarksAndDragTimer) {
  testing::BrowserTestApp();
  ReportViewWidget widget(m_view);
  widget.resize(600, 300);
  widget.show();
  // Checked with ASSERT because the lines below use the items without testing for null.
  ASSERT_EQ(widget.topLevelItemCount(), 3);
  EXPECT_EQ(widget.topLevelItem(0)->text(0), "Alpha");
  // Emitting the header's signal takes the place of a mouse click, so the test needs no header
  // coordinates.
  emit widget.header()->sectionClicked(0);
  EXPECT_EQ(widget.topLevelItem(0)->text(0), "Charlie");
  EXPECT_EQ(m_view.Header().MarkOf(0), CListViewHeader::kUpArrow);
  std::vector<int> dragged;
  widget.SetDragStarter([&](int record) { dragged.push_back(record); });
  // A press on the second row (Bravo, record 2) starts the timer; held, the timer drags the record.
  const QPoint point = widget.visualItemRect(widget.topLevelItem(1)).center();
  QMouseEvent press(QEvent::MouseButtonPress, point, widget.viewport()->mapToGlobal(point), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget.viewport(), &press);
  EXPECT_TRUE(widget.DragTimerActive());
  EXPECT_EQ(widget.SelectedRows(), std::vector<int>{1});
  // Calls the timer's handler directly instead of waiting, with true for a button still held; row
  // 1 leads to record 2.
  widget.DragTimerFired(true);
  EXPECT_EQ(dragged, std::vector<int>{2});
  QApplication::sendEvent(widget.viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, point, widget.viewport()->mapToGlobal(point), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget.viewport(), &release);
  EXPECT_FALSE(widget.DragTimerActive()) << "the release cancels";
  // A timer call that comes after the release must not start a second drag, so the list of drags
  // stays at one.
  widget.DragTimerFired(true);
  EXPECT_EQ(dragged.size(), 1u);
}

}  // namespace
}  // namespace kesto
