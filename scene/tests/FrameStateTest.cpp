// A scene record's frame on its channel: it takes its requests, has its scene drawn through the channel
// and, when the scene has ended, moves on to its hold or off air; what it answers tells the play loop
// whether the scene is done with for this frame.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <atomic>
#include <vector>

#include "SceneGraphFakes.h"
#include "scene/Node.h"

namespace kesto::testing {
namespace {

// The channel as the frame sees it: the scene's drawing reports whether it has ended, and may run what
// another thread does meanwhile.
class DrawingChannel : public FakeSceneChannel {
public:
  bool RenderRecordStill(CSceneElements* record) override {
    drawn.push_back(record);
    if (meanwhile) meanwhile();
    return ended;
  }
  bool ended = false;
  std::function<void()> meanwhile;
  std::vector<CSceneElements*> drawn;
};

class ClockWindow : public FakeElement, public ITextWindowKind {
public:
  ClockWindow() : FakeElement(TypeWindow2D, KindTextWindow) {}
  int32_t GetTextWindowKind() const override { return 3; }
};

struct Frame {
  Frame() {
    scene = new CSceneGraph(true, nullptr);
    record = std::make_unique<CSceneElements>(scene, SceneRaster{}, SceneRaster{});
    record->SetFrameBuffer(&channel);
    record->SetOwner(&output);
    auto* node = new CNode(new FakeElement(), scene, true);
    node->SetOutFrame(30, false, false);
    scene->AddNode(node, nullptr, -1, true);
    scene->ActivateTransition("Default", false);
  }
  void AddClock() {
    auto* node = new CNode(new ClockWindow(), scene, true);
    node->SetOutFrame(30, false, false);
    scene->AddNode(node, nullptr, -1, true);
  }
  SceneServicesGuard services;
  DrawingChannel channel;
  FakeManager output{true};
  CSceneGraph* scene = nullptr;
  std::unique_ptr<CSceneElements> record;
};

TEST(SceneFrame, AFrameMovesTheSceneOnByWhereItStandsAndWhetherItsDrawingEnded) {
  struct Case {
    const char* what;
    uint32_t state;  // reached before the frame (requested alike)
    bool ended, clock;
    uint32_t stateAfter, requestedAfter;
    bool done;
    std::vector<int32_t> events;
  } cases[] = {
      {"playing, not at its end", StatePlaying, false, false, 0x4, 0x4, false, {}},
      {"playing to its end: held from the next frame", StatePlaying, true, false, 0x4, 0x2, true, {}},
      {"leaving through Effect Out, ended: off air", StatePlaying | StateEffectOut, true, false, 0, 0, true, {23}},
      {"leaving through the cut-out, ended: off air", StateCued | StateCutOut, true, false, 0, 0, true, {}},
      {"held: done", StateCued, false, false, 0x2, 0x2, true, {}},
      {"held with a clock that keeps its time: not done", StateCued, false, true, 0x2, 0x2, false, {}},
      {"held, leaving through the cut-out: not done", StateCued | StateCutOut, false, false, 0x102, 0x102, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frame fixture;
    if (c.clock) fixture.AddClock();
    fixture.record->SetState(c.state, true);
    fixture.services.events.fired.clear();
    fixture.channel.ended = c.ended;
    EXPECT_EQ(fixture.record->UpdateFrameState(false), c.done);
    EXPECT_EQ(fixture.channel.drawn, std::vector<CSceneElements*>{fixture.record.get()}) << "the scene was not drawn";
    EXPECT_EQ(fixture.output.current, fixture.record.get()) << "the frame's scene is its manager's current one";
    EXPECT_EQ(fixture.record->GetState(), c.stateAfter);
    EXPECT_EQ(fixture.record->GetRequested(), c.requestedAfter);
    EXPECT_EQ(fixture.services.events.Numbers(), c.events);
  }
}

TEST(SceneFrame, TheFirstPassTakesTheRequestAndASceneOffAirIsNotDrawn) {
  Frame fixture;
  CSceneElements* record = fixture.record.get();
  DrawingChannel& channel = fixture.channel;
  record->SetState(StatePlaying, false);
  EXPECT_FALSE(record->UpdateFrameState(false));
  EXPECT_EQ(record->GetState(), StateIdle) << "a later pass of the frame takes no request";
  EXPECT_FALSE(record->UpdateFrameState(true));
  EXPECT_EQ(record->GetState(), StatePlaying);
  EXPECT_EQ(fixture.services.events.Numbers(), std::vector<int32_t>{22});

  channel.drawn.clear();
  record->SetState(0, false);  // no Effect Out, no cut-out: straight off air
  EXPECT_TRUE(record->UpdateFrameState(true));
  EXPECT_EQ(record->GetState(), 0u);
  EXPECT_TRUE(channel.drawn.empty()) << "a scene off air is drawn no more";
}

// The operator plays the scene again while its last frame is drawn: the play is the next frame's, the
// scene is not held over it.
TEST(SceneFrame, APlayAskedForWhileTheEndingFrameIsDrawnIsTakenByTheNextFrame) {
  struct Case {
    const char* what;
    uint32_t state, asked;
  } cases[] = {
      {"held by a take, played", StateCued, StatePlaying | StateActivateDefault},
      {"playing to its end, played again", StatePlaying, StatePlaying | StateActivateDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frame fixture;
    fixture.record->SetState(c.state, true);
    fixture.channel.ended = true;
    fixture.channel.meanwhile = [&] { fixture.record->SetState(c.asked, false); };
    fixture.record->UpdateFrameState(true);
    EXPECT_EQ(fixture.record->GetRequested(), c.asked) << "the play was lost";
    fixture.channel.meanwhile = nullptr;
    fixture.channel.ended = false;
    fixture.services.events.fired.clear();
    EXPECT_FALSE(fixture.record->UpdateFrameState(true));
    EXPECT_EQ(fixture.record->GetState(), StatePlaying);
  }
}

// The play thread holds its scenes at the end of a play while a controller asks one to play again (a
// Zeltrin play right behind a read's take): whichever of the two comes first, the play is never lost.
TEST(SceneFrame, APlayAskedForAsThePlayEndsIsKeptForTheNextPlay) {
  Frame fixture;
  for (int round = 0; round < 2000; ++round) {
    fixture.record->SetState(StatePlaying, true);
    std::atomic<int> ready{0};
    auto together = [&] {
      ++ready;
      while (ready.load() < 2) {
      }
    };
    std::thread controller([&] {
      together();
      fixture.record->SetState(StatePlaying | StateActivateDefault, false);
    });
    together();
    const bool held = fixture.record->HoldUnlessAskedToPlay();
    controller.join();
    ASSERT_TRUE(fixture.record->GetRequested() & StatePlaying) << "round " << round << ": the play was lost";
    if (held) EXPECT_EQ(fixture.record->GetState(), StateCued);
  }
}

}  // namespace
}  // namespace kesto::testing
