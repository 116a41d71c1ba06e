/*
 * Checks how an animation's play position moves frame by frame, and what stops or delays it. The
 * fixture joins a node, a scene, a channel and a GPI fake, and starts the animation at frame 5
 * with a duration of 10, so its last frame is 14. Tests then call AdvanceFrame, PollEndTrigger or
 * StepRepeat directly and read the position and trigger state back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SceneGraphFakes.h"
#include "scene/NodeAnimation.h"

namespace kesto::testing {
namespace {

struct PlaybackFixture : ::testing::Test {
  PlaybackFixture() {
    scene.channel = &channel;
    channel.gpi = &gpi;
    anim.SetDuration(10);
    anim.SetInFrameValue(5);
    node->SetScene(&scene);
    anim.node = node.get();
    anim.ResetPlayback(5);
  }
  // Detaches the node first, so the animation's destructor does not meet it.
  ~PlaybackFixture() override { anim.node = nullptr; }
  // The end frame of 17 lies beyond the animation's last frame 14, which leaves room to run on.
  // The status list shows what SetEndTrigger passes to the scene.
  struct EndScene : FakeScene {
    int32_t GetPlaybackEndFrame() override { return end; }
    bool SetPauseStatus(int32_t mode, int32_t arg) override {
      statuses.push_back({mode, arg});
      return true;
    }
    int32_t end = 17;
    std::vector<std::pair<int32_t, int32_t>> statuses;
  };
  EndScene scene;
  FakeSceneChannel channel;
  FakeGpi gpi;
  NodeRef node{new CNode(new FakeElement(), &scene, false)};
  CNodeAnimation anim{"Default"};
};

TEST_F(PlaybackFixture, RunsToTheEndThenLoopsHoldsOrRunsOn) {
  std::vector<int32_t> frames;
  while (anim.AdvanceFrame()) frames.push_back(anim.GetPlayFrame());
  EXPECT_EQ(frames, (std::vector<int32_t>{6, 7, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(anim.GetPlayFrame(), 14);  // held
  EXPECT_FALSE(anim.IsFinished(true));
  EXPECT_TRUE(anim.IsFinished(false));

  anim.SetLoop(true);
  EXPECT_TRUE(anim.AdvanceFrame());
  EXPECT_EQ(anim.GetPlayFrame(), 5);
  EXPECT_FALSE(anim.IsFinished(false));

  anim.SetLoop(false);
  anim.SetHoldLastFrame(false);
  anim.SetPlayFrame(14);
  // Five steps from 14 would reach 19, so 17 shows the limit; the calls return false although the
  // position moves.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(anim.AdvanceFrame());
  EXPECT_EQ(anim.GetPlayFrame(), 17);  // stops at the scene's end frame
}

TEST_F(PlaybackFixture, FieldModeTwoAndNoChannelChangeNothing) {
  channel.fieldMode = 2;
  EXPECT_TRUE(anim.AdvanceFrame());
  // Field mode 2 reports success without moving, while a missing channel reports failure.
  EXPECT_EQ(anim.GetPlayFrame(), 5);
  scene.channel = nullptr;
  EXPECT_FALSE(anim.AdvanceFrame());
  EXPECT_EQ(anim.GetPlayFrame(), 5);
}

TEST_F(PlaybackFixture, DelayHoldsThreeFramesThenAdvances) {
  anim.SetEndTrigger(2, 3);
  EXPECT_EQ(scene.statuses, (std::vector<std::pair<int32_t, int32_t>>{{2, 3}}));
  // The three waiting calls count 3 down to 0 at frame 5; only the fourth clears the mode and
  // moves to 6.
  for (int remaining : {2, 1, 0}) {
    EXPECT_TRUE(anim.AdvanceFrame());
    EXPECT_EQ(anim.GetEndTriggerArg(), remaining);
    EXPECT_EQ(anim.GetPlayFrame(), 5);
  }
  EXPECT_TRUE(anim.AdvanceFrame());
  EXPECT_EQ(anim.GetEndTriggerMode(), 0);
  EXPECT_EQ(anim.GetPlayFrame(), 6);
}

struct PollCase {
  int32_t mode, arg, field;
  bool released, continueRequested, pinReleased, keyReleasesGpi;
  bool ends;
};

class EndTriggerPoll : public PlaybackFixture, public ::testing::WithParamInterface<PollCase> {};

TEST_P(EndTriggerPoll, EndsOnlyWhenItsConditionHolds) {
  const PollCase& c = GetParam();
  SceneSettings::SetKeyReleasesGpiPause(c.keyReleasesGpi);
  channel.continueRequested = c.continueRequested;
  gpi.pins[4].released = c.pinReleased;
  anim.SetEndTrigger(c.mode, c.arg);
  if (c.released) anim.ReleaseEndTrigger();
  EXPECT_EQ(anim.PollEndTrigger(0, c.field), c.ends);
  // A trigger that ends falls back to mode 0 and drops its release mark, so a later trigger starts
  // unreleased.
  EXPECT_EQ(anim.GetEndTriggerMode(), c.ends ? 0 : c.mode);
  if (c.ends) {
    EXPECT_FALSE(anim.IsEndTriggerReleased());
  }
  // The setting is static and would otherwise carry over into later tests.
  SceneSettings::SetKeyReleasesGpiPause(false);
}

// Values follow the order of PollCase's members. In mode 2 with argument 0, field 1 stays pending
// even when released, while field 2 ends without a release. In mode 3 a release counts only when
// keyReleasesGpi is set.
INSTANTIATE_TEST_SUITE_P(
    Table, EndTriggerPoll,
    ::testing::Values(PollCase{1, 0, 0, false, false, false, false, false}, PollCase{1, 0, 0, false, true, false, false, true},
                      PollCase{1, 0, 0, true, false, false, false, true}, PollCase{2, 0, 1, true, false, false, false, false},
                      PollCase{2, 0, 2, false, false, false, false, true}, PollCase{2, 3, 0, false, false, false, false, false},
                      PollCase{2, 3, 0, true, false, false, false, true}, PollCase{3, 4, 0, false, false, true, false, true},
                      PollCase{3, 4, 0, true, false, false, false, false}, PollCase{3, 4, 0, true, false, false, true, true},
                      PollCase{3, 9, 0, false, true, true, true, true}, PollCase{4, 0, 0, true, true, false, false, false}));

TEST_F(PlaybackFixture, PulseEndsAtOnceAfterOnePulse) {
  anim.SetEndTrigger(5, 8);
  EXPECT_TRUE(anim.PollEndTrigger(0, 1));
  EXPECT_EQ(gpi.outputs, (std::vector<std::pair<int, int>>{{8, 0}}));
}

TEST_F(PlaybackFixture, RepeatsPullThePositionBack) {
  anim.SetPlayFrame(12);
  // The first call pulls 12 back to 7, the second succeeds with the position at 7, and the third
  // is refused.
  EXPECT_TRUE(anim.StepRepeat(2.0, 3, 10));
  EXPECT_EQ(anim.GetPlayFrame(), 7);
  EXPECT_TRUE(anim.StepRepeat(2.0, 3, 20));
  EXPECT_EQ(anim.GetPlayFrame(), 7);
  EXPECT_FALSE(anim.StepRepeat(2.0, 3, 20));  // reached the target: counter back to 0
  anim.ResetPlayback(5);
  EXPECT_EQ(anim.repeatCount, 0.0);
}

}  // namespace
}  // namespace kesto::testing
