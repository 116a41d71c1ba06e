#pragma once
// Dravo's own locks. Results keep the Win32-style codes that callers test for.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/WinTypes.h"

enum _enum_lock_states { lock_acquired = 0, lock_timeout = 1, lock_released = 2, lock_failed = 3 };

class CLockableObject {
public:
  virtual ~CLockableObject() = default;
  virtual _enum_lock_states Lock() = 0;
  virtual _enum_lock_states Unlock() = 0;
  virtual bool isLocked() = 0;
};

namespace kesto::render {

// A lock that its owning thread may take again; only the owner can release it, so a stray Unlock from
// another thread changes nothing instead of corrupting the lock.
class RecursiveLock {
public:
  static constexpr unsigned long kInfinite = 0xFFFFFFFFul;
  // true when taken within the time-out (kInfinite waits without limit)
  bool Acquire(unsigned long timeoutMs);
  // false when the calling thread does not hold the lock
  bool Release();

private:
  std::mutex m_mutex;
  std::condition_variable m_free;
  std::thread::id m_owner;
  unsigned long m_depth = 0;
};

}  // namespace kesto::render

class CCriticalSection : public CLockableObject {
public:
  explicit CCriticalSection(const WCHAR* name = nullptr);
  ~CCriticalSection() override;
  _enum_lock_states Lock() override;
  _enum_lock_states Unlock() override;
  bool isLocked() override { return m_locked; }
  const WCHAR* GetName() const { return m_name.empty() ? nullptr : m_name.c_str(); }

private:
  kesto::render::RecursiveLock m_section;
  std::atomic<bool> m_locked{false};
  std::u16string m_name;
};

class CMutex : public CLockableObject {
public:
  static constexpr unsigned long kWaitObject0 = 0;
  static constexpr unsigned long kWaitAbandoned = 0x80;
  static constexpr unsigned long kWaitTimeout = 0x102;
  static constexpr unsigned long kWaitFailed = 0xFFFFFFFFul;

  explicit CMutex(unsigned long timeout = 0xFFFFFFFFul);
  ~CMutex() override;
  _enum_lock_states Lock() override { return Lock(m_timeout); }
  _enum_lock_states Unlock() override;
  bool isLocked() override;
  virtual _enum_lock_states Lock(unsigned long timeout);

private:
  kesto::render::RecursiveLock m_mutex;
  unsigned long m_timeout;
  std::atomic<unsigned long> m_lastWait{0};
};
