// Clock action bindings: the record and packed word, key texts from scan-code words, and the
// assignment dialog's model over a GPI manager with the emulated GPIO control.

#include <gtest/gtest.h>

#include "animation/ClockGpi.h"
#include "animation/ClockTimerAction.h"
#include "animation/ClockTimerActionDlg.h"
#include "control/tests/GpiFixture.h"
#include "platform/KeyNames.h"
#include "platform/Prompt.h"
#include "platform/testing/ArchiveBytes.h"

namespace kesto {
namespace {

constexpr uint16_t kF5 = 0x3F;
// The extended bit is what tells the grey Page Up from the keypad key with the same code 0x49,
// which the table below expects as "Num 9".
constexpr uint16_t kPageUp = 0x49 | kExtendedKeyBit;

TEST(ClockActionBinding, NamesAndKeyTexts) {
  EXPECT_STREQ(ClockActionName(0), "Start");
  EXPECT_STREQ(ClockActionName(11), "Toggle Anim");
  // One past the last action gives an empty name, not a null pointer.
  EXPECT_STREQ(ClockActionName(12), "");
  CClockTimerAction action(kActionToggleSplit);
  EXPECT_EQ(action.GetPropertyName(), "_Timer Toggle Split");
  // Modes 0, 1 and 2 of GetKeyText: the bare key, the one-letter form and the spelled-out form.
  // The modifiers come in the order Ctrl, Alt, Shift, and without any of them all three texts are
  // the same.
  struct Case {
    uint16_t key;
    bool ctrl, alt, shift;
    const char* plain;
    const char* shortText;
    const char* longText;
  } cases[] = {
      {kF5, true, false, true, "F5", "CS+F5", "<CTRL> <SHIFT> F5"},
      {kPageUp, false, true, false, "Page Up", "A+Page Up", "<ALT> Page Up"},
      {0x49, false, false, false, "Num 9", "Num 9", "Num 9"},
      {0x1C | kExtendedKeyBit, true, true, true, "Num Enter", "CAS+Num Enter", "<CTRL> <ALT> <SHIFT> Num Enter"},
      {0x1E, false, false, false, "A", "A", "A"},
  };
  for (const Case& c : cases) {
    action.SetKey(c.key, c.ctrl, c.alt, c.shift);
    EXPECT_EQ(action.GetKeyText(0), c.plain);
    EXPECT_EQ(action.GetKeyText(1), c.shortText);
    EXPECT_EQ(action.GetKeyText(2), c.longText);
    EXPECT_TRUE(action.Matches(c.key, c.ctrl, c.alt, c.shift));
    // Flipping Ctrl alone has to break the match: a modifier too many counts as much as one too
    // few.
    EXPECT_FALSE(action.Matches(c.key, !c.ctrl, c.alt, c.shift));
  }
  // X11 key codes less 8 are the scan codes of the main block; the grey keys become extended codes.
  EXPECT_EQ(ScanWordFromEvdev(63), kF5);
  // 63 is 0x3F and passes unchanged, but 104 has to be translated to 0x49 with the extended bit; a
  // code without a scan word gives 0.
  EXPECT_EQ(ScanWordFromEvdev(104), kPageUp);
  EXPECT_EQ(ScanWordFromEvdev(400), 0);
}

TEST(ClockActionBinding, PackedWordAndRecordRoundTrip) {
  CClockTimerAction action(kActionReset);
  action.SetKey(kF5, false, true, true);
  // A GPI of -1 fills its byte with 0xFF, and the two modifiers set here take bits 28 and 30, so
  // the whole word is 0x50FF003F.
  EXPECT_EQ(action.Pack(), uint32_t(kF5) | 0xFF0000u | (1u << 28) | (1u << 30));
  CClockTimerAction unpacked(kActionReset);
  unpacked.Unpack(action.Pack());
  // The byte 0xFF has to come back as -1, not as GPI 255.
  EXPECT_EQ(unpacked.m_gpi, -1);
  EXPECT_TRUE(unpacked.Matches(kF5, false, true, true));

  action.m_gpi = 17;
  action.m_button = 3;
  unpacked.Unpack(action.Pack());
  EXPECT_EQ(unpacked.m_gpi, 17);
  EXPECT_EQ(unpacked.m_button, 3);

  const auto bytes = testing::Store([&](Archive& ar) { action.Serialize(ar); });
  // 21 bytes in all. The version comes first and the button slot last, which is what lets the old
  // record below be made by cutting four bytes and changing the first.
  ASSERT_EQ(bytes.size(), 4u + 4 + 2 + 3 + 4 + 4);
  CClockTimerAction read(0);
  EXPECT_EQ(testing::Load(bytes, [&](Archive& ar) { read.Serialize(ar); }), 0u);
  EXPECT_EQ(read.m_action, kActionReset);
  EXPECT_TRUE(read.Matches(kF5, false, true, true));
  EXPECT_EQ(read.m_gpi, 17);
  EXPECT_EQ(read.m_button, 3);
  read.m_gpi = -1;  // no manager: nothing to release

  // Version 1 has no button slot.
  std::vector<uint8_t> v1(bytes.begin(), bytes.end() - 4);
  v1[0] = 1;
  CClockTimerAction old(0);
  // Given a value beforehand, so that the 0 expected after loading shows the slot was reset and
  // not just left alone.
  old.m_button = 2;
  EXPECT_EQ(testing::Load(v1, [&](Archive& ar) { old.Serialize(ar); }), 0u);
  EXPECT_EQ(old.m_button, 0);
  old.m_gpi = -1;
}

// Each binding sits at the index of its own action number, so bindings[kActionStop] is the binding
// for Stop.
ClockBindings MakeBindings() {
  ClockBindings bindings;
  for (int i = 0; i < kClockActionCount; ++i) bindings[size_t(i)] = std::make_unique<CClockTimerAction>(i);
  return bindings;
}

// Two timers with a full set of bindings each. The int members serve only as distinct addresses
// that stand for the clock elements.
class ClockAssignmentModel : public testing::GpiFixture {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    SetInputState(&keys);
  }
  // The prompt, key state and GPI manager are installed globally but belong to the fixture, so
  // they are taken out before its members are destroyed.
  void TearDown() override {
    SetClockGpiManager(nullptr);
    SetInputState(nullptr);
    SetPrompt(nullptr);
  }
  ScriptedPrompt prompt;
  FixedInputState keys;
  ClockBindings first = MakeBindings(), second = MakeBindings();
  int firstElement = 0, secondElement = 0;
  // The entries point at the fixture's own bindings, so what a dialog assigns shows up in first
  // and second at once, without an OK step.
  std::vector<ClockTimerEntry> Entries() {
    return {{"Clock 1", &firstElement, &first}, {"Timer 1", &secondElement, &second}};
  }
};

TEST_F(ClockAssignmentModel, KeyConflictsAskYesAndNo) {
  CClockTimerActionDlg dialog(Entries(), 0, kActionStop);
  dialog.OnInitDialog();
  // Set directly on the bindings, which asks nothing, so that two actions hold the same key and a
  // single assignment meets two conflicts.
  first[kActionStart]->SetKey(kF5, true, false, false);
  first[kActionReset]->SetKey(kF5, true, false, false);

  // The answers are used in the order queued: Yes for Start, then No for Reset.
  prompt.Answer(IDYES);
  prompt.Answer(IDNO);
  dialog.AssignKey(kF5, true, false, false);
  ASSERT_EQ(prompt.Asked().size(), 2u);
  EXPECT_EQ(prompt.Asked()[0].text, "<CTRL> F5 is already assigned to Start. Clear?");
  EXPECT_EQ(prompt.Asked()[0].caption, "Set Clock/Timer Key");
  EXPECT_EQ(prompt.Asked()[0].type, MB_YESNO | MB_ICONQUESTION);
  // Yes cleared Start; No stopped the assignment with Reset keeping the key.
  EXPECT_EQ(first[kActionStart]->m_key, 0);
  EXPECT_TRUE(first[kActionReset]->Matches(kF5, true, false, false));
  EXPECT_EQ(first[kActionStop]->m_key, 0);

  // One answer is enough this time, because Start lost the key in the first attempt and only Reset
  // still holds it.
  prompt.Answer(IDYES);
  dialog.AssignKey(kF5, true, false, false);
  EXPECT_TRUE(first[kActionStop]->Matches(kF5, true, false, false));
  EXPECT_EQ(first[kActionReset]->m_key, 0);
  // The key text leaves the modifiers out; they are reported separately.
  EXPECT_EQ(dialog.KeyText(), "F5");
  EXPECT_TRUE(dialog.Ctrl());

  // Another timer may use the same key without a question.
  dialog.SelectTimer(1);
  dialog.AssignKey(kF5, true, false, false);
  // Still the three questions from before: conflicts are looked for only within the selected
  // timer.
  EXPECT_EQ(prompt.Asked().size(), 3u);
  EXPECT_TRUE(second[kActionStop]->Matches(kF5, true, false, false));
}

TEST_F(ClockAssignmentModel, KeyCaptureWhileTheEditHasTheFocus) {
  CClockTimerActionDlg dialog(Entries(), 0, kActionShow);
  dialog.OnInitDialog();
  EXPECT_FALSE(keys.SendKey({0x74, kF5, true, false}));  // no focus: not watched
  dialog.SetKeyFocus(true);
  // The modifiers are taken from the key state and not from the key event, so Shift has to be down
  // here for the binding to get it.
  keys.SetKeyDown(VK_SHIFT, true);
  EXPECT_FALSE(keys.SendKey({VK_SHIFT, 0x2A, true, false}));  // modifiers pass
  EXPECT_FALSE(keys.SendKey({9, 0x0F, true, false}));         // Tab passes
  EXPECT_TRUE(keys.SendKey({0x74, kF5, true, false}));
  EXPECT_TRUE(first[kActionShow]->Matches(kF5, false, false, true));
  keys.SetKeyDown(VK_SHIFT, false);
  // A held key repeating is not taken again, nor is a release.
  EXPECT_FALSE(keys.SendKey({0x21, kPageUp, true, true}));
  EXPECT_FALSE(keys.SendKey({0x74, kF5, false, false}));
  EXPECT_TRUE(first[kActionShow]->Matches(kF5, false, false, true));
  dialog.SetKeyFocus(false);
  // A fresh press, which would have been taken with the focus, so the refusal comes from the lost
  // focus alone.
  EXPECT_FALSE(keys.SendKey({0x21, kPageUp, true, false}));
}

TEST_F(ClockAssignmentModel, SlotsMoveBetweenBindings) {
  CClockTimerActionDlg dialog(Entries(), 0, kActionStart);
  dialog.OnInitDialog();
  // Slots count from 1, and 0 in m_button means none. A binding holds one slot, so moving Start to
  // slot 2 empties slot 1.
  dialog.AssignSlot(1);
  EXPECT_EQ(dialog.SlotCaption(1), "Start");
  dialog.AssignSlot(2);
  EXPECT_EQ(dialog.SlotCaption(1), "");
  EXPECT_EQ(dialog.SlotCaption(2), "Start");
  dialog.SelectAction(kActionHide);
  dialog.AssignSlot(2);
  // A slot also serves one binding only: giving slot 2 to Hide takes it away from Start.
  EXPECT_EQ(first[kActionStart]->m_button, 0);
  EXPECT_EQ(first[kActionHide]->m_button, 2);
  // Reopening shows the slots from the bindings.
  CClockTimerActionDlg again(Entries(), 0, 0);
  again.OnInitDialog();
  EXPECT_EQ(again.SlotCaption(2), "Hide");
}

TEST_F(ClockAssignmentModel, GpiListFromTheManager) {
  Make("8+8+8");
  SetClockGpiManager(manager.get());
  // Written straight into the binding, so the manager's pin 3 is not assigned; the dialog has to
  // leave 3 out by looking at the timer's other bindings.
  first[kActionStart]->m_gpi = 3;
  CClockTimerActionDlg dialog(Entries(), 0, kActionStop);
  dialog.OnInitDialog();
  // The board pins are free (33 on are the generic bank's, unassigned as nothing); the timer's other
  // binding keeps GPI 3.
  const std::vector<int>& numbers = dialog.GpiNumbers();
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 3), 0);
  // Numbers below ten are padded with a blank, and TypeGpi takes the text in the same form.
  EXPECT_EQ(dialog.GpiTexts()[0], " 1");
  // Stop has no GPI yet, so no row is selected.
  EXPECT_EQ(dialog.SelectedGpiRow(), -1);

  dialog.TypeGpi(" 5");
  EXPECT_EQ(first[kActionStop]->m_gpi, 5);
  CGpiPin* pin = manager->FindGPI(5);
  // Choosing a GPI changes both sides: the binding stores the number, and the pin gets the clock
  // action with its element.
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->operations.GetOperation(), kGpiClockAction);
  ASSERT_NE(pin->clockAction, nullptr);
  EXPECT_EQ(pin->clockAction->action, kActionStop);
  EXPECT_EQ(pin->clockAction->element, &firstElement);

  // The pin runs the clock action when its input comes.
  host.clockInScene = &firstElement;
  // The trigger is followed by pumping the hub's messages before the host's list of actions is
  // checked.
  manager->OnGPITriggered(5, 0, 0);
  hub.PumpMessages();
  ASSERT_EQ(host.clockActions.size(), 1u);
  EXPECT_EQ(host.clockActions[0], std::make_pair(int(kActionStop), static_cast<void*>(&firstElement)));

  // A number that cannot be chosen clears the binding, and pin 5 goes back to the pause operation
  // without a clock action.
  dialog.TypeGpi("99");
  EXPECT_EQ(first[kActionStop]->m_gpi, -1);
  EXPECT_EQ(pin->operations.GetOperation(), kGpiPause);
  EXPECT_EQ(pin->clockAction, nullptr);
  // This number was never assigned through the manager, so it is cleared by hand before the
  // bindings are destroyed.
  first[kActionStart]->m_gpi = -1;
}

}  // namespace
}  // namespace kesto
