// The key-frame graph in the running program: opened from the Window menu on the scene document, it
// follows the time display, edits keys with undo, and closes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QMetaObject>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "app/KestoApp.h"
#include "app/tests/RunningProgram.h"
#include "platform/testing/WaitUntil.h"
#include "app/ui/ProgramGraph.h"
#include "app/ui/MainWindow.h"
#include "canvas/ui/CanvasWidget.h"
#include "document/UndoList.h"
#include "document/ui/GraphWindow.h"
#include "playout/FrameBuffer.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/KeyTrack.h"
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
  // The graph window from the Window menu, drawn once.
  GraphWindow* OpenGraphWindow() {
    QAction* open = WindowMenuAction("&Keyframe Graph");
    if (open == nullptr) return nullptr;
    open->trigger();
    QApplication::processEvents();
    return GetGraphWindow();
  }
  // Right-clicks the tab and chooses the item of that text from the menu that opens (as the keyboard
  // does: the item made active, then Return); the items the menu showed, "" when none opened.
  static QStringList ChooseFromTabMenu(QTabBar* tabs, int tab, const QString& item) {
    QStringList shown;
    bool opened = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr || opened) return;
      opened = true;
      QAction* chosen = nullptr;
      for (QAction* action : menu->actions()) {
        shown << action->text();
        if (action->text() == item) chosen = action;
      }
      if (chosen == nullptr || !chosen->isEnabled()) {
        menu->close();
        return;
      }
      menu->setActiveAction(chosen);
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(menu, &enter);
    });
    poll.start();
    emit tabs->customContextMenuRequested(tabs->tabRect(tab).center());
    poll.stop();
    QApplication::processEvents();
    return shown;
  }
  // A node "Curve" whose x position rises to `peak` at frame 20 and falls back by 60, selected with its
  // x position shown in the graph.
  CNode* AddSelectedCurve(CSceneGraph& graph, double peak) {
    auto* node = new CNode(new CPrimitive(), &graph, true);
    node->SetName("Curve");
    graph.AddNode(node, nullptr, -1, true);
    node->SetOutFrame(60, false, false);
    node->SetKey(XPosition, 0, 0.0, 0, true);
    node->SetKey(XPosition, 20, peak, 0, true);
    node->SetKey(XPosition, 60, 0.0, 0, true);
    Document().SelectNode(node, true, false, false, nullptr);
    Document().SelectGraphParam(XPosition);
    return node;
  }
};

TEST_F(GraphProgram, OpensFromTheWindowMenuFollowsTheFrameAndEditsWithUndo) {
  CSceneGraph* graph = Document().GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  CNode* node = AddSelectedCurve(*graph, 1.0);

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

// The copies of the picked key's value and of its parameter's track reach the graph through the main
// window's Edit menu once the operator worked in the graph; after a click on the canvas they do not.
TEST_F(GraphProgram, EditMenuCopiesThePickedKeyAndTrackOfTheGraphWorkedInLast) {
  CSceneGraph* graph = Document().GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  CNode* node = AddSelectedCurve(*graph, 1.5);
  GraphWindow* window = OpenGraphWindow();
  ASSERT_NE(window, nullptr);
  CGraphView& view = window->View();
  view.SetDirty();
  view.UpdateProjection();
  const auto [x, y] = view.GraphToPoint(20, 1.5);
  view.BeginEdit(int32_t(x + 0.5), int32_t(y + 0.5), false);
  view.EndEdit();
  ASSERT_EQ(view.GetPickedKey(), 20);

  MainWindow* main = m_shell->GetMainWindow();
  auto editItem = [main](const QString& text) -> QAction* {
    for (QAction* menu : main->menuBar()->actions())
      if (menu->text() == "&Edit" && menu->menu())
        for (QAction* action : menu->menu()->actions())
          if (action->text() == text) return action;
    return nullptr;
  };
  auto focus = [](QWidget* widget) {
    QApplication::setActiveWindow(widget->window());
    widget->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
  };
  QWidget* graphSurface = nullptr;
  for (QWidget* child : window->findChildren<QWidget*>())
    if (child->focusPolicy() == Qt::StrongFocus) graphSurface = child;
  ASSERT_NE(graphSurface, nullptr);
  ASSERT_NE(main->CanvasWindow(), nullptr);

  struct Case {
    const char* item;
    bool inGraph;          // the graph had the focus last, else the canvas
    const char* status;    // the status line after the command ("" when it must not run)
    int32_t kind;          // the scene's key clipboard after it
  };
  const Case cases[] = {
      {"Copy Selected &Keyframe(s)", true, "Copied keyframe value 1.500   of Curve", 0},
      {"Copy &Timeline", true, "Copied XPosition timeline of Curve", 2},
      {"Copy Selected &Keyframe(s)", false, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + (c.inGraph ? " from the graph" : " from the canvas"));
    focus(c.inGraph ? graphSurface : static_cast<QWidget*>(main->CanvasWindow()));
    QAction* item = editItem(c.item);
    ASSERT_NE(item, nullptr) << "no such item in the Edit menu";
    main->statusBar()->clearMessage();
    item->trigger();
    if (*c.status != '\0') {
      EXPECT_TRUE(testing::WaitUntil([&] {
        QApplication::processEvents();
        return main->statusBar()->currentMessage() == c.status;
      })) << main->statusBar()->currentMessage().toStdString();
    } else {
      // Everything posted before the marker has run.
      bool reached = false;
      QMetaObject::invokeMethod(main, [&reached] { reached = true; }, Qt::QueuedConnection);
      ASSERT_TRUE(testing::WaitUntil([&] {
        QApplication::processEvents();
        return reached;
      }));
      EXPECT_EQ(main->statusBar()->currentMessage().toStdString(), "");
    }
    SceneClipboardEntry* entry = nullptr;
    ASSERT_TRUE(graph->GetClipboard(&entry));
    EXPECT_EQ(entry->kind, c.kind);
    if (c.kind == 2) {
      ASSERT_NE(entry->track, nullptr);
      ASSERT_EQ(entry->track->keys.count(20), 1u);
      EXPECT_DOUBLE_EQ(entry->track->keys.at(20).value, 1.5);
    }
  }
}

// The key-frame graph carries the timeline's transition tab bar: its tabs say which transition they are,
// and their menu adds (through the program's add-transition dialog) and removes transitions.
// The arrows left and right of the graph's ruler step the frame the time display shows, from wherever it
// was set.
TEST_F(GraphProgram, TheRulersArrowsStepTheCurrentFrame) {
  GraphWindow* window = OpenGraphWindow();
  ASSERT_NE(window, nullptr);
  auto* left = window->findChild<QToolButton*>("GraphStepLeft");
  auto* right = window->findChild<QToolButton*>("GraphStepRight");
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_TRUE(left->isVisible());
  EXPECT_LT(left->geometry().right(), right->geometry().left());
  CKestoApp* app = GetKestoApp();
  app->UpdateTimeDisplay(0, 45, false, false);
  const struct {
    QToolButton* arrow;
    int32_t frame;
  } steps[] = {{right, 46}, {right, 47}, {left, 46}};
  for (const auto& step : steps) {
    step.arrow->click();
    EXPECT_EQ(app->GetCurrentFrame(), step.frame);
  }
  // The canvas's channel follows.
  EXPECT_EQ(Channel()->GetCurrentFrame(), 46);
}

TEST_F(GraphProgram, TheTabMenuAddsAndRemovesTransitions) {
  CSceneGraph* graph = Document().GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  graph->AddTransition("Zeta", false);
  GraphWindow* window = OpenGraphWindow();
  ASSERT_NE(window, nullptr);
  auto* tabs = window->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  auto tabOf = [tabs](const QString& name) {
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->tabText(i) == name) return i;
    return -1;
  };
  const int zeta = tabOf("Zeta");
  ASSERT_GE(zeta, 0);
  EXPECT_EQ(tabs->tabToolTip(zeta).toStdString(), window->Frame().Bar().TabTooltip(zeta));
  EXPECT_FALSE(tabs->tabToolTip(zeta).isEmpty());

  // Add: the program's dialog opens and its name becomes a tab of both bars.
  bool asked = false;
  testing::WhenModalOpens("AddTransition", [&asked](QDialog* open) {
    asked = true;
    auto* combo = open->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    combo->setCurrentText("Lower Third");
    for (QPushButton* button : open->findChildren<QPushButton*>())
      if (button->text().contains("OK")) button->click();
  });
  const QStringList items = ChooseFromTabMenu(tabs, zeta, "&Add Transition");
  EXPECT_TRUE(items.contains("&Remove Transition")) << items.join(", ").toStdString();
  EXPECT_TRUE(items.contains("&Show Local Nodes"));
  EXPECT_TRUE(asked) << "Add Transition opened no dialog";
  EXPECT_TRUE(graph->HasTransformEvent("Lower Third"));
  testing::WaitUntil([&] {
    QApplication::processEvents();
    return tabOf("Lower Third") >= 0;
  });
  EXPECT_GE(tabOf("Lower Third"), 0) << "the graph's tab bar does not show the new transition";

  // Remove on the "Zeta" tab takes that transition away; the default tab offers no removal.
  ChooseFromTabMenu(tabs, tabOf("Zeta"), "&Remove Transition");
  EXPECT_FALSE(graph->HasTransformEvent("Zeta"));
  testing::WaitUntil([&] {
    QApplication::processEvents();
    return tabOf("Zeta") < 0;
  });
  EXPECT_LT(tabOf("Zeta"), 0);
  const int def = tabOf(QString::fromStdString(graph->GetDefaultTransitionName()));
  ASSERT_GE(def, 0);
  ChooseFromTabMenu(tabs, def, "&Remove Transition");
  EXPECT_TRUE(graph->HasTransformEvent(graph->GetDefaultTransitionName()));
}

}  // namespace
}  // namespace kesto::testing
