// The display-list members the Morvent exchange uses: the free text's rows by id, the caret set on a
// row or before a character (with its style), the element under a point, the next template field,
// and the CAL colours of the program's palette and of styles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/velmar2dcg/CALPalette.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"

namespace {

class TenPixelMetrics : public IGlyphMetrics {
public:
  GlyphMetrics Measure(char16_t, const CTextStyle&) override {
    GlyphMetrics m;
    m.advance = m.width = 10;
    m.height = 20;
    m.ascent = 16;
    return m;
  }
};

class MorventRows : public ::testing::Test {
protected:
  void SetUp() override {
    wnd.Create(nullptr, 400, 200);
    dl().Elements().SetFontCache(cache);
    cache->SetMetrics(std::make_shared<TenPixelMetrics>());
    dl().SetWideText(u"one\rtwo\rthree");
  }
  CVelmar2dCGDLObject& dl() { return wnd.DLObject(); }
  CLegacyRowBased& text() { return *dl().Elements().GetTextRegionPtr(0); }
  void Caret(int& row, int& column) {
    text().UpdateIfNeeded();
    text().GetCaret(row, column);
  }

  std::shared_ptr<CCALFontCache> cache = std::make_shared<CCALFontCache>();
  CVelmar2dCGWnd wnd;
};

TEST_F(MorventRows, RowIdsCountTheFreeTextsRowsFromOne) {
  EXPECT_EQ(dl().GetNumberOfRows(), 3);
  std::vector<int> ids{99};
  EXPECT_EQ(dl().GetAllRowIdx(ids), 3);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
  // A template field's rows are not the free text's.
  const int field = dl().AddTemplate(RECT{200, 10, 390, 190}, 1);
  dl().Elements().GetTextRegionPtr(field)->SetText(u"a\rb\rc\rd");
  dl().SetActiveTemplate(field);
  EXPECT_EQ(dl().GetNumberOfRows(), 3);
}

TEST_F(MorventRows, ElementsWhollyInsideARectangleAreFoundOnTheirRowOnly) {
  // Rows are 20 pixels high and characters 10 wide: row 2 ("two") spans y 20..40, "t" x 0..10.
  const auto inside = dl().Elements().CompletelyWithinRect(RECT{-2, 17, 20, 43}, 2);
  ASSERT_EQ(inside.size(), 2u);  // "t" and "w"; "o" reaches past the right edge
  EXPECT_EQ(inside[0], dl().FindNextRowCharacter(1, 0));
  EXPECT_TRUE(dl().Elements().CompletelyWithinRect(RECT{-2, 17, 20, 43}, 1).empty());  // row 1 lies above
  EXPECT_TRUE(dl().Elements().CompletelyWithinRect(RECT{0, 0, 400, 200}, 4).empty());  // no fourth row
  EXPECT_TRUE(dl().Elements().CompletelyWithinRect(RECT{0, 0, 400, 200}, 0).empty());
}

TEST_F(MorventRows, TheCaretGoesToARowAtAPlaceOrLeavesEverythingForARowItLacks) {
  const ElementPtr w = dl().FindNextRowCharacter(1, 0);
  ASSERT_TRUE(w);
  const int field = dl().AddTemplate(RECT{200, 10, 390, 190}, 1);
  dl().SetActiveTemplate(field);
  // x in the right half of "t" of "two": the caret goes after it.
  ASSERT_TRUE(dl()._SetCaret(2, w->GetX0() + 7));
  EXPECT_FALSE(dl().InTemplate());
  int row = -1, column = -1;
  Caret(row, column);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 1);
  // Past the row's end: after its last character.
  ASSERT_TRUE(dl()._SetCaret(3, 1000));
  Caret(row, column);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 5);
  EXPECT_FALSE(dl()._SetCaret(4, 0));
  EXPECT_FALSE(dl()._SetCaret(0, 0));
  Caret(row, column);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 5);
}

TEST_F(MorventRows, HitElementFindsTheCharacterUnderAPoint) {
  const ElementPtr h = dl().FindNextRowCharacter(2, 0);  // "t" of "three"
  ASSERT_TRUE(h);
  EXPECT_EQ(text().HitElement(h->GetX0() + 1, h->GetY0() + 1), h);
  EXPECT_EQ(text().HitElement(h->GetX0() + h->GetWidth() - 0.5, h->GetY0() + h->GetHeight() - 0.5), h);
  const ElementPtr next = text().HitElement(h->GetX0() + h->GetWidth(), h->GetY0() + 1);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->GetCode(), u'h');
  EXPECT_EQ(text().HitElement(-50, -50), nullptr);
  EXPECT_EQ(text().HitElement(h->GetX0() + 1, 10000), nullptr);
}

TEST_F(MorventRows, SetPropertiesPutsTheCaretBeforeACharacterOfAnyRegionAndTakesItsStyle) {
  const int field = dl().AddTemplate(RECT{200, 10, 390, 190}, 1);
  LOGFONTA bold = dl().GetFont();
  bold.lfWeight = 700;
  dl().SetActiveTemplate(field);
  dl().SetFont(bold);
  dl().AddWideText(u"xy");
  dl().SetActiveTemplate(0);
  LOGFONTA plain = dl().GetFont();
  ASSERT_NE(plain.lfWeight, 700);

  CLegacyRowBased& f = *dl().Elements().GetTextRegionPtr(field);
  f.UpdateIfNeeded();
  const ElementPtr y = f.GetRow(0)->Entries()[1].m_Element;
  ASSERT_TRUE(y);
  ASSERT_TRUE(dl()._SetProperties(y));
  EXPECT_EQ(dl().ActiveTemplate(), &f);
  EXPECT_EQ(dl().GetFont().lfWeight, 700);
  int row = -1, column = -1;
  f.GetCaret(row, column);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 1);

  // An element the text does not hold (a copy made elsewhere) changes nothing.
  const ElementPtr stranger = std::make_shared<CMyCharObj>(u'q', 9999, y->GetStyle());
  EXPECT_FALSE(dl()._SetProperties(stranger));
  EXPECT_FALSE(dl()._SetProperties(nullptr));
  EXPECT_EQ(dl().ActiveTemplate(), &f);
}

TEST_F(MorventRows, TheNextTemplateFieldCanBeChosenOnce) {
  const int first = dl().AddTemplate(RECT{10, 10, 100, 50}, 1);
  const int second = dl().AddTemplate(RECT{10, 60, 100, 100}, 2);
  const int third = dl().AddTemplate(RECT{10, 110, 100, 150}, 3);
  dl().SetActiveTemplate(first);
  ASSERT_TRUE(dl().SetNextLegacyFld(third));
  ASSERT_TRUE(dl().NextTemplate());
  EXPECT_EQ(dl().ActiveTemplate(), dl().Elements().GetTextRegionPtr(third));
  // Taken once: the next step goes on in order (wrapping round).
  ASSERT_TRUE(dl().NextTemplate());
  EXPECT_EQ(dl().ActiveTemplate(), dl().Elements().GetTextRegionPtr(first));
  EXPECT_FALSE(dl().SetNextLegacyFld(0));
  EXPECT_FALSE(dl().SetNextLegacyFld(4));
  ASSERT_TRUE(dl().NextTemplate());
  EXPECT_EQ(dl().ActiveTemplate(), dl().Elements().GetTextRegionPtr(second));
}

TEST(CALColours, TheProgramPaletteHasEightSlotsWithFaceEdgeAndOpacity) {
  CCALPalette palette;
  // Red, magenta, blue, cyan, yellow, green, white, black.
  const COLORREF faces[8] = {0x0000FF, 0xFF00FF, 0xFF0000, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFFFFFF, 0x000000};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(palette.FaceColor(i), faces[i]) << i;
  EXPECT_EQ(palette.EdgeColor(7), COLORREF(0xFFFFFF));
  ASSERT_TRUE(palette.SetFaceColor(3, 0xFF123456, 300));
  EXPECT_EQ(palette.FaceColor(3), COLORREF(0x123456));
  EXPECT_EQ(palette.Opacity(3), 255);
  ASSERT_TRUE(palette.SetEdgeColor(3, 0x00ABCDEF));
  EXPECT_EQ(palette.EdgeColor(3), COLORREF(0xABCDEF));
  EXPECT_FALSE(palette.SetFaceColor(8, 1));
  EXPECT_FALSE(palette.SetEdgeColor(-1, 1));
  EXPECT_EQ(palette.FaceColor(8), COLORREF(0));
}

TEST(CALColours, AStylesCALColourIsItsFaceAndWhetherTheFaceIsSolid) {
  CCALColorCache cache;
  LOGFONTA font{};
  EFFPAR solid;
  solid.m_FaceColor = 0x00336699;
  solid.m_NumEdges = 1;
  solid.m_EdgeColor[0] = 0x00010203;
  solid.m_Transparency = 0;
  EFFPAR ramp = solid;
  ramp.m_HasRamp[0] = 1;
  EFFPAR textured = solid;
  textured.m_HasTexture[0] = 1;
  const StylePtr a = CTextStyle::Make(font, solid), b = CTextStyle::Make(font, ramp), c = CTextStyle::Make(font, textured);
  const CALColor ca = cache.GetCALColor(a);
  EXPECT_EQ(ca.face, COLORREF(0x336699));
  EXPECT_EQ(ca.gradient, 0);
  EXPECT_EQ(ca.edge, COLORREF(0x010203));
  EXPECT_EQ(ca.opacity, 255);
  EXPECT_NE(cache.GetCALColor(b).gradient, 0);
  EXPECT_NE(cache.GetCALColor(c).gradient, 0);
  EXPECT_EQ(cache.Size(), 3u);
  // Asked again: the cached colour; an element gives its style's colour.
  EXPECT_EQ(cache.GetCALColor(a).face, COLORREF(0x336699));
  EXPECT_EQ(cache.Size(), 3u);
  CMyCharObj character(u'A', 1, b);
  EXPECT_NE(cache.GetCALColor(character).gradient, 0);
  EXPECT_EQ(cache.GetCALColor(StylePtr{}).face, COLORREF(0));
}

}  // namespace
