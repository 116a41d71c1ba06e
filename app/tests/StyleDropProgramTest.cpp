// A font style of the asset browser dropped on the properties window's font page is applied at once.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>

#include <cstring>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PropertiesWindow.h"
#include "assets_db/AssetRecords.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "properties/StyleDoc.h"

namespace kesto::testing {
namespace {

class StyleDropProgram : public RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-styledrop"); }
};

TEST_F(StyleDropProgram, AFontStyleDroppedOnTheFontPageIsAppliedAtOnce) {
  BrowserFrameWidget* browser = nullptr;
  for (BrowserFrameWidget* frame : BrowserFrameWidget::LiveFrames()) browser = frame;
  ASSERT_NE(browser, nullptr);
  auto style = std::make_unique<FontStyleRecord>();
  style->styleName = "Lower Third";
  std::strncpy(style->font.lfFaceName, "Liberation Serif", sizeof style->font.lfFaceName - 1);
  style->font.lfHeight = -48;
  browser->Document().fontStyles.Add(std::move(style));

  m_shell->GetMainWindow()->OpenProperties();
  PropertiesWindow* properties = m_shell->GetMainWindow()->Properties();
  ASSERT_NE(properties, nullptr);
  CStyleDoc& document = properties->Document();
  // A style of another source, or of no such name, is not taken.
  EXPECT_FALSE(document.OnDropAsset(3, "Lower Third", "Elsewhere"));
  EXPECT_FALSE(document.OnDropAsset(3, "Headline", browser->Document().GetFontDSN()));
  EXPECT_NE(std::string(document.StyleFont().lfFaceName), "Liberation Serif");

  EXPECT_TRUE(document.OnDropAsset(3, "Lower Third", browser->Document().GetFontDSN()));
  EXPECT_EQ(std::string(document.StyleFont().lfFaceName), "Liberation Serif");
  EXPECT_EQ(document.StyleFont().lfHeight, -48);
}

}  // namespace
}  // namespace kesto::testing
