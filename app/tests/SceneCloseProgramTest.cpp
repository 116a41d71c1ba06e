// File > Close of the scene document in the running main window: it takes the document and its canvas
// frame down (and the next document New Canvas opens as well); while an automation client holds the
// program it does nothing.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>

#include <cstdlib>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "platform/testing/WaitUntil.h"

namespace kesto::testing {
namespace {

class SceneCloseProgram : public RunningProgramTest {
protected:
  MainWindow* Window() { return m_shell->GetMainWindow(); }

  QAction* FileMenuAction(const QString& text) {
    for (QAction* menu : Window()->menuBar()->actions())
      if (menu->text() == "&File" && menu->menu())
        for (QAction* action : menu->menu()->actions())
          if (action->text() == text) return action;
    return nullptr;
  }

  // Everything posted to the main window before now has run.
  void Drain() {
    bool reached = false;
    QMetaObject::invokeMethod(Window(), [&reached] { reached = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitUntil([&] {
      QApplication::processEvents();
      return reached;
    }));
  }
};

TEST_F(SceneCloseProgram, CloseTakesTheSceneDocumentAndItsCanvasDown) {
  StartProgram("kesto-scene-close");
  // The document the program opened, then the one New Canvas opens after it.
  for (const char* round : {"the first document", "the next document"}) {
    SCOPED_TRACE(round);
    if (Window()->Session() == nullptr) {
      Window()->AddDocumentWindow({});
      ASSERT_NE(Window()->Session(), nullptr);
    }
    ASSERT_NE(Window()->CanvasFrame(), nullptr);
    QAction* close = FileMenuAction("&Close");
    ASSERT_NE(close, nullptr) << "no Close in the File menu";
    close->trigger();
    EXPECT_TRUE(WaitUntil([&] {
      QApplication::processEvents();
      return Window()->Session() == nullptr;
    })) << "the scene document stayed open";
    EXPECT_EQ(Window()->CanvasFrame(), nullptr);
  }
  m_session = nullptr;
}

TEST_F(SceneCloseProgram, AnAutomationClientsProgramKeepsItsSceneDocument) {
  // The program as an automation client starts it, its socket in the test's folder.
  const std::string socket = (m_folder.Path() / "run" / "automation.sock").string();
  ::setenv("KESTO_AUTOMATION_SOCKET", socket.c_str(), 1);
  StartProgram("kesto-scene-close-held", true, {"-FORCESERVER"});
  ::unsetenv("KESTO_AUTOMATION_SOCKET");
  ASSERT_TRUE(m_app->IsAutomatedClient());
  QAction* close = FileMenuAction("&Close");
  ASSERT_NE(close, nullptr);
  close->trigger();
  // The command runs from the hub's queue and a close would be queued behind it: two rounds.
  Drain();
  Drain();
  EXPECT_EQ(Window()->Session(), m_session);
  EXPECT_NE(Window()->CanvasFrame(), nullptr);
}

}  // namespace
}  // namespace kesto::testing
