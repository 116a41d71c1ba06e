// The program's scene tree and scene graph windows.

#include "app/ui/ProgramSceneTrees.h"

#include <algorithm>

#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramTimeline.h"
#include "app/ui/TimeWindowGlue.h"
#include "document/SceneWindowDocking.h"
#include "document/TimelineDoc.h"
#include "document/ui/TimelineWindow.h"
#include "document/ui/SceneTreeWindows.h"
#include "platform/MessageHub.h"

namespace kesto {

namespace {

constexpr UINT kMsgSceneTreeRefresh = 1615;

QPointer<SceneTreeWindow> g_tree;
QPointer<SceneGraphWindow> g_graph;

QWidget* DockedWindow(CSceneWindowDocking::Window window) {
  switch (window) {
  case CSceneWindowDocking::Tree: return g_tree.data();
  case CSceneWindowDocking::Graph: return g_graph.data();
  case CSceneWindowDocking::Timeline: return GetTimelineWindow();
  }
  return nullptr;
}

// The three windows dock side by side: the tree's and the graph's moves and sizes move their neighbours.
struct Docking : QObject {
  static CSceneWindowDocking::Services Services() {
    CSceneWindowDocking::Services s;
    s.rect = [](CSceneWindowDocking::Window window, RECT* rect) {
      QWidget* widget = DockedWindow(window);
      // A hidden, minimized or maximized window reports no rectangle, so its neighbours are not
      // aligned to a place it does not really occupy.
      if (!widget || !widget->isVisible() || widget->isMinimized() || widget->isMaximized()) return false;
      // The right and bottom edges are computed from the size because QRect::right() is one less
      // than RECT expects: left 100 and width 300 must give 400, not 399.
      const QRect r = widget->frameGeometry();
      *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
      return true;
    };
    s.move = [](CSceneWindowDocking::Window window, const RECT& rect) {
      QWidget* widget = DockedWindow(window);
      if (!widget) return;
      // The docking rectangle includes the window frame, but resize() takes the size without it.
      // With a frame adding 16 pixels, a rectangle 400 wide leaves 384 for the contents; the lower
      // limit of 1 keeps the size valid.
      const QSize frame = widget->frameGeometry().size() - widget->geometry().size();
      widget->move(rect.left, rect.top);
      widget->resize(std::max(1, int(rect.right - rect.left) - frame.width()),
                     std::max(1, int(rect.bottom - rect.top) - frame.height()));
    };
    return s;
  }
  CSceneWindowDocking rules{Services()};
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Moves that the docking rules themselves make on the tree or graph arrive here too. The
    // timeline is not watched by this filter.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
      if (watched == g_tree.data()) rules.OnMoved(CSceneWindowDocking::Tree);
      if (watched == g_graph.data()) rules.OnMoved(CSceneWindowDocking::Graph);
    }
    return QObject::eventFilter(watched, event);
  }
};

Docking& Dock() {
  // Never freed, so the filter object stays valid for as long as a window uses it.
  static Docking* docking = new Docking;
  return *docking;
}

// The main frame's message 1615: the scene tree follows the channel's scenes again.
void InstallRefresh(MainWindow* window) {
  CMainFrame* frame = window ? window->Model() : nullptr;
  MessageHub* hub = frame ? frame->GetHub() : nullptr;
  if (!hub || frame->GetReceiver() == 0) return;
  // Looks the tree up at each message instead of capturing it, so the handler may stay set after
  // the window has closed.
  hub->SetHandler(frame->GetReceiver(), kMsgSceneTreeRefresh, [](Message&) {
    if (g_tree) g_tree->View().RebuildTree();
    return LRESULT(0);
  });
}

void Place(QWidget* widget, const char* section) {
  RestoreWindowPlacement(section, *widget);
  // Changing window flags hides a widget in Qt, so show() has to come after this. Deleting on
  // close clears the QPointer, and the next request makes a new window.
  widget->setWindowFlag(Qt::Window);
  widget->setAttribute(Qt::WA_DeleteOnClose);
  widget->show();
}

}  // namespace

SceneTreeWindow* GetSceneTreeWindow() { return g_tree.data(); }
SceneGraphWindow* GetSceneGraphWindow() { return g_graph.data(); }

SceneTreeWindow* ShowSceneTreeWindow(CTimelineDoc* doc, MainWindow* window) {
  if (doc == nullptr) return nullptr;
  // An open window is refreshed and raised; doc and window matter only when a new one is made.
  if (g_tree) {
    g_tree->View().RebuildTree();
    g_tree->show();
    g_tree->raise();
    return g_tree;
  }
  SceneTreeWindow::Services services;
  services.hideSceneWindows = [](bool hide) {
    // The graph window is not hidden, only its painting is suspended. It is looked up at call time
    // because it may be opened or closed after the tree.
    if (g_graph) g_graph->setUpdatesEnabled(!hide);
  };
  QPointer<MainWindow> main(window);
  services.activateCanvas = [main] {
    if (main && main->CanvasFrame()) {
      main->CanvasFrame()->activateWindow();
      main->CanvasFrame()->setFocus();
      main->CanvasFrame()->update();
    }
  };
  g_tree = new SceneTreeWindow(doc, std::move(services), window);
  InstallRefresh(window);
  Place(g_tree, CAllScenesView::kTitle);
  // Installed after Place, so restoring the saved position does not set off docking and shift the
  // neighbours.
  g_tree->installEventFilter(&Dock());
  return g_tree;
}

SceneGraphWindow* ShowSceneGraphWindow(CTimelineDoc* doc, MainWindow* window) {
  if (doc == nullptr) return nullptr;
  if (g_graph) {
    // The graph is rebuilt whenever its window comes up again.
    g_graph->View().RebuildTree();
    g_graph->View().UpdateItemStates(true);
    g_graph->show();
    g_graph->raise();
    return g_graph;
  }
  SceneGraphWindow::Services services;
  QPointer<MainWindow> main(window);
  services.showStatusPane = [main](const std::string& text) {
    if (main) main->statusBar()->showMessage(QString::fromStdString(text));
  };
  services.showMessage = [main](const std::string& text) {
    QMessageBox::warning(main, "Kesto", QString::fromStdString(text));
  };
  // The right button's press goes to the canvas at that point, which shows its node menu there.
  services.showNodeMenu = [main](const QPoint& global) {
    CMfcglView* view = GetActiveCanvasView();
    QWidget* canvas = main ? static_cast<QWidget*>(main->CanvasWindow()) : nullptr;
    if (view == nullptr || canvas == nullptr) return;
    // The view expects canvas coordinates: a press at global (500, 300) over a canvas whose origin
    // is at (200, 100) becomes (300, 200).
    const QPoint at = canvas->mapFromGlobal(global);
    view->OnRButtonDown(CMfcglView::kMouseRight, POINT{at.x(), at.y()});
  };
  services.isPlayoutMode = [] {
    CKestoApp* app = GetKestoApp();
    return app != nullptr && app->IsPlayoutMode();
  };
  g_graph = new SceneGraphWindow(doc, std::move(services), window);
  Place(g_graph, CSceneView::kTitle);
  g_graph->installEventFilter(&Dock());
  return g_graph;
}

void CloseSceneTreeWindows() {
  if (g_tree) {
    // The placement is read from the live widget, so it must be saved before the delete. Deleting
    // clears the pointer, which makes a second call harmless.
    SaveWindowPlacement(CAllScenesView::kTitle, *g_tree);
    delete g_tree.data();
  }
  if (g_graph) {
    SaveWindowPlacement(CSceneView::kTitle, *g_graph);
    delete g_graph.data();
  }
}

}  // namespace kesto
