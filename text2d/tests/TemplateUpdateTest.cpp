// The template update view's model: rows over fewer and more than six fields, paging with its wrap,
// Tab, typing into the right field, row breaks, Apply, the translation mode and the edit font height.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text2d/TemplateUpdate.h"

namespace kesto {
namespace {

// The members play the canvas and the frame: fields, hasCanvas, visible and canvasMode are what
// the view reads, and filled, focused and closed record what it does. A test changes the former
// and then calls the view.
class TemplateUpdateTest : public ::testing::Test {
protected:
  // A view over `count` fields "t1", "t2", ... named "n1", ... and numbered 1, ...
  void Open(int count) {
    fields = {};
    for (int i = 1; i <= count; ++i) {
      // The text has only the last digit, so field 10 is "t0" and field 13 is "t3" like field 3.
      // Tests with more than nine fields therefore compare the numbers, which are written in full.
      fields.texts.push_back(u"t" + std::u16string(1, char16_t('0' + i % 10)));
      fields.names.push_back("n" + std::to_string(i));
      fields.numbers.push_back(std::to_string(i));
    }
    CTemplateUpdateView::Services s;
    s.gatherFields = [this](CTemplateUpdateView::Fields* out) {
      // Without a canvas the output is left untouched, and the false result tells the view that
      // there is nothing to show.
      if (!hasCanvas) return false;
      *out = fields;
      return true;
    };
    s.fillFields = [this](const std::vector<std::u16string>& texts) { filled.push_back(texts); };
    s.focusRow = [this](int row, bool) { focused = row; };
    s.translationMode = [this] { return canvasMode; };
    s.setTranslationMode = [this](int mode) { canvasMode = mode; };
    s.mapCharacter = [](char16_t ch) { return ch == u'a' ? u'\u05E9' : ch; };
    s.isVisible = [this] { return visible; };
    s.closeFrame = [this] { ++closed; };
    // The view is moved into the member. The services capture the fixture and not the view, so
    // they stay valid, and the fields can be gathered only after this step.
    view = CTemplateUpdateView(std::move(s));
    view.Refresh();
  }
  // The field numbers the rows show ("" for an unused row).
  std::vector<std::string> Shown() const {
    std::vector<std::string> numbers;
    for (const auto& row : view.Rows()) numbers.push_back(row.number);
    return numbers;
  }

  CTemplateUpdateView view;
  CTemplateUpdateView::Fields fields;
  std::vector<std::vector<std::u16string>> filled;
  bool hasCanvas = true, visible = true;
  int focused = -1, canvasMode = 0, closed = 0;
};

TEST_F(TemplateUpdateTest, FewerThanSixFieldsLeaveTheRestReadOnlyAndNothingScrolls) {
  Open(3);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"1", "2", "3", "", "", ""}));
  for (int r = 0; r < 6; ++r) EXPECT_EQ(view.Rows()[size_t(r)].readOnly, r >= 3) << r;
  EXPECT_FALSE(view.Scroll().upEnabled || view.Scroll().downEnabled);
  EXPECT_EQ(focused, 0) << "a new count focuses the first row";
  view.OnRowChanged(1, u"Lions");
  EXPECT_EQ(view.EditedTexts()[1], u"Lions") << "row 2 is field 2";
  // Rows count from 0, so index 4 would be the fifth of three fields. The text is dropped and the
  // list keeps its size.
  view.OnRowChanged(4, u"lost");
  EXPECT_EQ(view.EditedTexts().size(), 3u) << "an unused row stores nothing";
  view.PageDown();
  view.LineDown();
  EXPECT_EQ(view.FirstShown(), 0);
  view.Apply();
  ASSERT_EQ(filled.size(), 1u);
  // Apply hands over the texts of all fields, including those that were not edited, in field
  // order.
  EXPECT_EQ(filled[0], (std::vector<std::u16string>{u"t1", u"Lions", u"t3"}));
}

TEST_F(TemplateUpdateTest, ThirteenFieldsPageByTheSixAndWrapRound) {
  Open(13);
  EXPECT_FALSE(view.Scroll().upEnabled);
  EXPECT_TRUE(view.Scroll().downEnabled);
  // The scroll range runs over field indices, so 13 fields end at 12.
  EXPECT_EQ(view.Scroll().maximum, 12);
  struct Step {
    void (CTemplateUpdateView::*action)();
    std::vector<std::string> shown;
  };
  // Each step starts where the one before ended. Pages begin at 0, 6 and 12, and paging past
  // either end wraps, so a page up from 0 lands on 12. Line steps do not wrap: from 6 one step
  // leads to 7, where field 13 is in the last row, and the next one changes nothing.
  const Step steps[] = {
      {&CTemplateUpdateView::PageDown, {"7", "8", "9", "10", "11", "12"}},
      {&CTemplateUpdateView::PageDown, {"13", "", "", "", "", ""}},
      {&CTemplateUpdateView::PageDown, {"1", "2", "3", "4", "5", "6"}},
      {&CTemplateUpdateView::PageUp, {"13", "", "", "", "", ""}},
      {&CTemplateUpdateView::PageUp, {"7", "8", "9", "10", "11", "12"}},
      {&CTemplateUpdateView::LineDown, {"8", "9", "10", "11", "12", "13"}},
      {&CTemplateUpdateView::LineDown, {"8", "9", "10", "11", "12", "13"}},
      {&CTemplateUpdateView::LineUp, {"7", "8", "9", "10", "11", "12"}},
      {&CTemplateUpdateView::Top, {"1", "2", "3", "4", "5", "6"}},
      {&CTemplateUpdateView::LineUp, {"1", "2", "3", "4", "5", "6"}},
      {&CTemplateUpdateView::Bottom, {"13", "", "", "", "", ""}},
  };
  int i = 0;
  for (const Step& step : steps) {
    (view.*step.action)();
    EXPECT_EQ(Shown(), step.shown) << "step " << i++;
  }
  EXPECT_TRUE(view.Rows()[1].readOnly);
  EXPECT_EQ(view.Rows()[1].text, u"") << "rows past the last field are cleared";
  EXPECT_EQ(view.Scroll().position, 12);
  EXPECT_FALSE(view.Scroll().downEnabled);
  // The first row now shows index 12, so the typed text has to be stored there and not at index 0.
  view.OnRowChanged(0, u"last");
  EXPECT_EQ(view.EditedTexts()[12], u"last");
  view.Top();
  EXPECT_EQ(view.Rows()[0].text, u"t1");
  view.Bottom();
  EXPECT_EQ(view.Rows()[0].text, u"last") << "scrolling shows the edited texts";
}

TEST_F(TemplateUpdateTest, TabStepsRowsPagesAndWraps) {
  // Eight fields make a full page and a second one with fields 7 and 8 in rows 0 and 1. Row 1 is
  // thus the last used row there: Tab from it wraps to the start, and Shift+Tab from the very
  // first field must end on it and not on the empty row 5.
  Open(8);
  view.OnTab(2, false);
  EXPECT_EQ(focused, 3);
  view.OnTab(5, false);
  EXPECT_EQ(view.FirstShown(), 6) << "Tab on the bottom row pages down";
  EXPECT_EQ(focused, 0);
  view.OnTab(1, false);
  EXPECT_EQ(view.FirstShown(), 0) << "Tab on the last field wraps round";
  EXPECT_EQ(focused, 0);
  view.OnTab(0, true);
  EXPECT_EQ(view.FirstShown(), 6) << "Shift+Tab on the top row pages up (wrapping to the last page)";
  EXPECT_EQ(focused, 1) << "and focuses its bottom row";
  view.OnTab(1, true);
  EXPECT_EQ(focused, 0);
}

TEST_F(TemplateUpdateTest, RowBreaksShowAsFourAndGoBackAsThirteen) {
  Open(2);
  fields.texts[0] = u"Top\rBottom";
  view.Refresh();
  // The literal is split after the escape because a hexadecimal escape takes in all hex digits
  // that follow, and the B of "Bottom" would become part of the character.
  EXPECT_EQ(view.Rows()[0].text, u"Top\x04" u"Bottom");
  view.OnRowChanged(1, u"a\x04" u"b");
  view.Apply();
  ASSERT_EQ(filled.size(), 1u);
  EXPECT_EQ(filled[0][1], u"a\x04" u"b") << "the canvas takes character 4 as the row break";
  // Apply passes character 4 on unchanged. Turning it back into a carriage return is a separate
  // step for the text of the field.
  EXPECT_EQ(CTemplateUpdateView::ToFieldText(filled[0][1]), u"a\rb");
}

TEST_F(TemplateUpdateTest, OkAppliesOnlyWhileVisibleAndCancelWritesNothing) {
  Open(2);
  view.Cancel();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(filled.empty());
  visible = false;
  view.Ok();
  EXPECT_TRUE(filled.empty());
  visible = true;
  view.Ok();
  EXPECT_EQ(filled.size(), 1u);
  // One cancel and two OKs make three: OK closes the frame even while the view is hidden, and only
  // the writing of the texts is skipped.
  EXPECT_EQ(closed, 3);
}

TEST_F(TemplateUpdateTest, WithoutACanvasNothingIsShown) {
  hasCanvas = false;
  Open(4);
  EXPECT_EQ(view.FieldCount(), 0);
  // The six rows exist even with no field at all and are blank.
  EXPECT_EQ(Shown(), (std::vector<std::string>(6, "")));
  view.OnRowChanged(0, u"x");
  EXPECT_EQ(view.FieldCount(), 0);
}

TEST_F(TemplateUpdateTest, TranslationModeTwoMapsOneCharacterAndTurnsOff) {
  Open(1);
  char16_t out = 0;
  EXPECT_FALSE(view.TranslateCharacter(u'a', &out)) << "off";
  // Mode 2 lasts for a single character: translating it sets both the view and the canvas back to
  // 0, so the same letter is no longer translated afterwards. Mode 1 stays on until it is toggled.
  view.OnTranslateNext();
  EXPECT_EQ(canvasMode, 2) << "the canvas shares the mode";
  EXPECT_TRUE(view.TranslateCharacter(u'a', &out));
  EXPECT_EQ(out, u'\u05E9');
  EXPECT_EQ(view.TranslationMode(), 0);
  EXPECT_EQ(canvasMode, 0);
  EXPECT_FALSE(view.TranslateCharacter(u'a', &out));
  view.OnToggleTranslation();
  EXPECT_TRUE(view.TranslateCharacter(u'a', &out));
  EXPECT_FALSE(view.TranslateCharacter(u'b', &out)) << "an unchanged character is typed as it is";
  EXPECT_EQ(view.TranslationMode(), 1) << "mode 1 stays";
  // Set by hand so that the 0 expected below has to be written by the toggle itself.
  canvasMode = 1;
  view.OnToggleTranslation();
  EXPECT_EQ(canvasMode, 0);
  canvasMode = 2;
  view.Refresh();
  EXPECT_EQ(view.TranslationMode(), 2) << "a refresh takes the canvas's mode";
}

TEST(TemplateUpdateFontTest, StoredHeightOnlyInRange) {
  // Heights from 12 to 36 are taken as stored, both ends included. Outside that range the language
  // decides and not the nearer end: 40 gives 12 for English and 36 otherwise.
  struct Case {
    int stored;
    bool english;
    int height;
  } cases[] = {{20, false, 20}, {12, true, 12}, {36, true, 36}, {40, true, 12}, {40, false, 36}, {0, false, 36}, {11, true, 12}};
  for (const Case& c : cases)
    EXPECT_EQ(CTemplateUpdateView::StartFontHeight(c.stored, c.english), c.height) << c.stored << " " << c.english;
  CTemplateUpdateView view;
  // Setting a height later limits it to the range, so 50 becomes 36.
  view.SetFontHeight(50);
  EXPECT_EQ(view.FontHeight(), 36);
}

TEST(TemplateUpdateLayoutTest, ButtonsStandUnderTheBoxOnlyWhenTheyFit) {
  struct Case {
    const char* what;
    int roomBelow, boxWidth;
    bool fit;
  };
  // Buttons of 80 by 24.
  const Case cases[] = {
      {"room and width", 30, 300, true},
      {"exactly a button high and three wide", 24, 240, true},
      {"too little room below", 23, 300, false},
      {"box narrower than three buttons", 30, 239, false},
      {"the box overflows the view", -10, 300, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CTemplateUpdateView::ButtonsFit(c.roomBelow, c.boxWidth, 80, 24), c.fit) << c.what;
}

}  // namespace
}  // namespace kesto
