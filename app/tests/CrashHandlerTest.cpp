/*
 * Checks how a fault becomes a crash report and an orderly end of the process. The formatting and
 * code-mapping functions are called directly, while everything that really crashes runs in a child
 * process. EXPECT_DEATH serves where matching stderr is enough; RunFaultingChild forks by hand
 * where the wait status and the report file matter too. In the child the handler is installed
 * first, then the reporter and stops a test needs, and then a worker thread faults. The expected
 * order is short report, full report, reporter, stops in the order they were added, then death by
 * the signal.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "app/Logger.h"
#include "app/tests/TestSupport.h"

#include "app/CrashHandler.h"

namespace kesto {
namespace {

TEST(CrashHandlerTest, ExceptionNamesAndSignalCodes) {
  struct Case {
    uint32_t code;
    const char* name;
  };
  const Case names[] = {{0xC0000005, "ACCESS_VIOLATION"}, {0xC0000094, "INT_DIVIDE_BY_ZERO"},
                        {0x80000003, "BREAKPOINT"},       {0xC00000FD, "STACK_OVERFLOW"},
                        {kLanguageExceptionCode, "CPP_EXCEPTION"}, {0x12345678, "UNKNOWN_EXCEPTION"}};
  for (const Case& c : names) EXPECT_EQ(GetExceptionName(c.code), c.name) << std::hex << c.code;
  // The second argument is the signal's si_code, which tells apart faults that share one signal:
  // SIGFPE with FPE_INTDIV is the integer divide.
  EXPECT_EQ(ExceptionCodeOfSignal(SIGSEGV, 0), 0xC0000005u);
  EXPECT_EQ(ExceptionCodeOfSignal(SIGFPE, FPE_INTDIV), 0xC0000094u);
  EXPECT_EQ(ExceptionCodeOfSignal(SIGILL, ILL_ILLOPC), 0xC000001Du);
  EXPECT_EQ(ExceptionCodeOfSignal(SIGBUS, BUS_ADRALN), 0x80000002u);
}

TEST(CrashHandlerTest, TheReportNamesModuleCodeAndAddress) {
  CrashInfo info;
  info.code = 0xC0000005;
  // The address of a function linked into this test binary, so the module looked up from it has to
  // be kesto_app_tests.
  info.address = reinterpret_cast<uintptr_t>(&GetExceptionName);
  std::string report = BuildCrashReport(info);
  EXPECT_EQ(report.rfind("  Module: kesto_app_tests\n  Code: 0xc0000005 - ACCESS_VIOLATION\n  Flags: 0x0\n  Address 0x", 0),
            0u)
      << report;
}

// Both the reporter and the middle stop throw, one a std::runtime_error and one a plain int, so
// the last stop's line appears only if exceptions of any type are contained step by step.
TEST(CrashHandlerTest, AFaultInAWorkerReportsAndRunsEveryStop) {
  EXPECT_DEATH(
      {
        CrashHandler::Install();
        CrashHandler::SetReporter([](const std::string& text) {
          // The first 24 characters are exactly "Kesto Exception Detected", without the line
          // break, so the closing bracket follows at once in the pattern.
          std::fprintf(stderr, "reported[%s]\n", text.substr(0, 24).c_str());
          throw std::runtime_error("the box failed");  // a failing step does not stop the others
        });
        CrashHandler::AddStop([] { std::fprintf(stderr, "channels stopped\n"); });
        CrashHandler::AddStop([] { throw 1; });
        CrashHandler::AddStop([] { std::fprintf(stderr, "logger shut down\n"); });
        std::thread([] { ::raise(SIGSEGV); }).join();
      },
      "Kesto Exception Detected\n  Module: .*\n  Code: 0xc0000005 - ACCESS_VIOLATION(.|\n)*"
      "reported\\[Kesto Exception Detected\\](.|\n)*channels stopped\n(.|\n)*logger shut down");
}

// An exception that leaves a std::thread function ends in std::terminate, not in a fault of its
// own, yet the report must still carry the language exception's code.
TEST(CrashHandlerTest, AnUncaughtLanguageExceptionIsReportedWithItsCode) {
  EXPECT_DEATH(
      {
        CrashHandler::Install();
        std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
      },
      "Code: 0xe06d7363 - CPP_EXCEPTION");
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// A child process that installs the handler and faults; what it wrote and how it ended.
struct ChildResult {
  // The raw word from waitpid, to be read with WIFSIGNALED, WIFEXITED and their companions, not
  // compared as an exit code.
  int status = 0;
  std::string output;
  // The text of the report file, not its path; empty when the child wrote none.
  std::string crashFile;
};

// `setUp` runs in the child after the handler is installed, and `fault` on a thread of its own. If
// the fault returns, the child leaves with status 0 through _exit, which skips the test
// framework's cleanup inherited from the parent, and the callers' status checks fail.
ChildResult RunFaultingChild(const std::function<void()>& setUp, const std::function<void()>& fault) {
  // mkdtemp writes the folder's final name over the X characters, so this has to be a writable
  // array.
  char folder[] = "/tmp/kesto-crash-XXXXXX";
  EXPECT_NE(::mkdtemp(folder), nullptr);
  std::string crashFile = std::string(folder) + "/KestoCrash.txt";
  std::string outputFile = std::string(folder) + "/stderr.txt";
  pid_t child = ::fork();
  if (child == 0) {
    // stderr goes to the file before the handler is installed, so that nothing the handler prints
    // is lost.
    int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    CrashHandler::Install();
    CrashHandler::SetReportFile(crashFile);
    setUp();
    std::thread(fault).join();
    ::_exit(0);
  }
  ChildResult result;
  ::waitpid(child, &result.status, 0);
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  result.output = read(outputFile);
  result.crashFile = read(crashFile);
  std::filesystem::remove_all(folder);
  return result;
}

// A real access violation. The undefined-behaviour sanitizer would stop at the store before the fault, so
// it is told to let this one store through.
__attribute__((no_sanitize("undefined"))) void StoreThroughNull(int value) {
  // volatile keeps the compiler from dropping a store that has no visible use.
  volatile int* nowhere = nullptr;
  *nowhere = value;
}

class HangingLogLibrary : public testing::FakeLogLibrary {
public:
  bool Shutdown() override {
    // pause() returns after a handled signal, so the loop is what makes this hang for good.
    for (;;) ::pause();
  }
};

TEST(CrashProcessTest, AFaultingChildReportsStopsAndDiesWithItsSignal) {
  ChildResult r = RunFaultingChild(
      [] {
        CrashHandler::SetReporter([](const std::string& text) { std::fprintf(stderr, "box[%s]\n", text.c_str()); });
        CrashHandler::AddStop([] { std::fprintf(stderr, "channels stopped\n"); });
        CrashHandler::AddStop([] { std::fprintf(stderr, "logger shut down\n"); });
      },
      [] { StoreThroughNull(1); });
  ASSERT_TRUE(WIFSIGNALED(r.status)) << r.output;
  EXPECT_EQ(WTERMSIG(r.status), SIGSEGV);
  // The short report from the handler itself, in the crash file too.
  EXPECT_EQ(r.crashFile.rfind("Kesto Exception Detected\n  Code: 0xc0000005 - ACCESS_VIOLATION\n  Flags: 0x0\n  Address 0x", 0),
            0u)
      << r.crashFile;
  // The store goes to address 0, so a report giving the data address would end in "0x0".
  EXPECT_EQ(r.crashFile.find("Address 0x0\n"), std::string::npos) << "the instruction, not the data address";
  // The same short report opens stderr, ahead of anything the later steps print.
  EXPECT_EQ(r.output.rfind(r.crashFile, 0), 0u) << r.output;
  // Then the watchdog: the full report with the module, the box, the stops in order.
  size_t box = r.output.find("box[Kesto Exception Detected\n  Module: kesto_app_tests\n  Code: 0xc0000005 - ACCESS_VIOLATION");
  size_t channels = r.output.find("channels stopped");
  size_t logger = r.output.find("logger shut down");
  EXPECT_NE(box, std::string::npos) << r.output;
  EXPECT_LT(box, channels);
  EXPECT_LT(channels, logger);
  // A missing text gives npos, the largest size_t, which would pass the order check above; hence
  // this check of its own.
  EXPECT_NE(logger, std::string::npos);
}

// The first case hangs inside the log library's shutdown, the second in the stop itself; both must
// end in an exit, not a signal.
TEST(CrashProcessTest, ALoggerThatHangsEndsTheProcessWith666) {
  struct Case {
    const char* name;
    std::function<void()> stop;
  };
  // Static, so the capture-less lambda below can name it.
  static HangingLogLibrary hanging;
  const Case cases[] = {
      {"logger", [] {
         SetLogLibrary(&hanging);
         ShutdownLoggingWithin(true, 50);
       }},
      {"any step", [] {
         CrashHandler::SetStepLimit(50);
         for (;;) ::pause();
       }},
  };
  for (const Case& c : cases) {
    // raise() does not set FPE_INTDIV, so the report says 0xc0000090 and not the integer divide's
    // 0xc0000094.
    ChildResult r = RunFaultingChild([&] { CrashHandler::AddStop(c.stop); }, [] { ::raise(SIGFPE); });
    ASSERT_TRUE(WIFEXITED(r.status)) << c.name << r.output;
    // A parent sees only the low 8 bits of an exit status: 666 arrives as 154.
    EXPECT_EQ(WEXITSTATUS(r.status), kCrashHangExitCode & 0xFF) << c.name;
    EXPECT_NE(r.output.find("Code: 0xc0000090 - FLT_INVALID_OPERATION"), std::string::npos) << r.output;
  }
}

// The reporter itself faults while a SIGILL is being reported. The child must then die of the
// second signal, SIGSEGV, with only the first fault in its output.
TEST(CrashProcessTest, AFaultWhileReportingIsNotReportedAgain) {
  ChildResult r = RunFaultingChild(
      [] {
        CrashHandler::SetReporter([](const std::string&) { StoreThroughNull(2); });
      },
      [] { ::raise(SIGILL); });
  ASSERT_TRUE(WIFSIGNALED(r.status));
  EXPECT_EQ(WTERMSIG(r.status), SIGSEGV);  // the second fault goes straight to the system
  // "Code" right after the heading marks the short report; the full one has the module line
  // between them.
  size_t first = r.output.find("Kesto Exception Detected\n  Code");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(r.output.find("ACCESS_VIOLATION"), std::string::npos) << r.output;
}

TEST(CrashProcessTest, TheShortReportFitsItsBuffer) {
  CrashInfo info;
  info.code = 0xC00000FD;
  info.flags = 1;
  info.address = 0xdeadbeef;
  char small[40];
  size_t length = FormatMinimalCrashReport(info, small, sizeof small);
  // The result counts the characters written without the closing zero: 25 for the heading and its
  // line break, 8 for "  Code: " and 6 for "0xc000" make 39 of the 40 bytes.
  EXPECT_EQ(length, sizeof small - 1);
  EXPECT_EQ(std::string(small), std::string("Kesto Exception Detected\n  Code: 0xc000"));
  char full[256];
  FormatMinimalCrashReport(info, full, sizeof full);
  EXPECT_STREQ(full, "Kesto Exception Detected\n  Code: 0xc00000fd - STACK_OVERFLOW\n  Flags: 0x1\n  Address 0xdeadbeef\n");
}

}  // namespace
}  // namespace kesto
