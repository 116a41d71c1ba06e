#pragma once
// Timers on absolute deadlines of the monotonic clock: each period moves the deadline on by exactly
// one period, so ticks never drift however long a tick's work takes. When a tick runs later than a
// whole period (a stalled machine), the missed ticks are dropped, not delivered in a burst, and the
// timer stays on its grid.
//
// Three forms: PeriodicTimer (a callback or an event each period), the waitable timer kernel object
// (a handle to wait on, like an event), and timeSetEvent, the multimedia timer that transport code
// uses. Stopping a timer waits for a tick in progress, so do not stop one while holding a lock its
// tick takes; stopping it from its own tick is fine.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Sync.h"

namespace kesto {

using DWORD_PTR = uintptr_t;

// The monotonic clock (CLOCK_MONOTONIC) in nanoseconds.
int64_t MonotonicNanoseconds();

class PeriodicTimer {
public:
  PeriodicTimer() = default;
  ~PeriodicTimer() { Stop(); }
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  // Calls `tick` on the timer's own thread every `periodMs` (> 0), the first one period from now.
  // Starting a running timer restarts it.
  bool Start(DWORD periodMs, std::function<void()> tick);
  // Sets `event` (an event or a waitable timer) every period; the timer holds the object itself, so
  // closing the caller's handle does not stop the ticks.
  bool Start(DWORD periodMs, HANDLE event);
  // The general form: the first tick at `firstDeadline` (MonotonicNanoseconds), then every
  // `periodNs`; a period of 0 ticks once.
  bool StartAt(int64_t firstDeadline, int64_t periodNs, std::function<void()> tick);
  void Stop();
  bool Running() const;

private:
  struct State;
  mutable std::mutex m_control;  // the tick may stop its own timer while others use it
  std::shared_ptr<State> m_state;
  std::thread m_thread;
};

// Waitable timers: kernel objects that become signalled at their due time, and then every period.
// The due time is Windows' 100 ns count: negative for a time from now, positive for an absolute
// UTC file time. Setting a timer resets it; completion routines are not supported
// (ERROR_NOT_SUPPORTED). An auto-reset timer is taken by one waiter per signal.
HANDLE CreateWaitableTimerA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, const char* name);
inline HANDLE CreateWaitableTimer(LPSECURITY_ATTRIBUTES a, BOOL manualReset, const char* name) {
  return CreateWaitableTimerA(a, manualReset, name);
}
HANDLE OpenWaitableTimerA(DWORD access, BOOL inherit, const char* name);
using PTIMERAPCROUTINE = void (*)(void* argument, DWORD timerLow, DWORD timerHigh);
BOOL SetWaitableTimer(HANDLE timer, const int64_t* dueTime, LONG periodMs, PTIMERAPCROUTINE completion,
                      void* argument, BOOL resume);
BOOL CancelWaitableTimer(HANDLE timer);  // stops it; its signalled state stays as it is

// Multimedia timers.
using MMRESULT = UINT;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;
constexpr UINT TIME_CALLBACK_EVENT_SET = 0x0010;
constexpr UINT TIME_CALLBACK_EVENT_PULSE = 0x0020;
constexpr UINT TIME_KILL_SYNCHRONOUS = 0x0100;
using LPTIMECALLBACK = void (*)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1, DWORD_PTR reserved2);

// With TIME_CALLBACK_EVENT_SET or _PULSE, `callback` is the event's HANDLE. Answers the timer id, or
// 0 for a bad argument. A one-shot timer is gone after its tick.
MMRESULT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
MMRESULT timeKillEvent(UINT timerId);

}  // namespace kesto
