// The selection object: key members and Text as key presses with their modifiers set for the one key
// press and put back, commands by name with the command probe, and the key and command lines it
// records for the canvas view.

#include "automation/Selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "automation/AutomationErrors.h"
#include "platform/InputState.h"
#include "scripting/AutomationScripting.h"
#include "scripting/MacroRecording.h"
#include "scripting/ScriptSite.h"

namespace kesto {
namespace {

// One message the owner window got, with the modifier keys as the engine saw them then.
struct SentMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool ctrl, alt, shift;
  // Comparing every field lets a test check message, parameters and modifier state of a whole key
  // sequence with one vector comparison.
  bool operator==(const SentMessage&) const = default;
};

// Acts as the selection's owner and answers from plain fields. The tests set handled, enabled and
// checked to choose what a command probe finds, then read sent and mainCommands to see where the
// selection delivered its work.
class OwnerWindow : public ISelectionOwner {
public:
  // The modifiers are sampled while the message is being delivered. The selection puts the keys
  // back before its member returns, so a look at the key state after the call would miss what held
  // during the press.
  LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    sent.push_back({message, wParam, lParam, IsKeyDown(VK_CONTROL), IsKeyDown(VK_MENU), IsKeyDown(VK_SHIFT)});
    return 0;
  }
  // False means the owner does not know the id, which leaves the selection to ask the main window.
  // The probe is filled only for the one handled id.
  bool ProbeCommand(UINT id, CTestCmdUI2& probe) override {
    if (id != handled) return false;
    probe.Enable(enabled);
    probe.SetCheck(checked ? 1 : 0);
    return true;
  }
  bool ProbeMainWindowCommand(UINT id, CTestCmdUI2& probe) override {
    if (id != mainHandled) return false;
    probe.Enable(true);
    return true;
  }
  void SendMainWindowCommand(UINT id) override { mainCommands.push_back(id); }
  // Key messages and commands land in the same list, so this filters by message and takes the id
  // from wParam, in the order sent.
  std::vector<UINT> Commands() const {
    std::vector<UINT> ids;
    for (const SentMessage& m : sent)
      if (m.message == keys::kCommand) ids.push_back(UINT(m.wParam));
    return ids;
  }

  std::vector<SentMessage> sent;
  // Zero matches none of the command ids the tests use, so both probes refuse until a test names
  // an id.
  UINT handled = 0, mainHandled = 0;
  bool enabled = true, checked = false;
  std::vector<UINT> mainCommands;
};

// A macro engine without a program, and a shot box whose recorded text the tests read.
class SelectionRecordingHost : public IMacroEngineHost {
public:
  bool HasMainWindow() const override { return true; }
  bool RegisterEscapeKey() override { return true; }
};

// Reports that recording is on and joins all lines into one string, so a test compares several
// recorded lines, line ends included, at once.
class RecordedText : public IMacroShotBox {
public:
  bool IsRecording() const override { return true; }
  void StopRecording() override {}
  void AppendRecordedLine(const std::string& line) override { text += line; }
  std::string text;
};

class SelectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    InstallAutomationScripting(true);  // macro recording, as the program installs it
    // Key state comes from the test's own object, so the keys really held on the machine running
    // the tests have no effect.
    SetInputState(&m_keys);
    // The fixture owns the reference from new and gives it back in TearDown; the selection is not
    // deleted directly.
    m_selection = new CSelection();
    m_selection->SetOwner(&m_window);
    m_selection->AddCommandName(57634, "Copy");
    m_selection->AddCommandName(33230, "Toggle Window Frames");
  }
  // The selection goes first, while its window and key state still exist. The global pointers to
  // fixture members are then cleared, because those members die with the fixture. The engine is
  // shut down before its shot box and host are taken away. All of this also runs for tests that
  // never called StartRecording.
  void TearDown() override {
    m_selection->Release();
    SetInputState(nullptr);
    ShutdownMacroEngine();
    SetMacroShotBox(nullptr);
    SetMacroEngineHost(nullptr);
    InstallAutomationScripting(false);
  }
  // The host must be in place before the engine starts. A failed assertion leaves only this
  // helper, so the test body goes on without a shot box.
  void StartRecording() {
    SetMacroEngineHost(&m_host);
    StartMacroEngine();
    ASSERT_NE(GetScriptSite(), nullptr);
    SetMacroShotBox(&m_recorded);
  }
  // Calls a member by name, as a script would, and requires success. Property puts pass
  // DISPATCH_PROPERTYPUT in flags. Tests that expect an error use InvokeByName directly.
  void Call(const char* member, std::vector<Variant> args, WORD flags = DISPATCH_METHOD) {
    ExcepInfo error;
    HRESULT hr = InvokeByName(m_selection, member, flags, std::move(args), nullptr, &error);
    ASSERT_EQ(hr, S_OK) << member << ": " << error.description;
  }

  FixedInputState m_keys;
  OwnerWindow m_window;
  CSelection* m_selection = nullptr;
  SelectionRecordingHost m_host;
  RecordedText m_recorded;
};

TEST_F(SelectionTest, AKeyMemberSendsOnePressWithItsShiftStateAndPutsTheKeysBack) {
  m_keys.SetKeyDown(VK_CONTROL, true);  // held by the operator: released for the press, held again after
  // Shift state 4 means Shift alone, so the held Ctrl must read as up in all three messages. The
  // repeat count 2 arrives as lParam of key down and character, while key up carries 0.
  Call("Tab", {Variant(4), Variant(2)});
  const std::vector<SentMessage> expected = {
      {keys::kKeyDown, keys::kTab, 2, false, false, true},
      {keys::kChar, 9, 2, false, false, true},
      {keys::kKeyUp, keys::kTab, 0, false, false, true},
  };
  EXPECT_EQ(m_window.sent, expected);
  // The very object the test installed must be current again, not merely one with the same keys
  // down.
  EXPECT_EQ(GetInputState(), &m_keys);
  EXPECT_TRUE(IsKeyDown(VK_CONTROL));
  EXPECT_FALSE(IsKeyDown(VK_SHIFT));
}

TEST_F(SelectionTest, KeyMembersWithoutArgumentsAndWithoutCharacters) {
  struct Case {
    const char* member;
    int key;
    // Set only for keys that also type a character; these send key down, character and key up, the
    // others just down and up.
    std::optional<int> character;
  };
  const Case cases[] = {{"Backspace", keys::kBack, 8}, {"End", keys::kEnd, {}},         {"Home", keys::kHome, {}},
                        {"Left", keys::kLeft, {}},     {"Up", keys::kUp, {}},           {"Right", keys::kRight, {}},
                        {"Down", keys::kDown, {}},     {"NewLine", keys::kReturn, 13}, {"Delete", keys::kDelete, {}},
                        {"Escape", keys::kEscape, {}}};
  for (const Case& c : cases) {
    m_window.sent.clear();
    Call(c.member, {});
    ASSERT_EQ(m_window.sent.size(), c.character ? 3u : 2u) << c.member;
    // With no arguments the modifiers are all up and lParam is 0, unlike typed text, where it is
    // 1.
    EXPECT_EQ(m_window.sent.front(), (SentMessage{keys::kKeyDown, WPARAM(c.key), 0, false, false, false})) << c.member;
    if (c.character) {
      EXPECT_EQ(m_window.sent[1].wParam, WPARAM(*c.character)) << c.member;
    }
  }
}

TEST_F(SelectionTest, AShiftStateThatIsNoNumberIsRefused) {
  ExcepInfo error;
  // The shift state is converted before anything is sent, so a failed conversion leaves the window
  // without half a key press.
  EXPECT_EQ(InvokeByName(m_selection, "Left", DISPATCH_METHOD, {Variant("soon")}, nullptr, &error), DISP_E_EXCEPTION);
  EXPECT_EQ(error.description, "Unable to convert to integer");
  EXPECT_TRUE(m_window.sent.empty());
}

TEST_F(SelectionTest, TextTypesEachCharacterWithTheKeysOfTheUsLayout) {
  Call("Text", {Variant("aB\"1")}, DISPATCH_PROPERTYPUT);
  // Four characters at three messages each make 12. Character i starts at index 3 * i with its key
  // down, and its character message follows at 3 * i + 1, so index 6 is the quote's key and 7 the
  // quote itself.
  ASSERT_EQ(m_window.sent.size(), 12u);
  EXPECT_EQ(m_window.sent[0], (SentMessage{keys::kKeyDown, 'A', 1, false, false, false}));
  EXPECT_EQ(m_window.sent[1], (SentMessage{keys::kChar, 'a', 1, false, false, false}));
  EXPECT_EQ(m_window.sent[3], (SentMessage{keys::kKeyDown, 'B', 1, false, false, true}));
  EXPECT_EQ(m_window.sent[6], (SentMessage{keys::kKeyDown, 0xDE, 1, false, false, true}));
  EXPECT_EQ(m_window.sent[7].wParam, WPARAM('"'));
  EXPECT_EQ(m_window.sent[9], (SentMessage{keys::kKeyDown, '1', 1, false, false, false}));
  // Reading gives an empty text; an empty text sends nothing.
  Variant text;
  EXPECT_EQ(InvokeByName(m_selection, "Text", DISPATCH_PROPERTYGET, {}, &text), S_OK);
  EXPECT_EQ(text.Str(), "");
  m_window.sent.clear();
  Call("Text", {Variant("")}, DISPATCH_PROPERTYPUT);
  EXPECT_TRUE(m_window.sent.empty());
}

// The low byte of a scan is the key, 0x100 adds Shift and 0x200 adds Ctrl. So '?' is 0x100 with
// key 0xBF, and code 3 is 0x200 with 0x43, the C key. Code 13 gives the Return key with no Ctrl
// bit.
TEST(SelectionKeyScan, TheUsLayoutTable) {
  EXPECT_EQ(keys::KeyScan('a'), 'A');
  EXPECT_EQ(keys::KeyScan('Z'), 0x100 | 'Z');
  EXPECT_EQ(keys::KeyScan('@'), 0x100 | '2');
  EXPECT_EQ(keys::KeyScan(' '), 0x20);
  EXPECT_EQ(keys::KeyScan('?'), 0x1BF);
  EXPECT_EQ(keys::KeyScan(13), 0x0D);
  EXPECT_EQ(keys::KeyScan(3), 0x243);  // Ctrl+C
  EXPECT_EQ(keys::KeyScan(200), 200);  // past the table: the code itself
}

TEST_F(SelectionTest, WithoutAnOwnerNothingIsSent) {
  m_selection->SetOwner(nullptr);
  // Call still demands S_OK, so a missing owner is a quiet no-op for keys, text and commands, not
  // a script error.
  Call("Tab", {});
  Call("Text", {Variant("x")}, DISPATCH_PROPERTYPUT);
  Call("Execute", {Variant("Copy")});
  EXPECT_TRUE(m_window.sent.empty());
}

TEST_F(SelectionTest, ExecuteFindsTheCommandWithoutRegardToCase) {
  Call("Execute", {Variant("copy")});
  // An unknown name raises no error and sends nothing; the single id expected below comes from the
  // first call.
  Call("Execute", {Variant("No Such Command")});
  EXPECT_EQ(m_window.Commands(), std::vector<UINT>{57634});
  EXPECT_EQ(m_selection->FindCommandId("TOGGLE WINDOW FRAMES"), 33230u);
  m_selection->AddCommandName(57634, "Kopieren");  // an id keeps its first name
  EXPECT_EQ(m_selection->GetCommandName(57634), "Copy");
  EXPECT_EQ(m_selection->GetCommandName(1), std::nullopt);
}

TEST_F(SelectionTest, ToggleRunsTheCommandOnlyWhenItsStateDiffers) {
  m_window.handled = 33230;
  Call("Toggle", {Variant("Toggle Window Frames"), Variant::Bool(false)});
  EXPECT_TRUE(m_window.Commands().empty());  // already off
  Call("Toggle", {Variant("Toggle Window Frames"), Variant::Bool(true)});
  EXPECT_EQ(m_window.Commands(), std::vector<UINT>{33230});
  m_window.enabled = false;
  m_window.sent.clear();
  // The window does not flip checked when it gets a command, so the state asked for still differs
  // from the current one. Only enabled being false holds the command back here.
  Call("Toggle", {Variant("Toggle Window Frames"), Variant::Bool(true)});
  EXPECT_TRUE(m_window.Commands().empty());  // a disabled command is left alone
  // A command the owner does not handle goes to the main window.
  m_window.handled = 0;
  // The owner now refuses the id before it applies its enabled flag, so that flag, still false,
  // plays no part. The main window's probe enables the command and leaves its check mark unset, so
  // asking for true runs it.
  m_window.mainHandled = 33230;
  Call("Toggle", {Variant("Toggle Window Frames"), Variant::Bool(true)});
  EXPECT_EQ(m_window.mainCommands, std::vector<UINT>{33230});
}

// With both flags false the line is an Execute call, with both true a Toggle carrying the new
// state. An id without a registered name returns an error and adds no line, since scripts address
// commands by name.
TEST_F(SelectionTest, RecordedCommandLines) {
  StartRecording();
  EXPECT_EQ(m_selection->RecordCommand(57634, false, false), 0u);
  EXPECT_EQ(m_selection->RecordCommand(33230, true, true), 0u);
  EXPECT_EQ(m_selection->RecordCommand(4711, false, false), kAutoErrMacroDoesNotExist);
  EXPECT_EQ(m_recorded.text,
            "ActiveCanvas.Selection.Execute(\"Copy\")\r\n"
            "ActiveCanvas.Selection.Toggle \"Toggle Window Frames\", true\r\n");
}

TEST_F(SelectionTest, RecordedKeyLines) {
  StartRecording();
  struct Case {
    int key;
    int repeat;
    bool ctrl, shift, caps;
    uint32_t flags;
    const char* line;
  };
  // A count of 3 is recorded as 2 and a count of 1 is left out; Escape drops its count altogether.
  // Letters are upper case when exactly one of Shift and Caps Lock is on, while Caps Lock leaves
  // digits alone, so '1' with both gives "!". Two typed quotes become four inside the string,
  // since a script doubles each, plus the two that enclose it.
  const Case cases[] = {
      {keys::kLeft, 3, true, false, false, 0, "ActiveCanvas.Selection.Left scCtrl, 2\r\n"},
      {keys::kRight, 1, false, false, false, 0, "ActiveCanvas.Selection.Right \r\n"},
      {keys::kEscape, 4, false, false, false, 0, "ActiveCanvas.Selection.Escape \r\n"},
      {keys::kReturn, 1, false, false, false, keys::kExtendedKeyFlag, ""},
      {keys::kReturn, 1, false, true, false, 0, "ActiveCanvas.Selection.NewLine scShift\r\n"},
      {'A', 2, false, false, false, 0, "ActiveCanvas.Selection = \"aa\"\r\n"},
      {'A', 1, false, false, true, 0, "ActiveCanvas.Selection = \"A\"\r\n"},
      {'A', 1, false, true, true, 0, "ActiveCanvas.Selection = \"a\"\r\n"},
      {0xDE, 2, false, true, false, 0, "ActiveCanvas.Selection = \"\"\"\"\"\"\r\n"},
      {'1', 1, false, true, true, 0, "ActiveCanvas.Selection = \"!\"\r\n"},
      {VK_SHIFT, 1, false, true, false, 0, ""},
      {keys::kCapital, 1, false, false, false, 0, ""},
  };
  for (const Case& c : cases) {
    m_recorded.text.clear();
    // RecordKey takes no modifier arguments but reads them from the input state. All three keys
    // are set both ways each round so that none carries over from the case before.
    m_keys.SetKeyDown(VK_CONTROL, c.ctrl);
    m_keys.SetKeyDown(VK_SHIFT, c.shift);
    m_keys.SetKeyDown(keys::kCapital, c.caps);
    m_selection->RecordKey("ActiveCanvas", c.key, c.repeat, c.flags);
    EXPECT_EQ(m_recorded.text, c.line) << c.key;
  }
  m_recorded.text.clear();
  m_keys.SetKeyDown(VK_SHIFT, false);
  m_keys.SetKeyDown(keys::kCapital, false);
  m_selection->RecordKey("", keys::kTab, 1, 0);
  EXPECT_EQ(m_recorded.text, "Selection.Tab \r\n");
}

}  // namespace
}  // namespace kesto
