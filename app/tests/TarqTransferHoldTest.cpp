// The operator's hold on a Shift take that hands a crawl to the board's own player, through the program
// on an emulated Tarq board: Escape pressed while the crawl's characters are written stops the transfer
// before the board's player starts (Shift+Escape does not), and a pause at the scene's first frame holds
// the transfer until its key, its delay, its GPI input or the streamed crawl's key release lets it go.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "app/tests/TarqProgram.h"
#include "app/ui/MainWindow.h"
#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/TransferPause.h"
#include "boards/zirn/ZirnInterface.h"
#include "canvas/MfcglView.h"
#include "platform/InputState.h"
#include "platform/Sync.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

class TarqTransferHoldTest : public testing::TarqProgramTest {
protected:
  void SetUp() override { StartOnTarq("kesto-tarq-transfer-hold"); }

  CFrameBufferTarq* Tarq() { return dynamic_cast<CFrameBufferTarq*>(Channel()); }


  // A pause of the kind at the first frame of the scene's pauses.
  void PauseAtStart(int kind, int value) {
    CSceneGraph* graph = Tarq()->GetSceneGraph();
    bool create = true;
    CNode* pauses = graph->GetPausesNode(&create);
    ASSERT_NE(pauses, nullptr);
    ASSERT_TRUE(pauses->SetPause(pauses->GetInFrame(), 1, kind, value));
  }

  // The operator's key, as the keyboard delivers it to the main window.
  void PostKey(int key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_shell->GetMainWindow();
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers));
  }

  // A take with Shift held, as the Take key gives it; the status lines shown meanwhile are kept.
  bool ShiftTake() {
    QStatusBar* bar = m_shell->GetMainWindow()->statusBar();
    const QMetaObject::Connection watching =
        QObject::connect(bar, &QStatusBar::messageChanged, bar, [this](const QString& text) {
          shown.push_back(text.toStdString());
          if (onStatus) onStatus(shown.back());
        });
    InputState* before = GetInputState();
    FixedInputState keys;
    keys.SetKeyDown(VK_SHIFT, true);
    SetInputState(&keys);
    const bool taken = Tarq()->TakeWithEffect(false, 0, 0);
    SetInputState(before);
    QObject::disconnect(watching);
    return taken;
  }

  bool Shown(const std::string& text) const {
    for (const std::string& line : shown)
      if (line == text) return true;
    return false;
  }

  static bool BoardPlayerStarted() {
    for (const std::string& command : zirn_emulator::Commands(0))
      if (command.rfind("\\ME\\CB\\", 0) == 0) return true;
    return false;
  }

  std::vector<std::string> shown;
  std::function<void(const std::string&)> onStatus;
};

TEST_F(TarqTransferHoldTest, EscapeWhileTheCharactersAreWrittenStopsTheTransfer) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool aborts;
  };
  const Case cases[] = {
      {"Escape aborts", Qt::Key_Escape, Qt::NoModifier, true},
      {"Shift+Escape is swallowed and changes nothing", Qt::Key_Escape, Qt::ShiftModifier, false},
      {"another key goes its usual way", Qt::Key_A, Qt::NoModifier, false},
  };
  ASSERT_NE(Tarq(), nullptr);
  ASSERT_TRUE(Tarq()->IsBoardBooted());
  BuildCrawl();
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    zirn_emulator::ClearJournal();
    bool pressed = false;
    onStatus = [&](const std::string& text) {
      if (pressed || text != "Writing Character") return;
      pressed = true;
      PostKey(c.key, c.modifiers);
    };
    const bool taken = ShiftTake();
    onStatus = nullptr;
    ASSERT_TRUE(pressed) << "no character was written";
    EXPECT_EQ(taken, !c.aborts);
    EXPECT_EQ(BoardPlayerStarted(), !c.aborts);
    EXPECT_EQ(Tarq()->GetZirnInterface()->IsTransferActive(), !c.aborts);
    EXPECT_EQ(Tarq()->GetZirnInterface()->WasTransferAborted(), c.aborts);
    EXPECT_EQ(Shown("Play Aborted"), c.aborts);
    EXPECT_FALSE(IsTransferKeyWatched()) << "keys go their usual way after the transfer";
  }
  EXPECT_TRUE(m_prompt.Asked().empty());
}

TEST_F(TarqTransferHoldTest, AKeyPauseAtTheStartHoldsTheTransferUntilItsKey) {
  struct Case {
    const char* name;
    std::function<void()> release;
    bool aborts;
  };
  const Case cases[] = {
      {"a key goes on", [this] { PostKey(Qt::Key_A, Qt::NoModifier); }, false},
      {"Escape aborts", [this] { PostKey(Qt::Key_Escape, Qt::NoModifier); }, true},
      {"the streamed crawl's key release goes on",
       [] {
         HANDLE event = OpenEventA(EVENT_ALL_ACCESS, FALSE, kStreamKeyPressEvent);
         ASSERT_NE(event, nullptr);
         SetEvent(event);
         CloseHandle(event);
       },
       false},
  };
  ASSERT_NE(Tarq(), nullptr);
  BuildCrawl();
  if (HasFatalFailure()) return;
  PauseAtStart(kTransferPauseKey, 0);
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    zirn_emulator::ClearJournal();
    // Once the pause waits, the board's player has not started; then the case lets it go.
    bool held = false, startedWhileHeld = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (held || !IsTransferKeyPausePending()) return;
      held = true;
      startedWhileHeld = BoardPlayerStarted();
      c.release();
    });
    watch.start();
    const bool taken = ShiftTake();
    watch.stop();
    EXPECT_TRUE(held) << "the transfer did not wait for the key";
    EXPECT_FALSE(startedWhileHeld);
    EXPECT_EQ(taken, !c.aborts);
    EXPECT_EQ(BoardPlayerStarted(), !c.aborts);
    EXPECT_EQ(Shown("Play Aborted"), c.aborts);
    EXPECT_FALSE(IsTransferKeyPausePending());
  }
}

TEST_F(TarqTransferHoldTest, ADelayPauseAtTheStartHoldsTheTransferForItsTime) {
  ASSERT_NE(Tarq(), nullptr);
  BuildCrawl();
  if (HasFatalFailure()) return;
  constexpr int kDelayMs = 400;
  PauseAtStart(kTransferPauseDelay, kDelayMs);
  if (HasFatalFailure()) return;
  zirn_emulator::ClearJournal();
  // The delay starts once the host has put out the rest of the scene, after the last character.
  std::chrono::steady_clock::time_point written{};
  onStatus = [&](const std::string& text) {
    if (text == "Writing Character") written = std::chrono::steady_clock::now();
  };
  const bool taken = ShiftTake();
  const auto after = std::chrono::steady_clock::now();
  onStatus = nullptr;
  ASSERT_TRUE(taken);
  EXPECT_TRUE(BoardPlayerStarted());
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(after - written).count(), kDelayMs);
}

TEST_F(TarqTransferHoldTest, EscapeDuringADelayPauseAbortsTheTransfer) {
  ASSERT_NE(Tarq(), nullptr);
  BuildCrawl();
  if (HasFatalFailure()) return;
  // Far longer than the take takes once Escape ends it.
  constexpr int kDelayMs = 30000;
  PauseAtStart(kTransferPauseDelay, kDelayMs);
  if (HasFatalFailure()) return;
  zirn_emulator::ClearJournal();
  QTimer escape;
  escape.setSingleShot(true);
  QObject::connect(&escape, &QTimer::timeout, [&] { PostKey(Qt::Key_Escape, Qt::NoModifier); });
  escape.start(50);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(ShiftTake());
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count(),
            kDelayMs);
  EXPECT_FALSE(BoardPlayerStarted());
  EXPECT_TRUE(Shown("Play Aborted"));
}

// A GPI that no device has: the main frame holds the operator's key pause instead, and its Cancel aborts.
TEST_F(TarqTransferHoldTest, AGpiPauseWithoutItsInputHoldsTheTransferAtTheKeyPauseDialog) {
  ASSERT_NE(Tarq(), nullptr);
  BuildCrawl();
  if (HasFatalFailure()) return;
  PauseAtStart(kTransferPauseGpi, 99);
  if (HasFatalFailure()) return;
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "Cancel aborts" : "the key goes on");
    shown.clear();
    zirn_emulator::ClearJournal();
    std::string title;
    bool startedWhileHeld = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !title.empty()) return;
      title = dialog->windowTitle().toStdString();
      startedWhileHeld = BoardPlayerStarted();
      if (cancel) dialog->reject();
      else dialog->findChild<QPushButton*>()->click();
    });
    watch.start();
    const bool taken = ShiftTake();
    watch.stop();
    EXPECT_EQ(title, "Animation Is Paused");
    EXPECT_FALSE(startedWhileHeld);
    EXPECT_EQ(taken, !cancel);
    EXPECT_EQ(BoardPlayerStarted(), !cancel);
    EXPECT_EQ(Shown("Play Aborted"), cancel);
  }
}

}  // namespace
}  // namespace kesto
