// "Add Offset" in the running program's playlist window: the offset dialog's OK shifts the selected
// target times, and one Undo takes back the offset alone, not the edit made before it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>

#include "app/tests/RunningProgram.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListLine.h"
#include "playlist/PlayListTimecodes.h"
#include "playlist/ui/PlayListDialogView.h"

namespace kesto {
namespace {

class PlaylistOffsetProgram : public testing::RunningProgramTest {};

TEST_F(PlaylistOffsetProgram, OneUndoTakesBackTheOffsetAndKeepsTheEditBeforeIt) {
  StartProgram("kesto-playlist-offset");
  QPointer<PlayListDialogView> view = PlayListDialogView::Open(m_shell->GetMainWindow());
  ASSERT_NE(view, nullptr);
  CPlayListDialog& dialog = view->Dialog();
  CPlayListCtrl& grid = dialog.Grid();
  // The operator writes two "Timecode" lines and their target times, then selects both times.
  for (int32_t row : {0, 1}) grid.SetCellText(row, plcol::kControl, "Timecode");
  grid.SetCellText(0, plcol::kParameter, "00:00:10:00");
  grid.SetCellText(1, plcol::kParameter, "00:01:00:00");
  const int32_t column = grid.ColumnIndexOfId(plcol::kParameter);
  ASSERT_GE(column, 0);
  grid.SetSelection(0, 2, true, column);
  ASSERT_TRUE(grid.GetLineAt(0)->IsSelected(plcol::kParameter));
  ASSERT_TRUE(grid.GetLineAt(0)->IsEnabled(plcol::kParameter));

  QDialog* offset = nullptr;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (open == nullptr || open->windowTitle() != "Timecode Offset") return;
    answer.stop();
    offset = open;
    if (auto* editor = open->findChild<QLineEdit*>()) editor->setText("00:00:02:00");
    open->accept();
  });
  answer.start(5);
  dialog.OnViewCommand(CPlayListTimecodes::kAddOffsetCommand);
  answer.stop();
  ASSERT_NE(offset, nullptr) << "no offset dialog";
  EXPECT_EQ(grid.GetLineAt(0)->FieldText(plcol::kParameter), "00:00:12:00");
  EXPECT_EQ(grid.GetLineAt(1)->FieldText(plcol::kParameter), "00:01:02:00");

  grid.OnUndo();
  EXPECT_EQ(grid.GetLineAt(0)->FieldText(plcol::kParameter), "00:00:10:00");
  EXPECT_EQ(grid.GetLineAt(1)->FieldText(plcol::kParameter), "00:01:00:00") << "Undo took back the edit before the offset";

  view->close();
  for (int turn = 0; turn < 20 && view; ++turn) QApplication::processEvents();
}

}  // namespace
}  // namespace kesto
