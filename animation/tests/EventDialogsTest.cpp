// The pause options and their description, the event parameter panels with their script echo, the
// add-transition and hot-key dialogs, and the events page over a scene with a real events node.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "animation/ClockGpi.h"
#include "animation/EventParamPanels.h"
#include "animation/EventPrimitive.h"
#include "animation/EventsPage.h"
#include "animation/PauseDlg.h"
#include "animation/PlaybackEvents.h"
#include "animation/TransitionDialogs.h"
#include "control/tests/GpiFixture.h"
#include "platform/InputState.h"
#include "platform/Prompt.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneGraph.h"
#include "scene/SceneObjectFactory.h"
#include "scene/SceneServices.h"
#include "scene/TransformEvent.h"

namespace kesto {
namespace {

// Keeps each line it is given, even while recording is false, so a test can see what a panel sends
// in both states.
class LineRecorder : public IMacroRecorder {
public:
  bool IsMacroRecording() const override { return recording; }
  void RecordMacroLine(const std::string& line) override { lines.push_back(line); }
  bool recording = true;
  std::vector<std::string> lines;
};

// Only the event object is real; the other kinds come back null, so tests using this factory must
// not need a camera, light, loop or pause object.
class EventsFactory : public ISceneObjectFactory {
public:
  CPrimitive* CreateCamera(bool) override { return nullptr; }
  CPrimitive* CreateLight(int32_t) override { return nullptr; }
  CPrimitive* CreateLoopObject() override { return nullptr; }
  CPrimitive* CreatePauseObject() override { return nullptr; }
  CPrimitive* CreateEventObject() override { return new CEventPrimitive(); }
};

// ---- the pause description ----

TEST(PauseDescription, KindsPositionsAndRates) {
  // The meaning of value depends on kind: a length in frames for kind 2, the GPI number for kind
  // 3. The window kind picks the wording of a position, so position 2 reads "Word Begin" for
  // window kind 1 and "Row Begin" for 2.
  struct Case {
    int32_t position, kind, value;
    float rate;
    int32_t windowKind, frame;
    const char* text;
  };
  // Fractional rates are counted at the next whole rate. 45 frames at 29.97 are 30 + 15, giving
  // 01:15; 3600 * 60 + 61 frames at 59.94 are one hour, one second and one frame. Position 9 with
  // kind -1 shows that unknown values give "No Pause" and an empty second line.
  const Case cases[] = {
      {5, 1, 0, 30.0f, 0, 90, "Pause for Keystroke\r\nAfter 00:00:03:00"},
      {0, 0, 0, 30.0f, 0, 0, "No Pause\r\nAt 00:00:00:00"},
      {1, 2, 45, 29.97f, 0, 0, "Pause for 00:00:01:15\r\nBefore 00:00:00:00"},
      {2, 3, 7, 25.0f, 1, 0, "Pause for GPI 7\r\nAt Word Begin"},
      {2, 4, 0, 25.0f, 2, 0, "Pause for Replay\r\nAt Row Begin"},
      {3, 1, 0, 25.0f, 1, 0, "Pause for Keystroke\r\nAt Word End"},
      {4, 1, 0, 25.0f, 6, 0, "Pause for Keystroke\r\nAt Window Full"},
      {6, 4, 0, 25.0f, 1, 0, "Pause for Replay\r\nAt Center Last Char"},
      {9, -1, 0, 25.0f, 0, 0, "No Pause\r\n"},
      {5, 2, 3600 * 60 + 61, 59.94f, 0, 60 * 60 * 60 * 2, "Pause for 01:00:01:01\r\nAfter 02:00:00:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DescribePause(c.position, c.kind, c.value, c.rate, c.windowKind, c.frame), c.text)
        << c.position << "/" << c.kind;
}

// ---- the pause dialog ----

class PauseDialog : public testing::GpiFixture {
protected:
  // Clears the global manager pointer, which GpiListOfTheManager sets to the manager held by the
  // fixture.
  void TearDown() override { SetClockGpiManager(nullptr); }
  struct Owner : CPauseDlg::IOwnerPage {
    // Logs the value at each call, so the test can tell how often an edit reached the page as well
    // as what it brought.
    void ApplyPauseDialog(CPauseDlg& dialog) override { applied.push_back(dialog.positionValue); }
    std::vector<float> applied;
  };
};

TEST_F(PauseDialog, PositionRulesAndEntries) {
  // Without an owner page or text-window mode the dialog works on key frames, and the value box is
  // fixed at "Current".
  CPauseDlg dialog;
  dialog.OnInitDialog();
  ASSERT_EQ(dialog.AtEntries().size(), 1u);
  EXPECT_EQ(dialog.AtEntries()[0].text, "Keyframe");
  EXPECT_EQ(dialog.SelectedAtEntry(), 0) << "position 5 selects the key-frame entry";
  EXPECT_TRUE(dialog.InEnabled());
  EXPECT_TRUE(dialog.OutChecked());
  EXPECT_EQ(dialog.ValueText(), "Current");
  EXPECT_FALSE(dialog.ValueEnabled());
  EXPECT_TRUE(dialog.EaseEnabled());
  dialog.ClickIn();
  EXPECT_EQ(dialog.pausePosition, kPauseBefore);
  EXPECT_TRUE(dialog.InChecked());
  // A second click changes nothing: In and Out act as a pair of radio buttons, not as toggles.
  dialog.ClickIn();
  EXPECT_EQ(dialog.pausePosition, kPauseBefore);
  dialog.ClickOut();
  EXPECT_EQ(dialog.pausePosition, kPauseAfter);
  EXPECT_FALSE(dialog.GpiEnabled()) << "no GPI devices: the GPI radio is off";
  // SetKind ignores a kind that is not on offer and leaves the old one in place, so callers have
  // to read pauseKind back to learn the result.
  dialog.SetKind(kPauseGpi);
  EXPECT_EQ(dialog.pauseKind, kPauseKeystroke);
  dialog.SetKind(kPauseReplay);
  EXPECT_EQ(dialog.pauseKind, kPauseKeystroke) << "replay only for the text-animation page";
  dialog.SetKind(kPauseTimeout);
  EXPECT_TRUE(dialog.TimeoutEnabled());
  // The delay is in frames: 45 at 29.97 is counted as 30 + 15 and reads 00:00:01:15.
  dialog.SetDelay(45);
  dialog.frameRate = 29.97f;
  EXPECT_EQ(dialog.Describe(0), "Pause for 00:00:01:15\r\nAfter 00:00:00:00");

  // Text-window mode: crawls pause at the last character's centre, type-on windows at rows.
  Owner owner;
  CPauseDlg crawl(&owner);
  crawl.textWindowMode = true;
  crawl.windowKind = 1;
  // The position is set before OnInitDialog, which builds the list of positions for this window
  // kind.
  crawl.pausePosition = kPauseCenterLast;
  EXPECT_FALSE(crawl.EditValue("4")) << "not before the dialog is shown";
  crawl.OnInitDialog();
  EXPECT_EQ(crawl.AtEntries()[0].data, kPauseCenterLast);
  EXPECT_TRUE(crawl.ValueEnabled());
  EXPECT_TRUE(crawl.EaseEnabled());
  EXPECT_TRUE(crawl.EditValue("-12.5"));
  // Text that is a number only in part is refused whole: the shown value stays at -12.5 and the
  // owner is not called, so it has logged one value.
  EXPECT_FALSE(crawl.EditValue("3x"));
  EXPECT_EQ(crawl.ValueText(), "-12.5");
  EXPECT_EQ(owner.applied, std::vector<float>{-12.5f});
  // Choosing a position can change the kind too, here from the list's only tested row, the centre
  // of the last character.
  crawl.ChooseAt(0);
  EXPECT_EQ(crawl.pauseKind, kPauseReplay) << "the centre position pauses for a replay";
  CPauseDlg typeOn(&owner);
  typeOn.textWindowMode = true;
  typeOn.windowKind = 6;
  typeOn.OnInitDialog();
  // Row positions take no value of their own, so the box reads "Every" and the ease is off, unlike
  // the crawl above.
  typeOn.ChooseAt(0);
  EXPECT_EQ(typeOn.pausePosition, kPauseRowBegin);
  EXPECT_EQ(typeOn.ValueText(), "Every");
  EXPECT_FALSE(typeOn.EaseEnabled());
  CPauseDlg other(&owner);
  other.textWindowMode = true;
  // A window kind without pause positions leaves the list empty, so code that reads row 0 must
  // check for this first.
  other.windowKind = 3;
  other.OnInitDialog();
  EXPECT_TRUE(other.AtEntries().empty());
}

TEST_F(PauseDialog, GpiListOfTheManager) {
  // Make fills the fixture's manager, so it has to run before the pointer is handed over.
  Make("8");
  SetClockGpiManager(manager.get());
  CPauseDlg dialog;
  // Set before OnInitDialog so that the list, once built, opens on the row holding GPI 3.
  dialog.gpi = 3;
  dialog.OnInitDialog();
  ASSERT_TRUE(dialog.GpiEnabled());
  ASSERT_FALSE(dialog.GpiEntries().empty());
  EXPECT_EQ(dialog.GpiEntries()[0].text.substr(0, 5), "01 : ");
  // The row is checked before the cast, since a -1 for no selection would turn into a huge index.
  ASSERT_GE(dialog.SelectedGpiEntry(), 0);
  EXPECT_EQ(dialog.GpiEntries()[size_t(dialog.SelectedGpiEntry())].data, 3);
  // The radio button and the list are enabled separately: the manager makes the radio available,
  // but the list waits until the GPI kind is chosen.
  EXPECT_FALSE(dialog.GpiListEnabled());
  dialog.SetKind(kPauseGpi);
  EXPECT_TRUE(dialog.GpiListEnabled());
  // ChooseGpi takes a row, while the gpi field holds the number stored in that row.
  dialog.ChooseGpi(1);
  EXPECT_EQ(dialog.gpi, dialog.GpiEntries()[1].data);
}

// ---- the parameter panels ----

class EventPanels : public testing::GpiFixture {
protected:
  void SetUp() override {
    // The services are registered globally by address and live in this fixture, so TearDown has to
    // unregister each of them.
    SetMacroRecorder(&recorder);
    SetPrompt(&prompt);
    SetInputState(&keys);
    InstallPlaybackEvents(true);
    element = new CPrimitive;
    node = new CNode(element, &scene, true);
    // Takes a reference for the fixture, which the Release in TearDown gives back.
    node->AddRef();
    node->SetScene(&scene);
  }
  void TearDown() override {
    InstallPlaybackEvents(false);
    SetClockGpiManager(nullptr);
    SetInputState(nullptr);
    SetPrompt(nullptr);
    SetMacroRecorder(nullptr);
    CNode::Release(node);
  }
  template <class Event>
  Event* Add(int32_t type, int32_t frame) {
    // The cast gives null when the type number and the Event class do not match, so a wrong
    // pairing shows up as a null event.
    return dynamic_cast<Event*>(AddPlaybackEvent(*element, type, frame));
  }
  LineRecorder recorder;
  ScriptedPrompt prompt;
  FixedInputState keys;
  CSceneGraph scene{true, nullptr};
  CPrimitive* element = nullptr;
  CNode* node = nullptr;
};

TEST_F(EventPanels, ActivationListsAndEchoes) {
  scene.AddTransition("Take \"Two\"", false);
  scene.AddTransition("Alpha", false);
  auto* event = Add<CPBEActivation>(kEventActivation, 12);
  ASSERT_NE(event, nullptr);
  // Added before Setup, which sorts the scene's transitions into the two lists: a name the event
  // already holds is active and is not offered again.
  event->AddTransition("Alpha");
  CActivateEventParamsDlg panel;
  panel.Setup(event, &scene);
  EXPECT_EQ(panel.Active(), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(std::count(panel.Available().begin(), panel.Available().end(), "Alpha"), 0);
  EXPECT_TRUE(std::is_sorted(panel.Available().begin(), panel.Available().end()));
  EXPECT_TRUE(panel.ButtonText().empty());
  // The row is looked up by name because the offered list is sorted and its rows do not follow the
  // order of adding.
  const auto quoted = std::find(panel.Available().begin(), panel.Available().end(), "Take \"Two\"");
  ASSERT_NE(quoted, panel.Available().end());
  panel.SelectAvailable(int(quoted - panel.Available().begin()));
  EXPECT_EQ(panel.ButtonText(), kPanelAddText);
  panel.ClickButton();
  ASSERT_EQ(recorder.lines.size(), 1u);
  // The arguments of GetEvent are the event's type and its frame, 12 as passed to Add above.
  EXPECT_EQ(recorder.lines[0],
            "ActiveCanvas.Scene.ActiveTransition.GetEvent(1, 12).SetParam \"Add.Activation\", \"Take \"\"Two\"\"\"\r\n")
      << "a quote in the name is doubled";
  EXPECT_EQ(event->Transitions().back(), "Take \"Two\"");

  // Add every other one: the last hides the button.
  while (!panel.Available().empty()) {
    // Each click moves the chosen name over to the active list, so row 0 is a new name every time
    // and the loop ends when nothing is left to offer.
    panel.SelectAvailable(0);
    panel.ClickButton();
  }
  EXPECT_TRUE(panel.ButtonText().empty());
  // The panel still sends its line while recording is off, but leaves out the object path in front
  // of SetParam.
  recorder.recording = false;
  panel.SelectActive(0);
  EXPECT_EQ(panel.ButtonText(), kPanelRemoveText);
  panel.ClickButton();
  EXPECT_EQ(recorder.lines.back(), "SetParam \"Del.Activation\", \"Alpha\"\r\n") << "no prefix while not recording";
  EXPECT_EQ(std::count(event->Transitions().begin(), event->Transitions().end(), "Alpha"), 0);
  // After a removal the selection stays on row 0, which now holds the next name.
  EXPECT_EQ(panel.ActiveSelection(), 0);
}

TEST_F(EventPanels, ExternalMacroAndNotify) {
  auto* external = Add<CPBEGlobalActivation>(kEventGlobalActivation, 3);
  ASSERT_NE(external, nullptr);
  CActivateGblEventParamsDlg panel;
  panel.Setup(external);
  // The choice of how to match a description is open only once there is a description to match.
  EXPECT_FALSE(panel.DescriptionRadiosEnabled());
  panel.EditDescription("News");
  EXPECT_TRUE(panel.DescriptionRadiosEnabled());
  panel.SetDescriptionMatch(2);
  panel.SetTransitionMatch(3);
  // 7 is outside the range of choices and is ignored, so the 3 set just before must survive.
  panel.SetTransitionMatch(7);
  panel.SetAllChannels(true);
  EXPECT_EQ(external->description, "News");
  EXPECT_EQ(external->descriptionMatch, 2);
  EXPECT_EQ(external->transitionMatch, 3);
  EXPECT_TRUE(external->allChannels);

  auto* macro = Add<CPBEMacro>(kEventMacro, 3);
  CEventMacroParamsDlg macroPanel;
  macroPanel.Setup(macro);
  EXPECT_EQ(macroPanel.Text(), CEventMacroParamsDlg::kEmptyText);
  // The code is changed behind the panel's back, so Setup has to run again to load it.
  macro->code = std::string(100000, 'x');
  macroPanel.Setup(macro);
  EXPECT_EQ(macroPanel.Text().size(), 100000u) << "a long macro loads whole";
  EXPECT_EQ(macroPanel.TextLimit(), CEventMacroParamsDlg::kRaisedLimit);
  // An edit goes straight into the event; there is no separate step to apply it.
  macroPanel.EditText("MsgBox 1");
  EXPECT_EQ(macro->code, "MsgBox 1");

  auto* notify = Add<CPBEFrameNotify>(kEventFrameNotify, 3);
  CEventFrameNotifyParamsDlg notifyPanel;
  notifyPanel.Setup(notify);
  EXPECT_EQ(notifyPanel.IdText(), std::to_string(notify->NotificationId()));
  // A null event is allowed and empties the panel, so no id of the last event stays on show.
  notifyPanel.Setup(nullptr);
  EXPECT_EQ(notifyPanel.IdText(), "");
  EXPECT_TRUE(recorder.lines.empty()) << "these panels echo nothing";
}

TEST_F(EventPanels, GpiOutMovesPinsAndEchoes) {
  Make("8");
  SetClockGpiManager(manager.get());
  auto* event = Add<CPBEGPIOut>(kEventGpiOut, 4);
  ASSERT_NE(event, nullptr);
  CGpiPin stranger;
  // A number the manager does not hold, which makes this a pin the event has but the panel cannot
  // list.
  stranger.number = 400;
  event->AddPin(manager->FindGPI(2));
  event->AddPin(&stranger);
  event->mode = CPBEGPIOut::kHigh;
  CEventGPIOutParamsDlg panel;
  panel.Setup(event);
  EXPECT_EQ(panel.ModeText(), "High");
  ASSERT_EQ(panel.Active().size(), 1u) << "a pin the manager does not know shows in neither list";
  // Pin numbers are padded to two characters for the lists, while the script lines below carry
  // them bare.
  EXPECT_EQ(panel.Active()[0].text, " 2");
  // Setup has already selected the first free pin, so the button can add it without a selection
  // being made first.
  EXPECT_EQ(panel.Available()[size_t(panel.AvailableSelection())].text, " 1");
  EXPECT_EQ(panel.ButtonText(), kPanelAddText);
  panel.ClickButton();
  EXPECT_EQ(recorder.lines.back(), "ActiveCanvas.Scene.ActiveTransition.GetEvent(5, 4).SetParam \"Add.GPIOut\", 1\r\n");
  EXPECT_EQ(panel.Active().size(), 2u);
  // Row 0 is still pin 2 although pin 1 has been added: the active list puts the new pin after the
  // old one, not in number order.
  panel.SelectActive(0);
  panel.ClickButton();
  EXPECT_EQ(recorder.lines.back(), "ActiveCanvas.Scene.ActiveTransition.GetEvent(5, 4).SetParam \"Del.GPIOut\", 2\r\n");
  const auto& pins = event->Pins();
  // Pins are compared by address, so the event must hold the manager's own objects and not copies.
  EXPECT_EQ(std::count(pins.begin(), pins.end(), manager->FindGPI(2)), 0);
  EXPECT_EQ(std::count(pins.begin(), pins.end(), manager->FindGPI(1)), 1);
}

// ---- the transition dialogs ----

TEST_F(EventPanels, AddTransitionRefusals) {
  AddTransitionRequest request;
  request.existingName = "Default";
  // An effect that is not offered counts as already there. That is why "effect in" is refused
  // below while "Effect Out" may still be chosen.
  request.offerEffectIn = false;
  request.offerEffectOut = request.offerUpdateIn = request.offerUpdateOut = true;
  CDlgAddEvent dialog(request, false);
  EXPECT_EQ(dialog.Choices(), (std::vector<std::string>{"Transition", "Effect Out", "Update In", "Update Out"}));
  struct Case {
    const char* text;
    bool taken;
  };
  // Names are compared without regard to case, both against the existing name and against the
  // effects that are not offered.
  const Case cases[] = {{"default", false}, {"DEFAULT", false}, {"effect in", false}, {"Effect Out", true},
                        {"", true}, {"Lower Third", true}};
  for (const Case& c : cases) {
    dialog.text = c.text;
    EXPECT_EQ(dialog.OnOK(), c.taken) << c.text;
    if (!c.taken) EXPECT_EQ(dialog.Refusal(), std::string("'") + c.text + "' exists.   Please enter a different name.");
  }
  // Three of the six cases are refused, and each refusal shows one message.
  EXPECT_EQ(prompt.Asked().size(), 3u);
  dialog.text = "";
  ASSERT_TRUE(dialog.OnOK());
  dialog.addSelected = true;
  // Fill carries the dialog's answers back into the request; until then the request still holds
  // what the dialog was opened with.
  dialog.Fill(request);
  EXPECT_EQ(request.name, "Transition") << "an empty name is taken as \"Transition\"";
  EXPECT_TRUE(request.fromSelection);

  // The scene makes a taken name unique.
  scene.AddTransition("Transition", false);
  // The runner takes the place of the modal window: it fills in the dialog, and its result tells
  // the caller whether the user accepted.
  SetAddEventDialogRunner([](CDlgAddEvent& d) {
    d.text = "";
    return d.OnOK();
  });
  CAddTransitionRunner runner;
  CTransformEvent* made = scene.RunAddTransitionDialog(runner);
  ASSERT_NE(made, nullptr);
  // The empty text becomes "Transition", which the scene already has, so the scene adds a number
  // to it.
  EXPECT_EQ(made->GetName(), "Transition 1");
  std::string renamed;
  SetAddEventDialogRunner([](CDlgAddEvent& d) {
    EXPECT_TRUE(d.IsRename());
    EXPECT_EQ(d.Title(), "Rename Transition");
    d.text = "Out";
    return d.OnOK();
  });
  EXPECT_TRUE(CAddTransitionRunner::AskRename("Transition 1", renamed));
  EXPECT_EQ(renamed, "Out");
  // The runner is global and would stay in force for later tests. Without one, AskRename returns
  // false, just as when the user cancels.
  SetAddEventDialogRunner(nullptr);
  EXPECT_FALSE(CAddTransitionRunner::AskRename("Transition 1", renamed));
}

TEST_F(EventPanels, HotkeyCaptureAndGpis) {
  // No manager is set yet, so the dialog opens with its GPI list disabled and a label saying why.
  CDlgEventHotkey none(-1, 0, "Take");
  none.OnInitDialog();
  EXPECT_FALSE(none.GpiListEnabled());
  EXPECT_EQ(none.GpiLabel(), CDlgEventHotkey::kNoValidGpis);
  EXPECT_EQ(none.Title(), "Transition 'Take' Hotkey Configuration");

  Make("8");
  SetClockGpiManager(manager.get());
  // The packed value holds the key word in its high 16 bits and the modifiers in the low bits: 4
  // is Shift here, and 1 is Ctrl further down.
  CDlgEventHotkey dialog(4, (uint32_t(0x3F) << 16) | 4, "Take");
  EXPECT_EQ(dialog.keyWord, 0x3F);
  EXPECT_TRUE(dialog.shift);
  dialog.OnInitDialog();
  ASSERT_TRUE(dialog.GpiListEnabled());
  EXPECT_EQ(dialog.GpiTexts()[0], "None");
  EXPECT_EQ(dialog.GpiTexts()[size_t(dialog.SelectedGpiRow())], "4");
  EXPECT_EQ(dialog.GpiLabel(), manager->FindGPI(4)->description.empty() ? "GPI 4 has no description"
                                                                         : manager->FindGPI(4)->description);
  // Row 0 is the "None" entry, stored as -1, so the rows of this list are one off from a plain
  // list of pins.
  dialog.ChooseGpi(0);
  EXPECT_EQ(dialog.gpi, -1);
  EXPECT_EQ(dialog.GpiLabel(), "No GPI");

  // The dialog listens to the input state only while its key edit has the focus, so the keys below
  // would not reach it without this.
  dialog.SetKeyFocus(true);
  struct Case {
    KeyEvent key;
    bool shiftHeld;
    bool swallowed;
    uint16_t word;  // the hot key after the key
    bool shift;
  };
  // The cases run in order on one dialog, so a key that is not taken must leave the 0x3F and Shift
  // from the constructor in place. Delete is the first case to change them. The word taken is the
  // second number of the event, not the virtual key.
  const Case cases[] = {
      {{9, 0x0F, true, false}, false, false, 0x3F, true},       // Tab moves the focus on
      {{27, 0x01, true, false}, false, false, 0x3F, true},      // Esc too
      {{0x74, 0x3F, true, true}, false, true, 0x3F, true},      // a repeat is swallowed and not taken
      {{0x74, 0x3F, false, false}, false, true, 0x3F, true},    // so is a release
      {{0x74, 0x3F, true, false}, true, true, 0x3F, true},      // F5 with Shift held
      {{0x2E, 0x153, true, false}, false, true, 0x153, false},  // Delete keeps its extended bit
  };
  for (const Case& c : cases) {
    // Shift is set before the key is sent because the dialog reads the held modifiers while it
    // handles the key. This is also why Delete, sent without Shift, clears the flag.
    keys.SetKeyDown(VK_SHIFT, c.shiftHeld);
    EXPECT_EQ(keys.DispatchKey(c.key), c.swallowed) << c.key.virtualKey;
    EXPECT_EQ(dialog.keyWord, c.word) << c.key.virtualKey;
    EXPECT_EQ(dialog.shift, c.shift) << c.key.virtualKey;
  }
  // Only the key word is left, with no modifier bits, since Delete was taken without Shift.
  EXPECT_EQ(dialog.Packed(), uint32_t(0x153) << 16);
  dialog.SetKeyFocus(false);
  EXPECT_FALSE(keys.DispatchKey({0x41, 0x1E, true, false})) << "no capture once the edit lost the focus";
  dialog.ctrl = true;
  CTransformEvent transition("Take");
  dialog.Apply(transition);
  // Apply stores the same packing that Packed returns, with Ctrl as bit 1.
  EXPECT_EQ(transition.GetPackedOptions(), int32_t((uint32_t(0x153) << 16) | 1));
  // Clearing drops the modifiers along with the key; a Ctrl left over would make the result 1
  // instead of 0.
  dialog.Clear();
  EXPECT_EQ(dialog.Packed(), 0u);
}

// ---- the events page ----

class EventsPageHost : public IEventsPageHost {
public:
  CSceneGraph* Scene() const override { return scene; }
  int32_t CurrentFrame() const override { return frame; }
  // Moves the frame but does not call back into the page, so tests call ShowFields themselves when
  // they want the page to follow.
  void GoToFrame(int32_t f) override { frame = f; }
  void SelectNode(CNode* node) override { selected.push_back(node); }
  void NotifyNodeAdded(CNode* node) override { added.push_back(node); }
  void Report(int32_t id) override { reports.push_back(id); }
  bool GetPauseEase(int32_t& kind, int32_t& length) const override {
    // Both values are written even when the result is false; kinds below 3, such as the -1 set at
    // the start, count as no ease.
    kind = easeKind;
    length = easeLength;
    return easeKind >= 3;
  }
  void SetPauseEase(int32_t kind, int32_t length) override {
    easeKind = kind;
    easeLength = length;
  }
  bool AskOkCancel(const std::string& question) override {
    questions.push_back(question);
    return answer;
  }
  CSceneGraph* scene = nullptr;
  int32_t frame = 0;
  int32_t easeKind = -1, easeLength = 0;
  bool answer = true;
  std::vector<CNode*> selected, added;
  std::vector<int32_t> reports;
  std::vector<std::string> questions;
};

class EventsPageTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetSceneObjectFactory(&factory);
    SetMacroRecorder(&recorder);
    InstallPlaybackEvents(true);
    host.scene = &scene;
  }
  void TearDown() override {
    // The tests install runners, and a failed ASSERT can leave one behind, so it is cleared here
    // for the next test.
    SetPauseDialogRunner(nullptr);
    InstallPlaybackEvents(false);
    SetMacroRecorder(nullptr);
    SetSceneObjectFactory(nullptr);
  }
  int Row(const std::vector<std::string>& list, const std::string& name) {
    auto found = std::find(list.begin(), list.end(), name);
    // Gives -1 for a name that is not in the list, which the tests also use to show that an event
    // is no longer offered.
    return found == list.end() ? -1 : int(found - list.begin());
  }
  EventsFactory factory;
  LineRecorder recorder;
  CSceneGraph scene{true, nullptr};
  EventsPageHost host;
};

TEST_F(EventsPageTest, FieldsReportTheirParameters) {
  CEventsPage page(&host);
  page.ClickLoopEnabled(true);
  page.SetStartFrame(10);
  page.SetEndFrame(40);
  // 70 is cut to the limit of 50, and the change is still reported.
  page.SetLoops(70);
  page.ClickEndless(true);
  // Each of the five calls reports once: switching the loop on and moving its start share id 15,
  // the end is 19, and the count and the endless flag share 20.
  EXPECT_EQ(host.reports, (std::vector<int32_t>{15, 15, 19, 20, 20}));
  EXPECT_EQ(page.loops, 50) << "at most fifty passes";
  EXPECT_FALSE(page.LoopCountEnabled());
  EXPECT_EQ(page.loops, 50) << "endless keeps the count";

  host.reports.clear();
  // Starts from no pause at all, so that the first click has to choose both a position and a type.
  page.pausePosition = 0;
  page.pauseType = 0;
  host.frame = 0;
  page.ClickPauseEnabled();
  EXPECT_EQ(page.pausePosition, kPauseBefore) << "at frame 0 the pause goes before the frame";
  EXPECT_EQ(page.pauseType, kPauseKeystroke);
  EXPECT_TRUE(page.ModifyPauseEnabled());
  // The same button switches the pause off again, which puts the position back to 0.
  page.ClickPauseEnabled();
  EXPECT_EQ(page.pausePosition, 0);
  EXPECT_EQ(page.PauseInformation(), "No Pause\r\nAt 00:00:00:00");
  // At any frame but 0 tested here the new pause goes after the frame; 90 frames at 30 a second
  // give the 3 seconds in the text.
  host.frame = 90;
  page.ClickPauseEnabled();
  EXPECT_EQ(page.pausePosition, kPauseAfter);
  EXPECT_EQ(page.PauseInformation(), "Pause for Keystroke\r\nAfter 00:00:03:00");
  EXPECT_EQ(host.reports, (std::vector<int32_t>{21, 21, 21}));

  // The pause dialog: its kind and delay come back with ids 22 and 23 and its ease goes to the window.
  host.reports.clear();
  host.easeKind = 4;
  host.easeLength = 12;
  // The host's ease of kind 4 and length 12 must already be in the dialog when the runner gets it.
  // The runner then sets the kind to -1, which has to travel back to the host.
  SetPauseDialogRunner([](CPauseDlg& dialog) {
    EXPECT_EQ(dialog.easeKind, 4);
    EXPECT_EQ(dialog.easeLength, 12);
    dialog.SetKind(kPauseTimeout);
    dialog.SetDelay(60);
    dialog.easeKind = -1;
    return true;
  });
  ASSERT_TRUE(page.ModifyPause());
  EXPECT_EQ(host.reports, (std::vector<int32_t>{22, 23}));
  EXPECT_EQ(page.pauseType, kPauseTimeout);
  EXPECT_EQ(page.pauseDelay, 60);
  EXPECT_EQ(host.easeKind, -1);
  // The delay of 60 frames at 30 a second reads as 2 seconds, and the position is still the one
  // chosen at frame 90.
  EXPECT_EQ(page.PauseInformation(), "Pause for 00:00:02:00\r\nAfter 00:00:03:00");
  host.reports.clear();
  SetPauseDialogRunner([](CPauseDlg& dialog) {
    dialog.SetKind(kPauseKeystroke);
    return true;
  });
  ASSERT_TRUE(page.ModifyPause());
  EXPECT_EQ(host.reports, std::vector<int32_t>{22}) << "a key-press pause has no time-out";
  SetPauseDialogRunner(nullptr);
  // With no runner the dialog counts as cancelled, and ModifyPause returns false.
  EXPECT_FALSE(page.ModifyPause());
}

TEST_F(EventsPageTest, AddingMakesTheEventsNodeAndRemoving) {
  CEventsPage page(&host);
  host.frame = 30;
  page.ShowFields();
  EXPECT_TRUE(page.EventNodes().empty());
  EXPECT_EQ(page.AvailableEvents().size(), 6u);
  // Rows are found by name, since adding an event takes it off the list and shifts the rows behind
  // it.
  page.SelectAvailable(Row(page.AvailableEvents(), "Macro"));
  ASSERT_EQ(page.ButtonText(), kPanelAddText);
  page.ClickAddRemove();
  ASSERT_EQ(page.EventNodes().size(), 1u) << "adding makes the events node";
  CNode* events = page.EventNodes()[0].node;
  EXPECT_EQ(host.added, std::vector<CNode*>{events});
  // The new node has to last at least to the current frame, or the event keyed at 30 would lie
  // past its end.
  EXPECT_GE(events->GetOutFrame(), 30);
  EXPECT_EQ(page.ActiveEvents(), std::vector<std::string>{"Macro"});
  EXPECT_EQ(Row(page.AvailableEvents(), "Macro"), -1) << "an event keyed here is not on offer";
  EXPECT_EQ(page.ShownPanel(), kEventMacro);
  EXPECT_EQ(page.macroPanel.Text(), CEventMacroParamsDlg::kEmptyText);
  ASSERT_FALSE(recorder.lines.empty());
  // The script line gives the event's type and then the frame it was added at.
  EXPECT_EQ(recorder.lines.back(), "ActiveCanvas.Scene.ActiveTransition.AddEvent 4, 30\r\n");

  page.SelectAvailable(Row(page.AvailableEvents(), "Update DB Link"));
  page.ClickAddRemove();
  EXPECT_EQ(page.ActiveEvents(), (std::vector<std::string>{"Macro", "Update DB Link"}));
  // The event just added becomes the selected one, and the panel follows the selection.
  EXPECT_EQ(page.ActiveSelection(), 1);
  EXPECT_EQ(page.ShownPanel(), 0) << "Update DB Link has no panel";
  page.SelectActive(0);
  EXPECT_EQ(page.ShownPanel(), kEventMacro);
  page.macroPanel.EditText("x = 1");
  // Read back through the node rather than the page, to show that the panel edits the stored event
  // itself.
  EXPECT_EQ(dynamic_cast<CPBEMacro*>(FindPlaybackEvent(*events->GetPrimitive(), kEventMacro, 30))->code, "x = 1");
  // The same button removes here, because an active event was selected last; an available one
  // would make it add.
  page.ClickAddRemove();
  EXPECT_EQ(page.ActiveEvents(), std::vector<std::string>{"Update DB Link"});
  EXPECT_EQ(FindPlaybackEvent(*events->GetPrimitive(), kEventMacro, 30), nullptr);

  // Another frame shows none of them.
  host.frame = 31;
  // The page does not notice the host's new frame by itself; ShowFields loads the lists for it.
  page.ShowFields();
  EXPECT_TRUE(page.ActiveEvents().empty());
  EXPECT_EQ(page.EventNodeSelection(), 0) << "the one events node is chosen";
}

TEST_F(EventsPageTest, StepsBetweenKeysAndNewNodes) {
  bool create = true;
  CNode* events = scene.GetEventsNode(&create, std::string());
  ASSERT_NE(events, nullptr);
  // Two keys in one node, with the canvas starting before both, let the steps below run forward,
  // stop at the end and come back.
  ASSERT_NE(AddPlaybackEvent(*events->GetPrimitive(), kEventFrameNotify, 20), nullptr);
  ASSERT_NE(AddPlaybackEvent(*events->GetPrimitive(), kEventFrameNotify, 50), nullptr);
  CEventsPage page(&host);
  host.frame = 0;
  page.ShowFields();
  ASSERT_EQ(page.EventNodeSelection(), 0);
  // False steps forward and true steps back. A step goes to the nearest key beyond the current
  // frame, so 0 leads to 20 and 20 leads to 50.
  EXPECT_TRUE(page.StepEvent(false));
  EXPECT_EQ(host.frame, 20);
  EXPECT_TRUE(page.StepEvent(false));
  EXPECT_EQ(host.frame, 50);
  EXPECT_FALSE(page.StepEvent(false)) << "the last key leaves the canvas where it is";
  EXPECT_EQ(host.frame, 50);
  EXPECT_TRUE(page.StepEvent(true));
  EXPECT_EQ(host.frame, 20);
  // The page remembers the direction of the last step.
  EXPECT_TRUE(page.stepBackwards);
  // Stepping moved the host back to frame 20, and reloading there shows the event keyed at that
  // frame.
  page.ShowFields();
  EXPECT_EQ(page.ActiveEvents(), std::vector<std::string>{"Frame Notify"});
  EXPECT_EQ(page.ShownPanel(), kEventFrameNotify);

  page.NewEventNode();
  ASSERT_EQ(page.EventNodes().size(), 2u);
  // Choosing a node tells the host to select it and reloads the lists from that node, so the key
  // at frame 20 in the first node no longer shows.
  page.SelectEventNode(1);
  EXPECT_EQ(host.selected.back(), page.EventNodes()[1].node);
  EXPECT_TRUE(page.ActiveEvents().empty()) << "the new node has no keys";
}

}  // namespace
}  // namespace kesto
