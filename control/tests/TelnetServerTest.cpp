// The telnet server on 127.0.0.1 with a port the system picks: login, the one served session, the
// turned-away client, goodbye and UTF-16.
#include <gtest/gtest.h>

#include "control/TelnetLogin.h"
#include "control/TelnetServer.h"
#include "control/ZltLink.h"
#include "control/tests/ZltTestSupport.h"
#include "platform/TcpSocket.h"
#include "platform/testing/WaitUntil.h"

#include <atomic>
#include <thread>

namespace kesto {
namespace {

using testing::ReadUntil;
using testing::Wide;

class Telnet : public ::testing::Test {
protected:
  void SetUp() override {
    settings.SetZlt("Telnet Port", 0);
    endpoint.SetHost(&host);
    endpoint.SetHandler('V', [this](CZltCmdProcess&, const std::string& text, IZltSender*) {
      std::lock_guard guard(host.lock);
      handled.push_back(text);
      return 0;
    });
  }
  void StartServer() {
    ASSERT_TRUE(link.Open(4, false));
    ASSERT_NE(link.TelnetServer(), nullptr);
    port = link.TelnetServer()->Port();
    ASSERT_GT(port, 0);
  }
  TcpSocket Connect() {
    TcpSocket client;
    std::string error;
    EXPECT_TRUE(client.Connect("127.0.0.1", port, &error)) << error;
    return client;
  }
  static std::string Read(TcpSocket& client, const std::string& until) {
    return ReadUntil([&](char* buffer, size_t size) { return client.Receive(buffer, size); }, until);
  }
  static void Write(TcpSocket& client, const std::string& text) { client.Send(text.data(), text.size()); }
  // Logs in and reads everything up to the end of the login.
  void LogIn(TcpSocket& client) {
    Read(client, "User: ");
    Write(client, "op\r\n");
    Read(client, "Password: ");
    Write(client, "secret\r\n");
    EXPECT_EQ(Read(client, "\r\n"), "\r\n");
  }
  std::vector<std::string> Handled() {
    std::lock_guard guard(host.lock);
    return handled;
  }

  testing::SettingsFolder settings;
  testing::RecordingHost host;
  CZltCmdProcess endpoint;
  ZltLink link{endpoint};
  int port = 0;
  std::vector<std::string> handled;
  const std::string welcome = "Welcome to Velmar Quon Telnet server on " + HostName() + "\r\n\r\n";
};

TEST_F(Telnet, LoginIsRefusedThenAcceptedAndNothingReachesTheEndpointBefore) {
  ASSERT_TRUE(TelnetLogin::Set("op", "secret"));
  StartServer();
  TcpSocket client = Connect();
  EXPECT_EQ(Read(client, "User: "), welcome + "User: ");
  Write(client, "V\\1\\\\\r");
  EXPECT_EQ(Read(client, "Password: "), "Password: ");
  Write(client, "wrong\r\n");
  EXPECT_EQ(Read(client, "User: "), "Login incorrect\r\n\r\nUser: ");
  EXPECT_TRUE(host.HasLogContaining("Telnet login refused for V\\1\\\\ from 127.0.0.1"));
  EXPECT_FALSE(host.HasLogContaining("wrong"));
  Write(client, "op\r\nsecret\r\n");
  EXPECT_EQ(Read(client, "Password: "), "Password: ");
  EXPECT_EQ(Read(client, "\r\n"), "\r\n");
  EXPECT_TRUE(Handled().empty());
  Write(client, "V\\2\\\\\r");
  EXPECT_EQ(Read(client, "*\r\n"), "*\r\n");
  EXPECT_EQ(Handled(), std::vector<std::string>{"2\\\\"});
  EXPECT_TRUE(host.HasLog("ZltStatus/1:Telnet Session started with 127.0.0.1"));
}

TEST_F(Telnet, WithoutAPasswordEveryLoginIsRefusedAndThreeFailuresClose) {
  StartServer();
  TcpSocket client = Connect();
  Read(client, "User: ");
  Write(client, "op\r\nx\r\nop\r\nx\r\nop\r\nx\r\nV\\1\\\\\r");
  std::string rest = Read(client, "Goodbye ...");
  EXPECT_NE(rest.find("Goodbye ..."), std::string::npos) << rest;
  // The connection ends.
  EXPECT_EQ(Read(client, "never"), "");
  EXPECT_TRUE(host.HasLogContaining("Telnet login refused: no telnet password is set"));
  EXPECT_TRUE(Handled().empty());
}

TEST_F(Telnet, ACommandSplitOverTwoWritesRunsOnce) {
  ASSERT_TRUE(TelnetLogin::Set("op", "secret"));
  StartServer();
  TcpSocket client = Connect();
  LogIn(client);
  Write(client, "V\\5\\3\\1");
  Write(client, "\\1\\123\\1\\\\\r");
  EXPECT_EQ(Read(client, "*\r\n"), "*\r\n");
  EXPECT_EQ(Handled(), std::vector<std::string>{"5\\3\\1\\1\\123\\1\\\\"});
  Write(client, "K\\\\\r");
  EXPECT_EQ(Read(client, "\r\n"), "00004192\r\n");
}

TEST_F(Telnet, ASecondClientIsTurnedAwayWhileTheFirstWorks) {
  ASSERT_TRUE(TelnetLogin::Set("op", "secret"));
  StartServer();
  TcpSocket first = Connect();
  LogIn(first);
  TcpSocket second = Connect();
  const auto connected = std::chrono::steady_clock::now();
  EXPECT_EQ(Read(second, "\r\n\r\n"), "Velmar Quon Telnet server on " + HostName() + " already in use \r\n\r\n");
  Write(second, "V\\9\\\\\r");
  Write(first, "V\\1\\\\\r");
  EXPECT_EQ(Read(first, "*\r\n"), "*\r\n");
  // The turned-away client is closed by the server's timer, not at once.
  EXPECT_EQ(Read(second, "never"), "Goodbye ...");
  EXPECT_GE(std::chrono::steady_clock::now() - connected, std::chrono::milliseconds(1900));
  EXPECT_EQ(Handled(), std::vector<std::string>{"1\\\\"});
  Write(first, "V\\2\\\\\r");
  EXPECT_EQ(Read(first, "*\r\n"), "*\r\n");
}

// A client that connects and says nothing holds no one out: the next client is asked to log in at once
// and becomes the controller, and the silent one is closed when its login time is up.
TEST_F(Telnet, AClientThatNeverLogsInHoldsNoOneOutAndIsClosedAfterTheLoginTime) {
  ASSERT_TRUE(TelnetLogin::Set("op", "secret"));
  settings.SetZlt("Telnet Login Timeout", 1);
  StartServer();
  TcpSocket silent = Connect();
  const auto connected = std::chrono::steady_clock::now();
  EXPECT_EQ(Read(silent, "User: "), welcome + "User: ");
  TcpSocket controller = Connect();
  EXPECT_EQ(Read(controller, "User: "), welcome + "User: ");
  Write(controller, "op\r\n");
  EXPECT_EQ(Read(controller, "Password: "), "Password: ");
  Write(controller, "secret\r\n");
  EXPECT_EQ(Read(controller, "\r\n"), "\r\n");
  Write(controller, "V\\3\\\\\r");
  EXPECT_EQ(Read(controller, "*\r\n"), "*\r\n");
  EXPECT_EQ(Read(silent, "never"), "Goodbye ...");
  EXPECT_GE(std::chrono::steady_clock::now() - connected, std::chrono::milliseconds(900));
  EXPECT_TRUE(host.HasLogContaining("Telnet session with 127.0.0.1 closed: no login within 1 s"));
  EXPECT_TRUE(host.HasLog("ZltStatus/1:Telnet Session started with 127.0.0.1"));
  // The controller keeps the session; a client that comes now is turned away.
  TcpSocket late = Connect();
  EXPECT_NE(Read(late, "\r\n\r\n").find("already in use"), std::string::npos);
  Write(controller, "V\\4\\\\\r");
  EXPECT_EQ(Read(controller, "*\r\n"), "*\r\n");
  EXPECT_EQ(Handled(), (std::vector<std::string>{"3\\\\", "4\\\\"}));
}

// A client that reconnects each time it is closed at the login time, against a controller: the
// controller logs in at its first attempt, every time it comes.
TEST_F(Telnet, AReconnectingSilentClientNeverKeepsTheControllerOut) {
  ASSERT_TRUE(TelnetLogin::Set("op", "secret"));
  settings.SetZlt("Telnet Login Timeout", 1);
  StartServer();
  std::atomic<bool> stop{false};
  std::atomic<int> silentConnections{0};
  std::thread silent([&] {
    while (!stop) {
      TcpSocket client = Connect();
      ++silentConnections;
      Read(client, "never");  // until the server closes it (or the test ends)
    }
  });
  ASSERT_TRUE(testing::WaitUntil([&] { return silentConnections >= 1 && link.TelnetServer()->SessionCount() >= 1; }));
  for (int round = 0; round < 3; ++round) {
    TcpSocket controller = Connect();
    EXPECT_EQ(Read(controller, "User: "), welcome + "User: ") << "round " << round;
    Write(controller, "op\r\nsecret\r\n");
    EXPECT_EQ(Read(controller, "Password: "), "Password: ");
    EXPECT_EQ(Read(controller, "\r\n"), "\r\n") << "round " << round;
    Write(controller, "V\\" + std::to_string(round) + "\\\\\r");
    EXPECT_EQ(Read(controller, "*\r\n"), "*\r\n") << "round " << round;
    // The controller stays served past the silent client's next reconnection.
    const int seen = silentConnections;
    ASSERT_TRUE(testing::WaitUntil([&] { return silentConnections > seen; }, std::chrono::seconds(10)));
    Write(controller, "K\\\\\r");
    EXPECT_EQ(Read(controller, "\r\n"), "00004192\r\n") << "round " << round;
    // The controller goes; the server has let it go before the next one comes.
    controller.Close();
    ASSERT_TRUE(testing::WaitUntil([&] { return link.TelnetServer()->GetPeerAddress().empty(); }));
  }
  stop = true;
  link.Close();
  silent.join();
  EXPECT_EQ(Handled(), (std::vector<std::string>{"0\\\\", "1\\\\", "2\\\\"}));
}

// Two clients at their password at once: the first good password makes its client the controller and
// the other, logging in after it, is turned away.
TEST_F(Telnet, TheFirstClientToLogInIsTheControllerAndALaterLoginIsTurnedAway) {
  ASSERT_TRUE(TelnetLogin::Set("op", "secret"));
  StartServer();
  TcpSocket first = Connect();
  TcpSocket second = Connect();
  for (TcpSocket* client : {&first, &second}) {
    EXPECT_EQ(Read(*client, "User: "), welcome + "User: ");
    Write(*client, "op\r\n");
    EXPECT_EQ(Read(*client, "Password: "), "Password: ");
  }
  Write(second, "secret\r\n");
  EXPECT_EQ(Read(second, "\r\n"), "\r\n");
  Write(first, "secret\r\nV\\9\\\\\r");
  EXPECT_EQ(Read(first, "\r\n\r\n"), "Velmar Quon Telnet server on " + HostName() + " already in use \r\n\r\n");
  EXPECT_EQ(Read(first, "never"), "Goodbye ...");
  Write(second, "V\\1\\\\\r");
  EXPECT_EQ(Read(second, "*\r\n"), "*\r\n");
  EXPECT_EQ(Handled(), std::vector<std::string>{"1\\\\"});
}

// Each failed login makes the next check for the same address wait longer, also on a new connection;
// a good login clears the count.
TEST_F(Telnet, FailedLoginsSlowTheNextCheckOfTheSameAddress) {
  ASSERT_TRUE(TelnetLogin::Set("op", "secret"));
  StartServer();
  using Clock = std::chrono::steady_clock;
  {
    TcpSocket first = Connect();
    Read(first, "User: ");
    const auto sent = Clock::now();
    Write(first, "op\r\nguess\r\n");
    EXPECT_NE(Read(first, "Login incorrect\r\n\r\nUser: ").find("Login incorrect"), std::string::npos);
    EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(900));
  }
  EXPECT_TRUE(host.HasLogContaining("Telnet login refused for op from 127.0.0.1"));
  // The client reconnects: its second failure waits twice as long.
  TcpSocket second;
  for (int i = 0; i < 100 && !second.IsOpen(); ++i) {
    // The server removes the first session on its close; until then a new client is turned away.
    TcpSocket trial = Connect();
    std::string got = Read(trial, "User: ");
    if (got.find("User: ") != std::string::npos) second = std::move(trial);
  }
  ASSERT_TRUE(second.IsOpen());
  const auto sent = Clock::now();
  Write(second, "op\r\nguess again\r\n");
  EXPECT_NE(Read(second, "Login incorrect\r\n\r\nUser: ").find("Login incorrect"), std::string::npos);
  EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(1900));
  // The right password, once its wait is over, is accepted and ends the slowing.
  Write(second, "op\r\nsecret\r\n");
  EXPECT_NE(Read(second, "Password: \r\n").find("Password: \r\n"), std::string::npos);
  Write(second, "V\\4\\\\\r");
  EXPECT_EQ(Read(second, "*\r\n"), "*\r\n");
}

// A logged-in controller that stops reading its replies holds up no other sender: a reply from
// another thread returns at once, and once a megabyte waits for it the controller is closed.
TEST_F(Telnet, AControllerThatStopsReadingHoldsUpNoOne) {
  ASSERT_TRUE(TelnetLogin::Set("op", "secret"));
  const std::string big(64 * 1024, 'r');
  endpoint.SetHandler('Q', [&](CZltCmdProcess&, const std::string&, IZltSender* sender) {
    if (sender != nullptr) sender->Send(big.data(), int(big.size()), nullptr);
    return 0;
  });
  StartServer();
  TcpSocket client = Connect();
  LogIn(client);
  std::string commands;
  for (int i = 0; i < 200; ++i) commands += "Q\\\\\r";
  Write(client, commands);
  // The session goes once its unread replies pass a megabyte; no send waits for it meanwhile.
  testing::WaitUntil([&] { return host.HasLogContaining("takes none of its replies"); }, std::chrono::seconds(20));
  EXPECT_TRUE(host.HasLogContaining("Telnet session with 127.0.0.1 closed: it takes none of its replies"));
  const auto before = std::chrono::steady_clock::now();
  link.TelnetServer()->SendReply("00000000\r\n", 10);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
  testing::WaitUntil([&] { return link.TelnetServer()->SessionCount() == 0; }, std::chrono::seconds(10));
  EXPECT_EQ(link.TelnetServer()->SessionCount(), 0u);
}

TEST_F(Telnet, ClosingTheServerSaysGoodbye) {
  ASSERT_TRUE(TelnetLogin::Set("op", "secret"));
  StartServer();
  TcpSocket client = Connect();
  LogIn(client);
  link.Close();
  EXPECT_EQ(Read(client, "never"), "Goodbye ...");
  EXPECT_TRUE(host.HasLog("ZltStatus/1:Telnet Session ended with 127.0.0.1"));
}

TEST_F(Telnet, UnicodeIOSpeaksUtf16) {
  ASSERT_TRUE(TelnetLogin::Set("op", "secret"));
  endpoint.SetUnicodeIO(true);
  StartServer();
  TcpSocket client = Connect();
  EXPECT_EQ(Read(client, Wide("User: ")), Wide(welcome + "User: "));
  Write(client, Wide("op\r\nsecret\r\n"));
  Read(client, Wide("\r\n"));
  // Split inside a code unit.
  std::string command = Wide("V\\1\\\\\r");
  Write(client, command.substr(0, 3));
  Write(client, command.substr(3));
  EXPECT_EQ(Read(client, Wide("*\r\n")), Wide("*\r\n"));
  EXPECT_EQ(Handled(), std::vector<std::string>{"1\\\\"});
}

TEST_F(Telnet, ARefusedBindIsReported) {
  TcpListener taken;
  int error = 0;
  ASSERT_TRUE(taken.Listen("127.0.0.1", 0, 1, &error));
  settings.SetZlt("Telnet Port", DWORD(taken.Port()));
  EXPECT_FALSE(link.Open(4, false));
  EXPECT_EQ(link.TelnetServer(), nullptr);
}

}  // namespace
}  // namespace kesto
