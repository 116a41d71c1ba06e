// The transport: its command queue consumed frame by frame, its timer, the frame announcements and
// the frames it posts to the transport bar.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChannelFakes.h"
#include "platform/MessageHub.h"
#include "platform/Sync.h"
#include "playout/FrameBuffer.h"
#include "playout/TransportMgr.h"

namespace kesto::channel_testing {
namespace {

// A canvas view that only owns the "Render Timer" event.
class TimerOnlyView : public IChannelView {
public:
  TimerOnlyView() : timer(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
  ~TimerOnlyView() override { CloseHandle(timer); }
  bool IsCanvasView() const override { return true; }
  CGLContext* GetContext() override { return nullptr; }
  bool MakeContextCurrent(bool) override { return false; }
  RECT ClientRect() const override { return {0, 0, 0, 0}; }
  HANDLE GetRenderTimerEvent() const override { return timer; }
  HANDLE timer;
};

// A channel numbered 3 and current on a manager with a canvas view, and a bar on a queue hub.
class TransportFixture : public ::testing::Test {
protected:
  void SetUp() override {
    manager.canvas = &view;
    manager.highest = 2;
    channel = std::make_unique<CFrameBuffer>(&manager);
    manager.current = 3;
    SetMessageHub(&hub);
    bar = hub.AddReceiver("transport bar");
    hub.SetHandler(bar, kMsgTransportFrame, [this](Message& m) {
      barFrames.push_back(int32_t(m.lParam));
      return LRESULT(1);
    });
    SetTransportBar(bar);
  }
  void TearDown() override {
    SetTransportBar(0);
    channel.reset();
    hub.Shutdown();
    SetMessageHub(nullptr);
  }
  std::vector<int32_t> PostedFrames() {
    hub.PumpMessages();
    return barFrames;
  }

  TimerOnlyView view;
  FakeManager manager;
  std::unique_ptr<CFrameBuffer> channel;
  QueueMessageHub hub{QueueMessageHub::Mode::CallerPumps};
  ReceiverId bar = 0;
  std::vector<int32_t> barFrames;
};

// A transport whose timer runs (on the render event, so that Step consumes commands) without ticks
// that step on their own: the period is far longer than any test.
void StartIdle(CTransportMgr& transport, HANDLE event) {
  transport.SetRenderEvent(event);
  ASSERT_TRUE(transport.Start(600000, 0, false));
}

TEST_F(TransportFixture, ConstructionNamesTheNextFrameEventAndStartsEmpty) {
  CTransportMgr transport(channel.get());
  HANDLE named = OpenEventA(SYNCHRONIZE, FALSE, "FB3 Next Frame");
  ASSERT_NE(named, nullptr);
  CloseHandle(named);
  EXPECT_EQ(transport.GetFrame(), 0);
  EXPECT_EQ(transport.GetDelay(), 0);
  EXPECT_EQ(transport.GetLastFrame(), -1);
  EXPECT_FALSE(transport.TimerRunning());
  EXPECT_EQ(transport.WaitNextFrame(5), -1);  // nothing announced: the wait times out
}

TEST_F(TransportFixture, StartWithoutRenderEventFailsAndLeavesNoTimer) {
  CTransportMgr transport(channel.get());
  EXPECT_FALSE(transport.Start(40, 3, true));
  EXPECT_FALSE(transport.TimerRunning());
  EXPECT_EQ(transport.GetDelay(), 3);
  EXPECT_FALSE(transport.WaitRenderTimer(1));
}

struct QueueCase {
  std::string name;
  std::vector<TransportCmd> queued;
  int32_t startFrame;
  int32_t steps;                 // Step calls made
  int32_t frameAfter;            // the transport's frame afterwards
  int32_t delayAfter;
  size_t left;                   // commands still queued
  std::vector<std::string> statuses;  // the status changes the channel reported
};

class TransportQueue : public TransportFixture, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(TransportQueue, StepConsumesTheCommandOfTheFrame) {
  const QueueCase& c = GetParam();
  EventsGuard reported;
  CTransportMgr transport(channel.get());
  StartIdle(transport, view.timer);
  for (const TransportCmd& cmd : c.queued) {
    if (cmd.kind == kTransportPause) transport.QueuePause(cmd.frame, cmd.value);
    else transport.QueueGoTo(cmd.frame, cmd.value);
  }
  transport.SetFrameTarget(c.startFrame);
  for (int32_t i = 0; i < c.steps; ++i) transport.Step();
  EXPECT_EQ(transport.GetFrame(), c.frameAfter);
  EXPECT_EQ(transport.GetDelay(), c.delayAfter);
  EXPECT_EQ(transport.Commands()->Count(), c.left);
  std::vector<std::string> statuses;
  for (const auto& [kind, text] : reported.events.statuses) statuses.push_back(text);
  EXPECT_EQ(statuses, c.statuses);
  transport.Reset();
  EXPECT_EQ(transport.Commands()->Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransportQueue,
    ::testing::Values(
        // A go-to for a frame the transport never reaches stays queued until Reset.
        QueueCase{"UnreachedGoToStays", {{50, kTransportGoTo, 0}}, 10, 3, 10, 0, 1, {}},
        QueueCase{"GoToJumps", {{10, kTransportGoTo, 40}}, 10, 1, 40, 0, 0, {}},
        // Commands queued out of frame order are still found at their frame.
        QueueCase{"OutOfOrderIsFound", {{20, kTransportGoTo, 0}, {10, kTransportGoTo, 70}}, 10, 1, 70, 0, 1, {}},
        QueueCase{"PauseShowsDelay", {{10, kTransportPause, 4}}, 10, 1, 10, 4, 0, {"FB3 Paused for Delay"}},
        // A pause of -1 waits without changing the status text.
        QueueCase{"SilentPause", {{10, kTransportPause, -1}}, 10, 3, 10, -1, 0, {}},
        // The countdown runs out and clears the status text.
        QueueCase{"PauseRunsOut", {{10, kTransportPause, 2}}, 10, 3, 10, 0, 0, {"FB3 Paused for Delay", "FB3 Resumed"}},
        // Two commands of one frame: the first queued goes first.
        QueueCase{"SameFrameInQueueOrder", {{10, kTransportGoTo, 30}, {10, kTransportGoTo, 90}}, 10, 1, 30, 0, 1, {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(TransportFixture, StepWithoutTimerConsumesNothingAndTransportStepAnswersFalse) {
  CTransportMgr transport(channel.get());
  transport.QueueGoTo(0, 25);
  transport.Step();
  EXPECT_EQ(transport.GetFrame(), 0);
  EXPECT_EQ(transport.Commands()->Count(), 1u);
  EXPECT_FALSE(channel->TransportStep());
  EXPECT_FALSE(channel->TransportPause(0, 5));
  EXPECT_FALSE(channel->TransportClearPause());
}

TEST_F(TransportFixture, GoToAnnouncesTheOldFrameAndPostsBothToTheCurrentChannelsBar) {
  CTransportMgr transport(channel.get());
  StartIdle(transport, view.timer);
  transport.SetFrameTarget(5);
  transport.QueueGoTo(5, 60);
  EXPECT_TRUE(transport.Step());
  EXPECT_EQ(transport.WaitNextFrame(100), 5);
  EXPECT_EQ(PostedFrames(), (std::vector<int32_t>{5, 60}));
  manager.current = 1;  // another channel is current: nothing goes to the bar
  EXPECT_FALSE(transport.Step());
  EXPECT_EQ(PostedFrames(), (std::vector<int32_t>{5, 60}));
}

TEST_F(TransportFixture, TimerTicksSetTheRenderEventAndStopPulsesTheWaiters) {
  CTransportMgr transport(channel.get());
  transport.SetRenderEvent(view.timer);
  ASSERT_TRUE(transport.Start(5, 0, false));
  EXPECT_TRUE(transport.WaitRenderTimer(2000));
  EXPECT_TRUE(transport.WaitRenderTimer(2000));
  EXPECT_TRUE(transport.StopTimer());
  EXPECT_FALSE(transport.TimerRunning());
  EXPECT_EQ(transport.GetRenderEvent(), nullptr);
}

TEST_F(TransportFixture, ChannelTransportRunsTheCallbackWhilePlaying) {
  ChannelServices::SetTransportMaker(MakeChannelTransport);
  channel = std::make_unique<CFrameBuffer>(&manager);
  ChannelServices::SetTransportMaker(nullptr);
  ASSERT_NE(channel->GetTransport(), nullptr);
  channel->SetPlaying(true);
  ASSERT_TRUE(channel->TransportStart(0));
  // Each tick steps the transport; the frame is announced once.
  channel->GetTransport()->SetFrameTarget(12);
  EXPECT_EQ(channel->GetTransport()->WaitFrame(2000), 12);
  EXPECT_TRUE(channel->TransportPause(12, 3));
  EXPECT_TRUE(channel->TransportStop());
  EXPECT_FALSE(channel->GetTransport()->IsRunning());
  channel->SetPlaying(false);
  EXPECT_TRUE(channel->TransportGoTo(44));
  EXPECT_EQ(channel->GetTransportFrame(), 44);
}

}  // namespace
}  // namespace kesto::channel_testing
