// The program itself, started the way an automation client starts it.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "app/AutomationRegistration.h"
#include "app/NamedEvent.h"
#include "app/tests/TestSupport.h"
#include "control/TelnetLogin.h"
#include "platform/Profile.h"
#include "platform/TcpSocket.h"
#include "platform/testing/WaitUntil.h"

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
  {
    TcpListener probe;
    int error = 0;
    ASSERT_TRUE(probe.Listen("127.0.0.1", 0, 1, &error));
    port = probe.Port();
  }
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

  // Off-screen the warning takes its default answer, Abort, and the second copy ends.
  pid_t second = Start({"-FORCESERVER"});
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitForExit(second), 0);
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
