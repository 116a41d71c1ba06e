// Template fields and text windows stepped through from the canvas: field stepping with wrap-around
// and a changed field count, the fill order, next and previous window with their macro lines, and
// renumbering the fields across windows.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "canvas/CanvasElementHost.h"
#include "canvas/tests/CanvasEditFixture.h"
#include "document/UndoList.h"
#include "outside/velmar2dcg/LegacyRow.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementObj.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

// The 2D object dialog as the canvas sees it.
class ElementHostLog : public ICanvasElementHost {
public:
  bool Is2DObjectDialogVisible() const override { return shown; }
  void Hide2DObjectDialog() override { shown = false; }
  bool shown = false;
};

class TemplateNavigationTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    macros.recording = true;
  }
  // A text window with `fields` template fields numbered on from `first`.
  CWindow2D* AddWindow(const std::string& name, int fields, int first = 1, int kind = CWindow2D::kText) {
    CWindow2D* window = AddTextWindow(name, 300, 200, kind);
    EXPECT_TRUE(view->MakeCurrent());
    for (int i = 0; i < fields; ++i) AddField(window, first + i);
    window->Engine().DLObject().SetActiveTemplate(0);
    view->ReleaseCurrent(false);
    return window;
  }
  static int AddField(CWindow2D* window, int number) {
    const LONG top = 10 + 30 * number;
    return window->Engine().DLObject().AddTemplate(RECT{0, top, 180, top + 25}, number);
  }
  static CLegacyRowBased* Field(CWindow2D* window, int region) {
    return window->Engine().DLObject().Elements().GetTextRegionPtr(region);
  }
  static int Number(CWindow2D* window, int region) { return Field(window, region)->m_nNumber; }
  std::vector<std::string>& CommandLines() { return macros.selection->lines; }
};

TEST_F(TemplateNavigationTest, SteppingWrapsBothWaysAndACountChangeStartsAgain) {
  CWindow2D* window = AddWindow("Fields", 3);
  Select(window->GetNode());
  // The first step takes the field count; then each step moves one on.
  EXPECT_EQ(view->SelectTemplateField(nullptr, false), Field(window, 1));
  EXPECT_EQ(view->SelectTemplateField(nullptr, false), Field(window, 2));
  EXPECT_EQ(view->SelectTemplateField(nullptr, false), Field(window, 3));
  EXPECT_EQ(view->GetTemplateFieldIndex(), 2);
  EXPECT_EQ(view->SelectTemplateField(nullptr, false), Field(window, 1));  // from the last to the first
  EXPECT_EQ(view->SelectTemplateField(nullptr, true), Field(window, 3));   // and back again
  EXPECT_EQ(window->Engine().DLObject().ActiveTemplate(), Field(window, 3));
  EXPECT_EQ(Current(), window->GetNode());
  // A fourth field between two steps: the next step starts at the first field.
  AddField(window, 4);
  EXPECT_EQ(view->SelectTemplateField(nullptr, false), Field(window, 1));
  EXPECT_EQ(view->GetTemplateFieldIndex(), 0);
  EXPECT_EQ(view->GetTemplateFieldCount(), 4);
  // A given field's place becomes the index; nothing else moves.
  EXPECT_EQ(view->SelectTemplateField(Field(window, 3), false), Field(window, 3));
  EXPECT_EQ(view->GetTemplateFieldIndex(), 2);
}

// A roll or crawl shows the field stepped to from the start of its text; the 2D object dialog makes
// way for the template bar.
TEST_F(TemplateNavigationTest, SteppingOntoAScrollingWindowsFieldScrollsItBack) {
  CWindow2D* roll = AddWindow("Roll", 1, 1, CWindow2D::kRoll);
  CWindow2D* crawl = AddWindow("Crawl", 1, 2, CWindow2D::kCrawl);
  ElementHostLog elements;
  canvas::SetElementHost(&elements);
  elements.shown = true;
  roll->Engine().m_nVScrollPos = 40;
  crawl->Engine().m_nHScrollPos = 30;
  EXPECT_EQ(view->SelectTemplateField(nullptr, false), Field(roll, 1));
  EXPECT_EQ(roll->Engine().m_nVScrollPos, 0);
  EXPECT_EQ(crawl->Engine().m_nHScrollPos, 30) << "only the window stepped to";
  EXPECT_FALSE(elements.shown);
  EXPECT_EQ(view->SelectTemplateField(nullptr, false), Field(crawl, 1));
  EXPECT_EQ(crawl->Engine().m_nHScrollPos, 0);
  canvas::SetElementHost(nullptr);
}

TEST_F(TemplateNavigationTest, FillingGoesFromTheFirstFieldToThePastTheLast) {
  CWindow2D* window = AddWindow("Fill", 2);
  EXPECT_EQ(view->NextTemplateFieldRow(false), Field(window, 1));
  EXPECT_EQ(view->NextTemplateFieldRow(true), Field(window, 2));
  EXPECT_EQ(view->NextTemplateFieldRow(true), nullptr);
  EXPECT_EQ(view->NextTemplateFieldRow(true), nullptr);
  EXPECT_EQ(view->NextTemplateFieldRow(false), Field(window, 1));
}

TEST_F(TemplateNavigationTest, NextWindowStepsThroughTheScenesWindowsAndRecordsIt) {
  CWindow2D* only = AddWindow("Only", 0);
  Select(only->GetNode());
  ASSERT_TRUE(view->OnCmdMsg(CMfcglView::kCmdNextTextWindow, CN_COMMAND, nullptr));
  EXPECT_EQ(Current(), only->GetNode());
  EXPECT_EQ(CommandLines(), std::vector<std::string>{"ActiveCanvas.Selection.Execute(\"Select Next Window\")\r\n"});

  CWindow2D* second = AddWindow("Second", 2);
  CWindow2D* third = AddWindow("Third", 1);
  CommandLines().clear();
  view->OnCmdMsg(CMfcglView::kCmdNextTextWindow, CN_COMMAND, nullptr);
  EXPECT_EQ(Current(), second->GetNode());
  EXPECT_EQ(view->GetTemplateFieldIndex(), 0);  // no fields before the second window
  EXPECT_EQ(view->GetTemplateFieldCount(), 3);
  view->OnCmdMsg(CMfcglView::kCmdNextTextWindow, CN_COMMAND, nullptr);
  EXPECT_EQ(Current(), third->GetNode());
  EXPECT_EQ(view->GetTemplateFieldIndex(), 2);  // the second window's two fields come first
  view->OnCmdMsg(CMfcglView::kCmdNextTextWindow, CN_COMMAND, nullptr);
  EXPECT_EQ(Current(), only->GetNode());  // round to the first
  view->OnCmdMsg(CMfcglView::kCmdPrevTextWindow, CN_COMMAND, nullptr);
  EXPECT_EQ(Current(), third->GetNode());
  EXPECT_EQ(CommandLines().back(), "ActiveCanvas.Selection.Execute(\"Select Prev Window\")\r\n");
  EXPECT_EQ(view->GetNextTextWindow(nullptr), only);
  EXPECT_EQ(view->GetNextTextWindow(only), second);
  EXPECT_EQ(view->GetNextTextWindow(third), nullptr);
}

TEST_F(TemplateNavigationTest, RenumberingNumbersOnFromOneWindowIntoTheNext) {
  CWindow2D* first = AddWindow("First", 3, 7);
  CWindow2D* second = AddWindow("Second", 2, 1);
  Select(first->GetNode());
  ASSERT_TRUE(view->OnCmdMsg(CMfcglView::kCmdRenumberTemplates, CN_COMMAND, nullptr));
  EXPECT_EQ((std::vector<int>{Number(first, 1), Number(first, 2), Number(first, 3)}), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ((std::vector<int>{Number(second, 1), Number(second, 2)}), (std::vector<int>{4, 5}));
  EXPECT_EQ(CommandLines(), std::vector<std::string>{"ActiveCanvas.Selection.Execute(\"Renumber Templates\")\r\n"});
}

// A style's font goes into every text window whose text carries that style, as text edits that undo.
TEST_F(TemplateNavigationTest, AStylesFontReplacesItsFontInEveryWindowOfIt) {
  auto styled = [&](const std::string& name, uint8_t identity) {
    CWindow2D* window = AddWindow(name, 0);
    EXPECT_TRUE(view->MakeCurrent());
    CVelmar2dCGDLObject& engine = window->Engine().DLObject();
    engine.Elements().GetTextRegionPtr(0)->SetText(u"ab");
    EFFPAR effects;
    std::memset(effects.m_StyleGuid, identity, sizeof effects.m_StyleGuid);
    engine.SetFontEffectData(window->Engine().m_DefaultFont, effects);
    view->ReleaseCurrent(false);
    return window;
  };
  auto faces = [](CWindow2D* window) {
    std::vector<std::string> names;
    for (const Paragraph& row : window->Engine().DLObject().Elements().GetTextRegionPtr(0)->Paragraphs())
      for (const CLegacyRowEntry& entry : row.entries)
        if (entry.m_Element) names.push_back(entry.m_Element->GetStyle()->m_Font.lfFaceName);
    return names;
  };
  CWindow2D* ours = styled("Ours", 7);
  CWindow2D* other = styled("Other", 9);
  EFFPAR effects;
  std::memset(effects.m_StyleGuid, 7, sizeof effects.m_StyleGuid);
  LOGFONTA font = ours->Engine().m_DefaultFont;
  std::strcpy(font.lfFaceName, "DejaVu Serif");
  CUndoList& undo = *document->GetUndoList();
  const size_t steps = undo.UndoableCount();

  view->ReplaceFontInAllWindows(effects, font);

  EXPECT_EQ(faces(ours), (std::vector<std::string>{"DejaVu Serif", "DejaVu Serif"}));
  EXPECT_EQ(faces(other), (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans"}));
  ASSERT_EQ(undo.UndoableCount(), steps + 1) << "one text edit, in the window of the style";
  ASSERT_TRUE(undo.Undo());
  EXPECT_EQ(faces(ours), (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans"}));
}

}  // namespace
}  // namespace kesto::canvas_testing
