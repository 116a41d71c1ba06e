#include "app/CrashHandler.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

namespace kesto {
namespace {

struct CodeName {
  uint32_t code;
  const char* name;
};

const CodeName kNames[] = {
    {0x80000001, "GUARD_PAGE"},           {0x80000002, "DATATYPE_MISALIGNMENT"},
    {0x80000003, "BREAKPOINT"},           {0x80000004, "SINGLE_STEP"},
    {0xC0000005, "ACCESS_VIOLATION"},     {0xC0000006, "IN_PAGE_ERROR"},
    {0xC0000008, "INVALID_HANDLE"},       {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000025, "NONCONTINUABLE_EXCEPTION"}, {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"}, {0xC000008D, "FLT_DENORMAL_OPERAND"},
    {0xC000008E, "FLT_DIVIDE_BY_ZERO"},   {0xC000008F, "FLT_INEXACT_RESULT"},
    {0xC0000090, "FLT_INVALID_OPERATION"}, {0xC0000091, "FLT_OVERFLOW"},
    {0xC0000092, "FLT_STACK_CHECK"},      {0xC0000093, "FLT_UNDERFLOW"},
    {0xC0000094, "INT_DIVIDE_BY_ZERO"},   {0xC0000095, "INT_OVERFLOW"},
    {0xC0000096, "PRIV_INSTRUCTION"},     {0xC00000FD, "STACK_OVERFLOW"},
    {kLanguageExceptionCode, "CPP_EXCEPTION"},
};

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

std::mutex g_lock;
std::function<void(const std::string&)> g_reporter;
std::vector<CrashHandler::Step> g_stops;
std::terminate_handler g_previousTerminate = nullptr;
bool g_installed = false;

void Guarded(const std::function<void()>& step) {
  try {
    if (step) step();
  } catch (...) {
  }
}

void OnSignal(int signal, siginfo_t* info, void*) {
  // A second fault, here or anywhere, goes straight to the system.
  CrashHandler::Uninstall();
  CrashInfo crash;
  crash.code = ExceptionCodeOfSignal(signal, info != nullptr ? info->si_code : 0);
  // A signal sent by a process (si_code <= 0) carries no faulting address.
  bool fault = info != nullptr && info->si_code > 0;
  crash.address = fault ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  CrashHandler::HandleCrash(&crash);
  ::raise(signal);
}

[[noreturn]] void OnTerminate() {
  CrashHandler::Uninstall();
  CrashInfo crash;
  crash.code = kLanguageExceptionCode;
  crash.flags = 1;  // not continuable
  CrashHandler::HandleCrash(&crash);
  std::abort();
}

}  // namespace

std::string GetExceptionName(uint32_t code) {
  for (const CodeName& n : kNames) {
    if (n.code == code) return n.name;
  }
  return "UNKNOWN_EXCEPTION";
}

uint32_t ExceptionCodeOfSignal(int signal, int signalCode) {
  switch (signal) {
    case SIGSEGV: return 0xC0000005;
    case SIGBUS: return signalCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGILL: return signalCode == ILL_PRVOPC ? 0xC0000096 : 0xC000001D;
    case SIGTRAP: return 0x80000003;
    case SIGFPE:
      switch (signalCode) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTSUB: return 0xC000008C;
        default: return 0xC0000090;
      }
  }
  return 0;
}

std::string BuildCrashReport(const CrashInfo& info) {
  std::string module;
  Dl_info where{};
  if (info.address != 0 && dladdr(reinterpret_cast<void*>(info.address), &where) != 0 && where.dli_fname != nullptr) {
    module = where.dli_fname;
    size_t slash = module.find_last_of('/');
    if (slash != std::string::npos) module = module.substr(slash + 1);
    if (module.size() > 260) module.resize(260);
  }
  char report[512];
  std::snprintf(report, sizeof report, "  Module: %s\n  Code: 0x%x - %s\n  Flags: 0x%x\n  Address 0x%llx",
                module.c_str(), unsigned(info.code), GetExceptionName(info.code).c_str(), unsigned(info.flags),
                static_cast<unsigned long long>(info.address));
  return report;
}

void CrashHandler::Install() {
  std::lock_guard lock(g_lock);
  if (g_installed) return;
  struct sigaction action{};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaction(s, &action, nullptr);
  g_previousTerminate = std::set_terminate(OnTerminate);
  g_installed = true;
}

void CrashHandler::Uninstall() {
  for (int s : kSignals) ::signal(s, SIG_DFL);
  if (g_installed && g_previousTerminate != nullptr) std::set_terminate(g_previousTerminate);
  g_installed = false;
}

void CrashHandler::SetReporter(std::function<void(const std::string&)> reporter) {
  std::lock_guard lock(g_lock);
  g_reporter = std::move(reporter);
}

void CrashHandler::AddStop(Step step) {
  std::lock_guard lock(g_lock);
  g_stops.push_back(std::move(step));
}

void CrashHandler::ClearStops() {
  std::lock_guard lock(g_lock);
  g_stops.clear();
}

void CrashHandler::HandleCrash(const CrashInfo* info) {
  std::string text = "Kesto Exception Detected\n";
  if (info != nullptr) text += BuildCrashReport(*info);
  // Always on the terminal too: the box may not be able to show from a faulting thread.
  std::fprintf(stderr, "%s\n", text.c_str());
  Guarded([&] {
    if (g_reporter) g_reporter(text);
  });
  for (const Step& step : g_stops) Guarded(step);
}

}  // namespace kesto
