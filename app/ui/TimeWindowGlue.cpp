/*
 * Ties a window that follows the time to the application object, the message hub and the stored
 * pane placements. Registering creates the hub receiver first, because its id keys both the
 * application's registration and the frame handler; unregistering goes through both again and
 * zeroes the caller's id. The service callbacks look the application up at each call and do
 * nothing, or give frame 0, without one.
 */
#include "app/ui/TimeWindowGlue.h"

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/PanePlacement.h"
#include "app/TimeUpdateList.h"
#include "document/TimelineDoc.h"

namespace kesto {

TimeWindowServices MakeTimeWindowServices(CTimelineDoc* doc, const ReceiverId* receiver) {
  TimeWindowServices services;
  // Holds the pointer, not the id, so an id assigned after this call is still picked up; the
  // variable must outlive the services.
  services.setCurrentFrame = [receiver](int32_t f, bool drag) {
    if (CKestoApp* a = GetKestoApp()) a->UpdateTimeDisplay(*receiver, f, false, drag);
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
  return services;
}

ReceiverId RegisterTimeWindowReceiver(const char* name, int* frame, float* rate, std::function<void(int32_t)> onFrame) {
  MessageHub* hub = GetMessageHub();
  if (hub == nullptr) return 0;
  const ReceiverId receiver = hub->AddReceiver(name);
  if (receiver == 0) return 0;
  if (CKestoApp* app = GetKestoApp()) app->RegisterTimeWindow(receiver, frame, rate);
  hub->SetHandler(receiver, kFrameChangeMessage, [onFrame = std::move(onFrame)](Message& m) -> LRESULT {
    onFrame(int32_t(m.lParam));
    return 1;
  });
  return receiver;
}

void UnregisterTimeWindowReceiver(ReceiverId& receiver) {
  // A zeroed id makes a second call harmless.
  if (receiver == 0) return;
  if (CKestoApp* app = GetKestoApp()) app->UnregisterTimeWindow(receiver);
  if (MessageHub* hub = GetMessageHub()) hub->RemoveReceiver(receiver);
  receiver = 0;
}

void SaveWindowPlacement(const std::string& section, const QWidget& window) {
  const QRect g = window.geometry();
  PanePlacement placement;
  // QRect's right() is the last column inside, RECT's right the first outside: left 10, width 100
  // gives 109, stored as 110.
  placement.rect = RECT{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
  placement.shown = window.isVisible();
  SavePanePlacement(section, placement);
}

void RestoreWindowPlacement(const std::string& section, QWidget& window) {
  PanePlacement placement;
  if (!RestorePanePlacement(section, placement)) return;
  window.setGeometry(QRect(QPoint(placement.rect.left, placement.rect.top),
                           QPoint(placement.rect.right - 1, placement.rect.bottom - 1)));
}

}  // namespace kesto
