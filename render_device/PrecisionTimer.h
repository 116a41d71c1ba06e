#pragma once
// A stopwatch on the monotonic high-resolution clock. Times are counter ticks (nanoseconds here);
// Seconds() converts. Start/Stop nest through a stack of start values.

#include <cstdio>
#include <deque>

class CPrecisionTimer {
public:
  CPrecisionTimer();
  virtual ~CPrecisionTimer() = default;

  double Frequency() const;
  double Time() const;
  void Restart() { m_start = Time(); }
  double Start();
  void Stop();
  void Resume();
  double Elapsed(double since) const { return Time() - since; }
  double Split();
  double Seconds(double ticks) const { return m_frequency == 0.0 ? 0.0 : ticks / m_frequency; }
  double StartValue() const { return m_start; }

  // Shows "<what> took <n> seconds" to the operator, then restarts so the time the box was open is not counted.
  void DisplaySplit(const char* what, const char* title);
  // Writes "[prefix: ][what ]took <n> seconds\n" to the stream (when there is one), flushes and restarts.
  void LogSplit(FILE* stream, const char* what, const char* prefix);

private:
  double m_start = 0.0;
  double m_frequency = 0.0;
  std::deque<double> m_starts;
};
