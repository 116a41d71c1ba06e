// The events object as playback crosses its frames: events fire in chain order on the first field
// only, loops count passes and draw the loop's first frame at once, pauses hold the whole transition
// until released (a GPI pause through the emulated GPIO control), and the import of old loop and pause
// objects.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "animation/EventPrimitive.h"
#include "animation/PlaybackEvents.h"
#include "animation/GpiPin.h"
#include "control/tests/GpiFixture.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/TransformEvent.h"
#include "scene/tests/SceneGraphFakes.h"

namespace kesto {
namespace {

using testing::FakeElement;

// What firing asked of the program, in order.
class FiringRecorder : public IPlaybackEventHost {
public:
  // The kind of call is written in front of the name, so activations and GPI outputs share one
  // list and their relative order can be compared.
  bool ActivateTransition(CNodeAnimation*, const std::string& name) override {
    calls.push_back("activate " + name);
    return true;
  }
  bool RefreshDatabaseLinks(CNodeAnimation*) override { return true; }
  bool QueueGlobalActivation(CNodeAnimation*, const std::string&, int32_t, const std::string&, int32_t, bool) override {
    return true;
  }
  bool PostMacro(CNodeAnimation*, std::string*) override { return false; }
  bool FireGpiOutput(CNodeAnimation*, int32_t number, int32_t) override {
    calls.push_back("gpi " + std::to_string(number));
    return true;
  }
  // Null until a test sets it. The import test does so, while the pause test gives the manager to
  // the channel instead.
  IGpiManager* GpiManager(CNodeAnimation*) override { return gpi; }
  bool RunsEmbeddedMacros() override { return false; }
  int32_t SceneIndex(CNodeAnimation*) override { return -1; }
  std::string SceneFile(CNodeAnimation*) override { return {}; }
  void Log(const std::string&) override {}
  IGpiManager* gpi = nullptr;
  std::vector<std::string> calls;
};

// An old loop (12) or pause (13) object as older scenes held them: keyed like the events object.
class OldControlObject : public FakeElement {
public:
  explicit OldControlObject(int32_t type) : FakeElement(type, KindControl) {}
  // Takes the same ids as the events object, so loop and pause keys can be set on nodes that hold
  // these old objects.
  bool AcceptsParameter(int32_t id) override { return CEventPrimitive::HasParameter(id); }
};

// Lets the scene graph make its control objects without the program's own factory. The events
// object is the real class under test, and the two old kinds are the fakes above.
class EventObjectFactory : public testing::FakeFactory {
public:
  CPrimitive* CreateLoopObject() override { return new OldControlObject(TypeLoop); }
  CPrimitive* CreatePauseObject() override { return new OldControlObject(TypePause); }
  CPrimitive* CreateEventObject() override { return new CEventPrimitive(); }
};

// A playing scene on a channel: one member node and the events node of the "Default" transition.
struct EventsWorld {
  // The factory, the event host and the event hooks go in before the scene exists, because
  // GetEventsNode further down has the factory make the events object. A fatal failure here, when
  // called from SetUp, keeps the test body from running.
  void Build() {
    SetSceneObjectFactory(&factory);
    SetPlaybackEventHost(&firing);
    InstallPlaybackEvents(true);
    scene = new CSceneGraph(false, nullptr);
    record = std::make_unique<CSceneElements>(scene, SceneRaster{}, SceneRaster{});
    record->SetFrameBuffer(&channel);
    record->SetOwner(&output);
    scene->SetChannel(&channel);
    member = new CNode(new FakeElement(), scene, true);
    member->SetName("Title");
    scene->AddNode(member, nullptr, -1, true);
    scene->ActivateTransition("Default", false);
    // True lets the lookup make the node if the transition has none. With false, as the import
    // test uses it, a missing node comes back as null.
    bool create = true;
    events = scene->GetEventsNode(&create, "");
    ASSERT_NE(events, nullptr);
    element = dynamic_cast<CEventPrimitive*>(events->GetPrimitive());
    ASSERT_NE(element, nullptr);
    record->SetState(StatePlaying, true);
  }
  // The record goes first, while the hooks, host and factory are still installed. The three are
  // then taken out in the reverse order of Build, since the factory and host are members of this
  // object and the program must not keep pointers to them after the test.
  void Destroy() {
    record.reset();
    InstallPlaybackEvents(false);
    SetPlaybackEventHost(nullptr);
    SetSceneObjectFactory(nullptr);
  }
  // Looked up at each call and not stored, so it follows whichever animation is active at that
  // moment.
  CNodeAnimation* Own() const { return events->GetActiveAnimation(); }
  CNodeAnimation* Member() const { return member->GetActiveAnimation(); }
  void Start() { scene->ResetPlayback(0, "Default"); }
  // One drawn field as a channel's pass does it: the events node first, then every node moves on
  // (not after a first field of two).
  int32_t Pass(int32_t field = 2) {
    // Read before drawing, because a loop end moves the play frame inside Draw. The result is
    // therefore the frame this pass started on, not the one that comes next.
    const int32_t frame = Own()->GetPlayFrame();
    events->Draw(frame, field);
    if (field != 0) {
      // The advance comes after Draw, so it adds to any jump made there: a loop that goes back to
      // frame 6 leaves the animation on 7. Both animations are advanced because each keeps its own
      // play frame.
      Own()->AdvanceFrame();
      Member()->AdvanceFrame();
    }
    return frame;
  }
  // Keys the events node. A refused key is reported with its parameter and frame.
  void Key(int32_t param, int32_t frame, double value) {
    ASSERT_TRUE(events->SetKey(param, frame, value, ModeDefault, true)) << AnimParamName(param) << " at " << frame;
  }

  EventObjectFactory factory;
  FiringRecorder firing;
  testing::FakeSceneChannel channel;
  testing::FakeManager output{true};
  CSceneGraph* scene = nullptr;
  std::unique_ptr<CSceneElements> record;
  CNode* member = nullptr;
  CNode* events = nullptr;
  CEventPrimitive* element = nullptr;
};

class EventsScene : public ::testing::Test, public EventsWorld {
protected:
  void SetUp() override { Build(); }
  void TearDown() override { Destroy(); }
};

TEST(EventObject, TypeParametersAndFactory) {
  CEventPrimitive element;
  EXPECT_EQ(element.GetTypeId(), 28);
  EXPECT_EQ(element.GetKind(), 32);
  EXPECT_EQ(element.GetTypeName(), "Playback Control");
  // Goes through the whole id range, so a parameter accepted by mistake fails the test as surely
  // as a missing one.
  for (int32_t id = 0; id < kAnimParamCount; ++id) {
    const bool expected = id == 15 || id == 19 || id == 20 || id == 21 || id == 22 || id == 23 || id == 46;
    EXPECT_EQ(CEventPrimitive::HasParameter(id), expected) << id;
  }
  // Registration has to come before CreateElement, which looks the type up.
  ASSERT_TRUE(RegisterEventElement());
  std::unique_ptr<CPrimitive> made(CreateElement(TypeEvent));
  EXPECT_NE(dynamic_cast<CEventPrimitive*>(made.get()), nullptr);
}

TEST(EventObject, LoopPassCounting) {
  constexpr double kEndless = std::numeric_limits<double>::infinity();
  struct Case {
    double iterations;
    std::vector<bool> jumps;  // one loop end after another
  } cases[] = {
      {2.0, {true, true, false, true, true, false}},
      {0.0, {false, false}},
      {kEndless, {true, true, true, true}},
      {2.5, {true, true, true, false}},  // "below" 2.5: three passes
      {-1.0, {false, false}},
      {std::nan(""), {false, false}},
  };
  for (const Case& c : cases) {
    // One animation serves all loop ends of a case, so its count carries over from one to the
    // next. A fresh one for each case starts the count at zero.
    CNodeAnimation animation;
    std::vector<bool> jumps;
    for (size_t i = 0; i < c.jumps.size(); ++i) {
      // Put back on the loop's end each time, as if playback had arrived there again. A jump of 10
      // frames from 30 must then give 20, and a refused one leaves 30.
      animation.SetPlayFrame(30);
      jumps.push_back(CEventPrimitive::CountLoopPass(animation, c.iterations, 10, 30));
      EXPECT_EQ(animation.GetPlayFrame(), jumps.back() ? 20 : 30);
    }
    EXPECT_EQ(jumps, c.jumps) << c.iterations;
  }
  CNodeAnimation animation;
  animation.SetPlayFrame(3);
  // The target would be 8 - 10 = -2, which is held at 0.
  EXPECT_TRUE(CEventPrimitive::CountLoopPass(animation, 1.0, 10, 8));
  EXPECT_EQ(animation.GetPlayFrame(), 0) << "never before frame 0";
  animation.SetPlayFrame(2);
  // The call before used up the single iteration. Without this reset the count of 1 is no longer
  // below 1.0 and the next call would refuse to jump.
  animation.repeatCount = 0;
  // The target is 8 - 1 = 7, but playback is already at 2, so the frame stays while the pass still
  // counts.
  EXPECT_TRUE(CEventPrimitive::CountLoopPass(animation, 1.0, 1, 8));
  EXPECT_EQ(animation.GetPlayFrame(), 2) << "a jump never moves playback forwards";
}

TEST_F(EventsScene, EventsFireInChainOrderOnTheFirstFieldOnly) {
  auto* activation = dynamic_cast<CPBEActivation*>(AddPlaybackEvent(*element, kEventActivation, 5));
  ASSERT_NE(activation, nullptr);
  activation->AddTransition("Out");
  // The cast is meant to fail, which shows that the kind chooses the class. The event itself is
  // added all the same and is looked up again below.
  auto* second = dynamic_cast<CPBEActivation*>(AddPlaybackEvent(*element, kEventGlobalActivation, 5));
  EXPECT_EQ(second, nullptr) << "not an activation";
  // An event of the second phase stays quiet here; a GPI out added last fires last.
  static_cast<CPBEGlobalActivation*>(FindPlaybackEvent(*element, kEventGlobalActivation, 5))->SetPhase(2);
  auto* gpi = dynamic_cast<CPBEGPIOut*>(AddPlaybackEvent(*element, kEventGpiOut, 5));
  ASSERT_NE(gpi, nullptr);
  CGpiPin pin;
  pin.number = 17;
  gpi->AddPin(&pin);
  Start();
  // Draws frames 0 to 4, so frame 5 with its events comes next.
  for (int i = 0; i < 5; ++i) Pass();
  EXPECT_TRUE(firing.calls.empty());
  EXPECT_EQ(Own()->GetPlayFrame(), 5);
  events->Draw(5, 1);  // the second field of an interlaced frame alone
  EXPECT_TRUE(firing.calls.empty());
  // A first field fires the events but leaves the play frame at 5, so the second field can draw
  // the same frame.
  EXPECT_EQ(Pass(0), 5);
  EXPECT_EQ(firing.calls, (std::vector<std::string>{"activate Out", "gpi 17"}));
  firing.calls.clear();
  EXPECT_EQ(Pass(1), 5);
  EXPECT_TRUE(firing.calls.empty()) << "the frame's second field";
  EXPECT_EQ(Pass(2), 6);
  EXPECT_TRUE(firing.calls.empty()) << "the next frame has no events";
  // The event holds the address of the local pin and lives on until TearDown, so the pin is taken
  // out before it goes out of scope.
  gpi->RemovePin(&pin);
}

TEST_F(EventsScene, AnEventAddedAfterTheValuesWereCachedStillFires) {
  Start();
  // Reading the frame fills its cached values while it has no event yet. If adding one left that
  // row in place, frame 3 would still be drawn as a plain frame.
  ASSERT_TRUE(events->GetFrameValues(3, 0, false)) << "the frame row is cached";
  auto* activation = dynamic_cast<CPBEActivation*>(AddPlaybackEvent(*element, kEventActivation, 3));
  ASSERT_NE(activation, nullptr);
  activation->AddTransition("Next");
  // Four passes draw frames 0 to 3, so the event's frame is the last one drawn.
  for (int i = 0; i < 4; ++i) Pass();
  EXPECT_EQ(firing.calls, std::vector<std::string>{"activate Next"});
  firing.calls.clear();
  // Removal has to undo the cached row in the same way, which the second run from frame 0 checks.
  ASSERT_TRUE(RemovePlaybackEvent(*element, kEventActivation, 3));
  Start();
  for (int i = 0; i < 4; ++i) Pass();
  EXPECT_TRUE(firing.calls.empty()) << "a removed event's frame is plain again";
}

TEST_F(EventsScene, LoopsJumpBackTwiceAndFireTheirFirstFrameAtOnce) {
  // A loop of 4 frames ending at frame 10, twice; an event at its first frame.
  Key(LoopEnabled, 10, 1.0);
  Key(LoopFrames, 10, 4.0);
  // The loop is keyed at its last frame and reaches back from there, so its first frame is 10 - 4
  // = 6.
  Key(LoopIterations, 10, 2.0);
  static_cast<CPBEActivation*>(AddPlaybackEvent(*element, kEventActivation, 6))->AddTransition("Loop");
  Start();
  std::vector<int32_t> drawn;
  while (Own()->GetPlayFrame() < 13) drawn.push_back(Pass());
  // Frame 6 shows up once although it is drawn three times. At frame 10 the jump draws it within
  // the same pass, and the advance then moves on to 7. The third arrival at 10 has no iterations
  // left, so playback goes on to 11.
  EXPECT_EQ(drawn, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 7, 8, 9, 10, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(firing.calls.size(), 3u) << "frame 6 and twice when the loop's end sent playback back to it";
  EXPECT_EQ(Member()->GetPlayFrame(), Own()->GetPlayFrame()) << "the member loops along";
  // The next arrival at the loop's end loops twice again.
  Own()->SetPlayFrame(10);
  // Both animations are placed on the loop's end because each counts its own passes. The refused
  // jump of the run above set those counts back to zero, so this arrival jumps again.
  Member()->SetPlayFrame(10);
  EXPECT_EQ(Pass(), 10);
  EXPECT_EQ(Own()->GetPlayFrame(), 7);
}

TEST_F(EventsScene, ALoopOfNoFramesNeverDrawsItselfAgain) {
  Key(LoopEnabled, 3, 1.0);
  Key(LoopFrames, 3, 0.0);
  // With no frames the jump leads from 3 to 3, and with endless iterations no count would stop it.
  // Drawing the loop's first frame at once would then draw frame 3 over and over within one pass.
  Key(LoopIterations, 3, std::numeric_limits<double>::infinity());
  static_cast<CPBEActivation*>(AddPlaybackEvent(*element, kEventActivation, 3))->AddTransition("Again");
  Start();
  for (int i = 0; i < 6; ++i) Pass();
  EXPECT_EQ(firing.calls, std::vector<std::string>{"activate Again"}) << "drawn once, not over and over";
}

TEST_F(EventsScene, PausesHoldTheTransitionUntilReleased) {
  Key(PauseEnabled, 4, 1.0);
  Key(PauseType, 4, 1.0);  // key press
  Key(PauseTimeout, 4, 0.0);
  Start();
  for (int i = 0; i < 4; ++i) Pass();
  Pass();
  // The mode taken on is the pause type keyed at the frame, here 1 and in the GPI test 3. It is
  // set on the member's animation as well as the events node's own, so the whole transition stands
  // still.
  EXPECT_EQ(Own()->GetEndTriggerMode(), 1);
  EXPECT_EQ(Member()->GetEndTriggerMode(), 1);
  ASSERT_FALSE(channel.statusTexts.empty());
  EXPECT_NE(channel.statusTexts.back().find("Paused for Keypress"), std::string::npos);
  // Each of these passes still calls AdvanceFrame on both animations, so it is the pause that
  // keeps them on frame 4.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Pass(), 4) << "held";
  EXPECT_EQ(Member()->GetPlayFrame(), 4);
  channel.continueRequested = true;
  // The request is seen while frame 4 is drawn once more. The pause ends inside that pass, whose
  // advance then moves to 5.
  EXPECT_EQ(Pass(), 4);
  channel.continueRequested = false;
  EXPECT_EQ(Own()->GetEndTriggerMode(), 0);
  EXPECT_EQ(Member()->GetEndTriggerMode(), 0);
  EXPECT_EQ(channel.pendingClipStarts, 1);
  EXPECT_EQ(channel.statusTexts.back(), "");
  EXPECT_EQ(Pass(), 5) << "playback goes on";
}

TEST_F(EventsScene, APauseAndALoopOnOneFrame) {
  Key(LoopEnabled, 6, 1.0);
  Key(LoopFrames, 6, 3.0);
  Key(LoopIterations, 6, 1.0);
  Key(PauseEnabled, 6, 1.0);
  Key(PauseType, 6, 1.0);
  Start();
  for (int i = 0; i < 6; ++i) Pass();
  EXPECT_EQ(Pass(), 6);
  // The jump goes to 6 - 3 = 3. It stays at 3, not 4 as a plain loop would give, because the pause
  // holds the advance that follows.
  EXPECT_EQ(Member()->GetPlayFrame(), 3) << "the member counts the pass and goes back";
  EXPECT_EQ(Member()->repeatCount, 1.0);
  EXPECT_EQ(Own()->GetPlayFrame(), 6) << "the events node's own animation pauses instead";
  EXPECT_EQ(Own()->repeatCount, 0.0);
  // The events node did not jump, so no redraw of the loop's first frame may be left waiting.
  EXPECT_FALSE(element->LoopJumpPending());
}

// Build is not called from a SetUp here, because each test first chooses its GPI layout and makes
// the manager. TearDown releases the scene while the fixture's manager still exists.
class EventsGpiPause : public testing::GpiFixture, public EventsWorld {
protected:
  void TearDown() override { Destroy(); }
};

TEST_F(EventsGpiPause, AGpiInputReleasesThePauseAndItsEventGoesBack) {
  host.withBoards = false;  // the generic bank is numbered from 1: 1 to 16 are inputs
  Make("8+8+8");
  EventsWorld& s = *this;
  s.Build();
  s.channel.gpi = manager.get();
  s.Key(PauseEnabled, 2, 1.0);
  s.Key(PauseType, 2, 3.0);  // GPI
  // For a GPI pause this value is the number of the input to wait for, not a time.
  s.Key(PauseTimeout, 2, 3.0);
  s.Start();
  // Draws frames 0, 1 and 2. The last of them arms the pause on input 3.
  for (int i = 0; i < 3; ++i) s.Pass();
  CGpiPin* pin = manager->FindGPI(3);
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(s.element->ArmedGpi(), pin);
  EXPECT_EQ(pin->waiters, 1);
  EXPECT_EQ(s.Own()->GetEndTriggerMode(), 3);
  EXPECT_EQ(s.Pass(), 2) << "waits for the input";
  // Inputs are raised by a position counted from 0, so 2 is the input numbered 3.
  RaiseGeneric(0, 2);
  EXPECT_EQ(s.Pass(), 2);
  EXPECT_EQ(s.Own()->GetEndTriggerMode(), 0);
  EXPECT_EQ(s.Member()->GetEndTriggerMode(), 0);
  EXPECT_EQ(pin->waiters, 0) << "the pause event went back to the GPI manager";
  EXPECT_EQ(s.element->ArmedGpi(), nullptr);
  EXPECT_EQ(s.Pass(), 3);
}

TEST_F(EventsGpiPause, OldLoopAndPauseObjectsMoveIntoTheEventsObject) {
  host.withBoards = false;  // 17 to 24 are outputs
  Make("8+8+8");
  EventsWorld& s = *this;
  s.Build();
  s.firing.gpi = manager.get();
  bool create = true;
  CNode* loops = s.scene->GetLoopsNode(&create);
  ASSERT_NE(loops, nullptr);
  create = true;
  CNode* pauses = s.scene->GetPausesNode(&create);
  ASSERT_NE(pauses, nullptr);
  // The in frame must not shift the imported keys: the loop keyed at 10 has to end at 15 whatever
  // this value is.
  loops->SetInFrame(2, true);
  loops->SetOutFrame(60, false, true);
  // Old loops are keyed at their first frame: frames 10 to 15 of the scene, three times.
  ASSERT_TRUE(loops->SetKey(LoopEnabled, 10, 1.0, ModeDefault, true));
  ASSERT_TRUE(loops->SetKey(LoopFrames, 10, 5.0, ModeDefault, true));
  ASSERT_TRUE(loops->SetKey(LoopIterations, 10, 3.0, ModeDefault, true));
  ASSERT_TRUE(loops->SetKey(LoopEnabled, 20, 0.0, ModeDefault, true));  // a disabled loop goes
  // A pause on GPI output 18 becomes a GPI Out event; a delay pause is copied.
  ASSERT_TRUE(pauses->SetPause(4, 1, 3, 18));
  // The arguments after the frame are enabled, type and timeout, as the values read back below
  // show.
  ASSERT_TRUE(pauses->SetPause(8, 1, 2, 30));

  ASSERT_TRUE(s.scene->ConvertLegacyLoopsAndPauses());
  // With true the lookup would make a new node and hide that the old one is gone.
  create = false;
  EXPECT_EQ(s.scene->GetLoopsNode(&create), nullptr) << "the old loop object is removed";
  EXPECT_EQ(s.scene->GetPausesNode(&create), nullptr) << "the old pause object is removed";
  double value = 0;
  // The key has moved from the loop's first frame to its last, 10 + 5 = 15, because the events
  // object keys loops at their end.
  EXPECT_TRUE(s.events->GetKeyAt(LoopEnabled, 15, &value, nullptr));
  EXPECT_EQ(value, 1.0);
  EXPECT_TRUE(s.events->GetKeyAt(LoopFrames, 15, &value, nullptr));
  EXPECT_EQ(value, 5.0);
  EXPECT_TRUE(s.events->GetKeyAt(LoopIterations, 15, &value, nullptr));
  EXPECT_EQ(value, 3.0);
  EXPECT_FALSE(s.events->GetKeyAt(LoopEnabled, 20, &value, nullptr));
  auto* out = dynamic_cast<CPBEGPIOut*>(FindPlaybackEvent(*s.element, kEventGpiOut, 4));
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->Pins().size(), 1u);
  EXPECT_EQ(out->Pins()[0]->number, 18);
  EXPECT_FALSE(s.events->GetKeyAt(PauseEnabled, 4, &value, nullptr)) << "no pause where the output fires";
  EXPECT_TRUE(s.events->GetKeyAt(PauseType, 8, &value, nullptr));
  EXPECT_EQ(value, 2.0);
  EXPECT_TRUE(s.events->GetKeyAt(PauseTimeout, 8, &value, nullptr));
  EXPECT_EQ(value, 30.0);

  // Any other kind of node is not taken.
  auto* other = new CNode(new FakeElement(), s.scene, true);
  s.scene->AddNode(other, nullptr, -1, true);
  // A refused node also has to stay in the scene, whereas the imported ones were removed.
  EXPECT_FALSE(s.element->ImportLoopsAndPauses(other));
  EXPECT_TRUE(s.scene->ContainsNode(other));
}

}  // namespace
}  // namespace kesto
