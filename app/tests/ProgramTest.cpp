// The program itself, started the way an automation client starts it.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/AutomationRegistration.h"
#include "app/NamedEvent.h"
#include "app/tests/TestSupport.h"
#include "control/TelnetLogin.h"
#include "platform/Profile.h"
#include "platform/TcpSocket.h"
#include "platform/testing/WaitUntil.h"
#include "platform/testing/XServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace kesto {
namespace {

pid_t Start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = KESTO_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program run to its end with its output in files of the folder.
struct Finished {
  bool ended = false;
  int status = -1;
  std::string out;
  std::string err;
};

// The program started with its output and error output in files of the folder.
pid_t StartWithOutput(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  const std::filesystem::path out = folder / "stdout.txt";
  const std::filesystem::path err = folder / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  std::string program = KESTO_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits a bounded time for the program to end: one that ignored its command line would run on, and
// counts as not ended.
Finished AwaitEnd(const std::filesystem::path& folder, pid_t pid) {
  Finished result;
  if (pid > 0) {
    int status = 0;
    result.ended = kesto::testing::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                                             std::chrono::seconds(60));
    if (result.ended) {
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  result.out = FileText(folder / "stdout.txt");
  result.err = FileText(folder / "stderr.txt");
  return result;
}

Finished RunToEnd(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  return AwaitEnd(folder, StartWithOutput(folder, args));
}

TEST(ProgramTest, TheCommandLineIsAnsweredBeforeAnythingStarts) {
  struct Case {
    std::vector<std::string> args;
    bool success;
    std::string text;  // in the output (success) or in the error output
  };
  const std::vector<Case> cases = {
      {{"--help"}, true, "-FORCESERVER"},
      {{"-h"}, true, "--help"},
      {{"-FORCESERVER", "--HELP"}, true, "-UNREGISTER"},
      {{"--frobnicate"}, false, "unknown switch --frobnicate"},
      {{"-forceserver", "-x"}, false, "unknown switch -x"},
      {{"/tmp/no-such-folder/00000001.kst"}, false, "/tmp/no-such-folder/00000001.kst"},
  };
  for (const Case& c : cases) {
    testing::ConfigFolder folder;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Finished run = RunToEnd(folder.Path(), c.args);
    std::string shown = ::testing::PrintToString(c.args);
    ASSERT_TRUE(run.ended) << shown << " did not end\n" << run.err;
    if (c.success) {
      EXPECT_EQ(run.status, 0) << shown << run.err;
      EXPECT_NE(run.out.find(c.text), std::string::npos) << shown << run.out;
    } else {
      EXPECT_NE(run.status, 0) << shown;
      EXPECT_NE(run.err.find(c.text), std::string::npos) << shown << run.err;
    }
  }
}

TEST(ProgramTest, OnceUpItSaysSoInOneLineNamingItsFoldersAndWhereItListens) {
  struct Case {
    std::vector<std::string> args;
    bool telnet;
  };
  for (const Case& c : {Case{{}, false}, Case{{"-FORCESERVER"}, true}}) {
    testing::ConfigFolder folder;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int port = 0;
    if (c.telnet) {
      port = testing::FreeLoopbackPort();
      ASSERT_NE(port, 0);
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Zltemulation", &key), LONG(ERROR_SUCCESS));
      RegSetDword(key, "SerialPort", 4);
      RegSetDword(key, "Telnet Port", DWORD(port));
      RegCloseKey(key);
    }
    const std::string shown = ::testing::PrintToString(c.args);
    pid_t program = StartWithOutput(folder.Path(), c.args);
    ASSERT_GT(program, 0);
    bool up = kesto::testing::WaitUntil([&] { return FileText(folder.Path() / "stdout.txt").find('\n') != std::string::npos; },
                                        std::chrono::seconds(60));
    kill(program, SIGTERM);
    Finished run = AwaitEnd(folder.Path(), program);
    ASSERT_TRUE(up) << shown << run.err;
    EXPECT_EQ(run.status, 0) << shown;

    std::istringstream lines(run.out);
    std::string line;
    std::vector<std::string> ready;
    while (std::getline(lines, line))
      if (line.rfind("Kesto is ready", 0) == 0) ready.push_back(line);
    ASSERT_EQ(ready.size(), 1u) << run.out;
    const std::string root = folder.Path().string();
    EXPECT_NE(ready[0].find("settings " + root), std::string::npos) << ready[0];
    EXPECT_NE(ready[0].find("logs " + root + "/logs"), std::string::npos) << ready[0];
    EXPECT_NE(ready[0].find("messages " + root + "/Messages"), std::string::npos) << ready[0];
    // A new user's messages folder is there from the first start, so the first record has a home.
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "Messages")) << shown;
    // So are the other asset folders, and other local users cannot look into them.
    for (const char* asset : {"Messages", "Effects", "Images", "Playlists"}) {
      EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / asset)) << asset << " " << shown;
      EXPECT_EQ(std::filesystem::status(folder.Path() / asset).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_all) << asset << " " << shown;
    }
    if (c.telnet) {
      EXPECT_NE(ready[0].find("telnet 127.0.0.1:" + std::to_string(port)), std::string::npos) << ready[0];
      EXPECT_NE(ready[0].find("automation socket " + root + "/run/automation.sock"), std::string::npos) << ready[0];
    } else {
      EXPECT_EQ(ready[0].find("telnet"), std::string::npos) << ready[0];
      EXPECT_EQ(ready[0].find("automation socket"), std::string::npos) << ready[0];
    }
  }
}

// The share of the screen's pixels at the top (where the main window's menu bar lies) that are not black.
double LitShareOfTopRows(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return 0.0;
  const Window root = DefaultRootWindow(x);
  XWindowAttributes attributes{};
  XGetWindowAttributes(x, root, &attributes);
  const int width = attributes.width;
  const int rows = std::min(attributes.height, 20);
  double share = 0.0;
  if (XImage* image = XGetImage(x, root, 0, 0, unsigned(width), unsigned(rows), AllPlanes, ZPixmap)) {
    int lit = 0;
    for (int y = 0; y < rows; ++y)
      for (int px = 0; px < width; ++px)
        if ((XGetPixel(image, px, y) & 0xFFFFFF) > 0x202020) ++lit;
    share = double(lit) / double(width * rows);
    XDestroyImage(image);
  }
  XCloseDisplay(x);
  return share;
}

// Under a real X server (Mesa's software GL, the default settings) the main window paints: its menu bar
// shows, and Qt's own GL composition of the window does not fail.
TEST(ProgramTest, UnderXTheMainWindowPaints) {
  const std::string xvfb = testing::FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  testing::XServer server;
  std::string error;
  if (!server.Start(xvfb, &error)) GTEST_SKIP() << error;
  testing::ConfigFolder folder;
  // The program as an operator starts it on the desktop: no platform or GL switches of the tests.
  const std::string platform = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  const std::string egl = std::getenv("EGL_PLATFORM") ? std::getenv("EGL_PLATFORM") : "";
  ::unsetenv("QT_QPA_PLATFORM");
  ::unsetenv("EGL_PLATFORM");
  ::setenv("DISPLAY", server.Display().c_str(), 1);
  pid_t program = StartWithOutput(folder.Path(), {});
  ::unsetenv("DISPLAY");
  if (!platform.empty()) ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  if (!egl.empty()) ::setenv("EGL_PLATFORM", egl.c_str(), 1);
  ASSERT_GT(program, 0);
  const bool up = kesto::testing::WaitUntil(
      [&] { return FileText(folder.Path() / "stdout.txt").find("Kesto is ready") != std::string::npos; },
      std::chrono::seconds(60));
  // The menu bar is light; a window that Qt failed to compose stays black.
  const bool painted = up && kesto::testing::WaitUntil([&] { return LitShareOfTopRows(server.Display()) > 0.5; },
                                                       std::chrono::seconds(20));
  const double lit = LitShareOfTopRows(server.Display());
  kill(program, SIGTERM);
  Finished run = AwaitEnd(folder.Path(), program);
  ASSERT_TRUE(up) << run.err;
  EXPECT_TRUE(painted) << "the main window is black (" << lit << " of its top rows lit)";
  EXPECT_EQ(run.err.find("QRhiGles2"), std::string::npos) << run.err.substr(0, 400);
  EXPECT_EQ(run.status, 0);
}

TEST(ProgramTest, AServerStartedByAClientSignalsItAndEndsCleanlyOnRequest) {
  testing::ConfigFolder folder;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The log goes where the test can read it.
  WriteProfileInt("Preference", "ENABLE LOGGING", 1);
  CrossProcessEvent startup;
  ASSERT_TRUE(startup.Create(kStartupEventName));

  pid_t server = Start({"-forceserver"});
  ASSERT_GT(server, 0);
  bool started = startup.Wait(30000);
  if (!started) kill(server, SIGKILL);
  ASSERT_TRUE(started);
  EXPECT_EQ(GetProfileInt("KestoStatus", "Exit", 0), 0);
  kill(server, SIGTERM);
  EXPECT_EQ(WaitForExit(server), 0);

  // Another folder in between drops the cached hives, so the program's file is read again.
  Registry::SetFolder(folder.Path() / "elsewhere");
  EXPECT_EQ(GetProfileInt("KestoStatus", "Exit", 0), 0);
  Registry::SetFolder({});
  EXPECT_EQ(GetProfileInt("KestoStatus", "Exit", 0), 1);

  std::ifstream log(folder.Path() / "logs" / "StdLog.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("Command line = -forceserver"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("KestoStartupEvent set"), std::string::npos);
}


// Reads until `text` has come or the peer has closed; everything read.
std::string ReadUntil(TcpSocket& client, const std::string& text) {
  std::string got;
  kesto::testing::WaitUntil([&] {
    char buffer[1024];
    long count = client.Receive(buffer, sizeof buffer);
    if (count > 0) got.append(buffer, size_t(count));
    return got.find(text) != std::string::npos || count == 0;
  });
  return got;
}

TEST(ProgramTest, TheZeltrinLinkOpensAtStartUpAndClosesAtExit) {
  testing::ConfigFolder folder;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // A port that was free a moment ago (the program reads a fixed one from its settings).
  int port = 0;
  port = testing::FreeLoopbackPort();
  ASSERT_NE(port, 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Zltemulation", &key), LONG(ERROR_SUCCESS));
  RegSetDword(key, "SerialPort", 4);
  RegSetDword(key, "Telnet Port", DWORD(port));
  RegCloseKey(key);
  ASSERT_TRUE(TelnetLogin::Set("op", "secret"));
  CrossProcessEvent startup;
  ASSERT_TRUE(startup.Create(kStartupEventName));

  pid_t server = Start({"-forceserver"});
  ASSERT_GT(server, 0);
  bool started = startup.Wait(30000);
  if (!started) kill(server, SIGKILL);
  ASSERT_TRUE(started);
  TcpSocket client;
  std::string error;
  ASSERT_TRUE(client.Connect("127.0.0.1", port, &error)) << error;
  EXPECT_NE(ReadUntil(client, "User: ").find("Welcome to Velmar Quon Telnet server on "), std::string::npos);
  std::string login = "op\r\nsecret\r\n";
  client.Send(login.data(), login.size());
  ReadUntil(client, "Password: \r\n");
  std::string command = "K\\1\\\\\r";
  client.Send(command.data(), command.size());
  EXPECT_EQ(ReadUntil(client, "\r\n"), "00004192\r\n");
  kill(server, SIGTERM);
  EXPECT_EQ(ReadUntil(client, "never"), "Goodbye ...");
  EXPECT_EQ(WaitForExit(server), 0);
}

TEST(ProgramTest, ASecondCopyIsRefusedWhileTheFirstRuns) {
  testing::ConfigFolder folder;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  CrossProcessEvent startup;
  ASSERT_TRUE(startup.Create(kStartupEventName));
  pid_t first = Start({"-FORCESERVER"});
  ASSERT_GT(first, 0);
  bool started = startup.Wait(30000);
  if (!started) kill(first, SIGKILL);
  ASSERT_TRUE(started);

  // Off-screen the warning takes its default answer, Abort, and the second copy ends with a failure.
  Finished second = RunToEnd(folder.Path(), {"-FORCESERVER"});
  EXPECT_TRUE(second.ended);
  EXPECT_NE(second.status, 0);
  EXPECT_NE(second.err.find("Kesto is already running!"), std::string::npos) << second.err;
  EXPECT_EQ(kill(first, 0), 0);  // the first copy still runs
  kill(first, SIGTERM);
  EXPECT_EQ(WaitForExit(first), 0);
}

TEST(ProgramTest, RegisterAndUnregisterEndTheProgram) {
  testing::ConfigFolder folder;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  pid_t registering = Start({"-REGISTER"});
  ASSERT_GT(registering, 0);
  EXPECT_EQ(WaitForExit(registering), 0);
  Registry::SetFolder(folder.Path() / "elsewhere");
  EXPECT_FALSE(IsAutomationServerRegistered());
  Registry::SetFolder({});
  EXPECT_TRUE(IsAutomationServerRegistered());

  pid_t unregistering = Start({"-unregister"});
  ASSERT_GT(unregistering, 0);
  EXPECT_EQ(WaitForExit(unregistering), 0);
  Registry::SetFolder(folder.Path() / "elsewhere");
  EXPECT_FALSE(IsAutomationServerRegistered());
  Registry::SetFolder({});
  EXPECT_FALSE(IsAutomationServerRegistered());
}

}  // namespace
}  // namespace kesto
