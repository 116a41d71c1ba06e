#pragma once
// Kernel objects as the Win32 calls know them: events, semaphores and mutexes behind handles, the
// waits on them, and one process-wide table of named objects (the program and the emulated vendor
// libraries meet on names such as "Render Timer" and "KestoStartupEvent").
//
// A handle is a number, never a pointer: a closed or made-up handle is refused (WAIT_FAILED, FALSE,
// ERROR_INVALID_HANDLE) instead of touching freed memory. An object lives while any handle to it is
// open, or while a wait or a timer still uses it; a named object leaves the name table with its last
// handle. Threads (Worker.h) and waitable timers (Timer.h) are handles of the same kind and can be
// waited on alongside the rest.

#include "platform/LastError.h"
#include "platform/WinTypes.h"

namespace kesto {

using HANDLE = void*;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~uintptr_t(0));
struct SECURITY_ATTRIBUTES;  // accepted for the calls' shape, never read
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Access rights of the open calls; one process holds every object, so they are not checked.
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
constexpr DWORD SEMAPHORE_ALL_ACCESS = 0x001F0003;

BOOL CloseHandle(HANDLE handle);

// Events. A named create of an existing event opens it and leaves ERROR_ALREADY_EXISTS (the manual
// and initial arguments are then ignored); a name held by another kind of object gives null with
// ERROR_INVALID_HANDLE. An open of a missing name gives null with ERROR_FILE_NOT_FOUND.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, const char* name);
inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES a, BOOL manualReset, BOOL initialState, const char* name) {
  return CreateEventA(a, manualReset, initialState, name);
}
HANDLE OpenEventA(DWORD access, BOOL inherit, const char* name);
inline HANDLE OpenEvent(DWORD access, BOOL inherit, const char* name) { return OpenEventA(access, inherit, name); }
// Set and reset also work on waitable timers, so that a periodic timer and an event can stand in for
// each other behind one handle.
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Releases the threads waiting at this moment (all of them for a manual-reset event, one for an
// auto-reset event) and leaves the event reset; with nobody waiting it only resets.
BOOL PulseEvent(HANDLE event);

// Semaphores: ReleaseSemaphore fails with ERROR_TOO_MANY_POSTS beyond the maximum, changing nothing.
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, const char* name);
inline HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES a, LONG initialCount, LONG maximumCount, const char* name) {
  return CreateSemaphoreA(a, initialCount, maximumCount, name);
}
HANDLE OpenSemaphoreA(DWORD access, BOOL inherit, const char* name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

// Mutexes are recursive and owned by a thread: every successful wait by the owner counts once more
// and needs its own ReleaseMutex. Releasing a mutex the caller does not own fails with
// ERROR_NOT_OWNER. When a thread ends while owning a mutex, the next thread to get it is told
// WAIT_ABANDONED (WAIT_ABANDONED_0 + index from the multiple wait).
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, const char* name);
inline HANDLE CreateMutex(LPSECURITY_ATTRIBUTES a, BOOL initialOwner, const char* name) {
  return CreateMutexA(a, initialOwner, name);
}
HANDLE OpenMutexA(DWORD access, BOOL inherit, const char* name);
BOOL ReleaseMutex(HANDLE mutex);

// Waits: time-outs in milliseconds or INFINITE. WAIT_OBJECT_0 (+ the lowest signalled index when
// waiting for any), WAIT_TIMEOUT, WAIT_ABANDONED(_0 + index), or WAIT_FAILED with the last error for
// a bad handle or argument. A wait for all takes every object at once or none of them; the same
// object twice in such a wait is refused (ERROR_INVALID_PARAMETER).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// Sleep(0) gives up the rest of the time slice. A worker thread that was suspended by another thread
// stops here or in its next wait (see Worker.h).
void Sleep(DWORD milliseconds);

}  // namespace kesto
