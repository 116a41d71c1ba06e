// An input's effect, one row per operation, as the hub and a real scene graph see it.

#include "control/DialogWaitForSabrGpio.h"
#include "control/tests/GpiFixture.h"
#include "platform/Sync.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

constexpr int kFirstGeneric = 33;  // the generic bank follows the two boards

// One case of the table: what is assigned to the pin, whether the global switch is on, and the
// exact messages expected. An empty list means that the window must hear nothing.
struct DispatchRow {
  const char* name;
  int operation;
  const char* file;
  bool gpiEnabled;
  // What the main frame and the playlist window hear: message, wParam, text.
  std::vector<std::tuple<UINT, WPARAM, std::string>> frame, playlist;
};

class GpiDispatch : public GpiFixture, public ::testing::WithParamInterface<DispatchRow> {};

// Takes every row through the same steps: assign, set file and switch, send trailing edges that
// must stay silent, then send the one leading edge that counts.
TEST_P(GpiDispatch, GenericInputRunsTheAssignedOperation) {
  const DispatchRow& row = GetParam();
  Make("24");
  CGpiPin* pin = manager->FindGPI(kFirstGeneric + 2);
  // The last argument forces the assignment, so the row does not depend on what the pin held
  // before.
  ASSERT_TRUE(manager->AssignGPI(row.operation, pin->number, nullptr, true));
  pin->fileName = row.file;
  manager->SetGPIEnabled(row.gpiEnabled);

  RaiseGeneric(0, 1, 0);  // a trailing edge on another line
  RaiseGeneric(0, 2, 0);  // the trailing edge of this line does nothing
  EXPECT_TRUE(host.frameHeard.empty());
  EXPECT_TRUE(host.playlistHeard.empty());
  RaiseGeneric(0, 2);

  // Reduces what was heard to message, wParam and text, so that it can be compared with a row as a
  // whole, order included.
  auto seen = [](const std::vector<Heard>& heard) {
    std::vector<std::tuple<UINT, WPARAM, std::string>> out;
    for (const Heard& h : heard) out.emplace_back(h.message, h.wParam, h.text);
    return out;
  };
  EXPECT_EQ(seen(host.frameHeard), row.frame);
  EXPECT_EQ(seen(host.playlistHeard), row.playlist);
  // Rows that send no message still log the trigger. The assertion stops the test here because
  // back() on an empty log is undefined.
  ASSERT_FALSE(host.log.empty());
  EXPECT_EQ(host.log.back(), "Main/1: TRIGGERED " + DescribePin(*pin, row.gpiEnabled));
}

// Passing through intptr_t widens -1 to the full width of WPARAM. Line up and line down share
// message 1606 and differ only in this step, -1 or 1.
const WPARAM kUp = WPARAM(intptr_t(-1));
// A file name made only of digits travels as a number, so "12" gives wParam 12 and no text. "12a"
// and a full path travel as text with wParam 0, even though the path ends in a numbered file. With
// the switch off or the name empty, a global file sends nothing. The playlist rows run with the
// switch off, so it does not hold them back. The last four rows reach neither window. The lambda
// names each test after its row, so names must be unique and hold only letters, digits or
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Operations, GpiDispatch,
    ::testing::Values(
        DispatchRow{"GlobalFileNumber", kGpiGlobalFile, "12", true, {{1125, 12, ""}}, {}},
        DispatchRow{"GlobalFileText", kGpiGlobalFile, "12a", true, {{1125, 0, "12a"}}, {}},
        DispatchRow{"GlobalFilePath", kGpiGlobalFile, "C:\\Messages\\00000012.kst", true,
                    {{1125, 0, "C:\\Messages\\00000012.kst"}}, {}},
        DispatchRow{"GlobalFileOff", kGpiGlobalFile, "12", false, {}, {}},
        DispatchRow{"GlobalFileEmpty", kGpiGlobalFile, "", true, {}, {}},
        DispatchRow{"PlaylistTake", kGpiPlaylistTake, "", false, {}, {{gpimsg::kCommand, 1027, ""}}},
        DispatchRow{"LineUp", kGpiLineUp, "", false, {}, {{1606, kUp, ""}}},
        DispatchRow{"LineDown", kGpiLineDown, "", false, {}, {{1606, 1, ""}}},
        DispatchRow{"Pause", kGpiPause, "", false, {}, {}},
        DispatchRow{"Output", kGpiOutput, "", false, {}, {}},
        DispatchRow{"Squeezeback", kGpiSqueezeback, "", false, {}, {}},
        DispatchRow{"ClockWithoutAction", kGpiClockAction, "", false, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The host gets the input's number, 4, as the message, together with both parameters exactly as
// they were posted.
TEST_F(GpiFixture, SqueezebackAndClockActionsGetTheInputsParameters) {
  Make("24");
  ASSERT_TRUE(manager->AssignGPI(kGpiSqueezeback, 4, nullptr, true));
  hub.Post(manager->Receiver(), gpimsg::InputMessage(4), 11, 22);
  hub.PumpMessages();
  ASSERT_EQ(host.squeezebacks.size(), 1u);
  EXPECT_EQ(host.squeezebacks[0].message, 4u);
  EXPECT_EQ(host.squeezebacks[0].wParam, 11u);
  EXPECT_EQ(host.squeezebacks[0].lParam, 22);

  // A clock action on every clock runs; one on an element runs only while the element is in its scene.
  int clock = 0;
  // The action is created here and handed over with the assignment; the test never deletes it. The
  // address of `clock` serves only as the identity of an element.
  ASSERT_TRUE(manager->AssignGPI(kGpiClockAction, 5, new CClockAction{7, nullptr}, false));
  manager->OnGPITriggered(5, 0, 0);
  ASSERT_TRUE(manager->AssignGPI(kGpiClockAction, 5, new CClockAction{8, &clock}, false));
  manager->OnGPITriggered(5, 0, 0);  // not in its scene
  host.clockInScene = &clock;
  manager->OnGPITriggered(5, 0, 0);
  host.clockCheckThrows = true;
  manager->OnGPITriggered(5, 0, 0);  // the check fails: skipped
  // Four triggers leave two entries: the action without an element, and the one that ran while its
  // element was in the scene.
  const std::vector<std::pair<int, void*>> expected{{7, nullptr}, {8, &clock}};
  EXPECT_EQ(host.clockActions, expected);
}

// The argument counts from 0 and the text from 1: index 2 describes GPI 3, and index 99 gives GPI
// 100, which does not exist.
TEST_F(GpiFixture, DescriptionsFollowTheOperation) {
  Make("24");
  std::string text;
  manager->DescribeGPI(0, text);
  EXPECT_EQ(text, "GPI 1: Unassigned or Assigned to Pause");
  CGpiPin* pin = manager->FindGPI(3);
  pin->operations.SetOperation(kGpiGlobalFile);
  pin->fileName = "Weather";
  manager->DescribeGPI(2, text);
  EXPECT_EQ(text, "GPI 3: Assigned to disabled Global.  File is Weather");
  manager->SetGPIEnabled(true);
  manager->DescribeGPI(2, text);
  EXPECT_EQ(text, "GPI 3: Assigned to Global.  File is Weather");
  // A cleared pin reads differently from a fresh one: pin 1 above is "Unassigned or Assigned to
  // Pause", while this one is not assigned at all.
  pin->operations.Clear();
  manager->DescribeGPI(2, text);
  EXPECT_EQ(text, "GPI 3: This GPI is not currently assigned.");
  manager->DescribeGPI(99, text);
  EXPECT_EQ(text, "GPI 100: This GPI is not available.");
}

// A pin that holds a transition refuses another operation and keeps its own, unless the last
// argument forces the change.
TEST_F(GpiFixture, AssignRefusesATakenPinUnlessForced) {
  Make("24");
  ASSERT_TRUE(manager->AddTransitionGPI(5, 1, 9, "Cue"));
  EXPECT_FALSE(manager->AssignGPI(kGpiSqueezeback, 5, nullptr, false));
  EXPECT_TRUE(manager->FindGPI(5)->operations.IsOperation(kGpiTransition));
  EXPECT_TRUE(manager->AssignGPI(kGpiSqueezeback, 5, nullptr, true));
  // A forced change writes two log lines, the old assignment first and the new one last.
  EXPECT_EQ(host.log[host.log.size() - 2], "Main/1: UNASSIGNING GPI 5: Assigned to Transition");
  EXPECT_EQ(host.log.back(), "Main/1: ASSIGNING GPI 5: Assigned to Squeezeback Effect");

  // A clock action replaces what the pin held; the device frees it.
  EXPECT_TRUE(manager->AssignGPI(kGpiClockAction, 6, new CClockAction{3, nullptr}, false));
  EXPECT_TRUE(manager->AssignGPI(kGpiClockAction, 6, new CClockAction{4, nullptr}, false));
  EXPECT_EQ(manager->FindGPI(6)->clockAction->action, 4);
  // Force does not help with a number that has no pin.
  EXPECT_FALSE(manager->AssignGPI(kGpiPlaylistTake, 999, nullptr, true));
}

TEST_F(GpiFixture, TransitionsActivateOnTheirScenesAndVanishedScenesAreDropped) {
  Make("24");
  auto* graph = new CSceneGraph(false, nullptr);
  graph->GetTransformEvent("Cue", true, true);
  graph->GetTransformEvent("Effect Out", true, true);
  CSceneElements record(graph, SceneRaster{}, SceneRaster{});
  // The host finds a scene by the pair of 2 and the record's serial. A serial that is not entered
  // here, such as the one 100 higher below, stands for a scene that has vanished.
  host.scenes[{2, record.GetSerial()}] = &record;

  const int number = kFirstGeneric;
  ASSERT_TRUE(manager->AddTransitionGPI(number, 2, record.GetSerial(), "Cue"));
  ASSERT_TRUE(manager->AddTransitionGPI(number, 2, record.GetSerial(), "Cue"));  // the same record once
  ASSERT_TRUE(manager->AddTransitionGPI(number, 2, record.GetSerial() + 100, "Gone"));
  CGpiPin* pin = manager->FindGPI(number);
  // Three calls leave two records: the repeated "Cue" is accepted but stored once, and "Gone" is
  // stored although its scene cannot be found.
  ASSERT_EQ(pin->transitions.size(), 2u);

  RaiseGeneric(0, 0);
  EXPECT_EQ(graph->GetActiveNameCopy(), "Cue");
  // Triggering the input is what drops the record without a scene, taking the list from 2 to 1.
  ASSERT_EQ(pin->transitions.size(), 1u);
  EXPECT_EQ(pin->transitions.front().name, "Cue");

  // "Effect Out" waits for the scene's owner: this record has none.
  ASSERT_TRUE(manager->RemoveTransitionGPI(number, 2, record.GetSerial(), "Cue"));
  // A second removal finds nothing and answers false.
  EXPECT_FALSE(manager->RemoveTransitionGPI(number, 2, record.GetSerial(), "Cue"));
  ASSERT_TRUE(manager->AddTransitionGPI(number, 2, record.GetSerial(), "Effect Out"));
  RaiseGeneric(0, 0);
  EXPECT_EQ(graph->GetActiveNameCopy(), "Cue");
  // The operation stays assigned even though this trigger activated nothing new.
  EXPECT_TRUE(pin->operations.IsOperation(kGpiTransition));
}

TEST_F(GpiFixture, TheListenerClaimsAnInputFirst) {
  Make("24");
  ASSERT_TRUE(manager->AssignGPI(kGpiPlaylistTake, kFirstGeneric + 4, nullptr, true));
  const ReceiverId listener = hub.AddReceiver("listener");
  std::vector<LPARAM> offered;
  bool claim = true;
  // A nonzero answer claims the input and keeps its operation from running; 0 lets it through. The
  // input's number comes in lParam, here 33 + 4 = 37.
  hub.SetHandler(listener, gpimsg::kListenerInput, [&](Message& m) {
    offered.push_back(m.lParam);
    return LRESULT(claim ? 1 : 0);
  });
  manager->SetListener(listener);
  RaiseGeneric(0, 4);
  EXPECT_EQ(offered, std::vector<LPARAM>{kFirstGeneric + 4});
  EXPECT_TRUE(host.playlistHeard.empty());
  claim = false;
  RaiseGeneric(0, 4);
  EXPECT_EQ(host.playlistHeard.size(), 1u);
  // The handler refers to locals of this test, so it is removed before they go out of scope.
  hub.RemoveReceiver(listener);
}

TEST_F(GpiFixture, APauseWaiterIsReleasedOnceAndOnlyOnce) {
  Make("24");
  CGpiPin* pin = manager->FindGPI(2);
  ASSERT_TRUE(manager->AssignGPI(kGpiPlaylistTake, 2, nullptr, true));
  // Asking for the event also arms the pin: until ReleasePauseEvent, an input signals it instead
  // of running the operation.
  HANDLE event = manager->GetPauseEvent(pin);
  ASSERT_NE(event, nullptr);
  // The event can also be opened by name, built from the pin's number. OpenEvent returns a handle
  // of its own, which has to be closed separately.
  HANDLE named = OpenEvent(0, FALSE, "GPI 2 Pause Event");
  EXPECT_NE(named, nullptr);
  if (named) CloseHandle(named);
  EXPECT_FALSE(manager->IsPauseReleased(pin));

  // The input releases the waiter and runs nothing else, though the pin now takes the playlist.
  hub.Post(manager->Receiver(), 1533, 0, 0);
  hub.PumpMessages();
  // A timeout of 0 tests the event without waiting.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(manager->IsPauseReleased(pin));
  EXPECT_TRUE(host.playlistHeard.empty());

  // The wait ended: the next input runs the operation again.
  manager->ReleasePauseEvent(pin);
  EXPECT_FALSE(manager->IsPauseReleased(pin));
  EXPECT_EQ(manager->GetActivePauseEvent(pin), nullptr);
  // The same message 1533 that only released the waiter before now reaches the playlist.
  hub.Post(manager->Receiver(), 1533, 0, 0);
  hub.PumpMessages();
  EXPECT_EQ(host.playlistHeard.size(), 1u);

  // A pin assigned to pause triggers its event through TriggerPauseGPI.
  EXPECT_FALSE(manager->TriggerPauseGPI(pin));
  // Pin 3 was never assigned, and that counts as assigned to pause; pin 2 holds a playlist
  // operation and was refused above.
  CGpiPin* pause = manager->FindGPI(3);
  HANDLE second = manager->GetPauseEvent(pause);
  // Cleared first, so that the signal tested below can only come from TriggerPauseGPI.
  ResetEvent(second);
  EXPECT_TRUE(manager->TriggerPauseGPI(pause));
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
}

TEST_F(GpiFixture, TheWaitDialogEndsOnThePinsInputOnly) {
  Make("24");
  CGpiPin* pin = manager->FindGPI(kFirstGeneric + 1);
  ASSERT_TRUE(manager->AssignGPI(kGpiPlaylistTake, pin->number, nullptr, true));
  std::vector<int> endedWith;
  // Takes the place of the modal window and runs inside WaitForGPIDialog, where the dialog is the
  // manager's listener. The listener must be back to 0 once the wait returns.
  host.waitDialog = [&](CDialogWaitForSabrGpio& dialog) {
    EXPECT_EQ(manager->GetListener(), dialog.Receiver());
    RaiseGeneric(0, 5);  // another line: not the dialog's, so it runs that pin's operation
    EXPECT_FALSE(dialog.IsEnded());
    RaiseGeneric(0, 1);
    endedWith.push_back(dialog.GetResult());
    return dialog.GetResult();
  };
  EXPECT_EQ(manager->WaitForGPIDialog(pin), CDialogWaitForSabrGpio::IDOK_RESULT);
  EXPECT_EQ(manager->GetListener(), 0u);
  EXPECT_EQ(endedWith, std::vector<int>{1});
  EXPECT_TRUE(host.playlistHeard.empty());  // the dialog claimed the pin's input

  // From another thread the wait goes to the main frame as message 1524.
  LPARAM asked = 0;
  hub.SetHandler(host.mainFrame, gpimsg::kWaitForGpi, [&](Message& m) {
    asked = m.lParam;
    return LRESULT(2);
  });
  // Written by the other thread and read only after the join. `asked` needs no lock either,
  // because its handler runs on this thread while it pumps.
  int answer = -1;
  std::thread other([&] { answer = manager->WaitForGPIDialog(pin); });
  // The other thread blocks until the main frame's handler has answered, so this thread has to
  // pump; the deadline bounds that loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (asked == 0 && std::chrono::steady_clock::now() < deadline) hub.PumpMessages();
  other.join();
  EXPECT_EQ(asked, reinterpret_cast<LPARAM>(pin));
  // The handler's return value comes back as the result of the wait.
  EXPECT_EQ(answer, 2);
}

// The caller fills in only the number, and the manager completes the record in place. Through
// lParam it also hands out the address of its own pin. An unknown number, 500, answers 0.
TEST_F(GpiFixture, GetGpiInfoCopiesThePinRecord) {
  Make("24");
  manager->FindGPI(7)->description = "Tally 7";
  CGpiPin asked;
  asked.number = 7;
  CGpiPin* own = nullptr;
  EXPECT_EQ(hub.Send(manager->Receiver(), gpimsg::kGetGpiInfo, reinterpret_cast<WPARAM>(&asked),
                     reinterpret_cast<LPARAM>(&own)),
            1);
  EXPECT_EQ(asked.description, "Tally 7");
  EXPECT_EQ(own, manager->FindGPI(7));
  asked.number = 500;
  EXPECT_EQ(hub.Send(manager->Receiver(), gpimsg::kGetGpiInfo, reinterpret_cast<WPARAM>(&asked), 0), 0);
}

}  // namespace
}  // namespace kesto::testing
