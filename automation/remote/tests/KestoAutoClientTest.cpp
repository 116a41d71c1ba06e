// kesto-auto on its own: its help names every command with an example, and a program that takes the
// connection but never answers does not hold the caller past the time-out.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "app/tests/TestSupport.h"
#include "automation/remote/tests/KestoAutoRunner.h"

using namespace std::chrono_literals;

namespace kesto {
namespace {

void Idle() { std::this_thread::sleep_for(5ms); }

TEST(KestoAutoClientTest, HelpListsEveryCommandWithAnExample) {
  testing::KestoAutoRun help({"--help"});
  ASSERT_EQ(help.Wait(Idle), 0) << help.Error();
  const std::string& text = help.Output();
  for (const char* command : {"run", "get", "call", "set", "read", "take", "erase", "field", "wait-ready", "events"}) {
    EXPECT_NE(text.find("\n  " + std::string(command) + " "), std::string::npos) << command;
    EXPECT_NE(text.find("kesto-auto " + std::string(command)), std::string::npos) << "no example of " << command;
  }
  EXPECT_NE(text.find("--timeout SECONDS"), std::string::npos);
  EXPECT_NE(text.find("default 10"), std::string::npos);
}

TEST(KestoAutoClientTest, AProgramThatNeverAnswersEndsTheRequestAtTheTimeOut) {
  // A socket that takes connections into its backlog and never says a word: a program that hangs.
  testing::ConfigFolder folder;
  const std::string path = (folder.Path() / "silent.sock").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  for (const char* command : {"get", "read"}) {
    const auto start = std::chrono::steady_clock::now();
    testing::KestoAutoRun stuck({"--socket", path, "--timeout", "1", command, command[0] == 'g' ? "Version" : "1"});
    ASSERT_TRUE(stuck.Started());
    EXPECT_EQ(stuck.Wait(Idle, 30), 4) << command;
    EXPECT_NE(stuck.Error().find("no answer from the program within 1 s"), std::string::npos) << stuck.Error();
    EXPECT_LT(std::chrono::steady_clock::now() - start, testing::ScaledBound(std::chrono::milliseconds(5000)))
        << command;
  }
  ::close(listener);
}

}  // namespace
}  // namespace kesto
