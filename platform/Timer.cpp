/*
 * Runs callbacks and signals events at deadlines on the monotonic clock, one thread per running
 * timer. PeriodicTimer::StartAt is the base: the waitable and multimedia timers turn their
 * arguments into a deadline, a period and a tick, and pass them to it. The thread and its
 * PeriodicTimer share a State, so a timer stopped from its own tick can let the thread finish
 * alone. The timer's control lock covers its members but is released before a join, because the
 * tick may need that lock.
 */
#include "platform/Timer.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>

#include "platform/KernelObject.h"

namespace kesto {

using namespace kernel;

int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Owned jointly by the timer and its thread. The lock guards stop; running is atomic because the
// thread clears it without taking a lock.
struct PeriodicTimer::State {
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
  std::atomic<bool> running{true};
  std::function<void()> tick;
};

namespace {

constexpr int64_t kMillisecond = 1000000;
// The last stretch before a deadline is slept with clock_nanosleep for precision; the wait before it
// stays interruptible so that Stop is prompt.
constexpr int64_t kFineSleep = 2 * kMillisecond;


// Returns true once the deadline has passed and false as soon as a stop is seen. A deadline
// already in the past returns at once, so a late tick runs immediately.
template <class S>
bool SleepUntil(S& state, int64_t deadline) {
  {
    std::unique_lock lock(state.lock);
    auto coarse = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline - kFineSleep));
    // The predicate also covers a stop requested before this wait began, which no later
    // notification would announce.
    state.wake.wait_until(lock, coarse, [&] { return state.stop; });
    if (state.stop) return false;
  }
  timespec until{time_t(deadline / 1000000000), long(deadline % 1000000000)};
  // The deadline is absolute, so a sleep interrupted by a signal simply starts again without
  // lengthening the wait.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
  // A stop that came during the fine sleep could not interrupt it, so it is checked again before
  // the tick runs.
  std::lock_guard lock(state.lock);
  return !state.stop;
}

template <class S>
void Run(std::shared_ptr<S> state, int64_t deadline, int64_t period) {
  while (SleepUntil(*state, deadline)) {
    state->tick();
    if (period <= 0) break;
    deadline += period;
    int64_t late = MonotonicNanoseconds() - deadline;
    // With a 10 ms period, a tick due at 100 that ends at 137 moves the deadline to 110, finds it
    // 27 late and adds 20. The next tick is due at 130 and runs at once, and the one after it
    // falls on 140.
    if (late >= period) deadline += (late / period) * period;
  }
  state->running = false;
}

// The flag is raised, waiters are woken and a pulse is lowered again under one hold of the state
// lock, so code that takes this lock never finds a pulse still raised.
void Signal(EventObject& event, bool pulse) {
  std::lock_guard lock(StateLock());
  event.signalled = true;
  WakeWaiters(event);
  if (pulse) event.signalled = false;
}

// A waitable timer passes as an event because TimerObject derives from EventObject. The returned
// pointer shares ownership, so the object lives as long as a tick holds it.
std::shared_ptr<EventObject> LookupSignallable(HANDLE handle) {
  auto object = Lookup(handle);
  if (!object || (object->GetKind() != Kind::Event && object->GetKind() != Kind::Timer)) return nullptr;
  return std::static_pointer_cast<EventObject>(object);
}

}  // namespace

bool PeriodicTimer::StartAt(int64_t firstDeadline, int64_t periodNs, std::function<void()> tick) {
  if (!tick || periodNs < 0) return false;
  // Comes before the control lock is taken, since Stop takes that same mutex. A failure to create
  // the thread therefore leaves the timer stopped, with its previous schedule gone.
  Stop();
  auto state = std::make_shared<State>();
  state->tick = std::move(tick);
  // Held while the thread starts, so that a first tick that stops the timer finds it complete.
  std::lock_guard control(m_control);
  try {
    m_thread = std::thread(Run<State>, state, firstDeadline, periodNs);
  } catch (const std::system_error&) {
    return false;
  }
  m_state = std::move(state);
  return true;
}

bool PeriodicTimer::Start(DWORD periodMs, std::function<void()> tick) {
  if (periodMs == 0) return false;
  int64_t period = int64_t(periodMs) * kMillisecond;
  return StartAt(MonotonicNanoseconds() + period, period, std::move(tick));
}

bool PeriodicTimer::Start(DWORD periodMs, HANDLE event) {
  auto target = LookupSignallable(event);
  if (!target) return false;
  return Start(periodMs, [target] { Signal(*target, false); });
}

// Both members are moved out under the control lock and the join happens after its release;
// otherwise a tick that calls Stop or Running would block on a lock held by the thread waiting for
// it. A second caller finds no state and returns without waiting.
void PeriodicTimer::Stop() {
  std::shared_ptr<State> state;
  std::thread thread;
  {
    std::lock_guard control(m_control);
    state = std::move(m_state);
    thread = std::move(m_thread);
  }
  if (!state) return;
  {
    // Setting the flag under the lock closes the gap between the waiter's test and its sleep,
    // where a notification would be lost.
    std::lock_guard lock(state->lock);
    state->stop = true;
  }
  state->wake.notify_all();
  if (!thread.joinable()) return;
  // From the timer's own tick: its thread finishes by itself once the tick returns.
  if (thread.get_id() == std::this_thread::get_id())
    thread.detach();
  else
    thread.join();
}

bool PeriodicTimer::Running() const {
  std::lock_guard control(m_control);
  return m_state && m_state->running;
}

// Waitable timers.

namespace {

struct TimerObject : EventObject {
  explicit TimerObject(bool manualReset) : EventObject(Kind::Timer, manualReset, false) {}
  std::mutex control;  // serialises Set and Cancel of this timer
  PeriodicTimer runner;
};

constexpr int64_t kFileTimeUnixEpoch = 116444736000000000;  // 1970-01-01 in 100 ns since 1601

int64_t RealtimeNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

HANDLE CreateWaitableTimerA(LPSECURITY_ATTRIBUTES, BOOL manualReset, const char* name) {
  return CreateNamed(name, Kind::Timer, [&] { return std::make_shared<TimerObject>(manualReset != FALSE); });
}

HANDLE OpenWaitableTimerA(DWORD, BOOL, const char* name) { return OpenNamed(name, Kind::Timer); }

BOOL SetWaitableTimer(HANDLE handle, const int64_t* dueTime, LONG periodMs, PTIMERAPCROUTINE completion, void*,
                      BOOL) {
  auto timer = LookupAs<TimerObject>(handle, Kind::Timer);
  if (!timer) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!dueTime || periodMs < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (completion) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  int64_t now = MonotonicNanoseconds();
  // A due time of -10000000 is one second from now. An absolute time is turned into its distance
  // from the present UTC time and added to the monotonic clock, so later changes of the system
  // clock do not move the deadline.
  int64_t deadline = *dueTime < 0 ? now - *dueTime * 100
                                  : now + ((*dueTime - kFileTimeUnixEpoch) * 100 - RealtimeNanoseconds());
  std::lock_guard control(timer->control);
  {
    std::lock_guard lock(StateLock());
    timer->signalled = false;
  }
  // The tick holds the timer weakly: closing its last handle ends the timer.
  std::weak_ptr<TimerObject> weak = timer;
  bool started = timer->runner.StartAt(deadline, int64_t(periodMs) * kMillisecond, [weak] {
    // If this reference turns out to be the last, the timer object is destroyed on its own thread,
    // and Stop detaches that thread instead of joining it.
    if (auto target = weak.lock()) Signal(*target, false);
  });
  if (!started) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  return TRUE;
}

BOOL CancelWaitableTimer(HANDLE handle) {
  auto timer = LookupAs<TimerObject>(handle, Kind::Timer);
  if (!timer) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard control(timer->control);
  timer->runner.Stop();
  return TRUE;
}

// Multimedia timers.

namespace {

std::mutex& MultimediaLock() {
  // Never deleted, like the map below, so timer threads still running at process exit can use
  // both.
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<UINT, std::shared_ptr<PeriodicTimer>>& MultimediaTimers() {
  static auto* timers = new std::map<UINT, std::shared_ptr<PeriodicTimer>>;
  return *timers;
}
UINT g_nextTimerId = 0;  // under MultimediaLock()

// Hands the timer to the caller instead of destroying it under the lock. Stopping it may wait for
// a one-shot tick that itself calls Remove and needs this lock.
std::shared_ptr<PeriodicTimer> Remove(UINT id) {
  std::lock_guard lock(MultimediaLock());
  auto it = MultimediaTimers().find(id);
  if (it == MultimediaTimers().end()) return nullptr;
  auto timer = std::move(it->second);
  MultimediaTimers().erase(it);
  return timer;
}

}  // namespace

MMRESULT timeSetEvent(UINT delayMs, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  if (delayMs == 0 || !callback) return 0;
  bool periodic = (flags & TIME_PERIODIC) != 0;
  std::function<void()> action;
  if (flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE)) {
    auto event = LookupSignallable(reinterpret_cast<HANDLE>(callback));
    if (!event) return 0;
    bool pulse = (flags & TIME_CALLBACK_EVENT_PULSE) != 0;
    action = [event, pulse] { Signal(*event, pulse); };
  }

  auto timer = std::make_shared<PeriodicTimer>();
  UINT id = 0;
  {
    std::lock_guard lock(MultimediaLock());
    // Skips 0, which means failure to callers, and ids still in use once the counter has wrapped
    // round.
    do id = ++g_nextTimerId;
    while (id == 0 || MultimediaTimers().count(id));
    // Registered before the thread starts, so a first tick that kills its own id finds it in the
    // map.
    MultimediaTimers()[id] = timer;
  }
  if (!action) action = [callback, id, user] { callback(id, 0, user, 0, 0); };
  int64_t period = int64_t(delayMs) * kMillisecond;
  auto tick = [action, id, periodic] {
    action();
    if (!periodic) Remove(id);  // may end the timer from its own tick, which Stop allows
  };
  if (!timer->StartAt(MonotonicNanoseconds() + period, periodic ? period : 0, tick)) {
    Remove(id);
    return 0;
  }
  return id;
}

// A one-shot timer that has already ticked is no longer in the map, so its id gives
// MMSYSERR_INVALPARAM.
MMRESULT timeKillEvent(UINT timerId) {
  auto timer = Remove(timerId);
  if (!timer) return MMSYSERR_INVALPARAM;
  timer->Stop();
  return TIMERR_NOERROR;
}

}  // namespace kesto
