// An erase of a board channel in the running program (an emulated Tarq board): the colour dialog that
// was open over the erased scene (here for a fill button of the font bar) lets go of its edit and hides.

#include <gtest/gtest.h>

#include <QAction>

#include "app/tests/TarqProgram.h"
#include "app/ui/MainWindow.h"
#include "document/TimelineDocCommands.h"
#include "properties/ColorDlg.h"
#include "properties/ui/ColorDlgWidget.h"
#include "platform/testing/WaitUntil.h"

namespace kesto {
namespace {

class BoardEraseProgramTest : public testing::TarqProgramTest {
protected:
  void SetUp() override { StartOnTarq("kesto-board-erase"); }
};

TEST_F(BoardEraseProgramTest, AnEraseHidesTheColourDialogAndEndsItsEdit) {
  ASSERT_GE(Channel()->GetBoardIndex(), 0) << "the channel is no board output";
  MainWindow* window = m_shell->GetMainWindow();
  window->ShowColorDialog();
  ColorDlgWidget* dialog = window->ColorDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->isVisible());
  dialog->State().bFillButtonEdit = true;  // as a fill button opens it

  bool chosen = false;
  testing::WhenModalOpens("EraseDialog", [&](QDialog* erase) {
    chosen = true;
    erase->accept();
  });
  QAction* erase = window->CommandAction(doccmd::kErase);
  ASSERT_NE(erase, nullptr);
  window->UpdateCommandActions();
  erase->trigger();
  EXPECT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    return chosen && !dialog->isVisible();
  })) << "the colour dialog stayed open over the erased scene";
  EXPECT_FALSE(dialog->State().bFillButtonEdit);
}

}  // namespace
}  // namespace kesto
