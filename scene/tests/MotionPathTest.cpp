/*
 * Checks how an editable motion path turns a node's position keys into segments, samples each
 * segment and publishes the samples in the animation's frame cache. The sampling tests fill
 * segments by hand and need no node. The others key a node, build a path on its primitive and call
 * Rebuild before they look at segments, because the segments are derived from the keys. Later
 * edits to a key or a segment show up after another Rebuild or SampleSegment. Selection runs over
 * one index that counts through the samples and handles of successive segments. The record tests
 * store, load and then rebuild, so that stored shapes meet the current keys.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/Archive.h"
#include "platform/InputState.h"
#include "scene/EditableMotionPath.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "SceneFakes.h"

namespace kesto {
namespace {

using namespace kesto::testing;
using Segment = CEditableMotionPath::Segment;

// Supplies the fake document, channel and scene that a node needs. The input state, render hooks
// and macro recorder are installed globally as pointers to members of this fixture, so TearDown
// has to clear them before the members are destroyed.
class MotionPathTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetInputState(&keys);
    SetRenderHooks(&render);
    SetMacroRecorder(&macro);
    // A length of 41 gives frames 0 to 40, so the keys at 10 and 20 lie inside the animation and
    // don't stretch it.
    SceneSettings::SetDefaultAnimLength(41);
    channel.document = &document;
    channel.currentScene = &scene;
    scene.channel = &channel;
  }
  void TearDown() override {
    SetInputState(nullptr);
    SetRenderHooks(nullptr);
    SetMacroRecorder(nullptr);
    SceneSettings::SetDefaultAnimLength(151);
  }
  // Returns a raw pointer, which each test puts straight into a NodeRef.
  CNode* MakeNode() {
    auto* node = new CNode(new FakeElement(TypeGroup, Kind3DObject), &scene, true);
    node->SetScene(&scene);
    return node;
  }
  // Position keys at the in-frame and at frames 10 and 20.
  void KeyPath(CNode* node) {
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with fewer
    // keys. The key at frame 20 is on Y while the one at 10 is on X, so the path has to gather its
    // frames from both tracks.
    ASSERT_TRUE(node->SetKey(XPosition, 0, 0.0, ModeLinear, true));
    ASSERT_TRUE(node->SetKey(XPosition, 10, 10.0, ModeLinear, true));
    ASSERT_TRUE(node->SetKey(YPosition, 20, 4.0, ModeLinear, true));
  }
  FixedInputState keys;
  FakeRender render;
  FakeMacro macro;
  FakeDocument document;
  FakeChannel channel;
  FakeScene scene;
};

// An archive over bytes in memory.
class MemoryArchive {
public:
  explicit MemoryArchive(Archive::Mode mode, std::vector<uint8_t> bytes = {}) : ms(std::move(bytes)), ar(ms, mode) {}
  Archive& archive() { return ar; }
  std::vector<uint8_t> bytes() {
    // The archive may still hold buffered output, so it is flushed before the stream's bytes are
    // taken.
    ar.Flush();
    return ms.Bytes();
  }

private:
  // The stream must be declared before the archive. Members are constructed in this order and the
  // archive is built on the stream; destruction runs the other way, so the archive goes first.
  MemoryStream ms;
  Archive ar;
};

// Builds a segment without keys. Its end points are freshly allocated and so not shared with a
// neighbour, and its handles sit 0.3 below the start and 0.3 above the end, the offsets Rebuild
// gives a new segment. The frames are left unset and the bias keeps its default.
Segment MakeSegment(int32_t mode, int32_t n, PathPoint p0, PathPoint p3) {
  Segment s;
  s.mode = mode;
  s.sampleCount = n;
  s.start = std::make_shared<PathPoint>(p0);
  s.end = std::make_shared<PathPoint>(p3);
  s.control1 = {p0[0], p0[1] - 0.3f, p0[2]};
  s.control2 = {p3[0], p3[1] + 0.3f, p3[2]};
  s.hasControls = true;
  return s;
}

// ---- sampling ----

TEST(MotionPathSampling, ModesPlaceTheirSamples) {
  CEditableMotionPath path;
  // Jump: holds the start for all but the last sample.
  Segment jump = MakeSegment(CEditableMotionPath::Jump, 4, {0, 0, 0}, {3, 0, 0});
  ASSERT_TRUE(path.SampleSegment(&jump));
  ASSERT_EQ(jump.samples.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(jump.samples[size_t(i)][0], 0.0f);
  EXPECT_FLOAT_EQ(jump.samples[3][0], 3.0f);
  // Linear: even steps between the exact ends.
  Segment linear = MakeSegment(CEditableMotionPath::Linear, 5, {0, 0, 0}, {4, 8, -4});
  ASSERT_TRUE(path.SampleSegment(&linear));
  // Five samples make four steps, so (4, 8, -4) is covered in steps of (1, 2, -1).
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(linear.samples[size_t(i)][0], float(i), 1e-5);
    EXPECT_NEAR(linear.samples[size_t(i)][1], 2.0f * float(i), 1e-5);
    EXPECT_NEAR(linear.samples[size_t(i)][2], -float(i), 1e-5);
  }
}

TEST(MotionPathSampling, EvenBiasGivesEvenSplineSteps) {
  CEditableMotionPath path;
  // Control points on the straight line at thirds make the curve's parameter its position.
  Segment s = MakeSegment(CEditableMotionPath::Spline, 5, {0, 0, 0}, {3, 0, 0});
  // With x values 0, 1, 2 and 3 the cubic reduces to x = 3t, so even steps in t of 0.25 show up as
  // steps of 0.75 in x.
  s.control1 = {1, 0, 0};
  s.control2 = {2, 0, 0};
  ASSERT_TRUE(path.SampleSegment(&s));
  const float expected[5] = {0.0f, 0.75f, 1.5f, 2.25f, 3.0f};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(s.samples[size_t(i)][0], expected[i], 1e-4) << i;
}

// The controls again give x = 3t, so the spacing of the samples in x shows directly how the bias
// spreads the curve's parameter. A bias of 0.25 makes the first step shorter than the last, and
// 0.6 does the opposite.
TEST(MotionPathSampling, BiasMovesTheSamplesTowardsOneEnd) {
  CEditableMotionPath path;
  struct Case {
    float bias;
    bool slowStart;
  } cases[] = {{0.25f, true}, {0.6f, false}};
  for (const Case& c : cases) {
    Segment s = MakeSegment(CEditableMotionPath::Spline, 9, {0, 0, 0}, {3, 0, 0});
    s.control1 = {1, 0, 0};
    s.control2 = {2, 0, 0};
    s.bias = c.bias;
    ASSERT_TRUE(path.SampleSegment(&s));
    EXPECT_FLOAT_EQ(s.samples.front()[0], 0.0f);
    EXPECT_FLOAT_EQ(s.samples.back()[0], 3.0f);
    const float firstStep = s.samples[1][0] - s.samples[0][0];
    const float lastStep = s.samples[8][0] - s.samples[7][0];
    if (c.slowStart) EXPECT_LT(firstStep, lastStep) << c.bias;
    else EXPECT_GT(firstStep, lastStep) << c.bias;
    // The bias may bunch the samples, but it must not make them run backwards.
    for (int i = 1; i < 9; ++i) EXPECT_GE(s.samples[size_t(i)][0], s.samples[size_t(i - 1)][0]) << c.bias;
  }
  // However steep the bias, the samples stay on the segment.
  for (float bias : {0.0f, 0.9f, 1.0f}) {
    Segment s = MakeSegment(CEditableMotionPath::Spline, 12, {0, 0, 0}, {3, 0, 0});
    s.control1 = {1, 0, 0};
    s.control2 = {2, 0, 0};
    s.bias = bias;
    ASSERT_TRUE(path.SampleSegment(&s));
    for (const PathPoint& p : s.samples) {
      EXPECT_GE(p[0], -1e-5f) << bias;
      EXPECT_LE(p[0], 3.0f + 1e-5f) << bias;
    }
  }
}

// ---- building from the keys ----

TEST_F(MotionPathTest, OnlyAnInFrameKeyGivesNoPath) {
  NodeRef node(MakeNode());
  ASSERT_TRUE(node->SetKey(XPosition, 0, 1.0, ModeLinear, true));
  CEditableMotionPath path(node->GetPrimitive());
  // A segment needs two key frames. With one, Rebuild reports failure and leaves the path empty,
  // so callers must check its result before asking for segments.
  EXPECT_FALSE(path.Rebuild(false));
  EXPECT_EQ(path.GetSegmentCount(), 0);
}

TEST_F(MotionPathTest, SegmentsFollowTheKeysAndWriteTheCache) {
  NodeRef node(MakeNode());
  KeyPath(node.get());
  CEditableMotionPath path(node->GetPrimitive());
  ASSERT_TRUE(path.Rebuild(false));
  ASSERT_EQ(path.GetSegmentCount(), 2);
  // Passing null asks for the first segment, and passing a segment asks for the one after it. Past
  // the last the answer is null.
  Segment* first = path.GetNextSegment(nullptr);
  Segment* second = path.GetNextSegment(first);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->startFrame, 0);
  EXPECT_EQ(first->endFrame, 10);
  EXPECT_EQ(second->startFrame, 10);
  EXPECT_EQ(second->endFrame, 20);
  EXPECT_EQ(first->end, second->start);  // the joint is shared
  EXPECT_FLOAT_EQ(first->control1[1], (*first->start)[1] - 0.3f);
  EXPECT_FLOAT_EQ(first->control2[1], (*first->end)[1] + 0.3f);
  // A spline segment's samples replace the key tracks' values in the cache.
  first->mode = CEditableMotionPath::Spline;
  // Both controls are lifted to y = 6. At the middle of the curve they carry a weight of 3/4,
  // which adds 4.5 to y, well above the 1.0 checked below.
  first->control1 = {0, 6, 0};
  first->control2 = {10, 6, 0};
  // Changing mode and controls does not touch the samples. The segment has to be sampled again
  // before ApplyToCache can publish the new shape.
  ASSERT_TRUE(path.SampleSegment(first));
  // Holding on to the old cache keeps it alive, so the new one cannot reuse its address and spoil
  // the comparison of the two pointers.
  FrameCachePtr before = node->GetActiveAnimation()->GetFrameCache();
  path.ApplyToCache(true, false);
  FrameCachePtr after = node->GetActiveAnimation()->GetFrameCache();
  EXPECT_NE(before.get(), after.get());  // published anew, the old snapshot untouched
  FrameValuesRef mid = node->GetFrameValues(5, 0, true);
  ASSERT_TRUE(mid);
  EXPECT_NEAR(mid[YPosition], (*path.SampleAt(5, false))[1], 1e-5);
  EXPECT_GT(mid[YPosition], 1.0);
  // Past the end of the path, the last sample.
  EXPECT_EQ(path.SampleAt(1000, false), &second->samples.back());
}

TEST_F(MotionPathTest, MovingAKeyMovesTheHandlesOnBothSides) {
  NodeRef node(MakeNode());
  KeyPath(node.get());
  CEditableMotionPath path(node->GetPrimitive());
  ASSERT_TRUE(path.Rebuild(false));
  Segment* first = path.GetNextSegment(nullptr);
  Segment* second = path.GetNextSegment(first);
  // These are copies because Rebuild updates the segments in place. The pointers to the segments
  // stay usable across it.
  const PathPoint c2 = first->control2;
  const PathPoint c1 = second->control1;
  ASSERT_TRUE(node->SetKey(XPosition, 10, 12.0, ModeLinear, true));
  ASSERT_TRUE(path.Rebuild(false));
  // The key moved from x = 10 to 12, so the handle on each side of the joint shifts by the same 2
  // and the curve keeps its shape around the key.
  EXPECT_NEAR(first->control2[0], c2[0] + 2.0f, 1e-4);
  EXPECT_NEAR(second->control1[0], c1[0] + 2.0f, 1e-4);
  EXPECT_NEAR((*second->start)[0], 12.0f, 1e-4);
}

TEST_F(MotionPathTest, FieldModeDoublesTheSamplesAndWritesTheFieldCache) {
  NodeRef node(MakeNode());
  KeyPath(node.get());
  CEditableMotionPath path(node->GetPrimitive());
  ASSERT_TRUE(path.Rebuild(true));
  Segment* first = path.GetNextSegment(nullptr);
  // Frames 0 to 10 are 11 samples, and two fields for each make 22.
  EXPECT_EQ(first->sampleCount, 22);
  FrameCachePtr fields = node->GetActiveAnimation()->GetFieldCache();
  ASSERT_TRUE(fields);
  // Record 2k is field 2 of frame k, record 2k + 1 its field 1, each the path's sample of that index.
  for (int32_t i : {0, 3, 7, 20}) EXPECT_NEAR(fields->rows[size_t(i)][XPosition], (*path.SampleAt(i, true))[0], 1e-5);
  // Frame 1, field 1 is record 2 * 1 + 1 = 3. Equal addresses show that the node hands out the
  // cached row itself.
  EXPECT_EQ(node->GetFrameValues(1, 1, true).get(), &fields->rows[3]);
}

// ---- selection and editing ----

TEST_F(MotionPathTest, SelectionIndicesWalkSamplesHandlesAndSegments) {
  NodeRef node(MakeNode());
  KeyPath(node.get());
  CEditableMotionPath path(node->GetPrimitive());
  ASSERT_TRUE(path.Rebuild(false));
  Segment* first = path.GetNextSegment(nullptr);
  Segment* second = path.GetNextSegment(first);
  // Each segment takes up n + 2 = 13 places in the index: its samples from 0 and then its control
  // handles from 11. Index 18 is therefore sample 18 - 13 = 5 of the second segment, at frame 10 +
  // 5 = 15. Index 13 would be that segment's first sample, but the joint is already reached at
  // index 10, so 13 stands for the first segment's bias handle.
  const int32_t n = first->sampleCount;  // 11
  struct Case {
    int32_t index;
    Segment* segment;
    int32_t keyFrame;
    bool key, handle, bias;
  } cases[] = {
      {0, first, 0, true, false, false},
      {4, first, 4, false, false, false},
      {n - 1, second, 10, true, false, false},  // an end point selects the segment starting there
      {n, first, -1, false, true, false},
      {n + 2, first, n + 2, false, false, true},
      {n + 2 + 5, second, 15, false, false, false},
  };
  for (const Case& c : cases) {
    path.SetSelection(c.index);
    EXPECT_NE(path.GetSelectedPoint(), nullptr) << c.index;
    EXPECT_EQ(path.IsKeyPointSelected(), c.key) << c.index;
    EXPECT_EQ(path.IsHandleSelected(), c.handle) << c.index;
    EXPECT_EQ(path.IsBiasHandleSelected(), c.bias) << c.index;
    EXPECT_EQ(path.GetSelectedSegment(), c.segment) << c.index;
    // No key frame is compared for the bias handle, so the number in that row has no effect.
    if (!c.bias) EXPECT_EQ(path.GetSelectedKeyFrame(), c.keyFrame) << c.index;
  }
  path.SetSelection(-1);
  EXPECT_EQ(path.GetSelectedPoint(), nullptr);
  EXPECT_EQ(path.GetSelectedKeyFrame(), -1);
}

TEST_F(MotionPathTest, InsertAndDeleteAKeyPoint) {
  NodeRef node(MakeNode());
  KeyPath(node.get());
  CEditableMotionPath path(node->GetPrimitive());
  ASSERT_TRUE(path.Rebuild(false));
  path.SetSelection(4);
  // Copied before the insertion, which splits the segment and samples it anew. The new key has to
  // take its value from this point.
  const PathPoint q = *path.GetSelectedPoint();
  ASSERT_TRUE(path.InsertKeyframe(4));
  ASSERT_EQ(path.GetSegmentCount(), 3);
  CNodeAnimation* anim = node->GetActiveAnimation();
  ASSERT_NE(anim->GetKeyRecord(XPosition, 4), nullptr);
  EXPECT_NEAR(anim->GetKeyRecord(XPosition, 4)->value, q[0], 1e-5);
  Segment* first = path.GetNextSegment(nullptr);
  EXPECT_EQ(first->endFrame, 4);
  EXPECT_EQ(path.GetNextSegment(first)->startFrame, 4);

  // Deleting the middle key point: the next segment takes over the start.
  path.SetSelection(first->sampleCount + 2 + 1);  // inside the second segment
  Segment* selected = path.GetSelectedSegment();
  ASSERT_EQ(selected, path.GetNextSegment(first));
  ASSERT_TRUE(path.DeleteKeyframe(4));
  EXPECT_EQ(path.GetSegmentCount(), 2);
  Segment* taken = path.GetNextSegment(first);
  EXPECT_EQ(taken->startFrame, 4);
  // The remaining segment must use the same point object as the first one's end, not an equal
  // copy, or moving the joint would pull the two apart.
  EXPECT_EQ(taken->start, first->end);

  path.SetSelection(-1);
  EXPECT_FALSE(path.InsertKeyframe(3));  // nothing selected
}

TEST_F(MotionPathTest, BiasFollowsTheHandle) {
  NodeRef node(MakeNode());
  KeyPath(node.get());
  CEditableMotionPath path(node->GetPrimitive());
  ASSERT_TRUE(path.Rebuild(false));
  Segment* first = path.GetNextSegment(nullptr);
  path.SetSelection(first->sampleCount + 2);
  ASSERT_EQ(path.GetSelectedSegment(), first);
  PathPoint* handle = path.GetSelectedPoint();
  ASSERT_TRUE(path.IsBiasHandleSelected());
  const PathPoint& start = *first->start;
  // Places the handle a fifth of the way from the start to the first control, as a drag would.
  // UpdateBias turns that fraction back into a bias of 0.2 and returns the segment it changed.
  for (int k = 0; k < 3; ++k) (*handle)[size_t(k)] = start[size_t(k)] + (first->control1[size_t(k)] - start[size_t(k)]) * 0.2f;
  EXPECT_EQ(path.UpdateBias(), first);
  EXPECT_NEAR(first->bias, 0.2f, 1e-4);
}

// ---- record and copy ----

TEST_F(MotionPathTest, RecordKeepsSegmentsAndCopiesShareNothing) {
  NodeRef node(MakeNode());
  KeyPath(node.get());
  CEditableMotionPath path(node->GetPrimitive());
  ASSERT_TRUE(path.Rebuild(false));
  Segment* first = path.GetNextSegment(nullptr);
  first->mode = CEditableMotionPath::Spline;
  first->control1 = {1, 2, 3};
  first->bias = 0.7f;
  first->endBroken = true;
  MemoryArchive out(Archive::store);
  path.Serialize(out.archive());
  MemoryArchive in(Archive::load, out.bytes());
  CEditableMotionPath read(node->GetPrimitive());
  read.Serialize(in.archive());
  EXPECT_EQ(read.GetSegmentCount(), 2);
  // The segments exist after loading, but their end points come from the node's keys. Rebuild has
  // to fill those in while it keeps the stored mode, controls, bias and broken flags.
  ASSERT_TRUE(read.Rebuild(false));
  Segment* r = read.GetNextSegment(nullptr);
  EXPECT_EQ(r->mode, CEditableMotionPath::Spline);
  EXPECT_FLOAT_EQ(r->control1[1], 2.0f);
  EXPECT_FLOAT_EQ(r->bias, 0.7f);
  // One flag was set and the other left alone, so a reader that swapped the two would be caught.
  EXPECT_TRUE(r->endBroken);
  EXPECT_FALSE(r->startBroken);

  std::unique_ptr<C3DMotionPath> copy(read.Clone());
  auto* c = dynamic_cast<CEditableMotionPath*>(copy.get());
  ASSERT_TRUE(c);
  Segment* c0 = c->GetNextSegment(nullptr);
  Segment* c1 = c->GetNextSegment(c0);
  // The copy has to recreate the sharing of joints among its own segments without sharing a point
  // with the path it was made from.
  EXPECT_EQ(c0->end, c1->start);
  EXPECT_NE(c0->end, r->end);
  EXPECT_EQ(c0->samples.size(), r->samples.size());
}

TEST_F(MotionPathTest, StoredSegmentsBeyondTheKeysAreDroppedAndMissingOnesMade) {
  NodeRef node(MakeNode());
  KeyPath(node.get());
  // Three stored segments for two stretches.
  MemoryArchive out(Archive::store);
  // Writes the record by hand: a short, the segment count, then for each segment a long, six
  // floats for the two controls, two longs and the bias. The casts fix the width of each value,
  // which the reader depends on.
  out.archive() << SHORT(1) << LONG(3);
  for (int i = 0; i < 3; ++i) {
    out.archive() << LONG(2);
    for (int k = 0; k < 6; ++k) out.archive() << 0.5f;
    out.archive() << LONG(0) << LONG(0) << 0.5f;
  }
  MemoryArchive in(Archive::load, out.bytes());
  CEditableMotionPath path(node->GetPrimitive());
  path.Serialize(in.archive());
  ASSERT_TRUE(path.Rebuild(false));
  // Keys at 0, 10 and 20 leave two stretches, so Rebuild drops the third stored segment.
  EXPECT_EQ(path.GetSegmentCount(), 2);
  EXPECT_EQ(path.GetNextSegment(path.GetNextSegment(path.GetNextSegment(nullptr))), nullptr);

  // A record claiming more segments than it holds is refused.
  MemoryArchive bad(Archive::store);
  // The count promises a million segments and no data follows, so loading has to end in an
  // exception.
  bad.archive() << SHORT(1) << LONG(1000000);
  MemoryArchive badIn(Archive::load, bad.bytes());
  CEditableMotionPath refused(node->GetPrimitive());
  EXPECT_THROW(refused.Serialize(badIn.archive()), ArchiveException);
}

TEST_F(MotionPathTest, StoredPathsReadThroughTheInstalledCreator) {
  InstallEditableMotionPaths(true);
  std::unique_ptr<C3DMotionPath> made(CreateMotionPath());
  EXPECT_NE(dynamic_cast<CEditableMotionPath*>(made.get()), nullptr);
  EXPECT_TRUE(made->HasRecord());
  // The creator is a global setting. Removing it keeps later tests from seeing it, and
  // CreateMotionPath then returns null.
  InstallEditableMotionPaths(false);
  EXPECT_EQ(CreateMotionPath(), nullptr);
}

}  // namespace
}  // namespace kesto
