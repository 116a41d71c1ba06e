// The playlist window in the running program on the memory channel: opened as the application's
// playlist window, its Take reads and plays the take line's messages and moves the take line on, the
// air marker follows the executor, the main frame's Stop ends a Play, and closing it lets it go.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtShell.h"
#include "platform/CommandTarget.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListLine.h"
#include "playlist/PlayListWaits.h"
#include "playlist/ui/PlayListDialogView.h"
#include "widgets/ColorButton.h"

#include <QPushButton>

namespace kesto::testing {
namespace {

class PlaylistWindowProgram : public RunningProgramTest {
protected:
  // Serves the program until the window's run has ended and reported it.
  bool FinishRun(CPlayListDialog& dialog, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (dialog.GetExecutor() != nullptr && !dialog.GetExecutor()->HasEnded() &&
           std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      WaitForSingleObject(dialog.GetExecutor()->Thread(), 5);
    }
    QCoreApplication::processEvents();
    return dialog.GetExecutor() == nullptr || dialog.GetExecutor()->HasEnded();
  }
};

TEST_F(PlaylistWindowProgram, TakeAndPlayCarryThePlaylistToAirLineByLine) {
  StartProgram("kesto-playlist-window");
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(601)));
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(602)));
  QPointer<PlayListDialogView> view = PlayListDialogView::Open(m_shell->GetMainWindow());
  ASSERT_NE(view, nullptr);
  CPlayListDialog& dialog = view->Dialog();
  EXPECT_EQ(m_app->GetPlayListDialog(), &dialog);
  CPlayListCtrl& grid = dialog.Grid();
  ASSERT_EQ(grid.GetLineCount(), kPlayListLineCount);
  auto line = [&](int32_t row, const std::string& control, const std::string& file, const std::string& parameter) {
    grid.GetLineAt(row)->SetField(plcol::kControl, control);
    grid.GetLineAt(row)->SetField(plcol::kFileName, file);
    grid.GetLineAt(row)->SetField(plcol::kParameter, parameter);
  };
  line(0, "Delay", MessagePath(601), "00:00:00:00");
  line(1, "Delay", MessagePath(602), "00:00:00:00");
  line(2, "Wait For Key", MessagePath(601), "");

  // The first Take (as the GPI manager sends it) cues the take line's message: the Take button turns green.
  const int32_t before = Document().GetMessageNumber();
  SendMessage(dialog.GetReceiver(), WM_COMMAND, CPlayListDialog::kTakeButton, 0);
  EXPECT_TRUE(dialog.IsStopEnabled());
  ASSERT_TRUE(FinishRun(dialog)) << "the take did not end";
  EXPECT_NE(Document().GetMessageNumber(), before);
  EXPECT_EQ(dialog.GetTakeFace(), PlayListDisplayColour(2));
  EXPECT_EQ(grid.GetTakeLine(), 0);

  // The second plays it, puts the line on air and cues the next line, which becomes the take line.
  ASSERT_TRUE(dialog.OnTake());
  ASSERT_TRUE(FinishRun(dialog)) << "the take did not end";
  EXPECT_EQ(dialog.GetDocumentAirLine(), 0);
  EXPECT_TRUE(dialog.AirMarker().visible);
  EXPECT_EQ(grid.GetTakeLine(), 1);
  EXPECT_TRUE(dialog.IsTakeEnabled());
  EXPECT_TRUE(view->TakeButton()->isEnabled());

  // Play runs on to the key wait; while its wait dialog is up the main frame's Stop ends the run and
  // closes the dialog.
  bool stopped = false;
  bool wasRunning = false;
  std::string waitText;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (stopped || !dialog.GetWaits()->HasOpenDialog()) return;
    stopped = true;
    waitText = dialog.GetWaitText();
    wasRunning = m_frame->Commands().isPlaylistRunning();
    m_frame->Commands().stopPlaylist();
  });
  poll.start(20);
  dialog.OnCommand(CPlayListDialog::kPlayButton);
  EXPECT_FALSE(view->PlayButton()->isEnabled());
  EXPECT_TRUE(view->StopButton()->isEnabled());
  ASSERT_TRUE(FinishRun(dialog)) << "the run did not end";
  poll.stop();
  EXPECT_TRUE(stopped) << "no wait dialog opened";
  EXPECT_TRUE(wasRunning);
  EXPECT_EQ(waitText, "Waiting for Keypress");
  EXPECT_FALSE(dialog.GetWaits()->HasOpenDialog());
  EXPECT_FALSE(m_frame->Commands().isPlaylistRunning());
  EXPECT_TRUE(view->PlayButton()->isEnabled());
  EXPECT_FALSE(view->StopButton()->isEnabled());
  EXPECT_EQ(dialog.GetStatusText(), "Stopped");
  EXPECT_GE(dialog.GetDocumentAirLine(), 1);

  view->close();
  for (int turn = 0; turn < 20 && view; ++turn) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(view.isNull());
  EXPECT_EQ(m_app->GetPlayListDialog(), nullptr);
}

}  // namespace
}  // namespace kesto::testing
