// A playlist line's wait holds its play until the wait ends, in the running program: the playlist
// window plays a "Delay" or "Wait For Key" line whose message is a two-second scene, and the channel
// does not play it while the wait dialog is up, only once the delay ran out or the key was pressed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <string>

#include "app/tests/OnAirProgram.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListExecutor.h"
#include "playlist/PlayListLine.h"
#include "playlist/PlayListWaits.h"
#include "playlist/ui/PlayListDialogView.h"

namespace kesto {
namespace {

class PlaylistWaitProgram : public testing::OnAirProgramTest {
protected:
  static QWidget* WaitDialogWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->isVisible() && widget->windowTitle() == "Play List Wait") return widget;
    return nullptr;
  }
};

struct WaitCase {
  const char* control;
  const char* parameter;
  bool pressKey;  // the operator ends the wait with a key once the dialog has been up a while
};

class PlaylistWaitHoldsTheLine : public PlaylistWaitProgram, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(PlaylistWaitHoldsTheLine, TheLinePlaysOnlyOnceItsWaitEnds) {
  const WaitCase& c = GetParam();
  StartProgram("kesto-playlist-wait");
  ASSERT_NE(AddWhiteText(CWindow2D::kText, u"WAIT", 600, 160, "Text", 60), nullptr);
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(611)));

  QPointer<PlayListDialogView> view = PlayListDialogView::Open(Window());
  ASSERT_NE(view, nullptr);
  CPlayListDialog& dialog = view->Dialog();
  CPlayListCtrl& grid = dialog.Grid();
  grid.GetLineAt(0)->SetField(plcol::kControl, c.control);
  grid.GetLineAt(0)->SetField(plcol::kParameter, c.parameter);
  grid.GetLineAt(0)->SetField(plcol::kFileName, MessagePath(611));
  grid.GetLineAt(1)->SetField(plcol::kControl, "End");

  bool dialogSeen = false, playedWhileWaiting = false, playedAfterWait = false, keyPressed = false;
  int ticksOpen = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* wait = WaitDialogWindow();
    CFrameBuffer* channel = Channel();
    const bool playing = channel != nullptr && (channel->IsPreviewPlaying() || channel->IsPlaying());
    if (wait != nullptr && dialog.GetWaits()->HasOpenDialog()) {
      dialogSeen = true;
      if (playing) playedWhileWaiting = true;
      if (c.pressKey && !keyPressed && ++ticksOpen > 20) {
        keyPressed = true;
        QTest::keyClick(wait, Qt::Key_A);
      }
    } else if (dialogSeen && playing) {
      playedAfterWait = true;
    }
  });
  poll.start(10);
  dialog.OnCommand(CPlayListDialog::kPlayButton);
  testing::WaitUntil(
      [&] {
        QApplication::processEvents();
        return playedAfterWait || (dialog.GetExecutor() != nullptr && dialog.GetExecutor()->HasEnded() && !dialogSeen);
      },
      std::chrono::seconds(60));
  poll.stop();
  EXPECT_TRUE(dialogSeen) << "no wait dialog opened";
  EXPECT_FALSE(playedWhileWaiting) << "the line played before its wait ended";
  EXPECT_TRUE(playedAfterWait) << "the line never played";
  if (c.pressKey) EXPECT_TRUE(keyPressed);

  dialog.OnCommand(CPlayListDialog::kStopButton);
  testing::WaitUntil([&] {
    QApplication::processEvents();
    return dialog.GetExecutor() == nullptr || dialog.GetExecutor()->HasEnded();
  });
  view->close();
  for (int turn = 0; turn < 20 && view; ++turn) QApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(Lines, PlaylistWaitHoldsTheLine,
                         ::testing::Values(WaitCase{"Delay", "00:00:01:00", false},
                                           WaitCase{"Wait For Key", "", true}));

}  // namespace
}  // namespace kesto
