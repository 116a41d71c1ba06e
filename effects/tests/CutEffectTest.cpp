// Cut transitions without drawing: names and parameters, sharing, the registry record, the default
// slots of a channel and the lengths the channel prepares.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/ChannelCuts.h"
#include "effects/CutEffect.h"
#include "platform/Registry.h"
#include "playout/FrameBuffer.h"

namespace kesto {
namespace {

// The length 12 and the primary flag must reach each effect made. "None" is a listed name that
// still yields null, as does an unknown name. Lookup ignores case, but GetName answers with the
// listed spelling, so "page turn" becomes "Page Turn".
TEST(CutEffectNames, EveryNamedKindIsMadeAndNoneOrAStrangerMakesNothing) {
  for (const std::string& name : CutEffectNames()) {
    CCutEffect* effect = CreateCutEffect(name, 12, true);
    if (name == "None") {
      EXPECT_EQ(effect, nullptr);
      continue;
    }
    ASSERT_NE(effect, nullptr) << name;
    EXPECT_EQ(effect->GetName(), name);
    EXPECT_EQ(effect->GetFrames(), 12);
    EXPECT_TRUE(effect->GetParams()->primary);
    effect->ReleaseUser();
  }
  EXPECT_EQ(CreateCutEffect("Spin", 10, false), nullptr);
  EXPECT_EQ(CreateCutEffectParams("None"), nullptr);
  CCutEffect* lower = CreateCutEffect("page turn", 10, false);
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->GetName(), "Page Turn");
  lower->ReleaseUser();
}

// Creation counts as one use, and two named users bring the count to 3; the repeated AddUser for
// the same address is refused and adds nothing. The two integers serve only as distinct addresses,
// and their values are never read.
TEST(CutEffectSharing, ANamedUserRegistersOnceAndTheLastReleaseDeletes) {
  CCutEffect* effect = CreateCutEffect("Dissolve", 10, false);
  int line = 0, channel = 0;
  EXPECT_TRUE(effect->AddUser(&line));
  EXPECT_FALSE(effect->AddUser(&line));
  EXPECT_TRUE(effect->AddUser(&channel));
  EXPECT_EQ(effect->UserCount(), 3);
  ReleaseCutEffect(effect, &line);
  ReleaseCutEffect(effect, &channel);
  EXPECT_EQ(effect->UserCount(), 1);
  effect->ReleaseUser();  // the maker's use: gone (the sanitizer build sees a double delete)
}

struct LengthCase {
  int32_t frames;
  int32_t counted;
};
class CutEffectLength : public ::testing::TestWithParam<LengthCase> {};
TEST_P(CutEffectLength, OutOfRangeLengthsCountFifteen) {
  CCutEffect* effect = CreateCutEffect("Wipe", 10, false);
  // The raw value goes straight into the parameters, and the range is applied when GetFrames reads
  // it. Lengths 0 to 999 count as they are; 1000 and negative values count as 15.
  effect->GetParams()->frames = GetParam().frames;
  EXPECT_EQ(effect->GetFrames(), GetParam().counted);
  effect->ReleaseUser();
}
INSTANTIATE_TEST_SUITE_P(Cases, CutEffectLength,
                         ::testing::Values(LengthCase{0, 0}, LengthCase{999, 999}, LengthCase{1000, 15},
                                           LengthCase{1200, 15}, LengthCase{-1, 15}, LengthCase{-1200, 15}));

// BuildKeyframes takes percentages and ProgressAt answers in fractions: running from 100 to 0 over
// 10 frames gives 1.0 at frame 0, 0.5 at frame 5 and 0.0 at frame 10.
TEST(CutEffectKeys, KeysRunFromOnePercentageToTheOtherAndEase) {
  CCutEffect* effect = CreateCutEffect("Dissolve", 10, false);
  effect->BuildKeyframes(100, 0);
  EXPECT_DOUBLE_EQ(effect->ProgressAt(0), 1.0);
  EXPECT_DOUBLE_EQ(effect->ProgressAt(5), 0.5);
  EXPECT_DOUBLE_EQ(effect->ProgressAt(10), 0.0);
  EXPECT_DOUBLE_EQ(effect->ProgressAt(40), 0.0);  // past the end: the last key
  effect->GetParams()->interpolation = 3;          // ease in: slow at the start
  // The keys are built again after the interpolation changes, so that the new easing goes into
  // them.
  effect->BuildKeyframes(0, 100);
  EXPECT_LT(effect->ProgressAt(5), 0.5);
  EXPECT_DOUBLE_EQ(effect->ProgressAt(10), 1.0);
  effect->ReleaseUser();
}

class CutEffectRegistry : public ::testing::Test {
protected:
  void SetUp() override {
    // Clears whatever an interrupted run may have left, so each test starts with an empty key.
    RegDeleteTree(HKEY_CURRENT_USER, "CutEffectTest");
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "CutEffectTest", &key), LONG(ERROR_SUCCESS));
  }
  void TearDown() override {
    RegCloseKey(key);
    RegDeleteTree(HKEY_CURRENT_USER, "CutEffectTest");
  }
  HKEY key = nullptr;
};

// The value names join a field name and the given word, as in "FRAMES OUT", so both slots fit
// under one key.
TEST_F(CutEffectRegistry, ParametersRoundTripUnderTheirPrefixedNames) {
  CCutEffect* written = CreateCutEffect("Push", 22, true);
  written->GetParams()->interpolation = 5;
  written->GetParams()->direction = 3;
  written->GetParams()->fade = true;
  ASSERT_TRUE(written->Serialize(false, key, "OUT"));
  DWORD frames = 0;
  ASSERT_EQ(RegGetDword(key, "FRAMES OUT", &frames), LONG(ERROR_SUCCESS));
  EXPECT_EQ(frames, 22u);
  DWORD interp = 0;
  ASSERT_EQ(RegGetDword(key, "INTERP OUT", &interp), LONG(ERROR_SUCCESS));
  EXPECT_EQ(interp, 5u);

  // Made with another length and another primary flag than the written effect, so 22 and true can
  // only come from the registry.
  CCutEffect* read = CreateCutEffect("Push", 15, false);
  ASSERT_TRUE(read->Serialize(true, key, "OUT"));
  EXPECT_EQ(read->GetParams()->frames, 22);
  EXPECT_TRUE(read->GetParams()->primary);
  EXPECT_EQ(read->GetParams()->interpolation, 5);
  EXPECT_EQ(read->GetParams()->direction, 3);
  EXPECT_TRUE(read->GetParams()->fade);

  RegSetDword(key, "FRAMES IN", 5000);  // out of range: the default length
  ASSERT_TRUE(read->Serialize(true, key, "IN"));
  EXPECT_EQ(read->GetParams()->frames, 15);
  written->ReleaseUser();
  read->ReleaseUser();
}

// A channel with the program's cut transitions.
class ChannelCutsFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ChannelServices::SetCutTransitionsMaker(MakeChannelCutTransitions);
    channel = CFrameBuffer::CreateObject();
    // The maker is needed only while the channel is being created, so it is withdrawn at once and
    // cannot affect later channels.
    ChannelServices::SetCutTransitionsMaker(nullptr);
    cuts = dynamic_cast<CChannelCutTransitions*>(channel->GetCutTransitions());
    ASSERT_NE(cuts, nullptr);
  }
  std::unique_ptr<CFrameBuffer> channel;
  // Borrowed from the channel, which owns it; not to be used after the channel is gone.
  CChannelCutTransitions* cuts = nullptr;
};

// A fresh slot starts at 15 frames. After the length is set to 20 and the slot emptied, the next
// effect put there takes 20 again, even though it is of another kind. The cut-out slot keeps its
// own length and still answers 15.
TEST_F(ChannelCutsFixture, AnEmptiedSlotKeepsItsLastLength) {
  channel->SetCutEffectIn("Dissolve");
  EXPECT_EQ(cuts->GetDefault(false)->GetFrames(), 15);
  EXPECT_FALSE(cuts->GetDefault(false)->GetParams()->primary);
  cuts->GetDefault(false)->GetParams()->frames = 20;
  channel->SetCutEffectIn("None");
  EXPECT_EQ(cuts->GetDefault(false), nullptr);
  EXPECT_FALSE(channel->HasCutInTransition());
  channel->SetCutEffectIn("Wipe");
  ASSERT_NE(cuts->GetDefault(false), nullptr);
  EXPECT_EQ(cuts->GetDefault(false)->GetFrames(), 20);
  EXPECT_TRUE(channel->HasCutInTransition());
  channel->SetCutEffectOut("Push");
  EXPECT_TRUE(cuts->GetDefault(true)->GetParams()->primary);  // a cut-out is primary by default
  int32_t frames = 0;
  EXPECT_TRUE(channel->GetCutOutFrameCount(&frames));
  EXPECT_EQ(frames, 15);
}

struct SetupCase {
  std::string name;
  int32_t inFrames;   // -1: no cut-in
  int32_t outFrames;  // -1: no cut-out
  int32_t result;
};
class ChannelCutsSetup : public ChannelCutsFixture, public ::testing::WithParamInterface<SetupCase> {};
// A slot with -1 is never filled and adds no length, so two empty slots give 0. Lengths of 10 in
// and 25 out give 25, and 1200 is first counted as 15.
TEST_P(ChannelCutsSetup, ReturnsTheLongerLength) {
  const SetupCase& c = GetParam();
  if (c.inFrames >= 0) {
    channel->SetCutEffectIn("Dissolve");
    cuts->GetDefault(false)->GetParams()->frames = c.inFrames;
  }
  if (c.outFrames >= 0) {
    channel->SetCutEffectOut("Dissolve");
    cuts->GetDefault(true)->GetParams()->frames = c.outFrames;
  }
  // With both arguments null, the result comes from the channel's default slots.
  EXPECT_EQ(cuts->SetupCutEffect(nullptr, nullptr), c.result);
  // Setup must also leave each filled slot ready to run: marked ready, its counter at 0 and its
  // keys built in the direction of its slot.
  for (bool out : {false, true}) {
    if (CCutEffect* e = cuts->GetDefault(out)) {
      EXPECT_TRUE(e->ready.load());
      EXPECT_EQ(e->frameCounter, 0);
      EXPECT_DOUBLE_EQ(e->ProgressAt(0), out ? 0.0 : 1.0);  // out: 0 to 100; in: 100 to 0
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, ChannelCutsSetup,
                         ::testing::Values(SetupCase{"OutLonger", 10, 25, 25}, SetupCase{"InLonger", 30, 25, 30},
                                           SetupCase{"Equal", 12, 12, 12}, SetupCase{"HugeCountsFifteen", 1200, -1, 15},
                                           SetupCase{"None", -1, -1, 0}, SetupCase{"OnlyOut", -1, 7, 7}),
                         [](const auto& info) { return info.param.name; });

// The uses go 1 for the maker, 2 once the channel holds it, 3 when TakeNext hands it over, then
// back to 2 and 1. TakeNext therefore gives its caller a use of its own to release, while the
// channel keeps its use until the slot is set to null.
TEST_F(ChannelCutsFixture, TakeTransitionsAreSharedAndHandedOverOneUseAtATime) {
  CCutEffect* line = CreateCutEffect("Hinge", 8, false);
  channel->SetTakeCutOut(line);
  EXPECT_EQ(line->UserCount(), 2);
  ICutEffect* handed = cuts->TakeNext(true);
  EXPECT_EQ(handed, line);
  EXPECT_EQ(line->UserCount(), 3);
  handed->ReleaseUser();
  channel->SetTakeCutOut(nullptr);
  EXPECT_EQ(line->UserCount(), 1);
  line->ReleaseUser();
}

// The store is told the channel on every call, and its flag picks the slot as GetDefault does:
// true for the cut-out.
TEST_F(ChannelCutsFixture, TheStoreSetsAndNamesTheChannelsDefaults) {
  CCutEffectStore store;
  store.SetCutEffect(*channel, true, "Page Turn");
  store.SetCutEffect(*channel, false, "None");
  EXPECT_EQ(store.GetCutEffectName(*channel, true), "Page Turn");
  EXPECT_EQ(store.GetCutEffectName(*channel, false), "");
}

}  // namespace
}  // namespace kesto

#include "effects/CutEffectDlg.h"

namespace kesto {
namespace {

TEST(CutEffectDialog, OkAppliesBothSlotsAndStoresThemAndABadLengthChangesNothing) {
  ChannelServices::SetCutTransitionsMaker(MakeChannelCutTransitions);
  std::unique_ptr<CFrameBuffer> channel = CFrameBuffer::CreateObject();
  ChannelServices::SetCutTransitionsMaker(nullptr);
  channel->SetCutEffectOut("Wipe");
  // Declared before the dialog because the callback holds a reference to it.
  int stored = 0;
  // The constructor reads both slots from the channel, and an empty slot appears as "None".
  CCutEffectDlg dialog(*channel, [&stored] { ++stored; });
  EXPECT_EQ(dialog.in.name, "None");
  EXPECT_EQ(dialog.out.name, "Wipe");
  EXPECT_EQ(dialog.out.frames, 15);

  // One frame past the longest accepted length. OnOK refuses, leaving the channel as it was and
  // the callback uncalled.
  dialog.in = {"Dissolve", 1000};
  EXPECT_FALSE(dialog.OnOK());
  EXPECT_FALSE(channel->HasCutInTransition());
  EXPECT_EQ(stored, 0);

  dialog.in = {"Dissolve", 12};
  // Choosing "None" must empty the slot that held Wipe. Both slots are applied by one OnOK, yet
  // the callback runs once, not once per slot.
  dialog.out = {"None", 15};
  EXPECT_TRUE(dialog.OnOK());
  auto* cuts = dynamic_cast<CChannelCutTransitions*>(channel->GetCutTransitions());
  ASSERT_NE(cuts->GetDefault(false), nullptr);
  EXPECT_EQ(cuts->GetDefault(false)->GetFrames(), 12);
  EXPECT_EQ(cuts->GetDefault(true), nullptr);
  EXPECT_EQ(stored, 1);
}

}  // namespace
}  // namespace kesto
