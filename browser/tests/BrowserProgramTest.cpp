// The running program opens its browser window at the first start, over the default data source, and
// the start-up service opens another one.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/tests/RunningProgram.h"
#include "browser/ui/BrowserFrameWidget.h"

namespace kesto {
namespace {

class BrowserProgramTest : public testing::RunningProgramTest {
protected:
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
  m_app->Services().openBrowser();
  EXPECT_EQ(Browsers().size(), 2u);
}

}  // namespace
}  // namespace kesto
