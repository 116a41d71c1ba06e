// The channel's transport operations: the timer that paces its frame loops and the command queue.
#include "playout/FrameBuffer.h"
#include "scene/SceneServices.h"

namespace kesto {

bool CFrameBuffer::TransportGoTo(int32_t frame) {
  if (!m_transport) return false;
  m_transport->GoTo(frame);
  return true;
}

bool CFrameBuffer::TransportStart(int32_t delay) {
  if (!m_transport || !m_manager) return false;
  IChannelView* canvas = m_manager->GetCanvasView();
  if (!canvas) return false;
  const float rate = m_manager->GetFrameRateFor(GetCurrentScene());
  // Negated so that a NaN rate is refused along with zero and negative ones, before the division
  // below.
  if (!(rate > 0.0f)) return false;
  // Whole milliseconds with the fraction cut off: a rate of 25 gives 40, 29.97 gives 33.
  const DWORD period = DWORD(1000.0f / rate);
  m_transport->SetTickEvent(canvas->GetRenderTimerEvent());
  if (!m_transport->StartTimer(period, delay, IsPlaying())) return false;
  if (IsPlaying() && !IsBoardBackEnd()) FireKestoEventEx(8, Variant(int32_t(GetNumber())));
  return true;
}

bool CFrameBuffer::TransportStop() {
  if (!m_transport) return false;
  const bool stopped = m_transport->Stop();
  ShowStatusText("");
  // Sent only when the stop succeeded and the channel still counts as playing after it; the status
  // text is cleared either way.
  if (stopped && IsPlaying()) FireKestoEventEx(IsAborted() ? 9 : 13, Variant(int32_t(GetNumber())));
  return stopped;
}

bool CFrameBuffer::TransportPause(int32_t frame, int32_t count) {
  if (!m_transport || !m_transport->IsRunning()) return false;
  // A count of zero sets no pause: it clears the delay as TransportClearPause does, and the frame
  // is ignored.
  if (count) return m_transport->Pause(frame, count);
  return m_transport->ClearDelay();
}

bool CFrameBuffer::TransportClearPause() {
  if (!m_transport || !m_transport->IsRunning()) return false;
  return m_transport->ClearDelay();
}

bool CFrameBuffer::TransportStep() {
  if (!m_transport || !m_transport->IsRunning()) return false;
  return m_transport->StepFrame();
}

}  // namespace kesto
