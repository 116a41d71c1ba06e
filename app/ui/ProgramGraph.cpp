// The program's key-frame graph window and its place among the time display's windows.

#include "app/ui/ProgramGraph.h"

#include <QPointer>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/PanePlacement.h"
#include "app/TimeUpdateList.h"
#include "document/TimelineDoc.h"
#include "document/ui/GraphWindow.h"
#include "document/ui/KeyframeDialogs.h"
#include "platform/MessageHub.h"

namespace kesto {

namespace {

QPointer<GraphWindow> g_window;
ReceiverId g_receiver = 0;

void Unregister() {
  if (g_receiver == 0) return;
  if (CKestoApp* app = GetKestoApp()) app->UnregisterTimeWindow(g_receiver);
  if (MessageHub* hub = GetMessageHub()) hub->RemoveReceiver(g_receiver);
  g_receiver = 0;
}

}  // namespace

GraphWindow* GetGraphWindow() { return g_window.data(); }

GraphWindow* ShowGraphWindow(CTimelineDoc* doc, QWidget* parent) {
  if (doc == nullptr) return nullptr;
  if (g_window) {
    g_window->show();
    g_window->raise();
    return g_window;
  }
  InstallKeyframeDialogs(parent);
  MessageHub* hub = GetMessageHub();
  CKestoApp* app = GetKestoApp();
  int frame = 0;
  float rate = 29.97f;
  if (hub != nullptr) g_receiver = hub->AddReceiver("Keyframe Graph");
  if (app != nullptr && g_receiver != 0) app->RegisterTimeWindow(g_receiver, &frame, &rate);
  GraphWindow::Services services;
  services.setCurrentFrame = [](int32_t f, bool drag) {
    if (CKestoApp* a = GetKestoApp()) a->UpdateTimeDisplay(g_receiver, f, false, drag);
  };
  services.currentFrame = [] {
    CKestoApp* a = GetKestoApp();
    return a != nullptr ? a->GetCurrentFrame() : 0;
  };
  services.showStatus = [](const std::string& text) {
    CKestoApp* a = GetKestoApp();
    if (CMainFrame* main = a != nullptr ? a->GetMainFrame() : nullptr) main->SetStatusText(text);
  };
  // The arrow keys step the canvas through its frame window's time commands.
  services.frameCommand = [doc](uint32_t id) {
    if (ITimelineCanvas* canvas = doc->GetCanvas()) canvas->RouteToFrame(id);
  };
  services.repaintCanvas = [doc] {
    if (ITimelineView* canvas = doc->FindCanvasView()) canvas->OnUpdate(nullptr, kHintRefreshAll, nullptr);
  };
  auto* window = new GraphWindow(doc, std::move(services), rate, parent);
  if (PanePlacement placement; RestorePanePlacement("Keyframe Graph", placement))
    window->setGeometry(QRect(QPoint(placement.rect.left, placement.rect.top),
                              QPoint(placement.rect.right - 1, placement.rect.bottom - 1)));
  window->setWindowFlag(Qt::Window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(window, &QObject::destroyed, [] { Unregister(); });
  g_window = window;
  if (hub != nullptr && g_receiver != 0)
    hub->SetHandler(g_receiver, kFrameChangeMessage, [](Message& m) -> LRESULT {
      if (g_window) g_window->OnFrameChange(int32_t(m.lParam));
      return 1;
    });
  window->show();
  window->OnFrameChange(frame);
  return window;
}

void CloseGraphWindow() {
  if (g_window) {
    const QRect g = g_window->geometry();
    PanePlacement placement;
    placement.rect = RECT{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    placement.shown = g_window->isVisible();
    SavePanePlacement("Keyframe Graph", placement);
    g_window->close();
    delete g_window.data();
  }
  Unregister();
}

}  // namespace kesto
