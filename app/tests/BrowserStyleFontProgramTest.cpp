// The asset browser follows the selection: when a text window becomes the current element, the
// properties window loads its style and the browser selects that style's font.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/tests/OnAirProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PropertiesWindow.h"
#include "assets_db/AssetRecords.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "browser/ui/IconGridWidget.h"
#include "canvas/MfcglView.h"
#include "platform/testing/WaitUntil.h"
#include "properties/StyleDoc.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto::testing {
namespace {

class BrowserStyleFontProgram : public OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-browser-style-font"); }

  void AddStyle(const char* name, uint8_t guid) {
    auto style = std::make_unique<FontStyleRecord>();
    style->styleName = name;
    std::strncpy(style->font.lfFaceName, "Liberation Sans", sizeof style->font.lfFaceName - 1);
    style->font.lfHeight = -40;
    std::memset(style->effects.m_StyleGuid, guid, sizeof style->effects.m_StyleGuid);
    style->id = 1000 + guid;
    m_browser->Document().fontStyles.Add(std::move(style));
    m_browser->Document().UpdateAllViews(kHintFontStylesLoaded, nullptr);
  }
  // The name of the style the browser's font grid has current; empty without one.
  std::string CurrentStyle() const {
    const FontStyleRecord* r = m_browser->Document().fontStyles.GetAt(m_browser->Grid(kAssetFonts)->List().CurrentIndex());
    return r != nullptr ? r->styleName : std::string();
  }

  BrowserFrameWidget* m_browser = nullptr;
};

TEST_F(BrowserStyleFontProgram, SelectingATextWindowShowsItsStyleInTheBrowser) {
  for (BrowserFrameWidget* frame : BrowserFrameWidget::LiveFrames()) m_browser = frame;
  ASSERT_NE(m_browser, nullptr) << "the program opened no browser";
  AddStyle("Lower Third", 7);
  AddStyle("Headline", 9);
  MainWindow* window = m_shell->GetMainWindow();
  window->OpenProperties();
  PropertiesWindow* properties = window->Properties();
  ASSERT_NE(properties, nullptr);
  // The operator drops "Lower Third" on the font page: the style, its GUID with it, is current.
  ASSERT_TRUE(properties->Document().OnDropAsset(3, "Lower Third", m_browser->Document().GetFontDSN()));
  // ... then looks at another style in the browser.
  ASSERT_TRUE(m_browser->ShowFontStyleByName("Headline"));
  ASSERT_EQ(CurrentStyle(), "Headline");

  // Insert > Text Window: the new window is the current element and takes the style.
  QAction* insert = MenuCommand(CMfcglView::kCmdInsertText);
  ASSERT_NE(insert, nullptr);
  insert->trigger();
  EXPECT_TRUE(WaitUntil([&] {
    QApplication::processEvents();
    return CurrentStyle() == "Lower Third";
  })) << "the browser still shows " << CurrentStyle();
}

// A message read shows the font of its style in the browser: a style by its GUID, a bitmap font by its
// face name.
TEST_F(BrowserStyleFontProgram, AMessageReadShowsItsStylesFontInTheBrowser) {
  for (BrowserFrameWidget* frame : BrowserFrameWidget::LiveFrames()) m_browser = frame;
  ASSERT_NE(m_browser, nullptr) << "the program opened no browser";
  AddStyle("Lower Third", 7);
  AddStyle("Headline", 9);
  // The scene's style is "Lower Third" when it is recorded as message 12.
  std::memset(Document().GetStyleEffects().m_StyleGuid, 7, sizeof Document().GetStyleEffects().m_StyleGuid);
  std::strncpy(Document().GetStyleFont().lfFaceName, "Liberation Sans", sizeof Document().GetStyleFont().lfFaceName - 1);
  Document().SetMessageNumber(12);
  for (QAction* action : Window()->findChildren<QAction*>())
    if (action->text() == "&Record Message") action->trigger();
  ASSERT_TRUE(std::filesystem::exists(MessagePath(12)));
  // The operator looks at another style, then reads the message.
  ASSERT_TRUE(m_browser->ShowFontStyleByName("Headline"));
  ASSERT_EQ(CurrentStyle(), "Headline");
  ASSERT_EQ(m_frame->OnReadMessage(12, nullptr), 1);
  EXPECT_TRUE(WaitUntil([&] {
    QApplication::processEvents();
    return CurrentStyle() == "Lower Third";
  })) << "the browser still shows " << CurrentStyle();
}

// "Sync &TrueType Fonts On Load": a message read takes the browser's present version of the styles its
// text windows use; without it the windows keep the version the message stored.
TEST_F(BrowserStyleFontProgram, SyncTrueTypeFontsOnLoadGivesAReadMessageTheBrowsersStyles) {
  for (BrowserFrameWidget* frame : BrowserFrameWidget::LiveFrames()) m_browser = frame;
  ASSERT_NE(m_browser, nullptr) << "the program opened no browser";
  AddStyle("Lower Third", 7);
  // The operator drops "Lower Third" on the font page; a new text window takes it.
  Window()->OpenProperties();
  PropertiesWindow* properties = Window()->Properties();
  ASSERT_NE(properties, nullptr);
  ASSERT_TRUE(properties->Document().OnDropAsset(3, "Lower Third", m_browser->Document().GetFontDSN()));
  QAction* insert = MenuCommand(CMfcglView::kCmdInsertText);
  ASSERT_NE(insert, nullptr);
  insert->trigger();
  auto window = [&]() -> CWindow2D* {
    CSceneGraph* graph = Channel() != nullptr ? Channel()->GetSceneGraph() : nullptr;
    CNode* node = graph != nullptr ? graph->FindNodeByName("2D Text 1") : nullptr;
    return node != nullptr ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr;
  };
  ASSERT_TRUE(WaitUntil([&] {
    QApplication::processEvents();
    return window() != nullptr;
  }));
  QTest::keyClicks(Window()->CanvasWindow(), "NEWS");
  // The font height of the window's first character.
  auto height = [&]() -> int32_t {
    CWindow2D* text = window();
    CLegacyRowBased* region = text != nullptr ? text->Engine().DLObject().Elements().GetTextRegionPtr(0) : nullptr;
    if (region == nullptr || region->Paragraphs().empty() || region->Paragraphs()[0].entries.empty()) return 0;
    const auto& first = region->Paragraphs()[0].entries[0];
    return first.m_Element && first.m_Element->GetStyle() ? first.m_Element->GetStyle()->m_Font.lfHeight : 0;
  };
  const int32_t stored = height();
  ASSERT_NE(stored, 0);
  Document().SetMessageNumber(12);
  for (QAction* action : Window()->findChildren<QAction*>())
    if (action->text() == "&Record Message") action->trigger();
  ASSERT_TRUE(std::filesystem::exists(MessagePath(12)));
  // The station's style changes in the browser after the message was made.
  FontStyleRecord* style = m_browser->Document().fontStyles.GetAt(0);
  ASSERT_NE(style, nullptr);
  style->font.lfHeight = stored * 2;

  const struct {
    bool sync;
    int32_t height;
  } cases[] = {{false, stored}, {true, stored * 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sync ? "sync on" : "sync off");
    bool found = false;
    WhenModalOpens("PreferencesDlg", [&](QDialog* dialog) {
      for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
        if (box->text() == "Sync &TrueType Fonts On Load") {
          box->setChecked(c.sync);
          found = true;
        }
      dialog->accept();
    });
    Window()->Commands().Execute(32897);
    ASSERT_TRUE(found) << "the preferences have no \"Sync &TrueType Fonts On Load\"";
    ASSERT_EQ(m_frame->OnReadMessage(12, nullptr), 1);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(height(), c.height);
  }
}

}  // namespace
}  // namespace kesto::testing
