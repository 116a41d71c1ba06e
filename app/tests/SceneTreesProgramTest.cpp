// The scene tree, the scene graph, the message status bar and the message information in the running
// program: opened from their menus on the scene document.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include "app/tests/RunningProgram.h"
#include "app/ui/ProgramMessageStatus.h"
#include "app/ui/ProgramSceneTrees.h"
#include "document/ui/MsgStatusBarWidget.h"
#include "document/ui/SceneTreeWindows.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

class SceneTreesProgram : public RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-scenetrees"); }
  void TearDown() override {
    CloseSceneTreeWindows();
    RunningProgramTest::TearDown();
  }
  QAction* MenuAction(const QString& menuText, const QString& text) {
    for (QMenu* menu : m_shell->GetMainWindow()->menuBar()->findChildren<QMenu*>())
      if (menu->title() == menuText)
        for (QAction* action : menu->actions())
          if (action->text() == text) return action;
    return nullptr;
  }
};

TEST_F(SceneTreesProgram, SceneTreeAndGraphOpenFromTheWindowMenu) {
  CSceneGraph* graph = Document().GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  auto* node = new CNode(new CPrimitive(), graph, true);
  node->SetName("Lower Third");
  graph->AddNode(node, nullptr, -1, true);

  QAction* tree = MenuAction("&Window", "Scene &Tree");
  ASSERT_NE(tree, nullptr);
  tree->trigger();
  QApplication::processEvents();
  SceneTreeWindow* treeWindow = GetSceneTreeWindow();
  ASSERT_NE(treeWindow, nullptr);
  EXPECT_TRUE(treeWindow->isVisible());
  ASSERT_EQ(treeWindow->Tree()->topLevelItemCount(), 2);
  EXPECT_EQ(treeWindow->Tree()->topLevelItem(0)->childCount(), 1);

  QAction* sceneGraph = MenuAction("&Window", "Scene &Graph");
  ASSERT_NE(sceneGraph, nullptr);
  sceneGraph->trigger();
  QApplication::processEvents();
  SceneGraphWindow* graphWindow = GetSceneGraphWindow();
  ASSERT_NE(graphWindow, nullptr);
  bool found = false;
  for (QTreeWidgetItem* item : graphWindow->Tree()->findItems("Lower Third", Qt::MatchExactly | Qt::MatchRecursive))
    found = found || item != nullptr;
  EXPECT_TRUE(found);
  // A node added later reaches the graph through the document's hints.
  auto* later = new CNode(new CPrimitive(), graph, true);
  later->SetName("Bug");
  graph->AddNode(later, nullptr, -1, true);
  Document().NotifyViews(nullptr, 4, later);
  EXPECT_NE(graphWindow->View().FindNodeItem(later), nullptr);
}

TEST_F(SceneTreesProgram, MessageStatusBarTogglesAndShowsTheChannels) {
  MsgStatusBarWidget* bar = GetMessageStatusBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isVisible());
  QAction* toggle = MenuAction("&Toolbars", "Message Status");
  ASSERT_NE(toggle, nullptr);
  toggle->trigger();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(toggle->isChecked());
  bar->RefreshFromProgram();
  EXPECT_GE(bar->List()->topLevelItemCount(), 1);
  toggle->trigger();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_NE(m_shell->GetMainWindow()->findChild<QAction*>(), nullptr);
}

}  // namespace
}  // namespace kesto::testing
