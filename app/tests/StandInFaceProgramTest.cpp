// Windows faces a message names but the machine lacks are drawn by the families fontconfig puts in
// their place (Liberation Sans for Arial): the running program takes such a face as installed, on the
// font page, on the font bar and for the 3D characters typed in it, and keeps the face's own name.

#include <gtest/gtest.h>

#include <QStatusBar>

#include <cstring>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PropertiesWindow.h"
#include "canvas/MfcglView.h"
#include "properties/StyleDoc.h"
#include "properties/FontStylePage.h"
#include "properties/StyleView.h"

namespace kesto {
namespace {

class StandInFaceProgramTest : public testing::RunningProgramTest {};

TEST_F(StandInFaceProgramTest, TheFontPageTakesAWindowsFaceDrawnByItsStandIn) {
  StartProgram("kesto_stand_in_face");
  MainWindow* window = m_shell->GetMainWindow();
  // Nothing at start-up says the default face is missing.
  QApplication::processEvents();
  EXPECT_NE(window->statusBar()->currentMessage().toStdString(), "Font Arial does not exist") << "at start-up";
  window->statusBar()->clearMessage();
  window->OpenProperties();
  ASSERT_NE(window->Properties(), nullptr);
  CStyleView* view = window->Properties()->View();
  ASSERT_NE(view, nullptr);
  auto* page = dynamic_cast<CFontStylePage*>(view->GetPage(StylePage::Font));
  ASSERT_NE(page, nullptr);
  // The program's default face.
  EXPECT_EQ(page->FaceName, "Arial");
  EXPECT_NE(window->statusBar()->currentMessage().toStdString(), "Font Arial does not exist");

  struct Case {
    const char* face;
    bool installed;
  };
  // The default face, a second Windows face, an installed family under another case, and a face
  // that nothing stands in for.
  for (const Case& c : {Case{"Arial", true}, Case{"Times New Roman", true}, Case{"liberation sans", true},
                        Case{"No Such Face Anywhere", false}}) {
    SCOPED_TRACE(c.face);
    window->statusBar()->clearMessage();
    CStyleDoc& style = window->Properties()->Document();
    std::strcpy(style.StyleFont().lfFaceName, c.face);
    style.StyleFont().lfWeight = 700;
    page->LoadFromStyle(false);
    const std::string status = window->statusBar()->currentMessage().toStdString();
    const std::string missing = std::string("Font ") + c.face + " does not exist";
    EXPECT_EQ(page->FaceName, c.face) << "the page keeps the face's own name";
    EXPECT_EQ(m_session->Canvas()->IsFontFaceInstalled(c.face), c.installed);
    if (c.installed) {
      EXPECT_NE(status, missing);
      // The stand-in's styles, Regular first, with the record's weight selected.
      ASSERT_GE(page->StyleItems().size(), 4u);
      EXPECT_EQ(page->StyleItems()[0].text, "Regular");
      EXPECT_EQ(page->StyleText, "Bold");
    } else {
      EXPECT_EQ(status, missing);
      EXPECT_EQ(page->StyleItems().size(), 1u);
    }
  }
}

}  // namespace
}  // namespace kesto
