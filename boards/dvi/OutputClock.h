#pragma once
// The clock an output loop paces its frames by: whole-millisecond ticks and sleeps, like the tick
// count and sleep the loop was written for. Tests give a clock of their own.

#include <chrono>
#include <cstdint>
#include <thread>

namespace kesto {

class IOutputClock {
public:
  virtual ~IOutputClock() = default;
  virtual uint64_t NowMs() = 0;
  virtual void SleepMs(uint32_t milliseconds) = 0;
};

class SteadyOutputClock : public IOutputClock {
public:
  uint64_t NowMs() override {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
  }
  void SleepMs(uint32_t milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

}  // namespace kesto
