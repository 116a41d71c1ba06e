/*
 * Hands out the one recursive mutex behind the browser lock; as a function-local static it is
 * built on first use, even with threads racing.
 */
#include "assets_db/BrowserLock.h"

namespace kesto {

std::recursive_mutex& BrowserLockMutex() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace kesto
