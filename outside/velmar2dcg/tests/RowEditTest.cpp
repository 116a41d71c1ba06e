/*
 * Runs row, word and tab edits on a small text and checks the new layout or text, the undo record
 * and the caret. Handlers of the window and calls on its DLObject act on the active region at its
 * caret, so the fixture puts both back before a table case runs. Layout is deferred, so positions
 * are read after UpdateIfNeeded. The last test saves a record once and cuts bytes out of it to get
 * the forms of earlier versions, which must load with defaults for what they lack.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "FakeArchive.h"

namespace {

// Measures the same for any character and style, so widths can be counted: "one two" is 70 pixels,
// "three four" 100, "five" 40, and the rows start at 0, 20 and 40. Extra spacing therefore shows
// directly in a row's width.
class FixedWidthMetrics : public IGlyphMetrics {
public:
  GlyphMetrics Measure(char16_t, const CTextStyle&) override {
    GlyphMetrics m;
    m.advance = m.width = 10;
    m.height = 20;
    m.ascent = 16;
    return m;
  }
};

// A window of three rows with 10-pixel characters; the caret on the middle row.
class RowEdit : public ::testing::Test {
protected:
  void SetUp() override {
    wnd.Create(nullptr, 400, 200);
    dl().Elements().SetFontCache(cache);
    cache->SetMetrics(std::make_shared<FixedWidthMetrics>());
    Reset();
  }
  // Setting the text is an edit with its own undo step. Asking EntryAddedToUndoList takes that
  // report away, so the next report belongs to the edit under test. The undo list itself is not
  // emptied, which is why the tests compare UndoEventIndex with an earlier value.
  void Reset() {
    dl().SetWideText(u"one two\rthree four\rfive");
    (void)dl().EntryAddedToUndoList();
    dl().Active().SetCaret(1, 2);  // inside "three"
  }
  CVelmar2dCGDLObject& dl() { return wnd.DLObject(); }
  CLegacyRowBased& region() { return dl().Active(); }
  // Brings the layout up to date first; without that an edit's effect on m_dX, m_dY or m_dWidth
  // might not show yet.
  const CLegacyRow& Row(int i) {
    region().UpdateIfNeeded();
    return *region().GetRow(i);
  }
  double RowWidth(int i) { return Row(i).m_dWidth; }

  std::shared_ptr<CCALFontCache> cache = std::make_shared<CCALFontCache>();
  CVelmar2dCGWnd wnd;
};

// Every row edit: what it changes, and that it is one undo step which undo takes back whole.
TEST_F(RowEdit, EachEditIsOneUndoStepThatUndoRestores) {
  struct Case {
    const char* name;
    std::function<bool()> edit;
    int code;
    std::function<bool()> changed;
  };
  // A plain shift moves the row by 1 pixel and a super shift by 10; a locked shift takes the rows
  // below along, so row 2 goes from 40 to 41. Squeezing the word changes each of its four inner
  // gaps by 1 pixel, giving 96, and expanding gives 104. The row tab lands at 20 because two
  // 10-pixel characters stand before the caret.
  const Case cases[] = {
      {"shift right", [&] { return wnd.OnShiftRowRight(); }, CVelmar2dCGDLObject::ecShiftRow,
       [&] { return Row(1).m_dX == 1 && Row(0).m_dX == 0; }},
      {"super shift up", [&] { return wnd.OnSuperShiftRowUp(false); }, CVelmar2dCGDLObject::ecShiftRow,
       [&] { return Row(1).m_dY == 20 - 10 && Row(2).m_dY == 40; }},
      {"locked shift down", [&] { return wnd.OnShiftRowDown(true); }, CVelmar2dCGDLObject::ecShiftRow,
       [&] { return Row(1).m_dY == 21 && Row(2).m_dY == 41 && Row(0).m_dY == 0; }},
      {"squeeze row", [&] { return wnd.SqueezeRow(); }, CVelmar2dCGDLObject::ecSqueezeRow,
       [&] { return RowWidth(1) < 100 && RowWidth(0) == 70; }},
      {"expand row", [&] { return wnd.ExpandRow(); }, CVelmar2dCGDLObject::ecExpandRow,
       [&] { return RowWidth(1) > 100; }},
      {"squeeze word", [&] { return wnd.SqueezeWordLeft(); }, CVelmar2dCGDLObject::ecSqueezeWordLeft,
       [&] { return RowWidth(1) == 100 - 4; }},  // the four gaps inside "three"
      {"expand word", [&] { return wnd.SqueezeWordRight(); }, CVelmar2dCGDLObject::ecSqueezeWordRight,
       [&] { return RowWidth(1) == 100 + 4; }},
      {"insert row", [&] { return wnd.OnEditInsertRow(); }, CVelmar2dCGDLObject::ecAddRow,
       [&] { return dl().GetWideText() == u"one two\rthree four\r\rfive" && region().CaretRow() == 2; }},
      {"delete row", [&] { return wnd.OnEditDeleteRow(); }, CVelmar2dCGDLObject::ecDeleteRow,
       [&] { return dl().GetWideText() == u"one two\rfive"; }},
      {"delete to end of row", [&] { return dl().DeleteToEndOfRow(); }, CVelmar2dCGDLObject::ecDelete,
       [&] { return dl().GetWideText() == u"one two\rth\rfive"; }},
      {"tab key", [&] { return wnd.InsertTabKey(); }, CVelmar2dCGDLObject::ecTabKey,
       [&] { return dl().GetWideText() == u"one two\rth\tree four\rfive"; }},
      {"row tab", [&] { return wnd.InsertRowTab(); }, CVelmar2dCGDLObject::ecInsertRowTab,
       [&] { return region().GetParagraph(1)->tabs.size() == 1 && region().GetParagraph(1)->tabs[0].position == 20; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    const std::u16string before = dl().GetWideText();
    const double widthBefore = RowWidth(1);
    const int steps = dl().UndoEventIndex();
    // This must stop the test on failure: with no step of its own to take back, Undo below would
    // undo Reset's text instead.
    ASSERT_TRUE(c.edit());
    EXPECT_TRUE(c.changed());
    EXPECT_TRUE(dl().EntryAddedToUndoList());
    EXPECT_FALSE(dl().EntryAddedToUndoList()) << "reported once";
    EXPECT_EQ(dl().UndoEventIndex(), steps + 1);
    EXPECT_EQ(dl().LastEditCode(), c.code);
    ASSERT_TRUE(dl().Undo());
    EXPECT_EQ(dl().GetWideText(), before);
    EXPECT_EQ(RowWidth(1), widthBefore);
    // Shifts and tabs leave the text as it was, so comparing text alone would miss them. Row 1
    // belongs at 20, one row height down.
    EXPECT_EQ(Row(1).m_dX, 0);
    EXPECT_EQ(Row(1).m_dY, 20);
    EXPECT_TRUE(region().GetParagraph(1)->tabs.empty());
  }
}

// Edits the engine refuses change nothing and leave no undo record to report.
TEST_F(RowEdit, RefusedEditsLeaveNoUndoRecord) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::function<bool()> edit;
  };
  // In the third case index 2 lies between the two spaces, so no word touches the caret. In the
  // last one the field already has its one permitted row. Each setUp runs after Reset and may add
  // undo steps, so the step count is taken after it.
  const Case cases[] = {
      {"delete the only, empty row", [&] { dl().SetWideText(u""); }, [&] { return wnd.OnEditDeleteRow(); }},
      {"delete to end at the row's end", [&] { region().SetCaret(2, 4); }, [&] { return dl().DeleteToEndOfRow(); }},
      {"squeeze a space", [&] { dl().SetWideText(u"a  b"); region().SetCaret(0, 2); }, [&] { return wnd.SqueezeWordLeft(); }},
      {"swap priorities without a priority field", [] {}, [&] { return dl().SwapRowPriorities(true); }},
      {"insert a row into a full template field",
       [&] {
         const int f = dl().AddTemplate(RECT{0, 0, 100, 40}, 1);
         dl().SetActiveTemplate(f);
         dl().Active().m_Settings.m_Lines = 1;
       },
       [&] { return wnd.OnEditInsertRow(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.setUp();
    (void)dl().EntryAddedToUndoList();
    const std::u16string before = dl().GetWideText();
    const int steps = dl().UndoEventIndex();
    EXPECT_FALSE(c.edit());
    EXPECT_FALSE(dl().EntryAddedToUndoList());
    EXPECT_EQ(dl().UndoEventIndex(), steps);
    EXPECT_EQ(dl().GetWideText(), before);
    // Back to the free text, region 0. Reset places the caret through Active(), so a field left
    // active would send the next case's set-up to the wrong region.
    dl().SetActiveTemplate(0);
  }
}

TEST_F(RowEdit, TypingMergedIntoTheLastStepAddsNoEntry) {
  dl().AddWideText(u"a");
  EXPECT_TRUE(dl().EntryAddedToUndoList());
  dl().AddWideText(u"b");
  EXPECT_FALSE(dl().EntryAddedToUndoList()) << "the second key went into the first key's step";
}

TEST_F(RowEdit, TabStopsPlaceTheTextAfterATabAndTheCaretStepsBetweenTabs) {
  dl().SetWideText(u"a\tb\tc");
  region().SetCaret(0, 0);
  const int steps = dl().UndoEventIndex();
  // Stops at 50 and 200 pixels.
  for (int x : {50, 200}) {
    // Written straight into the paragraph, past the edit calls: this records no undo step, and the
    // region has to be told by Invalidate that its layout is stale.
    region().GetParagraph(0)->tabs.push_back(RowTab{x, RowTab::left});
  }
  region().Invalidate();
  region().UpdateIfNeeded();
  const auto& entries = region().Paragraphs()[0].entries;
  // The entries are a, tab, b, tab, c, so index 2 is the b after the first tab and index 4 the c
  // after the second.
  EXPECT_EQ(entries[2].m_Element->GetX0(), 50);
  EXPECT_EQ(entries[4].m_Element->GetX0(), 200);
  EXPECT_TRUE(wnd.OnRowTab());
  EXPECT_EQ(wnd.m_nCurrentTab, 0);
  EXPECT_TRUE(wnd.OnRowTab());
  EXPECT_EQ(wnd.m_nCurrentTab, 1);
  EXPECT_FALSE(wnd.OnRowTab()) << "no tab after the last";
  EXPECT_TRUE(wnd.OnReverseRowTab());
  EXPECT_EQ(wnd.m_nCurrentTab, 0);
  // 198 is 2 pixels from the stop at 200, which is near enough; 125 is 75 pixels from both stops.
  EXPECT_EQ(dl().SelectRowTab(198), 1);
  EXPECT_EQ(dl().SelectRowTab(125), -1) << "between stops, out of reach of both";
  EXPECT_EQ(dl().UndoEventIndex(), steps) << "moving between tabs is no edit";
}

TEST_F(RowEdit, RowPrioritiesSwapWithTheNearestRowThatHasThem) {
  region().GetParagraph(0)->priority[0] = 4;
  region().GetParagraph(1)->priority[0] = 7;
  // False looks down and true looks up from the caret's row 1. Row 2 has no priority, so nothing
  // is swapped; upwards, 7 and 4 change places.
  EXPECT_FALSE(dl().SwapRowPriorities(false)) << "the row below has no priority field";
  EXPECT_TRUE(dl().SwapRowPriorities(true));
  EXPECT_EQ(region().GetParagraph(0)->priority[0], 7);
  EXPECT_EQ(region().GetParagraph(1)->priority[0], 4);
  ASSERT_TRUE(dl().Undo());
  EXPECT_EQ(region().GetParagraph(0)->priority[0], 4);
}

TEST_F(RowEdit, TabColumnSettingsGoToTheLikeTabsOfEveryRow) {
  for (int p : {0, 1, 2}) region().GetParagraph(p)->tabs = {RowTab{40, RowTab::left}, RowTab{80, RowTab::left}};
  region().GetParagraph(1)->tabs[1].alignment = RowTab::right;
  // Tab 1 of paragraph 1 is the one that differs. Its right alignment must reach tab 1 of the
  // other rows, while tab 0 stays left.
  EXPECT_TRUE(wnd.SetAlike(1, 1));
  for (int p : {0, 2}) {
    EXPECT_EQ(region().GetParagraph(p)->tabs[1].alignment, RowTab::right);
    EXPECT_EQ(region().GetParagraph(p)->tabs[0].alignment, RowTab::left);
  }
  EXPECT_FALSE(wnd.SetAlike(1, 1)) << "nothing left to change";
  EXPECT_FALSE(wnd.SetAlike(1, 5));
}

// 0 steps back and 1 steps on. In "three four" the words start at 0 and 6, so the caret goes from
// 7 to 6 and then to 0. The next step back crosses to row 0, where "two" starts at 4, and a step
// on from there returns to the start of row 1.
TEST_F(RowEdit, WordsAndTheCaret) {
  dl().Active().SetCaret(1, 7);  // in "four"
  EXPECT_TRUE(dl().GotoPrevNextWord(0));
  EXPECT_EQ(region().Caret().index, 6);
  EXPECT_TRUE(dl().GotoPrevNextWord(0));
  EXPECT_EQ(region().Caret().index, 0);
  EXPECT_TRUE(dl().GotoPrevNextWord(0));
  EXPECT_EQ(region().Caret().para, 0);
  EXPECT_EQ(region().Caret().index, 4);
  EXPECT_TRUE(dl().GotoPrevNextWord(1));
  EXPECT_EQ(region().Caret().para, 1);
  EXPECT_EQ(region().Caret().index, 0);
}

TEST_F(RowEdit, SelectingTheWordAtAPlace) {
  using Pos = CLegacyRowBased::Pos;
  const struct {
    Pos at;
    const char16_t* word;  // null: no word there
  } cases[] = {
      {{1, 7}, u"four"},   // inside a word
      {{1, 6}, u"four"},   // at its start
      {{1, 5}, u"three"},  // right after a word, before the space
      {{0, 0}, u"one"},
      {{2, 4}, u"five"},   // at the end of the text
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(region().SelectWordAt(c.at)) << c.at.para << "," << c.at.index;
    EXPECT_EQ(dl().GetSelectedText(), std::u16string(c.word)) << c.at.para << "," << c.at.index;
  }
  dl().SetWideText(u"a  b");
  // Drops an old selection first, so that HasSelection below tells about the refused call.
  dl().ClearSelection();
  EXPECT_FALSE(region().SelectWordAt(Pos{0, 2})) << "between two spaces";
  EXPECT_FALSE(dl().HasSelection());
}

// The row fields travel in the engine record; version-1 and version-2 records (without them) still read.
TEST_F(RowEdit, RowFieldsRoundTripAndVersionOneRecordsRead) {
  // One region with one row of two characters keeps the end of the record simple, so the offsets
  // below can be counted back from it. The edits give non-default values: shiftY 1, row spacing -1
  // and 1 extra pixel after "a".
  dl().SetWideText(u"ab");
  region().SetCaret(0, 1);
  wnd.OnShiftRowDown(false);
  wnd.SqueezeRow();
  region().GetParagraph(0)->priority[1] = 2;
  region().GetParagraph(0)->tabs = {RowTab{30, RowTab::centre}};
  dl().Active().SetCaret(0, 1);
  wnd.SqueezeWordRight();
  ByteArchive out;
  wnd.Serialize(out);
  {
    ByteArchive in(out.Bytes());
    CVelmar2dCGWnd b;
    b.Serialize(in);
    EXPECT_EQ(in.Remaining(), 0u);
    const Paragraph& p = b.DLObject().Elements().GetTextRegionPtr(0)->Paragraphs()[0];
    EXPECT_EQ(p.shiftY, 1);
    EXPECT_EQ(p.spacing, -1);
    EXPECT_EQ(p.priority[1], 2);
    ASSERT_EQ(p.tabs.size(), 1u);
    EXPECT_EQ(p.tabs[0].position, 30);
    EXPECT_EQ(p.tabs[0].alignment, RowTab::centre);
    EXPECT_EQ(p.entries[0].m_Spacing, 1);
  }
  std::vector<uint8_t> bytes = out.Bytes();
  // Counted from the end backwards, the record holds the tail, field settings, link, row GUID,
  // colours, row fields (32 bytes with one tab) and the two entries.
  const size_t colours = 2 * 4;                // the row's colours (version 3)
  const size_t rowGuid = 4;                    // the row's empty property GUID text (version 5)
  const size_t link = 3 * 4 + 3 * 4;           // the region's empty link texts, its numbers and switch (version 3)
  const size_t rowFields = 5 * 4 + 4 + 2 * 4;  // shifts, spacing, priorities, tab count, one tab
  const size_t fieldSettings = 3 * 4;          // no default content lines, auto follow, language (version 4)
  const size_t tail = 2;                       // the erase generation
  {
    // The same record as version 4 wrote it: the row has no property GUID text. The older forms below
    // are cut from this one.
    const size_t guidAt = bytes.size() - tail - fieldSettings - link - rowGuid;
    // Changes bytes itself, whereas the later blocks work on copies. It has to run first: their
    // offsets leave out rowGuid.
    bytes.erase(bytes.begin() + guidAt, bytes.begin() + guidAt + rowGuid);
    bytes[0] = 4;
    ByteArchive in(bytes);
    CVelmar2dCGWnd b;
    b.Serialize(in);
    EXPECT_EQ(in.Remaining(), 0u);
    const Paragraph& p = b.DLObject().Elements().GetTextRegionPtr(0)->Paragraphs()[0];
    EXPECT_EQ(p.shiftY, 1);
    EXPECT_TRUE(p.propertyGUID.empty());
  }
  {
    // The same record as version 3 wrote it: the field has no default content, auto follow or language.
    std::vector<uint8_t> v3(bytes.begin(), bytes.end() - tail - fieldSettings);
    // The erase generation ends the record in each version, so it is put back after the 12 bytes
    // before it are dropped.
    v3.insert(v3.end(), bytes.end() - tail, bytes.end());
    v3[0] = 3;
    ByteArchive in(v3);
    CVelmar2dCGWnd b;
    b.Serialize(in);
    EXPECT_EQ(in.Remaining(), 0u);
    const CLegacyRowBased& r = *b.DLObject().Elements().GetTextRegionPtr(0);
    EXPECT_TRUE(r.m_DefaultContent.empty());
    // What the record lacks keeps its default: -1 for auto follow and 0 for the language.
    EXPECT_EQ(r.m_nAutoFollow, -1);
    EXPECT_EQ(r.m_nInputLanguage, 0u);
    EXPECT_EQ(r.Paragraphs()[0].shiftY, 1);
  }
  {
    // The same record as version 2 wrote it: no row colours, no link.
    std::vector<uint8_t> v2(bytes.begin(), bytes.end() - tail - fieldSettings - link - colours);
    v2.insert(v2.end(), bytes.end() - tail, bytes.end());
    v2[0] = 2;
    ByteArchive in(v2);
    CVelmar2dCGWnd b;
    b.Serialize(in);
    EXPECT_EQ(in.Remaining(), 0u);
    const Paragraph& p = b.DLObject().Elements().GetTextRegionPtr(0)->Paragraphs()[0];
    EXPECT_EQ(p.shiftY, 1);
    EXPECT_EQ(p.rowColor, 0);
    // 1 is the record number of a link that was not stored.
    EXPECT_EQ(b.DLObject().Elements().GetTextRegionPtr(0)->m_DBLink.recordNumber, 1);
  }
  // The same record as version 1 wrote it: no entry spacing, no paragraph row fields.
  const size_t fieldsAt = bytes.size() - tail - fieldSettings - link - colours - rowFields;
  // Ends right behind the entries, where the row fields would begin.
  std::vector<uint8_t> v1(bytes.begin(), bytes.begin() + fieldsAt);
  v1.insert(v1.end(), bytes.end() - tail, bytes.end());
  // Entries are kind (1), code (2), style (4), erase tag (2), spacing (2): drop each spacing.
  const size_t entrySize = 11;
  const size_t entriesAt = fieldsAt - 2 * entrySize;
  // Goes from the last entry to the first, so that an erase does not move the bytes still to be
  // dropped. Spacing starts 1 + 2 + 4 + 2 = 9 bytes into an entry: first bytes 20 and 21 from
  // entriesAt go, then 9 and 10.
  for (int e = 1; e >= 0; --e) {
    const size_t spacingAt = entriesAt + size_t(e) * entrySize + 9;
    v1.erase(v1.begin() + spacingAt, v1.begin() + spacingAt + 2);
  }
  v1[0] = 1;
  ByteArchive in(v1);
  CVelmar2dCGWnd c;
  c.Serialize(in);
  EXPECT_EQ(in.Remaining(), 0u);
  const Paragraph& p = c.DLObject().Elements().GetTextRegionPtr(0)->Paragraphs()[0];
  EXPECT_EQ(c.DLObject().GetWideText(), u"ab");
  EXPECT_EQ(p.shiftY, 0);
  EXPECT_FALSE(p.HasPriority());
  EXPECT_TRUE(p.tabs.empty());
  EXPECT_EQ(p.entries[0].m_Spacing, 0);
}

}  // namespace
