/*
 * Gives std::thread workers the handle-based life of Windows threads. CreateWorkerThread starts a
 * detached thread that shares ownership of its ThreadObject, publishes its id, sits out an initial
 * suspension, runs the procedure and then marks the object ended, which wakes the waiters. The
 * other calls mostly turn a handle into that object through Resolve and read or change it under
 * StateLock(). StopWorkerThread and Worker build the cooperative stop on these calls.
 */
#include "platform/Worker.h"

#include <sys/resource.h>

#include <algorithm>
#include <thread>

#include "platform/KernelObject.h"

namespace kesto {

using namespace kernel;

namespace {

// The value -2, which Windows also uses for this pseudo handle; Resolve compares it and never
// looks it up.
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(~uintptr_t(1));

// Owned jointly by the handle and the running thread, so closing the handle early leaves the
// thread's state intact. Once `ended` is set it stays set and Take changes nothing, so later waits
// succeed too.
struct ThreadObject : KernelObject {
  ThreadObject() : KernelObject(Kind::Thread) {}
  bool Ready(DWORD) const override { return ended; }
  bool Take(DWORD) override { return false; }

  // Under StateLock().
  bool ended = false;
  bool started = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD kernelId = 0;
  int priority = THREAD_PRIORITY_NORMAL;
  std::atomic<DWORD> suspendCount{0};  // written under StateLock(), read without it at suspension points
  // Announces two things, `started` to the creator and a suspend count of 0 to the thread itself,
  // hence notify_all.
  std::condition_variable changed;
};

// A raw pointer is enough because the thread's closure owns the object; null marks a thread
// created elsewhere.
thread_local ThreadObject* t_self = nullptr;
thread_local int t_priority = THREAD_PRIORITY_NORMAL;  // of threads this layer did not create

// Accepts the named levels and nothing between them, so 3 is refused. THREAD_PRIORITY_ERROR_RETURN
// is refused too and cannot be mistaken for a remembered level.
bool ValidPriority(int p) {
  switch (p) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      return true;
    default:
      return false;
  }
}

// Best effort: raising a thread above normal needs a privilege most desktops do not grant.
void ApplyPriority(DWORD kernelId, int priority) {
  // Nice values run the other way, from 19 for the least favoured to -20. Given a thread id, Linux
  // changes that thread alone.
  int nice = 0;
  switch (priority) {
    case THREAD_PRIORITY_IDLE: nice = 19; break;
    case THREAD_PRIORITY_LOWEST: nice = 10; break;
    case THREAD_PRIORITY_BELOW_NORMAL: nice = 5; break;
    case THREAD_PRIORITY_ABOVE_NORMAL: nice = -5; break;
    case THREAD_PRIORITY_HIGHEST: nice = -10; break;
    case THREAD_PRIORITY_TIME_CRITICAL: nice = -20; break;
    default: nice = 0; break;
  }
  (void)::setpriority(PRIO_PROCESS, id_t(kernelId), nice);
}

// The thread object behind a handle, kept alive by `keep`; the pseudo handle means the caller, which
// has no object when this layer did not create it (null then, with `other` set).
ThreadObject* Resolve(HANDLE handle, std::shared_ptr<ThreadObject>& keep, bool& other) {
  other = false;
  if (handle == kCurrentThread) {
    other = t_self == nullptr;
    return t_self;  // alive while its own thread runs
  }
  keep = LookupAs<ThreadObject>(handle, Kind::Thread);
  return keep.get();
}

// Waits, under `lock`, while the calling worker is suspended.
void WaitWhileSuspended(ThreadObject& self, std::unique_lock<std::mutex>& lock) {
  self.changed.wait(lock, [&] { return self.suspendCount.load() == 0; });
}

}  // namespace

void kernel::SuspensionPoint() {
  ThreadObject* self = t_self;
  // The unlocked test keeps the usual case cheap, and the count is tested again under the lock.
  // The caller must not hold StateLock(), which is not recursive.
  if (!self || self->suspendCount.load() == 0) return;
  std::unique_lock lock(StateLock());
  WaitWhileSuspended(*self, lock);
}

HANDLE CreateWorkerThread(std::function<DWORD()> procedure, bool suspended, int priority, DWORD* threadId) {
  if (!procedure || !ValidPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  object->suspendCount = suspended ? 1 : 0;
  object->priority = priority;
  try {
    std::thread([object, procedure = std::move(procedure)] {
      t_self = object.get();
      {
        std::unique_lock lock(StateLock());
        object->kernelId = CurrentThread();
        object->started = true;
        ApplyPriority(object->kernelId, object->priority);
        // Sent before the suspension wait, which releases the lock and so lets the creator see
        // `started` even when the thread begins suspended.
        object->changed.notify_all();
        WaitWhileSuspended(*object, lock);
      }
      DWORD code = 0xFFFFFFFF;
      try {
        code = procedure();
      } catch (...) {
      }
      AbandonOwnedMutexes();
      std::lock_guard lock(StateLock());
      // The end and the exit code change under one lock, so whoever sees the thread ended also
      // reads its final code.
      object->ended = true;
      object->exitCode = code;
      WakeWaiters(*object);
      // The closure may hold the last reference to the object, and the pointer would dangle once
      // the closure is destroyed.
      t_self = nullptr;
    }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  {
    // The id is known before the call returns, as callers may log or compare it at once.
    std::unique_lock lock(StateLock());
    object->changed.wait(lock, [&] { return object->started; });
  }
  if (threadId) *threadId = object->kernelId;
  SetLastError(ERROR_SUCCESS);
  return AddHandle(object);
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, size_t, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateWorkerThread([start, parameter] { return start(parameter); }, (flags & CREATE_SUSPENDED) != 0,
                            THREAD_PRIORITY_NORMAL, threadId);
}

DWORD ResumeThread(HANDLE handle) {
  std::shared_ptr<ThreadObject> keep;
  bool other = false;
  ThreadObject* thread = Resolve(handle, keep, other);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0xFFFFFFFF;
  }
  std::lock_guard lock(StateLock());
  DWORD previous = thread->suspendCount.load();
  // A count of 0 stays 0, so extra resumes give no credit against a later suspend. Going from 2 to
  // 1 wakes nobody; going from 1 to 0 does.
  if (previous > 0) thread->suspendCount = previous - 1;
  if (previous == 1) thread->changed.notify_all();
  return previous;
}

DWORD SuspendThread(HANDLE handle) {
  std::shared_ptr<ThreadObject> keep;
  bool other = false;
  ThreadObject* thread = Resolve(handle, keep, other);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0xFFFFFFFF;
  }
  std::unique_lock lock(StateLock());
  DWORD previous = thread->suspendCount.load();
  if (previous >= 127) {  // Windows' own limit
    SetLastError(ERROR_SIGNAL_REFUSED);
    return 0xFFFFFFFF;
  }
  thread->suspendCount = previous + 1;
  // Self-suspension blocks here, with the lock released, until another thread brings the count to
  // 0. The value returned is still the count from before the call.
  if (thread == t_self) WaitWhileSuspended(*thread, lock);
  return previous;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
  std::shared_ptr<ThreadObject> keep;
  bool other = false;
  ThreadObject* thread = Resolve(handle, keep, other);
  if (!thread && !other) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(StateLock());
  *exitCode = thread ? thread->exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL TerminateThread(HANDLE, DWORD) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

DWORD GetThreadId(HANDLE handle) {
  std::shared_ptr<ThreadObject> keep;
  bool other = false;
  ThreadObject* thread = Resolve(handle, keep, other);
  if (other) return GetCurrentThreadId();
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard lock(StateLock());
  return thread->kernelId;
}

HANDLE GetCurrentThread() { return kCurrentThread; }
DWORD GetCurrentThreadId() { return CurrentThread(); }

BOOL SetThreadPriority(HANDLE handle, int priority) {
  if (!ValidPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<ThreadObject> keep;
  bool other = false;
  ThreadObject* thread = Resolve(handle, keep, other);
  if (other) {
    t_priority = priority;
    ApplyPriority(CurrentThread(), priority);
    return TRUE;
  }
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(StateLock());
  thread->priority = priority;
  // The kernel may give an ended thread's id to another thread, which must not be touched. Holding
  // the lock keeps a live thread from exiting between the test and the call.
  if (!thread->ended) ApplyPriority(thread->kernelId, priority);
  return TRUE;
}

int GetThreadPriority(HANDLE handle) {
  std::shared_ptr<ThreadObject> keep;
  bool other = false;
  ThreadObject* thread = Resolve(handle, keep, other);
  if (other) return t_priority;
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard lock(StateLock());
  return thread->priority;
}

bool StopWorkerThread(HANDLE thread, HANDLE stopEvent, DWORD limitMs, DWORD maxStepMs) {
  if (!thread || ResumeThread(thread) == 0xFFFFFFFF) return false;
  int priority = GetThreadPriority(thread);
  SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
  auto finish = [&](bool ended) {
    SetThreadPriority(thread, priority);
    return ended;
  };
  if (WaitForSingleObject(thread, 0) == WAIT_OBJECT_0) return finish(true);
  if (!stopEvent) return finish(WaitForSingleObject(thread, limitMs) == WAIT_OBJECT_0);

  // A step of 0 would never reduce `remaining`, and a finite limit would loop forever.
  maxStepMs = std::max<DWORD>(maxStepMs, 1);
  DWORD step = limitMs == INFINITE ? maxStepMs : std::min(limitMs, maxStepMs);
  DWORD remaining = limitMs;
  for (;;) {
    SetEvent(stopEvent);
    DWORD result = WaitForSingleObject(thread, step);
    if (result == WAIT_OBJECT_0) return finish(true);
    if (result == WAIT_FAILED) return finish(false);
    if (limitMs == INFINITE) continue;
    // With a limit of 2500 and steps of 1000, `remaining` goes 2500, 1500, 500 and the third wait
    // is the last, after up to 3000 ms. Testing before subtracting keeps the unsigned value from
    // wrapping.
    if (step >= remaining) return finish(false);
    remaining -= step;
  }
}

Worker::Worker(Procedure procedure, int priority) {
  m_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE stop = m_stop;
  m_thread = CreateWorkerThread([procedure = std::move(procedure), stop] { return procedure(stop); }, true, priority);
}

// Stop resumes the thread before it sets the event, so a worker that was never resumed still gets
// to run its procedure here.
Worker::~Worker() {
  // A worker that ignores its stop event is left running: it cannot be killed safely.
  if (m_thread) Stop(10000);
  if (m_thread) CloseHandle(m_thread);
  if (m_stop) CloseHandle(m_stop);
}

}  // namespace kesto
