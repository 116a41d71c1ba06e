#pragma once
// Helpers for the tests of threads and waits: polling with a generous bound, never a speed claim.

#include <chrono>
#include <functional>
#include <thread>

#include "platform/KernelObject.h"

namespace kesto::testing {

// True once `done` holds; false if it still does not after `boundMs` (a hang, not slowness).
inline bool EventuallyTrue(const std::function<bool()>& done, int boundMs = 10000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline bool WaitersInPlace(HANDLE handle, size_t count) {
  return EventuallyTrue([&] { return kernel::WaiterCount(handle) == count; });
}

inline int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace kesto::testing
