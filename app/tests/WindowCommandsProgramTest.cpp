// The window toggles in the running program's Window menu: each press shows or hides the time line,
// the key-frame graph, the properties window and the canvas frame, and the menu's checks follow.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "app/KestoApp.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramGraph.h"
#include "app/ui/ProgramTimeline.h"
#include "app/ui/PropertiesWindow.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "document/ui/GraphWindow.h"
#include "document/ui/TimelineWindow.h"
#include "properties/ui/StyleFrameWidget.h"

namespace kesto::testing {
namespace {

class WindowCommandsProgram : public RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-window-commands"); }
  void TearDown() override {
    CloseTimelineWindow();
    CloseGraphWindow();
    RunningProgramTest::TearDown();
  }
  QMenu* WindowMenu() { return m_shell->GetMainWindow()->WindowMenu(); }
  QAction* Toggle(UINT id) {
    for (QAction* action : WindowMenu()->actions())
      if (action->data().toUInt() == id) return action;
    return nullptr;
  }
  // The menu's states, as opening it brings them up to date.
  bool Checked(UINT id) {
    m_shell->GetMainWindow()->UpdateCommandActions();
    return Toggle(id)->isChecked();
  }
};

TEST_F(WindowCommandsProgram, TimeLineAndKeyframeGraphToggleTheirWindows) {
  struct Case {
    UINT id;
    QWidget* (*window)();
  } cases[] = {
      {UINT(kTimeLineCommand), [] { return static_cast<QWidget*>(GetTimelineWindow()); }},
      {kKeyFrameGraphCommand, [] { return static_cast<QWidget*>(GetGraphWindow()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    QAction* toggle = Toggle(c.id);
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isCheckable());
    if (c.window() == nullptr) EXPECT_FALSE(Checked(c.id));
    toggle->trigger();
    ASSERT_NE(c.window(), nullptr);
    EXPECT_TRUE(c.window()->isVisible());
    EXPECT_TRUE(Checked(c.id));
    toggle->trigger();
    ASSERT_NE(c.window(), nullptr);  // hidden, kept
    EXPECT_FALSE(c.window()->isVisible());
    EXPECT_FALSE(Checked(c.id));
    toggle->trigger();
    EXPECT_TRUE(c.window()->isVisible());
    // Closed by the operator: unchecked, and the next press opens a new window.
    c.window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(c.window(), nullptr);
    EXPECT_FALSE(Checked(c.id));
    toggle->trigger();
    ASSERT_NE(c.window(), nullptr);
    EXPECT_TRUE(c.window()->isVisible());
  }
}

TEST_F(WindowCommandsProgram, PropertiesAndCanvasesShowAndHideTheirFrames) {
  MainWindow* main = m_shell->GetMainWindow();
  QAction* properties = Toggle(kPropertiesCommand);
  ASSERT_NE(properties, nullptr);
  ASSERT_NE(main->Properties(), nullptr);
  if (!main->Properties()->IsShown()) properties->trigger();
  ASSERT_TRUE(main->Properties()->IsShown());
  EXPECT_TRUE(Checked(kPropertiesCommand));
  properties->trigger();
  EXPECT_FALSE(main->Properties()->IsShown());
  EXPECT_FALSE(Checked(kPropertiesCommand));
  properties->trigger();
  EXPECT_TRUE(main->Properties()->IsShown());
  EXPECT_TRUE(Checked(kPropertiesCommand));

  QAction* canvases = Toggle(kCanvasesCommand);
  ASSERT_NE(canvases, nullptr);
  ASSERT_NE(main->CanvasFrame(), nullptr);
  ASSERT_TRUE(main->CanvasFrame()->isVisible());
  EXPECT_TRUE(Checked(kCanvasesCommand));
  canvases->trigger();
  EXPECT_FALSE(main->CanvasFrame()->isVisible());
  EXPECT_FALSE(Checked(kCanvasesCommand));
  EXPECT_FALSE(GetKestoApp()->GetWindowFlags().canvases);
  canvases->trigger();
  EXPECT_TRUE(main->CanvasFrame()->isVisible());
  EXPECT_TRUE(GetKestoApp()->GetWindowFlags().canvases);
}

}  // namespace
}  // namespace kesto::testing
