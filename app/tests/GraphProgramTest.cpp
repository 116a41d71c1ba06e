// The key-frame graph in the running program: opened from the Window menu on the scene document, it
// follows the time display, edits keys with undo, and closes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>

#include "app/KestoApp.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/ProgramGraph.h"
#include "document/UndoList.h"
#include "document/ui/GraphWindow.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

class GraphProgram : public RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-graph"); }
  void TearDown() override {
    CloseGraphWindow();
    RunningProgramTest::TearDown();
  }
  QAction* WindowMenuAction(const QString& text) {
    for (QAction* menu : m_shell->GetMainWindow()->menuBar()->actions())
      if (menu->text() == "&Window" && menu->menu())
        for (QAction* action : menu->menu()->actions())
          if (action->text() == text) return action;
    return nullptr;
  }
};

TEST_F(GraphProgram, OpensFromTheWindowMenuFollowsTheFrameAndEditsWithUndo) {
  CSceneGraph* graph = Document().GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  auto* node = new CNode(new CPrimitive(), graph, true);
  node->SetName("Curve");
  graph->AddNode(node, nullptr, -1, true);
  node->SetOutFrame(60, false, false);
  node->SetKey(XPosition, 0, 0.0, 0, true);
  node->SetKey(XPosition, 20, 1.0, 0, true);
  node->SetKey(XPosition, 60, 0.0, 0, true);
  Document().SelectNode(node, true, false, false, nullptr);
  Document().SelectGraphParam(XPosition);

  QAction* open = WindowMenuAction("&Keyframe Graph");
  ASSERT_NE(open, nullptr);
  open->trigger();
  GraphWindow* window = GetGraphWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  ASSERT_FALSE(window->Frame().Bar().Tabs().empty());
  QApplication::processEvents();

  // The time display's frame change reaches the graph's slider and the document.
  CKestoApp* app = GetKestoApp();
  ASSERT_NE(app, nullptr);
  app->UpdateTimeDisplay(0, 40, false, false);
  EXPECT_EQ(window->Frame().Slider().GetPos(), 40);

  // A key drag in the graph is one step of the document's undo list.
  CGraphView& view = window->View();
  view.SetDirty();
  view.UpdateProjection();
  const auto [x0, y0] = view.GraphToPoint(20, 1.0);
  view.BeginEdit(int32_t(x0 + 0.5), int32_t(y0 + 0.5), false);
  ASSERT_EQ(view.GetPickedKey(), 20);
  const auto [x1, y1] = view.GraphToPoint(20, 0.25);
  view.DragEdit(int32_t(x0 + 0.5), int32_t(y1 + 0.5), true);
  view.EndEdit();
  double value = 0;
  ASSERT_TRUE(node->GetKeyAt(XPosition, 20, &value, nullptr));
  EXPECT_NEAR(value, 0.25, 0.05);
  ASSERT_TRUE(Document().GetUndoList()->CanUndo());
  ASSERT_TRUE(Document().GetUndoList()->Undo());
  ASSERT_TRUE(node->GetKeyAt(XPosition, 20, &value, nullptr));
  EXPECT_DOUBLE_EQ(value, 1.0);

  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(GetGraphWindow(), nullptr);
}

}  // namespace
}  // namespace kesto::testing
