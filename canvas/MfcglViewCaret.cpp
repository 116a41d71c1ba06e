// The caret a plug-in or an automation client places on the canvas, and the canvas events the
// automation server's clients receive.
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "platform/MessageHub.h"

namespace kesto {

namespace {

// The event interface's dispatch ids.
constexpr int32_t kCursorEvent = 2;
constexpr int32_t kCaretSizeEvent = 3;
constexpr int32_t kCaretPositionEvent = 4;

// The int16_t cast keeps the sign, so a packed 0xFFF6 comes back as -10 and not 65526; HighWord
// does the same for the upper half. Positions left of or above the client origin therefore
// survive.
int32_t LowWord(uintptr_t value) { return int16_t(uint16_t(value & 0xFFFF)); }
int32_t HighWord(uintptr_t value) { return int16_t(uint16_t((value >> 16) & 0xFFFF)); }

}  // namespace

HRESULT CMfcglView::FireCursorEvent(int32_t cursor) {
  return canvas::ViewHost().FireServerEvent(kCursorEvent, {cursor});
}

HRESULT CMfcglView::FireCaretSizeEvent(int32_t width, int32_t height, int32_t clientWidth, int32_t clientHeight) {
  return canvas::ViewHost().FireServerEvent(kCaretSizeEvent, {width, height, clientWidth, clientHeight});
}

HRESULT CMfcglView::FireCaretPositionEvent(int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight) {
  return canvas::ViewHost().FireServerEvent(kCaretPositionEvent, {x, y, clientWidth, clientHeight});
}

LRESULT CMfcglView::OnPlaceCaret(WPARAM wParam, LPARAM lParam) {
  ICanvasViewHost& host = canvas::ViewHost();
  const bool driven = host.IsDrivenByAutomationClient();
  // A canvas without the focus refuses the request with 0 unless an automation client is driving
  // it.
  if (!host.CanvasHasFocus() && !driven) return 0;
  const int32_t width = LowWord(uintptr_t(wParam)), height = HighWord(uintptr_t(wParam));
  const int32_t x = LowWord(uintptr_t(lParam)), y = HighWord(uintptr_t(lParam));
  CreateCaret(width, height);
  // SetCaretPos moves the caret created just before, so this order has to stay.
  SetCaretPos(x, y);
  const RECT client = ClientRect();
  const int32_t clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
  // Clients hear of the caret only while they drive the canvas and its client area is not empty,
  // the size event first. Both events carry the client size measured here.
  if (clientWidth > 0 && clientHeight > 0 && driven && host.HasServerEventConnection()) {
    FireCaretSizeEvent(width, height, clientWidth, clientHeight);
    FireCaretPositionEvent(x, y, clientWidth, clientHeight);
  }
  return 1;
}

void CMfcglView::InstallCaretMessages() {
  MessageHub* hub = GetMessageHub();
  // Without a hub or a receiver nothing is registered. The handler captures this view, so it must
  // not run after the view is gone.
  if (!hub || !m_receiver) return;
  hub->SetHandler(m_receiver, kMsgPlaceCaret,
                  [this](Message& message) { return OnPlaceCaret(message.wParam, message.lParam); });
}

}  // namespace kesto
