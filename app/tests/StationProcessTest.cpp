// The program itself as a station runs it: a process of its own started from a settings folder, off
// screen, driven by kesto-auto over its automation socket. A read asked for the moment the program
// answers is served once start-up is complete, never lost, on every core and on two; a record killed
// half-way leaves the message whole or as it was; settings that cannot be saved at exit are said.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/tests/TestSupport.h"
#include "automation/remote/tests/KestoAutoRunner.h"
#include "document/SerializedSection.h"
#include "platform/testing/WaitUntil.h"
#include "scripting/PropertyManager.h"

extern char** environ;

namespace kesto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void Idle() { ::poll(nullptr, 0, 5); }

class StationProcess : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    m_messages = m_folder.Path() / "Messages";
  }
  void TearDown() override {
    Kill();
    if (m_errorPipe >= 0) ::close(m_errorPipe);
  }

  // Starts the program as the station does ("-FORCESERVER": the socket, no window), on the cores
  // given ("0,1") or on all; `wrapper` runs in front of it (a shell that sets up its limits).
  // With `errorPipe` the error output goes to a pipe the test reads (a file would take the program's
  // file limits).
  void Start(const std::string& cores = {}, const std::vector<std::string>& wrapper = {}, bool errorPipe = false) {
    std::vector<std::string> args = wrapper;
    if (!cores.empty()) args.insert(args.end(), {"/usr/bin/taskset", "-c", cores});
    args.insert(args.end(), {KESTO_PROGRAM, "-FORCESERVER"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (m_folder.Path() / "program.out").string();
    const std::string err = (m_folder.Path() / "program.err").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int pipeFds[2] = {-1, -1};
    if (errorPipe) {
      ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
      posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    ASSERT_EQ(posix_spawn(&m_program, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    if (errorPipe) {
      ::close(pipeFds[1]);
      m_errorPipe = pipeFds[0];
      ::fcntl(m_errorPipe, F_SETFL, O_NONBLOCK);
    }
    m_status = -1;
  }
  void DrainErrors() {
    char buffer[4096];
    for (ssize_t n; m_errorPipe >= 0 && (n = ::read(m_errorPipe, buffer, sizeof buffer)) > 0;) m_errors.append(buffer, size_t(n));
  }
  bool Ended() {
    if (m_program <= 0) return true;
    int status = 0;
    if (::waitpid(m_program, &status, WNOHANG) != m_program) return false;
    m_status = status;
    m_program = -1;
    return true;
  }
  void Kill() {
    if (m_program <= 0) return;
    ::kill(m_program, SIGKILL);
    ::waitpid(m_program, &m_status, 0);
    m_program = -1;
  }
  // Asks the program to end as a service manager does, and waits for it.
  bool Stop() {
    if (m_program <= 0) return true;
    ::kill(m_program, SIGTERM);
    return testing::WaitUntil(
        [this] {
          DrainErrors();
          return Ended();
        },
        60s);
  }
  std::string ErrorOutput() {
    DrainErrors();
    if (m_errorPipe >= 0) return m_errors;
    std::ifstream in(m_folder.Path() / "program.err");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  struct Ran {
    int code = -1;
    std::string output, error;
  };
  static Ran Auto(const std::vector<std::string>& args, int seconds = 120) {
    testing::KestoAutoRun run(args);
    Ran ran;
    ran.code = run.Wait(Idle, seconds);
    ran.output = run.Output();
    ran.error = run.Error();
    return ran;
  }
  void WriteScript(const std::string& name, const std::string& text) {
    std::ofstream(m_folder.Path() / name) << text;
  }
  std::string Script(const std::string& name) const { return (m_folder.Path() / name).string(); }

  // Message 1: one text window with a headline, recorded by the program itself.
  void RecordHeadline() {
    WriteScript("headline.vbs",
                "Kesto.FrameBufferScene(1).InsertObject 0\n"
                "t = \"GOOD MORNING\"\n"
                "For i = 1 To Len(t)\n"
                "  Kesto.ActiveCanvas.RemoteKey 258, Asc(Mid(t, i, 1)), 1, 0\n"
                "Next\n"
                "Kesto.Message = 1\n"
                "Kesto.Record\n");
    Start();
    Ran ready = Auto({"wait-ready", "--timeout", "120"});
    ASSERT_EQ(ready.code, 0) << ready.error;
    Ran recorded = Auto({"run", Script("headline.vbs")});
    ASSERT_EQ(recorded.code, 0) << recorded.error;
    ASSERT_TRUE(fs::is_regular_file(m_messages / "00000001.kst"));
    ASSERT_TRUE(Stop());
  }

  testing::ConfigFolder m_folder;
  fs::path m_messages;
  pid_t m_program = -1;
  int m_status = -1;
  int m_errorPipe = -1;
  std::string m_errors;
};

using AutomationRoadProcess = StationProcess;

// The station's road: start the program, "wait-ready", and read at once. And a read sent the moment the
// socket takes it, before start-up is over: it waits for the program and is served.
TEST_F(AutomationRoadProcess, AReadAskedAtOnceAfterTheStartIsServedOnAllCoresAndOnTwo) {
  RecordHeadline();
  if (HasFatalFailure()) return;
  struct Round {
    std::string cores;
    bool waitReady;
  };
  const Round rounds[] = {{"", true}, {"", false}, {"", false}, {"0,1", true}, {"0,1", false}, {"0,1", false}};
  for (const Round& round : rounds) {
    SCOPED_TRACE("cores " + (round.cores.empty() ? std::string("all") : round.cores) +
                 (round.waitReady ? ", after wait-ready" : ", at once"));
    Start(round.cores);
    if (round.waitReady) {
      Ran ready = Auto({"wait-ready", "--timeout", "120"});
      ASSERT_EQ(ready.code, 0) << ready.error;
      EXPECT_EQ(ready.output, "ready\n");
    }
    // Until the socket takes the connection the program is not there yet; the first read it takes
    // must succeed.
    Ran read;
    ASSERT_TRUE(testing::WaitUntil(
        [&] {
          read = Auto({"read", "1"});
          return read.error.find("cannot connect") == std::string::npos &&
                 read.error.find("does not answer") == std::string::npos;
        },
        120s));
    EXPECT_EQ(read.code, 0) << read.error;
    Ran name = Auto({"get", "FrameBuffer(1).Name"});
    EXPECT_EQ(name.code, 0) << name.error;
    ASSERT_TRUE(Stop());
  }
}

// kesto-auto's errors name what was asked, not the lines of the script it writes for a command; a
// word that cannot be what was meant is named.
TEST_F(AutomationRoadProcess, KestoAutoSaysWhatFailedInTheWordsOfTheRequest) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  const Case refused[] = {
      {{"erase", "EraseEverything"}, 1, "erase: \"EraseEverything\" is no erase kind"},
      {{"fly", "1"}, 1, "\"fly\" is no command"},
      {{"read", "one"}, 1, "read: \"one\" is no message number"},
      {{"read"}, 1, "read takes one message number"},
      {{"take", "first"}, 1, "take: \"first\" is no channel number"},
      {{"--timeout", "soon", "read", "1"}, 1, "--timeout: \"soon\" is no number of seconds"},
  };
  for (const Case& c : refused) {
    Ran ran = Auto(c.args);
    EXPECT_EQ(ran.code, c.code) << c.says;
    EXPECT_NE(ran.error.find(c.says), std::string::npos) << ran.error;
    EXPECT_EQ(ran.error.find("usage:"), std::string::npos) << "the whole usage instead of the word: " << ran.error;
  }
  Start();
  ASSERT_EQ(Auto({"wait-ready", "--timeout", "120"}).code, 0);
  const Case failed[] = {
      {{"field", "7", "x"}, 3, "kesto-auto: field 7 x: The scene has no field 7"},
      {{"read", "999"}, 3, "kesto-auto: read 999: "},
      {{"take", "7"}, 3, "kesto-auto: take 7: There is no channel 7"},
  };
  for (const Case& c : failed) {
    Ran ran = Auto(c.args);
    EXPECT_EQ(ran.code, c.code) << c.says;
    EXPECT_NE(ran.error.find(c.says), std::string::npos) << ran.error;
    EXPECT_EQ(ran.error.find("line "), std::string::npos) << "a line of kesto-auto's own script: " << ran.error;
  }
  // The user's own script: its line is named.
  WriteScript("broken.vbs", "x = 1\nKesto.NoSuchMember\n");
  Ran ran = Auto({"run", Script("broken.vbs")});
  EXPECT_EQ(ran.code, 3);
  EXPECT_NE(ran.error.find("broken.vbs line 2"), std::string::npos) << ran.error;
}

// Whether the message file ends in its property section, whole.
bool HasItsPropertySection(const fs::path& file) {
  return ReadSerializedSection(file.string(), kPropertySectionGuid, nullptr, "");
}

// Records of one message, over and over, killed the moment a record has put its file in place: the
// message there is always whole, its property section with it.
TEST_F(StationProcess, ARecordKilledHalfWayLeavesTheMessageWholeOrAsItWas) {
  RecordHeadline();
  if (HasFatalFailure()) return;
  const fs::path message = m_messages / "00000001.kst";
  ASSERT_TRUE(HasItsPropertySection(message));
  WriteScript("records.vbs",
              "Kesto.Read 1\n"
              "For i = 1 To 100000\n"
              "  Kesto.Message = 1\n"
              "  Kesto.Record\n"
              "Next\n");
  std::mt19937 random(20240517);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Start();
    ASSERT_EQ(Auto({"wait-ready", "--timeout", "120"}).code, 0);
    // A record puts its file in place by a rename into the folder; the kill follows the n-th.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, m_messages.c_str(), IN_MOVED_TO), 0);
    testing::KestoAutoRun records({"--timeout", "0", "run", Script("records.vbs")});
    const int wanted = 1 + int(random() % 4);
    int seen = 0;
    bool killed = false;
    const auto until = std::chrono::steady_clock::now() + testing::ScaledBound(120s);
    // Woken by the folder's own events, the kill lands as soon as the rename is seen.
    while (!killed && std::chrono::steady_clock::now() < until && !records.Poll()) {
      pollfd ready{watch, POLLIN, 0};
      if (::poll(&ready, 1, 200) <= 0) continue;
      alignas(inotify_event) char buffer[4096];
      const ssize_t got = ::read(watch, buffer, sizeof buffer);
      for (ssize_t at = 0; at < got && !killed;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_MOVED_TO) && event->len > 0 && std::string(event->name) == "00000001.kst" &&
            ++seen >= wanted) {
          ::kill(m_program, SIGKILL);
          killed = true;
        }
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    ::close(watch);
    ASSERT_TRUE(killed) << "no record put the message in place: " << records.Error();
    Kill();
    records.Wait(Idle);
    EXPECT_TRUE(HasItsPropertySection(message)) << "the message lost its property section";
    std::vector<uint8_t> payload;
    EXPECT_TRUE(ReadSerializedSection(message.string(), kPropertySectionGuid, &payload, ""));
  }
  // And the program reads what the kills left.
  Start();
  ASSERT_EQ(Auto({"wait-ready", "--timeout", "120"}).code, 0);
  Ran read = Auto({"read", "1"});
  EXPECT_EQ(read.code, 0) << read.error;
}

// Settings that cannot be written when the program ends (no room for the file) are said on the error
// output, not lost without a word.
TEST_F(StationProcess, SettingsThatCannotBeSavedAtExitAreSaid) {
  // SIGXFSZ ignored, as a full disk would not kill the program either.
  Start({}, {"/bin/sh", "-c", "trap '' XFSZ; exec \"$0\" \"$@\""}, true);
  ASSERT_EQ(Auto({"wait-ready", "--timeout", "120"}).code, 0);
  // From now on no file of the program may grow past 16 bytes: every settings write fails.
  const rlimit full{16, RLIM_INFINITY};
  ASSERT_EQ(::prlimit(m_program, RLIMIT_FSIZE, &full, nullptr), 0);
  ASSERT_TRUE(Stop());
  const std::string said = ErrorOutput();
  EXPECT_NE(said.find("The settings could not be saved"), std::string::npos) << said;
  EXPECT_NE(said.find("HKCU.reg"), std::string::npos) << said;
}

}  // namespace
}  // namespace kesto
