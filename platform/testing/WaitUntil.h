#pragma once
// Waits for a condition that another thread brings about. The bound is generous: it only keeps a broken
// play or worker from hanging the run, and no test depends on how long the wait takes.

#include <chrono>
#include <functional>
#include <thread>

namespace kesto::testing {

// The sanitizer builds run the same code many times slower (ThreadSanitizer most): every bound of a
// test's wait grows by this much there, so a slow run is never taken for a broken one.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kWaitBoundScale = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kWaitBoundScale = 3;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr int kWaitBoundScale = 10;
#elif __has_feature(address_sanitizer)
inline constexpr int kWaitBoundScale = 3;
#else
inline constexpr int kWaitBoundScale = 1;
#endif
#else
inline constexpr int kWaitBoundScale = 1;
#endif

template <class Duration>
constexpr Duration ScaledBound(Duration bound) {
  return bound * kWaitBoundScale;
}

inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  const auto limit = std::chrono::steady_clock::now() + ScaledBound(bound);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace kesto::testing
