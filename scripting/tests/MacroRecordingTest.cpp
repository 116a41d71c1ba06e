// Macro recording: when a line is recorded or logged, how it is ended, the recording links, and that a
// recorded line with a quoted name replays to that name.

#include "scripting/MacroRecording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/ScriptEnums.h"
#include "automation/Selection.h"
#include "outside/vbscript/ScriptEngine.h"
#include "scene/SceneServices.h"
#include "scripting/AutomationScripting.h"
#include "scripting/tests/MacroEngineFixture.h"

namespace kesto {
namespace {

using testing::MacroEngineTest;
using testing::TestShotBox;

// Keeps the lines a link is told about, exactly as they arrive, so that tests can check their line
// ends too.
class RecordingLinkProbe : public CVirtualDispatchLink {
public:
  void LineRecorded(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Connects the selection's recording and a test shot box that records into a string. Links still
// registered at the end are taken out, since the list is global and would carry over into the next
// test.
class MacroRecordingTest : public MacroEngineTest {
protected:
  void SetUp() override {
    MacroEngineTest::SetUp();
    InstallAutomationScripting(true);  // the selection's lines, as the program records them
    SetMacroShotBox(&m_box);
  }
  void TearDown() override {
    // Loops over a copy, because unregistering takes the link out of the very list being walked.
    for (CVirtualDispatchLink* link : std::vector<CVirtualDispatchLink*>(macros::RecordingLinks()))
      macros::UnregisterRecordingLink(link);
    InstallAutomationScripting(false);
    MacroEngineTest::TearDown();
  }
  TestShotBox m_box;
};

TEST_F(MacroRecordingTest, ALineIsRecordedOnlyWhileTheShotBoxRecords) {
  EXPECT_TRUE(macros::IsMacroRecording());
  // The line is given as a printf-style format with its arguments; 0 means it was accepted.
  EXPECT_EQ(macros::RecordMacroLine("Kesto.Message %d", 12), 0u);
  m_box.recording = false;
  EXPECT_FALSE(macros::IsMacroRecording());
  EXPECT_EQ(macros::RecordMacroLine("Kesto.Read"), kMacroErrNotRecording);
  SetMacroShotBox(nullptr);
  // Having no shot box gives the same answer as having one that does not record.
  EXPECT_EQ(macros::RecordMacroLine("Kesto.Read"), kMacroErrNotRecording);
  SetMacroShotBox(&m_box);
  m_box.recording = true;
  // The box is recording again here, so the refusal comes from the macros being switched off
  // alone.
  SetMacrosEnabled(false);
  EXPECT_EQ(macros::RecordMacroLine("Kesto.Read"), kMacroErrDisabled);
  // The refused lines left nothing behind: the box holds just the first one.
  EXPECT_EQ(m_box.text, "Kesto.Message 12\r\n");
}

// The text handed to the recorder and what the shot box must then hold.
struct LineEndCase {
  std::string given;
  std::string recorded;
};

TEST_F(MacroRecordingTest, EveryLineEndsWithOneLineBreakAndIsNeverCut) {
  // Long enough to be cut by a formatting buffer of a common fixed size; the name in quotes makes
  // it 3013 characters.
  const std::string longLine = "Kesto.Open \"" + std::string(3000, 'x') + "\"";
  const LineEndCase cases[] = {
      {"Kesto.Read", "Kesto.Read\r\n"},
      {"Kesto.Read\r\n", "Kesto.Read\r\n"},
      // A block already holds line breaks: nothing is added, even though its last line lacks one.
      {"With Kesto.FrameBuffer(1)\r\n.SelectScene(sc)\r\nEnd With", "With Kesto.FrameBuffer(1)\r\n.SelectScene(sc)\r\nEnd With"},
      {"", ""},
      {longLine, longLine + "\r\n"},
  };
  for (const LineEndCase& c : cases) {
    m_box.text.clear();
    // This entry takes finished text and no format, so the line break rule is tested apart from
    // the formatting.
    EXPECT_EQ(macros::RecordMacroText(c.given), 0u);
    // The message shows at most 40 characters, so a failure on the long line stays readable.
    EXPECT_EQ(m_box.text, c.recorded) << c.given.substr(0, 40);
  }
  m_box.text.clear();
  // The same long line once more, now through the formatted entry. The 2 added below is the CR LF.
  EXPECT_EQ(macros::RecordMacroLine("%s", longLine.c_str()), 0u);
  EXPECT_EQ(m_box.text.size(), longLine.size() + 2);
}

TEST_F(MacroRecordingTest, TheActionsOfARunningMacroAreNeverRecorded) {
  // Starts as the success code, so the test also fails if the callback is never reached.
  uint32_t during = 0;
  // Running a macro stops the recording; the shot box records again from the box's callback.
  m_host.onBox = [&] {
    m_box.recording = true;
    during = macros::RecordMacroLine("Kesto.Read");
    // The answer given to the script's MsgBox, which lets the macro run on to its end.
    return 1;
  };
  // MsgBox calls back into the host while the script is still executing, which is the moment the
  // test needs for its recording attempt.
  ASSERT_EQ(RunMacroScript("MsgBox \"x\""), 0) << GetMacroEngineErrorText();
  EXPECT_EQ(during, kMacroErrExecuting);
  EXPECT_EQ(m_box.text, "");
}

TEST_F(MacroRecordingTest, WithLoggingOnALineIsLoggedRecordingOrNot) {
  m_host.logging = true;
  m_box.recording = false;
  // Accepted although the box is not recording: with logging on, the log alone is enough.
  EXPECT_EQ(macros::RecordMacroLine("Kesto.ReadNext"), 0u);
  // The logged line carries a prefix and no line break, unlike the line put into the shot box.
  EXPECT_EQ(m_host.logged, std::vector<std::string>{"Macros/1: Kesto.ReadNext"});
  m_host.logAccepts = false;
  // While the box is not recording, the log's failure becomes the result of the call.
  EXPECT_EQ(macros::RecordMacroLine("Kesto.ReadPrev"), 0x80004005u);
  EXPECT_EQ(m_box.text, "");
  // Recording and logging: the log's refusal is the result, the line is recorded all the same.
  m_host.logAccepts = true;
  m_box.recording = true;
  EXPECT_EQ(macros::RecordMacroLine("Kesto.Read"), 0u);
  EXPECT_EQ(m_box.text, "Kesto.Read\r\n");
}

TEST_F(MacroRecordingTest, LinksAreToldWhenRecordingStartsAndStopsAndSeeEveryLine) {
  RecordingLinkProbe first, second;
  EXPECT_EQ(macros::RegisterRecordingLink(&first), 0u);
  EXPECT_EQ(macros::RegisterRecordingLink(&second), 0u);
  // A second registration is refused and the list keeps its two entries, so a link is not told the
  // same line twice.
  EXPECT_EQ(macros::RegisterRecordingLink(&first), 0xA001F200u);
  EXPECT_EQ(macros::RecordingLinks().size(), 2u);
  // Sets the mark on the registered links; registering alone did not call for it in this test.
  macros::SwitchRecordingLinks(true);
  EXPECT_TRUE(first.IsRecordingLink());
  EXPECT_TRUE(second.IsRecordingLink());
  macros::RecordMacroLine("Kesto.Read");
  // Links get the line as it is recorded, with its CR LF already added.
  EXPECT_EQ(first.lines, std::vector<std::string>{"Kesto.Read\r\n"});
  macros::SwitchRecordingLinks(false);
  EXPECT_FALSE(first.IsRecordingLink());
  EXPECT_FALSE(second.IsRecordingLink());
  EXPECT_EQ(macros::UnregisterRecordingLink(&first), 0u);
  // Taking out a link that is no longer listed is refused with the same code as registering one
  // twice.
  EXPECT_EQ(macros::UnregisterRecordingLink(&first), 0xA001F200u);
  SetMacroShotBox(nullptr);
  RecordingLinkProbe third;
  // Without a shot box both calls report the same error but differ in effect: the third link is
  // not added, while the second one is still removed. The empty list below proves both.
  EXPECT_EQ(macros::RegisterRecordingLink(&third), kMacroErrNoShotBox);
  EXPECT_EQ(macros::UnregisterRecordingLink(&second), kMacroErrNoShotBox);
  EXPECT_TRUE(macros::RecordingLinks().empty());  // it went from the list all the same
}

// The names join the pressed keys after "sc" in the fixed order Ctrl, Alt, Shift, and no key gives
// an empty name rather than a bare "sc". Quoting doubles the quotes inside a text but does not add
// the enclosing ones; that is left to the caller.
TEST(MacroRecordingTexts, ModifierConstantsAndQuotedTexts) {
  struct Case {
    bool ctrl, alt, shift;
    const char* name;
  };
  const Case cases[] = {{false, false, false, ""},       {true, false, false, "scCtrl"},
                        {false, true, false, "scAlt"},   {true, true, false, "scCtrlAlt"},
                        {false, false, true, "scShift"}, {true, false, true, "scCtrlShift"},
                        {false, true, true, "scAltShift"}, {true, true, true, "scCtrlAltShift"}};
  for (const Case& c : cases) EXPECT_EQ(GetModifierConstantName(c.ctrl, c.alt, c.shift), c.name);
  EXPECT_EQ(QuoteScriptText("Lower \"third\""), "Lower \"\"third\"\"");
  EXPECT_EQ(QuoteScriptText("\""), "\"\"");
  EXPECT_EQ(QuoteScriptText(""), "");
}

TEST_F(MacroRecordingTest, TheSceneLayerRecordsThroughTheSameEntry) {
  // A named object, so it lives through both calls below instead of ending on its own line.
  SceneMacroRecorder recorder;
  // The leading :: picks the scene layer's functions in kesto, not those of the macros namespace
  // used elsewhere here.
  EXPECT_TRUE(::kesto::IsMacroRecording());
  ::kesto::RecordMacroLine("ActiveCanvas.Scene.ActiveObject.InTime %d", 5);
  EXPECT_EQ(m_box.text, "ActiveCanvas.Scene.ActiveObject.InTime 5\r\n");
}

// The window a replayed selection line reaches.
class CommandCatcher : public ISelectionOwner {
public:
  // Keeps the command number from wParam and ignores other messages, so the list holds executed
  // commands alone.
  LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM) override {
    if (message == keys::kCommand) commands.push_back(UINT(wParam));
    return 0;
  }
  bool ProbeCommand(UINT, CTestCmdUI2&) override { return false; }
  std::vector<UINT> commands;
};

// "ActiveCanvas" with just its selection, for replaying selection lines.
class SelectionCanvas : public DispatchObject {
public:
  // Stores the plain pointer without taking a reference of its own; the test keeps the selection
  // alive until the canvas is released.
  explicit SelectionCanvas(CSelection* selection) : m_selection(selection) {}
  Variant GetSelection(const DispatchArgs&) { return Variant::Dispatch(m_selection); }

protected:
  const DispatchTable& Table() const override {
    // Built at the first call and then shared by every object of the class.
    static const DispatchTable table =
        MemberList<SelectionCanvas>().ReadOnly("Selection", VT_DISPATCH, &SelectionCanvas::GetSelection).Build();
    return table;
  }

private:
  CSelection* m_selection;
};

TEST_F(MacroRecordingTest, ARecordedLineWithAQuotedNameReplaysToThatName) {
  CommandCatcher window;
  // Selection and canvas are created on the heap because they are reference counted and end
  // through Release.
  auto* selection = new CSelection();
  selection->SetOwner(&window);
  selection->AddCommandName(41136, "Play From Current Frame");
  // With its quotes left single, this name would close the string early and turn the rest into a
  // second statement that sets Kesto.Status. Doubled, it stays one argument.
  selection->AddCommandName(77, "Say \"Hi\" \") : Kesto.Status = (\"");
  ASSERT_EQ(selection->RecordCommand(77, false, false), 0u);
  EXPECT_EQ(m_box.text, "ActiveCanvas.Selection.Execute(\"Say \"\"Hi\"\" \"\") : Kesto.Status = (\"\"\")\r\n");

  vbs::ScriptEngine engine;
  auto* canvas = new SelectionCanvas(selection);
  ASSERT_EQ(engine.AddObject("ActiveCanvas", canvas, false), S_OK);
  // Emptied so that an entry found after the replay can only come from the replay.
  m_automation.status.clear();
  EXPECT_EQ(engine.ExecuteStatement(m_box.text), S_OK) << engine.LastError().description;
  // One command, with the number registered for the odd name: the engine turned the doubled quotes
  // back into single ones and the selection found the name again.
  EXPECT_EQ(window.commands, std::vector<UINT>{77});
  EXPECT_TRUE(m_automation.status.empty());
  // The engine drops its objects before the test gives up its own references to them.
  engine.Reset();
  canvas->Release();
  selection->Release();
}

}  // namespace
}  // namespace kesto
