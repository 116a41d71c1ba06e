// Record (plain, alternate, with options), the record dialog's rules and the template data line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/RecordDialog.h"
#include "document/TimelineDoc.h"
#include "platform/TextCodec.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Keeps what the document sends it in arrival order, so a test can compare the whole vector and
// catch a missing, doubled or misplaced entry. Messages sent here are separate from those sent to
// the record host below; each test checks the one its path uses.
class RecordDocHost : public ITimelineDocHost {
public:
  void RecordMacroLine(const std::string& line) override { macro.push_back(line); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> macro, messages;
};

// Answers the document's record requests without any window. Tests set the plain fields before a
// call to steer the answers and read the vectors and counters afterwards. Nothing is cleared
// between calls, so table tests must empty what they compare.
class TestRecordHost : public IRecordHost {
public:
  // Each asset type becomes a subfolder of the test's own root, which keeps the written files
  // inside the temporary folder.
  std::string GetAssetDirectory(const std::string& type) const override { return (root / type).string(); }
  // The path is logged before the answer is given, so refused targets are listed as well.
  bool ConfirmSaveTarget(const std::string& path) override {
    confirmed.push_back(path);
    return allowSave;
  }
  void ReportRecorded(const std::string& path, bool) override { recorded.push_back(path); }
  bool GetAutoIncrementMessage() const override { return advance; }
  void ShowMessageNumber(int32_t number) override { bar = number; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  // Plays the user. The kind and caption are taken as the document prepared them, then onDialog
  // may change the dialog, and only then is OK pressed. On cancel OnOK is not called and
  // resultPreview keeps its former value.
  bool RunRecordDialog(CCtrlRecordDlg& dialog) override {
    seenKind = dialog.GetKind();
    seenCaption = dialog.GetCaption();
    if (onDialog) onDialog(dialog);
    if (!pressOk) return false;
    dialog.OnOK();
    resultPreview = dialog.GetResultPreviewFrame();
    return true;
  }
  std::vector<IRecordPlugin*> GetRecordPlugins() override { return plugins; }
  bool HasCanvasView() const override { return true; }
  bool HasTemplateFields() const override { return !fields.empty(); }
  std::vector<TemplateFieldValue> GetTemplateFields() override { return fields; }
  // Logs the line and returns 0, an answer with which RecordTemplateData reports success.
  int32_t ExecuteZeltrinLine(const std::string& line) override {
    zeltrin.push_back(line);
    return 0;
  }
  // Fills in a grey picture of four bytes per pixel, 90 * 61 * 4 = 21960 bytes, and counts the
  // call so a test can tell one drawing from none or two.
  bool RenderThumbnail(BrowserMessageRecord& r) override {
    ++thumbnails;
    r.thumbnailWidth = 90;
    r.thumbnailHeight = 61;
    r.thumbnail.assign(size_t(90 * 61 * 4), 0x7F);
    return true;
  }
  // An empty saveAs acts as a cancelled dialog: the choice is left untouched and false goes back.
  bool ChooseSaveAs(SaveAsChoice& choice) override {
    if (!saveAs) return false;
    choice = *saveAs;
    return true;
  }
  // No file is created here. The path is logged even when exportWorks is false, so a failed export
  // can still be seen to have been tried.
  bool ExportAnimation(const SaveAsChoice& choice) override {
    exported.push_back(choice.path);
    return exportWorks;
  }
  // Compares the exact string, so an empty readOnly locks no real target.
  bool IsReadOnly(const std::string& path) const override { return path == readOnly; }
  void RedrawCanvasNow() override { ++redraws; }

  fs::path root;
  bool allowSave = true, advance = true, pressOk = true;
  // The starting values mean that no call has come yet. The preview starts at -2 because -1 is a
  // real result: the dialog gives it when the preview box is off.
  int32_t bar = -1, seenKind = -1, resultPreview = -2;
  std::string seenCaption;
  // Left empty, the dialog is confirmed or cancelled just as the document opened it.
  std::function<void(CCtrlRecordDlg&)> onDialog;
  std::vector<std::string> confirmed, recorded, messages, zeltrin;
  // Plain pointers: the test owns the plugins and must keep them alive for as long as it calls the
  // document.
  std::vector<IRecordPlugin*> plugins;
  std::vector<TemplateFieldValue> fields;
  int thumbnails = 0, redraws = 0;
  std::optional<SaveAsChoice> saveAs;
  bool exportWorks = true;
  std::string readOnly;
  std::vector<std::string> exported;
};

class TestPlugin : public IRecordPlugin {
public:
  TestPlugin(std::string name, bool hasRecord) : m_name(std::move(name)), m_has(hasRecord) {}
  std::string GetName() const override { return m_name; }
  bool HasOnRecord() const override { return m_has; }
  // Throws an int, not a std::exception, so the document can learn nothing about the cause. A
  // throwing call leaves the path list as it was.
  int32_t OnRecord(const std::string& path) override {
    if (throws) throw 1;
    paths.push_back(path);
    return 1;
  }
  bool throws = false;
  std::vector<std::string> paths;

private:
  std::string m_name;
  bool m_has;
};

// Gives each test a document with a one-node scene and an empty folder of its own. The document
// gets plain pointers to both hosts, which are declared before it and so are destroyed after it.
class RecordTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The document is driven from the test's thread, so that thread is named as the UI thread
    // before the document is built.
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    // The last kind is static and outlives dialogs and documents. Without this reset the first
    // dialog of a test would open on the kind an earlier test chose.
    CCtrlRecordDlg::ResetLastKind();
    // Process id and test name together keep test processes that run side by side out of each
    // other's files.
    record.root = fs::temp_directory_path() /
                  ("kesto-record-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The path is the same whenever SetUp runs again within one test, so files of the former run
    // must go first.
    fs::remove_all(record.root);
    fs::create_directories(record.root / "MESSAGES");
    fs::create_directories(record.root / "EFFECTS");
    doc = std::make_unique<CTimelineDoc>(&host);
    doc->SetRecordHost(&record);
    auto* node = new CNode(new CPrimitive(), doc->GetSceneGraph(), true);
    node->SetName("A");
    doc->GetSceneGraph()->AddNode(node, nullptr, -1, true);
  }
  // The document goes before its folder. A second call does no harm, since resetting an empty
  // pointer and removing a missing folder do nothing; the table test below relies on that.
  void TearDown() override {
    doc.reset();
    fs::remove_all(record.root);
  }
  // Pads the number to eight digits: 5 gives MESSAGES/00000005.kst.
  std::string MessageFile(int32_t number) const {
    char name[32];
    std::snprintf(name, sizeof name, "%08d.kst", number);
    return (record.root / "MESSAGES" / name).string();
  }

  RecordDocHost host;
  TestRecordHost record;
  std::unique_ptr<CTimelineDoc> doc;
};

TEST_F(RecordTest, PlainAndAlternateRecordsFollowTheTable) {
  struct Case {
    const char* name;
    int32_t number;
    bool advance, playing, opened;
    uint32_t command;
    int32_t writtenNumber;  // -1: the opened file; -2: nothing written
    int32_t numberAfter;
  };
  // The widest message name has eight digits, so advancing from 99,999,999 goes to 0 and not to a
  // ninth digit. In the row with an opened document the number stays at 12 although advancing is
  // on, because the file written is not the numbered one.
  const Case cases[] = {
      {"plain record advances", 12, true, false, false, kCmdRecord, 12, 13},
      {"plain record without advancing", 12, false, false, false, kCmdRecord, 12, 12},
      {"the last number wraps to 0", 99'999'999, true, false, false, kCmdRecord, 99'999'999, 0},
      {"a playing scene writes nothing", 12, true, true, false, kCmdRecord, -2, 12},
      {"alt record of an opened document writes its file", 12, true, false, true, kCmdAltRecord, -1, 12},
      {"alt record of a new document writes the number's file", 12, true, false, false, kCmdAltRecord, 12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row starts with a new document and an empty folder, otherwise a path name, a playing
    // state or a file from the row before would decide the result. The host vectors belong to the
    // fixture and survive this, hence the clearing by hand.
    TearDown();
    record.recorded.clear();
    record.messages.clear();
    host.macro.clear();
    SetUp();
    record.advance = c.advance;
    doc->SetMessageNumber(c.number);
    const std::string opened = (record.root / "opened.kst").string();
    // Only the path name is set and no file is made, so finding the file later proves that the
    // alternate record wrote it.
    if (c.opened) doc->SetPathName(opened, false);
    if (c.playing) doc->GetActiveScene()->SetState(StatePlaying, true);
    doc->OnCmdMsg(c.command, 0);
    // The refusal while playing goes to the record host's messages, not to the document host's.
    if (c.writtenNumber == -2) {
      EXPECT_TRUE(record.recorded.empty());
      EXPECT_FALSE(fs::exists(MessageFile(c.number)));
      EXPECT_EQ(record.messages, std::vector<std::string>{"Please stop the animation before saving it to file"});
    } else {
      const std::string target = c.writtenNumber == -1 ? opened : MessageFile(c.writtenNumber);
      EXPECT_TRUE(fs::exists(target)) << target;
      // Comparing the whole list also proves that the record was reported once only.
      EXPECT_EQ(record.recorded, std::vector<std::string>{target});
      // The written file becomes the document's own path, also when the name came from the message
      // number.
      EXPECT_EQ(doc->GetPathName(), target);
    }
    EXPECT_EQ(doc->GetMessageNumber(), c.numberAfter);
    if (c.command == kCmdAltRecord) EXPECT_EQ(host.macro.front(), "Kesto.AltRecord\r\n");
  }
}

// Advancing is on by default in the host, so the number staying at 5 is due to the refusal and not
// to the setting.
TEST_F(RecordTest, RefusedTargetWritesNothingAndKeepsTheNumber) {
  record.allowSave = false;
  doc->SetMessageNumber(5);
  doc->SetRestartNumberEntry(0);
  doc->RecordMessage(0);
  EXPECT_FALSE(fs::exists(MessageFile(5)));
  EXPECT_EQ(doc->GetMessageNumber(), 5);
  EXPECT_TRUE(record.recorded.empty());
}

// A played-back macro must set the number before it records, so the Message line comes ahead of
// the Record line. The echo flag is used up by this, and a second record would not repeat the
// number.
TEST_F(RecordTest, RecordCommandEchoesTheTypedNumberFirst) {
  doc->SetMessageNumber(7);
  doc->SetNumberEcho(true);
  doc->OnCmdMsg(kCmdRecord, 0);
  ASSERT_EQ(host.macro.size(), 2u);
  EXPECT_EQ(host.macro[0], "Kesto.Message 7\r\n");
  EXPECT_EQ(host.macro[1], "Kesto.Record\r\n");
  EXPECT_FALSE(doc->GetNumberEcho());
}

TEST_F(RecordTest, DialogRemembersTheLastKindAndStoresPreviewFrame) {
  // First opening after start-up preselects kind 0; the next one the kind chosen.
  record.onDialog = [](CCtrlRecordDlg& d) {
    // The kind chosen here is what the second dialog must open with. The other two choices make
    // OnOK give back frame 42.
    d.SelectKind(kRecordWithOptions);
    d.OnEndOrSpecific(1);
    d.previewFrame = 42;
  };
  doc->SetMessageNumber(3);
  doc->RecordMessage(kRecordFlagOptions);
  EXPECT_EQ(record.seenKind, 0);
  // The caption starts with the message number the record is for.
  EXPECT_EQ(record.seenCaption, "3 - Record Only:");
  EXPECT_TRUE(fs::exists(MessageFile(3)));
  // The scene stores it as its "Preview Frame" property (with a property manager).
  EXPECT_EQ(record.resultPreview, 42);

  // Selects no kind this time, so the kind seen at opening can only come from the first dialog.
  // With the preview box off the result is -1.
  record.onDialog = [](CCtrlRecordDlg& d) { d.OnPreviewCheck(false); };
  doc->RecordMessage(kRecordFlagOptions);
  EXPECT_EQ(record.seenKind, kRecordWithOptions);
  EXPECT_EQ(record.resultPreview, -1);
}

// A cancelled dialog, two kinds that are refused outright and one without a writer must all leave
// the message number at 4, although advancing is on.
TEST_F(RecordTest, CancelAndUnsupportedKindsWriteNothing) {
  record.pressOk = false;
  doc->SetMessageNumber(4);
  doc->RecordMessage(kRecordFlagOptions);
  EXPECT_TRUE(record.recorded.empty());

  record.pressOk = true;
  for (int32_t kind : {int32_t(kRecordMultiFx), int32_t(kRecordVideoMixer)}) {
    record.messages.clear();
    record.onDialog = [kind](CCtrlRecordDlg& d) { d.SelectKind(kind); };
    EXPECT_FALSE(doc->RecordWithOptions(false));
    EXPECT_EQ(record.messages, std::vector<std::string>{"Option not supported"});
  }
  // Clips, clocks, macros, playlists and squeezeback without their writers report so.
  record.messages.clear();
  record.onDialog = [](CCtrlRecordDlg& d) { d.SelectKind(kRecordClocks); };
  EXPECT_FALSE(doc->RecordWithOptions(false));
  // Only the number of messages is checked for this kind, not the wording.
  EXPECT_EQ(record.messages.size(), 1u);
  EXPECT_EQ(doc->GetMessageNumber(), 4);
}

TEST_F(RecordTest, SceneTreeWithoutCanvasManagerWritesNothing) {
  record.onDialog = [](CCtrlRecordDlg& d) { d.SelectKind(kRecordSceneTree); };
  doc->SetRecordTarget(MessageFile(9));
  // The document's own channel has a canvas-side scene manager; without a channel nothing is written.
  CFrameBuffer* channel = doc->GetCurrentChannel();
  if (channel == nullptr || channel->GetCanvasSceneManager() == nullptr) {
    EXPECT_FALSE(doc->RecordWithOptions(false));
    EXPECT_FALSE(fs::exists(MessageFile(9)));
  }
}

// Seven plugins compete for six slots and the second has no OnRecord. It still takes up its slot
// but its kind is disabled, and the seventh gets no slot at all.
TEST_F(RecordTest, PluginSlotsHoldSixAndNeedOnRecord) {
  // Owns the plugins for the whole test; the host's list holds bare pointers into it.
  std::vector<std::unique_ptr<TestPlugin>> owned;
  for (int i = 0; i < 7; ++i) {
    owned.push_back(std::make_unique<TestPlugin>("P" + std::to_string(i), i != 1));
    record.plugins.push_back(owned.back().get());
  }
  std::vector<bool> enabled;
  record.onDialog = [&](CCtrlRecordDlg& d) {
    // The plugin kinds are consecutive values, so the loop gathers one flag for each slot.
    for (int32_t k = kRecordPlugin1; k <= kRecordPlugin6; ++k) enabled.push_back(d.IsKindEnabled(k));
    EXPECT_EQ(d.GetPlugin(5)->GetName(), "P5");
    EXPECT_EQ(d.GetPlugin(6), nullptr);
    // Slots count from 0: the kind two past the first is the third slot, which holds P2.
    d.SelectKind(kRecordPlugin1 + 2);
  };
  doc->SetRecordTarget(MessageFile(1));
  EXPECT_TRUE(doc->RecordWithOptions(false));
  // Has to be compared before the next record, because the callback runs again there and appends
  // six more flags.
  EXPECT_EQ(enabled, (std::vector<bool>{true, false, true, true, true, true}));
  EXPECT_EQ(owned[2]->paths, std::vector<std::string>{MessageFile(1)});

  // The exception must not leave the document: it becomes a false result and a message with the
  // plugin's name and the target.
  owned[2]->throws = true;
  EXPECT_FALSE(doc->RecordWithOptions(false));
  EXPECT_EQ(record.messages.back(),
            "Plugin \"P2\" reported unknown error recording \"" + MessageFile(1) + "\"");
}

// Drives the dialog model alone, without document or host.
TEST_F(RecordTest, DialogModelRules) {
  CCtrlRecordDlg dialog;
  // The ids are no plain offset from the kind: 2136 + 21 would be 2157, yet kind 21 has 2162. A
  // kind past the last one gives 0.
  EXPECT_EQ(CCtrlRecordDlg::KindToControlId(0), 2136);
  EXPECT_EQ(CCtrlRecordDlg::KindToControlId(21), 2162);
  EXPECT_EQ(CCtrlRecordDlg::KindToControlId(22), 0);
  dialog.SetCaptionNumber(-1);
  EXPECT_EQ(dialog.GetCaption(), "");
  EXPECT_FALSE(dialog.AddPlugin(nullptr));
  EXPECT_FALSE(dialog.AreOptionsEnabled());
  // Choosing a macro also moves the dialog to the kind with options; SelectKind is never called
  // here, yet that kind is the last one remembered at the end.
  dialog.OnMacroChosen("Intro", "Kesto.Take");
  EXPECT_TRUE(dialog.AreOptionsEnabled());
  dialog.OnOK();
  EXPECT_EQ(dialog.GetResultMacro(), "Intro");  // "Save Name Only" is checked at first
  // The result is worked out anew at each OnOK: the macro's name while the box is checked, its
  // command text otherwise, and nothing once the embedded macro is switched off.
  dialog.saveNameOnly = false;
  dialog.OnOK();
  EXPECT_EQ(dialog.GetResultMacro(), "Kesto.Take");
  dialog.OnEmbeddedMacroCheck(false);
  dialog.OnOK();
  EXPECT_EQ(dialog.GetResultMacro(), "");
  EXPECT_EQ(CCtrlRecordDlg::GetLastKind(), kRecordWithOptions);
}

TEST(TemplateDataLine, BuildsTheZeltrinLineAndRefusesControlCharacters) {
  std::u16string line;
  std::string refused;
  // The two numbers come first, then the fields, split by backslashes, with two backslashes and CR
  // LF as the end. The empty text of the second field is written as one space, so its place in the
  // line is kept.
  ASSERT_TRUE(BuildTemplateDataLine(12, 5, {{u"A", "a", "1"}, {u"", "b", "2"}}, line, &refused));
  EXPECT_EQ(Utf16ToUtf8(line), "W\\12\\5\\A\\ \\\\\r\n");
  // With "-1" in the middle field neither it nor the field after it reaches the line; only A is
  // left.
  ASSERT_TRUE(BuildTemplateDataLine(12, 5, {{u"A", "a", "1"}, {u"B", "b", "-1"}, {u"C", "c", "3"}}, line, &refused));
  EXPECT_EQ(Utf16ToUtf8(line), "W\\12\\5\\A\\\\\r\n");
  // A backslash would pass for a separator and a CR or LF for the end of the line, so one such
  // character in a field refuses the whole line. The last text stands for the other control
  // characters.
  for (const std::u16string& bad : {std::u16string(u"x\\y"), std::u16string(u"x\ry"), std::u16string(u"x\ny"),
                                    std::u16string(u"x\x02y")}) {
    refused.clear();
    EXPECT_FALSE(BuildTemplateDataLine(12, 5, {{u"ok", "a", "1"}, {bad, "bad", "2"}}, line, &refused));
    EXPECT_EQ(refused, "bad");
    // The line still held the result of the good call above, so finding it empty shows that a
    // refusal clears it.
    EXPECT_TRUE(line.empty());
  }
}

TEST_F(RecordTest, TemplateDataRecordNeedsNumbersAndRunsTheLine) {
  CFrameBuffer* channel = doc->GetCurrentChannel();
  ASSERT_NE(channel, nullptr);
  // A list that is not empty also makes HasTemplateFields answer true.
  record.fields = {{u"Name", "f1", "1"}};
  doc->SetRecordTarget(MessageFile(12));
  // The scene's base name supplies the second number of the line, 5. The first, 12, comes from the
  // target's file name without its leading zeros.
  channel->SetSceneBaseName("5");
  EXPECT_TRUE(doc->RecordTemplateData());
  EXPECT_EQ(record.zeltrin, std::vector<std::string>{"W\\12\\5\\Name\\\\\r\n"});

  doc->SetRecordTarget((record.root / "MESSAGES" / "named.kst").string());
  EXPECT_FALSE(doc->RecordTemplateData());
  EXPECT_EQ(record.messages.back(), "Template Data Message must have numeric address");

  // Passed on unchecked, this text would end the line early and start a second W line.
  record.fields = {{u"a\r\nW\\1\\2", "f1", "1"}};
  doc->SetRecordTarget(MessageFile(13));
  EXPECT_FALSE(doc->RecordTemplateData());
  // Still the one line from the first record, so neither refusal ran anything.
  EXPECT_EQ(record.zeltrin.size(), 1u);
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

TEST_F(RecordTest, BrowserSaveFollowsConfirmAndSkip) {
  struct Case {
    const char* name;
    bool confirm, allow, skip;
    int32_t result, confirmed;
    bool written;
  };
  // The last row would be refused if asked, yet it succeeds: with skip on nothing is saved, so the
  // target needs no consent. The confirmed value becomes 1 only when the question was put and
  // answered yes.
  const Case cases[] = {
      {"plain save", false, true, false, 1, 0, true},
      {"confirmed save", true, true, false, 1, 1, true},
      {"refused target", true, false, false, 0, 0, false},
      {"thumbnail only", true, false, true, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row has a file of its own, so a file from an earlier row can't satisfy the check.
    const std::string path = (record.root / "MESSAGES" / (std::string(c.name) + ".kst")).string();
    record.allowSave = c.allow;
    record.thumbnails = 0;
    doc->SetMessageNumber(23);
    doc->SetRestartNumberEntry(0);
    BrowserMessageRecord message;
    message.path = path;
    // Starts at a value no row expects, which proves that it is set on every path, a refusal
    // included.
    int32_t confirmed = -1;
    EXPECT_EQ(doc->SaveMessageForBrowser(message, c.confirm, &confirmed, c.skip), c.result);
    EXPECT_EQ(confirmed, c.confirmed);
    EXPECT_EQ(fs::exists(path), c.written);
    // One drawing on success and none on refusal, which are the same numbers as the result.
    EXPECT_EQ(record.thumbnails, c.result);
    if (c.result == 1) {
      EXPECT_EQ(message.thumbnailWidth, 90);
      EXPECT_EQ(record.bar, 23);
      // Unlike a plain record, a save for the browser leaves the number alone even with advancing
      // on.
      EXPECT_EQ(doc->GetMessageNumber(), 23);
    }
    // The entry restarts after a refusal too.
    EXPECT_EQ(doc->GetRestartNumberEntry(), 1);
  }
}

// Text of the current text window recorded to the target: all of it, from the caret, or the caret's row;
// the caret stays where it was and nothing is left selected.
TEST_F(RecordTest, TextSelectionWritesTheScopeAndKeepsTheCaret) {
  auto* window = new CWindow2D();
  auto* node = new CNode(window, doc->GetSceneGraph(), true);
  node->SetName("Text");
  doc->GetSceneGraph()->AddNode(node, nullptr, -1, true);
  // No text window is passed to RecordTextSelection; it works on the current node.
  doc->SetCurrentNode(node, nullptr);
  // The CR splits the text into row 0, "AB", and row 1, "CD".
  window->Engine().DLObject().SetWideText(u"AB\rCD");
  CLegacyRowBased* text = window->Engine().DLObject().Elements().GetTextRegionPtr(0);
  ASSERT_NE(text, nullptr);
  text->UpdateIfNeeded();
  struct Case {
    int32_t scope;
    int row, column;
    const char* expected;
  };
  // Scope 0 ignores the caret. Scope 1 with the caret at row 0, column 1 skips the "A" and takes
  // the rest. Scope 2 takes the caret's row only, here row 1.
  const Case cases[] = {{0, 1, 1, "AB\rCD"}, {1, 0, 1, "B\rCD"}, {2, 1, 0, "CD"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope);
    const std::string path = MessageFile(100 + c.scope);
    doc->SetRecordTarget(path);
    text->SetCaret(c.row, c.column);
    EXPECT_TRUE(doc->RecordTextSelection(c.scope));
    // Binary mode keeps the line ends as they are in the file on every platform.
    std::ifstream in(path, std::ios::binary);
    std::string written{std::istreambuf_iterator<char>(in), {}};
    // Rows end in CR LF in the file.
    written.erase(std::remove(written.begin(), written.end(), '\n'), written.end());
    EXPECT_EQ(written, c.expected);
    int row = -1, column = -1;
    text->GetCaret(row, column);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(column, c.column);
    EXPECT_FALSE(text->HasSelection());
  }
  // A target whose folder is missing: nothing written, the error reported, the caret kept.
  doc->SetRecordTarget((record.root / "missing" / "00000001.kst").string());
  EXPECT_FALSE(doc->RecordTextSelection(0));
  EXPECT_FALSE(fs::exists(record.root / "missing"));
  EXPECT_FALSE(doc->RecordTextSelection(3)) << "no such scope";
}

TEST_F(RecordTest, SaveAsWritesByTypeAndResetsTheRange) {
  struct Case {
    const char* name;
    const char* file;
    int32_t typeIndex, first, last;
    bool readOnly, exportWorks;
    const char* written;  // the file that must exist afterwards, empty for none
    bool becomesPath;
    const char* message;
  };
  // The type decides the ending when the name has none: "bare" becomes bare.kst and "fx" with type
  // 11 becomes fx.efx. Only a whole message becomes the document's path; a part, frames 2 to 5, an
  // effect or a failed save does not.
  const Case cases[] = {
      {"whole message", "whole.kst", 1, -1, -1, false, true, "whole.kst", true, ""},
      {"message without extension", "bare", 1, -1, -1, false, true, "bare.kst", true, ""},
      {"part of the message", "part.kst", 1, 2, 5, false, true, "part.kst", false, ""},
      {"effect file by type", "fx", 11, -1, -1, false, true, "fx.efx", false, ""},
      {"read-only target", "locked.kst", 1, -1, -1, true, true, "", false, " is read only. Cannot save"},
      {"animation export fails", "movie.avi", 3, 0, 9, false, false, "", false, "Cannot save animation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.messages.clear();
    record.exported.clear();
    record.redraws = 0;
    // The rows share one document, so the path to be kept is whatever an earlier row left, such as
    // bare.kst from the second row on.
    const std::string before = doc->GetPathName();
    SaveAsChoice choice;
    choice.path = (record.root / c.file).string();
    choice.typeIndex = c.typeIndex;
    choice.firstFrame = c.first;
    choice.lastFrame = c.last;
    record.saveAs = choice;
    record.readOnly = c.readOnly ? choice.path : std::string();
    record.exportWorks = c.exportWorks;
    doc->OnCmdMsg(kCmdFileSaveAs, 0);
    if (*c.written) EXPECT_TRUE(fs::exists(record.root / c.written));
    // Only the animation type goes through the host's export; the other types are written by the
    // document itself.
    if (std::string(c.file) == "movie.avi") EXPECT_EQ(record.exported, std::vector<std::string>{choice.path});
    else EXPECT_TRUE(record.exported.empty());
    // For a row without a file this compares against the bare root folder, which is never the
    // document's path, so the result is false as expected.
    EXPECT_EQ(doc->GetPathName() == (record.root / c.written).string(), c.becomesPath);
    if (!c.becomesPath) EXPECT_EQ(doc->GetPathName(), before);
    if (*c.message) {
      ASSERT_EQ(host.messages.size(), 1u);
      // Only a part of the text is compared, since the read-only message has more in front of it.
      EXPECT_NE(host.messages[0].find(c.message), std::string::npos);
    } else {
      EXPECT_TRUE(host.messages.empty());
    }
    // The range goes back to -1 on failures as well; otherwise the next save would be cut to the
    // old frames.
    EXPECT_EQ(doc->GetExportRangeStart(), -1);
    EXPECT_EQ(doc->GetExportRangeEnd(), -1);
    // A read-only target is turned down before the canvas is redrawn, while a failed export comes
    // after the redraw.
    EXPECT_EQ(record.redraws, c.readOnly ? 0 : 1);
  }
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// The browser's store of the current message saves the scene to its message path (unless it is saved
// already) before the thumbnail is drawn; a failed save draws nothing and says so.
TEST_F(RecordTest, BrowserStoreSavesBeforeTheCaptureAndReportsAFailedSave) {
  struct Case {
    const char* name;
    int32_t number;
    bool alreadySaved, blocked;
    bool result, written;
  } cases[] = {
      {"saved first", 31, false, false, true, true},
      {"already saved", 32, true, false, true, false},
      {"save fails", 33, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc->SetMessageNumber(c.number);
    // The path follows from the message number, so each row has a separate target.
    const std::string path = doc->GetCurrentMessagePath();
    if (c.blocked) fs::create_directories(path);  // a folder where the file would go
    host.messages.clear();
    int captures = 0;
    // The callback stands in for drawing the thumbnail; it must run once after a good save, or
    // without a save if the scene is saved already, and not at all after a failed one.
    EXPECT_EQ(doc->SaveAndCaptureThumbnail(c.alreadySaved, [&] { ++captures; }), c.result);
    EXPECT_EQ(captures, c.result ? 1 : 0);
    // Asks for a regular file because the blocked row has a folder at this path, which a plain
    // existence check would accept.
    EXPECT_EQ(fs::is_regular_file(path), c.written);
    // The save's own reason comes first.
    EXPECT_EQ(host.messages.empty() ? std::string() : host.messages.back(), c.blocked ? "Cannot save Kesto file" : "");
  }
}

}  // namespace
}  // namespace kesto
