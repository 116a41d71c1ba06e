// The link on serial lines: socat pseudo-terminal pairs stand in for the COM ports; the test talks
// to the far end of each pair.
#include <gtest/gtest.h>

#include "control/TelnetServer.h"
#include "control/ZltCommands.h"
#include "control/ZltLink.h"
#include "control/ZltThread.h"
#include "control/tests/ZltTestSupport.h"
#include "platform/SerialPort.h"

namespace kesto {
namespace {

using testing::PtyPair;
using testing::ReadUntil;

// Checks the command link on serial ports, from the text that configures a port to the replies on
// the line. The settings name pseudo-terminals as COM1 and COM2, and must do so before a port is
// opened; tests then open the link with a port value, start it from the settings, or build a
// single serial thread directly. Commands written at the far end reach the endpoint, whose handler
// notes the text, and the reply comes back on the same line. Closing the link frees the ports for
// the next user.
class SerialLink : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(com1.Ready() && com2.Ready()) << "socat could not make the pseudo-terminals";
    settings.SetPort(1, "9600,n,8,1", com1.First());
    settings.SetPort(2, "19200,e,7,2,x", com2.First());
    settings.SetZlt("Telnet Port", 0);
    endpoint.SetHost(&host);
    endpoint.SetHandler('V', [this](CZltCmdProcess&, const std::string& text, IZltSender*) {
      // The handler is called while the test thread is waiting for the reply, so the list is
      // filled under a lock.
      std::lock_guard guard(host.lock);
      handled.push_back(text);
      // A result of 0 is what the line sees as "*" and CR LF.
      return 0;
    });
  }
  // The far end of a pair, opened as a controller would.
  std::unique_ptr<SerialPort> Controller(const PtyPair& pair) {
    auto port = std::make_unique<SerialPort>();
    std::string error;
    // EXPECT and not ASSERT, because GoogleTest's fatal checks return without a value and this
    // function has to return the port.
    EXPECT_TRUE(port->Open(pair.Second(), &error)) << error;
    port->Configure(SerialLineSettings{}, &error);
    return port;
  }
  // Sends the command as given, so the caller supplies the closing CR, and returns what arrives up
  // to the wanted end text.
  static std::string Ask(SerialPort& port, const std::string& command, const std::string& until) {
    port.Write(command.data(), command.size(), 5000);
    return ReadUntil([&](char* buffer, size_t size) {
      long got = port.Read(buffer, size);
      return got > 0 ? got : -1L;
    }, until);
  }

  testing::SettingsFolder settings;
  // Both pairs are created inside the settings folder, so the folder has to be declared before
  // them.
  PtyPair com1{settings.Path(), "com1"};
  PtyPair com2{settings.Path(), "com2"};
  testing::RecordingHost host;
  CZltCmdProcess endpoint;
  // Refers to the endpoint and so must be declared after it, to be destroyed first.
  ZltLink link{endpoint};
  std::vector<std::string> handled;
};

TEST_F(SerialLink, CommandsOnTheLineAreAnsweredOnIt) {
  ASSERT_TRUE(link.Open(1, false));
  EXPECT_EQ(endpoint.GetLinkStatusText(), "Zlt-1");
  auto controller = Controller(com1);
  EXPECT_EQ(Ask(*controller, "V\\1\\", ""), "");
  EXPECT_EQ(Ask(*controller, "\\\r", "*\r\n"), "*\r\n");
  // Without the two closing backslashes the command is answered with 00004190 and never reaches
  // the handler, which is why handled still has one entry.
  EXPECT_EQ(Ask(*controller, "V\\1\r", "\r\n"), "00004190\r\n");
  EXPECT_EQ(handled, std::vector<std::string>{"1\\\\"});
  // The text kept for repeating has one CR LF more than the reply that was sent, as the comparison
  // with lastSent below shows.
  EXPECT_EQ(link.GetLastTransmission(), "00004190\r\n\r\n");
  CZltCmdProcess::Diagnostics diagnostics = endpoint.GetDiagnostics();
  EXPECT_EQ(diagnostics.lastReceived, "V\\1");
  EXPECT_EQ(diagnostics.lastSent, "00004190\r\n");
  // Parity and stop bits are logged as codes, not as written in the settings: n gives 0 and one
  // stop bit gives 0.
  EXPECT_TRUE(host.HasLogContaining("Comm port 1 initialized: baud=9600, parity=0, size=8, stopbits=0"));
  link.Close();
  EXPECT_FALSE(link.HasSerialThread(0));
}

TEST_F(SerialLink, QRepeatsTheLastTextOfItsOwnLine) {
  // The port passed on here tells the endpoint which line's last text to repeat.
  endpoint.SetHandler('Q', [](CZltCmdProcess& e, const std::string&, IZltSender* port) {
    return RepeatLastTransmission(e, port);
  });
  // The value 3 opens both ports, each with its own serial thread.
  ASSERT_TRUE(link.Open(3, false));
  auto first = Controller(com1);
  auto second = Controller(com2);
  EXPECT_EQ(Ask(*first, "V\\1\\\\\r", "*\r\n"), "*\r\n");
  // This test sets no handler for K, and the line gets 00004192. That leaves the two lines with
  // different last texts.
  EXPECT_EQ(Ask(*second, "K\\1\\\\\r", "\r\n"), "00004192\r\n");
  // The first line gets its own last text, not the second line's, one more CR LF each time.
  EXPECT_EQ(Ask(*first, "Q\\\\\r", "*\r\n\r\n"), "*\r\n\r\n");
  // What a repeat sends becomes the new last text, so "*" comes back with two CR LF pairs the
  // first time and three the second.
  EXPECT_EQ(Ask(*first, "Q\\\\\r", "*\r\n\r\n\r\n"), "*\r\n\r\n\r\n");
  // Two pairs here, not four: the repeats on the first line did not touch the second line's text.
  EXPECT_EQ(Ask(*second, "Q\\\\\r", "00004192\r\n\r\n"), "00004192\r\n\r\n");
  // Without a reply port (automation) there is no line to repeat on.
  EXPECT_EQ(endpoint.ZltCommand("Q\\\\"), 0x4191);
}

TEST_F(SerialLink, UnicodeLinesAreAnsweredInUtf16) {
  endpoint.SetUnicodeIO(true);
  ASSERT_TRUE(link.Open(1, false));
  auto controller = Controller(com1);
  // Command and reply are both two bytes per character, the closing CR included, so "*" with CR LF
  // takes six bytes.
  EXPECT_EQ(Ask(*controller, testing::Wide("V\\2\\\\\r"), testing::Wide("*\r\n")), testing::Wide("*\r\n"));
}

TEST_F(SerialLink, TheLineTakesThePortsText) {
  // A port text as stored in the settings, and the line settings it must lead to.
  struct Row {
    const char* text;
    SerialLineSettings expected;
  };
  // A pseudo-terminal keeps speed, stop bits and flow control as set, but always runs 8 data bits
  // without parity; those two are checked on the settings the port was given.
  const Row rows[] = {
      {"9600,n,8,1", {9600, 8, 'n', 1, ' '}},
      {"19200,e,7,2,x", {19200, 7, 'e', 2, 'x'}},
      {"38400,o,8,1,p", {38400, 8, 'o', 1, 'p'}},
      {"4800,M,8,1", {4800, 8, 'm', 1, ' '}},
      {"2400,s,7,1.5", {2400, 7, 's', 2, ' '}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Stored before the thread is built, since the thread takes its port settings from here.
    settings.SetPort(1, row.text, com1.First());
    // Built without a ZltLink to look at the port itself. It goes out of scope at the end of each
    // turn, before the next row opens the same port.
    CZltThread thread(1, 0, endpoint);
    ASSERT_TRUE(thread.IsOpen()) << thread.GetTraceText();
    SerialLineSettings line;
    // Speed, stop bits and flow control are read back from the open port, so they show what really
    // took effect.
    ASSERT_TRUE(thread.Port().ReadSettings(&line));
    EXPECT_EQ(line.baud, row.expected.baud);
    EXPECT_EQ(line.stopBits, row.expected.stopBits);
    EXPECT_EQ(line.flow, row.expected.flow);
    const ZltPortSettings& given = thread.GetPortSettings();
    EXPECT_EQ(given.dataBits, row.expected.dataBits);
    // The parity code indexes this string: 0 is n, 1 is o, 2 is e, 3 is m and 4 is s. The row with
    // a capital M expects a small m, so case does not matter in the port text.
    EXPECT_EQ("noems"[given.parityCode], row.expected.parity);
  }
  EXPECT_TRUE(host.HasLog("ZltStatus/1:COM1: 1.5 stop bits are sent as 2"));
  // A parity letter that is none of n, o, e, m, s is refused.
  settings.SetPort(1, "9600,q,8,1", com1.First());
  ZltPortSettings refused;
  // The bad text is refused twice, here when it is parsed and below when a thread built on it
  // stays closed.
  EXPECT_FALSE(ZltLink::GetPortSettings(1, &refused));
  CZltThread thread(1, 0, endpoint);
  EXPECT_FALSE(thread.IsOpen());
}

TEST_F(SerialLink, SerialPortValuesGiveTheirStatusTexts) {
  // The settings Start reads, followed by what must exist afterwards.
  struct Row {
    const char* name;
    DWORD serialPort;
    DWORD recallKeys;
    DWORD recallPort;
    DWORD telnet;
    bool com2Present;
    bool connected;
    const char* status;
    // These are thread slots, not COM numbers: with SerialPort 2 alone, COM2 runs in the first
    // slot. The second slot is filled only when both ports are open.
    bool first, second, server;
  };
  // A missing second port fails the start when both are wanted, but with telnet enabled the link
  // still connects, on telnet alone. The value 4 starts the telnet server even though EnableTelnet
  // is 0.
  const Row rows[] = {
      {"none", 0, 0, 1, 0, true, false, "", false, false, false},
      {"first", 1, 0, 1, 0, true, true, "Zlt-1", true, false, false},
      {"second", 2, 0, 1, 0, true, true, "Zlt-2", true, false, false},
      {"second with the keypad on the first", 2, 1, 0, 0, true, true, "Zlt-1", true, false, false},
      {"both", 3, 0, 1, 0, true, true, "Zlt-D", true, true, false},
      {"both, second missing", 3, 0, 1, 0, false, false, "No such port or directory", false, false, false},
      {"both, second missing, telnet", 3, 0, 1, 1, false, true, "Zlt-D", false, false, true},
      {"telnet only without telnet", 4, 0, 1, 0, true, true, "Zlt-T", false, false, true},
      {"no port with telnet", 0, 0, 1, 1, true, true, "Zlt-T", false, false, true},
      {"first with telnet", 1, 0, 1, 1, true, true, "Zlt-D", true, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The missing case names a path that does not exist in the settings folder, so opening it
    // fails.
    settings.SetPort(2, "19200,e,7,2,x", row.com2Present ? com2.First() : (settings.Path() / "missing").string());
    settings.SetZlt("SerialPort", row.serialPort);
    settings.SetZlt("RecallKeys", row.recallKeys);
    settings.SetZlt("RecallKeysComPort", row.recallPort);
    settings.SetZlt("EnableTelnet", row.telnet);
    settings.SetZlt("MachineCode", 100);
    EXPECT_EQ(link.Start(), row.connected);
    EXPECT_EQ(endpoint.IsConnected(), row.connected);
    EXPECT_EQ(endpoint.GetLinkStatusText(), row.status);
    EXPECT_EQ(link.HasSerialThread(0), row.first);
    EXPECT_EQ(link.HasSerialThread(1), row.second);
    EXPECT_EQ(link.TelnetServer() != nullptr, row.server);
    // A machine code out of range is not taken at start-up.
    EXPECT_EQ(endpoint.GetMachineNumber(), -1);
    // Frees the ports, which the next row opens again through the same link.
    link.Close();
    // The endpoint lives through all rows. Without this, a row that sets no status could pass or
    // fail on the text of the row before.
    endpoint.SetLinkStatusText("");
  }
}

TEST_F(SerialLink, BothPortsWithOneMissingLeaveTheOtherFree) {
  settings.SetPort(2, "9600,n,8,1", (settings.Path() / "missing").string());
  // One port that cannot be opened fails the whole call, even though COM1 is there.
  EXPECT_FALSE(link.Open(3, false));
  EXPECT_EQ(endpoint.GetLinkStatusText(), "No such port or directory");
  // COM1 was closed again: it can be opened at once.
  SerialPort again;
  std::string error;
  EXPECT_TRUE(again.Open(com1.First(), &error)) << error;
}

TEST_F(SerialLink, ABadPortValueWithoutTelnetOpensNothing) {
  // The value 7 selects no port and no telnet server. The refused value is quoted in the
  // diagnostic text.
  EXPECT_FALSE(link.Open(7, false));
  EXPECT_EQ(link.GetDiagnosticText(), "Comm port not specified correctly <7>. Initialization failed.\n");
  EXPECT_FALSE(endpoint.IsConnected());
}

}  // namespace
}  // namespace kesto
