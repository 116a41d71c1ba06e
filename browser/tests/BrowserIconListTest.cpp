// The icon grid's layout and state: rows against records and columns, cell rectangles, the size pass's
// repaint decisions, key navigation at the edges, the current record kept across reloads by its key, the
// drawn thumbnail size per cell size, and the icon-size commands.
#include "browser/BrowserIconList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "browser/BrowserFontViews.h"
#include "browser/BrowserIconTextList.h"
#include "interchange/MorventFontSet.h"
#include "outside/mvttrans/MvtTransExport.h"
#include "platform/Registry.h"
#include "platform/testing/PtyPair.h"

namespace kesto {
namespace {

// The smallest concrete list. The overrides answer from a plain vector of keys, no picture is ever
// supplied, and loads keeps the ranges the base class asks for, so that layout, keys and selection
// can be tested without a database.
class TestIconList : public CBrowserIconList {
public:
  // The keys are replaced before BindRecords runs, because RecordCount and GetItemKey answer from
  // m_keys and the binding has to meet the new records, not the old ones.
  void SetRecords(std::vector<int> keys) {
    m_keys = std::move(keys);
    BindRecords();
  }
  // Keys run upwards from firstKey, so with the default the record at index i has the key 100 + i.
  // The navigation test depends on this when it compares CurrentKey with 100 + c.to.
  void SetCount(int count, int firstKey = 100) {
    std::vector<int> keys;
    for (int i = 0; i < count; ++i) keys.push_back(firstKey + i);
    SetRecords(keys);
  }
  int RecordCount() const override { return int(m_keys.size()); }
  std::string GetCaption(int index) const override { return "item " + std::to_string(index); }
  // at() throws for an index outside the records, and -1 turns into a huge size_t and throws too.
  // A lookup that should not have happened therefore fails the test instead of reading a stray
  // value.
  int GetItemKey(int index) const override { return m_keys.at(size_t(index)); }
  const CDib* GetThumbnail(int) const override { return nullptr; }
  // Both ends of the range are inclusive: twelve visible records are logged as {0, 11}.
  void LoadVisible(int first, int last) override { loads.push_back({first, last}); }
  std::vector<std::pair<int, int>> loads;

private:
  std::vector<int> m_keys;
};

TEST(BrowserIconListTest, RowsFollowRecordsAndColumns) {
  struct Case {
    int records, width, cell, columns, rows;
  };
  // Columns are the width divided by the cell size, rounded down but at least 1; rows are the
  // records divided by the columns, rounded up. 350 / 84 gives 4 columns, and 10 records then need
  // 3 rows. 99 / 100 would give 0, so one column is used and 10 records make 10 rows. No records
  // make no rows, while the columns still follow from the width.
  const Case cases[] = {
      {10, 300, 100, 3, 4}, {9, 300, 100, 3, 3}, {10, 99, 100, 1, 10}, {10, 350, 84, 4, 3},
      {1, 1000, 68, 14, 1}, {0, 300, 100, 3, 0}, {15, 680, 68, 10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records, width " + std::to_string(c.width));
    // A new list for each case, so that no cell size, width or record count carries over from the
    // one before.
    TestIconList list;
    list.SetCellSize(c.cell);
    list.Resize(c.width, 400);
    list.SetCount(c.records);
    EXPECT_EQ(list.Columns(), c.columns);
    EXPECT_EQ(list.RowCount(), c.rows);
  }
  // Shrinking 10 records to 3 in 3 columns leaves exactly one row.
  TestIconList list;
  // No cell size is set here: a new list starts with cells of 100 pixels, so a width of 300 gives
  // the 3 columns. The tests below that leave out SetCellSize count on the same default.
  list.Resize(300, 400);
  list.SetCount(10);
  list.SetCount(3);
  EXPECT_EQ(list.RowCount(), 1);
}

TEST(BrowserIconListTest, CellRectanglesAndHits) {
  TestIconList list;
  list.SetCellSize(84);
  // 260 / 84 leaves 3 columns of 252 pixels in total and a strip of 8 pixels at the right that
  // belongs to no cell.
  list.Resize(260, 168);  // 3 columns, 2 visible rows
  list.SetCount(10);
  struct Case {
    int index;
    IconRect rect;
  };
  // The column is index % 3 and the row index / 3. Index 4 is column 1 of row 1, hence left 84 and
  // top 84. Index 9 is in row 3 with its top at 252, below the 168 pixel window: neither the
  // rectangle nor the hit test is cut off at the window's height.
  for (const Case& c : {Case{0, {0, 0, 84, 84}}, Case{2, {168, 0, 252, 84}}, Case{4, {84, 84, 168, 168}},
                        Case{9, {0, 252, 84, 336}}}) {
    EXPECT_EQ(list.GetCellRect(c.index), c.rect) << c.index;
    EXPECT_EQ(list.HitTest(c.rect.left + 5, c.rect.top + 5), c.index);
  }
  EXPECT_EQ(list.HitTest(255, 10), -1) << "right of the last column";
  list.SetTopRow(2);
  EXPECT_EQ(list.TopRow(), 2);
  EXPECT_EQ(list.GetCellRect(6), (IconRect{0, 0, 84, 84})) << "relative to the first visible row";
  // With top row 2 the point (90, 90) lies in column 1 of row 3, which is index 3 * 3 + 1 = 10.
  // The records end at 9, so an empty cell of the last row must give -1 and not an index past the
  // end.
  EXPECT_EQ(list.HitTest(90, 90), -1) << "record 10 does not exist";
  // 10 records in 3 columns make 4 rows and 2 of them fit, so the largest top row is 4 - 2 = 2 and
  // a request for 9 is cut to that.
  list.SetTopRow(9);
  EXPECT_EQ(list.TopRow(), 2) << "the last rows fill the window";
}

TEST(BrowserIconListTest, SizePassRepaintsOnlyWhatChanged) {
  TestIconList list;
  list.Resize(300, 200);
  list.SetCount(12);  // 3 columns, 4 rows, a scroll bar
  // The size is the same as before SetCount, so the true result comes from the new binding alone.
  // True stands for a full repaint; false means that at most the rows in DirtyRows need drawing.
  EXPECT_TRUE(list.Resize(300, 200)) << "the first pass after binding draws everything";
  // Painted ends a pass. It is called between the steps so that each Resize is judged by its own
  // change and not by what an earlier pass still had to draw.
  list.Painted();
  EXPECT_FALSE(list.Resize(300, 200)) << "nothing changed";
  EXPECT_TRUE(list.HasVerticalScroll());

  // 320 / 100 is still 3 columns, so no record changes its cell. The height grows from 200 to 300
  // and uncovers row 2 only.
  EXPECT_FALSE(list.Resize(320, 300)) << "same columns: only the exposed rows";
  EXPECT_EQ(list.DirtyRows(), (std::vector<int>{2})) << "the row from 200 to 300";
  list.Painted();
  // 400 / 100 gives 4 columns, which moves records to other cells and turns 12 records into 3
  // rows. The list of dirty rows stays empty because a full repaint already covers them.
  EXPECT_TRUE(list.Resize(400, 300)) << "a fourth column";
  EXPECT_TRUE(list.DirtyRows().empty());
  EXPECT_EQ(list.RowCount(), 3);
  EXPECT_FALSE(list.loads.empty()) << "the visible records are loaded after a full repaint";
  EXPECT_EQ(list.loads.back(), (std::pair<int, int>{0, 11}));
  list.Painted();
  // The columns stay at 4 and the one extra pixel of height shows no further record, so it is the
  // third argument that asks for the full repaint.
  EXPECT_TRUE(list.Resize(400, 301, true)) << "the dock bars changed";
  list.Painted();
  // A zero width is turned away before it is stored: ClientWidth still answers 400, so the layout
  // keeps its 4 columns.
  EXPECT_FALSE(list.Resize(0, 300)) << "a zero size is no pass";
  EXPECT_EQ(list.ClientWidth(), 400);
}

TEST(BrowserIconListTest, NavigationKeysStopAtTheEdges) {
  // 10 records in 3 columns: rows 0-2, 3-5, 6-8, 9.
  struct Case {
    int from;
    int key;
    int to;
    // Whether HandleKey used the key. This is separate from whether the index moved: an arrow at
    // an edge is taken and changes nothing, while 'x' is not taken at all.
    bool taken;
  };
  // Up and Down step by the 3 columns and are dropped when the target does not exist. Down from 8
  // would be 11, so the index stays at 8 and does not slip to the last record; down from 6 is 9,
  // which exists. With no current record, Right starts at 0.
  const Case cases[] = {
      {9, kKeyRight, 9, true}, {8, kKeyDown, 8, true}, {6, kKeyDown, 9, true}, {0, kKeyLeft, 0, true},
      {1, kKeyUp, 1, true},    {4, kKeyUp, 1, true},   {4, kKeyLeft, 3, true}, {2, kKeyEnd, 9, true},
      {7, kKeyHome, 0, true},  {-1, kKeyRight, 0, true}, {5, 'x', 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
    TestIconList list;
    // A height of 1000 shows all four rows, so scrolling has no part in the results.
    list.Resize(300, 1000);
    list.SetCount(10);
    list.SetCurrentIndex(c.from);
    EXPECT_EQ(list.HandleKey(c.key), c.taken);
    EXPECT_EQ(list.CurrentIndex(), c.to);
    if (c.to != c.from) {
      EXPECT_EQ(list.Selection(), std::vector<int>{c.to}) << "the new record alone is selected";
      EXPECT_EQ(list.CurrentKey(), 100 + c.to);
    }
  }
  // On an empty grid End is not taken but Right is, and neither may move the index. A plain step
  // from -1 to 0 would name a record that does not exist.
  TestIconList empty;
  empty.Resize(300, 300);
  empty.SetCount(0);
  EXPECT_FALSE(empty.HandleKey(kKeyEnd));
  EXPECT_EQ(empty.CurrentIndex(), -1);
  EXPECT_TRUE(empty.HandleKey(kKeyRight));
  EXPECT_EQ(empty.CurrentIndex(), -1) << "the current index names a record or is -1";
}

TEST(BrowserIconListTest, PagesScrollAndEndBringsTheLastRowIntoView) {
  TestIconList list;
  list.Resize(300, 200);  // two full rows visible
  list.SetCount(30);      // ten rows
  list.SetCurrentIndex(0);
  // A page is the 2 visible rows, so the top row goes from 0 to 2 and the current index becomes 2
  // * 3 = 6.
  EXPECT_TRUE(list.HandleKey(kKeyPageDown));
  EXPECT_EQ(list.TopRow(), 2);
  EXPECT_EQ(list.CurrentIndex(), 6) << "the first cell of the new top row";
  // Record 29 is in row 9. Ten rows with two visible put the last possible top row at 8, which
  // shows rows 8 and 9.
  EXPECT_TRUE(list.HandleKey(kKeyEnd));
  EXPECT_EQ(list.CurrentIndex(), 29);
  EXPECT_EQ(list.TopRow(), 8);
  // Paging up also lands on the first cell of the new top row, 6 * 3 = 18. The column of record 29
  // is not kept.
  EXPECT_TRUE(list.HandleKey(kKeyPageUp));
  EXPECT_EQ(list.TopRow(), 6);
  EXPECT_EQ(list.CurrentIndex(), 18);

  // 5 records make 2 rows in a window with room for 6, so there is nothing to scroll. The key is
  // still taken, and the current record ends up selected.
  TestIconList short_;
  short_.Resize(300, 600);
  short_.SetCount(5);
  short_.SetCurrentIndex(3);
  EXPECT_TRUE(short_.HandleKey(kKeyPageDown)) << "without a scroll range the current cell stays";
  EXPECT_EQ(short_.CurrentIndex(), 3);
  EXPECT_EQ(short_.Selection(), std::vector<int>{3});
}

TEST(BrowserIconListTest, CurrentRecordIsKeptByKeyAcrossReloads) {
  TestIconList list;
  list.Resize(300, 300);
  list.SetRecords({5, 6, 7, 8});
  list.SetCurrentIndex(2);  // key 7
  // Key 7 was at index 2 and is now at index 1. The index follows the key, so the same record
  // stays current although its position changed.
  list.SetRecords({1, 7, 9});
  EXPECT_EQ(list.CurrentIndex(), 1);
  list.SetRecords({2, 3});
  EXPECT_EQ(list.CurrentIndex(), -1) << "its record is gone";
  EXPECT_EQ(list.CurrentKey(), -1);
  // Key 7 is back, but the reload before found no such record and dropped the remembered key. A
  // lost current record is not picked up again later.
  list.SetRecords({3, 7});
  EXPECT_EQ(list.CurrentIndex(), -1) << "no current record to keep";

  list.SetCurrentIndex(1);
  EXPECT_TRUE(list.IsSelected(1)) << "the current record counts as selected while nothing else is";
  // Only indexes 0 and 1 exist, so 5 is dropped. As soon as there is a real selection, the current
  // record at 1 no longer counts as selected by default.
  list.SetSelection({0, 5});
  EXPECT_TRUE(list.IsSelected(0));
  EXPECT_FALSE(list.IsSelected(1));
  EXPECT_EQ(list.Selection(), std::vector<int>{0}) << "indexes past the end are dropped";
}

TEST(BrowserIconListTest, ThumbnailSizePerCellSize) {
  struct Case {
    int cell, width, height, drawWidth, drawHeight;
  };
  // At cell size 100 the 110 x 80 picture is drawn 101 pixels wide, one more than its cell.
  // ThumbnailOrigin therefore has to cope with negative room, as the first check below shows.
  const Case cases[] = {
      {100, 110, 80, 101, 72}, {84, 110, 80, 80, 57}, {68, 110, 80, 58, 41}, {90, 100, 100, 86, 86},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    CBrowserIconList::ThumbnailDrawSize(c.cell, c.width, c.height, w, h);
    EXPECT_EQ(w, c.drawWidth) << c.cell;
    EXPECT_EQ(h, c.drawHeight) << c.cell;
  }
  int x = 0, y = 0;
  // The room above and below is (100 - 72) / 2 = 14, which is limited to 3, so y is 200 + 3. In
  // the next call (68 - 66) / 2 = 1 is under the limit and is used as it is.
  CBrowserIconList::ThumbnailOrigin({100, 200, 200, 300}, 101, 72, x, y);
  EXPECT_EQ(x, 100) << "(100 - 101) / 2 rounds toward zero";
  EXPECT_EQ(y, 203) << "at most 3 pixels below the top";
  CBrowserIconList::ThumbnailOrigin({0, 0, 68, 68}, 58, 66, x, y);
  EXPECT_EQ(y, 1);
  // The flag decides how far the caption reaches down: it ends 13 pixels above the cell's bottom
  // with it and 4 pixels without.
  EXPECT_EQ(CBrowserIconList::CaptionRect({0, 0, 84, 84}, true).bottom, 71);
  EXPECT_EQ(CBrowserIconList::CaptionRect({0, 0, 84, 84}, false).bottom, 80);
}

// A view that only notes the hints it gets, in order, so that hints.back() is the latest
// broadcast.
class HintView : public CBrowserDocView {
public:
  void OnUpdate(CBrowserDoc*, int hint, void*) override { hints.push_back(hint); }
  std::vector<int> hints;
};

TEST(BrowserIconListTest, IconSizeCommandsTellEveryView) {
  CBrowserDoc doc;
  HintView a, b;
  // The two views are known to the document only, not to the icon view. They can get a hint from
  // the command only if it goes through the document.
  doc.AddView(&a);
  doc.AddView(&b);
  CBrowserIconView view(&doc);
  struct Case {
    UINT command;
    int hint, cell;
  };
  // Each command leads to its hint and the hint to a cell size: large 100, medium 84, small 68.
  // The view also remembers the hint as lastSizeHint.
  for (const Case& c : {Case{kCmdLargeIcons, kHintLargeIcons, 100}, Case{kCmdMediumIcons, kHintMediumIcons, 84},
                        Case{kCmdSmallIcons, kHintSmallIcons, 68}}) {
    EXPECT_TRUE(view.CommandEnabled(c.command));
    EXPECT_TRUE(view.OnCommand(c.command));
    EXPECT_EQ(a.hints.back(), c.hint);
    EXPECT_EQ(b.hints.back(), c.hint);
    EXPECT_EQ(CellSizeForHint(c.hint), c.cell);
    EXPECT_EQ(view.lastSizeHint, c.hint);
  }
  // Commands other than the three sizes are left to another handler, which the false result tells
  // the caller. In the same way CellSizeForHint gives 0 for a hint that is not about sizes.
  EXPECT_FALSE(view.OnCommand(kCmdRefreshDatabase));
  view.iconSizesEnabled = false;
  EXPECT_FALSE(view.CommandEnabled(kCmdLargeIcons));
  EXPECT_EQ(CellSizeForHint(kHintFontStylesLoaded), 0);

  // The font grid over the document's styles.
  CFontStyleList styles;
  // The record is filled before it is added, because std::move hands it to the list and leaves
  // style null.
  auto style = std::make_unique<FontStyleRecord>();
  style->id = 7;
  style->styleName = "News";
  style->availability = FontMissing;
  styles.Add(std::move(style));
  CBrowserFontIconList fonts;
  fonts.Resize(200, 200);
  // The grid is given the address of styles, which is declared before it and so outlives it.
  fonts.SetRecordList(&styles);
  EXPECT_EQ(fonts.RowCount(), 1);
  EXPECT_EQ(fonts.GetCaption(0), "News");
  EXPECT_EQ(fonts.GetItemKey(0), 7);
  EXPECT_FALSE(fonts.IsItemAvailable(0)) << "a missing font is drawn crossed out";
  EXPECT_EQ(fonts.GetThumbnail(0), nullptr);
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// The Morvent slots carry their hot keys as second lines; an empty slot has none, a slot in state 2 is
// crossed out.
TEST(BrowserMorventIconList, SlotsShowTheirHotKeys) {
  CTaviskList fonts;
  for (int i = 0; i < 16; ++i) {
    auto record = std::make_unique<TaviskRecord>();
    // texts[1] is the name shown as the caption. Without it slot 3 counts as empty and loses its
    // hot key line.
    record->texts[1] = i == 3 ? "" : "Font " + std::to_string(i);
    record->state = i == 5 ? 2 : 1;
    fonts.Append(std::move(record));
  }
  CBrowserMorventIconList list;
  list.SetRecordList(&fonts);
  // Slots 0 to 7 show Alt with slot + 1, slots 8 to 15 Alt + Shift with slot - 7. Slot 16 lies
  // beyond the records and gives an empty line.
  const struct {
    int slot;
    const char* line;
  } cases[] = {{0, "Alt + 1"}, {7, "Alt + 8"}, {8, "Alt + Shift + 1"}, {15, "Alt + Shift + 8"}, {3, ""}, {16, ""}};
  for (const auto& c : cases) EXPECT_EQ(list.GetSecondLine(c.slot), c.line) << c.slot;
  EXPECT_EQ(list.GetCaption(0), "Font 0");
  EXPECT_FALSE(list.IsItemAvailable(5));
  EXPECT_TRUE(list.IsItemAvailable(4));
}

// A slot's thumbnail arrives for the current request only and is taken with its longer side 80 pixels.
TEST(BrowserMorventIconList, ThumbnailsOfTheCurrentRequestAreTakenAt80Pixels) {
  CTaviskList fonts;
  for (int i = 0; i < 16; ++i) fonts.Append(std::make_unique<TaviskRecord>());
  CBrowserMorventIconList list;
  list.SetRecordList(&fonts);
  const int generation = list.NextThumbnailGeneration();
  // The entry sits above the low 16 bits and the generation in them: entry 4 with generation 1 is
  // 0x40001. The mask keeps a larger generation from running into the entry's bits.
  const auto param = [](int entry, int generation) { return (LPARAM(entry) << 16) | LPARAM(generation & 0xFFFF); };
  const struct {
    int width, height, thumbWidth, thumbHeight;
  } sizes[] = {{400, 300, 80, 60}, {300, 400, 60, 80}, {40, 20, 80, 40}, {80, 80, 80, 80}};
  for (const auto& c : sizes) {
    CDib picture;
    ASSERT_TRUE(picture.Create(c.width, c.height));
    ASSERT_TRUE(list.OnThumbnailReady(WPARAM(&picture), param(4, generation))) << c.width;
    // Fetched again after each delivery, since every turn delivers a new picture to the same entry
    // under the same generation.
    const CDib* thumbnail = list.GetThumbnail(4);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->Width(), c.thumbWidth) << c.width;
    EXPECT_EQ(thumbnail->Height(), c.thumbHeight) << c.width;
  }
  CDib picture;
  ASSERT_TRUE(picture.Create(10, 10));
  // A stale request, an entry beyond the slots and no picture change nothing.
  list.NextThumbnailGeneration();
  EXPECT_FALSE(list.OnThumbnailReady(WPARAM(&picture), param(5, generation)));
  EXPECT_EQ(list.GetThumbnail(5), nullptr);
  // This call carries the current generation, so the refusal can come only from entry 16. The next
  // call has a good entry and generation but no picture.
  EXPECT_FALSE(list.OnThumbnailReady(WPARAM(&picture), param(16, list.ThumbnailGeneration())));
  EXPECT_FALSE(list.OnThumbnailReady(0, param(5, list.ThumbnailGeneration())));
  EXPECT_EQ(list.GetThumbnail(5), nullptr);
}

// Hot key texts name slots; the font set's notice refills the entries from the slot names.
TEST(BrowserMorventIconList, HotKeysNameSlotsAndNoticesRefillEntries) {
  // The reverse of GetSecondLine: Alt + n is slot n - 1 and Alt + Shift + n is slot n + 7, so Alt
  // + Shift + 5 gives 12. Only a single digit from 1 to 8 counts, which rules out 9 and 55.
  const struct {
    const char* text;
    int slot;
  } keys[] = {{"Alt + 1", 0}, {"Alt + 8", 7}, {"Alt + 9", -1}, {"Alt + Shift + 5", 12}, {"Alt + Shift + 9", -1},
              {"Alt + Shift + 55", -1}, {"Ctrl + 1", -1}, {"", -1}};
  for (const auto& k : keys) EXPECT_EQ(CBrowserMorventIconList::SlotOfHotKey(k.text), k.slot) << k.text;

  CTaviskList entries;
  // Every entry starts with an old name and path, so a slot the notice fails to refill would show
  // up below.
  for (int i = 0; i < 16; ++i) {
    auto record = std::make_unique<TaviskRecord>();
    record->texts[1] = "old.00" + std::to_string(i % 10);
    record->texts[5] = "/fonts/old.00" + std::to_string(i % 10);
    entries.Append(std::move(record));
  }
  CBrowserMorventIconList list;
  list.SetRecordList(&entries);
  // Only the names matter here: a missing file leaves the path as the slot's name.
  testing::ScratchFolder scratch;
  Registry::SetFolder(scratch.Path());
  SaveWarningPref(true);
  CMorventFontSet set;
  set.LoadMorventFontSlot(2, "/other/new.012", false);
  set.LoadMorventFontSlot(3, "bare", false);
  // Undone in reverse order: the preference is reset while the registry still points at the
  // scratch folder.
  SaveWarningPref(false);
  Registry::SetFolder({});
  // The notice writes the file's name to texts[1] and the full path to texts[5]. A slot name
  // without a folder, such as "bare", leaves the path and the hot key line empty, and so the old
  // text of the unloaded slot 0 is cleared as well.
  list.OnFontSetChanged(set);
  EXPECT_EQ(entries.GetAt(2)->texts[1], "new.012");
  EXPECT_EQ(entries.GetAt(2)->texts[5], "/other/new.012");
  EXPECT_EQ(entries.GetAt(3)->texts[5], "");
  EXPECT_EQ(entries.GetAt(0)->texts[1], "");
  EXPECT_EQ(list.GetSecondLine(2), "Alt + 3");
  EXPECT_EQ(list.GetSecondLine(3), "");
}

// A chosen font file fills the current slot and its entry; a malformed file or a cell beyond the
// slots changes nothing.
TEST(BrowserMorventIconList, ChosenFontFileFillsTheCurrentSlot) {
  testing::ScratchFolder scratch;
  Registry::SetFolder(scratch.Path());
  SaveWarningPref(true);
  std::vector<uint8_t> font(136, 0);
  // Writes the highest byte first: 500 becomes 00 00 01 F4. It overwrites bytes that exist
  // already, so the offsets must lie within the 136 bytes made above.
  const auto be32 = [&font](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) font[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
  };
  be32(0, 500);
  be32(4, 136);
  // Copied without a terminator; the zero fill of the vector ends the text.
  std::memcpy(&font[8], "Gen", 3);
  be32(100, 1);
  be32(104, 1);
  be32(108, 1028);
  const uint8_t glyph[12] = {'A', 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  font.insert(font.end(), glyph, glyph + 12);
  std::vector<uint8_t> palette(1028, 0);
  // A marker byte that is looked up again in set.Palette() to show that the palette came from this
  // file.
  palette[3] = 0x3C;
  font.insert(font.end(), palette.begin(), palette.end());
  font.push_back(1);
  const std::string good = (scratch.Path() / "gen.021").string(), bad = (scratch.Path() / "bad.022").string();
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the list reads it.
  std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(font.data()), std::streamsize(font.size()));
  // The same four bytes as the good file's start and nothing after them. The length is given
  // because the text begins with a zero byte.
  std::ofstream(bad, std::ios::binary).write("\0\0\1\xF4", 4);

  CTaviskList entries;
  // One entry more than there are slots, so that cell 16 can be made current and still has no slot
  // to fill.
  for (int i = 0; i < 17; ++i) entries.Append(std::make_unique<TaviskRecord>());
  CBrowserMorventIconList list;
  list.SetRecordList(&entries);
  CMorventFontSet set;
  list.SetCurrentIndex(4);
  // The malformed file is tried while slot 4 is still empty, so the next check shows that nothing
  // of it was kept.
  EXPECT_FALSE(list.OnFontFileChosen(set, bad));
  EXPECT_FALSE(set.SlotHoldsFont(4));
  EXPECT_TRUE(list.OnFontFileChosen(set, good));
  EXPECT_TRUE(set.SlotHoldsFont(4));
  // The face name carries the slot's number counted from 0, while the hot key for the same slot
  // counts from 1 and reads "Alt + 5".
  EXPECT_EQ(set.Fonts().FaceName(4), "Morvent (4) Gen");
  EXPECT_EQ(set.SlotName(4), good);
  EXPECT_EQ(set.Palette()[3], 0x3C);
  EXPECT_EQ(entries.GetAt(4)->texts[1], "gen.021");
  EXPECT_EQ(list.GetSecondLine(4), "Alt + 5");
  list.SetCurrentIndex(16);
  EXPECT_FALSE(list.OnFontFileChosen(set, good));
  EXPECT_EQ(entries.GetAt(16)->texts[5], "");

  // The filled slot's thumbnail is made from its glyph of "A" and comes back under the request's
  // generation; once the entry shows it, a new request makes none.
  struct Posted {
    WPARAM image;
    LPARAM param;
    // Keeps the picture alive. The image field is only its address, and that has to stay valid
    // until OnThumbnailReady is called below.
    ParamBlock picture;
  };
  std::vector<Posted> posted;
  const auto post = [&posted](WPARAM image, LPARAM param, ParamBlock picture) {
    posted.push_back({image, param, std::move(picture)});
  };
  EXPECT_EQ(list.RequestThumbnails(set, post), 1);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].param >> 16, 4);
  EXPECT_EQ(posted[0].param & 0xFFFF, list.ThumbnailGeneration());
  const CDib* made = posted[0].picture.Get<CDib>();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(posted[0].image, reinterpret_cast<WPARAM>(made));
  // The mask leaves out the top byte of the pixel, so only the colour is compared.
  EXPECT_EQ(made->PixelAt(4, made->Height() - 5) & 0xFFFFFF, 0xFFFFFFu) << "the glyph's face pixel";
  EXPECT_EQ(made->PixelAt(0, 0) & 0xFFFFFF, 0x303030u) << "the background";
  ASSERT_TRUE(list.OnThumbnailReady(posted[0].image, posted[0].param));
  EXPECT_NE(list.GetThumbnail(4), nullptr);
  // Although it makes no picture, this request moves the generation on, which is why the reply
  // accepted above is refused on the next line.
  EXPECT_EQ(list.RequestThumbnails(set, post), 0);
  EXPECT_FALSE(list.OnThumbnailReady(posted[0].image, posted[0].param)) << "the earlier request is stale";

  // The menu over a filled slot names its file and font; an entry without a font in the set says so;
  // an empty entry has the commands only; no set, no menu.
  const auto texts = [](const CBrowserPopupMenu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.items) out.push_back(item.separator ? "-" : item.text);
    return out;
  };
  CBrowserPopupMenu filled;
  ASSERT_TRUE(list.BuildMenu(4, &set, filled));
  // Three commands, a separator and four lines of information, which are disabled because they are
  // only there to be read.
  ASSERT_EQ(filled.items.size(), 8u);
  EXPECT_EQ(filled.items[0].id, CBrowserMorventIconList::kCmdBrowseForFonts);
  EXPECT_EQ(filled.items[1].id, CBrowserMorventIconList::kCmdDeleteMorventFont);
  EXPECT_EQ(filled.items[2].id, kCmdCustomFontEditor);
  EXPECT_TRUE(filled.items[3].separator);
  for (size_t i = 4; i < 8; ++i) EXPECT_FALSE(filled.items[i].enabled) << i;
  EXPECT_NE(filled.items[4].text.find(good), std::string::npos);
  EXPECT_NE(filled.items[5].text.find("Morvent (4) Gen"), std::string::npos);
  EXPECT_NE(filled.items[6].text.find("Gen"), std::string::npos);
  // Only the entry is given a path; the set's slot 6 was never loaded, and the menu has to notice
  // the difference.
  entries.GetAt(6)->texts[5] = "/fonts/gone.030";
  CBrowserPopupMenu unloaded;
  ASSERT_TRUE(list.BuildMenu(6, &set, unloaded));
  ASSERT_EQ(unloaded.items.size(), 6u);
  EXPECT_NE(unloaded.items[5].text.find("UNAVAILABLE"), std::string::npos);
  CBrowserPopupMenu empty;
  ASSERT_TRUE(list.BuildMenu(5, &set, empty));
  EXPECT_EQ(texts(empty), (std::vector<std::string>{"&Browse For Fonts...", "&Delete Morvent Font", "&Custom Font Editor"}));
  CBrowserPopupMenu none;
  EXPECT_FALSE(list.BuildMenu(4, nullptr, none));
  EXPECT_FALSE(list.BuildMenu(17, &set, none));
  EXPECT_TRUE(none.items.empty());

  // A slot's drag carries its file's name; clearing the entry leaves the set's slot loaded and the
  // next notice brings the entry back.
  EXPECT_EQ(list.DragNames(4), std::vector<std::string>{good});
  EXPECT_TRUE(list.DragNames(5).empty());
  ASSERT_TRUE(list.ClearEntry(4));
  EXPECT_EQ(entries.GetAt(4)->texts[5], "");
  EXPECT_EQ(list.GetSecondLine(4), "");
  EXPECT_TRUE(set.SlotHoldsFont(4));
  // The set still holds the font, so an empty result shows that the names for a drag come from the
  // entry and not from the set.
  EXPECT_TRUE(list.DragNames(4).empty());
  list.OnFontSetChanged(set);
  EXPECT_EQ(entries.GetAt(4)->texts[5], good);
  SaveWarningPref(false);
  Registry::SetFolder({});
}

}  // namespace
}  // namespace kesto
