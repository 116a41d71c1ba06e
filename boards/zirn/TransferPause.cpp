/*
 * Holds a transfer between two of its steps for a delay, a key or a GPI input, and decides which
 * key presses the transfer takes for itself. The state is process-wide atomics: TransferKeyWatch
 * counts the running watches, OnTransferKey refuses keys while that count is zero, and otherwise
 * raises the abort flag or passes the key to WaitForKey through g_pauseKey and the named event.
 * The delay and key waits dispatch pending events themselves, so a key can still arrive while they
 * block.
 */
#include "boards/zirn/TransferPause.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include "boards/zirn/ZirnTransferHost.h"
#include "platform/InputState.h"
#include "platform/MainFrameMessages.h"
#include "platform/Prompt.h"
#include "platform/Sync.h"
#include "scene/GpiManager.h"

namespace kesto {
namespace {

constexpr DWORD kPollMs = 10;

std::atomic<bool> g_aborted{false};
std::atomic<int> g_watches{0};
std::atomic<bool> g_keyPausePending{false};
std::atomic<int> g_pauseKey{0};  // the key that ended the key pause

void SignalStreamKeyPress() {
  if (HANDLE event = OpenEventA(EVENT_ALL_ACCESS, FALSE, kStreamKeyPressEvent)) {
    SetEvent(event);
    CloseHandle(event);
  }
}

bool PlayAborted() {
  ZirnTransferHost().SetStatusText("Play Aborted");
  return false;
}

// A negative elapsed, or one that already covers the value, skips the wait: 500 with elapsed 120
// waits about 380 ms, with elapsed 500 not at all. An abort ends the wait early but the answer is
// still true, so the caller has to look at the abort flag.
bool WaitForDelay(int value, int elapsed) {
  if (elapsed < 0 || value - elapsed <= 0) return true;
  // The operator's keys are still read while the delay runs, so that Escape ends it.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(value - elapsed);
  while (!g_aborted.load()) {
    ZirnTransferHost().DispatchPendingEvents();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    Sleep(DWORD(std::min<long long>(left, kPollMs)));
  }
  return true;
}

bool WaitForKey(bool abortable) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, kStreamKeyPressEvent);
  if (!event) return true;
  // A key pressed before the pause does not end it.
  ResetEvent(event);
  // Cleared before the pause is announced, so an Escape left from an earlier pause cannot abort
  // this one.
  g_pauseKey.store(0);
  g_keyPausePending.store(true);
  while (WaitForSingleObject(event, 0) != WAIT_OBJECT_0 && !g_aborted.load()) {
    ZirnTransferHost().DispatchPendingEvents();
    if (WaitForSingleObject(event, kPollMs) == WAIT_OBJECT_0) break;
  }
  g_keyPausePending.store(false);
  CloseHandle(event);
  if (abortable && (g_pauseKey.load() == VK_ESCAPE || g_aborted.load())) return PlayAborted();
  return true;
}

bool WaitForGpi(int value, bool abortable, const TransferPauseServices& services) {
  IZirnTransferHost& host = ZirnTransferHost();
  host.MarkGPIPause(true);
  CGpiPin* pin = services.gpi ? services.gpi->FindGPI(value) : nullptr;
  // With a pin the main frame waits for its input; without one it holds the operator's key pause.
  const LRESULT answer =
      services.mainFrame ? SendMessage(services.mainFrame, msg::kGpiPauseFirst, 0, LPARAM(pin)) : LRESULT(0);
  host.MarkGPIPause(false);
  if (abortable && answer == IDCANCEL) return PlayAborted();
  return true;
}

}  // namespace

bool IsTransferAborted() { return g_aborted.load(); }
void SetTransferAborted(bool on) { g_aborted.store(on); }

// Nested watches share one hook: the first turns it on, the last to go turns it off.
TransferKeyWatch::TransferKeyWatch() {
  g_aborted.store(false);
  if (g_watches++ == 0) ZirnTransferHost().WatchTransferKeys(true);
}
TransferKeyWatch::~TransferKeyWatch() {
  if (--g_watches == 0) ZirnTransferHost().WatchTransferKeys(false);
}

bool IsTransferKeyWatched() { return g_watches.load() > 0; }
bool IsTransferKeyPausePending() { return g_keyPausePending.load(); }

bool WouldTransferTakeKey(int virtualKey) {
  return IsTransferKeyWatched() && (virtualKey == VK_ESCAPE || g_keyPausePending.load());
}

bool OnTransferKey(int virtualKey, bool shift) {
  if (!IsTransferKeyWatched()) return false;
  if (virtualKey == VK_ESCAPE) {
    // Returns before the signalling below, so Shift+Escape does not end a key pause either.
    if (shift) return true;
    g_aborted.store(true);
  } else if (!g_keyPausePending.load()) {
    return false;
  }
  if (g_keyPausePending.load()) {
    // Stored before the event is set, because WaitForKey reads it as soon as it wakes.
    g_pauseKey.store(virtualKey);
    SignalStreamKeyPress();
  }
  return true;
}

bool WaitForTransferPause(int kind, int value, int elapsed, bool abortable, const TransferPauseServices& services) {
  switch (kind) {
    case kTransferPauseDelay: return WaitForDelay(value, elapsed);
    case kTransferPauseGpi: return WaitForGpi(value, abortable, services);
    case kTransferPauseKey: return WaitForKey(abortable);
    default: return true;
  }
}

}  // namespace kesto
