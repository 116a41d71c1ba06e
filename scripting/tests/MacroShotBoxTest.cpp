// The macro shot box's entries: adding and replacing, hot-key ids, new macros, running by name and by
// hot key, the error report, and recording the operator's lines into a macro.

#include "scripting/MacroShotBox.h"

#include <gtest/gtest.h>

#include <map>

#include "scripting/HotKeyText.h"
#include "scripting/ScriptEditorDoc.h"
#include "scripting/tests/MacroEngineFixture.h"

namespace kesto {
namespace {

// Plays the window's part with plain maps: a hot key or timer is active exactly while its id is in
// the map.
class RecordingShotBoxWindow : public IShotBoxWindow {
public:
  bool RegisterHotKey(int id, uint32_t code, bool& inUse) override {
    // Presence in the map is what counts, not the stored bool. inUse tells the caller why the
    // registration was refused, which ends up in the message to the user.
    inUse = taken.count(code) != 0;
    if (inUse) return false;
    keys[id] = code;
    return true;
  }
  void UnregisterHotKey(int id) override { keys.erase(id); }
  bool IsProgramInFront() const override { return inFront; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  int ShowMacroError(const std::string& text, ShotBoxEntry*) override {
    errors.push_back(text);
    return 0;
  }
  // Starting a timer that already runs replaces its interval, so there is one entry per id.
  void StartTimer(int id, int milliseconds) override { timers[id] = milliseconds; }
  void StopTimer(int id) override { timers.erase(id); }

  std::map<int, uint32_t> keys;
  std::map<uint32_t, bool> taken;
  std::map<int, int> timers;
  bool inFront = true;
  std::vector<std::string> messages, errors;
};

class MacroShotBoxTest : public testing::MacroEngineTest {
protected:
  void SetUp() override {
    MacroEngineTest::SetUp();
    SetMacroShotBoxModel(&m_box);
    SetMacroShotBox(&m_box);
    // Switches this state off before a test changes fields, so that its changes are made as a
    // user's would be.
    m_box.SetState(CMacroShotBox::kProgrammatic, false);
  }
  void TearDown() override {
    SetMacroShotBoxModel(nullptr);
    MacroEngineTest::TearDown();
  }
  // Looks for an entry equal to the whole text, not for a part of one.
  bool StatusShown(const std::string& text) const {
    return std::find(m_automation.status.begin(), m_automation.status.end(), text) != m_automation.status.end();
  }

  // Built before the box that is given its address, and destroyed after it.
  RecordingShotBoxWindow m_window;
  CMacroShotBox m_box{&m_window};
  CScriptEditorDoc m_first, m_second;
};

TEST_F(MacroShotBoxTest, ANameTakenByAnotherDocumentIsReplacedAndTwiceInOneIsADuplicate) {
  ASSERT_EQ(m_box.AddMacro(&m_first, "Show", "", "RED", 1, kHotKeyCtrl | 'S', "a"), 0);
  ASSERT_EQ(m_window.keys.size(), 1u);
  // Names are compared without regard to case. Within one document the second is refused and the
  // first stays; from another document, as in the next step, the newcomer takes the place.
  EXPECT_EQ(m_box.AddMacro(&m_first, "show", "", "", 2, 0, "b"), int32_t(kMacroErrDuplicate));
  ASSERT_EQ(m_box.AddMacro(&m_second, "SHOW", "", "", 3, 0, "c"), 0);
  ASSERT_EQ(m_box.Rows().size(), 1u);
  EXPECT_EQ(m_box.Rows()[0].entry->document, &m_second);
  EXPECT_EQ(m_box.Rows()[0].entry->code, "c");
  EXPECT_TRUE(m_window.keys.empty());  // the replaced entry's key went with it
}

TEST_F(MacroShotBoxTest, EntriesGetDistinctHotKeyIdsIconsAndKeyTexts) {
  ASSERT_EQ(m_box.AddMacro(&m_first, "One", "", "green", 5, kHotKeyCtrl | 116, ""), 0);
  ASSERT_EQ(m_box.AddMacro(&m_second, "Two", "", "Mauve", 5, 0, ""), 0);
  // Marks Alt+X as held by another program before the macro that wants it is added.
  m_window.taken[kHotKeyAlt | 'X'] = true;
  ASSERT_EQ(m_box.AddMacro(&m_second, "Three", "", "", 0, kHotKeyAlt | 'X', ""), 0);
  const auto& rows = m_box.Rows();
  // The third number given to AddMacro is a wish: One gets 5, Two also asks for 5 and gets the
  // next free 6, and Three passes 0 and gets 1.
  EXPECT_EQ(rows[0].entry->hotKeyId, 5);
  EXPECT_EQ(rows[1].entry->hotKeyId, 6);
  EXPECT_EQ(rows[2].entry->hotKeyId, 1);
  EXPECT_EQ(rows[0].entry->icon, 2);
  // An unknown colour gives -1 and the row falls back to image 0; "green" is recognised in lower
  // case.
  EXPECT_EQ(rows[1].entry->icon, -1);
  EXPECT_EQ(rows[1].image, 0);
  EXPECT_EQ(rows[0].hotKeyText, "Ctrl+F5");
  EXPECT_EQ(rows[2].hotKeyText, "");
  // A refused key does not refuse the macro: the entry stays, without a key text, and the user
  // gets one message.
  EXPECT_FALSE(rows[2].entry->hotKeyOk);
  EXPECT_EQ(m_window.messages, (std::vector<std::string>{"Hotkey assignment for 'Three' failed: Key is in use"}));
}

TEST_F(MacroShotBoxTest, NewMacrosTakeTheLowestFreeNameAndCountTheirNumbersDown) {
  ASSERT_EQ(m_box.AddMacro(&m_first, "Macro1", "", "", 1, 0, ""), 0);
  ASSERT_EQ(m_box.AddMacro(&m_first, "macro2", "", "", 2, 0, ""), 0);
  m_box.NewMacro();
  m_box.NewMacro();
  const auto& rows = m_box.Rows();
  ASSERT_EQ(rows.size(), 4u);
  // "Macro1" and "macro2" are both taken, as case does not matter, so 3 is the lowest number left.
  EXPECT_EQ(rows[2].entry->name, "Macro3");
  EXPECT_EQ(rows[3].entry->name, "Macro4");
  // Numbers of new macros come down from the top, which keeps them apart from the low ones that
  // document macros ask for.
  EXPECT_EQ(rows[2].entry->hotKeyId, kHighestShotBoxNumber);
  EXPECT_EQ(rows[3].entry->hotKeyId, kHighestShotBoxNumber - 1);
  EXPECT_EQ(rows[2].entry->icon, 6);
  EXPECT_EQ(rows[2].where, "[new]");
  // The newest macro is selected and its name is put into the name field.
  EXPECT_EQ(m_box.SelectedRow(), 3);
  EXPECT_EQ(m_box.NameField(), "Macro4");
}

TEST_F(MacroShotBoxTest, MacrosRunByNameAndHotKeyAndAnUncompiledOneRunsItsCode) {
  m_first.View().SetText("Sub Greet\r\n'HKEY:Ctrl+G\r\nCall Kesto.Status(\"hello\")\r\nEnd Sub\r\n");
  m_first.UpdateHasCode();
  ASSERT_EQ(m_box.Library().AddDocument(&m_first), 0) << GetMacroEngineErrorText();
  ShotBoxEntry* greet = m_box.FindMacroByName("GREET");
  ASSERT_NE(greet, nullptr);
  EXPECT_EQ(m_box.RunEntry(greet), 0);
  EXPECT_TRUE(StatusShown("hello"));
  // Emptied before each further run, or the text left by the run before would satisfy the check.
  m_automation.status.clear();
  EXPECT_EQ(m_box.OnHotKey(greet->hotKeyId), 0);
  EXPECT_TRUE(StatusShown("hello"));
  m_automation.status.clear();
  m_window.inFront = false;
  // With another program in front the key is ignored, which is no error: the result is 0 and
  // nothing runs.
  EXPECT_EQ(m_box.OnHotKey(greet->hotKeyId), 0);
  EXPECT_FALSE(StatusShown("hello"));
  m_window.inFront = true;
  EXPECT_EQ(m_box.OnHotKey(4242), int32_t(kMacroErrNoSuchHotKey));

  // Added as an entry alone and never loaded through the library, so the engine has no Sub of this
  // name to call and the entry's code is run instead.
  ASSERT_EQ(m_box.AddMacro(&m_second, "NeverCompiled", "", "", 9, 0, "Call Kesto.Status(\"code ran\")"), 0);
  EXPECT_EQ(m_box.RunEntry(m_box.FindMacroByName("NeverCompiled")), 0) << GetMacroEngineErrorText();
  EXPECT_TRUE(StatusShown("code ran"));
}

TEST_F(MacroShotBoxTest, ReloadingTheDocumentsKeepsThePanelsOwnMacros) {
  m_first.View().SetText("Sub Loaded\r\nEnd Sub\r\n");
  m_first.UpdateHasCode();
  ASSERT_EQ(m_box.Library().AddDocument(&m_first), 0);
  m_box.NewMacro();
  ASSERT_EQ(m_box.Rows().size(), 2u);
  ASSERT_EQ(m_box.Library().ReloadAll(), 0);
  // The new macro belongs to no document, so publishing the documents again must neither drop it
  // nor add the loaded one twice.
  ASSERT_EQ(m_box.Library().Publish(nullptr), 0);
  ASSERT_EQ(m_box.Rows().size(), 2u);
  EXPECT_NE(m_box.FindMacroByName("Macro1"), nullptr);
  EXPECT_NE(m_box.FindMacroByName("Loaded"), nullptr);
}

TEST_F(MacroShotBoxTest, AFailedRunIsReportedWithBothLines) {
  m_box.NewMacro();
  m_box.ScriptField().SetText("x = 1\r\ny = 1 / 0\r\n");
  m_box.MarkEdited();
  EXPECT_NE(m_box.RunEntry(m_box.EntryAt(m_box.SelectedRow())), 0);
  ASSERT_EQ(m_window.errors.size(), 1u);
  const std::string& text = m_window.errors[0];
  // A search from position 0 backwards can match at the very start alone, so this tests how the
  // text begins.
  EXPECT_EQ(text.rfind("Error executing macro: ", 0), 0u) << text;
  EXPECT_EQ(text.find("at line"), std::string::npos) << text;
  EXPECT_NE(text.find("\nat Shot Box line: 2\nat Source line: -1"), std::string::npos) << text;
}

TEST_F(MacroShotBoxTest, AFailedRunOfADocumentsMacroNamesItsSourceLine) {
  m_first.View().SetText("Dim z\r\nSub Failing\r\nx = 1\r\ny = 1 / 0\r\nEnd Sub\r\n");
  m_first.UpdateHasCode();
  ASSERT_EQ(m_box.Library().AddDocument(&m_first), 0) << GetMacroEngineErrorText();
  ShotBoxEntry* entry = m_box.FindMacroByName("Failing");
  ASSERT_NE(entry, nullptr);
  entry->edited = 1;  // runs its code, whose second line fails
  EXPECT_NE(m_box.RunEntry(entry), 0);
  ASSERT_EQ(m_window.errors.size(), 1u);
  EXPECT_NE(m_window.errors[0].find("\nat Shot Box line: 2\nat Source line: 4"), std::string::npos)
      << m_window.errors[0];
}

TEST_F(MacroShotBoxTest, RecordedLinesGoIntoANewMacroThatThenRuns) {
  EXPECT_EQ(macros::RecordMacroLine("Call Kesto.Status(\"%s\")", "early"), kMacroErrNotRecording);
  // Makes a new macro, selects it and sends the recorded lines to its script field. The line tried
  // before this was refused and does not turn up in the field.
  m_box.Record();
  ASSERT_TRUE(m_box.IsRecording());
  EXPECT_TRUE(macros::IsMacroRecording());
  EXPECT_EQ(macros::RecordMacroLine("Call Kesto.Status(\"%s\")", "first"), 0u);
  EXPECT_EQ(macros::RecordMacroLine("Call Kesto.Status(\"%s\")", "second"), 0u);
  EXPECT_EQ(m_box.ScriptField().GetText(), "Call Kesto.Status(\"first\")\r\nCall Kesto.Status(\"second\")\r\n");
  // Recorded text can be undone like typed text.
  EXPECT_TRUE(m_box.ScriptField().CanUndo());
  ShotBoxEntry* recorded = m_box.EntryAt(m_box.SelectedRow());
  ASSERT_NE(recorded, nullptr);
  EXPECT_EQ(recorded->name, "Macro1");
  EXPECT_NE(recorded->edited, 0u);
  // A macro may not run while recording is on, or its own actions would mix with the operator's.
  EXPECT_EQ(m_box.RunEntry(recorded), int32_t(kMacroErrRecording));
  m_box.StopRecording();
  EXPECT_EQ(m_box.RunEntry(recorded), 0) << GetMacroEngineErrorText();
  EXPECT_TRUE(StatusShown("first"));
  EXPECT_TRUE(StatusShown("second"));
  // The recorded text reached the script field first; after the run the entry's code holds the
  // same.
  EXPECT_EQ(recorded->code, m_box.ScriptField().GetText());
}

TEST_F(MacroShotBoxTest, EditedEntriesBlinkUntilTheyMatchTheirSource) {
  // The document holds the macro, so that the refresh can write the entry back into it.
  m_first.View().SetText("Sub Blinks\r\nEnd Sub\r\n");
  // Parses without relying on a row being added: one with this name from the same document would
  // make the AddMacro below a duplicate.
  ASSERT_EQ(m_box.Library().ParseDocument(&m_first), 0) << GetMacroEngineErrorText();
  ASSERT_EQ(m_box.AddMacro(&m_first, "Blinks", "", "RED", 1, 0, ""), 0);
  m_box.LoadEntry(0);
  m_box.MarkEdited();
  // The mark starts a delay of 2.5 seconds, and blinking begins when that has run out with the
  // entry still changed.
  EXPECT_EQ(m_window.timers[CMacroShotBox::kEditTimer], 2500);
  EXPECT_TRUE(m_first.IsModified());
  m_box.OnTimer(CMacroShotBox::kEditTimer);
  // Uses count, since reading through [] would itself put the missing timer into the map.
  EXPECT_EQ(m_window.timers.count(CMacroShotBox::kEditTimer), 0u);
  EXPECT_EQ(m_window.timers[CMacroShotBox::kBlinkTimer], 1000);
  m_box.OnTimer(CMacroShotBox::kBlinkTimer);
  // Two ticks are compared with each other, so the test does not depend on which image comes
  // first.
  const int first = m_box.Rows()[0].image;
  m_box.OnTimer(CMacroShotBox::kBlinkTimer);
  EXPECT_NE(m_box.Rows()[0].image, first);
  // Writes the entry back into its document, after which the two agree; the next edit timer then
  // finds nothing changed and stops the blinking.
  m_box.RefreshDocument(&m_first, false);
  m_box.OnTimer(CMacroShotBox::kEditTimer);
  EXPECT_EQ(m_window.timers.count(CMacroShotBox::kBlinkTimer), 0u);
}

TEST_F(MacroShotBoxTest, GlobalsFieldAndIconNames) {
  m_box.GlobalsField() = "Public a, b\r\nnot a declaration\r\nPrivate c";
  // False carries the field's text into the library, true below brings the library's declarations
  // back into the field.
  m_box.SyncGlobalsEdit(false);
  EXPECT_EQ(m_box.Library().Globals(), (std::vector<std::string>{"Public a\r\n", "Public b\r\n", "Private c\r\n"}));
  // A line that declares nothing is reported and passed over; "Private c" after it is still taken.
  EXPECT_EQ(m_window.messages, (std::vector<std::string>{"Badly formed global variable: not a declaration"}));
  m_box.SyncGlobalsEdit(true);
  // The field comes back with one name per line and no break after the last.
  EXPECT_EQ(m_box.GlobalsField(), "Public a\r\nPublic b\r\nPrivate c");
  std::string name;
  EXPECT_TRUE(CMacroShotBox::GetIconName(8, name));
  EXPECT_EQ(name, "GRAY");
  // 8 is the highest icon number that has a name; beyond it the call answers false.
  EXPECT_FALSE(CMacroShotBox::GetIconName(9, name));
}

}  // namespace
}  // namespace kesto
