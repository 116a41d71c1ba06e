#pragma once
// Waits for a condition that another thread brings about. The bound is generous: it only keeps a broken
// play or worker from hanging the run, and no test depends on how long the wait takes.

#include <chrono>
#include <functional>
#include <thread>

namespace kesto::testing {

inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  const auto limit = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace kesto::testing
