// The program's timeline window and its place among the time display's windows.

#include "app/ui/ProgramTimeline.h"

#include <QPointer>

#include <algorithm>

#include "app/TimeUpdateList.h"
#include "app/ui/TimeWindowGlue.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramSceneTrees.h"
#include "app/PanePlacement.h"
#include "document/TimelineDoc.h"
#include "document/ui/KeyframeDialogs.h"
#include "document/ui/SceneTreeWindows.h"
#include "document/ui/TimelineWindow.h"
#include "platform/MessageHub.h"
#include "platform/WindowLayout.h"
#include "playout/TimelineFrameHook.h"

namespace kesto {

namespace {

QPointer<TimelineWindow> g_window;
ReceiverId g_receiver = 0;

void Unregister() {
  SetTimelineFrameHook(nullptr);
  UnregisterTimeWindowReceiver(g_receiver);
}

}  // namespace

void FollowTimelineFrame(const QRect& timeline) {
  QWidget* graph = GetSceneGraphWindow();
  if (graph == nullptr || !graph->isVisible() || graph->isMinimized()) return;
  // The scene graph keeps its width; its frame ends where the timeline's begins.
  const QRect own = graph->frameGeometry();
  const int border = own.height() - graph->height();
  graph->resize(graph->width(), std::max(timeline.height() - border, 1));
  graph->move(timeline.left() - own.width(), timeline.top());
}

TimelineWindow* GetTimelineWindow() { return g_window.data(); }

TimelineWindow* ShowTimelineWindow(CTimelineDoc* doc, QWidget* parent) {
  if (doc == nullptr) return nullptr;
  if (g_window) {
    g_window->show();
    g_window->raise();
    return g_window;
  }
  // The timeline's Modify Keyframe Attributes opens its dialog (and the ease dialog) from here.
  InstallKeyframeDialogs(parent);
  int frame = 0;
  float rate = 29.97f;
  g_receiver = RegisterTimeWindowReceiver("Timeline", &frame, &rate, [](int32_t f) {
    if (g_window) g_window->OnFrameChange(f);
  });
  const TimeWindowServices common = MakeTimeWindowServices(doc, &g_receiver);
  TimelineWindow::Services services;
  services.setCurrentFrame = common.setCurrentFrame;
  services.currentFrame = common.currentFrame;
  services.showStatus = common.showStatus;
  services.repaintCanvas = common.repaintCanvas;
  services.followSceneFrame = [](const QRect& timeline) { FollowTimelineFrame(timeline); };
  auto* window = new TimelineWindow(doc, std::move(services), rate, parent);
  // The placement lives under "Time Line": saved at the close, restored at the next open.
  window->SetPlacementSaver([window] { SaveWindowPlacement("Time Line", *window); });
  // Without a stored place the window takes its default one below the canvas.
  if (!RegistrySectionExists("Time Line")) {
    if (auto* main = qobject_cast<MainWindow*>(parent)) {
      if (std::optional<QRect> place = main->DefaultToolPlacement("Time Line")) window->setGeometry(*place);
    }
  }
  RestoreWindowPlacement("Time Line", *window);
  window->setWindowFlag(Qt::Window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(window, &QObject::destroyed, [] { Unregister(); });
  g_window = window;
  // Loop mode's frame changes reach the window on the user-interface thread.
  SetTimelineFrameHook([](int32_t f) {
    if (g_window) QMetaObject::invokeMethod(g_window.data(), [f] { SendTimelineFrameChange(f); });
  });
  window->OnFrameChange(frame);
  window->show();
  return window;
}

void CloseTimelineWindow() {
  if (g_window) {
    g_window->close();
    delete g_window.data();
  }
  Unregister();
}

bool SendTimelineFrameChange(int32_t frame) {
  if (!g_window || g_receiver == 0) return false;
  if (MessageHub* hub = GetMessageHub()) hub->Send(g_receiver, kFrameChangeMessage, 0, LPARAM(frame));
  return true;
}

}  // namespace kesto
