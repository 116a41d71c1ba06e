#pragma once
// The browser lock: one process-wide lock around the font-style lists and the font databases. The
// browser documents and the automation object model take it; a thread holding it may take it again.

#include <mutex>

namespace kesto {

std::recursive_mutex& BrowserLockMutex();
inline void EnterBrowserLock() { BrowserLockMutex().lock(); }
inline void LeaveBrowserLock() { BrowserLockMutex().unlock(); }

// Holds the browser lock for its lifetime.
class CBrowserLock {
public:
  CBrowserLock() { EnterBrowserLock(); }
  ~CBrowserLock() { LeaveBrowserLock(); }
  CBrowserLock(const CBrowserLock&) = delete;
  CBrowserLock& operator=(const CBrowserLock&) = delete;
};

}  // namespace kesto
