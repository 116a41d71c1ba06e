#pragma once
// What happens when the process faults. The signal handler runs on an alternate stack and does only
// what is safe there: it writes a short report (code, flags, address) to the terminal and the crash
// file, then hands the fault to a watchdog thread started at installation. The watchdog builds the
// full report (with the module), shows it, and stops the live parts of the system one by one, each
// guarded; threads are asked to stop, never killed. The faulting thread waits for the watchdog and
// then dies with its signal; when a step hangs longer than the limit the process ends with 666.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kesto {

struct CrashInfo {
  uint32_t code = 0;  // Windows exception codes, so reports read as operators know them
  uint32_t flags = 0;
  uintptr_t address = 0;
  unsigned long thread = 0;  // pthread_t of the faulting thread
  int signal = 0;
};

// The name of an exception code ("ACCESS_VIOLATION", ...); "UNKNOWN_EXCEPTION" for others.
std::string GetExceptionName(uint32_t code);
// "  Module: %s\n  Code: 0x%x - %s\n  Flags: 0x%x\n  Address 0x%x"; the module holding the address.
std::string BuildCrashReport(const CrashInfo& info);
// The exception code of a fatal signal and its si_code.
uint32_t ExceptionCodeOfSignal(int signal, int signalCode);
// The short report the signal handler writes, into buffer (always terminated); its length.
size_t FormatMinimalCrashReport(const CrashInfo& info, char* buffer, size_t size);

constexpr uint32_t kLanguageExceptionCode = 0xE06D7363;
constexpr int kCrashHangExitCode = 666;
constexpr int kCrashStepLimitMs = 8000;

class CrashHandler {
public:
  using Step = std::function<void()>;

  // Installs the handlers for the fatal signals and for uncaught language exceptions, the alternate
  // stack of the calling thread and the watchdog.
  static void Install();
  static void Uninstall();
  // Gives the calling thread its own alternate signal stack, so that a stack overflow there is
  // reported too. Threads that may run deep recursion call it once.
  static void PrepareThread();
  // Where the short report is appended besides the terminal; empty: the terminal only.
  static void SetReportFile(const std::string& path);
  // How long one step of the watchdog may take before the process ends with 666.
  static void SetStepLimit(int milliseconds);
  // Steps that show a box to the operator are not limited while the box is up.
  static void SetReporterWaitsForOperator(bool waits);
  // The pthread_t of the thread whose fault is being handled; 0 outside a crash.
  static unsigned long FaultingThread();
  // Shows the report (guarded); called with "Kesto Exception Detected\n" + report.
  static void SetReporter(std::function<void(const std::string&)> reporter);
  // The stops run in order after the report, each in its own guard.
  static void AddStop(Step step);
  static void ClearStops();

  // Runs the full report and the stops for a fault; the watchdog calls it, tests may too. `progress`
  // hears before each step ('W' for a step that waits on the operator, 'S' for the others).
  static void HandleCrash(const CrashInfo* info, const std::function<void(char)>& progress = {});
};

}  // namespace kesto
