/*
 * Measures elapsed time by subtracting readings of a monotonic clock, so changes to the wall clock
 * do not disturb it. m_start is the value being measured from, and a stack keeps the starts of
 * enclosing measurements.
 */
#include "render_device/PrecisionTimer.h"

#include <ctime>

#include "platform/Prompt.h"

namespace {

bool ReadCounter(double* ticks) {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
  *ticks = double(now.tv_sec) * 1e9 + double(now.tv_nsec);
  return true;
}

}  // namespace

CPrecisionTimer::CPrecisionTimer() : m_frequency(Frequency()) {}

double CPrecisionTimer::Frequency() const {
  timespec resolution{};
  // The resolution itself is not used; the call only tests that the clock exists. A result of 0.0
  // makes Seconds() return 0.
  if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return 0.0;
  return 1e9;
}

double CPrecisionTimer::Time() const {
  double ticks = 0.0;
  return ReadCounter(&ticks) ? ticks : 0.0;
}

double CPrecisionTimer::Start() {
  Restart();
  m_starts.push_back(m_start);
  return m_start;
}

void CPrecisionTimer::Stop() {
  // Drops the innermost start and returns to the one around it: after starts A and B, Stop makes
  // m_start A again.
  if (!m_starts.empty()) m_starts.pop_back();
  Resume();
}

void CPrecisionTimer::Resume() {
  if (!m_starts.empty()) m_start = m_starts.back();
}

double CPrecisionTimer::Split() {
  const double ticks = Time() - m_start;
  // Moves m_start only; the stacked value stays, so Resume can still go back to it.
  Restart();
  return ticks;
}

void CPrecisionTimer::DisplaySplit(const char* what, const char* title) {
  char text[256];
  std::snprintf(text, sizeof text, "%s took %f seconds", what ? what : "", Seconds(Split()));
  kesto::AskUser(text, title ? title : "DisplaySplit", kesto::MB_OK);
  Restart();
}

void CPrecisionTimer::LogSplit(FILE* stream, const char* what, const char* prefix) {
  // Taken before the stream is tested, so a null stream still restarts the timer.
  const double seconds = Seconds(Split());
  if (stream) {
    if (prefix && *prefix) std::fprintf(stream, "%s: ", prefix);
    if (what && *what) std::fprintf(stream, "%s ", what);
    std::fprintf(stream, "took %f seconds\n", seconds);
    std::fflush(stream);
  }
  Restart();
}
