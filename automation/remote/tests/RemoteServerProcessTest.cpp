// The program itself started as a server in a runtime folder of the test's own, and kesto-auto as a
// second process: it waits for the program, reads from it, and a connection that registered itself
// as the driving client ends the program when it goes.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <poll.h>

#include <filesystem>

#include "app/tests/TestSupport.h"
#include "automation/remote/AutomationClient.h"
#include "automation/remote/tests/KestoAutoRunner.h"
#include "platform/testing/WaitUntil.h"

namespace kesto {
namespace {

class RemoteServerProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_runtime = m_folder.Path() / "runtime";
    std::filesystem::create_directories(m_runtime);
    ::chmod(m_runtime.c_str(), 0700);
    if (const char* before = std::getenv("XDG_RUNTIME_DIR")) m_runtimeBefore = before;
    ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    ::unsetenv("KESTO_AUTOMATION_SOCKET");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string program = KESTO_PROGRAM;
    std::string server = "-forceserver";
    char* argv[] = {program.data(), server.data(), nullptr};
    ASSERT_EQ(posix_spawn(&m_program, program.c_str(), nullptr, nullptr, argv, environ), 0);
  }
  void TearDown() override {
    if (m_program > 0 && !m_ended) {
      ::kill(m_program, SIGTERM);
      if (!testing::WaitUntil([this] { return Ended(); }, std::chrono::seconds(30))) {
        ::kill(m_program, SIGKILL);
        ::waitpid(m_program, nullptr, 0);
      }
    }
    if (m_runtimeBefore.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", m_runtimeBefore.c_str(), 1);
  }
  bool Ended() {
    if (m_ended) return true;
    int status = 0;
    if (::waitpid(m_program, &status, WNOHANG) != m_program) return false;
    m_ended = true;
    return true;
  }
  static void Idle() { ::poll(nullptr, 0, 10); }

  testing::ConfigFolder m_folder;
  std::filesystem::path m_runtime;
  std::string m_runtimeBefore;
  pid_t m_program = -1;
  bool m_ended = false;
};

TEST_F(RemoteServerProcessTest, KestoAutoWaitsForTheServerAndTheDrivingConnectionEndsIt) {
  testing::KestoAutoRun ready({"wait-ready", "--timeout", "90"});
  ASSERT_EQ(ready.Wait(Idle, 120), 0) << ready.Error();
  EXPECT_EQ(ready.Output(), "ready\n");
  struct stat info {};
  ASSERT_EQ(::stat((m_runtime / "kesto" / "automation.sock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  testing::KestoAutoRun version({"get", "Version.VersionInfo"});
  ASSERT_EQ(version.Wait(Idle), 0) << version.Error();
  EXPECT_GT(version.Output().size(), 1u) << "the version text";
  testing::KestoAutoRun plain({"get", "Version"});
  ASSERT_EQ(plain.Wait(Idle), 0) << plain.Error();
  EXPECT_EQ(plain.Output(), version.Output()) << "the version object's default member is its text";

  // The connection that tells the program it drives it: its end closes the program.
  {
    auto client = remote::AutomationClient::Connect(remote::DefaultSocketPath());
    ASSERT_TRUE(client);
    ASSERT_EQ(client->SetAutomatedClient(), S_OK);
    EXPECT_FALSE(Ended());
  }
  EXPECT_TRUE(testing::WaitUntil([this] { return Ended(); }, std::chrono::seconds(30)))
      << "the program ends when its driving client goes";
}

}  // namespace
}  // namespace kesto
