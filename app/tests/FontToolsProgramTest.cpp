// The font tools in the running program: the "Font Selection" bar among the main frame's bars as the
// scene document's font bar, the fill buttons' services over its palettes, the "Font" page of the
// properties sheet over the properties document, and the canvas's movie command.

#include <gtest/gtest.h>

#include <QToolBar>

#include <cstring>

#include "app/tests/RunningProgram.h"
#include "media/MoviePrimitive.h"
#include "media/tests/MovieFixtures.h"
#include "media/ui/MovieDialog.h"
#include "document/UndoList.h"
#include "platform/Prompt.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/ObjectTable.h"
#include "text2d/Window2D.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramFontBar.h"
#include "app/ui/ProgramMovieDialog.h"
#include "app/ui/PropertiesWindow.h"
#include "app/Preferences.h"
#include "automation/FontProxy.h"
#include "platform/Dispatch.h"
#include "automation/AutomationHost.h"
#include "canvas/MfcglView.h"
#include "properties/FontDlgBar.h"
#include "properties/FontStylePage.h"
#include "properties/StyleView.h"
#include "properties/ui/FontDlgBarWidget.h"
#include "properties/ui/StyleViewWidget.h"
#include "widgets/FillButton.h"

namespace kesto {
namespace {

using testing::MovieFolder;
using testing::MovieShape;

class FontToolsProgramTest : public testing::RunningProgramTest {
protected:
  CNode* FindNode(const std::string& name) {
    CSceneGraph* graph = Document().GetSceneGraph();
    for (CNode* node = graph ? graph->GetNextNode(nullptr) : nullptr; node; node = graph->GetNextNode(node))
      if (node->GetName() == name) return node;
    return nullptr;
  }
  int CountMovieNodes() {
    int count = 0;
    CSceneGraph* graph = Document().GetSceneGraph();
    for (CNode* node = graph ? graph->GetNextNode(nullptr) : nullptr; node; node = graph->GetNextNode(node))
      if (dynamic_cast<CMoviePrimitive*>(node->GetPrimitive())) ++count;
    return count;
  }
};

TEST_F(FontToolsProgramTest, TheFontBarIsTheDocumentsFontBarAmongTheMainFramesBars) {
  StartProgram("kesto_font_tools");
  MainWindow* window = m_shell->GetMainWindow();
  ASSERT_NE(window->FontBar(), nullptr);
  CFontDlgBar& bar = window->FontBar()->Model();
  EXPECT_EQ(GetFontDlgBar(), &bar);
  EXPECT_EQ(window->Toolbar(kFontDlgBarId), static_cast<QToolBar*>(window->FontBar()->Widget()));
  EXPECT_EQ(window->FontBar()->Widget()->windowTitle().toStdString(), kFontDlgBarTitle);
  EXPECT_TRUE(bar.WindowExists());
  EXPECT_EQ(bar.Swatches(0).Count(), CFontDlgBar::kItems);

  // The document's style reaches the bar.
  std::strcpy(Document().GetStyleFont().lfFaceName, "Liberation Serif");
  Document().GetStyleFont().lfHeight = 64;
  Document().GetStyleEffects().m_HasRamp[0] = 0;
  Document().GetStyleEffects().m_HasTexture[0] = 0;
  Document().GetStyleEffects().m_FaceColor = RGB(10, 20, 30);
  Document().UpdateFontBar(false);
  EXPECT_EQ(bar.FaceName, "Liberation Serif");
  EXPECT_EQ(bar.FontSize, 64);
  EXPECT_EQ(bar.FaceColor, RGB(10, 20, 30));

  // A choice in the bar goes to the document as a hint (its bitmap-font link is cleared on the way).
  Document().GetStyleEffects().m_BitmapFontLink = 3;
  bar.OnSizeSelected("80");
  EXPECT_EQ(Document().GetStyleEffects().m_BitmapFontLink, 0u);

  // The fill buttons take the bar's palettes as their custom colours.
  EXPECT_EQ(FillButtonServices().CustomColors(0), bar.GetPaletteColors(0));
  EXPECT_TRUE(FillButtonServices().HasSceneDocument());

  // Automation's colour index looks the face colour up in the bar's face swatch box.
  EXPECT_EQ(GetAutomationHost().ColourPaletteItems(), bar.Swatches(0).data);
}

TEST_F(FontToolsProgramTest, TheFontPageEditsThePropertiesDocument) {
  StartProgram("kesto_font_page");
  MainWindow* window = m_shell->GetMainWindow();
  window->OpenProperties();
  ASSERT_NE(window->Properties(), nullptr);
  CStyleView* view = window->Properties()->View();
  ASSERT_NE(view, nullptr);
  auto* page = dynamic_cast<CFontStylePage*>(view->GetPage(StylePage::Font));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->StyleDoc(), &window->Properties()->Document());
  ASSERT_FALSE(page->FaceList().empty());
  page->OnFaceSelected("Liberation Sans");
  page->OnKerning(4);
  EXPECT_STREQ(window->Properties()->Document().StyleFont().lfFaceName, "Liberation Sans");
  EXPECT_EQ(window->Properties()->Document().StyleEffects().m_Kerning, 4);
  // The text entry mode switches with the program's canvas view (no "No available view!" box).
  page->On3D();
  EXPECT_FALSE(page->TwoD);
  page->On2D();
  EXPECT_TRUE(page->TwoD);

  // Automation's style update reaches the properties document, which the application also knows
  // when no scene document is open.
  EXPECT_EQ(m_app->GetStyleDoc(), &window->Properties()->Document());
  LOGFONTA font = window->Properties()->Document().StyleFont();
  std::strcpy(font.lfFaceName, "Liberation Mono");
  EXPECT_TRUE(GetAutomationHost().SetStyleDocumentStyle(font, window->Properties()->Document().StyleEffects(), false));
  EXPECT_STREQ(window->Properties()->Document().StyleFont().lfFaceName, "Liberation Mono");
}

TEST_F(FontToolsProgramTest, TheCanvasHasTheMovieCommands) {
  StartProgram("kesto_movie_command");
  ASSERT_NE(m_session->Canvas(), nullptr);
  EXPECT_TRUE(m_session->Canvas()->HasCommandHandler(kMovieCommand));
  EXPECT_TRUE(m_session->Canvas()->HasCommandHandler(kMoviePropertiesCommand));
  // Without a movie element selected the properties command does nothing.
  EXPECT_TRUE(m_session->Canvas()->OnCmdMsg(kMoviePropertiesCommand, CN_COMMAND, nullptr));
  // A cancelled "Movie Properties" inserts nothing.
  const int before = CountMovieNodes();
  testing::WhenModalOpens("MovieDialog", [](QDialog* dialog) { dialog->reject(); });
  EXPECT_TRUE(m_session->Canvas()->OnCmdMsg(kMovieCommand, CN_COMMAND, nullptr));
  EXPECT_EQ(CountMovieNodes(), before);
}

// A new movie from the dialog's values joins the scene as "Movie--<file>" and plays its range; one
// that does not load is taken out again with its message.
TEST_F(FontToolsProgramTest, AMovieFromTheDialogJoinsTheSceneOrIsTakenOutAgain) {
  StartProgram("kesto_movie_insert");
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  MovieFolder movies;
  MovieShape shape;
  shape.frames = 12;
  shape.fps = 25;
  CMovieDialog dialog;
  dialog.MoviePath = movies.Movie("clip.avi", shape);
  dialog.SetOutPoint(9);
  dialog.SetInPoint(2);
  dialog.LoopToFrame = 3;
  dialog.ZltUpdate = true;
  CMoviePrimitive* movie = InsertMovieElement(dialog, Document(), m_session->Canvas());
  ASSERT_NE(movie, nullptr);
  int first = -1, last = -1, loopTo = -1;
  movie->GetMovieRange(&first, &last, &loopTo);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 9);
  EXPECT_EQ(loopTo, 3);
  EXPECT_EQ(movie->ZeltrinUpdate, 1);
  EXPECT_EQ(CountMovieNodes(), 1);
  EXPECT_NE(FindNode("Movie--clip.avi"), nullptr);
  EXPECT_TRUE(prompt.Asked().empty());

  dialog.MoviePath = movies.File("missing.avi");
  EXPECT_EQ(InsertMovieElement(dialog, Document(), m_session->Canvas()), nullptr);
  ASSERT_FALSE(prompt.Asked().empty());  // the element may tell its own reason first
  EXPECT_EQ(prompt.Asked().back().text, dialog.MoviePath + " could not be loaded");
  EXPECT_EQ(CountMovieNodes(), 1);
  EXPECT_EQ(FindNode("Movie--missing.avi"), nullptr);
  SetPrompt(nullptr);
}

// A movie inserted while an editable text window is selected goes into its text when the operator
// says Yes; Cancel leaves both the scene and the window as they were.
TEST_F(FontToolsProgramTest, AMovieOnASelectedTextWindowIsEmbeddedInItsText) {
  StartProgram("kesto_movie_embed");
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  MovieFolder movies;
  MovieShape shape;
  shape.frames = 6;
  shape.fps = 25;
  CMfcglView* canvas = m_session->Canvas();
  CNode* windowNode = canvas->InsertObject(CWindow2D::kText);
  ASSERT_NE(windowNode, nullptr);
  auto* window = dynamic_cast<CWindow2D*>(windowNode->GetPrimitive());
  ASSERT_EQ(canvas->GetCurrentTextWindow(), window);
  CMovieDialog dialog;
  dialog.MoviePath = movies.Movie("logo.avi", shape);

  prompt.Answer(IDYES);
  CMoviePrimitive* movie = InsertMovieElement(dialog, Document(), canvas);
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, std::string("Embed movie in \"") + windowNode->GetName() +
                                        "\"?\n(Select No to add to scene, Cancel to Abort)");
  EXPECT_EQ(CountMovieNodes(), 0);
  EXPECT_EQ(window->m_pLastInserted, static_cast<void*>(static_cast<CPrimitive*>(movie)));
  EXPECT_EQ(window->m_ObjectTable.Count(), 1u);

  prompt.Answer(IDCANCEL);
  EXPECT_EQ(InsertMovieElement(dialog, Document(), canvas), nullptr);
  EXPECT_EQ(CountMovieNodes(), 0);
  EXPECT_EQ(window->m_ObjectTable.Count(), 1u);
  SetPrompt(nullptr);
}

// A new file on an existing movie node is one undo step on that node: Undo gives the node its old file
// and its old "Movie--" name back, and the node stays; a name the operator gave stays with the file.
TEST_F(FontToolsProgramTest, AMovieFileChangeOnItsNodeIsUndoneOnTheSameNode) {
  StartProgram("kesto_movie_change");
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  MovieFolder movies;
  MovieShape shape;
  shape.frames = 8;
  shape.fps = 25;
  CMovieDialog dialog;
  dialog.MoviePath = movies.Movie("first.avi", shape);
  dialog.SetOutPoint(7);
  CMoviePrimitive* movie = InsertMovieElement(dialog, Document(), m_session->Canvas());
  ASSERT_NE(movie, nullptr);
  CNode* node = FindNode("Movie--first.avi");
  ASSERT_NE(node, nullptr);

  CMovieDialog change;
  FillMovieDialog(change, *movie);
  change.MoviePath = movies.Movie("second.avi", shape);
  ASSERT_TRUE(ChangeMovieProperties(change, *movie, &Document()));
  EXPECT_EQ(movie->GetMovieFile(), change.MoviePath);
  EXPECT_EQ(node->GetName(), "Movie--second.avi");

  CUndoList* undo = Document().GetUndoList();
  ASSERT_NE(undo, nullptr);
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(CountMovieNodes(), 1) << "the node stays";
  EXPECT_EQ(FindNode("Movie--first.avi"), node);
  EXPECT_EQ(movie->GetMovieFile(), dialog.MoviePath);
  ASSERT_TRUE(undo->Redo());
  EXPECT_EQ(FindNode("Movie--second.avi"), node);
  EXPECT_EQ(movie->GetMovieFile(), change.MoviePath);

  node->SetName("Opener");
  change.MoviePath = dialog.MoviePath;
  ASSERT_TRUE(ChangeMovieProperties(change, *movie, &Document()));
  EXPECT_EQ(node->GetName(), "Opener");
  EXPECT_TRUE(prompt.Asked().empty());
  SetPrompt(nullptr);
}

// A script's new Font object has the default style of the canvas's lines: the larger size above 800.
TEST_F(FontToolsProgramTest, AScriptsNewFontTakesTheDefaultSizeOfTheCanvasLines) {
  StartProgram("kesto_font_default");
  CPreferences* preferences = m_frame->GetPreferences();
  ASSERT_NE(preferences, nullptr);
  const struct {
    int lines;
    int32_t height;
  } cases[] = {{1080, 125}, {486, 50}, {800, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    preferences->SetInt("VIDEORES CY", c.lines);
    IDispatch* font = CreateDispatchObject(kFontObjectProgId);
    ASSERT_NE(font, nullptr);
    Variant height;
    EXPECT_EQ(InvokeByName(font, "Height", DISPATCH_PROPERTYGET, {}, &height), S_OK);
    EXPECT_EQ(height.I4(), c.height);
    font->Release();
  }
}

}  // namespace
}  // namespace kesto
