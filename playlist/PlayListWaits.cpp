/*
 * Takes a playlist wait from its arrival to its end, one dialog at a time. OnShowWait stores the
 * wait and, unless it is to be kept, builds a dialog model over it and blocks while that dialog
 * runs; timer ticks and keys lead to End, after which the run returns and the wait is freed.
 * Completion travels through the wait's event, on which WaitForCurrentWait blocks, while a cancel
 * posts a stop message instead. m_lock guards the current wait and the dialog pointer and is free
 * during the run, so other calls can reach the open dialog.
 */
#include "playlist/PlayListWaits.h"

#include <cmath>

#include "playlist/PlayListHost.h"

namespace kesto {
namespace {

constexpr int32_t kEscape = 27;
constexpr int32_t kSpace = 32;
constexpr UINT kFallbackPeriodMs = 10;
constexpr DWORD kWaitSliceMs = 16;

bool IsEvent(HANDLE event) { return event != nullptr && event != INVALID_HANDLE_VALUE; }

// Hours, minutes, seconds and frames compared in that order.
bool AtOrAfter(const PlayListTimeCode& a, const PlayListTimeCode& b) {
  if (a.hours != b.hours) return a.hours > b.hours;
  if (a.minutes != b.minutes) return a.minutes > b.minutes;
  if (a.seconds != b.seconds) return a.seconds > b.seconds;
  return a.frames >= b.frames;
}

int64_t SecondsOfDay(const PlayListTimeCode& t) { return (int64_t(t.hours) * 60 + t.minutes) * 60 + t.seconds; }

}  // namespace

// ---- the dialog ----

UINT CPlayListWaitDialog::TimerPeriod() const {
  const PlayListTimeCode* t = m_wait.timecode.get();
  switch (m_wait.kind) {
    case kWaitGpi: return 1000;
    case kWaitTimecode:
      // The negated test also catches a NaN rate, so the division below gets a positive number. At
      // 25 frames per second the period is 1000 / 25 = 40 ms, one check per frame.
      if (!t || !(t->rate > 0.0f)) return kFallbackPeriodMs;
      return UINT(std::lround(1000.0 / t->rate));
    case kWaitDelay: {
      if (!t || !(t->rate > 0.0f)) return kFallbackPeriodMs;
      // The whole delay becomes one timer period: 2 seconds and 10 frames at rate 25 give 2000 +
      // 40 * 10 = 2400 ms. A zero length uses the fallback, because 0 would mean no timer and the
      // wait would not end by itself.
      const double ms = (double(t->hours) * 3600 + t->minutes * 60 + t->seconds) * 1000 + (1000.0 / t->rate) * t->frames;
      const long period = std::lround(ms);
      return period <= 0 ? kFallbackPeriodMs : UINT(period);
    }
    default: return 0;
  }
}

void CPlayListWaitDialog::OnInitDialog() {
  m_startedAt = m_owner.GetCurrentTimecode();
  if (m_wait.kind != kWaitKey) {
    const UINT period = TimerPeriod();
    if (period > 0 && m_view) {
      m_view->SetTimer(kTimerId, period);
      m_timer = kTimerId;
    }
  }
  if (ReceiverId frame = m_owner.GetMainFrame()) PostMessage(frame, plmsg::kIdleUpdate, 0, 0);
}

// Reached when the window's timecode is at or past the target. A target more than twelve hours
// before the wait began lies after midnight: it is reached only once the day has turned.
bool CPlayListWaitDialog::TargetReached() const {
  if (!m_wait.timecode) return true;
  const PlayListTimeCode now = m_owner.GetCurrentTimecode();
  const PlayListTimeCode& target = *m_wait.timecode;
  // With a start at 23:50:00 and a target of 00:10:00 the difference is 85800 - 600 = 85200
  // seconds, above 43200, so the target counts as tomorrow's. Until the clock falls below the
  // start time, 23:51 must not pass as being after 00:10.
  const bool tomorrow = SecondsOfDay(m_startedAt) - SecondsOfDay(target) > 12 * 3600;
  if (tomorrow) return SecondsOfDay(now) < SecondsOfDay(m_startedAt) && AtOrAfter(now, target);
  return AtOrAfter(now, target);
}

void CPlayListWaitDialog::OnTimer(UINT id) {
  if (id != kTimerId || m_ended) return;
  switch (m_wait.kind) {
    case kWaitGpi:
      // A zero timeout makes this a poll. If the event resets itself when a wait succeeds, this
      // poll consumes the signal, and OnOK sets it again for whoever else waits on it.
      if (IsEvent(m_wait.event) && WaitForSingleObject(m_wait.event, 0) == WAIT_OBJECT_0) OnOK();
      break;
    case kWaitTimecode:
      if (TargetReached()) OnOK();
      break;
    case kWaitDelay: OnOK(); break;
    default:
      if (m_view) m_view->KillTimer(id);
      m_timer = 0;
      break;
  }
}

LRESULT CPlayListWaitDialog::OnKey(int32_t virtualKey) {
  if (m_ended) return 0;
  if (m_wait.kind == kWaitKey) {
    if (m_owner.IsModifyLocked()) return 0;
    if (virtualKey == kEscape) {
      OnCancel();
      return 0;
    }
    OnOK();
    return 1;
  }
  // Outside a key wait just Escape acts, so the space sent by ContinueWait leaves a GPI, timecode
  // or delay wait running.
  if (virtualKey == kEscape) OnCancel();
  return 0;
}

void CPlayListWaitDialog::OnOK() {
  if (IsEvent(m_wait.event)) SetEvent(m_wait.event);
  End(kOk);
}

void CPlayListWaitDialog::OnCancel() {
  // The wait's event is left unsignalled, so a cancel is not mistaken for a completed wait.
  PostMessage(m_owner.GetReceiver(), plmsg::kStopPlayList, 0, 0);
  End(kCancel);
}

void CPlayListWaitDialog::OnClose() { End(kClosed); }

void CPlayListWaitDialog::SetCloseRequest(std::function<void()> request) {
  std::lock_guard<std::mutex> lock(m_closeLock);
  m_closeRequest = std::move(request);
}

void CPlayListWaitDialog::RequestClose() {
  std::function<void()> request;
  {
    std::lock_guard<std::mutex> lock(m_closeLock);
    // The request is copied under the lock and called after it is released, so a callback that
    // sets a new request does not deadlock.
    request = m_closeRequest;
  }
  if (request) request();
  else OnClose();
}

void CPlayListWaitDialog::OnDestroy() {
  if (m_timer && m_view) m_view->KillTimer(m_timer);
  m_timer = 0;
}

void CPlayListWaitDialog::End(int result) {
  // The first ending fixes the result: a close that follows OnOK leaves kOk in place and does not
  // end the view twice.
  if (m_ended) return;
  m_ended = true;
  m_result = result;
  OnDestroy();
  if (m_view) m_view->EndDialog(result);
}

// ---- the window's waits ----

CPlayListWaits::~CPlayListWaits() {
  PlayListHost().StopListeningForGpi(this);
  StopWaits();
}

bool CPlayListWaits::IsGpiWait(const CPlayListWaitParams* wait) {
  return wait != nullptr && wait->kind == kWaitGpi && wait->gpiNumber >= 0 && IsEvent(wait->event);
}

bool CPlayListWaits::OnGpiInput(int32_t number) {
  // Holding the lock keeps the wait from being freed between the check and the signal. The dialog
  // is not called from here; it notices the event at its next poll, up to about a second later.
  std::lock_guard<std::mutex> lock(m_lock);
  if (!IsGpiWait(m_current.get()) || m_current->gpiNumber != number) return false;
  SetEvent(m_current->event);
  return true;
}

LRESULT CPlayListWaits::OnShowWait(bool keep, std::unique_ptr<CPlayListWaitParams> wait) {
  CPlayListWaitDialog* dialogToRun = nullptr;
  std::unique_ptr<CPlayListWaitDialog> dialog;
  bool listen = false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // One dialog at a time: a wait that comes meanwhile is dropped.
    if (m_dialog) return -1;
    // A held-back wait that another replaces is freed.
    if (wait) {
      m_current = std::move(wait);
      if (IsGpiWait(m_current.get())) listen = true;
    }
    if (keep) {
      if (listen) PlayListHost().ListenForGpi(this);
      return 0;
    }
    if (!m_current) return -1;
    // The dialog keeps a reference to the wait, so m_current has to outlive the run. That is why a
    // new wait is refused above while a dialog is open.
    dialog = std::make_unique<CPlayListWaitDialog>(*m_current, m_owner);
    m_dialog = dialogToRun = dialog.get();
    // A wait kept earlier arrives here with no new wait passed in, so its kind is checked again to
    // have listening start and stop around the run.
    listen = listen || IsGpiWait(m_current.get());
  }
  if (listen) PlayListHost().ListenForGpi(this);
  if (runDialog) runDialog(*dialogToRun);
  else PlayListHost().RunWaitDialog(*dialogToRun);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_dialog = nullptr;
    m_current.reset();
  }
  if (listen) PlayListHost().StopListeningForGpi(this);
  return 0;
}

void CPlayListWaits::PostShowWait() { PostMessage(m_owner.GetReceiver(), 0x7EC, 0, 0); }

bool CPlayListWaits::CloseWait() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_dialog) {
    // The dialog's run ends on the user-interface thread and lets go of the wait there.
    m_dialog->RequestClose();
    return true;
  }
  if (m_current) {
    // The kind is read before the reset, since the wait is gone afterwards.
    const bool gpi = IsGpiWait(m_current.get());
    m_current.reset();
    if (gpi) PlayListHost().StopListeningForGpi(this);
    return true;
  }
  return false;
}

LRESULT CPlayListWaits::ContinueWait() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_dialog ? m_dialog->OnKey(kSpace) : 0;
}

bool CPlayListWaits::WaitForCurrentWait(int32_t flags) {
  HANDLE event = WaitEvent();
  if (!IsEvent(event)) return false;
  if (flags & kWaitOpenDialog) PostShowWait();
  HANDLE stop = m_owner.GetStopEvent();
  bool ended = false;
  for (;;) {
    DWORD result = 0;
    if (IsEvent(stop)) {
      // The wait's event comes first because the lowest signalled index is reported: if both are
      // signalled, the wait counts as ended, not stopped.
      const HANDLE both[2] = {event, stop};
      result = WaitForMultipleObjects(2, both, FALSE, (flags & kWaitPumping) ? kWaitSliceMs : INFINITE);
    } else {
      result = WaitForSingleObject(event, (flags & kWaitPumping) ? kWaitSliceMs : INFINITE);
    }
    if (result == WAIT_OBJECT_0) {
      ended = true;
      break;
    }
    // Anything but a timeout, such as the stop event or a failed wait, leaves the loop with false.
    // Timeouts occur just with the pumping flag, since the other case waits without limit.
    if (result != WAIT_TIMEOUT) break;
    // Everything waiting, not only the hub's messages: the wait dialog's timer and keys end the wait.
    if (PlayListHost().HasCanvasView()) {
      if (MessageHub* hub = GetMessageHub()) hub->DispatchWaiting();
    }
  }
  // Signalled again on the way out, because a self-resetting event would have been consumed by the
  // wait above, and after a stop a GPI dialog still polling it can end.
  SetEvent(event);
  return ended;
}

void CPlayListWaits::StopWaits() {
  std::lock_guard<std::mutex> lock(m_lock);
  // An open dialog still refers to the current wait, so it is just asked to close; OnShowWait
  // frees the wait once the run returns.
  if (m_dialog) {
    m_dialog->RequestClose();
    return;
  }
  const bool gpi = IsGpiWait(m_current.get());
  m_current.reset();
  if (gpi) PlayListHost().StopListeningForGpi(this);
}

std::string CPlayListWaits::WaitText() {
  std::lock_guard<std::mutex> lock(m_lock);
  // Returns a copy, because the wait that holds the string may be freed as soon as the lock is
  // released.
  return m_dialog ? m_dialog->GetWaitText() : std::string();
}

bool CPlayListWaits::HasOpenDialog() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_dialog != nullptr;
}

int32_t CPlayListWaits::CurrentWaitKind() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_current ? m_current->kind : 0;
}

bool CPlayListWaits::HasCurrentWait() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_current != nullptr;
}

HANDLE CPlayListWaits::WaitEvent() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_current ? m_current->event : INVALID_HANDLE_VALUE;
}

}  // namespace kesto
