/*
 * Checks how a key track turns sparse keys into one value per row, and how its keys survive
 * copying, reversing and snapshots. The evaluation tests fill the keys, run Evaluate over prepared
 * rows and compare the column of the track's parameter. The spline's root finder and curve
 * sampling are tested on their own. Tests with event chains compare the number of live
 * CountedEvent objects with the number at their start, so a leaked chain shows as a wrong count.
 * The default interpolation is a shared setting, which DefaultMode resets when a case ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/KeyTrack.h"
#include "scene/PlaybackEvent.h"
#include "scene/SceneServices.h"
#include "scene/Spline.h"
#include "SceneFakes.h"

namespace kesto {
namespace {

using testing::CountedEvent;
using testing::MakeChain;

// Needs one row for each frame including frame 0, so a track evaluated up to frame 20 takes 21
// rows.
std::vector<FrameValues> Rows(int n) { return std::vector<FrameValues>(size_t(n), FrameValues{}); }

// Leaves the key's own frame field at its default; the tests place a key by its index in the
// track's key map.
KeyFrame Key(double value, int32_t mode = ModeLinear, int32_t easeLength = 0) {
  KeyFrame k;
  k.value = value;
  k.mode = mode;
  k.easeLength = easeLength;
  return k;
}

// Restores the default interpolation preference after a test changes it.
struct DefaultMode {
  explicit DefaultMode(int32_t mode) { SceneSettings::SetDefaultInterpolation(mode); }
  // Runs also when an assertion ends the test early, so the next case starts from preference 0.
  ~DefaultMode() { SceneSettings::SetDefaultInterpolation(0); }
};

struct EvalCase {
  const char* name;
  int32_t param;
  std::vector<std::pair<int32_t, KeyFrame>> keys;
  int32_t lastFrame;
  // Adds a row for the half frame between two frames: last frame 1 gives three rows, for 0, 0.5
  // and 1.
  bool interlaced;
  // Decides how the frames before the first key are filled: linear climbs from 0 to that key, hold
  // stays at 0 until it.
  int32_t defaultMode;
  std::vector<double> expected;  // every row
};

class KeyTrackEvaluate : public ::testing::TestWithParam<EvalCase> {};

TEST_P(KeyTrackEvaluate, RowsMatch) {
  const EvalCase& c = GetParam();
  DefaultMode mode(c.defaultMode);
  CKeyTrack track(c.param);
  for (auto& [frame, key] : c.keys) track.keys[frame] = key;
  auto rows = Rows(int(c.expected.size()));
  // No case expects -99, so a row that Evaluate skips fails its comparison.
  for (auto& r : rows) r[c.param] = -99.0;  // every row must be written
  track.Evaluate(rows.data(), c.lastFrame, c.interlaced);
  for (size_t r = 0; r < c.expected.size(); ++r) EXPECT_NEAR(rows[r][c.param], c.expected[r], 1e-9) << "row " << r;
}

// The curve for a single key of 8 at frame 10: 8 / 10 = 0.8 more per frame from 0, then 8 held up
// to frame 20.
std::vector<double> Ramp() {
  std::vector<double> v;
  for (int f = 0; f < 10; ++f) v.push_back(0.8 * f);
  for (int f = 10; f <= 20; ++f) v.push_back(8.0);
  return v;
}

// The same single key under a hold default: frames 0 to 9 stay at 0 and the value jumps to 8 at
// frame 10.
std::vector<double> HoldThenEight() {
  std::vector<double> v(10, 0.0);
  for (int f = 10; f <= 20; ++f) v.push_back(8.0);
  return v;
}

// Colours blend byte by byte: halfway between 0xFF and 0x00 is 127.5, which rounds to 0x80, so red
// to blue passes through 0x00800080. The top byte survives only on the keys' own rows and is 0 in
// between. A parameter such as PauseType has values at its keys alone and 0 on the other rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyTrackEvaluate,
    ::testing::Values(
        EvalCase{"LinearFromZero", XPosition, {{10, Key(8.0)}}, 20, false, ModeLinear, Ramp()},
        EvalCase{"HoldDefaultBeforeFirstKey", XPosition, {{10, Key(8.0)}}, 20, false, ModeHold, HoldThenEight()},
        EvalCase{"KeysOnlyParameter", PauseType, {{5, Key(2.0, 2)}, {9, Key(3.0, 2)}}, 12, false, ModeLinear,
                 {0, 0, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}},
        EvalCase{"InterlacedLinear", XPosition, {{0, Key(0.0)}, {1, Key(1.0)}}, 1, true, ModeLinear, {0, 0.5, 1}},
        EvalCase{"NoKeys", YPosition, {}, 3, false, ModeLinear, {0, 0, 0, 0}},
        EvalCase{"HoldSegment", XPosition, {{0, Key(4.0, ModeHold)}, {3, Key(1.0)}}, 4, false, ModeLinear,
                 {4, 4, 4, 1, 1}},
        EvalCase{"ColourPerByte", RGBADiffuse, {{0, Key(double(0x00FF0000))}, {2, Key(double(0x000000FF))}}, 2,
                 false, ModeLinear, {double(0x00FF0000), double(0x00800080), double(0x000000FF)}},
        EvalCase{"ColourDropsByteThree", RGBADiffuse,
                 {{0, Key(double(0xAAFF0000u))}, {2, Key(double(0xAA0000FFu))}}, 2, false, ModeLinear,
                 {double(0xAAFF0000u), double(0x00800080), double(0xAA0000FFu)}},
        // Values no colour word holds (a damaged file) blend as black between their keys.
        EvalCase{"ColourOutOfRangeBlendsAsBlack", RGBADiffuse, {{0, Key(1e190)}, {2, Key(-5.0)}}, 2, false,
                 ModeLinear, {1e190, 0.0, -5.0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyTrackEvaluateEase, OverlongEasesShareTheSegment) {
  // Ease out 30 and ease in 30 on a 20-frame segment: both become 10, meeting in the middle.
  CKeyTrack track(XPosition);
  track.keys[0] = Key(0.0, ModeEaseOut, 30);
  track.keys[20] = Key(20.0, ModeEaseIn, 30);
  auto rows = Rows(21);
  track.Evaluate(rows.data(), 20, false);
  EXPECT_DOUBLE_EQ(rows[10][XPosition], 10.0);
  EXPECT_DOUBLE_EQ(rows[20][XPosition], 20.0);
  // Equal eases make the curve symmetric about frame 10, so two rows the same distance from the
  // middle add up to 20; the second check has it rise strictly up to the middle. A straight line
  // would already stand at 2.0 on frame 2, where the last check asks for less than 0.5.
  for (int d = 1; d <= 10; ++d) {
    EXPECT_NEAR(rows[10 - d][XPosition] + rows[10 + d][XPosition], 20.0, 1e-9) << d;
    EXPECT_LT(rows[10 - d][XPosition], rows[10 - d + 1][XPosition]) << d;
  }
  // Eased: the start is flat, far below a straight line.
  EXPECT_LT(rows[2][XPosition], 0.5);
}

TEST(KeyTrackEvaluateSmooth, AutomaticHandlesAreFlatWithoutNeighbours) {
  CKeyTrack track(XPosition);
  track.keys[0] = Key(0.0, ModeSmooth);
  track.keys[10] = Key(10.0, ModeSmooth);
  auto rows = Rows(11);
  track.Evaluate(rows.data(), 10, false);
  // Evaluate writes the handles it works out back into the keys. They lie a quarter of the segment
  // from their key, 0 + 10 / 4 = 2.5 and 10 - 2.5 = 7.5, at the key's own value, which makes both
  // ends flat.
  EXPECT_EQ(track.keys[0].outHandle, (KeyPoint{2.5, 0.0}));
  EXPECT_EQ(track.keys[10].inHandle, (KeyPoint{7.5, 10.0}));
  // Flat ends, symmetric S-curve.
  EXPECT_NEAR(rows[5][XPosition], 5.0, 1e-9);
  // A straight line would be at exactly 1.0 here, so less than that shows the flat start.
  EXPECT_LT(rows[1][XPosition], 1.0);
  EXPECT_NEAR(rows[1][XPosition] + rows[9][XPosition], 10.0, 1e-9);
}

TEST(KeyTrackEvaluateRange, RewritesOnlyTheStretch) {
  CKeyTrack track(XPosition);
  track.keys[0] = Key(0.0);
  track.keys[4] = Key(4.0);
  track.keys[8] = Key(0.0);
  auto rows = Rows(9);
  // The track's values lie between 0 and 4, so a row still at -1 was not written.
  for (auto& r : rows) r[XPosition] = -1.0;
  // Asks for frames 0 to 4 of a track that runs to 8; both ends of the stretch are written.
  track.EvaluateRange(rows.data(), 0, 4, 8);
  for (int f = 0; f <= 4; ++f) EXPECT_DOUBLE_EQ(rows[f][XPosition], f);
  for (int f = 5; f <= 8; ++f) EXPECT_DOUBLE_EQ(rows[f][XPosition], -1.0);
}

TEST(Spline, SolveCubicOrderAndKeptParameters) {
  double roots[3];
  // The cubic is t^3 - t, and the roots are expected in falling order.
  ASSERT_EQ(CSpline::SolveCubic(1, 0, -1, 0, roots), 3);
  EXPECT_NEAR(roots[0], 1.0, 1e-9);
  EXPECT_NEAR(roots[1], 0.0, 1e-9);
  EXPECT_NEAR(roots[2], -1.0, 1e-9);
  // x(t) = t^3 - t over x control values 0, -1/3, -2/3, 0: keeps 1 and 0, drops -1.
  double kept[3];
  // Only parameters from 0 to 1 lie on the curve, and both ends count as part of it.
  ASSERT_EQ(CSpline::FindParameters(0, -1.0 / 3, -2.0 / 3, 0, 0, kept), 2);
  EXPECT_NEAR(kept[0], 1.0, 1e-9);
  EXPECT_NEAR(kept[1], 0.0, 1e-9);
}

TEST(Spline, ZeroLeadingCoefficientSolvesLowerDegree) {
  double roots[3];
  ASSERT_EQ(CSpline::SolveCubic(0, 1, -3, 2, roots), 2);  // t^2 - 3t + 2
  EXPECT_DOUBLE_EQ(roots[0], 2.0);
  EXPECT_DOUBLE_EQ(roots[1], 1.0);
  ASSERT_EQ(CSpline::SolveCubic(0, 0, 2, -1, roots), 1);
  EXPECT_DOUBLE_EQ(roots[0], 0.5);
  // A constant other than zero has no root, so the count is 0.
  EXPECT_EQ(CSpline::SolveCubic(0, 0, 0, 1, roots), 0);
  // Handles at exactly one and two thirds make x linear in t; the curve still samples correctly.
  CSpline spline({0, 0}, {9, 9}, {3, 1}, {6, 8});
  // With x control values 0, 3, 6 and 9 the curve's x is 9t, so x 4.5 belongs to t 0.5. The y
  // there is 0.375 * 1 + 0.375 * 8 + 0.125 * 9 = 4.5.
  EXPECT_DOUBLE_EQ(spline.ParameterAt(4.5), 0.5);
  EXPECT_DOUBLE_EQ(spline.ValueAtX(4.5), 4.5);
  EXPECT_NEAR(spline.ValueAtX(3.0), spline.ValueAt(1.0 / 3.0), 1e-12);
}

TEST(KeyTrackKeys, CopyKeysFillsTheLastFrame) {
  CKeyTrack src(XPosition);
  src.keys[0] = Key(1.0);
  src.keys[50] = Key(5.0);
  src.keys[120] = Key(9.0);
  // Copies for a last frame of 99: the keys at 0 and 50 stay, and the one at 120, past the end,
  // lands on 99.
  CKeyTrack copy(src, 99, false);
  ASSERT_EQ(copy.keys.size(), 3u);
  EXPECT_EQ(copy.keys.count(50), 1u);
  EXPECT_DOUBLE_EQ(copy.keys.at(99).value, 9.0);  // the source's last key, moved to the last frame
  EXPECT_EQ(copy.keys.at(99).frame, 99);

  CKeyTrack shortSrc(XPosition);
  shortSrc.keys[0] = Key(1.0);
  shortSrc.keys[50] = Key(5.0);
  CKeyTrack shortCopy(shortSrc, 99, false);
  // The source ends before the last frame, so its last key is kept at 50 and repeated at 99.
  EXPECT_DOUBLE_EQ(shortCopy.keys.at(99).value, 5.0);
}

TEST(KeyTrackKeys, UpdateIsFlatAndForcedHold) {
  struct FlatCase { int32_t param; std::vector<std::pair<int32_t, double>> keys; int32_t flat; };
  // Flat means no keys, one key at frame 0, or two keys of equal value with the first at 0. A lone
  // key at 5 is not flat, because the frames before it run from 0 to its value; three equal keys
  // are not recognised as flat, and AoE is not even with one key at 0.
  for (const FlatCase& c : std::vector<FlatCase>{{XPosition, {}, 1},
                                                 {AoE, {{0, 1}}, 0},
                                                 {XPosition, {{0, 3}}, 1},
                                                 {XPosition, {{5, 3}}, 0},
                                                 {XPosition, {{0, 3}, {9, 3}}, 1},
                                                 {XPosition, {{0, 3}, {9, 4}}, 0},
                                                 {XPosition, {{0, 3}, {5, 3}, {9, 3}}, 0}}) {
    CKeyTrack t(c.param);
    for (auto [f, v] : c.keys) t.keys[f] = Key(v);
    EXPECT_EQ(t.UpdateIsFlat(), c.flat) << c.param << " with " << c.keys.size() << " keys";
  }
  struct HoldCase { int32_t param; int32_t mode; bool always; int32_t expected; bool forced; };
  // The mode is changed in place and the answer tells whether it was. PauseType keeps mode 4
  // unless always is set, LoopFrames loses it even without always, and XPosition is left alone.
  for (const HoldCase& c : std::vector<HoldCase>{{PauseType, 4, false, 4, false},
                                                 {PauseType, 0, false, 2, true},
                                                 {PauseType, 4, true, 2, true},
                                                 {LoopFrames, 4, false, 2, true},
                                                 {ITVEventType, 1, false, 2, true},
                                                 {XPosition, 4, false, 4, false}}) {
    CKeyTrack t(c.param);
    // A copy, because ForceHoldMode writes to its argument and the case is const.
    int32_t mode = c.mode;
    EXPECT_EQ(t.ForceHoldMode(mode, c.always), c.forced) << c.param;
    EXPECT_EQ(mode, c.expected) << c.param;
  }
}

TEST(KeyTrackEvents, CopiesOwnTheirChainsAndFreeThemOnce) {
  const int before = CountedEvent::Live();
  {
    CKeyTrack src(PlaybackEvent);
    src.keys[5] = Key(1.0, ModeHold);
    src.keys[5].events = MakeChain(2);
    auto owned = std::make_unique<CKeyTrack>(src, 99, false);
    auto borrowed = std::make_unique<CKeyTrack>(src, 99, true);
    // Two events in the source and two in the owning copy; the borrowing copy points at the
    // source's chain and adds none.
    EXPECT_EQ(CountedEvent::Live(), before + 4);
    EXPECT_NE(owned->keys.at(5).events, src.keys.at(5).events);
    EXPECT_EQ(borrowed->keys.at(5).events, src.keys.at(5).events);
    EXPECT_EQ(owned->keys.count(99), 0u);  // event keys are never copied to the last frame
    // The borrowing copy goes before the source's key is erased, since after that its chain
    // pointer would lead to freed events.
    borrowed.reset();
    EXPECT_EQ(CountedEvent::Live(), before + 4);  // a borrowing copy frees nothing
    src.EraseKey(5);
    EXPECT_EQ(CountedEvent::Live(), before + 2);
    // The owning copy's chain is intact and its own.
    auto* first = static_cast<CountedEvent*>(owned->keys.at(5).events);
    EXPECT_EQ(first->tag, 1);
    EXPECT_EQ(static_cast<CountedEvent*>(first->next)->tag, 2);
  }
  EXPECT_EQ(CountedEvent::Live(), before);
}

TEST(KeyTrackEvents, SnapshotKeepsChainsOfItsOwn) {
  const int before = CountedEvent::Live();
  {
    CKeyTrack track(PlaybackEvent);
    track.keys[3] = Key(1.0, ModeHold);
    track.keys[3].events = MakeChain(1);
    ASSERT_TRUE(track.SaveSnapshot());
    track.Clear();
    // Clear has freed the track's own event, so the one left belongs to the snapshot.
    EXPECT_EQ(CountedEvent::Live(), before + 1);
    ASSERT_TRUE(track.RestoreSnapshot());
    ASSERT_NE(track.FindKey(3), nullptr);
    EXPECT_NE(track.FindKey(3)->events, nullptr);
    // Restoring uses the snapshot up, so a second restore finds none and answers false.
    EXPECT_FALSE(track.RestoreSnapshot());
  }
  EXPECT_EQ(CountedEvent::Live(), before);
}

TEST(KeyTrackReverse, ValuesRunBackwards) {
  CKeyTrack track(XPosition);
  track.keys[0] = Key(0.0);
  track.keys[4] = Key(10.0);
  track.Reverse(10);
  // Keys move to 10 - frame; a start key is copied to frame 0.
  ASSERT_EQ(track.keys.size(), 3u);
  EXPECT_DOUBLE_EQ(track.keys.at(10).value, 0.0);
  EXPECT_DOUBLE_EQ(track.keys.at(6).value, 10.0);
  EXPECT_DOUBLE_EQ(track.keys.at(0).value, 10.0);
  auto rows = Rows(11);
  track.Evaluate(rows.data(), 10, false);
  // Frame 3 lies between the copied start key and the key at 6, both 10; frame 8 is halfway from
  // 10 at frame 6 to 0 at frame 10, hence 5.
  EXPECT_DOUBLE_EQ(rows[3][XPosition], 10.0);
  EXPECT_DOUBLE_EQ(rows[8][XPosition], 5.0);
}

TEST(KeyTrackReverse, EventChainsMoveWithTheirKeys) {
  const int before = CountedEvent::Live();
  {
    CKeyTrack track(PlaybackEvent);
    track.keys[2] = Key(1.0, ModeHold);
    CPlaybackEvent* chain = MakeChain(1);
    track.keys[2].events = chain;
    track.Reverse(10);
    ASSERT_NE(track.FindKey(8), nullptr);
    // The very same pointer moves from frame 2 to 10 - 2 = 8. The chain is not duplicated, so the
    // live count stays one above the start.
    EXPECT_EQ(track.FindKey(8)->events, chain);
    EXPECT_EQ(track.FindKey(0), nullptr);  // no start key is made for events
    EXPECT_EQ(CountedEvent::Live(), before + 1);
  }
  EXPECT_EQ(CountedEvent::Live(), before);
}

}  // namespace
}  // namespace kesto
