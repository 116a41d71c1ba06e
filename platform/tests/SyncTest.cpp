/*
 * Exercises Win32-style events, mutexes, semaphores, named objects and waits through their public
 * calls, judging them by return codes and GetLastError. A wait with timeout 0 serves as a probe
 * that never blocks, but a successful probe also consumes an auto-reset event, a semaphore count
 * or a hold on a mutex, so the order of the expectations matters. Tests that need a blocked thread
 * start it, poll the object's waiter count until the thread is queued, and only then signal. Long
 * timeouts turn a lost wakeup into a failed expectation instead of a hang.
 */
#include "platform/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "SyncTestUtil.h"
#include "platform/Worker.h"

namespace kesto {
namespace {

using testing::ElapsedMs;
using testing::EventuallyTrue;
using testing::WaitersInPlace;

// Threads that each wait once on a handle and count their release.
struct Waiters {
  // Counts only waits that ended in WAIT_OBJECT_0, so a thread that timed out is not mistaken for
  // a released one.
  std::atomic<int> released{0};
  std::vector<std::thread> threads;
  // The threads capture this, so the object must stay in place until they are joined; the atomic
  // member already rules out copying and moving.
  Waiters(HANDLE handle, int count) {
    for (int i = 0; i < count; ++i)
      threads.emplace_back([this, handle] {
        if (WaitForSingleObject(handle, 20000) == WAIT_OBJECT_0) ++released;
      });
  }
  // A std::thread destroyed while joinable ends the process, so this must join even when an ASSERT
  // leaves the test early. Threads still waiting then hold the destructor up until their 20-second
  // timeout.
  ~Waiters() {
    for (auto& t : threads) t.join();
  }
};

TEST(SyncEvent, PulseReleasesTheCurrentWaitersAndLeavesTheEventReset) {
  struct Case {
    bool manual;
    int waiters;
    int released;
  };
  // With three waiters a pulse frees all three on a manual-reset event but only one on an
  // auto-reset event. With none it frees nobody, and the pulse must not be remembered for a later
  // wait.
  for (Case c : {Case{true, 3, 3}, Case{false, 3, 1}, Case{true, 0, 0}, Case{false, 0, 0}}) {
    SCOPED_TRACE(::testing::Message() << "manual " << c.manual << ", waiters " << c.waiters);
    HANDLE event = CreateEventA(nullptr, c.manual, FALSE, nullptr);
    ASSERT_NE(nullptr, event);
    {
      // The inner scope joins the threads before the handle is closed below.
      Waiters waiters(event, c.waiters);
      // A pulse reaches only threads that are already waiting, so pulsing before all of them are
      // queued would make the released count a matter of luck.
      ASSERT_TRUE(WaitersInPlace(event, c.waiters));
      ASSERT_TRUE(PulseEvent(event));
      ASSERT_TRUE(EventuallyTrue([&] { return waiters.released == c.released; }));
      EXPECT_EQ(size_t(c.waiters - c.released), kernel::WaiterCount(event));  // the rest still wait
      EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));              // left reset
      // Release the rest so the threads end.
      while (waiters.released < c.waiters) {
        // Setting an event that is already set adds nothing, so each SetEvent has to be seen to
        // free a thread before the next one. For the auto-reset case with three waiters the loop
        // runs twice, taking the count from 1 to 2 to 3.
        int before = waiters.released;
        SetEvent(event);
        ASSERT_TRUE(EventuallyTrue([&] { return waiters.released > before; }));
      }
    }
    CloseHandle(event);
  }
}

TEST(SyncEvent, SetAndResetFollowTheResetMode) {
  // Both events start signalled and differ only in the reset mode, the second argument.
  HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE autoReset = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));  // stays signalled
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(autoReset, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(autoReset, 0));  // taken by the first wait
  ResetEvent(manual);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(manual, 0));
  CloseHandle(manual);
  CloseHandle(autoReset);
}

TEST(SyncWait, WaitAnyAnswersTheLowestSignalledIndex) {
  struct Case {
    std::vector<int> signalled;
    DWORD result;
  };
  // The last case sets 3, then 0, then 2 and still expects index 0: position in the handle array
  // decides, not the order of signalling.
  for (const Case& c : {Case{{}, WAIT_TIMEOUT}, Case{{2}, WAIT_OBJECT_0 + 2}, Case{{1, 3}, WAIT_OBJECT_0 + 1},
                        Case{{3, 0, 2}, WAIT_OBJECT_0}}) {
    HANDLE events[4];
    for (auto& e : events) e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    for (int i : c.signalled) SetEvent(events[i]);
    EXPECT_EQ(c.result, WaitForMultipleObjects(4, events, FALSE, 0)) << c.signalled.size();
    for (auto& e : events) CloseHandle(e);
  }
}

TEST(SyncWait, WaitAnyTakesOnlyTheObjectItAnswers) {
  HANDLE events[3];
  for (auto& e : events) e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  SetEvent(events[1]);
  SetEvent(events[2]);
  // Answering index 1 must leave events[2] signalled, which the second call proves by answering 2.
  // The third call times out because both auto-reset events have been consumed.
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(3, events, FALSE, 0));
  EXPECT_EQ(WAIT_OBJECT_0 + 2, WaitForMultipleObjects(3, events, FALSE, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, events, FALSE, 0));
  for (auto& e : events) CloseHandle(e);
}

TEST(SyncWait, WaitAllTakesEverythingAtOnceOrNothing) {
  HANDLE a = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  HANDLE b = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE both[] = {a, b};
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(2, both, TRUE, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(a, 0)) << "a failed wait for all must not consume a";
  // The probe above consumed a, so it is signalled again for the blocking wait that follows.
  SetEvent(a);

  // A value the wait is not expected to return, so that reading it back below shows the waiter is
  // still blocked.
  std::atomic<DWORD> result{0xDEAD};
  std::thread waiter([&] { result = WaitForMultipleObjects(2, both, TRUE, 20000); });
  // The waiter shows up on b although a is already signalled, so the whole wait is pending at this
  // point.
  ASSERT_TRUE(WaitersInPlace(b, 1));
  EXPECT_EQ(0xDEADu, result.load());
  SetEvent(b);
  waiter.join();
  EXPECT_EQ(WAIT_OBJECT_0, result.load());
  // Both probes time out because the completed wait consumed the two auto-reset events together.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(a, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(b, 0));

  // A mutex owned elsewhere holds the whole wait back and leaves the event alone.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  HANDLE owned = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // The mutex has to be held by another thread, since a wait by its own owner would succeed. The
  // owned event tells the test that the mutex is taken, and release tells the thread to let go.
  std::thread owner([&] {
    WaitForSingleObject(mutex, INFINITE);
    SetEvent(owned);
    WaitForSingleObject(release, 20000);
    ReleaseMutex(mutex);
  });
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(owned, 20000));
  SetEvent(a);
  HANDLE mixed[] = {a, mutex};
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(2, mixed, TRUE, 0));
  // Succeeds only if the failed wait left a signalled; it also consumes a, hence the SetEvent that
  // follows.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(a, 0));
  SetEvent(a);
  SetEvent(release);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, mixed, TRUE, 20000));
  // Only the owner can release, so this also proves that the wait for both made this thread the
  // owner.
  EXPECT_TRUE(ReleaseMutex(mutex));
  owner.join();
  for (HANDLE h : {a, b, mutex, owned, release}) CloseHandle(h);
}

TEST(SyncWait, TimesOutNoEarlierThanAsked) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // The same handle twice is acceptable for a wait for any, though a wait for all refuses it.
  HANDLE pair[] = {event, event};
  for (DWORD ms : {20u, 45u}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, ms));
    // Only the lower bound is checked, as a loaded machine may wake the thread late. ElapsedMs
    // truncates, so a wait of 19.9 ms would count as 19 and fail the 20 ms case.
    EXPECT_GE(ElapsedMs(start), int64_t(ms));
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(2, pair, FALSE, ms));
    EXPECT_GE(ElapsedMs(start), int64_t(ms));
  }
  EXPECT_EQ(0u, kernel::WaiterCount(event)) << "a timed-out waiter must leave the object";
  CloseHandle(event);
}

TEST(SyncWait, BadHandlesAndArgumentsFail) {
  // Created signalled, so a closed handle that still resolved would answer WAIT_OBJECT_0 instead
  // of blocking in the infinite wait below.
  HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(closed));
  for (HANDLE bad : {HANDLE(nullptr), INVALID_HANDLE_VALUE, closed, reinterpret_cast<HANDLE>(0x1234)}) {
    SetLastError(0);
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(bad, INFINITE));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_FALSE(SetEvent(bad));
    EXPECT_FALSE(CloseHandle(bad));
  }
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  EXPECT_FALSE(SetEvent(mutex)) << "a mutex is not an event";
  EXPECT_FALSE(ReleaseSemaphore(event, 1, nullptr));
  HANDLE twice[] = {event, event};
  EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(2, twice, TRUE, 0));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, twice, FALSE, 0));
  EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(0, twice, FALSE, 0));
  HANDLE many[MAXIMUM_WAIT_OBJECTS + 1] = {};
  EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, 0));
  CloseHandle(event);
  CloseHandle(mutex);
}

TEST(SyncNamed, OneObjectPerNameUntilTheLastClose) {
  const char* name = "SyncNamed Playing Event";
  // A stale error is planted so that ERROR_SUCCESS afterwards proves that creating a new object
  // clears it.
  SetLastError(ERROR_INVALID_PARAMETER);
  HANDLE first = CreateEventA(nullptr, TRUE, FALSE, name);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  HANDLE second = CreateEventA(nullptr, FALSE, TRUE, name);  // the arguments of an existing one stay
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  EXPECT_NE(first, second);
  HANDLE opened = OpenEventA(SYNCHRONIZE, FALSE, name);
  ASSERT_NE(nullptr, opened);

  // The second create asked for an auto-reset event that starts signalled. This timeout shows the
  // initial state was ignored, and the two successful waits after SetEvent show the reset mode was
  // too.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(second, 0));
  SetEvent(first);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(opened, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second, 0)) << "one manual-reset object behind all three";

  // The name already belongs to an event, so creating a mutex under it fails instead of returning
  // the existing object.
  EXPECT_EQ(nullptr, CreateMutexA(nullptr, FALSE, name));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_EQ(nullptr, OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name));

  CloseHandle(first);
  CloseHandle(second);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(opened, 0)) << "alive while a handle is open";
  CloseHandle(opened);
  EXPECT_EQ(nullptr, OpenEventA(SYNCHRONIZE, FALSE, name));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());

  HANDLE fresh = CreateEventA(nullptr, TRUE, FALSE, name);
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(fresh, 0)) << "a new object, not the old signalled one";
  CloseHandle(fresh);
}

TEST(SyncNamed, EveryKindSharesTheOneTable) {
  HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 1, "SyncNamed shared");
  ASSERT_NE(nullptr, semaphore);
  EXPECT_EQ(nullptr, CreateEventA(nullptr, FALSE, FALSE, "SyncNamed shared"));
  HANDLE again = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "SyncNamed shared");
  ASSERT_NE(nullptr, again);
  // Taking the only count through one handle leaves none for the other, so both refer to one
  // semaphore.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(again, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(semaphore, 0));
  CloseHandle(semaphore);
  CloseHandle(again);
  EXPECT_EQ(nullptr, OpenEventA(SYNCHRONIZE, FALSE, ""));
}

TEST(SyncMutex, RecursiveOwnershipCountsEveryWait) {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);  // owned by this thread once
  ASSERT_NE(nullptr, mutex);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));  // three times now

  // Tries the mutex from a fresh thread, because the owner's own wait would succeed. It releases
  // what it gets, leaving the mutex as it found it.
  auto otherGets = [&](DWORD ms) {
    DWORD result = 0;
    std::thread([&] {
      result = WaitForSingleObject(mutex, ms);
      if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
    }).join();
    return result;
  };
  std::thread([&] {
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(ERROR_NOT_OWNER, GetLastError());
  }).join();
  // Three holds need three releases: after the first two the count is 2 and then 1, so another
  // thread still times out.
  for (int release = 0; release < 2; ++release) {
    EXPECT_TRUE(ReleaseMutex(mutex));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WAIT_TIMEOUT, otherGets(15)) << "still owned after " << release + 1 << " releases";
    EXPECT_GE(ElapsedMs(start), 15);
  }
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WAIT_OBJECT_0, otherGets(0));
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(ERROR_NOT_OWNER, GetLastError());
  CloseHandle(mutex);
}

TEST(SyncMutex, AThreadThatEndsOwningAMutexAbandonsIt) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  HANDLE idle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The second pass reuses the same mutex, so it also shows that an abandoned mutex works normally
  // after it has been recovered.
  for (bool viaMultiple : {false, true}) {
    HANDLE thread = CreateWorkerThread(
        [&] {
          WaitForSingleObject(mutex, INFINITE);
          WaitForSingleObject(mutex, INFINITE);  // twice: abandonment frees all counts
          return DWORD(0);
        },
        false);
    // Abandonment happens when the owning thread ends, so the test waits for that end before it
    // tries the mutex.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 20000));
    CloseHandle(thread);
    // The idle event is never signalled, which puts the mutex at index 1 and makes the expected
    // answer WAIT_ABANDONED_0 + 1.
    HANDLE objects[] = {idle, mutex};
    DWORD result = viaMultiple ? WaitForMultipleObjects(2, objects, FALSE, 0) : WaitForSingleObject(mutex, 0);
    EXPECT_EQ(viaMultiple ? WAIT_ABANDONED_0 + 1 : WAIT_ABANDONED, result);
    EXPECT_TRUE(ReleaseMutex(mutex)) << "the abandoned mutex now belongs to the waiter";
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0)) << "abandonment is told once";
    EXPECT_TRUE(ReleaseMutex(mutex));
  }
  CloseHandle(mutex);
  CloseHandle(idle);
}

TEST(SyncMutex, WaitingThreadGetsTheMutexWhenReleased) {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
  std::atomic<DWORD> result{0xDEAD};
  std::thread waiter([&] {
    result = WaitForSingleObject(mutex, 20000);
    if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
  });
  // Releasing before the waiter is queued would only test taking a free mutex, not waking a
  // blocked thread.
  ASSERT_TRUE(WaitersInPlace(mutex, 1));
  ReleaseMutex(mutex);
  waiter.join();
  EXPECT_EQ(WAIT_OBJECT_0, result.load());
  CloseHandle(mutex);
}

TEST(SyncSemaphore, CountsWithinItsMaximum) {
  EXPECT_EQ(nullptr, CreateSemaphoreA(nullptr, 4, 3, nullptr));
  HANDLE semaphore = CreateSemaphoreA(nullptr, 2, 3, nullptr);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(semaphore, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(semaphore, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(semaphore, 0));
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(0, previous);
  // The count is 2, and 2 + 2 exceeds the maximum of 3. The release is refused as a whole, which
  // the next call confirms by reporting a previous count of 2.
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(ERROR_TOO_MANY_POSTS, GetLastError());
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(2, previous);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(semaphore, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(semaphore, 0));
  CloseHandle(semaphore);
}

}  // namespace
}  // namespace kesto
