#pragma once
// Threads behind handles: created suspended or running, resumed and suspended by count, waited on like
// any other object (signalled when the thread has ended), and stopped cooperatively through a stop
// event with a bounded wait.
//
// Linux cannot freeze another thread safely: SuspendThread on the calling thread stops it at once,
// on another thread it takes effect at that thread's next wait or Sleep through Sync.h. A thread
// cannot be killed either: TerminateThread fails with ERROR_NOT_SUPPORTED, and a stop that runs out
// of time reports failure and leaves the thread running.

#include <functional>

#include "platform/Sync.h"

namespace kesto {

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STILL_ACTIVE = 259;

// Windows' priority levels. Priorities are a best effort: they are remembered and answered by
// GetThreadPriority, and applied to the kernel thread's nice value when the system allows it.
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// The thread's procedure runs with exceptions caught (the exit code is then 0xFFFFFFFF).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD flags, DWORD* threadId);
HANDLE CreateWorkerThread(std::function<DWORD()> procedure, bool suspended,
                          int priority = THREAD_PRIORITY_NORMAL, DWORD* threadId = nullptr);

// Both answer the previous suspend count, or 0xFFFFFFFF for a bad handle. The thread runs while the
// count is 0.
DWORD ResumeThread(HANDLE thread);
DWORD SuspendThread(HANDLE thread);

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);  // STILL_ACTIVE while it runs
BOOL TerminateThread(HANDLE thread, DWORD exitCode);     // always FALSE, ERROR_NOT_SUPPORTED
DWORD GetThreadId(HANDLE thread);                        // the kernel thread id, 0 for a bad handle

// The calling thread's own pseudo handle (no need to close it) and kernel thread id (gettid).
HANDLE GetCurrentThread();
DWORD GetCurrentThreadId();

BOOL SetThreadPriority(HANDLE thread, int priority);  // FALSE only for a bad handle or level
int GetThreadPriority(HANDLE thread);                 // THREAD_PRIORITY_ERROR_RETURN for a bad handle

// The cooperative stop: resume the thread once, raise it to the highest priority and, with a stop
// event, set the event and wait for the thread's end in steps of at most `maxStepMs` until `limitMs`
// is used up (rounded up to whole steps; INFINITE waits for good); without one wait once for the
// limit. True when the thread ended (its priority restored); false after the limit, the thread still
// running at its old priority.
bool StopWorkerThread(HANDLE thread, HANDLE stopEvent, DWORD limitMs, DWORD maxStepMs = 1000);

// A worker that owns its thread and stop event. It starts suspended; its procedure gets the stop
// event (manual reset), which it should watch. The destructor stops it with a 10 s limit.
class Worker {
public:
  using Procedure = std::function<DWORD(HANDLE stopEvent)>;
  explicit Worker(Procedure procedure, int priority = THREAD_PRIORITY_NORMAL);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  DWORD Resume() { return ResumeThread(m_thread); }
  DWORD Suspend() { return SuspendThread(m_thread); }
  bool Stop(DWORD limitMs) { return StopWorkerThread(m_thread, m_stop, limitMs); }
  bool Ended() const { return WaitForSingleObject(m_thread, 0) == WAIT_OBJECT_0; }
  HANDLE Thread() const { return m_thread; }
  HANDLE StopEvent() const { return m_stop; }

private:
  HANDLE m_stop = nullptr;
  HANDLE m_thread = nullptr;
};

}  // namespace kesto
