#pragma once
// The per-thread timer of timed log lines. Whoever installs one owns it and puts the previous one back.

#include <chrono>

namespace kesto {

class LogTimer {
public:
  virtual ~LogTimer() = default;
  virtual double SplitSeconds() const = 0;  // seconds since the last restart
  virtual void Restart() = 0;
};

class SteadyLogTimer : public LogTimer {
public:
  SteadyLogTimer() : m_start(std::chrono::steady_clock::now()) {}
  double SplitSeconds() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  }
  void Restart() override { m_start = std::chrono::steady_clock::now(); }

private:
  std::chrono::steady_clock::time_point m_start;
};

// Installs the calling thread's log timer (may be null) and returns the one it replaces.
LogTimer* SwapThreadLogTimer(LogTimer* timer);
LogTimer* GetThreadLogTimer();

}  // namespace kesto
