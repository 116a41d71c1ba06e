/*
 * Paces an output channel by timer ticks and applies queued pauses and jumps when their frame
 * comes up. A callback tick sets the render event, then steps; a successful step announces the
 * frame to a waiting thread and posts it to the transport bar. The bar id is shared by the whole
 * program, while commands, delay and frames belong to one transport. Stopping drops the render
 * event, so it must be set again before the next start.
 */
#include "playout/TransportMgr.h"

#include <string>

#include "platform/Worker.h"
#include "playout/FrameBuffer.h"

namespace kesto {

namespace {
std::atomic<ReceiverId> g_transportBar{0};
}  // namespace

void SetTransportBar(ReceiverId bar) { g_transportBar.store(bar); }
ReceiverId TransportBar() { return g_transportBar.load(); }

std::unique_ptr<IChannelTransport> MakeChannelTransport(CFrameBuffer* channel) {
  return std::make_unique<CTransportMgr>(channel);
}

// ---- the command list ----

void CTransportCmdList::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_commands.clear();
}

bool CTransportCmdList::Find(int32_t frame, TransportCmd* command) const {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const TransportCmd& queued : m_commands) {
    // The list is sorted by frame, so the first later frame ends the search.
    if (queued.frame > frame) return false;
    if (queued.frame != frame) continue;
    if (command) *command = queued;
    return true;
  }
  return false;
}

void CTransportCmdList::Append(const TransportCmd& command) {
  std::lock_guard<std::mutex> lock(m_lock);
  // The search goes past equal frames: with 10, 20, 20 queued, a new 20 lands last and the earlier
  // ones run first.
  auto at = m_commands.begin();
  while (at != m_commands.end() && at->frame <= command.frame) ++at;
  m_commands.insert(at, command);
}

bool CTransportCmdList::Take(int32_t frame, TransportCmd* command) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (auto at = m_commands.begin(); at != m_commands.end(); ++at) {
    if (at->frame > frame) return false;
    if (at->frame != frame) continue;
    if (command) *command = *at;
    m_commands.erase(at);
    return true;
  }
  return false;
}

size_t CTransportCmdList::Count() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_commands.size();
}

// ---- the transport ----

CTransportMgr::CTransportMgr(CFrameBuffer* channel)
    : m_commands(std::make_unique<CTransportCmdList>()), m_channel(channel) {
  const int32_t number = channel ? channel->GetNumber() : 0;
  const std::string name = "FB" + std::to_string(number) + " Next Frame";
  // Auto-reset: one signal lets one waiting thread through.
  m_nextFrameEvent = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
}

CTransportMgr::~CTransportMgr() {
  // The timer has to stop before the list goes, since its thread takes commands from it.
  Reset();
  m_commands.reset();
  if (m_nextFrameEvent) CloseHandle(m_nextFrameEvent);
}

void CTransportMgr::KillTimer() {
  m_timer.Stop();
  m_renderEvent.store(nullptr);
  m_delay.store(0);
  // Stored before the pulse, so that a waiter woken by the stop can read -1, the same answer as a
  // timeout.
  m_lastFrame.store(-1);
  if (m_nextFrameEvent) PulseEvent(m_nextFrameEvent);
}

void CTransportMgr::Reset() {
  KillTimer();
  if (m_commands) m_commands->Clear();
  if (m_nextFrameEvent) ResetEvent(m_nextFrameEvent);
}

bool CTransportMgr::Start(DWORD periodMs, int32_t delay, bool useCallback) {
  // Start keeps the render event it was given: only a running timer is stopped first.
  if (m_timer.Running()) {
    HANDLE render = m_renderEvent.load();
    KillTimer();
    m_renderEvent.store(render);
  }
  m_delay.store(delay);
  HANDLE render = m_renderEvent.load();
  if (!render || periodMs == 0) return false;
  if (useCallback) return m_timer.Start(periodMs, [this] { TimerProc(); });
  return m_timer.Start(periodMs, render);
}

bool CTransportMgr::StopTimer() {
  KillTimer();
  return true;
}

bool CTransportMgr::QueuePause(int32_t frame, int32_t ticks) {
  if (!m_commands) return false;
  m_commands->Append({frame, kTransportPause, ticks});
  return true;
}

void CTransportMgr::QueueGoTo(int32_t frame, int32_t target) {
  if (m_commands) m_commands->Append({frame, kTransportGoTo, target});
}

bool CTransportMgr::ClearPause() {
  m_delay.store(0);
  return true;
}

bool CTransportMgr::Step() {
  if (!m_commands) return false;
  const int32_t delay = m_delay.load();
  // A negative delay holds the transport until ClearPause, a stop or a new Start replaces it.
  if (delay < 0) return false;
  if (delay > 0) {
    // A pause of 3 counts down to 2, 1 and 0 over three steps. The last one clears the status text
    // and reports a step only if no frame is recorded as announced.
    if (m_delay.fetch_sub(1) - 1 != 0) return false;
    if (m_channel) m_channel->SetStatusText("");
    return m_lastFrame.load() == -1;
  }
  TransportCmd command;
  // One command is taken per step; a second one for the same frame waits for a later step that
  // still finds the transport there.
  if (m_timer.Running() && m_commands->Take(m_frame.load(), &command)) {
    if (command.kind == kTransportPause) {
      m_delay.store(command.value);
      if (m_channel && command.value != -1) m_channel->SetStatusText("Paused for Delay");
    } else if (command.kind == kTransportGoTo) {
      // Announces the frame being left before m_frame jumps to the target, which the code below
      // then posts.
      SignalFrame();
      m_frame.store(command.value);
    }
  }
  if (!TransportBar() || !m_channel || !m_channel->IsCurrentChannel()) return false;
  PostToBar(m_frame.load());
  return true;
}

void CTransportMgr::Announce() {
  const int32_t frame = m_frame.load();
  // The exchange keeps a repeated frame silent: the event is set only when the frame differs from
  // the last one announced.
  if (m_lastFrame.exchange(frame) == frame) return;
  if (m_nextFrameEvent) SetEvent(m_nextFrameEvent);
}

void CTransportMgr::SignalFrame() {
  Announce();
  PostFrame();
}

void CTransportMgr::PostFrame() { PostToBar(m_frame.load()); }

void CTransportMgr::PostToBar(int32_t frame) {
  const ReceiverId bar = TransportBar();
  if (!bar || !m_channel || !m_channel->IsCurrentChannel()) return;
  PostMessage(bar, kMsgTransportFrame, 0, frame);
}

int32_t CTransportMgr::WaitNextFrame(DWORD milliseconds) {
  if (!m_nextFrameEvent) return -1;
  if (WaitForSingleObject(m_nextFrameEvent, milliseconds) != WAIT_OBJECT_0) return -1;
  return m_lastFrame.load();
}

bool CTransportMgr::WaitRenderTimer(DWORD milliseconds) {
  HANDLE render = m_renderEvent.load();
  if (!render) return false;
  return WaitForSingleObject(render, milliseconds) == WAIT_OBJECT_0;
}

void CTransportMgr::TimerProc() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  // Comes before the step, so that render waiters wake on paused ticks too.
  if (HANDLE render = m_renderEvent.load()) SetEvent(render);
  const bool stepped = m_channel ? m_channel->TransportStep() : Step();
  if (!stepped) return;
  Announce();
  PostFrame();
}

}  // namespace kesto
