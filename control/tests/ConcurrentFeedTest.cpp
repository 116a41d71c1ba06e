// Serial, telnet and the hub's own thread feed the one endpoint at once. The handler asks the hub
// for an answer while it holds the endpoint lock, so a hub thread that waited on the lock blindly
// would never let it finish.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "control/TelnetLogin.h"
#include "control/TelnetServer.h"
#include "control/ZltLink.h"
#include "control/tests/ZltTestSupport.h"
#include "platform/MessageHub.h"
#include "platform/SerialPort.h"
#include "platform/TcpSocket.h"

namespace kesto {
namespace {

constexpr int kCommands = 100;
constexpr UINT kAsk = 0x7000;

// Resumes the search behind each match, so matches do not overlap. The part must not be empty: an
// empty one would match at the same place forever.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TEST(ConcurrentFeed, SerialTelnetAndTheHubThreadRunTogether) {
  testing::SettingsFolder settings;
  testing::PtyPair com1(settings.Path(), "com1");
  ASSERT_TRUE(com1.Ready());
  settings.SetPort(1, "115200,n,8,1", com1.First());
  // Port 0 lets the system choose a free port; the number actually in use is read from the server
  // once the link is open.
  settings.SetZlt("Telnet Port", 0);
  ASSERT_TRUE(TelnetLogin::Set("op", "secret"));

  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  ReceiverId frame = hub.AddReceiver("frame");
  hub.SetHandler(frame, kAsk, [](Message&) { return LRESULT(1); });

  CZltCmdProcess endpoint;
  ZltLink link(endpoint);
  std::atomic<int> runs{0};
  // Runs on whichever thread feeds the command, hence the atomic counter. It answers 0 only if the
  // hub's handler returned 1, so a failed round trip shows up as an error code.
  endpoint.SetHandler('V', [&](CZltCmdProcess&, const std::string&, IZltSender*) {
    ++runs;
    return SendMessage(frame, kAsk, 0, 0) == 1 ? 0 : 0x4191;
  });
  ASSERT_TRUE(link.Open(1, true));
  const int port = link.TelnetServer()->Port();

  std::string serialReplies, telnetReplies;
  std::thread serial([&] {
    SerialPort controller;
    std::string error;
    ASSERT_TRUE(controller.Open(com1.Second(), &error)) << error;
    controller.Configure(SerialLineSettings{115200, 8, 'n', 1, ' '}, &error);
    for (int i = 0; i < kCommands; ++i) {
      std::string command = "V\\" + std::to_string(i) + "\\\\\r";
      controller.Write(command.data(), command.size(), 5000);
    }
    // Replies arrive in pieces, so they are collected and the whole text is counted again after
    // each read; an ending split between two reads is still found.
    testing::WaitUntil([&] {
      char buffer[4096];
      long got = controller.Read(buffer, sizeof buffer);
      if (got > 0) serialReplies.append(buffer, size_t(got));
      return Count(serialReplies, "*\r\n") >= size_t(kCommands);
    });
  });
  std::thread telnet([&] {
    TcpSocket client;
    std::string error;
    ASSERT_TRUE(client.Connect("127.0.0.1", port, &error)) << error;
    std::string login = "op\r\nsecret\r\n";
    client.Send(login.data(), login.size());
    testing::ReadUntil([&](char* buffer, size_t size) { return client.Receive(buffer, size); }, "Password: \r\n");
    for (int i = 0; i < kCommands; ++i) {
      std::string command = "V\\" + std::to_string(i) + "\\\\\r";
      client.Send(command.data(), command.size());
    }
    std::string got;
    testing::WaitUntil([&] {
      char buffer[4096];
      long count = client.Receive(buffer, sizeof buffer);
      if (count > 0) got.append(buffer, size_t(count));
      // A count of 0 also ends the wait; the check after the join then reports the missing
      // replies.
      return Count(got, "*\r\n") >= size_t(kCommands) || count == 0;
    });
    telnetReplies = got;
  });
  // The hub's thread runs commands of its own meanwhile, as the automation member does.
  std::atomic<bool> done{false};
  // The joins need a thread of their own: if the hub's thread blocked in them, it would stop
  // pumping and the handlers would wait for their answers without end.
  std::thread watch([&] {
    serial.join();
    telnet.join();
    done = true;
  });
  int own = 0;
  while (!done) {
    EXPECT_EQ(endpoint.ExecuteCommand("V\\own\\\\", nullptr, true), 0);
    ++own;
    hub.PumpMessages();
  }
  watch.join();
  EXPECT_EQ(Count(serialReplies, "*\r\n"), size_t(kCommands));
  EXPECT_EQ(Count(telnetReplies, "*\r\n"), size_t(kCommands));
  // Every command must have run exactly once, whatever its source: with 7 own commands the total
  // is 100 + 100 + 7 = 207.
  EXPECT_EQ(runs.load(), 2 * kCommands + own);
  link.Close();
  // The hub is a local object, so the global pointer is cleared before it is destroyed.
  SetMessageHub(nullptr);
}

}  // namespace
}  // namespace kesto
