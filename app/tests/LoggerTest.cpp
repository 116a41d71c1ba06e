/*
 * Checks the logging front end from the switch that turns it on, through line prefixes and timed
 * suffixes, to shutdown. Most tests put a fake library behind CLogger and read back the lines,
 * open attempts and configuration path it collected; the last one lets lines reach a real file.
 * Timers are installed per thread through SwapThreadLogTimer, so a test that installs one takes it
 * out again before the timer goes out of scope. The hang tests run in child processes, because the
 * process itself may end.
 */
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "app/Logger.h"
#include "app/tests/TestSupport.h"

namespace kesto {
namespace {

// A timer whose splits are set by the test, so the suffixes are exact.
class ScriptedTimer : public LogTimer {
public:
  double split = 0.0;
  int restarts = 0;
  double SplitSeconds() const override { return split; }
  void Restart() override { ++restarts; }
};

class LoggerTest : public ::testing::Test {
protected:
  // Declaration order matters: the library is built before the guard that installs it and
  // destroyed after it, so the installed pointer does not outlive its target.
  testing::FakeLogLibrary m_library;
  testing::ScopedLogLibrary m_installed{&m_library};
  CLogger m_logger;
};

// The thread id is read at the call, so this matches a line only when called on the thread that
// wrote it.
std::string ExpectedPrefix() {
  return std::to_string(::getpid()) + ": " + std::to_string(long(::syscall(SYS_gettid))) + ": ";
}

TEST_F(LoggerTest, SwitchedOffNothingIsWrittenAndTheLibraryStaysClosed) {
  EXPECT_FALSE(m_logger.WriteLog("text", "Main", kLogRoutine));
  EXPECT_FALSE(FormatLog(m_logger, "Main", "n=%d", 1));
  char buffer[260];
  EXPECT_FALSE(m_logger.GetLogFile(buffer, false));
  EXPECT_EQ(m_library.opens, 0);
  EXPECT_TRUE(m_library.lines.empty());
}

TEST_F(LoggerTest, WriteLogPrefixesProcessAndThreadIds) {
  m_logger.SetOn(true);
  m_logger.SetConfigFolder("/opt/kesto");
  ASSERT_TRUE(m_logger.WriteLog("Starting Kesto", "Main", kLogNotable));
  ASSERT_EQ(m_library.lines.size(), 1u);
  const auto& line = m_library.lines[0];
  EXPECT_EQ(line.text, ExpectedPrefix() + "Starting Kesto");
  EXPECT_EQ(line.source, "Kesto");
  EXPECT_EQ(line.category, "Main");
  EXPECT_EQ(line.level, kLogNotable);
  EXPECT_EQ(line.channel, "StdLog");
  EXPECT_EQ(m_library.configPath, "/opt/kesto/ClientConfig.icf");

  // Another thread carries its own id.
  std::string otherPrefix;
  // The lambda runs on the new thread, so LinePrefix sees that thread's id; join makes the string
  // ready before it is compared.
  std::thread([&] { otherPrefix = m_logger.LinePrefix(); }).join();
  EXPECT_NE(otherPrefix, m_logger.LinePrefix());
  EXPECT_EQ(otherPrefix.rfind(std::to_string(::getpid()) + ": ", 0), 0u);
}

TEST_F(LoggerTest, FormatLogHasNoPrefixAndATimedSuffixOnlyWithATimer) {
  m_logger.SetOn(true);
  ASSERT_TRUE(FormatLog(m_logger, "Textures", "loaded %s (%d)", "a.tga", 3));
  ScriptedTimer timer;
  timer.split = 0.016734;
  // The swap returns the timer that was installed before, so nullptr here shows that this thread
  // started without one.
  ASSERT_EQ(SwapThreadLogTimer(&timer), nullptr);
  ASSERT_TRUE(FormatLog(m_logger, "Textures", "step %d", 1));
  timer.split = 2.5;
  ASSERT_TRUE(FormatLog(m_logger, "Textures", "step %d", 2));
  EXPECT_EQ(SwapThreadLogTimer(nullptr), &timer);
  ASSERT_TRUE(FormatLog(m_logger, "Textures", "untimed"));

  ASSERT_EQ(m_library.lines.size(), 4u);
  EXPECT_EQ(m_library.lines[0].text, "loaded a.tga (3)");
  // The split is printed with six decimals, so 0.016734 appears whole and 2.5 is padded to
  // 2.500000.
  EXPECT_EQ(m_library.lines[1].text, "step 1 [0.016734 secs]");
  EXPECT_EQ(m_library.lines[2].text, "step 2 [2.500000 secs]");
  EXPECT_EQ(m_library.lines[3].text, "untimed");
  for (const auto& line : m_library.lines) EXPECT_EQ(line.level, kLogRoutine);
  // Each timed line restarts the timer, so the next one measures from it.
  EXPECT_EQ(timer.restarts, 2);
}

TEST_F(LoggerTest, TimedLinesMeasureFromThePreviousLine) {
  m_logger.SetOn(true);
  SteadyLogTimer timer;
  LogTimer* previous = SwapThreadLogTimer(&timer);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  FormatLog(m_logger, "Scene", "first");
  FormatLog(m_logger, "Scene", "second");
  SwapThreadLogTimer(previous);
  // Parsing starts just after the bracket and stod stops at the space, so "first [0.030000 secs]"
  // would give 0.03.
  auto seconds = [](const std::string& text) { return std::stod(text.substr(text.find('[') + 1)); };
  ASSERT_EQ(m_library.lines.size(), 2u);
  EXPECT_GE(seconds(m_library.lines[0].text), 0.030);
  // Writing the first line restarted the timer, so the second split leaves out the 30 ms sleep.
  EXPECT_LT(seconds(m_library.lines[1].text), seconds(m_library.lines[0].text));
}

TEST_F(LoggerTest, ALongFormattedTextKeepsItsSuffix) {
  m_logger.SetOn(true);
  ScriptedTimer timer;
  timer.split = 1.0;
  SwapThreadLogTimer(&timer);
  std::string longText(2000, 'x');
  FormatLog(m_logger, "Scene", "%s", longText.c_str());
  SwapThreadLogTimer(nullptr);
  const std::string& text = m_library.lines.at(0).text;
  // The whole line is held to 1023 characters. The suffix takes 16 of them, so 1007 of the 2000
  // x's remain: the text is cut, not the timing.
  EXPECT_EQ(text.size(), 1023u);
  EXPECT_EQ(text.substr(text.size() - 16), " [1.000000 secs]");
}

TEST_F(LoggerTest, LibraryFailuresLoseTheLineAndAreRetried) {
  m_logger.SetOn(true);
  m_library.failOpen = true;
  EXPECT_FALSE(m_logger.WriteLog("a", "Main"));
  EXPECT_FALSE(m_logger.WriteLog("b", "Main"));
  // Two failed writes make two open attempts, so a failure is not remembered as final.
  EXPECT_EQ(m_library.opens, 2);
  m_library.failOpen = false;
  m_library.throwOnWrite = true;
  EXPECT_FALSE(m_logger.WriteLog("c", "Main"));
  m_library.throwOnWrite = false;
  EXPECT_TRUE(m_logger.WriteLog("d", "Main"));
  // Just "d" arrived; the earlier three lines were dropped, not queued for later.
  ASSERT_EQ(m_library.lines.size(), 1u);
}

TEST_F(LoggerTest, GetLogFileAsksTheChannelEvenBeforeTheFirstLine) {
  m_logger.SetOn(true);
  char buffer[260] = "unchanged";
  EXPECT_FALSE(m_logger.GetLogFile(buffer, false));
  // With no channel file to report, the call fails and leaves the caller's buffer as it was.
  EXPECT_STREQ(buffer, "unchanged");
  m_library.channelFile = "/var/log/kesto/StdLog.log";
  EXPECT_TRUE(m_logger.GetLogFile(buffer, false));
  EXPECT_STREQ(buffer, "/var/log/kesto/StdLog.log");
  // A null buffer is accepted, which lets a caller ask whether there is a log file without
  // fetching its path.
  EXPECT_TRUE(m_logger.GetLogFile(nullptr, false));
}

class HangingLibrary : public testing::FakeLogLibrary {
public:
  bool Shutdown() override {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
};

TEST(LoggerShutdownTest, AHangEndsTheProcessWith666OnlyWhenAsked) {
  // The statement runs in a child process. Reaching exit(0) would mean the shutdown call had
  // returned, and the status check would then fail. With a code of 666 the expected status is 666
  // & 0xFF = 154.
  EXPECT_EXIT(
      {
        // Never destroyed: its shutdown still runs on the hanging thread when the process ends.
        SetLogLibrary(new HangingLibrary);
        ShutdownLoggingWithin(true, 50);
        std::exit(0);
      },
      // A process status keeps the low eight bits of the code.
      ::testing::ExitedWithCode(kLogHangExitCode & 0xFF), "");
  EXPECT_EXIT(
      {
        SetLogLibrary(new HangingLibrary);
        bool finished = ShutdownLoggingWithin(false, 50);
        std::exit(finished ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LoggerShutdownTest, AQuickShutdownReportsSuccess) {
  testing::FakeLogLibrary library;
  testing::ScopedLogLibrary installed(&library);
  library.open = true;
  EXPECT_TRUE(ShutdownLogging(true));
  EXPECT_FALSE(library.open);
}

// The real library behind the front end: the configuration file beside the program chooses the file.
TEST(LoggerFileTest, LinesReachTheFileTheConfigurationNames) {
  testing::ConfigFolder folder;
  {
    // The inner scope closes the stream, so the configuration is on disk before the logger needs
    // it.
    std::ofstream config(folder.Path() / "ClientConfig.icf");
    config << "folder = logs\nfile = Kesto.log\nchannel = StdLog\n";
  }
  CLogger logger;
  logger.SetConfigFolder(folder.Path().string());
  logger.SetOn(true);
  ASSERT_TRUE(logger.WriteLog("Command line = -FORCESERVER", "SplashScreen", kLogRoutine));
  char file[260];
  ASSERT_TRUE(logger.GetLogFile(file, false));
  // The relative folder "logs" is resolved against the configuration folder, not the working
  // directory.
  EXPECT_EQ(std::filesystem::path(file), folder.Path() / "logs" / "Kesto.log");
  // Logging is shut down before the file is read back, so the check does not depend on a library
  // that is still running.
  ShutdownLogging(false);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find(ExpectedPrefix() + "Command line = -FORCESERVER"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("SplashScreen"), std::string::npos);
}

}  // namespace
}  // namespace kesto
