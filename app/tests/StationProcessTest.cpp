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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/TestSupport.h"
#include "automation/remote/AutomationSocket.h"
#include "automation/remote/tests/KestoAutoRunner.h"
#include "document/SerializedSection.h"
#include "platform/TcpSocket.h"
#include "platform/testing/PtyPair.h"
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
  // kesto-auto's bound on its request, grown in the sanitizer builds as the tests' own waits are: a
  // request sent during start-up waits for it, and there start-up runs many times slower.
  static std::string Bound(int seconds) { return std::to_string(seconds * testing::kWaitBoundScale); }
  static Ran Auto(std::vector<std::string> args, int seconds = 120) {
    if (std::find(args.begin(), args.end(), "--timeout") == args.end())
      args.insert(args.begin(), {"--timeout", Bound(10)});  // kesto-auto's own default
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
    Ran ready = Auto({"wait-ready", "--timeout", Bound(120)});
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

// What came on the descriptor up to and including `text`, appended to `pending` meanwhile; empty when the
// bound passes first or the peer closes.
std::string AwaitOn(int fd, std::string& pending, const std::string& text) {
  const auto until = std::chrono::steady_clock::now() + testing::ScaledBound(std::chrono::milliseconds(60s));
  while (pending.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 200) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) break;
    if (got > 0) pending.append(buffer, size_t(got));
  }
  const size_t at = pending.find(text);
  if (at == std::string::npos) return {};
  std::string got = pending.substr(0, at + text.size());
  pending.erase(0, at + text.size());
  return got;
}

std::string Checksummed(const std::string& line) {
  int sum = 0;
  for (char c : line) sum += static_cast<signed char>(c);
  char digits[4];
  std::snprintf(digits, sizeof digits, "%02x", unsigned(sum & 0xFF));
  return line + digits + "\r\n";
}

// Whether the process holds the device open (a descriptor of it in /proc).
bool HoldsOpen(pid_t process, const fs::path& device) {
  std::error_code error;
  const fs::path target = fs::canonical(device, error);
  if (error) return false;
  for (const auto& entry : fs::directory_iterator(fs::path("/proc") / std::to_string(process) / "fd", error)) {
    std::error_code gone;
    if (fs::read_symlink(entry.path(), gone) == target) return true;
  }
  return false;
}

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
      Ran ready = Auto({"wait-ready", "--timeout", Bound(120)});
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

// A Zeltrin read sent the moment the telnet port takes a login, or the moment the program holds its
// serial line open, while the program may still be starting: it waits for start-up and is served after
// it, on every core and on two, never lost or refused.
TEST_F(AutomationRoadProcess, AZeltrinReadSentTheMomentTheLinesOpenIsServedAfterStartUp) {
  testing::PtyPair line(m_folder.Path(), "zlt");
  ASSERT_TRUE(line.Ready()) << "socat could not make the pseudo-terminals";
  int port = 0;
  port = testing::FreeLoopbackPort();
  ASSERT_NE(port, 0);
  char portText[16];
  std::snprintf(portText, sizeof portText, "%08x", unsigned(port));
  // The log tells when start-up completed and when the read was served.
  std::ofstream(m_folder.Path() / "HKCU.reg") << "REGEDIT4\n\n"
                                                 "[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Preference]\n"
                                                 "\"ENABLE LOGGING\"=dword:00000001\n\n"
                                                 "[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Zltemulation]\n"
                                                 "\"SerialPort\"=dword:00000001\n"
                                                 "\"EnableTelnet\"=dword:00000001\n"
                                                 "\"Telnet Address\"=\"127.0.0.1\"\n"
                                                 "\"Telnet Port\"=dword:"
                                              << portText << "\n\n";
  std::ofstream(m_folder.Path() / "HKLM.reg") << "REGEDIT4\n\n"
                                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports]\n"
                                                 "\"COM1:\"=\"19200,n,8,1\"\n"
                                                 "\"COM1 Device\"=\""
                                              << line.First() << "\"\n\n";
  testing::KestoAutoRun login({"/bin/sh", "-c", "printf 'at once\\n' | \"" KESTO_PROGRAM "\" -SetTelnetLogin op"}, "/bin/sh");
  ASSERT_EQ(login.Wait(Idle), 0) << login.Error();
  RecordHeadline();
  if (HasFatalFailure()) return;

  const std::string read = "V\\5\\3\\1\\1\\1\\1\\\\\r";
  struct Round {
    std::string cores;
    bool telnet;
  };
  const Round rounds[] = {{"", true}, {"", false}, {"0,1", true}, {"0,1", false}};
  for (const Round& round : rounds) {
    SCOPED_TRACE(std::string(round.telnet ? "telnet" : "serial line") + ", cores " +
                 (round.cores.empty() ? std::string("all") : round.cores));
    std::error_code ignored;
    fs::remove_all(m_folder.Path() / "logs", ignored);  // this start's log alone
    Start(round.cores);
    std::string pending;
    TcpSocket telnet;
    int fd = -1;
    if (round.telnet) {
      std::string error;
      ASSERT_TRUE(testing::WaitUntil([&] { return telnet.Connect("127.0.0.1", port, &error); }, 120s)) << error;
      fd = telnet.Fd();
      ASSERT_NE(AwaitOn(fd, pending, "User: "), "");
      ASSERT_EQ(telnet.Send("op\r\n", 4), 4);
      ASSERT_NE(AwaitOn(fd, pending, "Password: "), "");
      const std::string answer = "at once\r\n" + read;
      ASSERT_EQ(telnet.Send(answer.data(), answer.size()), long(answer.size()));
      ASSERT_NE(AwaitOn(fd, pending, "\r\n"), "") << "no line after the login";
    } else {
      ASSERT_TRUE(testing::WaitUntil([&] { return Ended() || HoldsOpen(m_program, line.First()); }, 120s));
      ASSERT_FALSE(Ended()) << "the program ended";
      fd = ::open(line.Second().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(fd, 0) << line.Second();
      termios raw{};
      ::tcgetattr(fd, &raw);
      ::cfmakeraw(&raw);
      ::tcsetattr(fd, TCSANOW, &raw);
      ASSERT_EQ(::write(fd, read.data(), read.size()), ssize_t(read.size()));
    }
    EXPECT_EQ(AwaitOn(fd, pending, "\r\n"), "*\r\n") << pending;
    EXPECT_EQ(AwaitOn(fd, pending, "\r\n"), Checksummed("*V\\5\\\\")) << pending;
    // The read is served once start-up is complete, in the program's own log.
    ASSERT_TRUE(Stop());
    if (!round.telnet) ::close(fd);
    std::string log;
    for (const auto& entry : fs::directory_iterator(m_folder.Path() / "logs")) {
      std::ifstream in(entry.path());
      log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t complete = log.rfind("Start-up complete");
    const size_t served = log.rfind("V\\5\\3\\1\\1\\1\\1");
    ASSERT_NE(complete, std::string::npos) << log;
    ASSERT_NE(served, std::string::npos) << "the read is not in the log";
    EXPECT_GT(served, complete) << "the read was served during start-up";
  }
}

// A connection to the automation socket that sends frames and looks for answers without waiting.
class RawAutomationLine {
public:
  explicit RawAutomationLine(const fs::path& path) {
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawAutomationLine() { ::close(m_fd); }
  bool Connected() const { return m_connected; }
  bool Send(uint16_t type) {
    const std::vector<uint8_t> bytes = EncodeFrame({type, {}});
    return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  // Whether an answer has come, looked at now.
  bool Answered() {
    pollfd ready{m_fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1;
  }
  // The type of the next answer; 0 when none came within the bound.
  uint16_t Answer() {
    uint8_t head[6];
    size_t got = 0;
    const auto until = std::chrono::steady_clock::now() + testing::ScaledBound(std::chrono::milliseconds(120s));
    while (got < sizeof head && std::chrono::steady_clock::now() < until) {
      pollfd ready{m_fd, POLLIN, 0};
      if (::poll(&ready, 1, 200) <= 0) continue;
      const ssize_t n = ::recv(m_fd, head + got, sizeof head - got, 0);
      if (n <= 0) return 0;
      got += size_t(n);
    }
    return got == sizeof head ? uint16_t(head[4] | head[5] << 8) : 0;
  }

private:
  int m_fd = -1;
  bool m_connected = false;
};

// The environment of a program started on one emulated Tarq board whose boot waits on `wait`.
class SlowBootingBoard {
public:
  explicit SlowBootingBoard(const fs::path& wait) {
    ::setenv("KESTO_ZIRN_BOARDS", "0x900", 1);
    ::setenv("KESTO_ZIRN_DRIVERS", "tmman.sys,velmarlmem.sys", 1);
    ::setenv("KESTO_ZIRN_BOOT_WAIT", wait.c_str(), 1);
  }
  ~SlowBootingBoard() {
    for (const char* name : {"KESTO_ZIRN_BOARDS", "KESTO_ZIRN_DRIVERS", "KESTO_ZIRN_BOOT_WAIT"}) ::unsetenv(name);
  }
};

// Start-up held in the middle, in the board set-up of a board slow to boot: the root object asked for
// over the socket then is not handed out (the scene document, its canvas and channels are not made
// yet); once the board has booted and start-up is complete it is, and the station answers.
TEST_F(AutomationRoadProcess, TheRootObjectAskedForWhileTheBoardsAreSetUpIsHandedOutOnceStartUpIsComplete) {
  const fs::path wait = m_folder.Path() / "boot-wait";
  ASSERT_EQ(::mkfifo(wait.c_str(), 0600), 0);
  SlowBootingBoard board(wait);
  std::ofstream(m_folder.Path() / "HKLM.reg") << "REGEDIT4\n\n"
                                                 "[HKEY_LOCAL_MACHINE\\Software\\Velmar\\Kesto\\Settings]\n"
                                                 "\"Hardware Model\"=dword:00000004\n\n";
  Start();
  // The board's boot has the pipe open for reading: start-up waits there until the pipe is closed.
  int writer = -1;
  ASSERT_TRUE(testing::WaitUntil(
      [&] {
        writer = ::open(wait.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer >= 0 || Ended();
      },
      120s));
  ASSERT_GE(writer, 0) << "the program ended before its board booted";
  const char* socketPath = std::getenv("KESTO_AUTOMATION_SOCKET");
  ASSERT_NE(socketPath, nullptr);
  RawAutomationLine root(socketPath);
  ASSERT_TRUE(root.Connected()) << "the socket opens before the boards are set up";
  ASSERT_TRUE(root.Send(frame::kCreateRoot));
  // A second line's HELLO is answered on the socket's thread after it has read the first line's request.
  RawAutomationLine hello(socketPath);
  ASSERT_TRUE(hello.Connected());
  ASSERT_TRUE(hello.Send(frame::kHello));
  EXPECT_EQ(hello.Answer(), frame::kAnswer | frame::kHello);
  EXPECT_FALSE(root.Answered()) << "the root object was handed out in the middle of start-up";
  ::close(writer);
  EXPECT_EQ(root.Answer(), frame::kAnswer | frame::kCreateRoot);
  Ran name = Auto({"get", "FrameBuffer(1).Name"});
  EXPECT_EQ(name.code, 0) << name.error;
  ASSERT_TRUE(Stop());
}

// A stop asked for while the program is still starting (a service manager's SIGTERM) is kept: once
// start-up is complete the program ends, as it does when asked once up. The stop comes the moment the
// automation socket is there (before the main frame is made), or in the middle of a slow board's boot.
TEST_F(StationProcess, AStopAskedDuringStartUpEndsTheProgramOnceItIsUp) {
  const fs::path wait = m_folder.Path() / "boot-wait";
  ASSERT_EQ(::mkfifo(wait.c_str(), 0600), 0);
  SlowBootingBoard board(wait);
  const char* socketPath = std::getenv("KESTO_AUTOMATION_SOCKET");
  ASSERT_NE(socketPath, nullptr);
  for (const bool duringTheBoot : {false, true}) {
    SCOPED_TRACE(duringTheBoot ? "during the board's boot" : "as the socket opens");
    std::ofstream(m_folder.Path() / "HKLM.reg")
        << "REGEDIT4\n\n"
        << (duringTheBoot ? "[HKEY_LOCAL_MACHINE\\Software\\Velmar\\Kesto\\Settings]\n"
                            "\"Hardware Model\"=dword:00000004\n\n"
                          : "");
    Start();
    int writer = -1;
    ASSERT_TRUE(testing::WaitUntil(
        [&] {
          if (!duringTheBoot) return fs::exists(socketPath) || Ended();
          writer = ::open(wait.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          return writer >= 0 || Ended();
        },
        120s));
    ASSERT_FALSE(Ended()) << "the program ended before the stop";
    ASSERT_EQ(::kill(m_program, SIGTERM), 0);
    if (writer >= 0) ::close(writer);
    ASSERT_TRUE(testing::WaitUntil([this] { return Ended(); }, 120s)) << "the program runs on after the stop";
    ASSERT_TRUE(WIFEXITED(m_status)) << "ended by signal " << WTERMSIG(m_status);
    EXPECT_EQ(WEXITSTATUS(m_status), 0);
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
  ASSERT_EQ(Auto({"wait-ready", "--timeout", Bound(120)}).code, 0);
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

// A record over an existing message, asked for over the socket with the overwrite question on: the
// question is answered for the request, the message is saved, and the script goes on to its next line.
TEST_F(StationProcess, ARecordOverAnExistingMessageFromAutomationSucceeds) {
  std::ofstream(m_folder.Path() / "HKCU.reg") << "REGEDIT4\n\n"
                                                 "[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Preference]\n"
                                                 "\"CONFIRMONOVERWRITE\"=dword:00000001\n\n";
  RecordHeadline();
  if (HasFatalFailure()) return;
  const fs::path message = m_messages / "00000001.kst";
  const auto before = fs::last_write_time(message);
  WriteScript("again.vbs",
              "Kesto.Read 1\n"
              "Kesto.Message = 1\n"
              "Kesto.Record\n"
              "Kesto.Message = 2\n"
              "Kesto.Record\n");
  Start();
  ASSERT_EQ(Auto({"wait-ready", "--timeout", Bound(120)}).code, 0);
  Ran again = Auto({"run", Script("again.vbs")});
  EXPECT_EQ(again.code, 0) << again.error;
  EXPECT_EQ(again.error, "");
  EXPECT_NE(fs::last_write_time(message), before) << "message 1 was not written again";
  EXPECT_TRUE(HasItsPropertySection(message));
  EXPECT_TRUE(fs::is_regular_file(m_messages / "00000002.kst")) << "the script stopped at the record";
  ASSERT_TRUE(Stop());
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
    ASSERT_EQ(Auto({"wait-ready", "--timeout", Bound(120)}).code, 0);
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
  ASSERT_EQ(Auto({"wait-ready", "--timeout", Bound(120)}).code, 0);
  Ran read = Auto({"read", "1"});
  EXPECT_EQ(read.code, 0) << read.error;
}

// Width and height of a PNG file, from its header chunk; 0 by 0 when it is none.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& file) {
  unsigned char head[24] = {};
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (in.gcount() != sizeof head || std::memcmp(head + 12, "IHDR", 4) != 0) return {0, 0};
  auto word = [&](int at) { return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3]; };
  return {word(16), word(20)};
}

// A station set up from its settings files alone, as the README's control section writes them, with no
// Canvas Resolution dialog ever opened: channel 1 and the frames it puts on air have the raster stored
// for it, HD here, not the SD a new station starts at.
TEST_F(StationProcess, AStationStartedFromItsSettingsPlaysAtTheRasterStoredForItsChannel) {
  std::ofstream(m_folder.Path() / "HKCU.reg") << "REGEDIT4\n\n"
                                                 "[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Preference]\n"
                                                 "\"VIDEORES CX\"=dword:00000780\n"
                                                 "\"VIDEORES CY\"=dword:00000438\n\n"
                                                 "[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Board Configs\\Board1]\n"
                                                 "\"Width\"=dword:00000780\n"
                                                 "\"Height\"=dword:00000438\n"
                                                 "\"AspectNum\"=dword:00000001\n"
                                                 "\"AspectDen\"=dword:00000001\n"
                                                 "\"FrameRate\"=\"29.97\"\n\n";
  const fs::path frames = m_folder.Path() / "frames";
  fs::create_directories(frames);
  ::setenv("KESTO_QUON_FRAMES", frames.c_str(), 1);
  Start();
  ::unsetenv("KESTO_QUON_FRAMES");
  ASSERT_EQ(Auto({"wait-ready", "--timeout", Bound(120)}).code, 0);
  for (auto [member, expected] : {std::pair{"FrameBuffer(1).Resolution.Size.Width", "1920\n"},
                                  std::pair{"FrameBuffer(1).Resolution.Size.Height", "1080\n"}}) {
    Ran got = Auto({"get", member});
    EXPECT_EQ(got.code, 0) << got.error;
    EXPECT_EQ(got.output, expected) << member;
  }
  // A headline on air: the frame the output writes has the channel's size.
  WriteScript("headline.vbs",
              "Kesto.FrameBufferScene(1).InsertObject 0\n"
              "Kesto.ActiveCanvas.RemoteKey 258, Asc(\"H\"), 1, 0\n");
  Ran typed = Auto({"run", Script("headline.vbs")});
  ASSERT_EQ(typed.code, 0) << typed.error;
  Ran take = Auto({"take", "1"});
  ASSERT_EQ(take.code, 0) << take.error;
  fs::path frame;
  ASSERT_TRUE(testing::WaitUntil(
      [&] {
        for (const auto& entry : fs::directory_iterator(frames))
          if (entry.path().extension() == ".png" && PngSize(entry.path()).first > 0) frame = entry.path();
        return !frame.empty();
      },
      60s))
      << "no frame on air";
  EXPECT_EQ(PngSize(frame), (std::pair<uint32_t, uint32_t>{1920, 1080})) << frame;
  ASSERT_TRUE(Stop());
}

// Settings that cannot be written when the program ends (no room for the file) are said on the error
// output, not lost without a word.
TEST_F(StationProcess, SettingsThatCannotBeSavedAtExitAreSaid) {
  // SIGXFSZ ignored, as a full disk would not kill the program either.
  Start({}, {"/bin/sh", "-c", "trap '' XFSZ; exec \"$0\" \"$@\""}, true);
  ASSERT_EQ(Auto({"wait-ready", "--timeout", Bound(120)}).code, 0);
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
