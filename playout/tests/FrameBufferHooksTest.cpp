// What a channel asks of the services around it: clock commands, the transport following the frame,
// board initialisation with device take-over, and the saved-context stack.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChannelFakes.h"
#include "platform/Prompt.h"
#include "playout/FrameBuffer.h"

namespace kesto::channel_testing {
namespace {

// Writes each call as a word into a log the test owns, with the flag folded into the word, so that
// one comparison checks both the order and the arguments. The log must outlive the channel that
// owns this object.
class FakeClocks : public IClockManager {
public:
  explicit FakeClocks(std::vector<std::string>* log) : log(log) {}
  void RegisterChannel(CFrameBuffer*) override { log->push_back("register"); }
  void DetachChannel(CFrameBuffer*) override { log->push_back("detach"); }
  bool Wake() override {
    log->push_back("wake");
    return true;
  }
  void Lock(bool stop) override { log->push_back(stop ? "lock+stop" : "lock"); }
  void Unlock(bool wake) override { log->push_back(wake ? "unlock+wake" : "unlock"); }
  void SetHold(bool on) override { log->push_back(on ? "hold" : "unhold"); }
  void RefreshDialog(bool rebuild) override { log->push_back(rebuild ? "rebuild" : "refresh"); }
  std::vector<std::string>* log;
};

// A command list without its closing zero, and the clock manager calls it must lead to.
struct ClockCase {
  std::vector<int32_t> commands;
  std::vector<std::string> calls;
};

class ClockCommands : public ::testing::TestWithParam<ClockCase> {};

// Runs the same list twice. Without a clock manager the channel refuses it, and with one attached
// it carries it out. The log is declared before the channel, so it is still there when the channel
// and its clock manager are destroyed.
TEST_P(ClockCommands, RunInOrder) {
  std::vector<std::string> log;
  std::unique_ptr<CFrameBuffer> channel = CFrameBuffer::CreateObject();
  std::vector<int32_t> commands = GetParam().commands;
  // The command list is passed as a bare pointer, so a zero has to mark its end.
  commands.push_back(0);
  EXPECT_FALSE(channel->ClockCommand(commands.data()));
  channel->AttachClockManager(std::make_unique<FakeClocks>(&log));
  // Drops whatever attaching the manager logged, leaving just the calls made by the commands.
  log.clear();
  EXPECT_TRUE(channel->ClockCommand(commands.data()));
  EXPECT_EQ(log, GetParam().calls);
}

// In the second list, 4 makes no call itself but turns the first lock into a stopping one, and the
// unlock that matches it wakes the clocks. A 2 with no lock before it does nothing, and 99 is
// skipped. A refresh (32) outside a lock is wrapped in its own, while a rebuild (64) inside one
// adds none.
INSTANTIATE_TEST_SUITE_P(
    Lists, ClockCommands,
    ::testing::Values(ClockCase{{1, 2}, {"lock", "unlock"}},
                      ClockCase{{4, 1, 1, 2, 2}, {"lock+stop", "lock", "unlock", "unlock+wake"}},
                      ClockCase{{2}, {}}, ClockCase{{8, 16, 99}, {"hold", "unhold"}},
                      ClockCase{{32}, {"lock", "refresh", "unlock"}},
                      ClockCase{{1, 64, 2}, {"lock", "rebuild", "unlock"}}));

// Records what the channel asks of its transport. Both GetFrameTarget and WaitFrame answer with
// the last target set, so the channel's frame queries can be checked without a running thread.
class FakeTransport : public IChannelTransport {
public:
  void QueueGoTo(int32_t from, int32_t to) override { goTos.push_back({from, to}); }
  void SetFrameTarget(int32_t frame) override { target = frame; }
  int32_t GetFrameTarget() const override { return target; }
  bool IsRunning() const override { return running; }
  void Signal() override { ++signals; }
  void PostFrameToBar(int32_t frame) override { barFrames.push_back(frame); }
  int32_t WaitFrame(DWORD) override { return target; }
  std::vector<std::pair<int32_t, int32_t>> goTos;
  std::vector<int32_t> barFrames;
  int32_t target = 0;
  bool running = false;
  int signals = 0;
};

// Points at the transport made last. The channel owns it, so this may be used only while that
// channel lives.
FakeTransport* g_transport = nullptr;

// Installs the fake's maker for the life of the guard. It has to exist before the channel is
// created, because creating the channel is what calls the maker and fills g_transport.
struct TransportGuard {
  TransportGuard() {
    ChannelServices::SetTransportMaker([](CFrameBuffer*) -> std::unique_ptr<IChannelTransport> {
      auto transport = std::make_unique<FakeTransport>();
      g_transport = transport.get();
      return transport;
    });
  }
  ~TransportGuard() {
    ChannelServices::SetTransportMaker(nullptr);
    g_transport = nullptr;
  }
};

// Counts as a canvas view but has no context to offer, so making it current fails.
class CanvasOnlyView : public IChannelView {
public:
  bool IsCanvasView() const override { return true; }
  CGLContext* GetContext() override { return nullptr; }
  bool MakeContextCurrent(bool) override { return false; }
  RECT ClientRect() const override { return {}; }
};

TEST(ChannelTransport, FollowsTheFrameInFieldModeTwoAndSignalsWhilePlaying) {
  TransportGuard guard;
  CanvasOnlyView view;  // outlives the channel, which lets go of its view when it goes
  std::unique_ptr<CFrameBuffer> channel = CFrameBuffer::CreateObject();
  ASSERT_NE(g_transport, nullptr);
  channel->AttachView(&view);
  channel->SetCurrentFrame(5, false);
  EXPECT_TRUE(g_transport->goTos.empty());  // not following
  channel->SetTransportFollow(true);
  channel->SetFieldMode(2);
  channel->SetCurrentFrame(9, false);
  // The step runs from the frame set before to the new one. Frame 5 is the start although it was
  // set while the transport was not yet following.
  EXPECT_EQ(g_transport->goTos, (std::vector<std::pair<int32_t, int32_t>>{{5, 9}}));
  channel->SetPlaying(true);
  // While playing, the frame becomes the transport's target and is signalled once. The bar
  // receives 11 alone, so the earlier frames 5 and 9 were not posted to it.
  channel->SetCurrentFrame(11, true);
  EXPECT_EQ(g_transport->target, 11);
  EXPECT_EQ(g_transport->signals, 1);
  EXPECT_EQ(g_transport->barFrames, std::vector<int32_t>{11});
  EXPECT_EQ(channel->GetTransportFrame(), 11);
  EXPECT_EQ(channel->WaitTransportFrame(0), 11);
}

class ProbingManager : public FakeManager {
public:
  // A stuck device answers 1 however often it is released, a released one answers 0, and others
  // answer from the table. The table has eight entries, so device numbers must stay within 0 to 7.
  int32_t ProbeDevice(int32_t device) override {
    probes.push_back(device);
    return device == stuck ? 1 : (device == released ? 0 : states[device]);
  }
  void ReleaseDeviceFromHolder(int32_t device) override { releases.push_back(device); }
  int32_t states[8] = {};
  int32_t stuck = -1;
  int32_t released = -1;
  std::vector<int32_t> probes, releases;
};

// Device 1 answers 0 and is left alone. Device 2 answers 1, is released and probed a second time,
// and still answers 1, which gives the probe order 1, 2, 2 and makes the whole call fail.
TEST(BoardInit, TakeOverFailsWhenADeviceStaysInUse) {
  ProbingManager manager;
  manager.stuck = 2;
  CFrameBuffer channel(&manager);
  const int32_t devices[] = {1, 2};
  EXPECT_FALSE(channel.InitBoard(2, devices, true));
  EXPECT_EQ(manager.releases, std::vector<int32_t>{2});
  EXPECT_EQ(manager.probes, (std::vector<int32_t>{1, 2, 2}));
  EXPECT_FALSE(channel.HasBoardContext());
}

TEST(BoardInit, WithoutABoardLayerThereIsNoBoardContext) {
  ProbingManager manager;
  manager.states[3] = 2;  // busy, free once released
  manager.released = -1;
  CFrameBuffer channel(&manager);
  const int32_t devices[] = {3};
  EXPECT_FALSE(channel.InitBoard(1, devices, true));  // the busy device never frees
  EXPECT_FALSE(channel.InitBoard(1, devices, false));  // no board layer registered
  std::string text;
  // The text is filled in even though the call returns false.
  EXPECT_FALSE(channel.GetBoardTypeText(&text));
  EXPECT_EQ(text, "Offline");
  EXPECT_FALSE(channel.UsesObelDevice(3));
}

TEST(ContextStack, KeepRestoresTheContextCurrentBefore) {
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  ASSERT_TRUE(DiscoverGL());
  FakeCanvasView first(32, 32);
  FakeCanvasView canvas(32, 32);
  FakeManager manager;
  CFrameBuffer channel(&manager);
  channel.AttachView(&canvas);
  ASSERT_TRUE(first.MakeContextCurrent(true));
  // The second argument asks for the context current until now to be kept, here the one of the
  // first view.
  ASSERT_TRUE(channel.SetGLContextActive(true, true));
  EXPECT_TRUE(canvas.context->IsCurrent());
  // Giving up the context with keep set brings the first view's context back; the same call
  // without it, below, leaves no context current.
  ASSERT_TRUE(channel.SetGLContextActive(false, true));
  EXPECT_TRUE(first.context->IsCurrent());
  ASSERT_TRUE(channel.SetGLContextActive(false, false));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  ReleaseContexts();
  // The prompt is a local object, so the global pointer to it must be cleared before the test
  // ends.
  SetPrompt(nullptr);
}

}  // namespace
}  // namespace kesto::channel_testing
