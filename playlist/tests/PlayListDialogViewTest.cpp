// The playlist window on the off-screen platform: its buttons and the Take colour follow the model,
// the keys reach the model as Windows keys with the edit accelerators as commands, and a text cell's
// editor hands every character to the grid and moves down on Enter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <memory>

#include "platform/MessageHub.h"
#include "playlist/PlayListDialog.h"
#include "playlist/tests/PlayListFakes.h"
#include "playlist/ui/PlayListDialogView.h"
#include "playlist/ui/PlayListGridWidget.h"
#include "widgets/ColorButton.h"

namespace kesto {
namespace {

// The application is made on the first call and never deleted, so every test of the process shares
// it. The argument count and array are static because QApplication keeps referring to them for as
// long as it lives.
QApplication& ViewApp() {
  static int argc = 1;
  static char name[] = "playlist-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

struct ViewFixture : ::testing::Test {
  ViewFixture() : hub(QueueMessageHub::Mode::CallerPumps) {
    ViewApp();
    SetMessageHub(&hub);
    dialog = std::make_unique<CPlayListDialog>(hub);
    dialog->OnInitDialog();
    view = std::make_unique<PlayListDialogView>(*dialog);
    view->resize(900, 300);
    view->show();  // the layout gives the grid its size
    // Delivers the pending show and layout events, so that ResizeToFit below works with the final
    // size of the grid.
    QApplication::processEvents();
    dialog->ResizeToFit(true);
  }
  ~ViewFixture() override {
    // The view holds a reference to the dialog and goes first. The hub is a member and outlives
    // this body, so both are torn down while it still exists.
    view.reset();
    dialog.reset();
    SetMessageHub(nullptr);
  }
  // Sends a key press without a release. sendEvent delivers at once and does not take the event
  // over, so it can live on the stack and its direct effects can be checked on return.
  void Type(QWidget* target, int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
  }

  testing::FakePlayListHost host;
  QueueMessageHub hub;
  std::unique_ptr<CPlayListDialog> dialog;
  std::unique_ptr<PlayListDialogView> view;
};

TEST_F(ViewFixture, TheButtonsAndTheTakeColourFollowTheModel) {
  EXPECT_TRUE(view->PlayButton()->isEnabled());
  EXPECT_TRUE(view->TakeButton()->isEnabled());
  EXPECT_FALSE(view->StopButton()->isEnabled());
  dialog->cueState.store(1);
  dialog->UpdateTakeButton(false);
  EXPECT_EQ(view->TakeButton()->GetBackgroundColor(), PlayListDisplayColour(2));
  // With true the button takes colour 0 although cueState is still 1.
  dialog->UpdateTakeButton(true);
  EXPECT_EQ(view->TakeButton()->GetBackgroundColor(), PlayListDisplayColour(0));
  EXPECT_EQ(view->TakeButton()->GetHotBackgroundColor(), PlayListDisplayColour(0));
}

TEST_F(ViewFixture, KeysReachTheModelAndTheAcceleratorsRunTheirCommands) {
  struct Case {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    int virtualKey;
    UINT command;
  };
  // A command of 0 means that the key is no accelerator: plain D reaches the grid as 'D' and
  // starts nothing. Shift+Tab arrives from Qt as Key_Backtab and has to give the same virtual key
  // as Tab.
  for (const Case& c : {Case{Qt::Key_Z, Qt::ControlModifier, 'Z', plcmd::kUndo},
                        Case{Qt::Key_W, Qt::ControlModifier, 'W', plcmd::kSwap},
                        Case{Qt::Key_A, Qt::ControlModifier, 'A', plcmd::kApply},
                        Case{Qt::Key_Delete, Qt::NoModifier, plkey::kDelete, plcmd::kDelete},
                        Case{Qt::Key_Insert, Qt::NoModifier, plkey::kInsert, plcmd::kInsert},
                        Case{Qt::Key_Down, Qt::NoModifier, plkey::kDown, 0},
                        Case{Qt::Key_Backtab, Qt::ShiftModifier, plkey::kTab, 0},
                        Case{Qt::Key_D, Qt::NoModifier, 'D', 0}}) {
    SCOPED_TRACE(c.virtualKey);
    EXPECT_EQ(PlayListGridWidget::VirtualKeyOf(c.qtKey), c.virtualKey);
    EXPECT_EQ(PlayListDialogView::AcceleratorCommand(c.virtualKey, c.modifiers), c.command);
  }
  // A key outside the mapping gives 0.
  EXPECT_EQ(PlayListGridWidget::VirtualKeyOf(Qt::Key_F13), 0);
  // Down moves the target row in the grid; Insert runs the command.
  CPlayListCtrl& grid = dialog->Grid();
  grid.GetLineAt(0)->SetField(plcol::kFileName, "first");
  grid.SetTargetCell(0, 1);
  grid.UpdateFocus();
  Type(view->GridWidget(), Qt::Key_Down);
  EXPECT_EQ(grid.GetTargetRow(), 1);
  grid.SetTargetCell(0, 1);
  grid.UpdateFocus();
  Type(view->GridWidget(), Qt::Key_Insert);
  // The new line went in at row 0 and pushed the marked one down to row 1; undo brings it back to
  // row 0.
  EXPECT_EQ(grid.GetLineAt(1)->FieldText(plcol::kFileName), "first");
  Type(view->GridWidget(), Qt::Key_Z, "z", Qt::ControlModifier);
  EXPECT_EQ(grid.GetLineAt(0)->FieldText(plcol::kFileName), "first");
}

TEST_F(ViewFixture, ATextCellsEditorTypesIntoTheGridAndMovesDownOnEnter) {
  PlayListGridWidget* widget = view->GridWidget();
  CPlayListCtrl& grid = dialog->Grid();
  const QRect cell = widget->CellRect(2, 5);
  const QPointF at(cell.center());
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // The press alone opens the editor; no release is sent.
  QApplication::sendEvent(widget, &press);
  QLineEdit* editor = widget->Editor();
  ASSERT_NE(editor, nullptr);
  Type(editor, Qt::Key_A, "a");
  Type(editor, Qt::Key_B, "b");
  EXPECT_EQ(grid.GetLineAt(2)->FieldText(plcol::kFileName), "ab");
  EXPECT_EQ(grid.UndoStack().StepCount(), 2u);  // a step per character
  Type(editor, Qt::Key_Return, "\r");
  // Runs the event queue before the checks, so the move and the new editor may also come about
  // through posted events.
  QApplication::processEvents();
  QApplication::processEvents();
  int32_t row = -1;
  grid.GetFocusCell(&row, nullptr);
  EXPECT_EQ(row, 3);
  ASSERT_NE(widget->Editor(), nullptr);
  // Row 3 has an editor of its own; the one of row 2 is not carried along.
  EXPECT_NE(widget->Editor(), editor);
}

}  // namespace
}  // namespace kesto
