// The clock page's bindings and the message files in the running program: File > Record Message has
// the open page write its bindings into the scene, File > Read Message gives them back to it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>

#include "animation/ClockTimerAction.h"
#include "animation/ClockTimerActionDlg.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramEventsPage.h"
#include "document/TimelineDoc.h"

namespace kesto::testing {
namespace {

class MessageClockPageProgram : public RunningProgramTest {
protected:
  QAction* FileItem(const QString& text) {
    for (QAction* menu : m_shell->GetMainWindow()->menuBar()->actions())
      if (menu->text() == "&File" && menu->menu())
        for (QAction* action : menu->menu()->actions())
          if (action->text() == text) return action;
    return nullptr;
  }
  void Run(const QString& item, int32_t number) {
    Document().SetMessageNumber(number);
    QAction* action = FileItem(item);
    ASSERT_NE(action, nullptr) << item.toStdString();
    action->trigger();
    QApplication::processEvents();
  }
};

TEST_F(MessageClockPageProgram, TheOpenPagesBindingsTravelWithTheMessage) {
  StartProgram("kesto-clock-page-message");
  ClockBindings* bindings = ProgramClockBindings();
  ASSERT_NE(bindings, nullptr) << "no clock page";
  CClockTimerAction* start = (*bindings)[kActionStart].get();
  ASSERT_NE(start, nullptr);
  start->SetKey(0x41, false, false, false);
  const uint32_t recorded = start->Pack();
  Run("&Record Message", 41);
  ASSERT_TRUE(std::filesystem::is_regular_file(MessagePath(41)));
  start->SetKey(0x42, true, false, false);
  ASSERT_NE(start->Pack(), recorded);
  Run("Rea&d Message", 41);
  EXPECT_EQ(start->Pack(), recorded) << "the read did not give the page its bindings back";
}

}  // namespace
}  // namespace kesto::testing
