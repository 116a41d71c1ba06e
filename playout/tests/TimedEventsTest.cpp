// The timed events of a play: the mixer elements of a scene by frame, stretched by an extension and
// walked at the end of the play.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "playout/TimedEvents.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

class TimedMixerElement : public CPrimitive {
public:
  explicit TimedMixerElement(bool mixer) { typeId = mixer ? TypeSDMixer : TypeGroup; }
};

std::vector<CPrimitive*> g_restarted;
void RecordRestart(CPrimitive* mixer) { g_restarted.push_back(mixer); }

struct TimedNode {
  int32_t inFrame;
  bool mixer;
};

struct TimedCase {
  std::string name;
  std::vector<TimedNode> nodes;
  int32_t pivot;
  double speed;                          // 0: no rescale
  std::vector<int32_t> framesInWalk;     // the frame of each mixer event, in walk order
  std::vector<int32_t> elementsInWalk;   // the node index of each mixer event, in walk order
};

class TimedEventTable : public ::testing::TestWithParam<TimedCase> {
protected:
  void SetUp() override { SetMixerRestartHook(RecordRestart); }
  void TearDown() override {
    SetMixerRestartHook(nullptr);
    g_restarted.clear();
  }
};

TEST_P(TimedEventTable, BuildRescaleAndTheEndOfPlayWalk) {
  const TimedCase& c = GetParam();
  CSceneGraph graph(false, nullptr);
  std::vector<CPrimitive*> elements;
  for (const TimedNode& n : c.nodes) {
    auto* element = new TimedMixerElement(n.mixer);
    auto* node = new CNode(element, &graph, true);
    ASSERT_GE(graph.AddNode(node, nullptr, -1, false), 0);
    node->SetInFrame(n.inFrame, false);
    elements.push_back(element);
  }
  CTimedEventMap map;
  ASSERT_TRUE(map.Build(&graph));
  if (c.speed != 0) map.Rescale(c.pivot, c.speed);

  std::vector<int32_t> frames;
  std::vector<CPrimitive*> walked;
  for (CTimedEvent* e = map.FindNextOfKind(TypeSDMixer, nullptr); e; e = map.FindNextOfKind(TypeSDMixer, e)) {
    frames.push_back(map.FrameOf(e));
    walked.push_back(e->element);
  }
  std::vector<CPrimitive*> expected;
  for (int32_t index : c.elementsInWalk) expected.push_back(elements[size_t(index)]);
  EXPECT_EQ(frames, c.framesInWalk);
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(RestartMixers(map), int32_t(expected.size()));
  EXPECT_EQ(g_restarted, expected);
}

// Node order is the graph's (GetNextNode from the start).
INSTANTIATE_TEST_SUITE_P(
    Cases, TimedEventTable,
    ::testing::Values(
        TimedCase{"NoMixerGivesAnEmptyMap", {{0, false}, {5, false}}, 0, 0, {}, {}},
        TimedCase{"SameFrameKeepsBothInNodeOrder", {{7, true}, {7, true}}, 0, 0, {7, 7}, {0, 1}},
        TimedCase{"OrderedByFrame", {{30, true}, {4, false}, {10, true}}, 0, 0, {10, 30}, {2, 0}},
        // Entries at or before the pivot stay; later ones stretch and are all still walked.
        TimedCase{"RescaleAboveOne", {{5, true}, {10, true}, {20, true}}, 10, 2.5, {5, 10, 35}, {0, 1, 2}},
        TimedCase{"RescaleTruncates", {{13, true}}, 10, 1.5, {14}, {0}}),
    [](const auto& info) { return info.param.name; });

TEST(TimedEventMapEdges, BuildWithoutGraphKeepsTheMapAndAStrangerEndsTheWalk) {
  CTimedEventMap map;
  map.Insert(3, new CTimedEvent(TypeSDMixer, nullptr));
  map.Insert(3, new CTimedEvent(TypeClip, nullptr));
  EXPECT_FALSE(map.Build(nullptr));
  EXPECT_EQ(map.Count(), 2u);
  CTimedEvent stranger(TypeSDMixer, nullptr);
  EXPECT_EQ(map.FindNextOfKind(TypeSDMixer, &stranger), nullptr);
  CTimedEvent* first = map.FindNextOfKind(TypeSDMixer, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(map.FindNextOfKind(TypeSDMixer, first), nullptr);  // the clip event is not a mixer
  EXPECT_EQ(map.FindNextOfKind(TypeClip, first)->kind, TypeClip);
  EXPECT_EQ(RestartMixers(map), 0);  // an event without element marks nothing
}

}  // namespace
}  // namespace kesto
