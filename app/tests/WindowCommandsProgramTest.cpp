// The window toggles in the running program's Window menu: each press shows or hides the time line,
// the key-frame graph, the properties window and the canvas frame, and the menu's checks follow.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "app/KestoApp.h"
#include "platform/Profile.h"
#include "media/ui/ClipFileForm.h"
#include "platform/WindowLayout.h"
#include "playlist/ui/PlayListViewFrame.h"
#include "playout/FrameBuffer.h"
#include "playout/SceneManager.h"
#include <QMdiArea>
#include <QMdiSubWindow>
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramGraph.h"
#include "app/ui/ProgramSceneTrees.h"
#include "app/ui/ProgramTimeline.h"
#include "app/ui/PropertiesWindow.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "document/ui/GraphWindow.h"
#include "document/ui/SceneTreeWindows.h"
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
    CloseSceneTreeWindows();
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

int CountFrames(QMdiArea* area, bool (*is)(QWidget*)) {
  int count = 0;
  for (QMdiSubWindow* window : area->subWindowList())
    if (is(window->widget())) ++count;
  return count;
}

// The clip control panel's command reaching the canvas (its frame active: the canvas heads the command
// chain) goes to the application, which opens one panel.
TEST_F(WindowCommandsProgram, ClipPanelCommandOnTheActiveCanvasOpensOnePanel) {
  MainWindow* main = m_shell->GetMainWindow();
  QMdiArea* area = main->DocumentArea();
  auto isClip = [](QWidget* w) { return dynamic_cast<ClipFileForm*>(w) != nullptr; };
  for (int press : {1, 2}) {
    SCOPED_TRACE(press);
    area->setActiveSubWindow(main->CanvasFrame());
    ASSERT_EQ(area->activeSubWindow(), main->CanvasFrame());
    EXPECT_TRUE(main->Commands().Execute(kClipControlCommand));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CountFrames(area, isClip), 1);
  }
}

TEST_F(WindowCommandsProgram, ClipPanelAndPlaylistCommandsOpenOneWindowEach) {
  MainWindow* main = m_shell->GetMainWindow();
  QMdiArea* area = main->DocumentArea();
  auto isPlaylist = [](QWidget* w) { return dynamic_cast<PlayListViewFrame*>(w) != nullptr; };
  auto isClip = [](QWidget* w) { return dynamic_cast<ClipFileForm*>(w) != nullptr; };
  Toggle(kToolsPlaylistCommand)->trigger();
  EXPECT_EQ(CountFrames(area, isPlaylist), 1);
  EXPECT_TRUE(m_app->GetWindowFlags().playlist);
  // A second press while the playlist is open opens no second one.
  Toggle(kToolsPlaylistCommand)->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(CountFrames(area, isPlaylist), 1);

  Toggle(kClipControlCommand)->trigger();
  EXPECT_EQ(CountFrames(area, isClip), 1);
  Toggle(kClipControlCommand)->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(CountFrames(area, isClip), 1) << "the open panel closes and a new one opens";
  // Automation brings a layout window forward by its name in any case.
  EXPECT_TRUE(m_app->ActivateLayoutWindow("clip FILE"));
  EXPECT_TRUE(dynamic_cast<ClipFileForm*>(area->activeSubWindow()->widget()) != nullptr);
  EXPECT_FALSE(m_app->ActivateLayoutWindow("Scene Graph")) << "no scene graph window here";

  // The browser windows and the interactive-TV panel are there.
  main->UpdateCommandActions();
  EXPECT_TRUE(Toggle(kBrowsersCommand)->isEnabled());
  EXPECT_TRUE(Toggle(kItvEventCommand)->isEnabled());
}

TEST_F(WindowCommandsProgram, NewOnAnOpenSceneStartsAnEmptySceneOnItsChannel) {
  MainWindow* main = m_shell->GetMainWindow();
  const int documents = main->DocumentCount();
  CFrameBuffer* channel = Channel();
  ASSERT_NE(channel, nullptr);
  ASSERT_NE(channel->GetOutputSceneManager(), nullptr) << "the memory output channel has an output side";
  CSceneElements* before = channel->GetCanvasSceneManager()->GetCurrentScene();
  // New goes along the command chain to the application.
  main->Commands().Execute(kFileNewCommand);
  EXPECT_EQ(main->DocumentCount(), documents) << "no second document";
  CSceneElements* after = channel->GetCanvasSceneManager()->GetCurrentScene();
  EXPECT_NE(after, nullptr);
  EXPECT_NE(after, before) << "a new empty scene on the channel";
}

TEST_F(WindowCommandsProgram, TheLayoutKeepsTheTimeLineAcrossASaveAndARestore) {
  MainWindow* main = m_shell->GetMainWindow();
  Toggle(kTimeLineCommand)->trigger();
  ASSERT_NE(GetTimelineWindow(), nullptr);
  GetTimelineWindow()->setGeometry(QRect(120, 140, 500, 200));
  main->SaveWindowLayout();
  EXPECT_TRUE(ProfileSectionExists(kTimeLineRecord));
  EXPECT_TRUE(ProfileSectionExists(kMainFrameRecord));
  EXPECT_TRUE(ProfileSectionExists(kCanvasRecord));

  // The window closed: a restore of the saved layout opens it again at its place.
  GetTimelineWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(GetTimelineWindow(), nullptr);
  m_app->RestoreWindowLayout();
  ASSERT_NE(GetTimelineWindow(), nullptr);
  EXPECT_TRUE(GetTimelineWindow()->isVisible());
  EXPECT_EQ(GetTimelineWindow()->geometry().topLeft(), QPoint(120, 140));

  // Saved without it: the restore closes it.
  GetTimelineWindow()->hide();
  main->SaveWindowLayout();
  EXPECT_FALSE(ProfileSectionExists(kTimeLineRecord));
  GetTimelineWindow()->show();
  m_app->RestoreWindowLayout();
  EXPECT_TRUE(GetTimelineWindow() == nullptr || !GetTimelineWindow()->isVisible());
}

// The scene graph and the scene tree are layout windows too: kept by the layout, found by F3 and F8.
TEST_F(WindowCommandsProgram, TheLayoutKeepsTheSceneWindowsAndTheActivationKeysFindThem) {
  struct Case {
    UINT toggle;
    UINT activate;
    const char* record;
    QWidget* (*window)();
  } cases[] = {
      {kSceneGraphCommand, kActivateSceneGraphCommand, kSceneGraphRecord,
       [] { return static_cast<QWidget*>(GetSceneGraphWindow()); }},
      {kSceneTreeCommand, kActivateSceneTreeCommand, kSceneTreeRecord,
       [] { return static_cast<QWidget*>(GetSceneTreeWindow()); }},
  };
  MainWindow* main = m_shell->GetMainWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    if (c.window() == nullptr || !c.window()->isVisible()) main->Commands().Execute(c.toggle);
    ASSERT_NE(c.window(), nullptr);
    c.window()->setGeometry(QRect(140, 160, 320, 240));
    main->SaveWindowLayout();
    EXPECT_TRUE(ProfileSectionExists(c.record));

    c.window()->move(400, 420);
    m_app->RestoreWindowLayout();
    ASSERT_NE(c.window(), nullptr);
    EXPECT_TRUE(c.window()->isVisible());
    EXPECT_EQ(c.window()->geometry().topLeft(), QPoint(140, 160));

    // Hidden, F3 or F8 shows it again.
    c.window()->hide();
    main->Commands().Execute(c.activate);
    EXPECT_TRUE(c.window()->isVisible());
  }
}

}  // namespace
}  // namespace kesto::testing
