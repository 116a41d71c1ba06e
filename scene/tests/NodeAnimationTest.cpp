/*
 * Checks the rules by which an animation's key tracks change: setting, moving and deleting keys,
 * rescaling the length, copying, and restoring a snapshot. Tracks are looked up by parameter id,
 * and each maps frames to keys. The tests call SetKey directly on an animation and read the
 * outcome back through its queries or from the track itself. The keyboard state, default length
 * and default interpolation are global and influence what SetKey or the constructor does, so the
 * fixture sets them up and puts them back. Counted events show who owns the event chains attached
 * to keys.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/InputState.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneServices.h"
#include "SceneFakes.h"

namespace kesto {
namespace {

using testing::CountedEvent;
using testing::MakeChain;

// A fixed keyboard for the duration of a test, with the default length and mode restored after.
class AnimationTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetInputState(&keys);
    // The constructor takes its duration from this setting, so it must be set before an animation
    // is made. A length of 100 makes 99 the last frame.
    SceneSettings::SetDefaultAnimLength(100);
  }
  void TearDown() override {
    SetInputState(nullptr);
    SceneSettings::SetDefaultAnimLength(151);
    SceneSettings::SetDefaultInterpolation(0);
  }
  std::set<int32_t> KeyFrames(const CNodeAnimation& anim, int32_t param) {
    std::set<int32_t> frames;
    // A missing track and a track without keys both give the empty set, so a test can't tell them
    // apart by this result.
    if (CKeyTrack* t = anim.GetTrack(param))
      for (auto& [f, k] : t->keys) frames.insert(f);
    return frames;
  }
  FixedInputState keys;
};

TEST_F(AnimationTest, NewAnimationKeysTheEightTextureScales) {
  SceneSettings::SetDefaultAnimLength(151);
  CNodeAnimation anim("Default");
  EXPECT_EQ(anim.GetDuration(), 151);
  EXPECT_EQ(anim.GetPlayFrame(), 0);
  EXPECT_TRUE(anim.GetHoldLastFrame());
  std::set<int32_t> ids;
  for (auto& [id, track] : anim.Tracks()) {
    ids.insert(id);
    ASSERT_EQ(track->keys.size(), 1u);
    EXPECT_DOUBLE_EQ(track->keys.at(0).value, 1.0);
    EXPECT_EQ(track->keys.at(0).mode, ModeLinear);
  }
  EXPECT_EQ(ids, (std::set<int32_t>{38, 39, 40, 41, 42, 43, 44, 45}));
  // Without a name the play frame starts at -1, whereas the one named "Default" starts at 0.
  CNodeAnimation unnamed;
  EXPECT_EQ(unnamed.GetPlayFrame(), -1);
}

TEST_F(AnimationTest, KeyPastTheEndRescalesUnlessCtrlIsDown) {
  struct Case { bool ctrl; std::set<int32_t> frames; int32_t duration; };
  // The key at 150 lies past the last frame, 99. Without Ctrl the older keys are stretched by
  // about one and a half: 50 goes to 75, with the fraction dropped, and 99 goes to the new last
  // frame, 150. With Ctrl they stay where they are and just the length grows to 151.
  for (const Case& c : {Case{false, {0, 75, 150}, 151}, Case{true, {0, 50, 99, 150}, 151}}) {
    keys.SetKeyDown(VK_CONTROL, c.ctrl);
    CNodeAnimation anim("Default");
    ASSERT_TRUE(anim.SetKey(XPosition, 0, 0.0, ModeDefault, true, false));
    ASSERT_TRUE(anim.SetKey(XPosition, 50, 5.0, ModeDefault, true, false));
    ASSERT_TRUE(anim.SetKey(XPosition, 99, 9.0, ModeDefault, true, false));
    ASSERT_TRUE(anim.SetKey(XPosition, 150, 15.0, ModeDefault, true, false));
    EXPECT_EQ(anim.GetDuration(), c.duration);
    EXPECT_EQ(KeyFrames(anim, XPosition), c.frames) << "ctrl " << c.ctrl;
    double v = 0;
    // After the stretch, the old end key with value 9 sits on frame 150 as well. The new key must
    // replace its value.
    ASSERT_TRUE(anim.GetKeyValue(XPosition, 150, &v, nullptr));
    EXPECT_DOUBLE_EQ(v, 15.0);
  }
}

TEST_F(AnimationTest, ForcedHoldModes) {
  struct Case { int32_t param; int32_t mode; int32_t expected; };
  // PauseType accepts an ease mode but turns linear into hold. LoopFrames and AoE end up as hold
  // whichever of these modes is asked for, while XPosition keeps what it is given.
  for (const Case& c : {Case{PauseType, ModeEaseOut, ModeEaseOut}, Case{PauseType, ModeLinear, ModeHold},
                        Case{LoopFrames, ModeEaseOut, ModeHold}, Case{AoE, ModeSmooth, ModeHold},
                        Case{XPosition, ModeEaseOut, ModeEaseOut}}) {
    CNodeAnimation anim("Default");
    ASSERT_TRUE(anim.SetKey(c.param, 10, 1.0, c.mode, true, false));
    // Starts at a value that no case expects, so an output left unwritten makes the test fail.
    int32_t mode = -9;
    ASSERT_TRUE(anim.GetKeyValue(c.param, 10, nullptr, &mode));
    EXPECT_EQ(mode, c.expected) << AnimParamName(c.param);
  }
}

TEST_F(AnimationTest, ModeRulesOfNewAndExistingKeys) {
  CNodeAnimation anim("Default");
  SceneSettings::SetDefaultInterpolation(ModeSmooth);
  ASSERT_TRUE(anim.SetKey(XPosition, 10, 1.0, ModeDefault, true, false));
  int32_t mode = 0, ease = -1, previous = 0;
  ASSERT_TRUE(anim.GetKey(10, XPosition, &ease, &mode, &previous));
  EXPECT_EQ(mode, ModeSmooth);  // no key before: the default mode
  EXPECT_EQ(previous, -1);
  ASSERT_TRUE(anim.SetKey(XPosition, 20, 2.0, ModeDefault, true, false));
  ASSERT_TRUE(anim.GetKey(20, XPosition, nullptr, &mode, nullptr));
  EXPECT_EQ(mode, ModeSmooth);  // the mode of the key before
  // An existing key given an ease mode remembers its old mode and eases by 30.
  ASSERT_TRUE(anim.SetKey(XPosition, 20, 2.0, ModeEaseIn, true, false));
  ASSERT_TRUE(anim.GetKey(20, XPosition, &ease, &mode, &previous));
  EXPECT_EQ(mode, ModeEaseIn);
  EXPECT_EQ(ease, 30);
  EXPECT_EQ(previous, ModeSmooth);
  // A new key after an ease key takes the default, not the ease mode.
  ASSERT_TRUE(anim.SetKey(XPosition, 30, 3.0, ModeDefault, true, false));
  ASSERT_TRUE(anim.GetKey(30, XPosition, nullptr, &mode, nullptr));
  EXPECT_EQ(mode, ModeSmooth);
  // Add-only-if-missing refuses an existing key and marks a new one.
  EXPECT_FALSE(anim.SetKey(XPosition, 30, 9.0, -2, true, false));
  ASSERT_TRUE(anim.SetKey(XPosition, 40, 4.0, -2, true, false));
  ASSERT_TRUE(anim.GetKey(40, XPosition, nullptr, nullptr, &previous));
  EXPECT_EQ(previous, -2);
  // Without create only existing keys change.
  EXPECT_FALSE(anim.SetKey(XPosition, 45, 4.0, ModeDefault, false, false));
  EXPECT_TRUE(anim.SetKey(XPosition, 40, 5.0, ModeDefault, false, false));
}

TEST_F(AnimationTest, HandlesFollowTheGivenMode) {
  CNodeAnimation anim("Default");
  ASSERT_TRUE(anim.SetKey(XPosition, 0, 0.0, ModeLinear, true, false));
  ASSERT_TRUE(anim.SetKey(XPosition, 10, 1.0, ModeLinear, true, false));
  CKeyTrack* track = anim.GetTrack(XPosition);
  // The out handle of key 0 and the in handle of key 10 shape the same stretch of curve. Smooth
  // keeps both, while linear resets both to automatic, including the one on the neighbouring key
  // that was not itself set.
  track->FindKey(0)->outHandle = {3, 1};
  track->FindKey(10)->inHandle = {7, 2};
  ASSERT_TRUE(anim.SetKey(XPosition, 0, 0.5, ModeSmooth, true, false));
  EXPECT_EQ(track->FindKey(0)->outHandle, (KeyPoint{3, 1}));
  EXPECT_EQ(track->FindKey(10)->inHandle, (KeyPoint{7, 2}));
  ASSERT_TRUE(anim.SetKey(XPosition, 0, 0.5, ModeLinear, true, false));
  EXPECT_TRUE(track->FindKey(0)->outHandle.IsAuto());
  EXPECT_TRUE(track->FindKey(10)->inHandle.IsAuto());
}

TEST_F(AnimationTest, FirstEditKeepsTheEndKeyInStep) {
  CNodeAnimation anim("Default");
  ASSERT_TRUE(anim.SetKey(XPosition, 0, 1.0, ModeDefault, true, false));
  ASSERT_TRUE(anim.SetKey(XPosition, 99, 1.0, ModeDefault, true, false));
  // The last argument marks a first edit. While it is true, setting frame 0 carries both the value
  // and the mode over to the key on the last frame, 99.
  ASSERT_TRUE(anim.SetKey(XPosition, 0, 7.0, ModeHold, true, true));
  double v = 0;
  int32_t mode = 0;
  ASSERT_TRUE(anim.GetKeyValue(XPosition, 99, &v, &mode));
  EXPECT_DOUBLE_EQ(v, 7.0);
  EXPECT_EQ(mode, ModeHold);
  // Once edited elsewhere, the end key stays.
  ASSERT_TRUE(anim.SetKey(XPosition, 0, 3.0, ModeDefault, true, false));
  ASSERT_TRUE(anim.GetKeyValue(XPosition, 99, &v, nullptr));
  EXPECT_DOUBLE_EQ(v, 7.0);
}

TEST_F(AnimationTest, DeleteAndMoveKeys) {
  CNodeAnimation anim("Default");
  anim.SetKey(XPosition, 0, 1.0, ModeDefault, true, false);
  anim.SetKey(Transparency, 0, 1.0, ModeDefault, true, false);
  // The position key at frame 0 cannot be deleted, unlike the transparency key there. Deleting a
  // key that is no longer there reports false.
  EXPECT_FALSE(anim.DeleteKey(XPosition, 0));
  EXPECT_TRUE(anim.DeleteKey(Transparency, 0));
  EXPECT_FALSE(anim.DeleteKey(Transparency, 0));
  EXPECT_FALSE(anim.DeleteKey(XPosition, 100));

  const int before = CountedEvent::Live();
  anim.SetKey(PlaybackEvent, 10, 0.0, ModeDefault, true, false);
  CPlaybackEvent* chain = MakeChain(2);
  // The animation takes over the chain. The live count falls back to its old value when the key is
  // deleted below, so the test must not free the events itself.
  ASSERT_TRUE(anim.AttachEvents(10, chain));
  ASSERT_TRUE(anim.MoveKey(PlaybackEvent, 10, 30));
  // The move hands over the very same chain. The unchanged live count shows that nothing was
  // copied or freed on the way.
  EXPECT_EQ(anim.GetEvents(30), chain);
  EXPECT_EQ(anim.GetEvents(10), nullptr);
  EXPECT_EQ(anim.GetKeyRecord(PlaybackEvent, 10), nullptr);
  EXPECT_EQ(CountedEvent::Live(), before + 2);
  EXPECT_TRUE(anim.DeleteKey(PlaybackEvent, 30));
  EXPECT_EQ(CountedEvent::Live(), before);
  EXPECT_FALSE(anim.MoveKey(XPosition, 55, 60));
}

TEST_F(AnimationTest, RescaleCollisions) {
  CNodeAnimation anim("Default");
  anim.SetKey(XPosition, 10, 1.0, ModeDefault, true, false);
  anim.SetKey(XPosition, 11, 2.0, ModeDefault, true, false);
  anim.SetKey(YPosition, 0, 7.0, ModeDefault, true, false);
  anim.SetKey(YPosition, 1, 9.0, ModeDefault, true, false);
  // The first argument is the last frame, so 49 gives a duration of 50. An anchor of 0 rescales
  // the keys from there: frame 11 falls to 5 and frame 1 to 0, with fractions dropped.
  ASSERT_TRUE(anim.SetLength(49, 0, nullptr));
  EXPECT_EQ(anim.GetDuration(), 50);
  double v = 0;
  ASSERT_TRUE(anim.GetKeyValue(XPosition, 5, &v, nullptr));
  EXPECT_DOUBLE_EQ(v, 2.0);  // the later key wins
  EXPECT_EQ(KeyFrames(anim, YPosition), (std::set<int32_t>{0}));
  ASSERT_TRUE(anim.GetKeyValue(YPosition, 0, &v, nullptr));
  EXPECT_DOUBLE_EQ(v, 7.0);  // the moved key landing on the anchor is dropped
  // Keeping frames drops keys past the new end.
  ASSERT_TRUE(anim.SetLength(4, -1, nullptr));
  EXPECT_EQ(KeyFrames(anim, XPosition), (std::set<int32_t>{}));
  EXPECT_EQ(anim.GetDuration(), 5);
}

TEST_F(AnimationTest, CopiesAndSnapshots) {
  const int before = CountedEvent::Live();
  {
    CNodeAnimation anim("Effect In");
    anim.SetKey(PlaybackEvent, 5, 0.0, ModeDefault, true, false);
    anim.AttachEvents(5, MakeChain(3));
    anim.SetInFrameValue(40);
    CNodeAnimation copy(anim);
    EXPECT_EQ(copy.name, "Effect In");
    // The name is copied, but the in-frame of 40 is not: the copy starts at 0.
    EXPECT_EQ(copy.GetInFrame(), 0);
    EXPECT_EQ(copy.GetPlayFrame(), -1);
    ASSERT_NE(copy.GetEvents(5), nullptr);
    EXPECT_NE(copy.GetEvents(5), anim.GetEvents(5));  // its own chain
    // Three events belong to the original and three to the copy, so each animation can free its
    // own chain.
    EXPECT_EQ(CountedEvent::Live(), before + 6);

    anim.SetKey(XPosition, 10, 1.0, ModeDefault, true, false);
    ASSERT_TRUE(anim.SaveSnapshot());
    anim.SetLength(199, 0, nullptr);
    anim.SetKey(YPosition, 3, 1.0, ModeDefault, true, false);  // a track without a snapshot
    // False reports that the Y track had no snapshot to go back to. The length and the X keys are
    // restored all the same, so a false result does not mean that nothing changed.
    EXPECT_FALSE(anim.RestoreSnapshot());
    EXPECT_EQ(anim.GetDuration(), 100);
    EXPECT_EQ(KeyFrames(anim, XPosition), (std::set<int32_t>{10}));
  }
  EXPECT_EQ(CountedEvent::Live(), before);
}

TEST_F(AnimationTest, Queries) {
  CNodeAnimation anim("Default");
  anim.SetKey(XPosition, 0, 0.0, ModeDefault, true, false);
  anim.SetKey(XPosition, 20, 3.0, ModeDefault, true, false);
  anim.SetKey(XPosition, 30, 3.0, ModeDefault, true, false);
  anim.SetKey(ZPosition, 25, -5.0, ModeDefault, true, false);
  // Frames 20 and 30 both hold 3.0, and the earlier one is returned.
  EXPECT_EQ(anim.FindLargestValueFrame(XPosition), 20);
  // A track whose one value is negative yields no frame at all.
  EXPECT_EQ(anim.FindLargestValueFrame(ZPosition), -1);
  // The search covers every track, so the Z key at 25 comes before the X key at 30.
  EXPECT_EQ(anim.NextKeyFrameAny(20), 25);
  EXPECT_EQ(anim.PrevKeyFrameAny(25), 20);
  EXPECT_EQ(anim.NextParamWithKeyAt(-1, 0), XPosition);
  // The constructor's texture scale keys count too. They make TexXScale the next parameter with a
  // key at frame 0 and bring the total there to 8 + 1 = 9.
  EXPECT_EQ(anim.NextParamWithKeyAt(XPosition, 0), TexXScale);
  EXPECT_EQ(anim.CountKeysAt(0), 9);
  EXPECT_EQ(anim.GetFirstKeyFrame(ZPosition), 25);
  EXPECT_EQ(anim.GetFirstKeyFrame(YPosition), -1);
  EXPECT_FALSE(anim.GetKey(100, XPosition, nullptr, nullptr, nullptr));
}

TEST_F(AnimationTest, SetKeyModeAndTangents) {
  CNodeAnimation anim("Default");
  anim.SetKey(XPosition, 0, 0.0, ModeLinear, true, false);
  anim.SetKey(XPosition, 10, 1.0, ModeLinear, true, false);
  CKeyTrack* track = anim.GetTrack(XPosition);
  track->FindKey(10)->inHandle = {8, 1};
  // The arguments run frame first, then parameter, the reverse of SetKey. Unlike SetKey with the
  // smooth mode, this call resets the hand-set handle. The ease of 12 is stored although smooth is
  // not an ease mode.
  ASSERT_TRUE(anim.SetKeyMode(10, XPosition, 12, ModeSmooth, false));
  EXPECT_TRUE(track->FindKey(10)->inHandle.IsAuto());
  int32_t ease = 0, mode = 0, previous = 0;
  anim.GetKey(10, XPosition, &ease, &mode, &previous);
  EXPECT_EQ(mode, ModeSmooth);
  EXPECT_EQ(previous, ModeLinear);
  EXPECT_EQ(ease, 12);
  // With the last argument true, the previous mode is cleared to -1 instead of recording the
  // smooth mode being replaced.
  ASSERT_TRUE(anim.SetKeyMode(10, XPosition, 5, ModeEaseIn, true));
  anim.GetKey(10, XPosition, &ease, &mode, &previous);
  EXPECT_EQ(previous, -1);
  EXPECT_FALSE(anim.SetKeyMode(11, XPosition, 0, ModeLinear, false));
}

}  // namespace
}  // namespace kesto
