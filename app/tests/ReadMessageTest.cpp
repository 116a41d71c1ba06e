/*
 * The tests call the frame's OnReadMessage with a message number or a path and compare the result
 * with what the fixture's fakes recorded: status text, warnings, events, macro lines, the
 * document's number and the paths it opened. A test first writes the message files it needs into
 * the fixture's folder, sets up keys, preferences or callbacks, and then reads. The callbacks
 * under Messages() stand in for the macro engine, the plugins and the template parser, so the
 * tests can choose their answers and count their calls. The last test needs no fixture and checks
 * how GetMessageKind tells files apart by their leading bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <thread>

#include "app/tests/MessageFakes.h"
#include "document/TimelineDoc.h"

namespace kesto {
namespace {

using testing::MessageFrameTest;

// OnReadMessage takes the path as a unique_ptr, where null means that the number picks the file;
// tests that pass a path give -1 as the number.
std::unique_ptr<std::string> Text(const std::string& text) { return std::make_unique<std::string>(text); }

class ReadMessageTest : public MessageFrameTest {};

// Number 12 becomes the eight-digit name 00000012.kst in the message folder. The document starts
// at 41 so that any change made by the failed read would show.
TEST_F(ReadMessageTest, AMissingMessageByNumberShowsItsTextRaisesEventFiveAndKeepsTheNumber) {
  document.number = 41;
  EXPECT_EQ(frame->OnReadMessage(12, nullptr), 0);
  const std::string path = folder + "/00000012.kst";
  const std::string text = "Message " + path + " does not exist";
  EXPECT_EQ(StatusText(), text);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], text);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::make_pair(5, 1));
  EXPECT_EQ(document.number, 41);
  EXPECT_TRUE(document.opened.empty());
}

TEST_F(ReadMessageTest, AMissingFolderIsAMissingMessageToo) {
  EXPECT_EQ(frame->OnReadMessage(-1, Text(folder + "/nowhere/00000001.kst")), 0);
  EXPECT_EQ(StatusText(), "Message " + folder + "/nowhere/00000001.kst does not exist");
}

// Each row pairs the leading bytes of a file with the text its failed read must leave in the
// status line. Every one of these reads returns 0, raises one event and opens nothing.
TEST_F(ReadMessageTest, EveryKindThatCannotBeReadHasItsOwnText) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string expected;  // %s is the path
  };
  // After the four bytes that mark a plugin message comes a length byte, 4, and that many
  // characters of name. The next row claims 200 characters but holds one, which must give the
  // format error and not the unregistered one.
  std::vector<uint8_t> plugin = {1, 0, 0x0A, 0x03, 4, 'N', 'o', 'n', 'e'};
  std::vector<uint8_t> badPlugin = {1, 0, 0x0A, 0x03, 200, 'x'};  // the name runs past the end
  const Case cases[] = {
      {"unknown.kst", {1, 0, 0x99, 0, 0, 0}, "Message %s - Unknown file type"},
      {"short.kst", {0, 0}, "Message %s does not read correctly"},
      {"old.kst", {1, 0, 0x34, 0x12}, "Message %s does not read correctly"},
      {"fx.kst", {0, 0, 0, 0x42}, "QuonSabr Fx files are not supported in this version of Kesto."},
      {"squeeze.kst", {0, 0, 0, 0x43}, "QuonSabr Squeezeback file %s does not read correctly"},
      {"plugin.kst", plugin, "Cannot read message %s.  Plugin not registered."},
      {"badplugin.kst", badPlugin, "Cannot read message %s.  Invalid file format."},
      {"template.kst", {0, 0, 0x02, 0xC2}, "Template data message %s does not read correctly"},
  };
  for (const Case& c : cases) {
    std::string path = WriteMessage(c.name, c.bytes);
    std::string expected = c.expected;
    // The squeezed-in path replaces the two characters of %s. The Fx text has no placeholder, so
    // find returns npos and the text is compared as it stands.
    if (size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);
    // The fixture's list grows across reads; emptying it makes the count below apply to this row
    // alone.
    events.clear();
    EXPECT_EQ(frame->OnReadMessage(-1, Text(path)), 0) << c.name;
    EXPECT_EQ(StatusText(), expected) << c.name;
    EXPECT_EQ(events.size(), 1u) << c.name;
  }
  EXPECT_TRUE(document.opened.empty());
}

// Follows one successful read through all its effects: message 5 is opened, the channel is
// prepared once with kind 0, the loading state is back at 0 and the document moves on to 6.
TEST_F(ReadMessageTest, ASceneByNumberLoadsIntoTheChannelAndAdvancesTheNumber) {
  std::string path = WriteScene(5);
  EXPECT_EQ(frame->OnReadMessage(5, nullptr), 1);
  ASSERT_EQ(document.opened.size(), 1u);
  EXPECT_EQ(document.opened[0], path);
  EXPECT_EQ(document.number, 6);
  EXPECT_EQ(document.Channel().lastKind, 0);
  EXPECT_EQ(document.Channel().sceneFile, path);
  EXPECT_EQ(document.Channel().prepares, 1);
  EXPECT_EQ(frame->GetMessageLoading(), 0);
  ASSERT_EQ(macroLines.size(), 1u);
  EXPECT_EQ(macroLines[0], "Kesto.Open \"" + path + "\"\r\n");
  // Calling back() on an empty vector is undefined, so the test has to stop here if no event came.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), std::make_pair(0, 1));  // a message was read
  EXPECT_TRUE(warnings.empty());
}

// Uses a file written by a real document in place of the fixture's own scene file, so saving and
// reading must agree on the leading bytes.
TEST_F(ReadMessageTest, ASceneSavedByTheDocumentReadsAsASceneMessage) {
  CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
  auto saved = std::make_unique<CTimelineDoc>();
  const std::string path = folder + "/00000044.kst";
  ASSERT_TRUE(saved->OnSaveDocument(path));
  // The saving document is gone before the read, which leaves the file as the sole source.
  saved.reset();
  EXPECT_EQ(frame->GetMessageKind(path), 0);
  EXPECT_EQ(frame->OnReadMessage(44, nullptr), 1);
  EXPECT_EQ(document.opened.back(), path);
}

// With the preference at 0 the document takes the number that was read, 5, and does not go on to
// 6.
TEST_F(ReadMessageTest, WithoutAutoIncrementTheReadNumberStays) {
  frame->GetPreferences()->SetInt("AUTOINCREMENTONSAVE", 0);
  WriteScene(5);
  EXPECT_EQ(frame->OnReadMessage(5, nullptr), 1);
  EXPECT_EQ(document.number, 5);
}

// Adding one to 99,999,999 would need nine digits, more than the eight-digit file names hold, so
// the number goes back to 0.
TEST_F(ReadMessageTest, TheLastMessageNumberWrapsToZero) {
  WriteScene(99'999'999);
  EXPECT_EQ(frame->OnReadMessage(99'999'999, nullptr), 1);
  EXPECT_EQ(document.number, 0);
}

// A plain 0 means the document's current number, here 3, and the read leaves 4. With the third
// argument true, 0 is taken literally: message 0 is opened although the document stands at 4, and
// the number becomes 1.
TEST_F(ReadMessageTest, NumberZeroReadsTheCurrentMessageUnlessItCameFromAnotherThread) {
  std::string current = WriteScene(3);
  std::string zero = WriteScene(0);
  document.number = 3;
  document.numberTyped = true;
  EXPECT_EQ(frame->OnReadMessage(0, nullptr), 1);
  EXPECT_EQ(document.opened.back(), current);
  ASSERT_EQ(macroLines.size(), 1u);
  // The typed number is recorded as its own macro line before the read, and the typed flag is then
  // cleared. Without a typed number the Read line stands alone, as in the Shift test.
  EXPECT_EQ(macroLines[0], "Kesto.Message 3\r\nKesto.Read\r\n");
  EXPECT_FALSE(document.numberTyped);
  EXPECT_EQ(document.number, 4);

  EXPECT_EQ(frame->OnReadMessage(0, nullptr, true), 1);
  EXPECT_EQ(document.opened.back(), zero);
  EXPECT_EQ(document.number, 1);
}

TEST_F(ReadMessageTest, ShiftHeldAddsTheMessageAsANewScene) {
  WriteScene(0);
  keys.SetKeyDown(VK_SHIFT, true);
  EXPECT_EQ(frame->OnReadMessage(0, nullptr), 1);
  EXPECT_TRUE(document.Channel().lastPrepareAsNew);
  EXPECT_FALSE(document.Channel().lastReplace);
  EXPECT_EQ(macroLines.back(), "Kesto.Read ,true\r\n");
}

// The first read uses up the override and replaces the scene despite Shift. The second read has no
// override left, so the key decides again.
TEST_F(ReadMessageTest, TheOpenOverrideIsTakenOnceAndBeatsTheShiftKey) {
  WriteScene(1);
  keys.SetKeyDown(VK_SHIFT, true);
  frame->SetOpenOverride(false);
  EXPECT_EQ(frame->OnReadMessage(1, nullptr), 1);
  EXPECT_FALSE(document.Channel().lastPrepareAsNew);
  EXPECT_EQ(frame->OnReadMessage(1, nullptr), 1);
  EXPECT_TRUE(document.Channel().lastPrepareAsNew);
}

// A name made of digits alone also sets the number: "123" leaves 124. "12a" is opened too but
// yields no number, and the 50 set beforehand shows that leading digits are not taken.
TEST_F(ReadMessageTest, ANameWithoutFolderIsReadFromTheMessagesFolder) {
  std::string path = WriteMessage("123", KindWord(0));
  EXPECT_EQ(frame->OnReadMessage(-1, Text("123")), 1);
  EXPECT_EQ(document.opened.back(), path);
  EXPECT_EQ(document.number, 124);

  document.number = 50;
  std::string other = WriteMessage("12a", KindWord(0));
  EXPECT_EQ(frame->OnReadMessage(-1, Text("12a")), 1);
  EXPECT_EQ(document.opened.back(), other);
  EXPECT_EQ(document.number, 50);  // no number in the name
  EXPECT_EQ(macroLines.back(), "Kesto.Open \"" + other + "\"\r\n");
}

TEST_F(ReadMessageTest, AFailedOpenErasesTheSceneAndKeepsNoLoadedEvent) {
  WriteScene(9);
  document.openResult = false;
  EXPECT_EQ(frame->OnReadMessage(9, nullptr), 0);
  EXPECT_EQ(document.erased, 1);
  EXPECT_EQ(frame->GetMessageLoading(), 0);
  // Event 0 reports a message that was read, so it must be absent after a failed open.
  for (auto& event : events) EXPECT_NE(event.first, 0);
  EXPECT_EQ(frame->GetConfirmOnErase(), 1);  // switched off only for the erase
}

// Message 2 exists, so the refusal comes from the channel's state. It happens before the document
// is asked to open anything and raises no event.
TEST_F(ReadMessageTest, ABusyChannelWithoutOutputSideRefusesWithoutAText) {
  WriteScene(2);
  document.Channel().outputManager = false;
  document.Channel().cueing = true;
  EXPECT_EQ(frame->OnReadMessage(2, nullptr), 0);
  EXPECT_TRUE(document.opened.empty());
  EXPECT_TRUE(events.empty());
}

TEST_F(ReadMessageTest, WithoutADocumentTheNewCommandMakesOne) {
  canvasOpen = false;
  int made = 0;
  // This callback reports failure, so the read must give up after asking once. Its replacement
  // below opens the canvas and returns true, and the same read then goes through.
  frame->Messages().newDocument = [&] {
    ++made;
    return false;
  };
  WriteScene(4);
  EXPECT_EQ(frame->OnReadMessage(4, nullptr), 0);
  EXPECT_EQ(made, 1);

  frame->Messages().newDocument = [&] {
    canvasOpen = true;
    return true;
  };
  EXPECT_EQ(frame->OnReadMessage(4, nullptr), 1);
  EXPECT_EQ(document.opened.size(), 1u);
}

// Message 20 holds data and names message 8 as its description. The document opens 8, the data is
// applied once, and the number follows the data message to 21, not the description to 9.
TEST_F(ReadMessageTest, TemplateDataReadsItsDescriptionAndKeepsItsOwnNumber) {
  std::string description = WriteScene(8);
  std::string data = WriteMessage("00000020.kst", KindWord(0xC2020000u));
  int applied = 0;
  // The data file holds just its kind word, so the parsed result is supplied here whatever path is
  // passed.
  frame->Messages().parseTemplateData = [](const std::string&) {
    return std::optional<TemplateDataInfo>(TemplateDataInfo{8, "00000008", "Base"});
  };
  frame->Messages().applyTemplateData = [&] { return ++applied > 0; };
  EXPECT_EQ(frame->OnReadMessage(20, nullptr), 1);
  ASSERT_EQ(document.opened.size(), 1u);
  EXPECT_EQ(document.opened[0], description);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(document.number, 21);
  EXPECT_EQ(document.Channel().lastKind, int(0xC2020000u));
  EXPECT_EQ(frame->GetTemplateDescriptionName(), "00000008");
  EXPECT_EQ(canvas.draws, 1);  // a template read draws the canvas at once
}

// Two ways for the description to fail: message 8 exists but is of another kind, and message 9 has
// no file. The second text also names the description, and the document's number stays at 0 after
// both.
TEST_F(ReadMessageTest, TemplateDescriptionThatIsNotASceneOrMissingSaysSo) {
  WriteMessage("00000008.kst", {1, 0, 0x99, 0});
  std::string data = WriteMessage("00000020.kst", KindWord(0xC2020000u));
  frame->Messages().parseTemplateData = [](const std::string&) {
    return std::optional<TemplateDataInfo>(TemplateDataInfo{8, "Desc", ""});
  };
  EXPECT_EQ(frame->OnReadMessage(20, nullptr), 0);
  EXPECT_EQ(StatusText(), folder + "/00000008.kst is not a template description message");

  frame->Messages().parseTemplateData = [](const std::string&) {
    return std::optional<TemplateDataInfo>(TemplateDataInfo{9, "Desc", ""});
  };
  EXPECT_EQ(frame->OnReadMessage(20, nullptr), 0);
  EXPECT_EQ(StatusText(), "Message " + folder + "/00000009.kst does not exist\n(Template Description Message for Desc)");
  EXPECT_EQ(document.number, 0);
}

// Adds one message of each kind that matters to remote requests and counts the macro and plugin
// runs, so a refused read can be shown to have run nothing.
class RemoteReadTest : public MessageFrameTest {
protected:
  // The base SetUp has to come first, because the callbacks and files below need its frame and
  // folder. A macro run reports success with 0, a plugin read with 1.
  void SetUp() override {
    MessageFrameTest::SetUp();
    frame->Messages().runMacroFile = [this](const std::string&, std::string&) -> int32_t {
      ++macrosRun;
      return 0;
    };
    frame->Messages().pluginRead = [this](const std::string&, const std::string&) -> std::optional<int> {
      ++pluginsRead;
      return 1;
    };
    macro = WriteMessage("00000030.kst", {'\'', 'M', '0', '1', '\r', '\n'});
    plugin = WriteMessage("00000031.kst", {1, 0, 0x0A, 0x03, 4, 'P', 'l', 'u', 'g'});
    squeeze = WriteMessage("00000032.kst", {0, 0, 0, 0x43});
    scene = WriteScene(33);
  }
  int macrosRun = 0, pluginsRead = 0;
  std::string macro, plugin, squeeze, scene;
};

TEST_F(RemoteReadTest, ARemoteReadTakesOnlyScenesAndTemplateData) {
  for (const std::string* path : {&macro, &plugin, &squeeze}) {
    EXPECT_EQ(frame->OnReadMessage(-1, Text(*path), false, RequestOrigin::Remote), 0) << *path;
    EXPECT_EQ(StatusText(), "Message " + *path + " cannot be read by a remote request");
  }
  EXPECT_EQ(macrosRun, 0);
  EXPECT_EQ(pluginsRead, 0);
  EXPECT_EQ(frame->OnReadMessage(-1, Text(scene), false, RequestOrigin::Remote), 1);
}

// The preference opens the way for macros and plugins; the squeezeback file still fails for a
// remote request.
TEST_F(RemoteReadTest, APreferenceLetsRemoteReadsRunMacrosAndPlugins) {
  frame->GetPreferences()->SetInt("ALLOW REMOTE MACRO READ", 1);
  EXPECT_EQ(frame->OnReadMessage(-1, Text(macro), false, RequestOrigin::Remote), 1);
  EXPECT_EQ(frame->OnReadMessage(-1, Text(plugin), false, RequestOrigin::Remote), 1);
  EXPECT_EQ(macrosRun, 1);
  EXPECT_EQ(pluginsRead, 1);
  EXPECT_EQ(frame->OnReadMessage(-1, Text(squeeze), false, RequestOrigin::Remote), 0);
}

TEST_F(RemoteReadTest, LocalReadsRunMacrosWithoutThePreference) {
  EXPECT_EQ(frame->OnReadMessage(-1, Text(macro)), 1);
  EXPECT_EQ(macrosRun, 1);
  EXPECT_EQ(document.number, 31);  // a macro read keeps the number too
}

// The engine reports busy on the first run and success on the second. Cancel at the prompt aborts
// the running macro and posts the read again; OK lets that macro go on, so the read returns 0 and
// posts nothing.
TEST_F(RemoteReadTest, ABusyMacroEngineAsksAndOnCancelReadsAgainThroughTheHub) {
  // In this mode posted messages wait until the test pumps them, which lets it look at the state
  // between the post and the second read.
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  ReceiverId receiver = hub.AddReceiver("MainFrame");
  frame->RegisterMessageHandlers(hub, receiver);
  int aborted = 0, runs = 0;
  frame->Messages().abortMacro = [&] { ++aborted; };
  frame->Messages().runMacroFile = [&](const std::string&, std::string&) -> int32_t {
    return ++runs == 1 ? int32_t(kMacroBusyError) : 0;
  };
  prompt.Answer(IDCANCEL);
  EXPECT_EQ(frame->OnReadMessage(-1, Text(macro)), 1);  // the post succeeded
  EXPECT_EQ(aborted, 1);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Cannot read a macro while another is executing.\n\nContinue macro execution?");
  hub.PumpMessages();
  EXPECT_EQ(runs, 2);
  hub.PumpMessages();  // the read announces the macros it loaded
  EXPECT_EQ(StatusText(), "Read and loaded macros from  file");

  prompt.Answer(IDOK);
  runs = 0;
  EXPECT_EQ(frame->OnReadMessage(-1, Text(macro)), 0);
  EXPECT_EQ(hub.Pending(), 0u);
  // The hub is local to this test while the frame belongs to the fixture and outlives it, so the
  // handlers must be taken off before the hub goes.
  frame->UnregisterMessageHandlers();
}

// Words are stored low byte first: 27 4D is 0x4D27, or 19751, and after a first word of 1 the kind
// is the second word, 0A 03, or 778. Three bytes are too few and give -2; a file that cannot be
// found gives -1 and an error code.
TEST(MessageKindTest, TheFirstWordsTellTheKind) {
  testing::ConfigFolder config;
  CMainFrame frame(config.Path().string(), config.Path() / "files");
  struct Case {
    std::vector<uint8_t> bytes;
    int kind;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 0},
      {{0x27, 0x4D, 0x30, 0x31}, 19751},
      {{1, 0, 0x0A, 0x03}, 778},
      {{0, 0, 0x02, 0xC2}, int(0xC2020000u)},
      {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, 15360},
      {{0, 0, 0}, -2},
  };
  std::filesystem::path file = config.Path() / "kind.kst";
  for (const Case& c : cases) {
    // The stream is a temporary, so the file is closed at the end of this statement, before its
    // kind is read. Truncating keeps bytes of a longer previous row out of a shorter one.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    EXPECT_EQ(frame.GetMessageKind(file.string()), c.kind);
  }
  int error = 0;
  EXPECT_EQ(frame.GetMessageKind((config.Path() / "none.kst").string(), &error), -1);
  EXPECT_EQ(error, 2);
}

}  // namespace
}  // namespace kesto
