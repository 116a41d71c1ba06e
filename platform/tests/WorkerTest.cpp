/*
 * Drives real threads through suspension, cooperative stopping, exit codes and priorities, and
 * checks what their handles report. A test and its thread share atomics and events: the test polls
 * with EventuallyTrue until the thread has made progress, acts on it, then waits on its handle.
 * Several lambdas capture locals of the test by reference, so such a thread has to end before its
 * test returns. Waits for a running thread to finish allow up to 20000 ms but return as soon as it
 * does.
 */
#include "platform/Worker.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "SyncTestUtil.h"

namespace kesto {
namespace {

using testing::EventuallyTrue;

// A thread created suspended starts with a count of 1, and suspend and resume each return the
// count from before the call. Here the count goes 1, 2, 1, 0 with the answers 1, 2 and 1, so the
// body runs only after the second resume.
TEST(Worker, CreatedSuspendedRunsOnlyWhenTheCountReachesZero) {
  std::atomic<bool> ran{false};
  DWORD id = 0;
  HANDLE thread = CreateWorkerThread(
      [&] {
        ran = true;
        return DWORD(42);
      },
      true, THREAD_PRIORITY_NORMAL, &id);
  ASSERT_NE(nullptr, thread);
  EXPECT_NE(0u, id);
  EXPECT_EQ(id, GetThreadId(thread));
  EXPECT_EQ(1u, SuspendThread(thread));  // now 2
  EXPECT_EQ(2u, ResumeThread(thread));   // back to 1: still suspended
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 20));
  EXPECT_FALSE(ran);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(STILL_ACTIVE, code);

  EXPECT_EQ(1u, ResumeThread(thread));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 20000));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(42u, code);
  EXPECT_EQ(0u, ResumeThread(thread)) << "resuming a running or ended thread changes nothing";
  CloseHandle(thread);
  // A closed handle is answered with DWORD(-1), which cannot be confused with a previous count
  // such as the 0 above.
  EXPECT_EQ(0xFFFFFFFFu, ResumeThread(thread));
}

TEST(Worker, AThreadSuspendsItselfUntilResumed) {
  std::atomic<int> stage{0};
  HANDLE thread = CreateWorkerThread(
      [&] {
        stage = 1;
        SuspendThread(GetCurrentThread());
        stage = 2;
        return DWORD(0);
      },
      false);
  // Stage 1 is stored before the thread suspends itself, so a single resume sent at this point
  // could come too early, answer 0 and have no effect. That is why the resume below is repeated.
  ASSERT_TRUE(EventuallyTrue([&] { return stage == 1; }));
  // Resume answers 1 only once the thread has really suspended itself.
  ASSERT_TRUE(EventuallyTrue([&] {
    // A thread that has already ended stops the polling, since each further resume would answer 0.
    if (WaitForSingleObject(thread, 0) == WAIT_OBJECT_0) return true;
    EXPECT_EQ(1, stage.load());
    return ResumeThread(thread) == 1;
  }));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 20000));
  EXPECT_EQ(2, stage.load());
  CloseHandle(thread);
}

TEST(Worker, SuspendingAnotherThreadStopsItAtItsNextWait) {
  std::atomic<int> laps{0};
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateWorkerThread(
      [&] {
        while (WaitForSingleObject(stop, 1) == WAIT_TIMEOUT) ++laps;
        return DWORD(0);
      },
      false);
  ASSERT_TRUE(EventuallyTrue([&] { return laps > 2; }));
  EXPECT_EQ(0u, SuspendThread(thread));
  // Read after the suspend call has returned. The thread may already be past its wait and still do
  // one increment, which is why the bound below is atSuspend + 1.
  int atSuspend = laps;
  Sleep(40);
  EXPECT_LE(laps.load(), atSuspend + 1) << "at most the lap in progress finishes";
  // A fresh baseline that includes that last lap, so the progress awaited below can only come from
  // after the resume.
  int whileSuspended = laps;
  EXPECT_EQ(1u, ResumeThread(thread));
  ASSERT_TRUE(EventuallyTrue([&] { return laps > whileSuspended + 2; }));
  SetEvent(stop);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 20000));
  CloseHandle(thread);
  CloseHandle(stop);
}

TEST(Worker, StopEndsACooperativeThreadAndReportsOneThatIgnoresIt) {
  // Cooperative, and never resumed by its creator: the stop resumes it.
  HANDLE stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE cooperative = CreateWorkerThread([&] { return WaitForSingleObject(stop, INFINITE); }, true,
                                          THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_TRUE(StopWorkerThread(cooperative, stop, 20000));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(cooperative, 0));
  // The thread was created below normal and still reports that level after the stop.
  EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, GetThreadPriority(cooperative));
  EXPECT_TRUE(StopWorkerThread(cooperative, stop, 0)) << "an ended thread counts as stopped at once";

  // Stubborn: counts the stop signals and only ends on its own release.
  std::atomic<int> signals{0};
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE stubborn = CreateWorkerThread(
      [&] {
        // The order matters: with both events set, the wait reports the lowest index. Release at
        // index 0 therefore ends the loop even if a stop signal is pending, while stop at index 1
        // is counted.
        HANDLE both[] = {release, stop};
        while (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) ++signals;
        return DWORD(0);
      },
      false, THREAD_PRIORITY_ABOVE_NORMAL);
  EXPECT_FALSE(StopWorkerThread(stubborn, stop, 25, 10));  // steps of 10, 10 and 10 ms
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(stubborn, 0)) << "left running";
  EXPECT_EQ(THREAD_PRIORITY_ABOVE_NORMAL, GetThreadPriority(stubborn)) << "its own priority back";
  ASSERT_TRUE(EventuallyTrue([&] { return signals > 0; }));
  // The count may be below 3, because setting an auto-reset event that is still set adds no second
  // wake-up.
  EXPECT_LE(signals.load(), 3) << "one signal per step";
  EXPECT_FALSE(StopWorkerThread(stubborn, nullptr, 5)) << "without a stop event: one wait for the limit";
  SetEvent(release);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stubborn, 20000));

  EXPECT_FALSE(StopWorkerThread(nullptr, stop, 10));
  // Refused even though this thread has already ended; a thread ends only by returning from its
  // body.
  EXPECT_FALSE(TerminateThread(stubborn, 1));
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
  for (HANDLE h : {stop, cooperative, release, stubborn}) CloseHandle(h);
}

TEST(Worker, OwnsItsThreadAndStopEvent) {
  // Declared before the worker and so destroyed after it, because the body increments it by
  // reference.
  std::atomic<int> laps{0};
  Worker worker([&](HANDLE stop) {
    while (WaitForSingleObject(stop, 1) == WAIT_TIMEOUT) ++laps;
    return DWORD(7);
  });
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(worker.Thread(), 10));
  EXPECT_EQ(0, laps.load()) << "starts suspended";
  EXPECT_EQ(1u, worker.Resume());
  ASSERT_TRUE(EventuallyTrue([&] { return laps > 0; }));
  EXPECT_TRUE(worker.Stop(20000));
  EXPECT_TRUE(worker.Ended());
  DWORD code = 0;
  // The worker's handle stays usable after Stop, so the exit code can still be read.
  GetExitCodeThread(worker.Thread(), &code);
  EXPECT_EQ(7u, code);
}

TEST(Worker, ThreadsAreWaitableBesideEventsAndSurviveExceptions) {
  HANDLE idle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // An exception leaving the body becomes the exit code 0xFFFFFFFF instead of ending the process.
  HANDLE thread = CreateWorkerThread([]() -> DWORD { throw std::runtime_error("lost device"); }, false);
  HANDLE objects[] = {idle, thread};
  // The idle event is never set, so the wait can only be satisfied by the thread at index 1.
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(2, objects, FALSE, 20000));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(0xFFFFFFFFu, code);
  CloseHandle(thread);
  CloseHandle(idle);

  static DWORD parameter = 9;
  // The lambda captures nothing, which lets it convert to a plain function pointer; its input
  // arrives through the void pointer instead, and 9 comes back as 10.
  HANDLE plain = CreateThread(nullptr, 0, [](void* p) { return *static_cast<DWORD*>(p) + 1; }, &parameter,
                              CREATE_SUSPENDED, nullptr);
  ResumeThread(plain);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(plain, 20000));
  GetExitCodeThread(plain, &code);
  EXPECT_EQ(10u, code);
  CloseHandle(plain);
}

TEST(Worker, PrioritiesAreRememberedAndBadLevelsRefused) {
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));  // applied or not, never fatal
  EXPECT_EQ(THREAD_PRIORITY_HIGHEST, GetThreadPriority(GetCurrentThread()));
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
  EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 7));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  // A value that was never returned as a handle has to be refused, not followed as a pointer.
  EXPECT_FALSE(SetThreadPriority(reinterpret_cast<HANDLE>(0x5678), THREAD_PRIORITY_NORMAL));
  EXPECT_EQ(THREAD_PRIORITY_ERROR_RETURN, GetThreadPriority(nullptr));

  HANDLE thread = CreateWorkerThread([] { return DWORD(0); }, true, THREAD_PRIORITY_TIME_CRITICAL);
  // The level is readable while the thread is still suspended and has run none of its body.
  EXPECT_EQ(THREAD_PRIORITY_TIME_CRITICAL, GetThreadPriority(thread));
  ResumeThread(thread);
  WaitForSingleObject(thread, 20000);
  CloseHandle(thread);
}

TEST(Worker, ThreadIdsAreKernelIds) {
  EXPECT_EQ(DWORD(::syscall(SYS_gettid)), GetCurrentThreadId());
  DWORD inside = 0;
  // The join orders the write to inside before the reads below, so a plain DWORD is enough.
  std::thread([&] { inside = GetCurrentThreadId(); }).join();
  EXPECT_NE(0u, inside);
  EXPECT_NE(GetCurrentThreadId(), inside);
}

}  // namespace
}  // namespace kesto
