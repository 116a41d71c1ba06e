// The program's timeline window and its place among the time display's windows.

#include "app/ui/ProgramTimeline.h"

#include <QPointer>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/PanePlacement.h"
#include "app/TimeUpdateList.h"
#include "document/TimelineDoc.h"
#include "document/ui/KeyframeDialogs.h"
#include "document/ui/TimelineWindow.h"
#include "platform/MessageHub.h"
#include "playout/TimelineFrameHook.h"

namespace kesto {

namespace {

QPointer<TimelineWindow> g_window;
ReceiverId g_receiver = 0;

void Unregister() {
  SetTimelineFrameHook(nullptr);
  if (g_receiver == 0) return;
  if (CKestoApp* app = GetKestoApp()) app->UnregisterTimeWindow(g_receiver);
  if (MessageHub* hub = GetMessageHub()) hub->RemoveReceiver(g_receiver);
  g_receiver = 0;
}

}  // namespace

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
  MessageHub* hub = GetMessageHub();
  CKestoApp* app = GetKestoApp();
  int frame = 0;
  float rate = 29.97f;
  if (hub != nullptr) g_receiver = hub->AddReceiver("Timeline");
  if (app != nullptr && g_receiver != 0) app->RegisterTimeWindow(g_receiver, &frame, &rate);
  TimelineWindow::Services services;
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
  services.repaintCanvas = [doc] {
    if (ITimelineView* canvas = doc->FindCanvasView()) canvas->OnUpdate(nullptr, kHintRefreshAll, nullptr);
  };
  auto* window = new TimelineWindow(doc, std::move(services), rate, parent);
  // The placement lives under "Time Line": saved at the close, restored at the next open.
  window->SetPlacementSaver([window] {
    const QRect g = window->geometry();
    PanePlacement placement;
    placement.rect = RECT{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    placement.shown = window->isVisible();
    SavePanePlacement("Time Line", placement);
  });
  if (PanePlacement placement; RestorePanePlacement("Time Line", placement))
    window->setGeometry(QRect(QPoint(placement.rect.left, placement.rect.top),
                              QPoint(placement.rect.right - 1, placement.rect.bottom - 1)));
  window->setWindowFlag(Qt::Window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(window, &QObject::destroyed, [] { Unregister(); });
  g_window = window;
  // Loop mode's frame changes reach the window on the user-interface thread.
  SetTimelineFrameHook([](int32_t f) {
    if (g_window) QMetaObject::invokeMethod(g_window.data(), [f] { SendTimelineFrameChange(f); });
  });
  if (hub != nullptr && g_receiver != 0)
    hub->SetHandler(g_receiver, kFrameChangeMessage, [](Message& m) -> LRESULT {
      if (g_window) g_window->OnFrameChange(int32_t(m.lParam));
      return 1;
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
