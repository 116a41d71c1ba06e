#pragma once
// What happens when the process faults: a report naming module, code and address, then the live parts
// of the system are stopped one by one (each guarded) before the process dies with the fault.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kesto {

struct CrashInfo {
  uint32_t code = 0;  // Windows exception codes, so reports read as operators know them
  uint32_t flags = 0;
  uintptr_t address = 0;
};

// The name of an exception code ("ACCESS_VIOLATION", ...); "UNKNOWN_EXCEPTION" for others.
std::string GetExceptionName(uint32_t code);
// "  Module: %s\n  Code: 0x%x - %s\n  Flags: 0x%x\n  Address 0x%x"; the module holding the address.
std::string BuildCrashReport(const CrashInfo& info);
// The exception code of a fatal signal and its si_code.
uint32_t ExceptionCodeOfSignal(int signal, int signalCode);

constexpr uint32_t kLanguageExceptionCode = 0xE06D7363;

class CrashHandler {
public:
  using Step = std::function<void()>;

  // Installs the handlers for the fatal signals and for uncaught language exceptions.
  static void Install();
  static void Uninstall();
  // Shows the report (guarded); called with "Kesto Exception Detected\n" + report.
  static void SetReporter(std::function<void(const std::string&)> reporter);
  // The stops run in order after the report, each in its own guard.
  static void AddStop(Step step);
  static void ClearStops();

  // Runs the report and the stops for a fault; the handlers call it, tests may too.
  static void HandleCrash(const CrashInfo* info);
};

}  // namespace kesto
