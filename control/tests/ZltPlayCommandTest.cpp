// V and Y against a main window that records what reaches it: the blocks, the "*" and the result
// lines with their checksums; refusals send nothing to the main window.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "control/ZltCommands.h"
#include "control/ZltRequests.h"
#include "control/tests/ZltTestSupport.h"
#include "platform/MessageHub.h"

namespace kesto {
namespace {

using testing::CollectingSender;
using testing::RecordingHost;

// A result line as a controller checks it: the signed byte sum modulo 256 in two hex digits, CR LF.
std::string WithChecksum(const std::string& line) {
  // Worked through for "*V\5\\": the bytes 42, 86, 92, 53, 92 and 92 add up to 457, and 457 & 0xFF
  // is 201, so the digits are "c9".
  int sum = 0;
  // The cast fixes the sign on platforms where plain char is unsigned. Bytes from 0x80 up then
  // count as negative, which the mask evens out.
  for (char c : line) sum += static_cast<signed char>(c);
  char digits[4];
  std::snprintf(digits, sizeof digits, "%02x", unsigned(sum & 0xFF));
  return line + digits + "\r\n";
}

// One record serves for every kind of message. Record fills only what the block at hand offers, so
// the other fields keep the defaults given here.
struct Seen {
  UINT message = 0;
  intptr_t wParam = 0;
  intptr_t lParam = 0;
  std::string text;  // path, digits or macro text
  int32_t channel = 0;
  bool display = false;
  std::string fieldData;
  std::u16string wideFieldData;
  std::vector<int32_t> values;
};

class MainWindowHost : public RecordingHost {
public:
  ReceiverId GetMainWindow() override { return window; }
  bool HasCanvasView() override { return true; }
  bool HasChannelManager() override { return true; }
  std::optional<Channel> GetChannel(int32_t number) override {
    // Number 0 stands for the current channel and is resolved before the lookup. A number outside
    // the map gives no channel, which is how the tests provoke 0x41C5 with V\6\7.
    if (number == 0) number = current;
    auto found = channels.find(number);
    if (found == channels.end()) return std::nullopt;
    return found->second;
  }
  int32_t GetCurrentChannel() override { return current; }
  // The map is sorted, so its last key is the highest channel: 2 with the default pair, -1 when
  // there are none.
  int32_t GetHighestChannel() override { return channels.empty() ? -1 : channels.rbegin()->first; }
  // Returns at once and only counts, so a test can tell whether a command waited without playing
  // anything.
  bool WaitUntilPlayed(int32_t) override {
    ++waits;
    return true;
  }
  ReceiverId window = 0;
  int32_t current = 1;
  std::map<int32_t, Channel> channels{{1, {}}, {2, {}}};
  int waits = 0;
};

class PlayCommands : public ::testing::Test {
protected:
  // The hub is made current first and the main window becomes a receiver in it. The host gets its
  // window and messages folder before the endpoint is attached to it and its path is reset. The
  // folder ends in "/" because file names are appended directly.
  void SetUp() override {
    SetMessageHub(&hub);
    host.window = hub.AddReceiver("main");
    host.messages = folder.Path().string() + "/";
    // Only the numbers listed here reach Record. A new command that sends another number must be
    // added, or its message will not show up in received.
    for (UINT number : {zltmsg::kChannelPlay, zltmsg::kRemoteRead, zltmsg::kValidatePair, zltmsg::kCutEffect,
                        zltmsg::kReadByNumber, zltmsg::kPostedPlay, zltmsg::kSelectChannel, zltmsg::kChannelKey,
                        zltmsg::kTimingValue, zltmsg::kChannelManagerOp, zltmsg::kLoadOrSave, zltmsg::kRemoteBusy,
                        zltmsg::kChannelStep, zltmsg::kCommand}) {
      hub.SetHandler(host.window, number, [this](Message& m) { return Record(m); });
    }
    endpoint.SetHost(&host);
    endpoint.SetLink(&sender);
    endpoint.ResetMessagePath(false);
    InstallZltPlayCommands(endpoint);
    // Validation and timing values answer 0 for "taken".
    answers = {{zltmsg::kValidatePair, 0}, {zltmsg::kTimingValue, 0}};
  }
  // The hub is a member of the fixture, so the global pointer to it has to go before the fixture
  // is destroyed.
  void TearDown() override { SetMessageHub(nullptr); }

  // Tries the typed blocks one after the other, copies what the tests look at, and returns the
  // answer set for the message number, or 1. The copy is needed because the tests look at it after
  // the command has returned and the sender's data may be gone.
  LRESULT Record(Message& m) {
    Seen seen;
    seen.message = m.message;
    seen.wParam = intptr_t(m.wParam);
    seen.lParam = intptr_t(m.lParam);
    if (auto* read = m.block.Get<ZltReadRequest>()) {
      seen.text = read->path;
      seen.channel = read->channel;
      seen.display = read->display;
      seen.fieldData = read->fieldData;
      seen.wideFieldData = read->wideFieldData;
      seen.values = {read->subCommand};
    } else if (auto* number = m.block.Get<ReadRequest>()) {
      // A request without a text is recorded as an empty string, the same as an empty text.
      seen.text = number->text ? *number->text : std::string();
      seen.channel = number->channel;
    } else if (auto* effect = m.block.Get<CutEffectBlock>()) {
      seen.values.assign(std::begin(effect->values), std::end(effect->values));
    } else if (auto* posted = m.block.Get<PlayRequest>()) {
      seen.channel = posted->channel;
    } else if (m.message == zltmsg::kChannelPlay) {
      // This message brings its request as an address in lParam instead of a typed block, so it is
      // recognised by number after the block types have failed to match.
      seen.channel = reinterpret_cast<PlayRequest*>(m.lParam)->channel;
    }
    seen.message = m.message;
    received.push_back(seen);
    auto answer = answers.find(m.message);
    // 1 means success for reads and plays, while validation and timing messages use 0 for it,
    // hence their entries in SetUp.
    return answer != answers.end() ? answer->second : 1;
  }
  std::vector<UINT> Numbers() const {
    std::vector<UINT> numbers;
    for (const Seen& seen : received) numbers.push_back(seen.message);
    return numbers;
  }

  // Posted messages wait until the caller pumps. No test here does, so a posted play stays out of
  // received.
  QueueMessageHub hub{QueueMessageHub::Mode::CallerPumps};
  testing::SettingsFolder folder;
  MainWindowHost host;
  CollectingSender sender;
  // Declared after the host and the sender, whose addresses it holds, so it is destroyed before
  // them.
  CZltCmdProcess endpoint;
  std::vector<Seen> received;
  std::map<UINT, LRESULT> answers;
};

TEST_F(PlayCommands, VTextsAnswerAndReachTheMainWindow) {
  const std::string ack = "*\r\n";
  // The replies come in three shapes: "*" followed by a checksummed result line, "*" alone, or a
  // refusal. Most refusals are eight bare hex digits, but the display value 2 in V\5\3 gives a
  // checksummed line without a "*" in front.
  struct Case {
    std::string command;
    std::vector<std::string> replies;
    std::vector<UINT> messages;
  } cases[] = {
      {"V\\0\\\\", {ack, WithChecksum("*V\\00\\\\")}, {}},
      {"V\\5\\3\\1\\1\\123\\1\\\\", {ack, WithChecksum("*V\\5\\\\")}, {zltmsg::kRemoteRead}},
      {"V\\5\\3\\3\\1\\123\\1\\\\", {"000041c2\r\n"}, {}},
      {"V\\5\\3\\1\\9\\123\\1\\\\", {"000041c5\r\n"}, {}},
      {"V\\5\\3\\1\\1\\\\1\\\\", {"0000200c\r\n"}, {}},
      {"V\\5\\3\\1\\1\\../../x\\1\\\\", {"0000200c\r\n"}, {}},
      {"V\\5\\3\\1\\1\\123\\2\\\\", {WithChecksum("V\\5\\000041d0\\\\")}, {}},
      {"V\\5\\7\\1\\\\", {"00004192\r\n"}, {}},
      {"V\\3\\1\\\\", {"00004192\r\n"}, {}},
      {"V\\8\\1\\\\", {"00004192\r\n"}, {}},
      {"V\\\\", {"00004191\r\n"}, {}},
      {"V\\6\\1\\1\\\\", {ack, WithChecksum("*V\\01\\\\")}, {zltmsg::kChannelPlay}},
      {"V\\6\\7\\\\", {"000041c5\r\n"}, {}},
      {"V\\1\\A\\7\\0\\1\\0\\0\\0\\\\", {ack, WithChecksum("*V\\01\\\\")}, {zltmsg::kCutEffect}},
      {"V\\2\\Q\\7\\\\", {"00004191\r\n"}, {}},
      {"V\\7\\B\\2\\\\", {ack, WithChecksum("*V\\7\\\\")}, {zltmsg::kValidatePair}},
      {"V\\7\\B\\\\", {"000041c5\r\n"}, {}},
      {"V\\7\\T\\T\\01:02:03:04\\\\", {ack, WithChecksum("*V\\7\\\\")}, {zltmsg::kTimingValue}},
      {"V\\7\\T\\T\\01:02\\\\", {"00004191\r\n"}, {}},
      {"V\\7\\L\\123\\\\", {ack, WithChecksum("*V\\7\\\\")}, {zltmsg::kReadByNumber}},
      {"V\\7\\P\\\\", {ack, WithChecksum("*V\\7\\\\")}, {}},  // posted: handled at the next pump
      {"V\\7\\Q\\\\", {"00004191\r\n"}, {}},
      {"V\\5\\17\\s\\\\", {ack}, {zltmsg::kLoadOrSave}},
      {"V\\5\\17\\x\\\\", {"00004191\r\n"}, {}},
      {"V\\5\\16\\2\\\\", {ack, WithChecksum("*V\\5\\\\")}, {zltmsg::kValidatePair}},
  };
  // All cases share one endpoint, so both records are emptied before each. Whole lists are
  // compared, which means an extra reply or message fails the case too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    sender.replies.clear();
    received.clear();
    endpoint.ExecuteCommand(c.command, &sender, false);
    EXPECT_EQ(sender.Replies(), c.replies);
    EXPECT_EQ(Numbers(), c.messages);
    // The read mode must be back at 0 after refused commands as well, or one command would
    // influence the next.
    EXPECT_EQ(endpoint.GetReadMode(), 0);
  }
}

TEST_F(PlayCommands, TheBlocksCarryWhatTheCommandSaid) {
  // The number 123 is padded to eight digits and becomes 00000123.kst in the messages folder.
  // Everything behind the display flag is field data and keeps its separators, including the
  // closing "\\".
  endpoint.ExecuteCommand("V\\5\\3\\2\\2\\123\\1\\A\\B\\\\", &sender, false);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].text, folder.Path().string() + "/00000123.kst");
  EXPECT_EQ(received[0].channel, 2);
  EXPECT_TRUE(received[0].display);
  EXPECT_EQ(received[0].fieldData, "A\\B\\\\");
  EXPECT_EQ(received[0].values, std::vector<int32_t>{5});
  EXPECT_EQ(endpoint.GetRequestingUser(), 2);

  received.clear();
  endpoint.ExecuteCommand("V\\1\\t\\7\\1\\2\\10\\20\\30\\40\\50\\\\", &sender, false);
  ASSERT_EQ(received.size(), 1u);
  // The numbers 10 to 50 land in order at indexes 5 to 9, and the three values behind them stay 0.
  EXPECT_EQ(received[0].values, (std::vector<int32_t>{1, 7, 7, 1, 4, 10, 20, 30, 40, 50, 0, 0, 0}));

  received.clear();
  endpoint.ExecuteCommand("V\\7\\T\\T\\01:02:03:04\\\\", &sender, false);
  endpoint.ExecuteCommand("V\\7\\T\\K\\E\\\\", &sender, false);
  endpoint.ExecuteCommand("V\\7\\M\\1\\\\", &sender, false);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].wParam, 3);
  // The four parts of the time are packed one per byte with the first in the highest, so
  // 01:02:03:04 becomes 0x01020304.
  EXPECT_EQ(received[0].lParam, 0x01020304);
  EXPECT_EQ(received[1].wParam, 1);
  EXPECT_EQ(received[1].lParam, -6);
  EXPECT_EQ(received[2].wParam, 1);
}

TEST_F(PlayCommands, AnAnswerOfTheMainWindowBecomesTheReply) {
  // With 0 from the window the "*" is already out, so the error can only follow as a checksummed
  // result line.
  answers[zltmsg::kRemoteRead] = 0;
  endpoint.ExecuteCommand("V\\5\\3\\1\\1\\123\\1\\\\", &sender, false);
  EXPECT_EQ(sender.Replies(), (std::vector<std::string>{"*\r\n", WithChecksum("V\\5\\000040b3\\\\")}));

  sender.replies.clear();
  // Here the answer is itself the error code. It comes back as a bare refusal without "*", so the
  // acknowledgement has to wait for the window's answer.
  answers[zltmsg::kValidatePair] = 0x41C5;
  endpoint.ExecuteCommand("V\\7\\B\\9\\\\", &sender, false);
  EXPECT_EQ(sender.Replies(), std::vector<std::string>{"000041c5\r\n"});

  sender.replies.clear();
  answers[zltmsg::kChannelPlay] = 0;
  endpoint.ExecuteCommand("V\\6\\1\\\\", &sender, false);
  EXPECT_EQ(sender.Replies(), (std::vector<std::string>{"*\r\n", WithChecksum("V\\6\\000041c4\\\\")}));
}

TEST_F(PlayCommands, ABusyBoardChannelIsNotRead) {
  // Both flags are set for channel 1. V still acknowledges before it reports 0x8011, and no read
  // message goes out.
  host.channels[1].boardDriven = true;
  host.channels[1].animating = true;
  endpoint.ExecuteCommand("V\\5\\3\\1\\1\\123\\1\\\\", &sender, false);
  EXPECT_EQ(sender.Replies(), (std::vector<std::string>{"*\r\n", WithChecksum("V\\5\\00008011\\\\")}));
  EXPECT_TRUE(received.empty());

  sender.replies.clear();
  // The same read by keys, C1 for the digit 1 and F8 to read, gives the code as the return value.
  EXPECT_EQ(endpoint.ExecuteCommand(std::string("Y\\\xC1\xF8\\\\"), &sender, false), 0x8011);
  EXPECT_TRUE(received.empty());
}

TEST_F(PlayCommands, PlayWaitsUnlessTold) {
  endpoint.ExecuteCommand("V\\6\\1\\1\\\\", &sender, false);
  EXPECT_EQ(host.waits, 0);
  endpoint.ExecuteCommand("V\\6\\1\\\\", &sender, false);
  EXPECT_EQ(host.waits, 1);
  // Both forms send the play message; the extra \1 only drops the wait.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].channel, 1);
}

TEST_F(PlayCommands, TheWideReadCarriesWideFieldData) {
  std::u16string command = u"V\\5\\3\\1\\1\\123\\0\\Gr\u00FC\u00DF\\\\";
  endpoint.ExecuteCommandWide(command, &sender, false);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].wideFieldData, u"Gr\u00FC\u00DF\\\\");
  // The narrow copy stays empty, so a receiver can tell from the filled string which form the
  // command had.
  EXPECT_TRUE(received[0].fieldData.empty());
  EXPECT_FALSE(received[0].display);
  EXPECT_EQ(endpoint.ExecuteCommandWide(u"V\\1\\A\\7\\\\", &sender, false), 0x4191);
}

TEST_F(PlayCommands, YKeyTexts) {
  // Literals such as "\x1B" "2" are split because a hex escape swallows every hex digit behind it.
  // C1 to C9 enter digits and F8 reads: nine digits, or digits without F8, give 0x200C.
  struct Case {
    std::string keys;
    int result;
    std::vector<UINT> messages;
    std::string digits;
  } cases[] = {
      {"\xC1\xC2\xC3\xF8", 0, {zltmsg::kReadByNumber}, "123"},
      {"\xC1\xCA\xC2\xD5\xF8", 0, {zltmsg::kReadByNumber}, "12"},
      {"\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xF8", 0x200C, {}, ""},
      {"\xC1\xC2", 0x200C, {}, ""},
      {"\x1B" "2\\", 0, {zltmsg::kChannelKey}, ""},
      {"\xF9", 0, {zltmsg::kCommand}, ""},
      {"\xD5\xF9", 0, {zltmsg::kRemoteBusy, zltmsg::kCommand, zltmsg::kRemoteBusy}, ""},
      {"\xD5\xF7" "2", 0, {zltmsg::kSelectChannel}, ""},
      {"\xD5\xF7" "7", 0x41C5, {}, ""},
      {"\xD5\xFE" "1\\", 0, {zltmsg::kChannelStep}, ""},
      {"\x41\x42", 0, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    received.clear();
    EXPECT_EQ(endpoint.ExecuteCommand("Y\\" + c.keys + "\\\\", &sender, false), c.result);
    EXPECT_EQ(Numbers(), c.messages);
    // Only rows that name digits expect a read request as their first message.
    if (!c.digits.empty() && !received.empty()) {
      EXPECT_EQ(received[0].text, c.digits);
    }
  }
  answers[zltmsg::kReadByNumber] = 0;
  EXPECT_EQ(endpoint.ExecuteCommand("Y\\\xC1\xF8\\\\", &sender, false), 0x40B3);
}

TEST_F(PlayCommands, MessageDirectoryOnlyInsideTheRoots) {
  std::filesystem::create_directories(folder.Path() / "news");
  size_t end = 0;
  // The path ends at the byte 0xCE here and at "\\" below. The end position is where that
  // terminator stands, so the caller can go on with "rest".
  EXPECT_EQ(SetMessageDirectoryCommand(endpoint, (folder.Path() / "news").string() + "\xCE" "rest", &end), 0);
  EXPECT_EQ(end, (folder.Path() / "news").string().size());
  EXPECT_EQ(endpoint.GetMessageDirectory(), (folder.Path() / "news").string() + "/");
  EXPECT_EQ(SetMessageDirectoryCommand(endpoint, (folder.Path() / "missing").string() + "\\\\", nullptr), 0x40B2);
  EXPECT_EQ(SetMessageDirectoryCommand(endpoint, "/tmp\\\\", nullptr), 0x40B2);
  // The two refused folders, one missing and one outside the roots, leave the directory chosen
  // before in force.
  EXPECT_EQ(endpoint.GetMessageDirectory(), (folder.Path() / "news").string() + "/");

  // Through the keys: the folder, then a read by number in it.
  std::filesystem::create_directories(folder.Path() / "sport");
  // D5 and "D" introduce the folder, CE ends it, and C4 F8 then reads number 4. "D" is a literal
  // of its own because it would otherwise extend the hex escape.
  std::string keys = "Y\\\xD5" "D" + (folder.Path() / "sport").string() + "\xCE\xC4\xF8\\\\";
  EXPECT_EQ(endpoint.ExecuteCommand(keys, &sender, false), 0);
  EXPECT_EQ(endpoint.GetMessageDirectory(), (folder.Path() / "sport").string() + "/");
  EXPECT_EQ(Numbers(), std::vector<UINT>{zltmsg::kReadByNumber});
}

}  // namespace
}  // namespace kesto
