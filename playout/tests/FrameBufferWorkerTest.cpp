// The channel's workers over headless GL: a cue on the memory channel plays its frames on the cue/play
// worker, a static scene is taken at once, the canvas plays a preview in its own view, the end of a
// play is posted to the canvas view; and the extension, loop and clip operations around a play.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ChannelFakes.h"
#include "gl_resources/contexts/BoardServices.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "platform/MessageHub.h"
#include "platform/testing/EglFixture.h"
#include "playout/tests/FrameConsumer.h"
#include "playout/BoardDiscovery.h"
#include "playout/FBPlayThread.h"
#include "playout/FrameBufferMemory.h"
#include "playout/SceneGraphOps.h"
#include "playout/SceneManager.h"
#include "playout/TransportMgr.h"
#include "render_device/QuonGL.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneServices.h"
#include "platform/testing/WaitUntil.h"

namespace kesto::channel_testing {
namespace {

// MakeChannel passes this one value to SetVideoFormat, so the expected lists below hold one number
// per frame under it.
constexpr int32_t kProgressiveFormat = 0x20;

using testing::WaitUntil;

// A canvas view with a receiver on the message hub.
class ReceivingCanvasView : public FakeCanvasView {
public:
  using FakeCanvasView::FakeCanvasView;
  // Posts for the canvas go to this receiver. It is 0 until SetUp stores the one Listen returned.
  ReceiverId Receiver() const override { return receiver; }
  ReceiverId receiver = 0;
};

// A message as a handler saw it. The defaulted equality lets a test compare a whole list, so an
// extra post or a changed order fails as well as a wrong parameter.
struct Posted {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Posted&) const = default;
};

class WorkerChannelTest : public ::testing::Test {
protected:
  // The hub goes in first because Listen registers with it. The view has to exist before Listen
  // too, since the handlers read view->receiver when a message arrives to decide which list it
  // belongs to.
  void SetUp() override {
    SetMessageHub(&hub);
    ASSERT_TRUE(DiscoverGL());
    view = std::make_unique<ReceivingCanvasView>(64, 64);
    view->receiver = Listen("canvas view", {kMsgPlayEnded, kMsgWorkerJobDone});
    mainFrame.receiver = Listen("main frame", {kMsgResendAfterAbort, kMsgStatusRefresh});
    manager.canvas = view.get();
    manager.frame = &mainFrame;
    manager.current = 1;
  }
  // The order matters. The consumer thread holds a raw pointer to the channel, so it is joined
  // before the channel goes; the channel goes before the contexts are released and before the view
  // attached to it; the hub is taken out last. Each step also copes with a SetUp that stopped
  // early, as googletest still calls TearDown then.
  void TearDown() override {
    StopConsumer();
    channel.reset();
    ReleaseContexts();
    view.reset();
    SetMessageHub(nullptr);
  }
  // Registers one handler per message under a new receiver. The handlers run inside PumpMessages,
  // so a test pumps before it looks at toCanvas or toMain.
  ReceiverId Listen(const char* name, std::initializer_list<UINT> messages) {
    const ReceiverId receiver = hub.AddReceiver(name);
    for (UINT message : messages)
      hub.SetHandler(receiver, message, [this, receiver](Message& m) {
        (receiver == view->receiver ? toCanvas : toMain).push_back({m.message, m.wParam, m.lParam});
        return LRESULT(0);
      });
    return receiver;
  }
  // Builds channel 8 with its view, format and board. Pass false when frames must stay untaken or
  // none should reach the board.
  void MakeChannel(bool withConsumer = true) {
    channel = std::make_unique<CFrameBufferMemory>(&manager, 8);
    channel->AttachView(view.get());
    ASSERT_TRUE(channel->SetVideoFormat(kProgressiveFormat));
    ASSERT_TRUE(channel->InitBoard(0, nullptr, false));
    // The consumer's thread starts polling the channel's memory source at once, so it is started
    // after the board is set up.
    if (withConsumer) consumer.Start(channel.get());
  }
  void StopConsumer() { consumer.Stop(); }
  // Rendering and taking happen on different threads, so this waits until the taken count has
  // caught up with the rendered one. Call it once the job is done: halfway through a play the two
  // counts can match for a moment. A wait that times out is not reported here, but shows as a
  // wrong list in the caller.
  std::vector<int32_t> Consumed() {
    WaitUntil([&] { return channel->GetRenderedCount() == int32_t(consumer.Count()); });
    return consumer.Frames();
  }
  // A quad keyed over `frames` frames on the canvas, so the scene animates for that long.
  QuadElement* PutAnimatedScene(int32_t frames) {
    // The keys sit on the first and last frame: for 6 frames, at 0 and 5. Without keys the scene
    // would be static and taken without a worker. The channel's end frame is left to the caller,
    // which sets it to frames - 1 when it matters.
    QuadElement* quad = PutQuadScene(*channel, 0xFF0000, "moving", -1, -1, 0, 1);
    CNode* node = channel->GetSceneGraph()->FindNodeByName("moving");
    node->GetAnimation()->SetDuration(frames);
    node->SetKey(0, 0, 0.0, 0, true);
    node->SetKey(0, frames - 1, 1.0, 0, true);
    return quad;
  }
  // GetJobsDone counts over the worker's whole life, so a second play on the same worker waits for
  // 2. A null worker, meaning that none was started, gives false at once instead of a crash.
  bool WaitForJob(CFBPlayThread* worker, uint32_t jobs = 1) {
    return worker && WaitUntil([&] { return worker->GetJobsDone() >= jobs; });
  }

  // Declared first and so destroyed last, after the channel and the view that may post to it.
  QueueMessageHub hub{QueueMessageHub::Mode::CallerPumps};
  FakeMainFrame mainFrame;
  FakeManager manager;
  std::unique_ptr<ReceivingCanvasView> view;
  std::unique_ptr<CFrameBufferMemory> channel;
  std::vector<Posted> toCanvas;
  std::vector<Posted> toMain;
  // Declared last, so its destructor joins the thread before the members above go, should TearDown
  // not have done it.
  testing::FrameConsumer consumer;
};

// ---- cue and play ----

struct CueCase {
  const char* name;
  // The channel's frame just before the cue; the end frame is 5 in every case.
  int32_t current;
  bool loop;
  // Matters together with loop: a looping play starts at 0 unless resume is set.
  bool resume;
  int32_t firstFrame;
};

class CueStart : public WorkerChannelTest, public ::testing::WithParamInterface<CueCase> {};

// The play runs from firstFrame to 5 inclusive. With current 2 that is 2, 3, 4, 5 and a result of
// 4; with current 9, past the end, it starts over and gives 0 to 5 and a result of 6.
TEST_P(CueStart, PlaysOnTheWorkerFromTheRightFrameToTheEnd) {
  const CueCase& c = GetParam();
  MakeChannel();
  PutAnimatedScene(6);
  channel->SetEndFrame(5);
  channel->SetCurrentFrame(c.current, false);
  channel->SetLoopMode(c.loop);
  channel->SetResume(c.resume);

  // The 7 does not shift the frames played, which still begin at firstFrame. The board channel's
  // test below reads this third argument back as the worker's start value.
  ASSERT_TRUE(channel->CueOrPlay(false, -1, 7));
  // Everything checked below is settled by the worker's job, so nothing may be read before it is
  // done.
  ASSERT_TRUE(WaitForJob(channel->GetCueWorker()));

  std::vector<int32_t> expected;
  for (int32_t frame = c.firstFrame; frame <= 5; ++frame) expected.push_back(frame);
  EXPECT_EQ(Consumed(), expected);
  // For a cue the worker's result is the number of frames it played, unlike a preview, whose
  // result is 1.
  EXPECT_EQ(channel->GetCueWorker()->GetResult(), int32_t(expected.size()));
  EXPECT_FALSE(channel->IsCueWorkerRunning());
  EXPECT_FALSE(channel->IsPlaying());
  EXPECT_FALSE(channel->IsCueing());
  // A timeout of 0 polls the event: it must be signalled already, with no further waiting.
  EXPECT_EQ(WaitForSingleObject(channel->GetPlayingEvent(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(channel->GetAsyncStopEvent(), 0), WAIT_OBJECT_0);
  hub.PumpMessages();
  // The end of the play is posted before the worker reports its job done. The last parameter of
  // kMsgPlayEnded is 0 here and 1 after a preview.
  EXPECT_EQ(toCanvas, (std::vector<Posted>{{kMsgPlayEnded, 1, 0}, {kMsgWorkerJobDone, 0, 0}}));
  // A status refresh may reach the main frame, so the list need not be empty; what must be absent
  // is the resend that belongs to an abort.
  for (const Posted& post : toMain) EXPECT_NE(post.message, kMsgResendAfterAbort);
}

// The first string becomes part of the test's name, so it has to be unique in the table and hold
// nothing but letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, CueStart,
                         ::testing::Values(CueCase{"FromTheCurrentFrame", 2, false, false, 2},
                                           CueCase{"AtTheEndFromZero", 5, false, false, 0},
                                           CueCase{"PastTheEndFromZero", 9, false, false, 0},
                                           CueCase{"LoopWithoutResumeFromZero", 2, true, false, 0},
                                           CueCase{"LoopWithResumeFromTheCurrentFrame", 3, true, true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The worker is kept between plays: the same pointer comes back and its job count goes on to 2.
TEST_F(WorkerChannelTest, ASecondCueReusesTheWorker) {
  MakeChannel();
  PutAnimatedScene(4);
  channel->SetEndFrame(3);
  ASSERT_TRUE(channel->CueOrPlay(false, -1, -1));
  CFBPlayThread* worker = channel->GetCueWorker();
  ASSERT_TRUE(WaitForJob(worker));
  // Puts the frame back to 0 so that the second play covers 0 to 3 again, wherever the first one
  // left it.
  channel->SetCurrentFrame(0, false);
  ASSERT_TRUE(channel->CueOrPlay(false, -1, -1));
  EXPECT_EQ(channel->GetCueWorker(), worker);
  ASSERT_TRUE(WaitForJob(worker, 2));
  EXPECT_EQ(Consumed(), (std::vector<int32_t>{0, 1, 2, 3, 0, 1, 2, 3}));
}

// No job is waited for, because there is no worker: the take must be finished when CueOrPlay
// returns. Frame 4 is the one frame delivered, although the end frame is 10.
TEST_F(WorkerChannelTest, AStaticSceneIsTakenAtOnceWithoutAWorker) {
  MakeChannel();
  PutQuadScene(*channel, 0x00FF00, "still");
  channel->SetEndFrame(10);
  channel->SetCurrentFrame(4, false);
  ASSERT_TRUE(channel->CueOrPlay(false, -1, -1));
  EXPECT_EQ(channel->GetCueWorker(), nullptr);
  EXPECT_EQ(Consumed(), std::vector<int32_t>{4});
  EXPECT_FALSE(channel->IsCueing());
  EXPECT_EQ(WaitForSingleObject(channel->GetPlayingEvent(), 0), WAIT_OBJECT_0);
}

// The cueing flag is set by hand to look like a cue under way. The refusal has to come before a
// worker is made or a frame rendered, and both are checked.
TEST_F(WorkerChannelTest, ABusyChannelRefusesTheCue) {
  MakeChannel();
  PutAnimatedScene(4);
  channel->SetEndFrame(3);
  channel->SetCueing(true);
  EXPECT_FALSE(channel->CueOrPlay(false, -1, -1));
  EXPECT_EQ(channel->GetCueWorker(), nullptr);
  EXPECT_EQ(channel->GetRenderedCount(), 0);
}

// Covers two ways to have no board: a memory channel whose board was shut down, and a plain
// channel that was never given one.
TEST_F(WorkerChannelTest, WithoutABoardNothingIsCued) {
  MakeChannel(false);
  channel->ShutdownBoard();
  PutAnimatedScene(4);
  EXPECT_FALSE(channel->CueOrPlay(false, -1, -1));
  CFrameBuffer plain(&manager);
  EXPECT_FALSE(plain.CueOrPlay(false, -1, -1));
  EXPECT_EQ(plain.GetCueWorker(), nullptr);
}

// ---- preview play ----

TEST_F(WorkerChannelTest, APreviewPlaysEveryFrameInTheCanvasViewAndPostsItsEnd) {
  MakeChannel(false);
  QuadElement* quad = PutAnimatedScene(4);
  channel->SetEndFrame(3);
  // Drops draws recorded while the scene was set up, so the list holds what the preview draws.
  quad->renders.clear();

  ASSERT_TRUE(channel->StartPreviewPlay());
  ASSERT_TRUE(WaitForJob(channel->GetPreviewWorker()));

  std::vector<int32_t> frames;
  // The worker appends to renders while it draws; reading it without a lock is fine here because
  // the job has finished.
  for (const auto& [frame, field] : quad->renders) frames.push_back(frame);
  EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(channel->GetPreviewWorker()->GetResult(), 1);
  EXPECT_FALSE(channel->IsPreviewPlaying());
  EXPECT_FALSE(channel->IsCueing());
  EXPECT_FALSE(channel->IsPreviewWorkerRunning());
  EXPECT_EQ(channel->GetRenderedCount(), 0);  // nothing went to the board
  hub.PumpMessages();
  // The same pair of posts as after a cue, with 1 as the last parameter of kMsgPlayEnded to mark
  // the preview.
  EXPECT_EQ(toCanvas, (std::vector<Posted>{{kMsgPlayEnded, 1, 1}, {kMsgWorkerJobDone, 0, 0}}));
}

// The two reasons are tried one at a time. The playing flag is cleared in between, so the second
// refusal can come from nothing but the manager's missing canvas.
TEST_F(WorkerChannelTest, APreviewIsRefusedWhilePlayingAndWithoutAView) {
  MakeChannel(false);
  PutAnimatedScene(4);
  channel->SetPreviewPlaying(true);
  EXPECT_FALSE(channel->StartPreviewPlay());
  EXPECT_EQ(channel->GetPreviewWorker(), nullptr);
  channel->SetPreviewPlaying(false);

  manager.canvas = nullptr;
  EXPECT_FALSE(channel->StartPreviewPlay());
  EXPECT_EQ(channel->GetPreviewWorker(), nullptr);
}

// With 100000 frames the preview cannot plausibly reach its end before it is stopped, so the
// missing kMsgPlayEnded below is due to the stop.
TEST_F(WorkerChannelTest, StoppingAPreviewEndsItsWorkerJob) {
  MakeChannel(false);
  PutAnimatedScene(100000);
  channel->SetEndFrame(99999);
  ASSERT_TRUE(channel->StartPreviewPlay());
  // The preview advances the channel's frame once it has shown one.
  ASSERT_TRUE(WaitUntil([&] { return channel->IsPreviewWorkerRunning() && channel->GetCurrentFrame() > 0; }));

  // StopPlayThread gives false here even though a preview was running. The job is still waited for
  // before the flags are checked.
  EXPECT_FALSE(channel->StopPlayThread());
  ASSERT_TRUE(WaitForJob(channel->GetPreviewWorker()));
  EXPECT_FALSE(channel->IsPreviewPlaying());
  EXPECT_FALSE(channel->IsCueing());
  hub.PumpMessages();
  EXPECT_EQ(toCanvas, (std::vector<Posted>{{kMsgWorkerJobDone, 0, 0}}));  // stopped, not ended
}

TEST_F(WorkerChannelTest, ClosingTheSceneEndsAPreviewThatStillDrawsIt) {
  manager.current = 8;  // the current channel: its view regions are reset as the scene closes
  MakeChannel(false);
  PutAnimatedScene(100000);
  channel->SetEndFrame(99999);
  ASSERT_TRUE(channel->StartPreviewPlay());
  ASSERT_TRUE(WaitUntil([&] { return channel->IsPreviewWorkerRunning() && channel->GetCurrentFrame() > 0; }));

  ASSERT_TRUE(channel->CloseScene(0x14));
  // Checked without a wait on purpose: the worker must have left the scene by the time CloseScene
  // returns, because the nodes it draws are gone after that.
  EXPECT_FALSE(channel->IsPreviewWorkerRunning());
  EXPECT_FALSE(channel->IsPreviewPlaying());
  EXPECT_EQ(channel->GetSceneGraph()->FindNodeByName("moving"), nullptr);
}

// ---- the end of a play ----

TEST_F(WorkerChannelTest, TheEndOfAPlayIsPostedToTheCanvasView) {
  MakeChannel(false);
  // No play is running; the call by itself must both signal the stop event and post the message.
  channel->SignalPlayEnd();
  EXPECT_EQ(WaitForSingleObject(channel->GetAsyncStopEvent(), 0), WAIT_OBJECT_0);
  hub.PumpMessages();
  EXPECT_EQ(toCanvas, (std::vector<Posted>{{kMsgPlayEnded, 1, 0}}));
}

// ---- the events of a play's end ----

// The application events raised while it lives, from any thread.
class PlayEndEvents : public IApplicationEvents {
public:
  // Registers itself for as long as it lives, and the destructor clears the registration so that
  // no later event reaches a dead object.
  PlayEndEvents() { SetApplicationEvents(this); }
  ~PlayEndEvents() override { SetApplicationEvents(nullptr); }
  // A play's worker can call this while the test thread reads the list, hence the lock here and in
  // PlayEvents.
  void FireKestoEventEx(int32_t event, const Variant& argument) override {
    std::lock_guard lock(m_lock);
    m_raised.push_back({event, argument.I4()});
  }
  // The play events (8 started, 9 aborted, 13 completed) as event and channel.
  std::vector<std::pair<int32_t, int32_t>> PlayEvents() const {
    std::lock_guard lock(m_lock);
    std::vector<std::pair<int32_t, int32_t>> play;
    for (const auto& raised : m_raised)
      if (raised.first == 8 || raised.first == 9 || raised.first == 13) play.push_back(raised);
    return play;
  }

private:
  mutable std::mutex m_lock;
  std::vector<std::pair<int32_t, int32_t>> m_raised;
};

// A memory channel with the program's transport, as the running program makes it.
class PlayEndTest : public WorkerChannelTest {
protected:
  // The transport maker is global, so it is set just around the channel's creation and cleared
  // again; channels made by other tests then get none from here.
  void MakeTransportChannel(bool withConsumer) {
    ChannelServices::SetTransportMaker(&MakeChannelTransport);
    MakeChannel(withConsumer);
    ChannelServices::SetTransportMaker(nullptr);
    ASSERT_NE(channel->GetTransport(), nullptr);
  }
  // A member of the derived fixture still lives while TearDown runs, so events raised as the
  // channel closes find a valid receiver.
  PlayEndEvents events;
};

TEST_F(PlayEndTest, APlayThatReachesItsEndRaisesCompletedOnce) {
  MakeTransportChannel(true);
  PutAnimatedScene(6);
  channel->SetEndFrame(5);
  ASSERT_TRUE(channel->CueOrPlay(false, -1, -1));
  ASSERT_TRUE(WaitForJob(channel->GetCueWorker()));
  EXPECT_EQ(Consumed().size(), 6u);
  const int32_t number = channel->GetNumber();
  EXPECT_EQ(events.PlayEvents(), (std::vector<std::pair<int32_t, int32_t>>{{13, number}}));
  EXPECT_FALSE(channel->IsPlaying());
  EXPECT_FALSE(channel->GetTransport()->IsRunning());

  // A second play is announced again, once.
  channel->SetCurrentFrame(0, false);
  ASSERT_TRUE(channel->CueOrPlay(false, -1, -1));
  ASSERT_TRUE(WaitForJob(channel->GetCueWorker(), 2));
  // The list is not cleared between plays, so the second end adds one entry to the first. A
  // repeated event from either play would make it longer.
  EXPECT_EQ(events.PlayEvents(), (std::vector<std::pair<int32_t, int32_t>>{{13, number}, {13, number}}));
}

TEST_F(PlayEndTest, AnAbortedPlayRaisesAbortedOnceAndNotCompleted) {
  // Nobody takes the frames: the play stops at a full frame memory until the abort.
  MakeTransportChannel(false);
  // The 40 frames are more than the 8 that get rendered before the play stalls, so it is sure to
  // be waiting when the abort comes.
  PutAnimatedScene(40);
  channel->SetEndFrame(39);
  ASSERT_TRUE(channel->CueOrPlay(false, -1, -1));
  ASSERT_TRUE(WaitUntil([&] { return channel->GetRenderedCount() == 8; }));
  EXPECT_TRUE(events.PlayEvents().empty()) << "nothing ends while the play waits";
  channel->SetAbort(true);
  ASSERT_TRUE(WaitForJob(channel->GetCueWorker()));
  // The whole list is compared, so this also proves that 13 was not raised after the 9.
  EXPECT_EQ(events.PlayEvents(), (std::vector<std::pair<int32_t, int32_t>>{{9, channel->GetNumber()}}));
  EXPECT_FALSE(channel->IsPlaying());
}

TEST_F(PlayEndTest, AStaticTakeIsNoPlayAndRaisesNoEnd) {
  MakeTransportChannel(true);
  PutQuadScene(*channel, 0x00FF00, "still");
  ASSERT_TRUE(channel->CueOrPlay(false, -1, -1));
  EXPECT_EQ(Consumed().size(), 1u);
  EXPECT_TRUE(events.PlayEvents().empty());
}

// ---- extension ----

class ExtensionOps : public ISceneGraphOps {
public:
  // Records the request and answers with accept, leaving the graph as it is; the channel's own
  // reaction is what the test looks at.
  bool ExtendPlayback(CSceneGraph&, int32_t from, int32_t newEnd, bool perField) override {
    calls.push_back({from, newEnd, perField});
    return accept;
  }
  struct Call {
    int32_t from, newEnd;
    bool perField;
    bool operator==(const Call&) const = default;
  };
  bool accept = true;
  std::vector<Call> calls;
};

class RecordedTimedEvents : public ITimedEvents {
public:
  void Rescale(int32_t pivot, double speed) override { calls.push_back({pivot, speed}); }
  std::vector<std::pair<int32_t, double>> calls;
};

struct ExtensionCase {
  const char* name;
  int32_t count;
  bool accept;
  // Any value other than 0 must reach the graph as perField true; the table uses 0 and 3.
  int32_t fieldMode;
  bool applied;
  int32_t endFrame;
  int32_t playEndFrame;
};

class Extension : public ::testing::TestWithParam<ExtensionCase> {
protected:
  // The operations are global, so TearDown has to remove them before ops is destroyed.
  void SetUp() override { SetSceneGraphOps(&ops); }
  void TearDown() override { SetSceneGraphOps(nullptr); }
  ExtensionOps ops;
};

// A count of 2 at 25 frames a second adds 50 frames, so the end moves from 100 to 150. From frame
// 40 there were 60 frames left and now there are 110, which gives the speed 110 / 60, about 1.83,
// around pivot 40. With a field mode the play end moves to 150 too.
TEST_P(Extension, StretchesTheEndAndTheTimedEventsOnlyWhenTheGraphAccepts) {
  const ExtensionCase& c = GetParam();
  FakeManager manager;  // 25 frames a second
  CFrameBuffer channel(&manager);
  PutQuadScene(channel, 0xFFFFFF);
  RecordedTimedEvents timed;
  channel.SetTimedEvents(&timed);
  channel.SetEndFrame(100);
  channel.SetPlayEndFrame(100);
  channel.SetCurrentFrame(40, false);
  channel.SetFieldMode(c.fieldMode);
  ops.accept = c.accept;
  channel.AddPendingExtension(c.count);

  EXPECT_EQ(channel.ApplyPendingExtension(), c.applied);
  EXPECT_EQ(channel.GetEndFrame(), c.endFrame);
  EXPECT_EQ(channel.GetPlayEndFrame(), c.playEndFrame);
  // A refused extension is still asked of the graph once, with the same numbers; a count of 0
  // never gets that far.
  if (c.count != 0) EXPECT_EQ(ops.calls, (std::vector<ExtensionOps::Call>{{40, 150, c.fieldMode != 0}}));
  else EXPECT_TRUE(ops.calls.empty());
  if (c.applied) {
    ASSERT_EQ(timed.calls.size(), 1u);
    EXPECT_EQ(timed.calls[0].first, 40);
    EXPECT_DOUBLE_EQ(timed.calls[0].second, 110.0 / 60.0);
    EXPECT_DOUBLE_EQ(channel.GetPlaySpeed(), 110.0 / 60.0);
    EXPECT_EQ(WaitForSingleObject(channel.GetExtensionEvent(), 0), WAIT_OBJECT_0);
  } else {
    EXPECT_TRUE(timed.calls.empty());
    EXPECT_DOUBLE_EQ(channel.GetPlaySpeed(), 1.0);
  }
  EXPECT_FALSE(channel.ApplyPendingExtension());  // the count was taken
}

INSTANTIATE_TEST_SUITE_P(Table, Extension,
                         ::testing::Values(ExtensionCase{"ZeroChangesNothing", 0, true, 0, false, 100, 100},
                                           ExtensionCase{"RefusedChangesNothing", 2, false, 0, false, 100, 100},
                                           ExtensionCase{"FramesMoveTheEnd", 2, true, 0, true, 150, 100},
                                           ExtensionCase{"FieldsMoveBothEnds", 2, true, 3, true, 150, 150}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- loop mode ----

TEST(LoopMode, TurningItOnGoesToThePreviewFrameOfTheCurrentChannel) {
  FakeManager manager;
  CFrameBuffer channel(&manager);
  // Makes this the manager's current channel, the condition for loop mode to move the frame.
  manager.current = channel.GetNumber();
  PutQuadScene(channel, 0xFFFFFF, "moving");
  CSceneGraph* graph = channel.GetSceneGraph();
  CNode* node = graph->FindNodeByName("moving");
  node->GetAnimation()->SetDuration(30);
  node->SetKey(0, 0, 0.0, 0, true);
  node->SetKey(0, 29, 1.0, 0, true);
  graph->SetPreviewFrame(12);
  // The frame is read back rather than taken to be 12. It must differ from 3, or the later check
  // could not tell a move from standing still.
  const int32_t preview = graph->GetPreviewFrame(nullptr, nullptr);
  ASSERT_NE(preview, 3);
  channel.SetCurrentFrame(3, false);

  EXPECT_FALSE(channel.SetLoopMode(false, false));
  EXPECT_FALSE(channel.IsLoopMode());
  EXPECT_EQ(channel.GetCurrentFrame(), 3);

  EXPECT_TRUE(channel.SetLoopMode(true, false));
  EXPECT_TRUE(channel.IsLoopMode());
  EXPECT_EQ(channel.GetCurrentFrame(), preview);

  // Another channel's loop keeps its frame.
  manager.current = channel.GetNumber() + 1;
  channel.SetCurrentFrame(3, false);
  // The mode is still accepted and returned as true; just the jump to the preview frame is left
  // out.
  EXPECT_TRUE(channel.SetLoopMode(true, false));
  EXPECT_EQ(channel.GetCurrentFrame(), 3);
}

// ---- clips ----

class FakeClips : public ChannelServices::IClipElements {
public:
  CPrimitive* FirstClip(CSceneGraph&) override { return clip; }
  // Needs both the same clip and the belongs switch, so a test can make the clip look like another
  // graph's without changing the pointer.
  bool BelongsTo(const CPrimitive* c, const CSceneGraph&) override { return c == clip && belongs; }
  bool IsRunning(CSceneGraph&) override { return running; }
  void GoToFrame(CPrimitive*, int32_t frame) override { gotos.push_back(frame); }
  // The call is recorded before the answer, so a refused start shows up in plays as well.
  bool Play(CPrimitive*, int32_t frame, int32_t channel) override {
    plays.push_back({frame, channel});
    return starts;
  }
  void ResetClips(CSceneGraph& graph) override { resets.push_back(&graph); }
  std::vector<CSceneGraph*> resets;
  CPrimitive* clip = nullptr;
  bool belongs = true;
  bool running = true;
  bool starts = true;
  std::vector<int32_t> gotos;
  std::vector<std::pair<int32_t, int32_t>> plays;
};

class ClipTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetMessageHub(&hub);
    frame.receiver = hub.AddReceiver("main frame");
    hub.SetHandler(frame.receiver, kMsgStatusRefresh, [this](Message& m) {
      posts.push_back(m.message);
      return LRESULT(0);
    });
    manager.frame = &frame;
    channel = std::make_unique<CFrameBuffer>(&manager);
    PutQuadScene(*channel, 0xFFFFFF);
    clips.clip = &element;
    ChannelServices::SetClipElements(&clips);
  }
  // The clip service is removed before the channel is destroyed, so closing the channel does not
  // call into clips; the hub stays until the channel is gone.
  void TearDown() override {
    ChannelServices::SetClipElements(nullptr);
    channel.reset();
    SetMessageHub(nullptr);
  }
  QueueMessageHub hub{QueueMessageHub::Mode::CallerPumps};
  FakeMainFrame frame;
  FakeManager manager;
  std::unique_ptr<CFrameBuffer> channel;
  FakeClips clips;
  QuadElement element{0};
  std::vector<UINT> posts;
};

TEST_F(ClipTest, WithoutAPendingClipNothingPlaysOrIsPosted) {
  EXPECT_FALSE(channel->PlayPendingClip(false, -1));
  hub.PumpMessages();
  EXPECT_TRUE(posts.empty());
  EXPECT_TRUE(clips.plays.empty());
}

// The clip follows the same start rule as a cue: it goes to the current frame 7 first, then to 0
// once loop mode is on without resume.
TEST_F(ClipTest, PreparingTheGraphCuesItsFirstClipAtTheFrameThePlayStartsFrom) {
  channel->SetCurrentFrame(7, false);
  ASSERT_TRUE(channel->PrepareSceneGraph(nullptr));
  EXPECT_EQ(channel->GetPendingClip(), &element);
  channel->SetLoopMode(true);
  ASSERT_TRUE(channel->PrepareSceneGraph(nullptr));
  EXPECT_EQ(clips.gotos, (std::vector<int32_t>{7, 0}));
}

TEST_F(ClipTest, AStartedClipIsForgottenAndAFailedOneReported) {
  ASSERT_TRUE(channel->PrepareSceneGraph(nullptr));
  EXPECT_TRUE(channel->StartPendingClip(channel->GetSceneGraph()));
  // StartPendingClip hands on -1 as the frame, together with the channel's own number.
  EXPECT_EQ(clips.plays, (std::vector<std::pair<int32_t, int32_t>>{{-1, channel->GetNumber()}}));
  EXPECT_EQ(channel->GetPendingClip(), nullptr);

  clips.starts = false;
  ASSERT_TRUE(channel->PrepareSceneGraph(nullptr));
  EXPECT_FALSE(channel->PlayPendingClip(true, 5));
  // A failed start drops the pending clip just as a successful one does, so it is not tried again
  // by itself.
  EXPECT_EQ(channel->GetPendingClip(), nullptr);
  EXPECT_EQ(channel->GetPostedStatus(), "Clip playback failed");
  hub.PumpMessages();
  EXPECT_EQ(posts, std::vector<UINT>{kMsgStatusRefresh});
}

TEST_F(ClipTest, ResettingTheSceneStateLetsTheGraphsClipsStop) {
  channel->ResetSceneState(false);
  channel->ResetSceneState(true);
  // Both values of the argument must reach the clips, so the same graph is listed twice.
  EXPECT_EQ(clips.resets, (std::vector<CSceneGraph*>{channel->GetSceneGraph(), channel->GetSceneGraph()}));
}

// The clip is dropped when the graph owns it or when the element named is the clip itself. The
// first two calls fail those conditions in turn, and the last one meets the second.
TEST_F(ClipTest, AClipOfAnotherGraphOrElementIsKept) {
  ASSERT_TRUE(channel->PrepareSceneGraph(nullptr));
  clips.belongs = false;
  channel->ForgetPendingClip(channel->GetSceneGraph());
  QuadElement other{0};
  channel->ForgetClipElement(&other);
  EXPECT_EQ(channel->GetPendingClip(), &element);
  channel->ForgetClipElement(&element);
  EXPECT_EQ(channel->GetPendingClip(), nullptr);
}

}  // namespace

// ---- the Obel board channel on the emulated Quon board ----

namespace board_testing {

// Writes source swaps to the shared list and ignores the rest, so a test compares just the cuts
// and mixes.
class RecordedMixer : public IBoardMixer {
public:
  explicit RecordedMixer(std::vector<std::string>* calls) : m_calls(calls) {}
  void Reset() override {}
  void SetTransition(int, int, int) override {}
  void SetDuration(int) override {}
  void SwapSources(bool mix) override { m_calls->push_back(mix ? "swap mix" : "swap cut"); }
  void SwapChannels() override {}
  void SwapSourcesAndChannels() override {}
  std::string GetOutputLabel(int) override { return {}; }
  int ProgramSource() const override { return 0; }

private:
  std::vector<std::string>* m_calls;
};

// Start and ClearChain are recorded in the order they come; the other calls merely report success,
// so a replay is not held up.
class RecordedAnimation : public IBoardFieldAnimation {
public:
  explicit RecordedAnimation(std::vector<std::string>* calls) : m_calls(calls) {}
  bool Create(int, int, void*) override { return true; }
  bool AddField(int, const BoardFieldPair*, CGL*, bool) override { return true; }
  bool Start(CGL*) override {
    m_calls->push_back("start");
    return true;
  }
  bool WaitUntilDone(unsigned) override { return true; }
  void ClearChain(int handle) override { m_calls->push_back("clear " + std::to_string(handle)); }

private:
  std::vector<std::string>* m_calls;
};

class ObelChannelTest : public kesto::testing::EglTest {
protected:
  void SetUp() override {
    EglTest::SetUp();
    GL(kQuonDevice)->LoadFunctionTable();
    ASSERT_TRUE(static_cast<CQuonGL*>(GL(kQuonDevice))->Present()) << "the emulated board libraries were not loaded";
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kesto-obelXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    previousPattern = gl::BoardDevicePattern();
    // The %d stands for the device number, so the file obel0 written next is what makes device 0
    // exist for InitBoard.
    gl::SetBoardDevicePattern((folder / "obel%d").string());
    std::ofstream(folder / "obel0") << "board";
    // The mixer factory and the context maker are set before InitBoard, which creates the board
    // context that uses them.
    gl::SetBoardMixerFactory([this](CQuonGLContext*) { return std::make_unique<RecordedMixer>(&calls); });
    ChannelServices::SetBoardContextMaker(&maker);
    channel = std::make_unique<CFrameBuffer>(&manager);
    const int32_t devices[] = {0};
    ASSERT_TRUE(channel->InitBoard(1, devices, false));
    ASSERT_TRUE(channel->HasBoardContext());
  }
  // The channel goes first, while the maker, the factory and the device file are still in place.
  // The global settings are then put back for other tests, and the window device is selected again
  // before the base fixture closes GL.
  void TearDown() override {
    channel.reset();
    ChannelServices::SetBoardContextMaker(nullptr);
    gl::SetBoardMixerFactory({});
    gl::SetBoardDevicePattern(previousPattern);
    std::filesystem::remove_all(folder);
    GL(kWindowDevice);
    EglTest::TearDown();
  }
  std::filesystem::path folder;
  std::string previousPattern;
  CQuonBoardContextMaker maker;
  FakeManager manager;
  // One list for mixer and animation, so the order between them shows. It is declared before the
  // channel, whose mixer keeps a pointer to it.
  std::vector<std::string> calls;
  std::unique_ptr<CFrameBuffer> channel;
};

// The buffer index goes 1, 2, 1 whatever the argument; the argument decides how the mixer swaps,
// -1 giving a cut and 0 a mix.
TEST_F(ObelChannelTest, SwappingCutsToTheOtherBufferEachTime) {
  EXPECT_EQ(channel->GetContextBufferIndex(), 1);
  EXPECT_TRUE(channel->SwapOutputBuffers(-1));
  EXPECT_EQ(channel->GetContextBufferIndex(), 2);
  EXPECT_TRUE(channel->SwapOutputBuffers(0));
  EXPECT_EQ(channel->GetContextBufferIndex(), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"swap cut", "swap mix"}));
}

TEST_F(ObelChannelTest, ReplayRestartsTheBoardAnimationOnlyWhenThereIsOne) {
  EXPECT_FALSE(channel->ReplayBoardAnimation());
  channel->SetBoardAnimation(std::make_unique<RecordedAnimation>(&calls));
  EXPECT_TRUE(channel->ReplayBoardAnimation());
  // The old chain is cleared before the animation starts again. Nothing is recorded for the first
  // call, which had no animation to replay.
  EXPECT_EQ(calls, (std::vector<std::string>{"clear -1", "start"}));
}

// The same node is used for both halves: without keys the cue returns true and makes no worker,
// and with keys on frames 0 and 9 it starts one.
TEST_F(ObelChannelTest, AnAnimatedSceneStartsTheCueWorkerAndAStaticOneDoesNot) {
  PutQuadScene(*channel, 0xFFFFFF, "still");
  channel->SetEndFrame(10);
  EXPECT_TRUE(channel->CueOrPlay(false, -1, -1));
  EXPECT_EQ(channel->GetCueWorker(), nullptr);

  CSceneGraph* graph = channel->GetSceneGraph();
  CNode* node = graph->FindNodeByName("still");
  node->GetAnimation()->SetDuration(10);
  node->SetKey(0, 0, 0.0, 0, true);
  node->SetKey(0, 9, 1.0, 0, true);
  EXPECT_TRUE(channel->CueOrPlay(false, -1, 3));
  ASSERT_NE(channel->GetCueWorker(), nullptr);
  EXPECT_EQ(channel->GetCueWorker()->GetStartValue(), 3);
  ASSERT_TRUE(WaitUntil([&] { return channel->GetCueWorker()->GetJobsDone() == 1; }));
  EXPECT_EQ(channel->GetCueWorker()->GetResult(), 0);  // the base board plays nothing itself
}

}  // namespace board_testing
}  // namespace kesto::channel_testing
