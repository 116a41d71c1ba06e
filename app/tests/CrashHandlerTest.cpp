#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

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
  EXPECT_EQ(ExceptionCodeOfSignal(SIGSEGV, 0), 0xC0000005u);
  EXPECT_EQ(ExceptionCodeOfSignal(SIGFPE, FPE_INTDIV), 0xC0000094u);
  EXPECT_EQ(ExceptionCodeOfSignal(SIGILL, ILL_ILLOPC), 0xC000001Du);
  EXPECT_EQ(ExceptionCodeOfSignal(SIGBUS, BUS_ADRALN), 0x80000002u);
}

TEST(CrashHandlerTest, TheReportNamesModuleCodeAndAddress) {
  CrashInfo info;
  info.code = 0xC0000005;
  info.address = reinterpret_cast<uintptr_t>(&GetExceptionName);
  std::string report = BuildCrashReport(info);
  EXPECT_EQ(report.rfind("  Module: kesto_app_tests\n  Code: 0xc0000005 - ACCESS_VIOLATION\n  Flags: 0x0\n  Address 0x", 0),
            0u)
      << report;
}

TEST(CrashHandlerTest, AFaultInAWorkerReportsAndRunsEveryStop) {
  EXPECT_DEATH(
      {
        CrashHandler::Install();
        CrashHandler::SetReporter([](const std::string& text) {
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
