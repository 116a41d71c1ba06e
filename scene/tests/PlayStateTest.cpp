/*
 * Drives a scene record's play state word and checks the resulting word, the events raised and the
 * active transition. SetState stores a request and applies it at once when its second argument is
 * true; otherwise ApplyPendingState does so later, and several tests look at both words in
 * between. RecordFixture supplies the record, scene and node, and EndTriggerFixture adds an
 * animation that can pause.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "SceneGraphFakes.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/TransformEvent.h"

namespace kesto::testing {
namespace {

struct RuleCase {
  uint32_t word, request, expected;
};

class PlayStateRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PlayStateRule, ComputesTheNewWord) {
  const RuleCase& c = GetParam();
  EXPECT_EQ(CSceneElements::ApplyStateRequest(c.word, c.request), c.expected)
      << std::hex << "word 0x" << c.word << " request 0x" << c.request;
}

// Bits of one request are taken in a fixed order. For 0x4 with 0x5, Idle goes first and Playing
// then leaves no Idle bit, so 0x4 remains. For 0x80C with 0x20, bit 0x800 goes and 0xC stays,
// giving 0x2C.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayStateRule,
    ::testing::Values(RuleCase{0x1, 0x4, 0x4},                  // Idle to Playing
                      RuleCase{0x4, 0x8, 0xA},                  // Stopped: Cued and Stopped
                      RuleCase{0x4, 0x0, 0x0},
                      RuleCase{0x4, 0x80000000u, 0x80000000u},  // None is exact
                      RuleCase{0x2A, 0x80000000u, 0x80000000u},
                      RuleCase{0x4, 0x5, 0x4},                  // Idle first, then the other bits
                      RuleCase{0x6, 0x100, 0x106},              // CutOut keeps Cued and Playing
                      RuleCase{0x80C, 0x40, 0x84C},             // UpdateIn keeps OwnCutIn
                      RuleCase{0x80C, 0x20, 0x2C},              // every other phase clears it
                      RuleCase{0x106, 0x2, 0x2},                // Cued clears CutOut and Playing
                      RuleCase{0x2, 0x1004, 0x1000},            // the phase keeps only Cued of what Playing left
                      RuleCase{0x4, 0x2004, 0x2004},            // ActivateDefault copied
                      RuleCase{0x2004, 0x4, 0x4},
                      RuleCase{0x4, 0x4004, 0x4}));             // Reset never stored

// Members are destroyed in reverse order, so the record goes before the managers and the channel
// whose addresses it was given. Keep it declared after them.
struct RecordFixture : ::testing::Test {
  RecordFixture() {
    scene = new CSceneGraph(true, nullptr);
    record = std::make_unique<CSceneElements>(scene, SceneRaster{}, SceneRaster{});
    record->SetFrameBuffer(&channel);
    record->SetOwner(&output);
    auto* node = new CNode(new FakeElement(), scene, true);
    node->SetOutFrame(30, false, false);
    scene->AddNode(node, nullptr, -1, true);
    member = node;
    scene->ActivateTransition("Default", false);
  }
  std::vector<std::pair<int32_t, int32_t>> Events() const { return services.events.fired; }
  SceneServicesGuard services;
  FakeSceneChannel channel;
  // output is the on-air side, canvas is not; moving a playing record between them raises events
  // without a new request.
  FakeManager output{true}, canvas{false};
  CSceneGraph* scene = nullptr;
  std::unique_ptr<CSceneElements> record;
  CNode* member = nullptr;
};

// The stop request is 0x8 but the state becomes 0xA, because Stopped brings Cued with it and drops
// Playing.
TEST_F(RecordFixture, StartAndStopRaiseTheirEvents) {
  EXPECT_EQ(record->GetState(), 1u);
  EXPECT_EQ(record->GetRequested(), 1u);
  record->SetState(StatePlaying, true);
  EXPECT_EQ(record->GetState(), 0x4u);
  EXPECT_EQ(record->GetRequested(), 0x4u);
  EXPECT_EQ(Events(), (std::vector<std::pair<int32_t, int32_t>>{{22, record->GetSerial()}}));
  services.events.fired.clear();
  record->SetState(StateStopped, true);
  EXPECT_EQ(record->GetState(), 0xAu);
  EXPECT_EQ(services.events.Numbers(), std::vector<int32_t>{24});
}

TEST_F(RecordFixture, StopToZeroRaises23AndMovesBetweenManagers) {
  record->SetState(StatePlaying, true);
  services.events.fired.clear();
  // Leaving the output manager raises 23 like a stop, and coming back raises 22 like a start.
  record->SetOwner(&canvas);
  record->SetOwner(&output);
  EXPECT_EQ(services.events.Numbers(), (std::vector<int32_t>{23, 22}));
  services.events.fired.clear();
  record->SetState(0, true);
  EXPECT_EQ(record->GetState(), 0u);
  EXPECT_EQ(services.events.Numbers(), std::vector<int32_t>{23});
}

TEST_F(RecordFixture, ResetRaises21OnceAndIsNeverStored) {
  // Nothing is applied here: 21 comes from the request itself, the requested word keeps 0x4
  // without the Reset bit, and the state is still 0x1.
  record->SetState(StatePlaying | StateReset, false);
  EXPECT_EQ(services.events.Numbers(), std::vector<int32_t>{21});
  EXPECT_EQ(record->GetRequested(), 0x4u);
  EXPECT_EQ(record->GetState(), 0x1u);
}

TEST_F(RecordFixture, ActivateDefaultRunsEffectInAndIsReappliedOnce) {
  CNode* node = member;
  node->AddTransition("Effect In", true, nullptr, 0);
  scene->ActivateTransition("Default", false);
  record->SetState(StatePlaying | StateActivateDefault, true);
  EXPECT_EQ(record->GetState(), 0x4u);
  // The state drops bit 0x2000 but the request keeps it, which lets the next apply activate Effect
  // In once more. That second apply clears the bit and leaves 0x4.
  EXPECT_EQ(record->GetRequested(), 0x2004u);
  EXPECT_EQ(scene->GetActiveTransitionName(), "Effect In");
  scene->ActivateTransition("Default", false);
  record->ApplyPendingState();
  EXPECT_EQ(scene->GetActiveTransitionName(), "Effect In");
  EXPECT_EQ(record->GetRequested(), 0x4u);
  record->ApplyPendingState();  // nothing pending now
  EXPECT_EQ(record->GetState(), 0x4u);
}

struct TakeOffCase {
  const char* what;
  bool effectOut, defaultCutOut;
  uint32_t expected;
};

// RecordFixture is already a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class TakeOff : public RecordFixture, public ::testing::WithParamInterface<TakeOffCase> {};

// A request for 0 may leave the record playing for a while: Effect Out gives 0x24 (Playing with
// phase 0x20), the channel's cut-out gives 0x104 (Playing with CutOut). The first row has both
// ways open and shows that Effect Out is preferred.
TEST_P(TakeOff, LeavesByTheFirstWayThatExists) {
  const TakeOffCase& c = GetParam();
  if (c.effectOut) member->AddTransition("Effect Out", true, nullptr, 0);
  scene->ActivateTransition("Default", false);
  channel.defaultCutOut = c.defaultCutOut;
  record->SetState(StateCued, true);
  record->SetState(StatePlaying, true);
  record->SetState(0, false);
  record->ApplyPendingState();
  EXPECT_EQ(record->GetState(), c.expected);
  EXPECT_EQ(scene->GetActiveTransitionName(), c.effectOut ? "Effect Out" : "Default");
  // A second take-off while leaving changes nothing.
  record->SetState(0, false);
  record->ApplyPendingState();
  EXPECT_EQ(record->GetState(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TakeOff,
                         ::testing::Values(TakeOffCase{"effect out", true, true, 0x24},
                                           TakeOffCase{"default cut-out", false, true, 0x104},
                                           TakeOffCase{"at once", false, false, 0x0}));

TEST_F(RecordFixture, EffectOutActivatedOnAirBecomesATakeOff) {
  member->AddTransition("Effect Out", true, nullptr, 0);
  scene->ActivateTransition("Default", false);
  record->SetState(StatePlaying, true);
  // The call succeeds yet Default stays active: on a playing record the activation becomes a
  // request for 0, and the apply below starts Effect Out.
  EXPECT_TRUE(scene->GetTransitions()->ActivateByName("Effect Out"));
  EXPECT_EQ(record->GetRequested(), 0u);
  EXPECT_EQ(scene->GetActiveTransitionName(), "Default");
  record->ApplyPendingState();
  EXPECT_EQ(record->GetState(), 0x24u);
  EXPECT_EQ(scene->GetActiveTransitionName(), "Effect Out");
}

TEST_F(RecordFixture, RequestsFromTwoThreadsAreNotLost) {
  // Applies race a stream of requests; every word must stay one the rules produce.
  record->SetState(StatePlaying, true);
  std::atomic<bool> stop{false};
  std::thread player([&] {
    while (!stop.load()) record->ApplyPendingState();
  });
  // The last index, 1999, is odd, so the stream ends with Playing and the final word must be 0x4.
  for (int i = 0; i < 2000; ++i) record->SetState(i % 2 ? StatePlaying : StateCued, false);
  stop.store(true);
  // Joined before the last apply, so the checks run on one thread and a request the loop left
  // pending is still picked up.
  player.join();
  record->ApplyPendingState();
  EXPECT_EQ(record->GetState(), 0x4u);
  EXPECT_EQ(record->GetRequested(), 0x4u);
}

struct NumberCase {
  std::string path, number;
};

class MessageNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(MessageNumber, FromThePath) {
  CSceneElements record(new CSceneGraph(false, nullptr), SceneRaster{}, SceneRaster{});
  record.SetFilePath(GetParam().path);
  EXPECT_EQ(record.GetMessageNumber(), GetParam().number);
}

// A name made of digits loses its leading zeros, though 00000000 keeps one; 007A is no number and
// stays whole. Slash and backslash both end the directory. Without a directory the path comes back
// unchanged, extension included.
INSTANTIATE_TEST_SUITE_P(Table, MessageNumber,
                         ::testing::Values(NumberCase{"", "Untitled"}, NumberCase{"/msgs/00000042.kst", "42"},
                                           NumberCase{"C:\\Kesto\\00001234.kst", "1234"},
                                           NumberCase{"D:\\m\\00000000.kst", "0"},
                                           NumberCase{"00000042.kst", "00000042.kst"},
                                           NumberCase{"/msgs/News.kst", "News"},
                                           NumberCase{"/msgs/007A.kst", "007A"}));

// The name is still set in the last check, so a description wins over it.
TEST(SceneTitle, NumberWithDescriptionOrName) {
  auto* scene = new CSceneGraph(false, nullptr);
  CSceneElements record(scene, SceneRaster{}, SceneRaster{});
  record.SetFilePath("/msgs/00000042.kst");
  EXPECT_EQ(record.GetTitle(), "42");
  scene->SetName("Weather");
  EXPECT_EQ(record.GetTitle(), "42 - (Weather)");
  scene->SetDescription("Tonight");
  EXPECT_EQ(record.GetTitle(), "42 - Tonight");
}

// ---- pause status and end triggers ----

struct StatusCase {
  // The argument shows in the text only for mode 3 and only when it is not 0: 5 gives "GPI 5",
  // while the 10 of mode 2 is left out.
  int32_t mode, argument;
  std::string text;
};

class PauseStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(PauseStatus, LineNamesThePause) {
  FakeSceneChannel channel;
  auto* scene = new CSceneGraph(false, nullptr);
  CSceneElements record(scene, SceneRaster{}, SceneRaster{});
  record.SetFilePath("/msgs/00000007.kst");
  EXPECT_FALSE(scene->SetPauseStatus(1, 0));  // no channel yet
  record.SetFrameBuffer(&channel);
  // Asserted because back() below needs at least one text in the channel. Mode 0 also succeeds and
  // sends an empty text.
  ASSERT_TRUE(scene->SetPauseStatus(GetParam().mode, GetParam().argument));
  EXPECT_EQ(scene->GetStatusText(), GetParam().text);
  EXPECT_EQ(channel.statusTexts.back(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, PauseStatus,
                         ::testing::Values(StatusCase{0, -1, ""}, StatusCase{1, 0, "<7>: Paused for Keypress"},
                                           StatusCase{2, 10, "<7>: Paused for Delay"},
                                           StatusCase{3, 0, "<7>: Paused for GPI"},
                                           StatusCase{3, 5, "<7>: Paused for GPI 5"},
                                           StatusCase{4, 0, "<7>: Paused"}));

TEST(ScenePlayQuestions, WithoutARecordEverythingIsFalse) {
  CSceneGraph scene(false, nullptr);
  EXPECT_FALSE(scene.IsPlaying(true, true));
  EXPECT_FALSE(scene.IsOutputLive());
  EXPECT_FALSE(scene.IsBusy());
  EXPECT_FALSE(scene.HasEndTrigger());
  EXPECT_FALSE(scene.IsCuedOnly());
}

// The applied state is still Cued and Playing is only requested. IsPlaying and IsBusy count the
// pending request, so an update is refused before the play is applied.
TEST_F(RecordFixture, RequestedPlayingCountsAsPlaying) {
  record->SetState(StateCued, true);
  record->SetState(StatePlaying, false);
  EXPECT_TRUE(scene->IsPlaying(false, false));
  EXPECT_TRUE(scene->IsBusy());
  EXPECT_FALSE(scene->CanUpdate());
}

TEST_F(RecordFixture, CuedOnlySceneRegistersNoTriggers) {
  record->SetState(StateCued, true);
  EXPECT_FALSE(scene->AddTrigger(scene->InTriggers(), 3, member));
  EXPECT_EQ(scene->InTriggers().Size(), 0u);
}

struct EndTriggerFixture : RecordFixture {
  // Runs after the RecordFixture constructor, so scene and channel are ready. Fatal asserts cannot
  // be used in a constructor, so a missing node leaves anim null and each test asserts on it
  // first.
  EndTriggerFixture() {
    bool create = true;
    events = scene->GetEventsNode(&create, "");
    anim = events ? events->GetActiveAnimation() : nullptr;
    channel.gpi = &gpi;
  }
  FakeGpi gpi;
  CNode* events = nullptr;
  CNodeAnimation* anim = nullptr;
};

// Release and use are two steps. ReleaseEndTriggers marks the animation released and empties the
// status line; PollEndTrigger then uses up the mark, returns true and resets the mode from 1 to 0.
TEST_F(EndTriggerFixture, KeyPressReleasesAndClearsTheLine) {
  ASSERT_NE(anim, nullptr);
  record->SetState(StatePlaying, true);
  anim->SetEndTrigger(1, 0);
  EXPECT_EQ(scene->GetStatusText(), "<Untitled>: Paused for Keypress");
  EXPECT_TRUE(scene->HasEndTrigger());
  EXPECT_TRUE(scene->ReleaseEndTriggers());
  EXPECT_TRUE(anim->IsEndTriggerReleased());
  EXPECT_EQ(scene->GetStatusText(), "");
  EXPECT_EQ(channel.pendingClipStarts, 1);
  EXPECT_TRUE(anim->PollEndTrigger(0, 0));
  EXPECT_EQ(anim->GetEndTriggerMode(), 0);
  EXPECT_FALSE(anim->IsEndTriggerReleased());
}

// A take before the play continues the main animation with no pause waiting; the pause the play then
// comes to still holds until it is released.
TEST_F(EndTriggerFixture, AContinueGivenBeforeAPauseDoesNotPassItOver) {
  ASSERT_NE(anim, nullptr);
  // Succeeds although nothing is paused; the false poll below shows that this continue is not
  // saved up for a later pause.
  EXPECT_TRUE(scene->ContinueFromEndTrigger(nullptr));
  record->SetState(StatePlaying, true);
  anim->SetEndTrigger(1, 0);
  EXPECT_FALSE(anim->PollEndTrigger(0, 0));
  EXPECT_EQ(anim->GetEndTriggerMode(), 1);
  EXPECT_TRUE(scene->ReleaseEndTriggers());
  EXPECT_TRUE(anim->PollEndTrigger(0, 0));
}

TEST_F(EndTriggerFixture, GpiPauseOnAirOnlySignalsThePin) {
  ASSERT_NE(anim, nullptr);
  // With this on a key may end a GPI pause, but on the output side the call only signals the pin
  // and returns false, so the pause stays.
  SceneSettings::SetKeyReleasesGpiPause(true);
  gpi.pins[5].hasEvent = true;
  anim->SetEndTrigger(3, 5);
  EXPECT_FALSE(scene->ReleaseEndTrigger(anim));
  EXPECT_EQ(gpi.pins[5].signalled, 1);
  EXPECT_FALSE(anim->IsEndTriggerReleased());
  // Off the output side the same call releases at once and runs the pin's pause action.
  record->SetOwner(&canvas);
  EXPECT_TRUE(scene->ReleaseEndTrigger(anim));
  EXPECT_TRUE(anim->IsEndTriggerReleased());
  EXPECT_EQ(gpi.pins[5].triggered, 1);
  // With the setting off, the call that just returned true is refused even off the output side.
  SceneSettings::SetKeyReleasesGpiPause(false);
  EXPECT_FALSE(scene->ReleaseEndTrigger(anim));
}

}  // namespace
}  // namespace kesto::testing
