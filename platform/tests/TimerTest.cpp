/*
 * Tests three kinds of timer: a periodic timer that runs a callback or sets an event, waitable
 * timers used through handles, and multimedia timers addressed by id. Timing is checked from below
 * only, since a loaded machine can delay a tick but must not make it early; arrival is awaited by
 * polling or by long waits. To show that a timer has stopped, the tests sleep for several periods
 * and expect no further tick or signal.
 */
#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "SyncTestUtil.h"

namespace kesto {
namespace {

using testing::ElapsedMs;
using testing::EventuallyTrue;

// Nanoseconds in a millisecond.
constexpr int64_t kMs = 1000000;

// Tick times of a timer, with the bounds that hold however loaded the machine is: tick k comes no
// earlier than its deadline start + k * period, so by any moment at most elapsed / period ticks.
struct TickLog {
  // Guards times, which the timer's callback appends to while the test thread reads it.
  std::mutex lock;
  std::vector<int64_t> times;
  void Tick() {
    // The clock is read under the lock, so the times are stored in ascending order.
    std::lock_guard guard(lock);
    times.push_back(MonotonicNanoseconds());
  }
  size_t Count() {
    std::lock_guard guard(lock);
    return times.size();
  }
  // The index k starts at 0 while the first deadline is one full period after start. With a 5 ms
  // period, times[0] must be at least start + 5 ms and times[2] at least start + 15 ms; after 32
  // ms at most 32 / 5 = 6 ticks are allowed.
  void ExpectOnTheGrid(int64_t start, int64_t period) {
    std::lock_guard guard(lock);
    int64_t now = MonotonicNanoseconds();
    EXPECT_LE(int64_t(times.size()), (now - start) / period);
    for (size_t k = 0; k < times.size(); ++k) {
      EXPECT_GE(times[k], start + int64_t(k + 1) * period) << "tick " << k << " came early";
    }
  }
};

TEST(PeriodicTimer, TicksOnAbsoluteDeadlinesWithoutDrift) {
  struct Case {
    DWORD periodMs;
    int slowTickMs;  // one tick that overruns several periods
  };
  // In the last case one tick sleeps 25 ms, more than six periods of 4 ms, and the ticks after it
  // must still not run ahead of their deadlines.
  for (Case c : {Case{5, 0}, Case{10, 0}, Case{4, 25}}) {
    SCOPED_TRACE(c.periodMs);
    TickLog log;
    PeriodicTimer timer;
    // Starts true when no slow tick is wanted; otherwise the exchange lets exactly one tick sleep.
    std::atomic<bool> slowDone{c.slowTickMs == 0};
    // Read before Start, so it is no later than the timer's own starting point and the lower
    // bounds hold.
    int64_t start = MonotonicNanoseconds();
    ASSERT_TRUE(timer.Start(c.periodMs, [&] {
      log.Tick();
      if (!slowDone.exchange(true)) Sleep(c.slowTickMs);
    }));
    EXPECT_TRUE(timer.Running());
    ASSERT_TRUE(EventuallyTrue([&] { return log.Count() >= 6; }));
    timer.Stop();
    EXPECT_FALSE(timer.Running());
    size_t stopped = log.Count();
    // The deadlines are start + k * period, of which start is only known to lie before Start returned.
    log.ExpectOnTheGrid(start, int64_t(c.periodMs) * kMs);
    Sleep(3 * c.periodMs);
    EXPECT_EQ(stopped, log.Count()) << "no tick after Stop returned";
  }
}

TEST(PeriodicTimer, SignalsAnEventAndMayStopFromItsOwnTick) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  PeriodicTimer timer;
  ASSERT_TRUE(timer.Start(5, event));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 20000));
  // The timer has to stop before the event is closed, or it would go on signalling a closed
  // handle.
  timer.Stop();
  CloseHandle(event);

  std::atomic<int> ticks{0};
  PeriodicTimer selfStopping;
  ASSERT_TRUE(selfStopping.Start(2, [&] {
    if (++ticks == 3) selfStopping.Stop();
  }));
  // The count reaches 3 before Stop has run inside that tick, so Running is polled as well.
  ASSERT_TRUE(EventuallyTrue([&] { return ticks >= 3 && !selfStopping.Running(); }));
  Sleep(10);
  EXPECT_EQ(3, ticks.load());

  PeriodicTimer refused;
  EXPECT_FALSE(refused.Start(0, [] {}));
  EXPECT_FALSE(refused.Start(5, HANDLE(nullptr)));
}

TEST(WaitableTimer, SignalsAtItsDueTimeAndEveryPeriod) {
  HANDLE manual = CreateWaitableTimerA(nullptr, TRUE, nullptr);
  ASSERT_NE(nullptr, manual);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(manual, 0));
  int64_t due = -20 * 10000;  // 20 ms from now, in 100 ns
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(SetWaitableTimer(manual, &due, 0, nullptr, nullptr, FALSE));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 20000));
  EXPECT_GE(ElapsedMs(start), 20);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0)) << "manual reset: stays signalled";
  ASSERT_TRUE(SetWaitableTimer(manual, &due, 0, nullptr, nullptr, FALSE));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(manual, 0)) << "setting it again resets it";
  EXPECT_TRUE(CancelWaitableTimer(manual));

  // Absolute due time: a UTC file time 30 ms from now.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Nanoseconds since the Unix epoch plus 30 ms, divided by 100 to get 100 ns units and shifted to
  // the file-time origin. A positive due time is absolute, a negative one relative.
  int64_t absolute = 116444736000000000 + (int64_t(now.tv_sec) * 1000000000 + now.tv_nsec + 30 * kMs) / 100;
  start = std::chrono::steady_clock::now();
  ASSERT_TRUE(SetWaitableTimer(manual, &absolute, 0, nullptr, nullptr, FALSE));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 20000));
  // Less than 30 because start is read after the due time was computed, and from a different
  // clock.
  EXPECT_GE(ElapsedMs(start), 25);
  CloseHandle(manual);

  HANDLE periodic = CreateWaitableTimerA(nullptr, FALSE, nullptr);
  due = -5 * 10000;
  ASSERT_TRUE(SetWaitableTimer(periodic, &due, 5, nullptr, nullptr, FALSE));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(periodic, 20000));
  EXPECT_TRUE(CancelWaitableTimer(periodic));
  // A tick may have signalled the timer between the last wait and the cancel; clearing it keeps
  // that signal out of the next check.
  ResetEvent(periodic);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(periodic, 30)) << "cancelled: no more signals";

  auto routine = [](void*, DWORD, DWORD) {};
  EXPECT_FALSE(SetWaitableTimer(periodic, &due, 5, routine, nullptr, FALSE));
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
  CloseHandle(periodic);
  EXPECT_FALSE(SetWaitableTimer(periodic, &due, 5, nullptr, nullptr, FALSE));
}

TEST(WaitableTimer, NamedTimerLeavesTheTableAtItsLastClose) {
  HANDLE timer = CreateWaitableTimerA(nullptr, FALSE, "TimerTest Render Timer");
  int64_t due = -1 * 10000;
  // A period of 1 ms keeps the timer active through both closes, so the failed open at the end
  // shows that a running timer does not keep its name alive.
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 1, nullptr, nullptr, FALSE));  // still running when closed
  HANDLE again = OpenWaitableTimerA(SYNCHRONIZE, FALSE, "TimerTest Render Timer");
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(again, 20000));
  EXPECT_TRUE(SetEvent(again)) << "an event's users may signal the timer by hand";
  CloseHandle(timer);
  CloseHandle(again);
  EXPECT_EQ(nullptr, OpenWaitableTimerA(SYNCHRONIZE, FALSE, "TimerTest Render Timer"));
}

struct MultimediaTicks {
  // Static because the API takes a plain function pointer; the object travels in the user
  // argument.
  static void Callback(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* self = reinterpret_cast<MultimediaTicks*>(user);
    // Stored before ticks is raised, so a test that has seen the tick also sees its id.
    self->lastId = id;
    ++self->ticks;
  }
  std::atomic<int> ticks{0};
  std::atomic<UINT> lastId{0};
};

TEST(MultimediaTimer, CallsBackOrSignalsUntilKilled) {
  MultimediaTicks periodic;
  MMRESULT id = timeSetEvent(3, 0, MultimediaTicks::Callback, DWORD_PTR(&periodic), TIME_PERIODIC);
  ASSERT_NE(0u, id);
  ASSERT_TRUE(EventuallyTrue([&] { return periodic.ticks >= 3; }));
  EXPECT_EQ(TIMERR_NOERROR, timeKillEvent(id));
  EXPECT_EQ(id, periodic.lastId.load());
  int atKill = periodic.ticks;
  Sleep(15);
  EXPECT_EQ(atKill, periodic.ticks.load());
  EXPECT_EQ(MMSYSERR_INVALPARAM, timeKillEvent(id));

  MultimediaTicks once;
  MMRESULT oneShot = timeSetEvent(2, 0, MultimediaTicks::Callback, DWORD_PTR(&once), TIME_ONESHOT);
  ASSERT_TRUE(EventuallyTrue([&] { return once.ticks == 1; }));
  Sleep(10);
  EXPECT_EQ(1, once.ticks.load());
  // Polled because the id may stay valid briefly after the callback has counted its tick.
  EXPECT_TRUE(EventuallyTrue([&] { return timeKillEvent(oneShot) == MMSYSERR_INVALPARAM; })) << "gone after its tick";

  HANDLE render = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // With TIME_CALLBACK_EVENT_SET the callback argument carries an event handle, hence the cast.
  MMRESULT setter = timeSetEvent(3, 0, reinterpret_cast<LPTIMECALLBACK>(render), 0,
                                 TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
  ASSERT_NE(0u, setter);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(render, 20000));
  EXPECT_EQ(TIMERR_NOERROR, timeKillEvent(setter));
  CloseHandle(render);

  EXPECT_EQ(0u, timeSetEvent(0, 0, MultimediaTicks::Callback, 0, TIME_PERIODIC));
  EXPECT_EQ(0u, timeSetEvent(5, 0, nullptr, 0, TIME_PERIODIC));
}

}  // namespace
}  // namespace kesto
