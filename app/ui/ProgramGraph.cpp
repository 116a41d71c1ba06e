// The program's key-frame graph window and its place among the time display's windows.

#include "app/ui/ProgramGraph.h"
#include "platform/WindowLayout.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "app/TimeUpdateList.h"
#include "app/ui/TimeWindowGlue.h"
#include "app/ui/MainWindow.h"
#include "app/PanePlacement.h"
#include "document/GraphView.h"
#include "document/TimelineDoc.h"
#include "document/ui/GraphWindow.h"
#include "document/ui/KeyframeDialogs.h"
#include "platform/CommandTarget.h"
#include "platform/MessageHub.h"

namespace kesto {

namespace {

QPointer<GraphWindow> g_window;
ReceiverId g_receiver = 0;

void Unregister() { UnregisterTimeWindowReceiver(g_receiver); }

// The graph takes the commands routed to the active view (the copies of a key's value and of a
// parameter's track) while it was the window worked in last: a menu of the main window opened after a
// click in the graph still reaches it, a click anywhere else hands them back.
bool g_worked = false;

class GraphCommands : public CCmdTarget {
public:
  GraphCommands() {
    for (UINT id : {CGraphView::kCopyKeyValue, CGraphView::kCopyTrack})
      OnCommand(id, [](UINT command) {
        if (!g_window) return;
        g_window->View().OnCommand(command);
        g_window->update();
      });
  }
};

void FollowFocus() {
  static bool following = false;
  if (following) return;
  following = true;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
    if (now == nullptr || qobject_cast<QMenu*>(now) != nullptr || qobject_cast<QMenuBar*>(now) != nullptr) return;
    g_worked = g_window && (now == g_window.data() || g_window->isAncestorOf(now));
  });
}

}  // namespace

GraphWindow* GetGraphWindow() { return g_window.data(); }

CCmdTarget* ActiveGraphCommands() {
  static GraphCommands commands;
  return g_window && g_worked && g_window->isVisible() ? &commands : nullptr;
}

GraphWindow* ShowGraphWindow(CTimelineDoc* doc, QWidget* parent) {
  if (doc == nullptr) return nullptr;
  if (g_window) {
    g_window->show();
    g_window->raise();
    return g_window;
  }
  InstallKeyframeDialogs(parent);
  FollowFocus();
  int frame = 0;
  float rate = 29.97f;
  g_receiver = RegisterTimeWindowReceiver("Keyframe Graph", &frame, &rate, [](int32_t f) {
    if (g_window) g_window->OnFrameChange(f);
  });
  const TimeWindowServices common = MakeTimeWindowServices(doc, &g_receiver);
  GraphWindow::Services services;
  services.setCurrentFrame = common.setCurrentFrame;
  services.currentFrame = common.currentFrame;
  services.showStatus = common.showStatus;
  services.repaintCanvas = common.repaintCanvas;
  // The arrow keys step the canvas through its frame window's time commands.
  services.frameCommand = [doc](uint32_t id) {
    if (ITimelineCanvas* canvas = doc->GetCanvas()) canvas->RouteToFrame(id);
  };
  auto* window = new GraphWindow(doc, std::move(services), rate, parent);
  // Without a stored place the window takes its default one below the canvas.
  if (!RegistrySectionExists(kKeyFrameRecord)) {
    if (auto* main = qobject_cast<MainWindow*>(parent)) {
      if (std::optional<QRect> place = main->DefaultToolPlacement(kKeyFrameRecord)) window->setGeometry(*place);
    }
  }
  RestoreWindowPlacement(kKeyFrameRecord, *window);
  window->setWindowFlag(Qt::Window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(window, &QObject::destroyed, [] { Unregister(); });
  g_window = window;
  window->show();
  window->OnFrameChange(frame);
  return window;
}

void CloseGraphWindow() {
  if (g_window) {
    SaveWindowPlacement(kKeyFrameRecord, *g_window);
    g_window->close();
    delete g_window.data();
  }
  Unregister();
}

}  // namespace kesto
