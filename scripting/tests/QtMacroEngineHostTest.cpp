// The script host in a Qt program: Escape stops a running statement and a waiting member, the
// script's boxes are rejected when the macro is aborted, and a key pressed while a box lies behind
// another window dismisses the box.

#include "scripting/ui/QtMacroEngineHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "app/tests/OffscreenApplication.h"
#include "app/ui/QtMessageHub.h"
#include "automation/AutomationErrors.h"
#include "scripting/tests/MacroEngineFixture.h"

namespace kesto {
namespace {

class QtMacroEngineHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::Application();
    m_hub = std::make_unique<QtMessageHub>();
    SetMessageHub(m_hub.get());
    QtMacroEngineHost::Program program;
    program.hasMainWindow = [] { return true; };
    m_host = std::make_unique<QtMacroEngineHost>(std::move(program));
    SetAutomationHost(&m_automation);
    StartMacroEngine();
    ASSERT_NE(GetScriptSite(), nullptr);
    m_window = std::make_unique<QWidget>();
    m_window->resize(200, 100);
    m_window->show();
    m_window->activateWindow();
  }
  void TearDown() override {
    ShutdownMacroEngine();
    SetAutomationHost(nullptr);
    m_host.reset();
    m_window.reset();
    m_hub->Shutdown();
    SetMessageHub(nullptr);
  }

  // A key pressed in a window of the program, as the window system delivers it.
  static void PressKey(QWidget* widget, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
  }
  // Runs the action once the event loop of the running macro gets to it.
  void Later(std::function<void()> action) { QTimer::singleShot(30, m_window.get(), std::move(action)); }

  std::unique_ptr<QtMessageHub> m_hub;
  std::unique_ptr<QtMacroEngineHost> m_host;
  testing::TestAutomationHost m_automation;
  std::unique_ptr<QWidget> m_window;
};

TEST_F(QtMacroEngineHostTest, EscapeEndsAnEndlessLoop) {
  Later([this] { PressKey(m_window.get(), Qt::Key_Escape); });
  EXPECT_EQ(uint32_t(RunMacroScript("Do : Loop")), kAutoErrAbort);
  EXPECT_EQ(GetMacroEngineErrorText().rfind("Macros Exiting", 0), 0u) << GetMacroEngineErrorText();
  // The key is the macro's only while it runs.
  EXPECT_FALSE(m_host->HotKeys().IsRegistered(QtMacroEngineHost::kEscapeHotKeyId));
}

TEST_F(QtMacroEngineHostTest, EscapeEndsAWait) {
  Later([this] { PressKey(m_window.get(), Qt::Key_Escape); });
  EXPECT_EQ(uint32_t(RunMacroScript("Kesto.Wait 30000")), kAutoErrAbort);
  EXPECT_EQ(GetMacroEngineErrorText().rfind("Escape key hit", 0), 0u) << GetMacroEngineErrorText();
}

TEST_F(QtMacroEngineHostTest, AnOpenScriptBoxIsRejectedOnAbort) {
  size_t open = 0;
  Later([&] {
    open = m_host->OpenScriptDialogs().size();
    AbortMacro();
  });
  m_automation.status.clear();
  EXPECT_EQ(uint32_t(RunMacroScript("MsgBox \"Stop me\"\r\nKesto.Status = \"after\"")), kAutoErrAbort);
  EXPECT_EQ(open, 1u);
  EXPECT_TRUE(m_host->OpenScriptDialogs().empty());
  EXPECT_TRUE(m_automation.status.empty());
}

TEST_F(QtMacroEngineHostTest, EscapeInAScriptBoxStopsTheMacro) {
  Later([&] {
    ASSERT_EQ(m_host->OpenScriptDialogs().size(), 1u);
    PressKey(m_host->OpenScriptDialogs().front(), Qt::Key_Escape);
  });
  m_automation.status.clear();
  EXPECT_EQ(uint32_t(RunMacroScript("MsgBox \"Stop me\"\r\nKesto.Status = \"after\"")), kAutoErrAbort);
  EXPECT_TRUE(m_automation.status.empty());
}

TEST_F(QtMacroEngineHostTest, AKeyPressedWhileTheBoxIsBehindDismissesIt) {
  QWidget other;
  other.show();
  int keysSeen = 0;
  Later([&] {
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    PressKey(&other, Qt::Key_A, "a");
    keysSeen = int(m_host->OpenScriptDialogs().size());
  });
  m_automation.status.clear();
  EXPECT_EQ(RunMacroScript("r = MsgBox(\"Behind\", vbOKCancel)\r\nKesto.Status = CStr(r)"), 0)
      << GetMacroEngineErrorText();
  EXPECT_EQ(keysSeen, 0);  // the key closed the box at once
  EXPECT_EQ(m_automation.status, std::vector<std::string>{"2"});  // dismissed: vbCancel
}

TEST_F(QtMacroEngineHostTest, AHotKeyTakenOnceIsRefusedASecondTime) {
  HotKeyService keys;
  int fired = 0;
  EXPECT_TRUE(keys.Register(5, Qt::Key_F5, Qt::ControlModifier, [&] { ++fired; }));
  EXPECT_FALSE(keys.Register(5, Qt::Key_F6, Qt::NoModifier, [] {}));
  EXPECT_FALSE(keys.Register(6, Qt::Key_F5, Qt::ControlModifier, [] {}));
  QKeyEvent plain(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  QCoreApplication::sendEvent(m_window.get(), &plain);
  QKeyEvent withCtrl(QEvent::KeyPress, Qt::Key_F5, Qt::ControlModifier);
  QCoreApplication::sendEvent(m_window.get(), &withCtrl);
  EXPECT_EQ(fired, 1);
  keys.Unregister(5);
  QCoreApplication::sendEvent(m_window.get(), &withCtrl);
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace kesto
