// The scene-graph window in the running program: a right click on a node hands the press to the canvas,
// which shows its node menu.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramSceneTrees.h"
#include "document/ui/SceneTreeWindows.h"
#include "elements/2DObjectPrimitive.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

class SceneGraphMenuProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-graph-menu"); }
};

TEST_F(SceneGraphMenuProgramTest, ARightClickOnTheCurrentNodeShowsTheCanvasMenu) {
  CSceneGraph* scene = Channel()->GetSceneGraph();
  auto* node = new CNode(new C2DObjectPrimitive(), scene, true);
  node->SetName("Logo");
  scene->AddNode(node, nullptr, -1, false);
  // The menu belongs to the current node, so the node is made current before the click; the last
  // check makes sure the click did not change it.
  Document().SetCurrentNode(node, nullptr);
  SceneGraphWindow* graph = ShowSceneGraphWindow(&Document(), m_shell->GetMainWindow());
  ASSERT_NE(graph, nullptr);
  SceneTreeWidget* tree = graph->Tree();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->contextMenuPolicy(), Qt::CustomContextMenu);

  int menus = 0, items = 0;
  QTimer poll;
  poll.setInterval(10);
  // A popup may run its own event loop and hold up the emit below until it closes. A timer still
  // fires inside such a loop, so it can count the menu's actions and close it.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    ++menus;
    items = int(menu->actions().size());
    menu->close();
  });
  poll.start();
  // Emits the tree's signal directly in place of a real mouse press, so the test covers what is
  // connected to it.
  emit tree->customContextMenuRequested(QPoint(4, 4));
  // Covers a menu that opens only after the emit has returned; the loop ends at the first menu
  // seen.
  for (int i = 0; i < 20 && menus == 0; ++i) QApplication::processEvents();
  poll.stop();
  EXPECT_EQ(menus, 1) << "the canvas showed no menu for the press";
  EXPECT_GT(items, 0);
  EXPECT_EQ(Document().GetCurrentNode(), node);
}

}  // namespace
}  // namespace kesto
