// The icon-and-text list's selection rules (plain, Shift and Ctrl presses, presses below the last
// row, double clicks during a multiple selection), the record menu's enabling and its info lines.
#include "browser/BrowserIconTextList.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

// Rows 0 to n - 1 with keys 10, 11, ...; row `missing` is unavailable.
class TestRows : public CBrowserIconTextListBox {
public:
  // FillList is called here and not in a base constructor, because it may need the overrides
  // below, and m_n and m_missing are set by then.
  explicit TestRows(int n, int missing = -1) : m_n(n), m_missing(missing) { FillList(); }
  int RecordCount() const override { return m_n; }
  std::string GetCaption(int index) const override { return "row " + std::to_string(index); }
  std::array<std::string, kInfoLines> GetInfoLines(int) const override { return {}; }
  // -1 stands for no record, the same value CurrentKey gives when nothing is current.
  int GetItemKey(int index) const override { return index >= 0 && index < m_n ? 10 + index : -1; }
  const CDib* GetThumbnail(int) const override { return nullptr; }
  bool IsItemAvailable(int index) const override { return index != m_missing; }
  // These follow the three commands that the list adds itself, so the thumbnail command is item 3,
  // the separator item 4 and "Title: Row" item 5.
  void AddMenuItems(int, CBrowserPopupMenu& menu) const override {
    menu.AddCommand(kCmdUpdateThumbnail, "Update Thumbnail");
    menu.AddSeparator();
    menu.AddInfoItem("Title", "Row");
    menu.AddInfoItemInt("Number", 7);
  }

private:
  int m_n, m_missing;
};

TEST(BrowserIconTextList, SelectionTable) {
  struct Press {
    // The flags are the Windows mouse bits: 1 is the left button, 4 Shift and 8 Ctrl, so 5 is a
    // Shift press and 9 a Ctrl press. Row -1 is a press below the last row.
    int flags, row;
  };
  struct Case {
    const char* what;
    std::vector<Press> presses;
    std::vector<int> indexes;
    // The state is 0 with nothing selected, 3 with one row and 4 with several. The anchor is the
    // row from which a Shift press spans its range, or -1.
    int state;
    int anchor;
  };
  // A range is listed from the pressed row back to the anchor, so 2 and then Shift on 5 gives 5,
  // 4, 3, 2, and the anchor stays at 2. A Ctrl press that adds a row puts it at the end and moves
  // the anchor there; one that removes a row clears the anchor even if another row stays selected.
  const Case cases[] = {
      {"plain", {{1, 2}}, {2}, 3, 2},
      {"shift range down", {{1, 2}, {5, 5}}, {5, 4, 3, 2}, 4, 2},
      {"shift range up", {{1, 5}, {5, 2}}, {2, 3, 4, 5}, 4, 5},
      {"shift on the only row", {{1, 3}, {5, 3}}, {3}, 3, 3},
      {"shift without selection", {{5, 4}}, {4}, 3, 4},
      {"ctrl adds", {{1, 1}, {9, 4}}, {1, 4}, 4, 4},
      {"ctrl removes the only row", {{1, 1}, {9, 1}}, {}, 0, -1},
      {"ctrl removes one of two", {{1, 1}, {9, 4}, {9, 1}}, {4}, 3, -1},
      {"plain after a range", {{1, 1}, {5, 3}, {1, 6}}, {6}, 3, 6},
      {"below the last row", {{1, 1}, {9, 3}, {1, -1}}, {}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRows rows(8);
    for (const Press& p : c.presses) rows.OnLButtonDown(p.flags, p.row);
    EXPECT_EQ(rows.SelectedIndexes(), c.indexes);
    EXPECT_EQ(rows.SelectionState(), c.state);
    EXPECT_EQ(rows.Anchor(), c.anchor);
    // This has to stop the test on a mismatch, since the loop below uses the expected count to
    // index the keys.
    ASSERT_EQ(rows.SelectedKeys().size(), c.indexes.size());
    for (size_t i = 0; i < c.indexes.size(); ++i) EXPECT_EQ(rows.SelectedKeys()[i], 10 + c.indexes[i]);
    for (int index : c.indexes) EXPECT_TRUE(rows.IsRowSelected(index));
  }
  TestRows rows(8);
  rows.OnLButtonDown(1, 2);
  rows.OnLButtonDown(1, -1);
  EXPECT_EQ(rows.CurrentKey(), -1) << "a press below the rows forgets the current record";
  EXPECT_FALSE(rows.IsRowSelected(2));
}

TEST(BrowserIconTextList, DragsDoubleClicksAndDelete) {
  TestRows rows(5, 3);
  std::vector<int> drags;
  std::vector<UINT> commands;
  // Called from within the press itself, so the drags can be counted without any mouse movement.
  rows.onBeginDrag = [&](int row) { drags.push_back(row); };
  rows.onCommand = [&](UINT command) { commands.push_back(command); };
  rows.OnLButtonDown(1, 1);
  rows.OnLButtonDown(1, 3);  // unavailable: no drag
  rows.OnLButtonDown(9, 2);  // Ctrl: no drag
  EXPECT_EQ(drags, std::vector<int>{1});
  EXPECT_EQ(rows.CurrentKey(), 12);
  EXPECT_FALSE(rows.OnDoubleClick(2)) << "a double click during a Ctrl selection does nothing";
  // A plain press leaves the multiple selection, after which double clicks work again.
  rows.OnLButtonDown(1, 0);
  EXPECT_TRUE(rows.OnDoubleClick(0));
  EXPECT_FALSE(rows.OnDoubleClick(3)) << "unavailable rows are not loaded";
  EXPECT_FALSE(rows.OnDoubleClick(-1));
  EXPECT_TRUE(rows.OnDeleteKey());
  // Only Delete is logged: the accepted double click on row 0 did not go through onCommand.
  EXPECT_EQ(commands, std::vector<UINT>{kCmdDeleteRecord});
  rows.OnLButtonDown(1, -1);
  EXPECT_FALSE(rows.OnDeleteKey()) << "Delete without a selection";
}

TEST(BrowserIconTextList, RecordMenuEnabling) {
  TestRows rows(6);
  CBrowserPopupMenu menu;
  rows.OnLButtonDown(1, 1);
  ASSERT_TRUE(rows.BuildRecordMenu(1, menu));
  for (UINT id : {kCmdEditRecord, kCmdDeleteRecord, kCmdUpdateRecord, kCmdUpdateThumbnail})
    EXPECT_TRUE(menu.Find(id)->enabled) << id;
  EXPECT_EQ(menu.items[5].text, "Title: Row");
  EXPECT_FALSE(menu.items[5].enabled) << "record lines are disabled";
  EXPECT_EQ(menu.items[6].text, "Number: 7");

  // Shift from row 1 to row 4 selects four rows, and of the commands checked only Delete stays
  // enabled. AddMenuItems adds the thumbnail command without looking at the selection, so
  // BuildRecordMenu is what disables it.
  rows.OnLButtonDown(5, 4);
  ASSERT_EQ(rows.SelectionState(), 4);
  ASSERT_TRUE(rows.BuildRecordMenu(4, menu));
  EXPECT_FALSE(menu.Find(kCmdEditRecord)->enabled);
  EXPECT_FALSE(menu.Find(kCmdUpdateRecord)->enabled);
  EXPECT_FALSE(menu.Find(kCmdUpdateThumbnail)->enabled);
  EXPECT_TRUE(menu.Find(kCmdDeleteRecord)->enabled);

  rows.SetMenuActive(true);
  EXPECT_FALSE(rows.BuildRecordMenu(1, menu)) << "one record menu at a time";
  TestRows empty(0);
  EXPECT_FALSE(empty.BuildRecordMenu(-1, menu));
}

TEST(BrowserIconTextList, RowsUnderPoints) {
  // Rows are 100 pixels high: 199 falls in row 1, and 300 would be row 3, which does not exist.
  // With row 1 at the top, 150 is the second visible row and gives 2.
  TestRows rows(3);
  EXPECT_EQ(rows.RowAt(0), 0);
  EXPECT_EQ(rows.RowAt(199), 1);
  EXPECT_EQ(rows.RowAt(300), -1);
  rows.SetTopIndex(1);
  EXPECT_EQ(rows.RowAt(150), 2);
}

}  // namespace
}  // namespace kesto
