#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "outside/velmar2dcg/WordManager.h"

namespace {

// Glyph measures that make positions easy to read: every character 10 pixels, rows 20 high.
class FixedMetrics : public IGlyphMetrics {
public:
  GlyphMetrics Measure(char16_t code, const CTextStyle& style) override {
    GlyphMetrics m;
    m.advance = code == u' ' && style.m_Eff.m_SpaceWidth > 0 ? style.m_Eff.m_SpaceWidth : 10;
    m.width = m.advance;
    m.height = 20;
    m.ascent = 16;
    return m;
  }
};

class TextModel : public ::testing::Test {
protected:
  void SetUp() override {
    wnd.Create(nullptr, 100, 200);
    wnd.DLObject().Elements().SetFontCache(cache);
    cache->SetMetrics(std::make_shared<FixedMetrics>());
  }
  CVelmar2dCGDLObject& dl() { return wnd.DLObject(); }
  CLegacyRowBased& text() { return dl().Active(); }
  std::vector<std::u16string> Rows() {
    std::vector<std::u16string> out;
    for (int i = 0; i < dl().RowCount(); ++i) {
      std::u16string s;
      dl().GetRow(i)->get_wide_text(s);
      out.push_back(s);
    }
    return out;
  }
  double XOf(int row, int column) {
    text().UpdateIfNeeded();
    auto r = dl().GetRow(row);
    return r->Elements()[column]->GetX0();
  }

  std::shared_ptr<CCALFontCache> cache = std::make_shared<CCALFontCache>();
  CVelmar2dCGWnd wnd;
};

TEST_F(TextModel, SinkTextBecomesRows) {
  dl().AddWideText(u"Hello\r\tWorld\r");
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Hello", u"\tWorld", u""}));
  EXPECT_EQ(dl().GetWideText(), u"Hello\r\tWorld\r");
  // The tab runs to the next stop; rows stack by their height.
  CMyElementOL::M_nTabSpacing = 80;
  EXPECT_DOUBLE_EQ(XOf(1, 1), 80.0);
  EXPECT_DOUBLE_EQ(text().GetRow(1)->m_dY, 20.0);
  int row, col;
  text().GetCaret(row, col);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 0);
}

TEST_F(TextModel, SetTextReplacesAllOrOneRow) {
  dl().SetWideText(u"one\rtwo\rthree");
  dl().SetWideText(u"2", 1);
  EXPECT_EQ(dl().GetWideText(), u"one\r2\rthree");
  dl().SetWideText(u"four", 9);  // past the end: a new row at the end
  EXPECT_EQ(dl().GetWideText(), u"one\r2\rthree\rfour");
  dl().SetText("caf\xE9 \x80");  // Windows-1252
  EXPECT_EQ(dl().GetWideText(), u"caf\u00E9 \u20AC");
  ASSERT_TRUE(dl().Undo());
  EXPECT_EQ(dl().GetWideText(), u"one\r2\rthree\rfour");
}

TEST_F(TextModel, JustificationPlacesRows) {
  struct Case { int justification; double firstX; };
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 35}, Case{3, 70}}) {
    SCOPED_TRACE(c.justification);
    dl().SetWideText(u"abc");
    dl().RowJustifyEx(c.justification, 0);
    EXPECT_DOUBLE_EQ(XOf(0, 0), c.firstX);
  }
}

TEST_F(TextModel, WordWrapBreaksAtSpacesAndJustifiesWrappedRows) {
  text().SetWordWrap(true);
  dl().SetWideText(u"aaa bbb ccc dddddddddddd");
  // 100 pixels hold ten characters; the over-long word is broken where it no longer fits.
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"aaa bbb ", u"ccc ", u"dddddddddd", u"dd"}));
  EXPECT_TRUE(text().GetRow(0)->IsSoftBreak());
  EXPECT_FALSE(text().GetRow(3)->IsSoftBreak());
  EXPECT_EQ(dl().GetWideText(), u"aaa bbb ccc dddddddddddd");  // wrapping does not change the text
  dl().RowJustifyEx(4, 0);
  // Justified: the first row's one inner space takes the slack (100 - 70), the last row stays left.
  EXPECT_DOUBLE_EQ(XOf(0, 4), 70.0);  // b at 40 plus the whole slack of 30 pixels
  EXPECT_DOUBLE_EQ(XOf(3, 0), 0.0);
}

TEST_F(TextModel, SizeToFitShrinksInsteadOfWrapping) {
  text().SetWordWrap(true);
  text().SetSizeToFit(true);
  EXPECT_FALSE(text().m_Settings.m_bWordWrap);
  dl().SetWideText(u"0123456789ABCDEFGHIJ");
  ASSERT_EQ(dl().RowCount(), 1);
  EXPECT_DOUBLE_EQ(text().GetRow(0)->GetScalingValue(), 0.5);
  EXPECT_DOUBLE_EQ(XOf(0, 19), 95.0);
  EXPECT_TRUE(dl().Elements().CompletelyWithinRect(RECT{0, 0, 100, 200}));
}

TEST_F(TextModel, CaretSelectionAndKeys) {
  dl().AddWideText(u"abcd\refgh");
  wnd.OnKeyDown(CVelmar2dCGWnd::kHome, false, true);  // ctrl+home: text start
  wnd.OnKeyDown(CVelmar2dCGWnd::kRight, false, false);
  wnd.OnKeyDown(CVelmar2dCGWnd::kDown, true, false);  // shift+down keeps the column and selects
  EXPECT_EQ(dl().GetSelectedText(), u"bcd\re");
  wnd.OnChar2DCG(u'X', 1, 0);  // typing replaces the selection
  EXPECT_EQ(dl().GetWideText(), u"aXfgh");
  wnd.OnChar2DCG(CVelmar2dCGWnd::kBack, 2, 0);
  EXPECT_EQ(dl().GetWideText(), u"fgh");
  wnd.OnKeyDown(CVelmar2dCGWnd::kEnd, false, false);
  wnd.OnKeyDown(CVelmar2dCGWnd::kInsert, false, false);  // overwrite mode
  wnd.OnKeyDown(CVelmar2dCGWnd::kHome, false, false);
  dl().AddWideText(u"FG");
  EXPECT_EQ(dl().GetWideText(), u"FGh");
  dl().SelAll();
  EXPECT_TRUE(wnd.OnEditCopy());
  EXPECT_EQ(CVelmar2dCGWnd::Clipboard(), u"FGh");
}

TEST_F(TextModel, UndoAndRedoStepThroughEdits) {
  dl().AddWideText(u"a");
  dl().AddWideText(u"b");  // single characters typed on go into one step
  dl().AddWideText(u" pasted");
  dl().SelAll();
  dl().Delete();
  EXPECT_EQ(dl().GetWideText(), u"");
  ASSERT_TRUE(dl().Undo());
  EXPECT_EQ(dl().GetWideText(), u"ab pasted");
  ASSERT_TRUE(dl().Undo());
  EXPECT_EQ(dl().GetWideText(), u"ab");
  ASSERT_TRUE(dl().Undo());
  EXPECT_EQ(dl().GetWideText(), u"");
  EXPECT_FALSE(dl().Undo());
  ASSERT_TRUE(dl().Redo());
  ASSERT_TRUE(dl().Redo());
  EXPECT_EQ(dl().GetWideText(), u"ab pasted");
  EXPECT_EQ(dl().UndoEventIndex(), 2);
  dl().AddWideText(u"!");  // a new edit drops the steps that could be redone
  EXPECT_FALSE(dl().Redo());
  dl().DeleteUndoEvent();
  EXPECT_EQ(dl().UndoEventIndex(), 2);
}

TEST_F(TextModel, FindReportsMoreOrLast) {
  dl().SetWideText(u"Cat cat\rconcat cat");
  struct Step { bool matchCase, wholeWord; std::vector<int> reports; };
  const Step steps[] = {
      {false, false, {1, 1, 1, 2, 0}},
      {true, false, {1, 1, 2, 0}},
      {false, true, {1, 1, 2, 0}},
      {true, true, {1, 2, 0}},
  };
  for (const Step& s : steps) {
    CVelmar2dCGDLObject::SearchPos pos;
    std::vector<int> got;
    int r;
    do {
      r = dl().Find(u"cat", pos, s.matchCase, s.wholeWord);
      got.push_back(r);
    } while (r != 0 && got.size() < 10);
    EXPECT_EQ(got, s.reports) << s.matchCase << s.wholeWord;
  }
  CVelmar2dCGDLObject::SearchPos pos;
  EXPECT_EQ(dl().Find(u"CAT", pos, false, false), 1);
  EXPECT_EQ(dl().GetSelectedText(), u"Cat");
}

TEST_F(TextModel, ReplaceReportsAndReplaceAllCounts) {
  dl().SetWideText(u"one two one\rone");
  CVelmar2dCGDLObject::SearchPos pos;
  std::vector<int> got;
  for (int i = 0; i < 7; ++i) got.push_back(dl().Replace(u"one", u"1", pos, true, false));
  // Select, replace (more follow), replace, replace the last; then nothing.
  EXPECT_EQ(got, (std::vector<int>{1, 3, 3, 4, 0, 0, 0}));
  EXPECT_EQ(dl().GetWideText(), u"1 two 1\r1");
  EXPECT_EQ(dl().ReplaceAll(u"1", u"uno", true, false), 3);
  EXPECT_EQ(dl().GetWideText(), u"uno two uno\runo");
  EXPECT_EQ(dl().ReplaceAll(u"zzz", u"y", true, false), 0);
  ASSERT_TRUE(dl().Undo());
  EXPECT_EQ(dl().GetWideText(), u"1 two 1\r1");
}

// Hebrew words are found and replaced as they read, although their rows hold them turned round; a
// replacement that holds the word it replaces is not replaced again.
TEST_F(TextModel, RightToLeftWordsAreFoundAndReplacedAsTheyRead) {
  dl().SetWideText(u"\u05D0\u05D1 x \u05D0\u05D1");  // each word turned round in the row
  CVelmar2dCGDLObject::SearchPos pos;
  EXPECT_EQ(dl().Find(u"\u05D0\u05D1", pos, true, false), 1);
  EXPECT_EQ(dl().ReplaceAll(u"\u05D0", u"\u05D0\u05D0", true, false), 2);
  EXPECT_EQ(dl().GetWideText(), u"\u05D1\u05D0\u05D0 x \u05D1\u05D0\u05D0");
}

TEST_F(TextModel, TemplateFieldsTakeTypingAndTabBetweenThem) {
  dl().SetWideText(u"free");
  const int a = dl().AddTemplate(RECT{0, 0, 50, 20}, 1);
  const int b = dl().AddTemplate(RECT{0, 40, 60, 60}, 2);
  dl().SetActiveTemplate(a);
  wnd.OnChar2DCG(u'A', 1, 0);
  wnd.OnChar2DCG(CVelmar2dCGWnd::kTab, 1, 0);
  EXPECT_EQ(dl().ActiveTemplate(), dl().Elements().GetTextRegionPtr(b));
  wnd.OnChar2DCG(u'B', 1, 0);
  EXPECT_EQ(dl().Elements().GetTextRegionPtr(a)->GetText(), u"A");
  EXPECT_EQ(dl().Elements().GetTextRegionPtr(b)->GetText(), u"B");
  EXPECT_EQ(dl().GetWideText(), u"free");
  wnd.OnChar2DCG(CVelmar2dCGWnd::kTab, 1, 0);
  EXPECT_EQ(dl().ActiveTemplate(), dl().Elements().GetTextRegionPtr(a));  // wraps round

  dl().SelectTemplate(a, true);
  dl().SelectTemplate(b, true);
  dl().Elements().GetTextRegionPtr(b)->ResizeWindow(RECT{10, 40, 70, 60});
  dl().AlignTemplatesLeft();
  EXPECT_EQ(dl().Elements().GetTextRegionPtr(b)->GetRect().left, 0);
  dl().ResizeTemplatesWidth(15);
  EXPECT_EQ(dl().Elements().GetTextRegionPtr(a)->GetRect().right, 65);

  // A numeric field drops letters; a capitals field raises them.
  CLegacyRowBased& field = *dl().Elements().GetTextRegionPtr(a);
  field.m_Settings.m_bNumericOnly = true;
  field.SetText(u"12ab:30");
  EXPECT_EQ(field.GetText(), u"12:30");
  field.m_Settings.m_bNumericOnly = false;
  field.m_Settings.m_bCapitalsOnly = true;
  field.SetText(u"news");
  EXPECT_EQ(field.GetText(), u"NEWS");
}

TEST_F(TextModel, StyleCallsChangeTheRightText) {
  LOGFONTA bold = text().DefaultStyle()->m_Font;
  bold.lfWeight = 700;
  dl().AddWideText(u"ab");
  dl().SetFont(bold);
  dl().AddWideText(u"cd");
  EXPECT_EQ(text().GetCharacter(1)->GetStyle()->m_Font.lfWeight, 400);
  EXPECT_EQ(text().GetCharacter(2)->GetStyle()->m_Font.lfWeight, 700);
  // A row copy changes its row in the text, and stays harmless once the text is gone.
  EFFPAR red;
  red.m_FaceColor = RGB(255, 0, 0);
  auto row = dl().GetRow(0);
  ASSERT_TRUE(row->ChangeFont(bold, red));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(text().GetCharacter(i)->GetStyle()->m_Eff.m_FaceColor, RGB(255, 0, 0));
  LOGFONTA f;
  EFFPAR e;
  ASSERT_TRUE(CMyDisplayData::GetFontEffect(*text().GetCharacter(0), f, e));
  EXPECT_EQ(e.m_FaceColor, RGB(255, 0, 0));
  // Undoing the font change restores the old styles.
  dl().SelAll();
  dl().SetFontEffectData(bold, EFFPAR{});
  ASSERT_TRUE(dl().Undo());
  EXPECT_EQ(text().GetCharacter(0)->GetStyle()->m_Eff.m_FaceColor, RGB(255, 0, 0));
}

TEST_F(TextModel, TemplatesBecomePlainTextAndUndoGivesTheFieldsBack) {
  dl().SetWideText(u"free");
  const int a = dl().AddTemplate(RECT{0, 0, 50, 20}, 7);
  const int b = dl().AddTemplate(RECT{0, 40, 60, 60}, 8);
  const int empty = dl().AddTemplate(RECT{0, 70, 60, 90}, 9);
  CLegacyRowBased* fieldA = dl().Elements().GetTextRegionPtr(a);
  CLegacyRowBased* fieldB = dl().Elements().GetTextRegionPtr(b);
  fieldA->SetText(u"Anna\rSmith");
  fieldB->SetText(u"Reporter");
  fieldB->m_Settings.m_bAllowRemote = false;
  dl().SetActiveTemplate(b);
  dl().SelectTemplate(a, true);
  (void)empty;

  ASSERT_TRUE(dl().ConvertTemplatesToFreeForm());
  EXPECT_EQ(dl().TemplateCount(), 0);
  EXPECT_FALSE(dl().InTemplate());
  EXPECT_TRUE(dl().SelectedTemplates().empty());
  // Every character stays, the fields' rows after the free text; the empty field adds no row.
  EXPECT_EQ(dl().GetWideText(), u"free\rAnna\rSmith\rReporter");
  EXPECT_TRUE(dl().EntryAddedToUndoList());
  EXPECT_EQ(dl().LastEditCode(), CVelmar2dCGDLObject::ecTemplatesToText);
  EXPECT_FALSE(dl().ConvertTemplatesToFreeForm()) << "nothing left to convert";

  ASSERT_TRUE(dl().Undo());
  ASSERT_EQ(dl().TemplateCount(), 3);
  EXPECT_EQ(dl().Elements().GetTextRegionPtr(a), fieldA) << "the same fields come back";
  EXPECT_EQ(fieldA->GetText(), u"Anna\rSmith");
  EXPECT_EQ(fieldA->m_nNumber, 7);
  EXPECT_EQ(fieldB->GetText(), u"Reporter");
  EXPECT_FALSE(fieldB->m_Settings.m_bAllowRemote);
  EXPECT_EQ(fieldB->GetRect().top, 40);
  EXPECT_EQ(dl().GetWideText(), u"free");

  ASSERT_TRUE(dl().Redo());
  EXPECT_EQ(dl().TemplateCount(), 0);
  EXPECT_EQ(dl().GetWideText(), u"free\rAnna\rSmith\rReporter");
}

TEST_F(TextModel, TemplatesIntoAnEmptyWindowLeaveNoBlankFirstRow) {
  const int a = dl().AddTemplate(RECT{0, 0, 50, 20}, 1);
  dl().Elements().GetTextRegionPtr(a)->SetText(u"Only");
  ASSERT_TRUE(dl().ConvertTemplatesToFreeForm());
  EXPECT_EQ(dl().GetWideText(), u"Only");
  // Typing goes on in the free text.
  wnd.OnChar2DCG(u'!', 1, 0);
  EXPECT_EQ(dl().TemplateCount(), 0);
}

TEST_F(TextModel, EraseKeepsEntriesSoTheEraseCanBeUndone) {
  const int field = dl().AddTemplate(RECT{0, 0, 100, 40}, 1);
  CLegacyRowBased& r = *dl().Elements().GetTextRegionPtr(field);
  r.SetText(u"ab\rcd");
  CMyElementOL& ol = dl().Elements();
  EXPECT_EQ(dl().EraseAllText(), 4);
  EXPECT_EQ(ol.m_wEraseGeneration, 1);
  EXPECT_EQ(r.GetText(), u"\r");
  r.UpdateIfNeeded();
  EXPECT_EQ(r.GetRow(0)->Entries().size(), 2u);  // still there, tagged
  EXPECT_EQ(r.GetRow(0)->Entries()[0].m_EraseTag, 1);
  --ol.m_wEraseGeneration;  // undo of the erase
  r.Invalidate();
  EXPECT_EQ(r.GetText(), u"ab\rcd");
  ++ol.m_wEraseGeneration;  // redo: remove the tagged entries for good
  r.UpdateIfNeeded();
  CLegacyRow* row = r.GetRow(0);
  EXPECT_EQ(row->BackSpaceRowEntry(1, 0, 2, 0), 1);
  EXPECT_EQ(r.GetRow(0)->Entries().size(), 1u);
  // An entry given back by its element reference returns to its place.
  CLegacyRowEntry back;
  back.m_ElementRef = r.GetRow(1)->Entries()[0].m_ElementRef;
  r.GetRow(0)->InsertEntry(back, 1);
  --ol.m_wEraseGeneration;
  r.Invalidate();
  EXPECT_EQ(r.GetText(), u"ac\rcd");  // the same element now stands in both rows
}

TEST_F(TextModel, PicturesAreElementsOfTheText) {
  int object = 0;
  dl().AddWideText(u"a");
  const uint32_t id = dl().AddBmp(CMyElementObj::kImage, &object, 30, 40, "logo.png");
  dl().AddWideText(u"b");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(dl().AddBmp(5, &object, 1, 1), 0u);  // not a picture kind
  ElementPtr e = dl().Elements().FindAnimatedElement(id);
  ASSERT_NE(e, nullptr);
  text().UpdateIfNeeded();
  EXPECT_DOUBLE_EQ(e->GetX0(), 10.0);
  EXPECT_DOUBLE_EQ(e->GetWidth(), 30.0);
  EXPECT_DOUBLE_EQ(text().GetRow(0)->m_dHeight, 44.0);  // the picture stands on the baseline
  EXPECT_EQ(static_cast<CLegacy2DElement&>(*e).GetObject(), &object);
  EXPECT_EQ(dl().FindNextRowCharacter(0, 45), dl().GetRow(0)->Elements()[2]);
}

TEST_F(TextModel, CopyToFileWritesUtf8) {
  dl().AddWideText(u"\u05D0b\rc");
  dl().SelAll();
  const std::string path = ::testing::TempDir() + "/velmar_copy.txt";
  ASSERT_TRUE(wnd.OnEditCopy(path));
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "\xD7\x90" "b\r\nc");
  std::remove(path.c_str());
}

TEST(EngineWindow, ControlIdsCountFromTheFirstAndWindowsStayHidden) {
  CVelmar2dCGWnd a, b;
  ASSERT_TRUE(a.Create(nullptr, 720, 576));
  ASSERT_TRUE(b.Create(nullptr, 10, 10));
  EXPECT_GE(a.m_nControlId, CVelmar2dCGWnd::kFirstControlId);
  EXPECT_EQ(b.m_nControlId, a.m_nControlId + 1);
  EXPECT_FALSE(a.Create(nullptr, 1, 1));
  EXPECT_FALSE(a.m_bVisible);
  EXPECT_EQ(a.m_rcTextArea.right, 720);
  EXPECT_EQ(a.m_rcTextArea.bottom, 576);
}

TEST(EngineWindow, BackgroundsGoToTheWindowOrTheActiveField) {
  CVelmar2dCGWnd w;
  w.Create(nullptr, 100, 100);
  int bkg = 0, fieldBkg = 0;
  EXPECT_TRUE(w.SetBKG(&bkg, CVelmar2dCGWnd::bkgColour));
  EXPECT_EQ(w.m_pBkgObject, &bkg);
  EXPECT_EQ(w.m_nBkgMode, CVelmar2dCGWnd::bkgColour);
  w.m_bTemplateBkg = true;
  EXPECT_FALSE(w.SetBKG(&fieldBkg));  // no field yet
  w.DLObject().AddTemplate(RECT{0, 0, 10, 10}, 1);
  EXPECT_TRUE(w.SetBKG(&fieldBkg));
  EXPECT_EQ(w.GetActiveTemplateBKG(), &fieldBkg);
  EXPECT_EQ(w.m_pBkgObject, &bkg);
}

}  // namespace

namespace {

// Look-ups by index and the reading order: entries across laid-out rows, the row of an element, and
// right-to-left runs read from a row's end.
TEST_F(TextModel, EntriesByIndexRowsOfElementsAndReadingOrder) {
  text().SetText(u"ab\rcd");
  ElementPtr c = text().GetEntryElement(2);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->GetCode(), u'c');
  EXPECT_FALSE(text().GetEntryElement(4));
  EXPECT_FALSE(text().GetEntryElement(-1));
  const CLegacyRow* row = text().RowOfElement(c.get());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row, text().GetRow(1));
  EXPECT_EQ(text().RowOfElement(nullptr), nullptr);

  struct Case {
    std::u16string text, read;
  };
  const Case cases[] = {
      {u"ab\rcd", u"ab\rcd"},
      {u"  ab  ", u"ab"},
      // The row holds a right-to-left run turned round; read from the row's end, it comes back as set.
      {u"\u05D0\u05D1\u05D2", u"\u05D0\u05D1\u05D2"},
      {u"ab \u05D0\u05D1", u"\u05D0\u05D1ab"},
      {u"\u05D0 ab", u"ab\u05D0"},
      {u"", u""},
  };
  for (const Case& k : cases) {
    text().SetText(k.text);
    EXPECT_EQ(text().GetReadingOrderText(), k.read);
  }
  EXPECT_TRUE(CWordManager::IsLeftToRight(u'a'));
  EXPECT_FALSE(CWordManager::IsLeftToRight(u'\u0627'));  // Arabic alef
  EXPECT_FALSE(CWordManager::IsLeftToRight(u'\u200F'));
}

// A whole settings record applied at once: size-to-fit wins over word wrap, every row takes the
// justification.
TEST_F(TextModel, SettingsRecordAppliesAsOne) {
  text().SetText(u"ab\rcd");
  TemplateSettings s = text().m_Settings;
  s.m_bSizeToFit = true;
  s.m_bWordWrap = true;
  s.m_Justification = 3;
  s.m_Lines = 4;
  text().UpdateLegacy2D(s);
  EXPECT_TRUE(text().IsSizeToFit());
  EXPECT_FALSE(text().m_Settings.m_bWordWrap);
  EXPECT_EQ(text().m_Settings.m_Lines, 4);
  text().UpdateIfNeeded();
  EXPECT_EQ(text().GetRow(0)->GetJustification(), 3);
  EXPECT_EQ(text().GetRow(1)->GetJustification(), 3);
}

}  // namespace
