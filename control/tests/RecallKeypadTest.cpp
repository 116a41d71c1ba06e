// The recall keypad on a socat pseudo-terminal pair: the test types keys at the far end, reads the
// display lines back and sees the reads and transfers reach a main window on the hub's own thread.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <vector>

#include "control/RecallKeyPanel.h"
#include "control/ZltCommands.h"
#include "control/ZltLink.h"
#include "control/ZltRequests.h"
#include "control/ZltThread.h"
#include "control/tests/ZltTestSupport.h"
#include "platform/MessageHub.h"
#include "platform/SerialPort.h"

namespace kesto {
namespace {

using testing::PtyPair;
using testing::ReadUntil;

class KeypadHost : public testing::RecordingHost {
public:
  ReceiverId GetMainWindow() override { return window; }
  void SetSuppressWarnings(bool on) override {
    std::lock_guard guard(lock);
    suppress.push_back(on);
  }
  ReceiverId window = 0;
  std::vector<bool> suppress;
};

// A message as the main window received it. Path and display are filled only when the message
// carries a read request, and comparison covers all four fields.
struct Heard {
  UINT message;
  intptr_t wParam;
  std::string path;
  bool display = false;
  bool operator==(const Heard&) const = default;
};

// GoogleTest finds this by name to print a failed comparison.
void PrintTo(const Heard& heard, std::ostream* out) { *out << heard.message << "(" << heard.wParam << ")"; }

// A display line is four lead bytes, the row as a byte value rather than a digit, and the text
// padded to 20 columns: "FB:1    MSG:123" has 15 characters and gets 5 spaces. The text must not
// exceed 20, since the unsigned subtraction would wrap. The padding also keeps "MSG:12" from
// matching inside "MSG:123".
std::string Line(int row, const std::string& text) {
  std::string line{char(0xFE), 'G', char(1), char(row)};
  return line + text + std::string(20 - text.size(), ' ');
}

class RecallKeypad : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(com1.Ready()) << "socat could not make the pseudo-terminals";
    SetMessageHub(&hub);
    host.window = hub.AddReceiver("main");
    host.messages = settings.Path().string() + "/";
    for (UINT number : {recallmsg::kReadNext, recallmsg::kReadPrevious, recallmsg::kMode, zltmsg::kRemoteRead,
                        zltmsg::kSelectChannel, zltmsg::kCommand, recallmsg::kChannelQuery, recallmsg::kChannelAction}) {
      // The handlers run on the hub's thread, not the test's, which is why Record takes the lock.
      hub.SetHandler(host.window, number, [this](Message& m) { return Record(m); });
    }
    settings.SetPort(1, "19200,n,8,1", com1.First());
    settings.SetZlt("Telnet Port", 0);
    settings.SetZlt("SerialPort", 1);
    settings.SetZlt("RecallKeys", 1);
    settings.SetZlt("RecallKeysComPort", 0);  // COM1
    settings.SetZlt("EnableTelnet", 0);
    endpoint.SetHost(&host);
    endpoint.ResetMessagePath(false);
    // The keypad loop is set for the class CZltThread, not for one link, so it goes in before the
    // link starts and TearDown has to take it out again for later tests.
    InstallRecallKeypad();
    ASSERT_TRUE(link.Start());
    std::string error;
    // The far end is opened once the link is running, and the greeting is read to its end so that
    // no test finds it among its own replies.
    ASSERT_TRUE(keypad.Open(com1.Second(), &error)) << error;
    keypad.Configure(SerialLineSettings{}, &error);
    // The greeting: both lines cleared, "Initializing...", the number, line 2 cleared again.
    ASSERT_NE(Read(Line(1, "FB:1    MSG:0") + Line(2, "")).find(Line(2, "Initializing...")), std::string::npos);
  }
  void TearDown() override {
    // The link is closed first, so that nothing is still using the keypad loop or the hub when
    // they go. The global hub pointer is cleared because the hub dies with the fixture.
    link.Close();
    CZltThread::SetKeypadLoop({});
    hub.Shutdown();
    SetMessageHub(nullptr);
  }

  LRESULT Record(Message& m) {
    std::lock_guard guard(lock);
    Heard heard{m.message, intptr_t(m.wParam), {}, false};
    // Get gives null for a message without a read request, leaving path empty and display false.
    if (auto* read = m.block.Get<ZltReadRequest>()) {
      heard.path = read->path;
      heard.display = read->display;
    }
    // Plays the part of a main window that has read a message: a request for 42 leaves 1042 as the
    // previous number, a value the test can recognise on the display.
    if (m.message == recallmsg::kReadNext || m.message == recallmsg::kReadPrevious)
      RecallKeyPanel::Instance().SetPreviousNumber(int32_t(m.wParam) + 1000);
    // Mode messages are answered but not noted, so they cannot disturb the expected sequences.
    if (m.message != recallmsg::kMode) heard_.push_back(heard);
    // A message missing from the table is answered with 1, which accepts it.
    auto answer = answers.find(m.message);
    return answer != answers.end() ? answer->second : 1;
  }
  std::vector<Heard> HeardSoFar() {
    std::lock_guard guard(lock);
    return heard_;
  }
  // Pass the last line the keys should produce as the end text; anything sent after it stays in
  // the line for the next read.
  std::string Type(const std::string& keys, const std::string& until) {
    keypad.Write(keys.data(), keys.size(), 5000);
    return Read(until);
  }
  std::string Read(const std::string& until) {
    return ReadUntil([&](char* buffer, size_t size) {
      // Zero and negative results both become -1, so ReadUntil sees a single value for a read that
      // brought nothing.
      long got = keypad.Read(buffer, size);
      return got > 0 ? got : -1L;
    }, until);
  }

  QueueMessageHub hub;  // its own thread, as the user-interface thread in the program
  testing::SettingsFolder settings;
  // Built from the settings folder's path, so it has to be declared after it.
  PtyPair com1{settings.Path(), "com1"};
  KeypadHost host;
  CZltCmdProcess endpoint;
  // Holds a reference to the endpoint, so it is declared later and destroyed earlier.
  ZltLink link{endpoint};
  SerialPort keypad;
  // Guards heard_ and answers, which the test thread and the hub's thread both use.
  std::mutex lock;
  std::vector<Heard> heard_;
  std::map<UINT, LRESULT> answers{{recallmsg::kMode, 0}, {recallmsg::kChannelQuery, 0}};
};

TEST_F(RecallKeypad, DigitsShowTheNumberAndHReadsAndAdvancesIt) {
  EXPECT_NE(Type("123", Line(1, "FB:1    MSG:123")).find(Line(1, "FB:1    MSG:12")), std::string::npos);
  // H reads message 123, its file name padded to eight digits, and then steps the number to 124.
  Type("H", Line(1, "FB:1    MSG:124"));
  const std::vector<Heard> heard = HeardSoFar();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back().message, zltmsg::kRemoteRead);
  EXPECT_EQ(heard.back().path, host.messages + "00000123.kst");
  EXPECT_TRUE(heard.back().display);
  // A digit after a read starts a new number; nine digits wrap to 0.
  Type("7", Line(1, "FB:1    MSG:7"));
  // J drops the 7 typed before it; otherwise the eight nines would make nine digits and wrap at
  // once.
  Type("J99999999", Line(1, "FB:1    MSG:99999999"));
  Type("9", Line(1, "FB:1    MSG:0"));
  std::lock_guard guard(host.lock);
  // The one read in this test turns warning suppression on and then off again.
  EXPECT_EQ(host.suppress, (std::vector<bool>{true, false}));
}

TEST_F(RecallKeypad, ReadsTakeThePreviousNumberAndARefusalShowsInvalidMessage) {
  // G asks for the read with 42, and the display then takes the previous number that Record set,
  // 1042.
  Type("42G", Line(1, "FB:1    MSG:1042"));
  {
    // Changed under the lock because Record looks up answers on the hub's thread.
    std::lock_guard guard(lock);
    answers[recallmsg::kReadPrevious] = 0;
  }
  EXPECT_NE(Type("5F", Line(2, "Invalid Message")).find(Line(2, "Invalid Message")), std::string::npos);
  // The next key clears the error; the number was not taken over.
  Type("C", Line(2, "") + Line(1, "FB:2    MSG:5"));
  // The second C goes back from channel 2 to channel 1 and keeps the number 5.
  Type("C", Line(1, "FB:1    MSG:5"));
  Type("B", Line(1, "FB:1    MSG:5"));
  const std::vector<Heard> heard = HeardSoFar();
  // The channel query after the first read is answered with 0, so no channel action follows it.
  // The refused read is followed by no query at all.
  const std::vector<Heard> expected{{recallmsg::kReadNext, 42, {}, false},
                                    {recallmsg::kChannelQuery, 0, {}, false},
                                    {recallmsg::kReadPrevious, 5, {}, false},
                                    {zltmsg::kSelectChannel, 2, {}, false},
                                    {zltmsg::kSelectChannel, 1, {}, false},
                                    {zltmsg::kCommand, zltmsg::kTransferCommand, {}, false}};
  // Only the end of the list is compared. The min keeps the start iterator inside the vector when
  // fewer messages arrived than expected.
  std::vector<Heard> tail(heard.end() - std::min(heard.size(), expected.size()), heard.end());
  EXPECT_EQ(tail, expected);
}

TEST_F(RecallKeypad, EAsksForChannelsThenActsAndSendsItsCommand) {
  {
    std::lock_guard guard(lock);
    // With 1 as the answer the query leads on to the channel action, which the default 0 would
    // prevent.
    answers[recallmsg::kChannelQuery] = 1;
  }
  // The 1 after E gives a display line to wait for; once it shows, E has been dealt with.
  Type("E1", Line(1, "FB:1    MSG:1"));
  const std::vector<Heard> heard = HeardSoFar();
  const std::vector<Heard> expected{{recallmsg::kChannelQuery, 0, {}, false},
                                    {recallmsg::kChannelAction, 0, {}, false},
                                    {zltmsg::kCommand, recallmsg::kCommand41147, {}, false}};
  // Checked first, because the next line steps back three elements from the end.
  ASSERT_GE(heard.size(), expected.size());
  EXPECT_EQ(std::vector<Heard>(heard.end() - 3, heard.end()), expected);
}

TEST_F(RecallKeypad, UnknownBytesAreIgnoredAndLogged) {
  Type("3z", "");
  // The result 34 shows that the ignored z neither cleared the number nor ended its entry.
  Type("4", Line(1, "FB:1    MSG:34"));
  EXPECT_TRUE(host.HasLogContaining("Recall keypad: key 0x7A ignored"));
}

}  // namespace
}  // namespace kesto
