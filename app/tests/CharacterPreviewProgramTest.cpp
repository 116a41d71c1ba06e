// The font page's TrueType character preview in the running program opens on the character the canvas
// is on: the one at the caret of the chosen text window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "app/tests/OnAirProgram.h"
#include "app/ui/PropertiesWindow.h"
#include "platform/testing/WaitUntil.h"
#include "properties/StylePropSheet.h"
#include "properties/StyleView.h"
#include "properties/ui/FontStylePageWidget.h"
#include "properties/ui/TTFontPreviewDlg.h"

namespace kesto {
namespace {

// Drives one path from text caret to preview grid: a text window's node is made the current
// selection, its caret is set, and the font page's button is clicked. The dialog is modal, so its
// grid is read in a handler registered before the click, and the result is checked once the dialog
// has closed.
class CharacterPreviewProgram : public testing::OnAirProgramTest {};

TEST_F(CharacterPreviewProgram, ThePreviewOpensOnTheCharacterAtTheCaret) {
  StartProgram("kesto-character-preview");
  CWindow2D* window = AddWhiteText(CWindow2D::kText, u"AbK", 400, 120, "Caption");
  ASSERT_NE(window, nullptr);
  CNode* node = window->GetNode();
  ASSERT_NE(node, nullptr);
  Document().ClearSelection(nullptr);
  Document().AddToSelection(node, nullptr);
  Document().SetCurrentNode(node, nullptr);
  // The caret stands after the last character typed.
  window->Engine().DLObject().Active().MoveTextEnd(false);
  // Checked before any dialog opens, so a misplaced caret fails here: behind "AbK" the canvas
  // reports K, the character before the caret.
  ASSERT_EQ(m_session->Canvas()->GetCurrentCharacterCode(), int32_t('K'));

  Window()->OpenProperties();
  ASSERT_NE(Window()->Properties(), nullptr);
  CStyleView* properties = Window()->Properties()->View();
  ASSERT_TRUE(properties->GetSheet()->SetActivePage(properties->GetPage(StylePage::Font)));
  Window()->Properties()->RedrawSheet();
  QPushButton* preview = nullptr;
  // The page is looked up again on each pass while events run; a missing page or button just keeps
  // the wait going.
  ASSERT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    auto* page = Window()->findChild<FontStylePageWidget*>();
    preview = page ? page->findChild<QPushButton*>("CharacterPreview") : nullptr;
    return preview != nullptr;
  })) << "the font page has no preview button";

  // No character has the code -2, so a grid that was never read cannot pass as K.
  int shown = -2;
  bool opened = false;
  testing::WhenModalOpens("TTFontPreview", [&](QDialog* dialog) {
    opened = true;
    auto* grid = static_cast<CTTFontPreviewDlg*>(dialog)->Grid();
    testing::WaitUntil([&] {
      QApplication::processEvents();
      return grid->CurrentCode() == 'K';
    });
    shown = grid->CurrentCode();
    // Ends the modal loop; without it the click below would not return.
    dialog->reject();
  });
  preview->click();
  ASSERT_TRUE(opened);
  EXPECT_EQ(shown, int('K')) << "the preview did not open on the caret's character";
}

}  // namespace
}  // namespace kesto
