// A playlist line's wait holds its play until the wait ends, in the running program: the playlist
// window plays a "Delay", "Wait For Key" or "GPI" line whose message is a two-second scene, and the
// channel does not play it while the wait dialog is up, only once the delay ran out, the key was
// pressed or the GPI input fired (the GPI wait's dialog closes at its next one-second poll).

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <string>

#include "app/tests/OnAirProgram.h"
#include "outside/genericgpio/GenericGpio.h"
#include "platform/DynamicLibrary.h"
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

// How the wait ends once its dialog has been up a while: by itself, by the operator's key, or by GPI
// input 1 firing on the emulated control.
enum class WaitEnd { Time, Key, Gpi };

struct WaitCase {
  const char* control;
  const char* parameter;
  WaitEnd end;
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
  DynamicLibrary gpio;
  decltype(&GenericGpioRaiseInput) raise = nullptr;
  if (c.end == WaitEnd::Gpi) {
    ASSERT_NE(m_frame->GetGpiManager(), nullptr) << "board discovery made no GPI manager";
    ASSERT_TRUE(gpio.Load("genericgpio.dll")) << gpio.Error();
    raise = gpio.Entry<decltype(&GenericGpioRaiseInput)>("GenericGpioRaiseInput");
    ASSERT_TRUE(raise);
  }

  bool dialogSeen = false, playedWhileWaiting = false, playedAfterWait = false, endGiven = false;
  int ticksOpen = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* wait = WaitDialogWindow();
    CFrameBuffer* channel = Channel();
    const bool playing = channel != nullptr && (channel->IsPreviewPlaying() || channel->IsPlaying());
    if (wait != nullptr && dialog.GetWaits()->HasOpenDialog()) {
      dialogSeen = true;
      if (playing && !endGiven) playedWhileWaiting = true;
      if (c.end != WaitEnd::Time && !endGiven && ++ticksOpen > 20) {
        endGiven = true;
        if (c.end == WaitEnd::Key) QTest::keyClick(wait, Qt::Key_A);
        else EXPECT_EQ(raise(0, 0, 1), 1);
      }
      if (playing && endGiven) playedAfterWait = true;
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
  if (c.end != WaitEnd::Time) {
    EXPECT_TRUE(endGiven);
  }

  dialog.OnCommand(CPlayListDialog::kStopButton);
  testing::WaitUntil([&] {
    QApplication::processEvents();
    return dialog.GetExecutor() == nullptr || dialog.GetExecutor()->HasEnded();
  });
  view->close();
  for (int turn = 0; turn < 20 && view; ++turn) QApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(Lines, PlaylistWaitHoldsTheLine,
                         ::testing::Values(WaitCase{"Delay", "00:00:01:00", WaitEnd::Time},
                                           WaitCase{"Wait For Key", "", WaitEnd::Key},
                                           WaitCase{"GPI", "1 - Input", WaitEnd::Gpi}));

}  // namespace
}  // namespace kesto
