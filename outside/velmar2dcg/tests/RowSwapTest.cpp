/*
 * Swaps the caret's row with a neighbour through SwapRows and checks the text, the caret and the
 * undo record. The fixture lays out three rows with fixed glyph sizes; a test places the caret,
 * swaps, and reads the caret's row back once the layout is up to date. A swap with no neighbour on
 * that side must return false and change nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/velmar2dcg/Velmar2dCGWnd.h"

namespace {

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

class RowSwap : public ::testing::Test {
protected:
  void SetUp() override {
    wnd.Create(nullptr, 400, 200);
    wnd.DLObject().Elements().SetFontCache(cache);
    cache->SetMetrics(std::make_shared<FixedWidthMetrics>());
    dl().SetWideText(u"one\rtwo\rthree");
  }
  CVelmar2dCGDLObject& dl() { return wnd.DLObject(); }
  void CaretToRow(int row) { dl().Active().SetCaret(row, 1); }
  // The layout is brought up to date before the caret is turned into a row and column.
  int CaretRow() {
    int row = -1, column = -1;
    dl().Active().UpdateIfNeeded();
    dl().Active().GetCaret(row, column);
    return row;
  }

  std::shared_ptr<CCALFontCache> cache = std::make_shared<CCALFontCache>();
  CVelmar2dCGWnd wnd;
};

// A positive count moves the row up and a negative one down; 0 is refused. The text is set anew
// for each case, so the swaps do not add up.
TEST_F(RowSwap, SwapsWithNeighbourAndCaretFollows) {
  struct Case {
    int caretRow, rows;
    bool changed;
    std::u16string text;
    int caretAfter;
  };
  const Case cases[] = {
      {1, 1, true, u"two\rone\rthree", 0},    // up
      {1, -1, true, u"one\rthree\rtwo", 2},   // down
      {0, 1, false, u"one\rtwo\rthree", 0},   // nothing above the first row
      {2, -1, false, u"one\rtwo\rthree", 2},  // nothing below the last row
      {1, 0, false, u"one\rtwo\rthree", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "caret row " << c.caretRow << " rows " << c.rows);
    dl().SetWideText(u"one\rtwo\rthree");
    CaretToRow(c.caretRow);
    EXPECT_EQ(dl().SwapRows(c.rows), c.changed);
    EXPECT_EQ(dl().GetWideText(), c.text);
    EXPECT_EQ(CaretRow(), c.caretAfter);
  }
}

TEST_F(RowSwap, SwapIsOneUndoStep) {
  CaretToRow(2);
  // Moves "three" up from row 2 past "two".
  ASSERT_TRUE(dl().SwapRows(1));
  EXPECT_EQ(dl().GetWideText(), u"one\rthree\rtwo");
  EXPECT_EQ(dl().LastEditCode(), CVelmar2dCGDLObject::ecSwapRows);
  ASSERT_TRUE(dl().Undo());
  EXPECT_EQ(dl().GetWideText(), u"one\rtwo\rthree");
}

TEST_F(RowSwap, RefusedSwapRecordsNoUndo) {
  CaretToRow(0);
  const int before = dl().UndoEventIndex();
  EXPECT_FALSE(dl().SwapRows(1));
  EXPECT_EQ(dl().UndoEventIndex(), before);
}

}  // namespace
