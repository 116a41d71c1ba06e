/*
 * Builds a re-enterable lock from a mutex, a condition variable, an owner and a depth, and wraps
 * it in two classes that report Win32-style results. The inner mutex is held only while owner and
 * depth are examined or changed, not for as long as the lock is owned.
 */
#include "render_device/LockableObject.h"

#include <chrono>

namespace kesto::render {

bool RecursiveLock::Acquire(unsigned long timeoutMs) {
  const auto self = std::this_thread::get_id();
  std::unique_lock<std::mutex> hold(m_mutex);
  auto available = [&] { return m_depth == 0 || m_owner == self; };
  // kInfinite is a marker, not a length of time, so it must not reach wait_for as a count of
  // milliseconds. A time-out of 0 tests the lock without waiting.
  if (timeoutMs == kInfinite) {
    m_free.wait(hold, available);
  } else if (!m_free.wait_for(hold, std::chrono::milliseconds(timeoutMs), available)) {
    return false;
  }
  m_owner = self;
  ++m_depth;
  return true;
}

bool RecursiveLock::Release() {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (m_depth == 0 || m_owner != std::this_thread::get_id()) return false;
  // The lock is freed only when releases match acquisitions: after two Acquire calls the first
  // Release leaves depth 1 and wakes nobody.
  if (--m_depth == 0) {
    m_owner = std::thread::id();
    m_free.notify_one();
  }
  return true;
}

}  // namespace kesto::render

CCriticalSection::CCriticalSection(const WCHAR* name) {
  // A null or empty name leaves m_name empty, and GetName then returns null.
  if (name && *name) m_name = name;
}

CCriticalSection::~CCriticalSection() = default;

_enum_lock_states CCriticalSection::Lock() {
  m_section.Acquire(kesto::render::RecursiveLock::kInfinite);
  m_locked = true;
  return lock_acquired;
}

_enum_lock_states CCriticalSection::Unlock() {
  m_section.Release();
  m_locked = false;
  return lock_released;
}

CMutex::CMutex(unsigned long timeout) : m_timeout(timeout) {}

CMutex::~CMutex() = default;

_enum_lock_states CMutex::Lock(unsigned long timeout) {
  const unsigned long result = m_mutex.Acquire(timeout) ? kWaitObject0 : kWaitTimeout;
  m_lastWait = result;
  switch (result) {
    case kWaitObject0:
    case kWaitAbandoned:
      return lock_acquired;
    case kWaitTimeout:
      return lock_timeout;
    case kWaitFailed:
      return lock_failed;
    default:
      return lock_released;
  }
}

_enum_lock_states CMutex::Unlock() {
  m_mutex.Release();
  return lock_released;
}

bool CMutex::isLocked() {
  const unsigned long last = m_lastWait;
  return last == kWaitObject0 || last == kWaitAbandoned;
}
