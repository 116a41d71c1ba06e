// The running program's automation server: an outside client takes the application object and ends
// the program with Shutdown, a client that tells the program it drives it and then exits closes it,
// and the menu items of plug-ins run through the plug-in command range.

#include <QApplication>
#include <QEventLoop>

#include <sys/wait.h>

#include <chrono>

#include "app/KestoServer.h"
#include "app/tests/AutomationTestClient.h"
#include "app/tests/RunningProgram.h"

namespace kesto::testing {
namespace {

class AutomationServerProgramTest : public RunningProgramTest {
protected:
  void StartServer(const std::string& name) {
    StartProgram(name);
    m_socketPath = (m_folder.Path() / "run" / "automation.sock").string();
    ASSERT_TRUE(m_app->StartAutomationServer(m_socketPath));
  }
  // Runs the program's events until the condition holds (false after ten seconds).
  bool RunUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
  }
  std::string m_socketPath;
};

TEST_F(AutomationServerProgramTest, AClientTakesTheApplicationAndShutsTheProgramDown) {
  StartServer("automation-shutdown");
  MainWindow* main = m_shell->GetMainWindow();
  AutomationTestClient client(m_socketPath);
  ASSERT_TRUE(client.Connected());
  std::optional<AutomationFrame> root = client.Request(frame::kCreateRoot);
  ASSERT_TRUE(root);
  EXPECT_EQ(AutomationTestClient::Result(*root), S_OK);
  EXPECT_NE(AutomationTestClient::Value(*root), 0u) << "the root object's handle";
  EXPECT_NE(m_app->GetServer(), nullptr) << "the application knows the server that handed it out";

  std::optional<AutomationFrame> shutdown = client.Request(frame::kShutdown);
  ASSERT_TRUE(shutdown);
  EXPECT_EQ(AutomationTestClient::Result(*shutdown), S_OK);
  EXPECT_FALSE(m_app->IsAutomationUI());
  EXPECT_TRUE(RunUntil([main] { return !main->isVisible(); })) << "Shutdown closes the main window";
}

TEST_F(AutomationServerProgramTest, AClientThatExitsWithoutShutdownClosesTheProgram) {
  StartServer("automation-client-gone");
  MainWindow* main = m_shell->GetMainWindow();
  int end[2];
  ASSERT_EQ(::pipe(end), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(end[1]);
    char byte;
    [[maybe_unused]] ssize_t n = ::read(end[0], &byte, 1);
    ::_exit(0);
  }
  ::close(end[0]);
  AutomationTestClient client(m_socketPath);
  std::vector<uint8_t> pid;
  PutU32(pid, uint32_t(child));
  std::optional<AutomationFrame> set = client.Request(frame::kSetClient, pid);
  ASSERT_TRUE(set);
  EXPECT_EQ(AutomationTestClient::Result(*set), S_OK);
  EXPECT_EQ(m_app->GetAutomatedClient(), child);

  // A second client is ignored: the first stays watched.
  std::vector<uint8_t> self;
  PutU32(self, 0);
  std::optional<AutomationFrame> second = client.Request(frame::kSetClient, self);
  ASSERT_TRUE(second);
  EXPECT_EQ(AutomationTestClient::Value(*second), uint32_t(child));
  // A process that is not running is refused.
  std::vector<uint8_t> none;
  PutU32(none, 0x7FFFFFF0u);
  EXPECT_EQ(AutomationTestClient::Result(*client.Request(frame::kSetClient, none)), E_INVALIDARG);

  EXPECT_TRUE(main->isVisible());
  ::close(end[1]);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(RunUntil([main] { return !main->isVisible(); })) << "the client's end closes the program";
}

}  // namespace
}  // namespace kesto::testing
