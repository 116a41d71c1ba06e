/*
 * Turns a fatal signal or an uncaught exception into a fixed-size record and passes it through a
 * pipe from the faulting thread to a waiting thread that may allocate, lock and log. A second pipe
 * carries one-character marks back, and the faulting thread sleeps on it until the work is done.
 * What the handler reads is atomic or a plain descriptor; the reporter and the stops sit behind a
 * mutex that the handler never takes. Install creates the pipes before it sets the handlers,
 * because a fault is handed off through them.
 */
#include "app/CrashHandler.h"

#include <dlfcn.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

namespace kesto {
namespace {

struct CodeName {
  uint32_t code;
  const char* name;
};

// Holds more codes than ExceptionCodeOfSignal produces. A stack overflow, for example, arrives as
// SIGSEGV and is therefore reported as ACCESS_VIOLATION, not as STACK_OVERFLOW.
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

// Install and RestoreDefaults both walk this list, so a signal added here is hooked and released
// together; it also needs a case in ExceptionCodeOfSignal, or its report shows code 0. SIGABRT is
// absent, so the abort in OnTerminate causes no second report.
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};
constexpr size_t kAltStackSize = 64 * 1024;

// Guards the reporter, the stops, the previous terminate handler and the two flags below.
std::mutex g_lock;
std::function<void(const std::string&)> g_reporter;
std::vector<CrashHandler::Step> g_stops;
std::terminate_handler g_previousTerminate = nullptr;
bool g_installed = false;
bool g_reporterWaits = false;
// Atomic because the signal handler reads it, where taking a mutex could block for good.
std::atomic<int> g_stepLimitMs{kCrashStepLimitMs};
std::atomic<int> g_reportFd{-1};
std::atomic<bool> g_crashing{false};
std::atomic<unsigned long> g_faultingThread{0};
// The watchdog's two pipes: faults in, progress out.
int g_faultPipe[2] = {-1, -1};
int g_progressPipe[2] = {-1, -1};
std::mutex g_watchdogLock;
pid_t g_watchdogPid = 0;  // a forked child has no watchdog of its own until it installs

// Returns a string literal and allocates nothing, so the signal handler can use it through
// FormatMinimalCrashReport.
const char* NameOf(uint32_t code) {
  for (const CodeName& n : kNames) {
    if (n.code == code) return n.name;
  }
  return "UNKNOWN_EXCEPTION";
}

// Swallows exceptions so that one failing step does not keep the later ones from running. It does
// not stop a hardware fault inside a step: that reaches OnSignal as a second fault and ends the
// process.
void Guarded(const std::function<void()>& step) {
  try {
    if (step) step();
  } catch (...) {
  }
}

// Only async-signal-safe work from here to the hand-off.
size_t Append(char* out, size_t at, size_t size, const char* text) {
  while (*text != '\0' && at + 1 < size) out[at++] = *text++;
  out[at] = '\0';
  return at;
}

// Digits come out lowest first and are then copied backwards: 0xC0000005 is gathered as "5000000c"
// and written as "c0000005". The do loop runs at least once, so zero gives "0". A 64-bit value
// needs 16 digits at most, which fits the buffer.
size_t AppendHex(char* out, size_t at, size_t size, unsigned long long value) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (count > 0 && at + 1 < size) out[at++] = digits[--count];
  out[at] = '\0';
  return at;
}

// Loops because write may take only part of the text. A negative descriptor writes nothing, which
// is how an unset report file is skipped.
void WriteAll(int fd, const char* text, size_t length) {
  while (fd >= 0 && length > 0) {
    ssize_t written = ::write(fd, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    length -= size_t(written);
  }
}

void RestoreDefaults() {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaction(s, &action, nullptr);
}

// Hands the fault to the watchdog and waits while it makes progress; ends the process with 666 when
// one of its steps outlives the limit.
void HandOff(const CrashInfo& crash) {
  // Without a watchdog there is nobody to answer; the fault then gets the short report alone.
  if (g_faultPipe[1] < 0) return;
  WriteAll(g_faultPipe[1], reinterpret_cast<const char*>(&crash), sizeof crash);
  bool operatorStep = false;
  for (;;) {
    pollfd wait{g_progressPipe[0], POLLIN, 0};
    // The limit applies to each step, since every mark starts a new poll. With 8000 ms, three
    // steps of 5 seconds pass, while a single one of 9 seconds ends the process. After a 'W' the
    // poll has no timeout until the next mark arrives.
    int ready = ::poll(&wait, 1, operatorStep ? -1 : g_stepLimitMs.load());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) ::_exit(kCrashHangExitCode);
    char mark = 0;
    ssize_t got = ::read(g_progressPipe[0], &mark, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || mark == 'D') return;
    operatorStep = mark == 'W';
  }
}

void ReportAndHandOff(const CrashInfo& crash) {
  // The longest text, with a 24-letter name and a 16-digit address, is about 120 characters, so
  // nothing is cut.
  char text[256];
  size_t length = FormatMinimalCrashReport(crash, text, sizeof text);
  WriteAll(STDERR_FILENO, text, length);
  WriteAll(g_reportFd.load(), text, length);
  HandOff(crash);
}

// The faulting instruction, which names the module at fault (the data address of a bad access
// would not).
uintptr_t InstructionAddress(void* context) {
  if (context == nullptr) return 0;
  auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return uintptr_t(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

void OnSignal(int signal, siginfo_t* info, void* context) {
  // A second fault, here or anywhere, goes straight to the system.
  RestoreDefaults();
  if (g_crashing.exchange(true)) {
    ::raise(signal);
    return;
  }
  // The handler's own calls may change errno, so it is kept and put back.
  int savedErrno = errno;
  CrashInfo crash;
  crash.signal = signal;
  crash.code = ExceptionCodeOfSignal(signal, info != nullptr ? info->si_code : 0);
  // A signal sent by a process (si_code <= 0) carries no faulting address.
  bool fault = info != nullptr && info->si_code > 0;
  crash.address = fault ? InstructionAddress(context) : 0;
  crash.thread = static_cast<unsigned long>(pthread_self());
  ReportAndHandOff(crash);
  errno = savedErrno;
  ::raise(signal);
}

[[noreturn]] void OnTerminate() {
  RestoreDefaults();
  // When a crash is already being handled, this one goes straight to abort without a report of its
  // own.
  if (!g_crashing.exchange(true)) {
    CrashInfo crash;
    crash.code = kLanguageExceptionCode;
    crash.flags = 1;  // not continuable
    crash.thread = static_cast<unsigned long>(pthread_self());
    ReportAndHandOff(crash);
  }
  std::abort();
}

void Watchdog() {
  for (;;) {
    CrashInfo crash;
    char* at = reinterpret_cast<char*>(&crash);
    size_t need = sizeof crash;
    // A read may return part of the record, so it is collected until complete. End of file or an
    // error ends the thread.
    while (need > 0) {
      ssize_t got = ::read(g_faultPipe[0], at, need);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
      at += got;
      need -= size_t(got);
    }
    CrashHandler::HandleCrash(&crash, [](char mark) { WriteAll(g_progressPipe[1], &mark, 1); });
    char done = 'D';
    WriteAll(g_progressPipe[1], &done, 1);
  }
}

void StartWatchdog() {
  std::lock_guard lock(g_watchdogLock);
  // A fork copies the descriptors but not the thread, so a child whose pid differs makes new pipes
  // instead of writing to its parent's watchdog. The pid is stored before anything can fail, so a
  // failed start is not repeated in the same process.
  if (g_watchdogPid == ::getpid()) return;
  g_watchdogPid = ::getpid();
  g_faultPipe[0] = g_faultPipe[1] = g_progressPipe[0] = g_progressPipe[1] = -1;
  {
    if (::pipe2(g_faultPipe, O_CLOEXEC) != 0) return;
    if (::pipe2(g_progressPipe, O_CLOEXEC) != 0) {
      ::close(g_faultPipe[0]);
      ::close(g_faultPipe[1]);
      g_faultPipe[0] = g_faultPipe[1] = -1;
      return;
    }
    try {
      std::thread(Watchdog).detach();  // lives as long as the process, blocked on its pipe
    } catch (...) {
      ::close(g_faultPipe[1]);
      g_faultPipe[1] = -1;
    }
  }
}

struct AltStack {
  char* memory = nullptr;
  // Runs at thread exit. The stack is disabled before it is freed, or the kernel would still hold
  // its address for the next signal.
  ~AltStack() {
    if (memory == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    delete[] memory;
  }
};
thread_local AltStack t_altStack;

}  // namespace

std::string GetExceptionName(uint32_t code) { return NameOf(code); }

// Does the work of BuildCrashReport without the heap, stdio or dladdr, and so leaves out the
// module. Text that does not fit is cut, and the terminator always has room.
size_t FormatMinimalCrashReport(const CrashInfo& info, char* out, size_t size) {
  if (size == 0) return 0;
  out[0] = '\0';
  size_t at = Append(out, 0, size, "Kesto Exception Detected\n  Code: 0x");
  at = AppendHex(out, at, size, info.code);
  at = Append(out, at, size, " - ");
  at = Append(out, at, size, NameOf(info.code));
  at = Append(out, at, size, "\n  Flags: 0x");
  at = AppendHex(out, at, size, info.flags);
  at = Append(out, at, size, "\n  Address 0x");
  at = AppendHex(out, at, size, info.address);
  return Append(out, at, size, "\n");
}

// An integer division by zero, SIGFPE with FPE_INTDIV, becomes 0xC0000094, which NameOf shows as
// INT_DIVIDE_BY_ZERO. An unlisted signal gives 0.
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
  // Address 0 means that no instruction is known, as after an uncaught exception; the module then
  // stays empty.
  if (info.address != 0 && dladdr(reinterpret_cast<void*>(info.address), &where) != 0 && where.dli_fname != nullptr) {
    module = where.dli_fname;
    size_t slash = module.find_last_of('/');
    if (slash != std::string::npos) module = module.substr(slash + 1);
    // Keeps the whole report, under 370 characters with this limit, within the buffer below.
    if (module.size() > 260) module.resize(260);
  }
  char report[512];
  std::snprintf(report, sizeof report, "  Module: %s\n  Code: 0x%x - %s\n  Flags: 0x%x\n  Address 0x%llx",
                module.c_str(), unsigned(info.code), GetExceptionName(info.code).c_str(), unsigned(info.flags),
                static_cast<unsigned long long>(info.address));
  return report;
}

void CrashHandler::Install() {
  // These two come before the installed check because a forked child and each further calling
  // thread need them even when the handlers are already set.
  StartWatchdog();
  PrepareThread();
  std::lock_guard lock(g_lock);
  if (g_installed) return;
  g_crashing = false;
  struct sigaction action{};
  action.sa_sigaction = OnSignal;
  // SA_ONSTACK lets the handler run when the thread's own stack is used up. SA_NODEFER leaves the
  // signal unblocked, so the raise at the end of OnSignal takes the default action at once.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaction(s, &action, nullptr);
  g_previousTerminate = std::set_terminate(OnTerminate);
  g_installed = true;
}

void CrashHandler::PrepareThread() {
  if (t_altStack.memory != nullptr) return;
  char* memory = new (std::nothrow) char[kAltStackSize];
  if (memory == nullptr) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = kAltStackSize;
  if (sigaltstack(&stack, nullptr) != 0) {
    delete[] memory;
    return;
  }
  t_altStack.memory = memory;
}

void CrashHandler::Uninstall() {
  RestoreDefaults();
  std::lock_guard lock(g_lock);
  if (g_installed && g_previousTerminate != nullptr) std::set_terminate(g_previousTerminate);
  g_installed = false;
}

void CrashHandler::SetReportFile(const std::string& path) {
  // A failed open also gives -1, which means terminal only.
  int fd = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  int old = g_reportFd.exchange(fd);
  if (old >= 0) ::close(old);
}

void CrashHandler::SetStepLimit(int milliseconds) { g_stepLimitMs = milliseconds > 0 ? milliseconds : kCrashStepLimitMs; }

void CrashHandler::SetReporterWaitsForOperator(bool waits) {
  std::lock_guard lock(g_lock);
  g_reporterWaits = waits;
}

unsigned long CrashHandler::FaultingThread() { return g_faultingThread.load(); }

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

void CrashHandler::HandleCrash(const CrashInfo* info, const std::function<void(char)>& progress) {
  std::function<void(const std::string&)> reporter;
  std::vector<Step> stops;
  bool waits = false;
  {
    // Copied so that a step may change the lists; a fault while the lock is held is the system's.
    std::unique_lock lock(g_lock, std::try_to_lock);
    // The faulting thread may hold this lock while it waits for the watchdog, so blocking here
    // would leave both stuck. Without the lock the report is still printed, but no reporter and no
    // stops run.
    if (lock.owns_lock()) {
      reporter = g_reporter;
      stops = g_stops;
      waits = g_reporterWaits;
    }
  }
  auto mark = [&](char m) {
    if (progress) progress(m);
  };
  if (info != nullptr) g_faultingThread = info->thread;
  mark('S');
  std::string text = "Kesto Exception Detected\n";
  if (info != nullptr) text += BuildCrashReport(*info);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  // Sent before the reporter starts, so that HandOff has already lifted the limit while a box is
  // up; the 'S' before the first stop brings it back.
  mark(waits ? 'W' : 'S');
  Guarded([&] {
    if (reporter) reporter(text);
  });
  for (const Step& step : stops) {
    mark('S');
    Guarded(step);
  }
}

}  // namespace kesto
