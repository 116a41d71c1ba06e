// The endpoint's framing: line assembly, terminator, checksum, machine number, dispatch and replies,
// each case fed in one piece and split at every byte.
#include <gtest/gtest.h>

#include <fstream>

#include <cstdio>
#include <future>
#include <random>

#include "control/tests/ZltTestSupport.h"
#include "platform/Sync.h"

namespace kesto {
namespace {

using testing::CollectingSender;
using testing::RecordingHost;

// Feeds raw bytes to the endpoint and checks what comes out at both ends: the text its handlers
// receive and the replies its sender collects. Bytes gather in a ZltLineBuffer until CR or STX
// ends the line; then the terminator, checksum and machine number are checked and the letter picks
// a handler, whose return value decides the reply. The buffer outlives each call, so a line may
// arrive in pieces cut anywhere. Later cases call ExecuteCommand or ZltCommand directly, or test
// how message names become paths. Checksum gives the low byte of the character sum as two
// lower-case hex digits.
std::string Checksum(const std::string& text) {
  unsigned sum = 0;
  for (unsigned char c : text) sum += c;
  char digits[4];
  std::snprintf(digits, sizeof digits, "%02x", sum & 0xFF);
  return digits;
}

// A complete command up to its closing double backslash, without checksum or line end. Its
// characters add up to 1223, which is 0x4c7, so the right checksum is c7.
const std::string kRead = "V\\5\\3\\1\\1\\123\\1\\\\";

class Framing : public ::testing::Test {
protected:
  void SetUp() override {
    endpoint.SetLink(&sender);
    endpoint.SetHost(&host);
    // V has a narrow and a wide handler. Both note their text, and the prefix "wide:" tells which
    // one ran. Returning 0 makes the endpoint answer "*".
    endpoint.SetHandler('V', [this](CZltCmdProcess&, const std::string& text, IZltSender*) {
      handled.push_back(text);
      return 0;
    }, [this](CZltCmdProcess&, const std::u16string& text, IZltSender*) {
      // Copying unit by unit into char is enough here because the test lines are plain ASCII.
      handled.push_back("wide:" + std::string(text.begin(), text.end()));
      return 0;
    });
    // A positive return is an error code, sent as eight hex digits: 0x41D5 becomes 000041d5.
    endpoint.SetHandler('E', [](CZltCmdProcess&, const std::string&, IZltSender*) { return 0x41D5; });
    // Returning -1 tells the endpoint that the handler has already replied, so nothing is added.
    // Without a port there is nowhere to send its own line, and it returns an error instead.
    endpoint.SetHandler('Q', [](CZltCmdProcess&, const std::string&, IZltSender* port) {
      if (port == nullptr) return 0x4191;
      port->Send("own\r\n", 5, nullptr);
      return -1;
    });
  }
  void Feed(const std::string& bytes) { endpoint.OnReceiveBytes(bytes.data(), bytes.size(), line); }

  CZltCmdProcess endpoint;
  CollectingSender sender;
  RecordingHost host;
  // Shared by all Feed calls of a test, so the start of a line is still there when its rest
  // arrives.
  ZltLineBuffer line;
  std::vector<std::string> handled;
};

struct FramingCase {
  const char* name;
  std::string input;
  int machine;
  std::vector<std::string> replies;
  std::vector<std::string> handled;
};

TEST_F(Framing, EveryRuleAndErrorCodeFedWholeAndSplitAtEveryByte) {
  // The wrong checksum is 01 and not 00, because 00 is accepted as no checksum at all. A single
  // character after the terminator is no checksum either and reaches the handler as text. Only a
  // lower-case letter is followed by a machine number, and an endpoint set to -1 takes any. The
  // input with a NUL passes its length of 8, since the literal would otherwise end at the NUL.
  const std::vector<FramingCase> cases = {
      {"no checksum", kRead + "\r", -1, {"*\r\n"}, {"5\\3\\1\\1\\123\\1\\\\"}},
      {"right checksum", kRead + Checksum(kRead) + "\r", -1, {"*\r\n"}, {"5\\3\\1\\1\\123\\1\\\\"}},
      {"wrong checksum", kRead + (Checksum(kRead) == "01" ? "02" : "01") + "\r", -1, {"0000400b\r\n"}, {}},
      {"zero checksum", kRead + "00\r", -1, {"*\r\n"}, {"5\\3\\1\\1\\123\\1\\\\"}},
      {"non-hexadecimal checksum", kRead + "zz\r", -1, {"0000400b\r\n"}, {}},
      {"one character after the terminator", kRead + "7\r", -1, {"*\r\n"}, {"5\\3\\1\\1\\123\\1\\\\7"}},
      {"no terminator", "V\\5\\3\r", -1, {"00004190\r\n"}, {}},
      {"unknown letter", "K\\1\\\\\r", -1, {"00004192\r\n"}, {}},
      {"handler error", "E\\mac\\\\\r", -1, {"000041d5\r\n"}, {}},
      {"handler's own reply", "Q\\\\\r", -1, {"own\r\n"}, {}},
      {"machine number wrong", "v\\7\\5\\\\\r", 3, {"00004193\r\n"}, {}},
      {"machine number right", "v\\7\\5\\\\\r", 7, {"*\r\n"}, {"5\\\\"}},
      {"any machine number", "v\\7\\5\\\\\r", -1, {"*\r\n"}, {"5\\\\"}},
      {"upper case has no machine number", "V\\7\\5\\\\\r", 3, {"*\r\n"}, {"7\\5\\\\"}},
      {"STX ends a line", "V\\1\\\\\x02", -1, {"*\r\n"}, {"1\\\\"}},
      {"LF and NUL are dropped", std::string("V\\1\n\0\\\\\r", 8), -1, {"*\r\n"}, {"1\\\\"}},
      {"backspace takes a character back", "V\\12\b\\\\\r", -1, {"*\r\n"}, {"1\\\\"}},
      {"backspace at the start is a character", "\bV\\1\\\\\r", -1, {"00004192\r\n"}, {}},
      {"leading backslashes are skipped", "\\\\V\\1\\\\\r", -1, {"*\r\n"}, {"1\\\\"}},
      {"two lines in one stream", "V\\1\\\\\rK\\\\\r", -1, {"*\r\n", "00004192\r\n"}, {"1\\\\"}},
  };
  for (const FramingCase& c : cases) {
    // The first and last rounds have one empty piece, so they feed the input whole.
    for (size_t split = 0; split <= c.input.size(); ++split) {
      SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(split));
      sender.replies.clear();
      handled.clear();
      endpoint.SetMachineNumber(c.machine);
      Feed(c.input.substr(0, split));
      Feed(c.input.substr(split));
      EXPECT_EQ(sender.Replies(), c.replies);
      EXPECT_EQ(handled, c.handled);
      // Nothing may stay behind in the buffer, or it would run into the next round's line.
      EXPECT_EQ(line.position, 0u);
      EXPECT_EQ(endpoint.GetState(), CZltCmdProcess::kIdle);
    }
  }
}

TEST_F(Framing, OverlongLineIsDiscardedUpToItsEndAndTheNextLineRuns) {
  // Exactly the capacity is already one character too many.
  std::string longest(zlt::kLineCapacity, 'A');
  // The tail of an overlong line never runs, even when it looks like a command.
  for (size_t split : {size_t(1), zlt::kLineCapacity, zlt::kLineCapacity + 3}) {
    SCOPED_TRACE(split);
    sender.replies.clear();
    handled.clear();
    // V\9 belongs to the overlong line because no line end comes before it, so only V\1 may run.
    std::string input = longest + "V\\9\\\\\r" + "V\\1\\\\\r";
    Feed(input.substr(0, split));
    Feed(input.substr(split));
    EXPECT_EQ(sender.Replies(), (std::vector<std::string>{"00004130\r\n", "*\r\n"}));
    EXPECT_EQ(handled, std::vector<std::string>{"1\\\\"});
  }
  // One character less fits.
  sender.replies.clear();
  Feed(std::string(zlt::kLineCapacity - 1, 'A') + "\r");
  // The complaint is the missing terminator, 4190, and not the length, 4130, so the line was taken
  // in whole.
  EXPECT_EQ(sender.Replies(), std::vector<std::string>{"00004190\r\n"});
}

TEST_F(Framing, InStateTwoOnlyRIsTakenAndTheWaitEnds) {
  // Created before the command so that there is an event to signal. It is manual-reset, so the
  // signal is still there when it is looked at afterwards.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, zlt::kYCmdEventName);
  endpoint.SetState(CZltCmdProcess::kAwaitingUpdate);
  // The caller and the line get different codes: the function returns 0x4191 while the reply sent
  // is 4131.
  EXPECT_EQ(endpoint.ExecuteCommand("V\\1\\\\", &sender, false), 0x4191);
  EXPECT_EQ(sender.Replies(), std::vector<std::string>{"00004131\r\n"});
  EXPECT_TRUE(handled.empty());
  EXPECT_EQ(endpoint.GetState(), CZltCmdProcess::kIdle);
  // A timeout of 0 only looks, so the event must have been signalled by the time ExecuteCommand
  // returned.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);
}

TEST_F(Framing, NoReplyStillShowsReportsAndLogs) {
  EXPECT_EQ(endpoint.ExecuteCommand("K\\1\\\\", nullptr, true), 0x4192);
  EXPECT_EQ(endpoint.ExecuteCommand("V\\1\\\\", nullptr, true), 0);
  EXPECT_TRUE(sender.Replies().empty());
  // This is still the error from K: the V that succeeded without a reply did not replace the text.
  EXPECT_EQ(endpoint.GetStatusText(), "Zeltrin Error 00004192 : Invalid Operation");
  EXPECT_EQ(host.shown.back(), "Zeltrin Error 00004192 : Invalid Operation");
  EXPECT_TRUE(host.HasLog("ZltCommand/1:K\\1\\\\"));
  EXPECT_TRUE(host.HasLog("ZltStatus/7:00004192"));
  // The mode lasts for one command only and must not silence the next.
  EXPECT_FALSE(endpoint.IsNoReply());
  // A command with replies afterwards is answered again.
  endpoint.ExecuteCommand("V\\1\\\\", &sender, false);
  EXPECT_EQ(sender.Replies(), std::vector<std::string>{"*\r\n"});
  EXPECT_EQ(host.statuses.back(), "5:*");
  // A success that is answered does replace the earlier error text.
  EXPECT_EQ(endpoint.GetStatusText(), "Zeltrin Cmd Completed");
}

TEST_F(Framing, TheAutomationMemberRunsOneLineWithoutReply) {
  endpoint.SetUnicodeIO(true);
  // Unicode I/O is on, yet the narrow handler runs, as the missing "wide:" below shows. The
  // setting is still on afterwards.
  EXPECT_EQ(endpoint.ZltCommand("V\\1\\\\"), 0);
  EXPECT_EQ(endpoint.ZltCommand("V\\1\\\\" + Checksum("V\\1\\\\")), 0);
  // The characters add up to 411, or 0x19b, so the right checksum is 9b and 01 fails.
  EXPECT_EQ(endpoint.ZltCommand("V\\1\\\\01"), 0x400B);
  EXPECT_EQ(endpoint.ZltCommand("V\\1"), 0x4190);
  // Two entries for four calls: lines that fail the checksum or lack the terminator never reach
  // the handler.
  EXPECT_EQ(handled, (std::vector<std::string>{"1\\\\", "1\\\\"}));
  EXPECT_TRUE(sender.Replies().empty());
  EXPECT_TRUE(endpoint.IsUnicodeIO());
  EXPECT_FALSE(endpoint.IsConnected());
}

TEST_F(Framing, WideLinesRunTheWideHandlers) {
  endpoint.SetUnicodeIO(true);
  std::string bytes = testing::Wide("V\\1\\\\\r");
  // The cuts go by bytes, not characters, so some fall in the middle of a wide character.
  for (size_t split = 0; split <= bytes.size(); ++split) {
    sender.replies.clear();
    handled.clear();
    Feed(bytes.substr(0, split));
    Feed(bytes.substr(split));
    EXPECT_EQ(sender.Replies(), std::vector<std::string>{"*\r\n"}) << split;
    EXPECT_EQ(handled, std::vector<std::string>{"wide:1\\\\"}) << split;
  }
  sender.replies.clear();
  Feed(testing::Wide("V\\1\\\\ff\r"));
  EXPECT_EQ(sender.Replies(), std::vector<std::string>{"0000400b\r\n"});
}

TEST_F(Framing, ErrorTextsAndMessagePaths) {
  EXPECT_STREQ(CZltCmdProcess::GetErrorText(0x8011), "Cannot execute while FB is animating");
  // A code without a text still gives a usable string.
  EXPECT_STREQ(CZltCmdProcess::GetErrorText(0x41D7), "Unknown");
  host.messages = "/srv/kesto/Messages";
  endpoint.ResetMessagePath(true);
  // The host's folder has no slash at the end; resetting adds it so that names can simply be
  // appended.
  EXPECT_EQ(endpoint.GetMessageDirectory(), "/srv/kesto/Messages/");
  // Numbers are padded to eight digits, and an empty name counts as 0. The ending .kst is added
  // only where there is none, and an absolute path keeps its own folder.
  const std::pair<std::string, std::string> names[] = {
      {"12", "/srv/kesto/Messages/00000012.kst"},
      {"", "/srv/kesto/Messages/00000000.kst"},
      {"news", "/srv/kesto/Messages/news.kst"},
      {"news.txt", "/srv/kesto/Messages/news.txt"},
      {"/other/news", "/other/news.kst"},
  };
  for (const auto& [name, path] : names) {
    std::string made;
    EXPECT_TRUE(endpoint.GetMessagePath(name, &made)) << name;
    EXPECT_EQ(made, path) << name;
  }
  std::string escape = "..\\..\\..\\etc\\passwd";
  // MakeMessagePath works on the string it is given and returns false for a path that climbs out
  // of the messages folder.
  EXPECT_FALSE(endpoint.MakeMessagePath(escape));
  testing::ScratchFolder root;
  endpoint.SetPathRoot(Paths(root.Path()));
  endpoint.SetMessageDirectory("C:\\Kesto\\Messages\\");
  std::string number = "7";
  ASSERT_TRUE(endpoint.MakeMessagePath(number));
  // Under a root the drive letter becomes a lower-case folder, so C:\Kesto is found at c/Kesto
  // below it.
  EXPECT_EQ(number, (root.Path() / "c" / "Kesto" / "Messages" / "00000007.kst").string());
  // With a root, folders of this machine are taken only inside it or the messages folder.
  std::string outside = "/etc/news";
  EXPECT_FALSE(endpoint.MakeMessagePath(outside));
  std::string inside = (root.Path() / "news").string();
  EXPECT_TRUE(endpoint.MakeMessagePath(inside));
  EXPECT_EQ(inside, (root.Path() / "news.kst").string());
  endpoint.SetMessageDirectory("/srv/kesto/Messages/");
  std::string messages = "/srv/kesto/Messages/old/news";
  // This folder lies outside the root and is accepted only because it is now the messages folder.
  EXPECT_TRUE(endpoint.MakeMessagePath(messages));
}

// A link in the messages folder to a file elsewhere is refused, as M refuses a linked folder; a link
// to a message in the folder still reads.
TEST_F(Framing, MessagePathsFollowLinksAndStayInTheMessagesFolder) {
  testing::ScratchFolder scratch;
  const std::filesystem::path folder = scratch.Path() / "Messages";
  std::filesystem::create_directories(folder);
  std::ofstream(scratch.Path() / "secret.txt") << "not a message";
  std::ofstream(folder / "00000001.kst") << "a message";
  // 12 leads out of the folder and 13 to a message inside it, so a check of the link's own
  // location could not tell them apart.
  std::filesystem::create_symlink(scratch.Path() / "secret.txt", folder / "00000012.kst");
  std::filesystem::create_symlink(folder / "00000001.kst", folder / "00000013.kst");
  // The round without a root comes first because the root, once set, stays on the endpoint.
  for (bool withRoot : {false, true}) {
    if (withRoot) endpoint.SetPathRoot(Paths(folder));
    host.messages = folder.string();
    endpoint.ResetMessagePath(true);
    std::string path;
    EXPECT_FALSE(endpoint.GetMessagePath("12", &path)) << path;
    // Naming the same link by its full path must not get round the check.
    EXPECT_FALSE(endpoint.GetMessagePath(folder.string() + "/00000012.kst", &path)) << path;
    EXPECT_TRUE(endpoint.GetMessagePath("13", &path));
    EXPECT_TRUE(endpoint.GetMessagePath("1", &path));
    EXPECT_TRUE(endpoint.GetMessagePath("99", &path)) << "a message not yet written";
  }
}

TEST_F(Framing, RandomStreamsKeepTheInvariants) {
  // The backslash is listed twice to make the double-backslash terminator more frequent. This is a
  // plain array, so sizeof gives its 14 entries and the NUL among them is drawn too.
  const char alphabet[] = {'V', 'K', '\\', '\\', '1', 'a', 'v', '\r', '\n', '\b', '\x02', '\0', 'x', 'f'};
  // A fixed seed gives the same streams on each run, so a failure can be repeated.
  std::mt19937 random(20261215);
  for (int round = 0; round < 200; ++round) {
    sender.replies.clear();
    std::string stream;
    size_t terminators = 0;
    const size_t length = random() % 400;
    for (size_t i = 0; i < length; ++i) {
      char c = alphabet[random() % sizeof alphabet];
      stream += c;
      if (c == '\r' || c == '\x02') ++terminators;
    }
    size_t at = 0;
    while (at < stream.size()) {
      size_t piece = 1 + random() % 17;
      Feed(stream.substr(at, piece));
      // The step may go past the end on the last piece; substr cuts that piece short and the loop
      // stops.
      at += piece;
      ASSERT_LE(line.position, zlt::kLineCapacity);
    }
    // Every completed line gets exactly one reply.
    EXPECT_EQ(sender.Replies().size(), terminators) << stream;
    // Ends whatever line the stream left open, so the next round starts with an empty buffer. Its
    // reply comes after the count and is cleared with the rest.
    Feed("\r");
    // The lock is free: another thread takes it at once.
    auto other = std::async(std::launch::async, [this] {
      endpoint.Lock();
      endpoint.Unlock();
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(endpoint.GetState(), CZltCmdProcess::kIdle);
  }
}

}  // namespace
}  // namespace kesto
