// Template data messages as the commands write and edit them: W's head and text bytes, U on the
// first, middle and last field in both text forms, C and F codes, files that are cut short or of
// another kind, and U's in-memory form against a main window that records what reaches it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "control/ZltCommands.h"
#include "control/ZltRequests.h"
#include "control/ZltTemplateData.h"
#include "control/tests/ZltTestSupport.h"
#include "platform/testing/FullDisk.h"
#include "platform/MessageHub.h"
#include "platform/TextCodec.h"

namespace kesto {
namespace {

using testing::CollectingSender;
using testing::RecordingHost;

// Binary mode keeps CR and zero bytes as they are. A file that cannot be opened gives an empty
// string, not an error.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the whole file. The stream closes on return, so the bytes are there for the next
// command to read.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Writes each unit low byte first whatever the machine's own order: U+03A9 becomes A9 03.
std::string WideBytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t u : text) {
    bytes += char(u & 0xFF);
    bytes += char(u >> 8);
  }
  return bytes;
}

// Holds either a text message or a 1624 update. Fields the message does not carry keep their
// defaults, for example an empty name for 1124, whose wParam is a number.
struct SceneMessage {
  UINT message = 0;
  intptr_t wParam = 0;
  std::u16string name;
  std::u16string text;
  int32_t value = 0, kind = 0, mode = 0;
};

class TemplateHost : public RecordingHost {
public:
  ReceiverId GetMainWindow() override { return window; }
  // There is no view until ListenForSceneMessages sets the window, which lets a test check U in
  // memory without a main window first.
  bool HasCanvasView() override { return window != 0; }
  // Logs every lookup as "scene/node" and knows just the node "Title". The host's own address
  // serves as the node, so a test can recognise it again in wParam.
  void* FindSceneNode(const std::string& scene, const std::string& node) override {
    lookups.push_back(scene + "/" + node);
    return node == "Title" ? this : nullptr;
  }
  // A layout whose key of "a" gives U+0444 and whose key of "q" gives two units; other keys nothing.
  bool IsKeyboardTranslationOn() override { return translate; }
  std::string GetKeyboardLayoutName() override { return layout; }
  bool CharToKeyStrokes(char16_t character, uint32_t* strokes) override {
    // The lower half of the value is the unit typed first: "q" gives U+0419 and then U+0439. A
    // false return leaves the character as it was, as "b" shows in the layout test.
    if (character == u'a') *strokes = 0x0444;
    else if (character == u'q') *strokes = 0x0439u << 16 | 0x0419u;
    else return false;
    return true;
  }
  ReceiverId window = 0;
  std::vector<std::string> lookups;
  bool translate = false;
  std::string layout = "00000409";
};

class TemplateData : public ::testing::Test {
protected:
  // The messages folder is set before ResetMessagePath, so the commands work in the temporary
  // folder. Each test starts there with message 45 alone, the template that the W commands refer
  // to.
  void SetUp() override {
    SetMessageHub(&hub);
    host.messages = folder.Path().string() + "/";
    endpoint.SetHost(&host);
    endpoint.SetLink(&sender);
    endpoint.ResetMessagePath(false);
    InstallZltCommands(endpoint);
    // Template 45 is a scene message (any kind but template data).
    WriteBytes(MessageFile(45), std::string("\x02\x00\x00\x3c scene", 10));
  }
  void TearDown() override { SetMessageHub(nullptr); }

  // Pads to eight digits, so 45 becomes 00000045.kst. Those 12 characters and the terminator fit
  // the 16 bytes.
  std::filesystem::path MessageFile(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "%08d.kst", number);
    return folder.Path() / name;
  }
  // Runs one command line; its reply.
  std::string Run(const std::string& line) {
    // The sender keeps collecting for the whole test. Counting first lets the result hold just the
    // replies of this command, joined together, so an unexpected second reply shows up as extra
    // text.
    const size_t before = sender.Replies().size();
    endpoint.ExecuteCommand(line, &sender, false);
    std::vector<std::string> replies = sender.Replies();
    std::string got;
    for (size_t i = before; i < replies.size(); ++i) got += replies[i];
    return got;
  }
  std::string RunWide(const std::u16string& line) {
    const size_t before = sender.Replies().size();
    endpoint.ExecuteCommandWide(line, &sender, false);
    std::vector<std::string> replies = sender.Replies();
    std::string got;
    for (size_t i = before; i < replies.size(); ++i) got += replies[i];
    return got;
  }
  // Reads the fields back from disk with the reader under test, which handles both text forms.
  // Tests that care about the exact bytes use FileBytes instead.
  std::vector<std::u16string> Fields(int number) {
    std::vector<std::u16string> fields;
    EXPECT_TRUE(ReadTemplateDataFields(MessageFile(number).string(), &fields));
    return fields;
  }
  // Until this is called the host has no main window. Afterwards the text messages and the 1624
  // update all end up in scene, in the order they arrive.
  void ListenForSceneMessages() {
    host.window = hub.AddReceiver("main");
    for (UINT number : {1124u, 1255u, 1256u, 1257u, 1258u}) {
      hub.SetHandler(host.window, number, [this](kesto::Message& m) {
        SceneMessage seen;
        seen.message = m.message;
        seen.wParam = intptr_t(m.wParam);
        // 1124 has the field number in wParam, the other four a pointer to the name. Both strings
        // are copied here because the pointers may not outlive the call.
        if (m.message != 1124) seen.name = reinterpret_cast<const char16_t*>(m.wParam);
        seen.text = reinterpret_cast<const char16_t*>(m.lParam);
        scene.push_back(seen);
        return LRESULT(0);
      });
    }
    // The kind update travels as a struct behind lParam with the node in wParam. Its answer comes
    // from nodeAnswer, so a test can play a node that refuses.
    hub.SetHandler(host.window, 1624, [this](kesto::Message& m) {
      const auto* request = reinterpret_cast<const FieldKindUpdate*>(m.lParam);
      SceneMessage seen;
      seen.message = m.message;
      seen.wParam = intptr_t(m.wParam);
      seen.text = request->text;
      seen.value = request->value;
      seen.kind = request->kind;
      seen.mode = request->mode;
      scene.push_back(seen);
      return nodeAnswer;
    });
  }

  QueueMessageHub hub{QueueMessageHub::Mode::CallerPumps};
  testing::SettingsFolder folder;
  TemplateHost host;
  CollectingSender sender;
  CZltCmdProcess endpoint;
  std::vector<SceneMessage> scene;
  LRESULT nodeAnswer = 0;
};

TEST_F(TemplateData, WWritesTheHeadAndTheTextOfAnEightBitMessage) {
  EXPECT_EQ(Run("W\\123\\45\\Alpha\\Beta\\\\"), "*\r\n");
  const std::string bytes = FileBytes(MessageFile(123));
  // The text part starts at the separator before the first field and includes the closing "\\", 13
  // bytes here. With the 173-byte head and the final CR and zero the file has 188.
  const std::string text = "\\Alpha\\Beta\\\\";
  ASSERT_EQ(bytes.size(), 173 + text.size() + 2);
  // The explicit lengths matter in these comparisons, since a plain literal would end at its first
  // zero byte.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x00\x00\x02\xC2\xFF\xFF\xFF\xFF", 8));
  EXPECT_EQ(bytes.substr(8, 22), std::string("Template Data Message\0", 22));
  EXPECT_EQ(bytes.substr(30, 106), std::string(106, '\0'));
  EXPECT_EQ(bytes.substr(136, 2), std::string("\x04\x00", 2));
  // Seven filler pairs cover bytes 138 to 151, so the length that follows starts at 152.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(bytes.substr(138 + 2 * size_t(i), 2), "\xAB\xCD");
  // The length is stored high byte first: 13 / 2 + 1 gives 7, stored as 00 07.
  const unsigned length = unsigned(uint8_t(bytes[152])) << 8 | uint8_t(bytes[153]);
  EXPECT_EQ(length, text.size() / 2 + 1);
  // The head ends with the command's two numbers, both padded to eight digits: 19 bytes from 154,
  // which brings the text to 173.
  EXPECT_EQ(bytes.substr(154, 19), "W\\00000123\\00000045");
  EXPECT_EQ(bytes.substr(173), text + std::string("\r\0", 2));
  EXPECT_EQ(Fields(123), (std::vector<std::u16string>{u"Alpha", u"Beta"}));
}

TEST_F(TemplateData, WWithUnicodeIOWritesUtf16Text) {
  // With this switch on, W stores the text as UTF-16. The head keeps its 173 bytes and its 8-bit
  // command text; the third byte is 04 where the 8-bit form has 02.
  endpoint.SetUnicodeIO(true);
  EXPECT_EQ(RunWide(u"W\\7\\45\\Grüße\\Ω\\\\"), "*\r\n");
  const std::string bytes = FileBytes(MessageFile(7));
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x00\x04\xC2", 4));
  EXPECT_EQ(bytes.substr(154, 19), "W\\00000007\\00000045");
  const std::string text = WideBytes(u"\\Grüße\\Ω\\\\");
  EXPECT_EQ(bytes.substr(173), text + std::string("\r\0\0\0", 4));
  // The ten units of the text take 20 bytes, so the stored length is 20 / 2 + 1 = 11.
  const unsigned length = unsigned(uint8_t(bytes[152])) << 8 | uint8_t(bytes[153]);
  EXPECT_EQ(length, text.size() / 2 + 1);
  EXPECT_EQ(Fields(7), (std::vector<std::u16string>{u"Grüße", u"Ω"}));
}

TEST_F(TemplateData, WRefusesWhatItMustNotWrite) {
  // Message 300 is needed twice below: first as a template that must be refused because it is
  // template data, then as a message that may be replaced.
  ASSERT_EQ(Run("W\\300\\45\\A\\\\"), "*\r\n");
  // A scene message under the own number stays.
  WriteBytes(MessageFile(301), "a scene");
  struct Case {
    const char* command;
    const char* reply;
  } cases[] = {
      {"W\\124\\46\\A\\\\", "000040b3\r\n"},          // no template 46
      {"W\\124\\300\\A\\\\", "000040b3\r\n"},         // the template is itself template data
      {"W\\12a\\45\\A\\\\", "00004191\r\n"},          // the own number names a file: digits only
      {"W\\123456789\\45\\A\\\\", "00004191\r\n"},    // nine digits
      {"W\\301\\45\\A\\\\", "00002011\r\n"},          // never replaces a scene
      {"W\\300\\45\\New\\\\", "*\r\n"},                // replaces template data
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.command), c.reply) << c.command;
  EXPECT_EQ(FileBytes(MessageFile(301)), "a scene");
  EXPECT_EQ(Fields(300), std::vector<std::u16string>{u"New"});
  // Every command that named 124 was refused, and none may leave a file behind, not even an empty
  // one.
  EXPECT_FALSE(std::filesystem::exists(MessageFile(124)));
}

TEST_F(TemplateData, UChangesOneFieldInEitherTextForm) {
  // The flag tells in which form the command is sent. The 8-bit rows use ASCII only, so their
  // conversion to UTF-8 does not change the text.
  struct Case {
    bool wide;
    const char16_t* command;
    std::vector<std::u16string> fields;
  } cases[] = {
      {false, u"U\\123\\0\\First\\\\", {u"First", u"Beta", u"Gamma"}},
      {false, u"U\\123\\1\\Middle\\\\", {u"Alpha", u"Middle", u"Gamma"}},
      {false, u"U\\123\\2\\Last one\\\\", {u"Alpha", u"Beta", u"Last one"}},
      {true, u"U\\123\\0\\Première\\\\", {u"Première", u"Beta", u"Gamma"}},
      {true, u"U\\123\\1\\Ω\\\\", {u"Alpha", u"Ω", u"Gamma"}},
      {true, u"U\\123\\2\\€\\\\", {u"Alpha", u"Beta", u"€"}},
  };
  for (const Case& c : cases) {
    // Every command runs against an 8-bit and a UTF-16 file. The message is written afresh each
    // time, so a row does not depend on the edits before it.
    for (bool wideFile : {false, true}) {
      endpoint.SetUnicodeIO(wideFile);
      const std::u16string write = u"W\\123\\45\\Alpha\\Beta\\Gamma\\\\";
      ASSERT_EQ(wideFile ? RunWide(write) : Run(Utf16ToUtf8(write)), "*\r\n");
      // Switched off again before U runs, so the resulting form depends only on the file and on
      // the command.
      endpoint.SetUnicodeIO(false);
      const std::string reply = c.wide ? RunWide(c.command) : Run(Utf16ToUtf8(c.command));
      EXPECT_EQ(reply, "*\r\n") << Utf16ToUtf8(c.command);
      EXPECT_EQ(Fields(123), c.fields) << Utf16ToUtf8(c.command) << (wideFile ? " on a UTF-16 file" : "");
      const std::string bytes = FileBytes(MessageFile(123));
      const bool nowWide = bytes.substr(0, 4) == std::string("\x00\x00\x04\xC2", 4);
      // UTF-16 wins if either side has it: a wide command converts an 8-bit file, but an 8-bit
      // command does not turn a UTF-16 file back.
      EXPECT_EQ(nowWide, wideFile || c.wide);
      // The file ends right behind the data: CR and a zero character.
      EXPECT_EQ(bytes.substr(bytes.size() - (nowWide ? 4 : 2)), nowWide ? std::string("\r\0\0\0", 4) : std::string("\r\0", 2));
    }
  }
  // The last message has the fields 0 to 2, so 3 is the first index out of range. It gets 0x41D4,
  // while 10000 is refused as a malformed command.
  EXPECT_EQ(Run("U\\123\\3\\X\\\\"), "000041d4\r\n");
  EXPECT_EQ(Run("U\\999\\0\\X\\\\"), "0000412c\r\n");
  EXPECT_EQ(Run("U\\123\\10000\\X\\\\"), "00004191\r\n");
  EXPECT_EQ(Run("U\\45\\0\\X\\\\"), "0000412c\r\n");  // a scene, not template data
}

TEST_F(TemplateData, TruncatedAndForeignFilesAreNoTabDescriptions) {
  ASSERT_EQ(Run("W\\123\\45\\Alpha\\Beta\\Gamma and more text\\\\"), "*\r\n");
  // The text part is 33 bytes long, so the head stores 33 / 2 + 1 = 17. A cut at 180 leaves 7
  // bytes of it, just "\Alpha\".
  const std::string whole = FileBytes(MessageFile(123));
  // Cut inside the fields: the stored length now runs past the end of the file.
  WriteBytes(MessageFile(123), whole.substr(0, 180));
  std::vector<std::u16string> fields;
  EXPECT_FALSE(ReadTemplateDataFields(MessageFile(123).string(), &fields));
  EXPECT_EQ(Run("U\\123\\0\\X\\\\"), "0000412c\r\n");
  EXPECT_EQ(Run("C\\123\\0\\5\\\\"), "0000412c\r\n");
  // U and C have to notice the damage before they write, so the cut file stays exactly as it was.
  EXPECT_EQ(FileBytes(MessageFile(123)), whole.substr(0, 180));
  // Cut inside the head.
  WriteBytes(MessageFile(123), whole.substr(0, 100));
  EXPECT_EQ(Run("U\\123\\0\\X\\\\"), "0000412c\r\n");
  // The header reader separates its failures: -1 for a file that ends inside the head, 1 for
  // another kind of file, -2 for a missing one. 0 means success.
  int number = 0;
  std::string path, name;
  EXPECT_EQ(ReadTemplateDataHeader(MessageFile(123).string(), &number, &path, &name), -1);
  // Another kind of file.
  std::string foreign = whole;
  // Only the fourth byte changes, from C2 to 3C, in an otherwise complete message, so the refusal
  // can come from nothing but the kind.
  foreign[3] = '\x3C';
  WriteBytes(MessageFile(123), foreign);
  EXPECT_EQ(ReadTemplateDataHeader(MessageFile(123).string(), &number, &path, &name), 1);
  EXPECT_EQ(Run("U\\123\\0\\X\\\\"), "0000412c\r\n");
  EXPECT_EQ(ReadTemplateDataHeader(MessageFile(999).string(), &number, &path, &name), -2);
}

TEST_F(TemplateData, TheHeaderNamesTheTemplate) {
  // An own number of eight digits shows the difference between the file name, which keeps them
  // all, and the head, which does not.
  ASSERT_EQ(Run("W\\12345678\\45\\A\\\\"), "*\r\n");
  int number = 0;
  std::string path, name;
  ASSERT_EQ(ReadTemplateDataHeader(MessageFile(12345678).string(), &number, &path, &name), 0);
  // Only the last six digits of the own number count.
  EXPECT_EQ(name, "00345678");
  EXPECT_EQ(number, 45);
  EXPECT_EQ(path, MessageFile(12345678).string());
  // With flexible templates the two results swap roles: the name becomes the template's file and
  // the number the message's own, again cut to six digits.
  SetFlexibleTemplates(true);
  ASSERT_EQ(ReadTemplateDataHeader(MessageFile(12345678).string(), &number, &path, &name), 0);
  // The switch is global and not part of the fixture, so it is set back by hand for the tests that
  // follow.
  SetFlexibleTemplates(false);
  EXPECT_EQ(name, "00000045.kst");
  EXPECT_EQ(number, 345678);
}

TEST_F(TemplateData, AnOpenTemplateFileIsLockedAgainstOtherEditors) {
  ASSERT_EQ(Run("W\\123\\45\\Alpha\\\\"), "*\r\n");
  TemplateDataMapping mapping;
  // While the mapping is open, both U and the field reader are turned away. The refused open also
  // leaves a line in the trace text.
  ASSERT_TRUE(MapTemplateData(endpoint, "123", mapping, false));
  EXPECT_EQ(Run("U\\123\\0\\X\\\\"), "0000412c\r\n");
  std::vector<std::u16string> fields;
  EXPECT_FALSE(ReadTemplateDataFields(MessageFile(123).string(), &fields));
  EXPECT_NE(endpoint.GetTraceText().find("CreateFile failed"), std::string::npos);
  // Closing the mapping gives up the lock, and the same U that was refused above now succeeds.
  mapping.Close();
  EXPECT_EQ(Run("U\\123\\0\\X\\\\"), "*\r\n");
}

// U that grows a field and W over an existing message, when the messages disk is full: the old
// message stays byte for byte, the peer hears the error code, and the program lives on.
TEST_F(TemplateData, OnAFullDiskUAndWLeaveTheOldMessageAsItWas) {
  const std::filesystem::path disk = folder.Path() / "full";
  std::filesystem::create_directory(disk);
  auto file = [&] { return disk / "00000123.kst"; };
  // The first callback prepares the messages while there is still room; the second runs its
  // commands once the space is gone. That happens in a child process, where a failed expectation
  // would not reach this test, so the findings come back as one string.
  const testing::FullDiskRun run = testing::RunOnFullDisk(
      disk,
      [&] {
        // The endpoint is pointed at the small disk, which therefore needs its own copy of
        // template 45: without it W would be refused before it writes anything.
        host.messages = disk.string() + "/";
        endpoint.ResetMessagePath(false);
        WriteBytes(disk / "00000045.kst", std::string("\x02\x00\x00\x3c scene", 10));
        Run("W\\123\\45\\Alpha\\Beta\\\\");
      },
      [&] {
        const std::string before = FileBytes(file());
        // More than 173 bytes means that text follows the head, so the preparation really stored a
        // message.
        std::string seen = before.size() > 173 ? "written|" : "missing|";
        // The 9000 characters make the message far larger than before, so U cannot get by with the
        // space the old one occupies.
        seen += Run("U\\123\\1\\" + std::string(9000, 'u') + "\\\\");
        seen += FileBytes(file()) == before ? "|same|" : "|changed|";
        seen += Run("W\\123\\45\\" + std::string(6000, 'w') + "\\two\\\\");
        seen += FileBytes(file()) == before ? "|same|" : "|changed|";
        return seen;
      });
  // Checked in this order because the output means something only if the child was started and
  // ended by itself.
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(run.exited) << "the child died of signal " << run.signal;
  EXPECT_EQ(run.output, "written|0000412c\r\n|same|00002011\r\n|same|")
      << (run.mounted ? "on a full tmpfs" : "under a file size limit");
}

TEST_F(TemplateData, CAndFPutAttributeCodesInFrontOfAField) {
  ASSERT_EQ(Run("W\\123\\45\\  Alpha\\Beta\\\\"), "*\r\n");
  // The rows build on each other, so their order matters. Together they fix the ranges: C takes 1
  // to 16 and F takes 1 to 20, with 0, 17 and 21 refused. Rows with an error repeat the field of
  // the row before, since a refused code must change nothing.
  struct Case {
    const char* command;
    const char* reply;
    std::u16string field0;
  } cases[] = {
      {"C\\123\\0\\5\\\\", "*\r\n", u"\t[C05]Alpha"},  // the blanks in front go
      {"C\\123\\0\\7\\\\", "*\r\n", u"\t[C07]Alpha"},  // the same kind is replaced
      {"F\\123\\0\\20\\\\", "*\r\n", u"\t[C07]\t[F20]Alpha"},
      {"C\\123\\0\\16\\\\", "*\r\n", u"\t[C16]\t[F20]Alpha"},
      {"F\\123\\0\\1\\\\", "*\r\n", u"\t[C16]\t[F01]Alpha"},  // behind the other kind
      {"C\\123\\0\\17\\\\", "0000412f\r\n", u"\t[C16]\t[F01]Alpha"},
      {"C\\123\\0\\0\\\\", "0000412f\r\n", u"\t[C16]\t[F01]Alpha"},
      {"F\\123\\0\\21\\\\", "0000412f\r\n", u"\t[C16]\t[F01]Alpha"},
      {"C\\123\\2\\1\\\\", "000041d4\r\n", u"\t[C16]\t[F01]Alpha"},
      {"C\\999\\0\\1\\\\", "0000412c\r\n", u"\t[C16]\t[F01]Alpha"},
      {"C\\123\\x\\1\\\\", "00004191\r\n", u"\t[C16]\t[F01]Alpha"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.command), c.reply) << c.command;
    const std::vector<std::u16string> fields = Fields(123);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], c.field0) << c.command;
    // The neighbouring field has to survive each rewrite, although the text in front of it grows
    // and shrinks.
    EXPECT_EQ(fields[1], u"Beta");
  }
  std::vector<std::string> codes;
  // Stripping removes each code together with its TAB and lists the codes in stored order, without
  // the TABs.
  EXPECT_EQ(StripAttributeCodes(Fields(123)[0], &codes), u"Alpha");
  EXPECT_EQ(codes, (std::vector<std::string>{"[C16]", "[F01]"}));
  // F on a field that starts with a TAB but no code: the code goes in front of the TAB.
  ASSERT_EQ(Run("U\\123\\1\\\tTab\\\\"), "*\r\n");
  ASSERT_EQ(Run("F\\123\\1\\3\\\\"), "*\r\n");
  EXPECT_EQ(Fields(123)[1], u"\t[F03]\tTab");
  // A UTF-16 command turns the 8-bit message into UTF-16 data.
  ASSERT_EQ(RunWide(u"C\\123\\1\\2\\\\"), "*\r\n");
  // The conversion covers the whole message, so field 0 must read the same as before. In field 1
  // the new C code goes behind the F code and in front of the text's own TAB.
  EXPECT_EQ(FileBytes(MessageFile(123)).substr(0, 4), std::string("\x00\x00\x04\xC2", 4));
  EXPECT_EQ(Fields(123), (std::vector<std::u16string>{u"\t[C16]\t[F01]Alpha", u"\t[F03]\t[C02]\tTab"}));
}

TEST_F(TemplateData, UInMemorySendsTheFieldMessagesOfTheMainWindow) {
  // Runs before the main window exists. The reply has six digits here, not eight, and 0x69 is 105.
  EXPECT_EQ(Run("U\\*\\3\\New text\\\\"), "000069\r\n") << "no main frame (105)";
  ListenForSceneMessages();
  // A message number of 0 marks a row that must be refused without sending anything. In the 0P row
  // the braces protect the "\\" inside them from ending the command, and they are passed on with
  // the text; a brace left open gives 0x4190.
  struct Case {
    const char* command;
    const char* reply;
    UINT message;
    std::u16string name, text;
  } cases[] = {
      {"U\\*\\3\\New text\\\\", "*\r\n", 1124, u"", u"New text"},
      {"U\\\\3\\Plain\\\\", "*\r\n", 1124, u"", u"Plain"},
      {"U\\@Weather\\0T\\Title\\Sunny\\\\", "*\r\n", 1257, u"Title", u"Sunny"},
      {"U\\@\\0B\\Logo\\x.png\\\\", "*\r\n", 1256, u"Logo", u"x.png"},
      {"U\\*\\0M\\Clip\\a.mov\\\\", "*\r\n", 1255, u"Clip", u"a.mov"},
      {"U\\*\\0P\\Pic\\{a\\\\b}\\\\", "*\r\n", 1258, u"Pic", u"{a\\\\b}"},
      {"U\\*\\0Q\\Pic\\x\\\\", "0000412e\r\n", 0, u"", u""},
      {"U\\*\\0T\\Pic\\{open\\\\", "00004190\r\n", 0, u"", u""},
  };
  for (const Case& c : cases) {
    scene.clear();
    EXPECT_EQ(Run(c.command), c.reply) << c.command;
    if (c.message == 0) {
      EXPECT_TRUE(scene.empty()) << c.command;
      continue;
    }
    ASSERT_EQ(scene.size(), 1u) << c.command;
    EXPECT_EQ(scene[0].message, c.message);
    // For the other messages wParam was a pointer, which has no fixed value to compare with; their
    // name is checked instead.
    if (c.message == 1124) {
      EXPECT_EQ(scene[0].wParam, 3);
    }
    EXPECT_EQ(scene[0].name, c.name) << c.command;
    EXPECT_EQ(scene[0].text, c.text) << c.command;
  }
}

TEST_F(TemplateData, UInMemoryKindUpdatesGoToTheNamedNode) {
  ListenForSceneMessages();
  // The number 42 arrives as the value, the letters A and D as mode 2 and kind 1, and the rest as
  // the text.
  EXPECT_EQ(Run("U\\@Weather\\0N\\Title\\42\\A\\D\\Rain\\\\"), "*\r\n");
  ASSERT_EQ(scene.size(), 1u);
  EXPECT_EQ(scene[0].message, 1624u);
  EXPECT_EQ(scene[0].wParam, reinterpret_cast<intptr_t>(static_cast<void*>(&host)));
  EXPECT_EQ(scene[0].value, 42);
  EXPECT_EQ(scene[0].mode, 2);
  EXPECT_EQ(scene[0].kind, 1);
  EXPECT_EQ(scene[0].text, u"Rain");
  // The node is looked up exactly once, under the scene name with its "@" still in front.
  EXPECT_EQ(host.lookups, std::vector<std::string>{"@Weather/Title"});
  // A node that is not found does not stop the update, and lower-case letters are accepted. A
  // value that is no number or an unknown letter is refused with 0x4191. The last two answers are
  // the HRESULTs E_NOTIMPL and E_INVALIDARG, which turn into 0x4192 and 0x41D4.
  struct Case {
    const char* command;
    LRESULT answer;
    const char* reply;
  } cases[] = {
      {"U\\*\\0N\\Other\\1\\r\\f\\x\\\\", 0, "*\r\n"},
      {"U\\*\\0N\\Title\\x\\A\\D\\t\\\\", 0, "00004191\r\n"},
      {"U\\*\\0N\\Title\\1\\B\\D\\t\\\\", 0, "00004191\r\n"},
      {"U\\*\\0N\\Title\\1\\A\\E\\t\\\\", 0, "00004191\r\n"},
      {"U\\*\\0N\\Title\\1\\A\\D\\t\\\\", LRESULT(int32_t(0x80004001u)), "00004192\r\n"},
      {"U\\*\\0N\\Title\\1\\A\\D\\t\\\\", LRESULT(int32_t(0x80070057u)), "000041d4\r\n"},
  };
  for (const Case& c : cases) {
    nodeAnswer = c.answer;
    EXPECT_EQ(Run(c.command), c.reply) << c.command;
  }
  // The list is not cleared in this test, so index 1 is the update for "Other", the first row of
  // the table.
  EXPECT_EQ(scene[1].wParam, 0) << "no node of that name";
}

TEST_F(TemplateData, UInMemoryTypesTheTextOnTheKeysOfTheActiveLayout) {
  ListenForSceneMessages();
  // Translation needs both the switch and a layout other than 00000409. "aqb" then becomes U+0444,
  // U+0419, U+0439 and "b", since "b" has no key. It applies to numbered fields as well, but the
  // text of a 0N update goes out unchanged.
  struct Case {
    bool translate;
    const char* layout;
    const char* command;
    std::u16string text;
  } cases[] = {
      {true, "00000419", "U\\*\\0T\\Title\\aqb\\\\", u"\u0444\u0419\u0439b"},
      {true, "00000419", "U\\*\\2\\aa\\\\", u"\u0444\u0444"},
      {true, "00000409", "U\\*\\0T\\Title\\aqb\\\\", u"aqb"},
      {false, "00000419", "U\\*\\0T\\Title\\aqb\\\\", u"aqb"},
      {true, "00000419", "U\\*\\0N\\Title\\0\\R\\D\\aqb\\\\", u"aqb"},
  };
  for (const Case& c : cases) {
    host.translate = c.translate;
    host.layout = c.layout;
    scene.clear();
    EXPECT_EQ(Run(c.command), "*\r\n") << c.command;
    ASSERT_EQ(scene.size(), 1u) << c.command;
    EXPECT_EQ(scene[0].text, c.text) << c.command << " under " << c.layout;
  }
}

}  // namespace
}  // namespace kesto
