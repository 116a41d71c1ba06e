// The template fields of scenes built here as remote control and the template view read and fill
// them: the texts trimmed by region kind, the four lists, the 3D templates' numbers, the red lock in
// playout mode, and a list of texts set by position where every text keeps its own field.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/tests/CanvasEditFixture.h"
#include "elements/3DTemplate.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "text2d/TemplateData.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

class TemplateFieldsTest : public CanvasEditFixture {
protected:
  // A text window with `fields` template fields numbered on from `first`.
  CWindow2D* AddWindow(const std::string& name, int fields, int first = 1) {
    CWindow2D* window = AddTextWindow(name, 300, 200);
    EXPECT_TRUE(view->MakeCurrent());
    for (int i = 0; i < fields; ++i) {
      const LONG top = 10 + 30 * i;
      window->Engine().DLObject().AddTemplate(RECT{0, top, 180, top + 25}, first + i);
    }
    window->Engine().DLObject().SetActiveTemplate(0);
    view->ReleaseCurrent(false);
    return window;
  }
  CNode* Add3DTemplate(const std::string& name) {
    auto* node = new CNode(new C3DTemplate(), graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    return node;
  }
  static CLegacyRowBased* Field(CWindow2D* window, int region) {
    return window->Engine().DLObject().Elements().GetTextRegionPtr(region);
  }
  std::vector<int32_t> Numbers(int32_t flags, int32_t* count = nullptr) {
    std::vector<int32_t> numbers;
    int32_t seen = 0;
    for (const auto& field : view->CollectTemplateFieldsOf(&seen, flags)) numbers.push_back(field.number);
    if (count) *count = seen;
    return numbers;
  }
};

TEST_F(TemplateFieldsTest, RowsLoseTrailingBlanksAndLeadingOnesByRegionKind) {
  CWindow2D* window = AddWindow("Caption", 1);
  struct Case {
    int32_t kind;
    std::u16string typed, reported;
  } cases[] = {
      {1, u"  ab  ", u"ab"},
      {3, u"  ab  ", u"ab"},
      {4, u"\tab", u"ab"},
      {0, u"  ab  ", u"  ab"},
      {2, u"  ab  ", u"  ab"},
      {1, u"a b\r  cd ", u"a b\rcd"},
      {2, u"a b\r  cd ", u"a b\r  cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Field(window, 1)->m_Settings.m_Justification = c.kind;
    Field(window, 1)->SetText(c.typed);
    const CMfcglView::TemplateFieldLists lists = view->GetTemplateFields(0);
    ASSERT_EQ(lists.texts.size(), 1u);
    EXPECT_EQ(lists.texts[0], c.reported);
  }
}

TEST_F(TemplateFieldsTest, TheFourListsComeInFieldOrderWithThe3DTemplatesNumberedOn) {
  CWindow2D* window = AddWindow("Caption", 2, 7);
  Field(window, 1)->m_Name = "Title";
  Field(window, 1)->SetText(u"Rain");
  Add3DTemplate("Score");
  Add3DTemplate("Clock");
  int32_t count = 0;
  EXPECT_EQ(Numbers(0, &count), (std::vector<int32_t>{7, 8, 101, 102}));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(Numbers(CMfcglView::kFieldsNumberedOnly), (std::vector<int32_t>{7, 8}));
  // The scene the channel shows is the canvas side's while the output side is not in use.
  EXPECT_EQ(Numbers(CMfcglView::kFieldsShownScene), (std::vector<int32_t>{7, 8, 101, 102}));

  const CMfcglView::TemplateFieldLists lists = view->GetTemplateFields(0);
  EXPECT_EQ(lists.numbers, (std::vector<std::string>{"7", "8", "", ""}));
  EXPECT_EQ(lists.names[0], "Title");
  EXPECT_EQ(lists.names[2], "Score");
  EXPECT_EQ(lists.names[3], "Clock");
  EXPECT_EQ(lists.texts[0], u"Rain");
  EXPECT_EQ(lists.identifiers[0], Field(window, 1)->PropertyGUID());
  EXPECT_FALSE(lists.identifiers[2].empty());
  EXPECT_NE(lists.identifiers[2], lists.identifiers[3]);
  EXPECT_EQ(view->GetTemplateFieldsFound(), 4);
}

TEST_F(TemplateFieldsTest, InPlayoutModeARedLockedWindowGivesNoFields) {
  CWindow2D* locked = AddWindow("Locked", 2, 1);
  CWindow2D* open = AddWindow("Open", 1, 5);
  host.playoutMode = true;
  host.playoutLevels[locked->GetNode()] = 3;
  host.playoutLevels[open->GetNode()] = 2;
  EXPECT_EQ(Numbers(0), (std::vector<int32_t>{5}));
  EXPECT_FALSE(view->SetTemplateField(1, u"Sun", true));
  host.playoutMode = false;
  EXPECT_EQ(Numbers(0), (std::vector<int32_t>{1, 2, 5}));
}

TEST_F(TemplateFieldsTest, AListPutsEveryTextInItsOwnFieldAndReportsTheFailures) {
  CWindow2D* first = AddWindow("First", 2, 1);
  CWindow2D* second = AddWindow("Second", 1, 3);
  // Code unit 4 stands for a line break; a text past the last field has no field to go to.
  const std::vector<int32_t> failed = view->SetTemplateFields({u"one\x04two", u"", u"three", u"four"}, 0);
  EXPECT_EQ(failed, (std::vector<int32_t>{3}));
  EXPECT_EQ(Field(first, 1)->GetText(), u"one\rtwo");
  EXPECT_EQ(Field(first, 2)->GetText(), u"");
  EXPECT_EQ(Field(second, 1)->GetText(), u"three");
  // A field number the scene does not have changes nothing.
  EXPECT_FALSE(view->SetTemplateField(5, u"five", true));
  EXPECT_EQ(view->GetTemplateFields(0).texts, (std::vector<std::u16string>{u"one\rtwo", u"", u"three"}));
}

// A field keeps a right-to-left word in the order it shows (its first letter at the row's right end)
// and gives it back in reading order, around left-to-right words that keep theirs.
TEST_F(TemplateFieldsTest, RightToLeftWordsShowTurnedRoundAndReadBackInReadingOrder) {
  const struct Case {
    std::u16string text;
    std::u16string row;  // the row's letters from left to right
  } cases[] = {
      {u"\u05E9\u05DC\u05D5\u05DD", u"\u05DD\u05D5\u05DC\u05E9"},
      {u"\u05D0\u05D1 \u05D2\u05D3", u"\u05D3\u05D2 \u05D1\u05D0"},
      {u"News \u05D0\u05D1 24", u"News \u05D1\u05D0 24"},
      {u"\u05D0\u05D1\r\u05D2x", u"\u05D1\u05D0\r\u05D2x"},
      {u"Rain", u"Rain"},
  };
  CWindow2D* window = AddWindow("Caption", 1, 7);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(k);
    ASSERT_TRUE(view->SetTemplateField(7, c.text, true));
    EXPECT_EQ(Field(window, 1)->GetText(), c.row);
    EXPECT_EQ(view->GetTemplateFields(0).texts, (std::vector<std::u16string>{c.text}));
  }
}

TEST_F(TemplateFieldsTest, EveryCodeUnitOfAFieldTextBecomesADecimalEscape) {
  const struct Case {
    std::u16string text;
    std::string escaped;
  } cases[] = {
      {u"", ""},
      {u"Ab", "\\u65\\u98"},
      {u"\u20ac 5", "\\u8364\\u32\\u53"},
      {u"a\rb", "\\u97\\u13\\u98"},
  };
  for (const Case& c : cases) EXPECT_EQ(CMfcglView::EscapedFieldText(c.text), c.escaped);
}

TEST_F(TemplateFieldsTest, AFieldOfAWindowOnAirTakesItsTextAndTheOthersKeepTheirs) {
  CWindow2D* window = AddWindow("Lower third", 2, 1);
  Field(window, 2)->SetText(u"kept");
  graph->GetRecord()->SetState(StatePlaying, true);
  ASSERT_TRUE(CMfcglView::IsLiveTextWindow(*window));
  EXPECT_TRUE(view->SetTemplateField(1, u"Z\u00fcrich \u20ac5", true));
  EXPECT_EQ(Field(window, 1)->GetText(), u"Z\u00fcrich \u20ac5");
  EXPECT_EQ(Field(window, 2)->GetText(), u"kept");
  // By position on air too.
  EXPECT_TRUE(view->SetTemplateField(1, u"second", false));
  EXPECT_EQ(Field(window, 2)->GetText(), u"second");
  graph->GetRecord()->SetState(0, true);
}

TEST_F(TemplateFieldsTest, AWindowThatIsNotOnAirTakesTheTextDirectlyAlsoWhileItsSceneRenders) {
  // A type-on window plays by itself: its field is set as in an idle scene, then waits for the next pass.
  CWindow2D* typeOn = AddTextWindow("Type on", 300, 120, CWindow2D::kTypeOn);
  ASSERT_TRUE(view->MakeCurrent());
  typeOn->Engine().DLObject().AddTemplate(RECT{0, 10, 180, 35}, 4);
  view->ReleaseCurrent(false);
  graph->GetRecord()->SetState(StatePlaying, true);
  EXPECT_FALSE(CMfcglView::IsLiveTextWindow(*typeOn));
  EXPECT_TRUE(view->SetTemplateField(4, u"one\rtwo", true));
  graph->GetRecord()->SetState(0, true);
  EXPECT_EQ(Field(typeOn, 1)->GetText(), u"one\rtwo");
  EXPECT_EQ(Field(typeOn, 1)->RowCount(), 2);
}

TEST_F(TemplateFieldsTest, ANumberSharedByTwoWindowsFillsBothFields) {
  CWindow2D* left = AddWindow("Left", 1, 9);
  CWindow2D* right = AddWindow("Right", 1, 9);
  EXPECT_TRUE(view->SetTemplateField(9, u"same", true));
  EXPECT_EQ(Field(left, 1)->GetText(), u"same");
  EXPECT_EQ(Field(right, 1)->GetText(), u"same");
  // By position only the field at that place changes.
  EXPECT_TRUE(view->SetTemplateField(1, u"other", false));
  EXPECT_EQ(view->GetTemplateFields(0).texts.size(), 2u);
  EXPECT_NE(Field(left, 1)->GetText(), Field(right, 1)->GetText());
}

TEST_F(TemplateFieldsTest, AGatheredListPlacesEachFieldAsFoundAndNumbersThe3DTemplates) {
  CWindow2D* first = AddWindow("First", 2, 2);  // numbered 2 and 3
  Add3DTemplate("Score");
  CWindow2D* second = AddWindow("Second", 2, 1);  // numbered 1 and 2
  Field(second, 2)->m_nNumber = -1;               // no number
  Add3DTemplate("Clock");
  struct Case {
    int32_t flags;
    std::vector<int32_t> numbers;
    int32_t seen;
  } cases[] = {
      {0, {1, 2, 3, 101, -1, 102}, 6},
      {CMfcglView::kFieldsNumberedOnly, {1, 2, 3}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    CTemplateDataList list;
    int32_t seen = 0;
    view->GatherTemplateFields(list, &seen, c.flags);
    std::vector<int32_t> numbers;
    for (const auto& field : list) numbers.push_back(field->m_nFieldNumber);
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(seen, c.seen);
  }
  CTemplateDataList list;
  view->GatherTemplateFields(list, nullptr, 0);
  ASSERT_EQ(list.GetCount(), 6u);
  EXPECT_EQ(list.GetAt(1)->GetWindow(), first);
  EXPECT_EQ(list.GetAt(1)->m_pRegion, Field(first, 1));
  EXPECT_EQ(list.GetAt(0)->GetWindow(), second);
  EXPECT_NE(list.GetAt(3)->Get3DTemplate(), nullptr);
  EXPECT_EQ(list.GetAt(3)->m_pNode->GetName(), "Score");
  EXPECT_EQ(list.GetAt(3)->GetFieldType(), int32_t(Type3DTemplate));
}

}  // namespace
}  // namespace kesto::canvas_testing
