// The running program opens its browser window at the first start, over the default data source, and
// the start-up service opens another one.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/tests/RunningProgram.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "browser/ui/IconGridWidget.h"
#include "platform/Profile.h"
#include "text2d/FontStyleSource.h"

#include <cstring>

namespace kesto {
namespace {

class BrowserProgramTest : public testing::RunningProgramTest {
protected:
  static void WriteLayoutTotalForTest(int total) { WriteProfileInt("Total Browser", "Total", total); }
  std::vector<BrowserFrameWidget*> Browsers() {
    std::vector<BrowserFrameWidget*> found;
    for (QMdiSubWindow* window : m_shell->GetMainWindow()->DocumentArea()->subWindowList())
      if (window->widget() && window->widget()->objectName() == "BrowserFrame")
        found.push_back(static_cast<BrowserFrameWidget*>(window->widget()));
    return found;
  }
};

TEST_F(BrowserProgramTest, TheFirstStartOpensABrowserOnTheDefaultSource) {
  StartProgram("browser-program");
  for (const auto& q : m_prompt.Asked()) EXPECT_EQ(q.text.find("Cannot create browser window"), std::string::npos) << q.text;
  std::vector<BrowserFrameWidget*> browsers = Browsers();
  ASSERT_EQ(browsers.size(), 1u);
  EXPECT_EQ(browsers[0]->Document().GetFontDSN(), "Browser");
  EXPECT_EQ(browsers[0]->Document().GetMessageDSN(), "Browser");
  EXPECT_EQ(browsers[0]->AssetType(), kAssetFonts);
  ASSERT_TRUE(m_app->Services().openBrowser);
  // The browser template stands among the program's templates after the playlist's.
  const std::vector<std::string>& templates = m_app->GetDocTemplates();
  ASSERT_GT(templates.size(), 7u);
  EXPECT_EQ(templates[6], "playlist");
  EXPECT_EQ(templates[7], "browser");
  m_app->Services().openBrowser();
  EXPECT_EQ(Browsers().size(), 2u);
}

// The main frame finds the browser window and reaches its styles by hot key, GUID and face; the layout
// written at the close holds every browser window, and the layout restore brings the windows back.
TEST_F(BrowserProgramTest, TheMainFrameReachesTheBrowserAndItsLayoutComesBack) {
  StartProgram("browser-layout");
  ASSERT_EQ(Browsers().size(), 1u);
  BrowserFrameWidget* browser = Browsers()[0];
  {
    CBrowserFontDatabase db;
    ASSERT_TRUE(db.OpenDSN("Browser"));
    FontStyleRecord style;
    style.styleName = "Quick";
    style.hotKey = "Alt + 4";
    std::memset(style.effects.m_StyleGuid, 0x5A, 16);
    db.InsertFontStyle(style);
  }
  browser->Document().OnRefreshDatabase();
  ASSERT_EQ(browser->Document().fontStyles.GetSize(), 1);

  m_frame->ForgetBrowserFrame();
  EXPECT_EQ(m_frame->GetBrowserFrame(), reinterpret_cast<BrowserHandle>(browser));
  EXPECT_EQ(m_frame->ApplyFontKey("alt + 4"), 1);
  EXPECT_EQ(browser->ActiveGrid()->List().CurrentIndex(), 0) << "the style is selected";
  EXPECT_EQ(m_frame->ApplyFontKey("Alt + 7"), 0);
  uint32_t words[4];
  std::memset(words, 0x5A, sizeof words);
  EXPECT_EQ(m_frame->SelectBrowserStyle(words), 1);
  EXPECT_EQ(m_frame->SelectBrowserFace("Quick"), 1);
  EXPECT_EQ(m_frame->SelectBrowserFace("Slow"), 0);
  // The text windows' quick keys find the style too.
  ASSERT_NE(GetFontStyleSource(), nullptr);
  FontStyleMatch match;
  EXPECT_TRUE(GetFontStyleSource()->FindByHotKey("Alt + 4", match));
  EXPECT_EQ(match.eff.m_StyleGuid[0], 0x5A);
  EXPECT_TRUE(match.hasBrowserFrame);
  EXPECT_FALSE(GetFontStyleSource()->FindByName("quick", match));

  // The layout of the close.
  browser->SetAssetType(kAssetMessages);
  browser->Document().UpdateAllViews(kHintLargeIcons, nullptr);
  m_shell->GetMainWindow()->SaveWindowLayout();
  EXPECT_EQ(GetProfileInt("Total Browser", "Total", 0), 1);
  EXPECT_EQ(GetProfileInt("Browser  1", "AssetType", -1), kAssetMessages);
  EXPECT_EQ(GetProfileInt("Browser  1", "AssetSize", -1), kHintLargeIcons);
  EXPECT_EQ(GetProfileString("Browser  1", "FontDSN", ""), "Browser");
  EXPECT_NE(GetProfileInt("Browser  1", "Right", -1), -1) << "with its placement";

  // Two saved browsers: the open one restores its own, a second one opens on the other.
  WriteLayoutTotalForTest(2);
  WriteProfileInt("Browser  2", "AssetType", kAssetPictures);
  WriteProfileString("Browser  2", "FontDSN", "Browser");
  browser->SetAssetType(kAssetFonts);
  browser->Document().UpdateAllViews(kHintSmallIcons, nullptr);
  m_app->RestoreWindowLayout();
  ASSERT_EQ(Browsers().size(), 2u);
  EXPECT_EQ(Browsers()[0], browser);
  EXPECT_EQ(browser->AssetType(), kAssetMessages) << "restored by its message";
  EXPECT_EQ(browser->IconSizeHint(), kHintLargeIcons);
  EXPECT_EQ(Browsers()[1]->AssetType(), kAssetPictures);
  EXPECT_EQ(RestoringBrowser(), -1);

  WriteLayoutTotalForTest(1);
  m_app->RestoreWindowLayout();
  QApplication::processEvents();
  EXPECT_EQ(Browsers().size(), 1u) << "the browsers beyond the count close";
}

// The main window's Print buttons reach the report of the active browser window.
TEST_F(BrowserProgramTest, PrintReachesTheActiveBrowsersReport) {
  StartProgram("browser-print");
  ASSERT_EQ(Browsers().size(), 1u);
  BrowserFrameWidget* browser = Browsers()[0];
  QMdiArea* area = m_shell->GetMainWindow()->DocumentArea();
  auto* window = qobject_cast<QMdiSubWindow*>(browser->parentWidget());
  ASSERT_NE(window, nullptr);
  area->setActiveSubWindow(window);
  auto printState = [this] {
    CCmdUI cmd(kCmdPrint);
    m_shell->GetMainWindow()->Commands().Update(&cmd);
    return std::make_pair(cmd.handled, cmd.enabled);
  };
  EXPECT_EQ(printState(), std::make_pair(true, false)) << "icons are not printed";
  ASSERT_TRUE(browser->OnCommand(kCmdTextView));
  EXPECT_EQ(printState(), std::make_pair(true, true));
  area->setActiveSubWindow(nullptr);
  EXPECT_NE(printState(), std::make_pair(true, true)) << "only the active browser window takes it";
}

}  // namespace
}  // namespace kesto
