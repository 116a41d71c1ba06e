// Synchronised play of memory channels over headless GL: the channels cue, meet at the gate and start
// together; a refusing channel or one that never cues stops the group; Stop, the pre-roll sleeps on an
// injected clock, the mixer switching order and the layering order of CSyncXfer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "devices/mixers/SyncPlay.h"
#include "platform/InputState.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"
#include "platform/testing/WaitUntil.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "playout/FBPlayThread.h"
#include "playout/FrameBufferMemory.h"
#include "scene/SceneGraph.h"
#include "playout/tests/ChannelFakes.h"
#include "playout/tests/FrameConsumer.h"
#include "scene/NodeAnimation.h"

namespace kesto::channel_testing {
namespace {

using kesto::testing::WaitUntil;
constexpr int32_t kProgressiveFormat = 0x20;
constexpr int32_t kFrames = 6;

// A channel whose cue is taken but never reaches the gate.
class NeverCuedChannel : public CFrameBufferMemory {
public:
  using CFrameBufferMemory::CFrameBufferMemory;
  bool CueOrPlay(bool, int32_t, int32_t) override { return true; }
};

// A channel that remembers being told to abort: its play thread clears the flag itself when it wakes.
class AbortRecordingChannel : public CFrameBufferMemory {
public:
  using CFrameBufferMemory::CFrameBufferMemory;
  void SetAbort(bool on) override {
    if (on) told.store(true);
    CFrameBufferMemory::SetAbort(on);
  }
  std::atomic<bool> told{false};
};

// The operator's answer to "Animation Ready. Continue?", with what the channels had shown by then.
class GatePrompt : public Prompt {
public:
  int Ask(const std::string& text, const std::string& caption, unsigned) override {
    std::lock_guard lock(m_lock);
    asked.push_back(text + "|" + caption);
    if (onAsk) onAsk();
    return answer;
  }
  std::vector<std::string> Asked() {
    std::lock_guard lock(m_lock);
    return asked;
  }
  std::function<void()> onAsk;
  int answer = IDOK;

private:
  std::mutex m_lock;
  std::vector<std::string> asked;
};

class SyncPlayTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(DiscoverGL());
    SetPrompt(&prompt);
    manager.current = 1;
  }
  void TearDown() override {
    play.reset();
    for (auto& consumer : consumers) consumer->Stop();
    channels.clear();
    ReleaseContexts();
    views.clear();
    SetPrompt(nullptr);
  }
  // An animated channel with its own view and a consumer; `init` false leaves it without its frame
  // source, so it refuses its cue.
  template <class Channel = CFrameBufferMemory>
  CFrameBufferMemory* AddChannel(bool init = true) {
    views.push_back(std::make_unique<FakeCanvasView>(64, 64));
    // The first view is the canvas whose window the off-screen contexts are made for.
    if (!manager.canvas) manager.canvas = views.front().get();
    // Each channel is numbered at birth, so its named events are its own.
    manager.highest = int32_t(channels.size());
    auto channel = std::make_unique<Channel>(&manager, 8);
    channel->AttachView(views.back().get());
    EXPECT_TRUE(channel->SetVideoFormat(kProgressiveFormat));
    if (init) EXPECT_TRUE(channel->InitBoard(0, nullptr, false));
    // No off-screen context is made here: the channels that start together make theirs on their own
    // play threads at the same moment, as they do on air.
    PutQuadScene(*channel, 0xFF0000, "moving", -1, -1, 0, 1);
    CNode* node = channel->GetSceneGraph()->FindNodeByName("moving");
    node->GetAnimation()->SetDuration(kFrames);
    node->SetKey(0, 0, 0.0, 0, true);
    node->SetKey(0, kFrames - 1, 1.0, 0, true);
    channel->SetEndFrame(kFrames - 1);
    channel->SetCurrentFrame(0, false);
    consumers.push_back(std::make_unique<kesto::testing::FrameConsumer>());
    if (init) consumers.back()->Start(channel.get());
    channels.push_back(std::move(channel));
    return channels.back().get();
  }
  void Instrument(CSyncPlay& group) {
    group.SetSleep([this](DWORD ms) {
      std::lock_guard lock(m_lock);
      sleeps.push_back(ms);
    });
    group.SetMixerSwitch([this](CFrameBuffer& channel, int32_t input, bool commit) {
      std::lock_guard lock(m_lock);
      switches.push_back({channel.GetNumber(), input, commit});
      return true;
    });
  }
  ::testing::AssertionResult AllPlayed(const std::vector<CFrameBufferMemory*>& list) {
    const bool played = WaitUntil([&] {
      for (CFrameBufferMemory* channel : list)
        if (channel->GetRenderedCount() < kFrames || channel->IsPlaying()) return false;
      return true;
    });
    if (played) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    for (CFrameBufferMemory* channel : list)
      failure << "FB" << channel->GetNumber() << " rendered " << channel->GetRenderedCount() << " playing "
              << channel->IsPlaying() << " aborted " << channel->IsAborted() << "; ";
    return failure;
  }
  struct Switch {
    int32_t channel, input;
    bool commit;
    bool operator==(const Switch&) const = default;
  };

  FakeManager manager;
  GatePrompt prompt;
  std::vector<std::unique_ptr<FakeCanvasView>> views;
  std::vector<std::unique_ptr<CFrameBufferMemory>> channels;
  std::vector<std::unique_ptr<kesto::testing::FrameConsumer>> consumers;
  std::shared_ptr<CSyncPlay> play;
  std::mutex m_lock;
  std::vector<DWORD> sleeps;
  std::vector<Switch> switches;
};

TEST_F(SyncPlayTest, TwoChannelsAreHeldAtTheGateUntilTheCommonStart) {
  CFrameBufferMemory* a = AddChannel();
  CFrameBufferMemory* b = AddChannel();
  play = CSyncPlay::Create(std::vector<CSyncData>{{a, 1, 0}, {b, 2, 0}}, nullptr, true);
  Instrument(*play);
  std::vector<int32_t> shownAtPrompt;
  bool readyAtPrompt = false;
  prompt.onAsk = [&] {
    shownAtPrompt = {a->GetRenderedCount(), b->GetRenderedCount()};
    readyAtPrompt = WaitForSingleObject(play->ReadyEvent(), 0) == WAIT_OBJECT_0;
  };
  play->SetPrompt(true);
  ASSERT_TRUE(play->Start());
  EXPECT_EQ(a->GetSyncPlay().get(), play.get());
  ASSERT_TRUE(AllPlayed({a, b}));
  ASSERT_EQ(prompt.Asked(), std::vector<std::string>{"Animation Ready. Continue?|Kesto"});
  // Both channels were cued and waiting, neither had shown a frame before the start.
  EXPECT_EQ(shownAtPrompt, (std::vector<int32_t>{0, 0}));
  EXPECT_TRUE(readyAtPrompt);
  EXPECT_TRUE(WaitUntil([&] { return play->RefCount() == 0; }));
  EXPECT_EQ(a->GetSyncPlay(), nullptr);
  std::lock_guard lock(m_lock);
  EXPECT_EQ(switches, (std::vector<Switch>{{1, 1, false}, {2, 2, true}}));
  const DWORD period = DWORD(1000.0f / a->GetFrameRate());
  EXPECT_EQ(sleeps, std::vector<DWORD>(7, period));
}

TEST_F(SyncPlayTest, FiveChannelsWithTheFourthMissing) {
  std::vector<CSyncData> elements;
  for (int i = 1; i <= 5; ++i) elements.push_back({i == 4 ? nullptr : AddChannel(), i % 4 + 1, 0});
  HANDLE completion = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  play = CSyncPlay::Create(elements, completion, true);
  Instrument(*play);
  ASSERT_TRUE(play->Start());
  std::vector<CFrameBufferMemory*> started(channels.size());
  for (size_t i = 0; i < channels.size(); ++i) started[i] = channels[i].get();
  ASSERT_TRUE(AllPlayed(started));
  EXPECT_EQ(WaitForSingleObject(completion, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(play->RefCount(), 0);
  EXPECT_TRUE(WaitUntil([&] { return play->IsStarted() == false; }));
  {
    std::lock_guard lock(m_lock);
    // Element 5 is the last one even though element 4 is empty: only it commits.
    EXPECT_EQ(switches, (std::vector<Switch>{{1, 2, false}, {2, 3, false}, {3, 4, false}, {4, 2, true}}));
  }
  play.reset();
  CloseHandle(completion);
}

TEST_F(SyncPlayTest, AChannelRefusingItsCueStopsTheGroup) {
  auto* a = static_cast<AbortRecordingChannel*>(AddChannel<AbortRecordingChannel>());
  CFrameBufferMemory* refusing = AddChannel(false);
  CFrameBufferMemory* after = AddChannel();
  play = CSyncPlay::Create(std::vector<CFrameBuffer*>{a, refusing, after}, nullptr, true);
  Instrument(*play);
  EXPECT_FALSE(play->Start());
  EXPECT_TRUE(play->IsStopped());
  EXPECT_EQ(WaitForSingleObject(play->StopEvent(), 0), WAIT_OBJECT_0);
  EXPECT_TRUE(a->told.load()) << "the channel cued before the refusing one is aborted";
  // The elements after the refusing one are neither attached nor started.
  EXPECT_EQ(after->GetSyncPlay(), nullptr);
  EXPECT_EQ(refusing->GetSyncPlay(), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return a->GetSyncPlay() == nullptr && !a->IsCueing(); }));
  EXPECT_EQ(a->GetRenderedCount(), 0);
  EXPECT_EQ(after->GetRenderedCount(), 0);
  EXPECT_EQ(play->RefCount(), 0);
  EXPECT_TRUE(switches.empty());
}

TEST_F(SyncPlayTest, StopWithoutTimeOutSignalsAndAbortsButDoesNotWait) {
  CFrameBufferMemory* a = AddChannel();
  CFrameBufferMemory* b = AddChannel();
  play = CSyncPlay::Create(std::vector<CFrameBuffer*>{a, b}, nullptr, false);
  Instrument(*play);
  ASSERT_TRUE(play->Start());
  ASSERT_TRUE(play->WaitForReady(20000, false));
  EXPECT_TRUE(play->Stop(0));
  EXPECT_TRUE(play->IsStopped());
  EXPECT_TRUE(a->IsAborted() && b->IsAborted());
  // The caller's gate finds Stop instead of its units and gives no start.
  EXPECT_FALSE(play->Go(20000));
  EXPECT_TRUE(play->WaitForChannels(20000));
  EXPECT_TRUE(WaitUntil([&] { return play->RefCount() == 0; }));
  EXPECT_EQ(a->GetRenderedCount() + b->GetRenderedCount(), 0);
  EXPECT_TRUE(switches.empty());
}

TEST_F(SyncPlayTest, TheCallersGateStartsTheGroup) {
  CFrameBufferMemory* a = AddChannel();
  CFrameBufferMemory* b = AddChannel();
  play = CSyncPlay::Create(std::vector<CSyncData>{{a, 3, 0}, {b, 4, 0}}, nullptr, false);
  Instrument(*play);
  ASSERT_TRUE(play->Start());
  ASSERT_TRUE(play->Go(20000));
  EXPECT_TRUE(play->IsPlaying());
  ASSERT_TRUE(AllPlayed({a, b}));
  EXPECT_TRUE(play->WaitForChannels(20000));
}

TEST_F(SyncPlayTest, AChannelThatNeverCuesEndsTheGateAfterItsBound) {
  CFrameBufferMemory* a = AddChannel();
  CFrameBufferMemory* never = AddChannel<NeverCuedChannel>();
  play = CSyncPlay::Create(std::vector<CFrameBuffer*>{a, never}, nullptr, true);
  Instrument(*play);
  play->SetGateTimeout(100);
  ASSERT_TRUE(play->Start());
  // The group stops by itself; the cued channel leaves the gate without a frame.
  ASSERT_TRUE(WaitUntil([&] { return play->IsStopped(); }));
  EXPECT_TRUE(WaitUntil([&] { return a->GetSyncPlay() == nullptr && !a->IsPlaying(); }));
  EXPECT_EQ(a->GetRenderedCount(), 0);
  EXPECT_FALSE(play->IsPlaying());
  // Ready was never set; a wait for it meets the Stop and tells the operator.
  EXPECT_FALSE(play->WaitForReady(20000, false));
  never->AttachSyncPlay(nullptr);
}

TEST_F(SyncPlayTest, WaitForReadyReportsAStop) {
  CFrameBufferMemory* never = AddChannel<NeverCuedChannel>();
  play = CSyncPlay::Create(std::vector<CFrameBuffer*>{never}, nullptr, false);
  ASSERT_TRUE(play->Start());
  play->Stop(0);
  EXPECT_FALSE(play->WaitForReady(20000, false));
  EXPECT_EQ(prompt.Asked(), std::vector<std::string>{"Animation did not build|Wait For Ready"});
  never->AttachSyncPlay(nullptr);
}

TEST_F(SyncPlayTest, EscapeWhileTheInterfaceWaitsStopsTheGroup) {
  CFrameBufferMemory* a = AddChannel();
  CFrameBufferMemory* b = AddChannel();
  play = CSyncPlay::Create(std::vector<CFrameBuffer*>{a, b}, nullptr, false);
  Instrument(*play);
  ASSERT_TRUE(play->Start());
  ASSERT_TRUE(play->WaitForReady(20000, false));
  // This thread is the interface's: the wait dispatches its messages and watches Escape.
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  const ReceiverId receiver = hub.AddReceiver("panel");
  bool dispatched = false;
  hub.SetHandler(receiver, 1234, [&](Message&) {
    dispatched = true;
    return LRESULT(0);
  });
  hub.Post(receiver, 1234, 0, 0);
  FixedInputState keys;
  keys.SetKeyDown(VK_ESCAPE, true);
  SetInputState(&keys);
  const bool ended = play->WaitForChannels(20000);
  SetInputState(nullptr);
  SetMessageHub(nullptr);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(dispatched);
  EXPECT_TRUE(play->IsStopped());
  EXPECT_TRUE(a->IsAborted() || !a->IsPlaying());
  EXPECT_EQ(a->GetRenderedCount() + b->GetRenderedCount(), 0);
  EXPECT_FALSE(play->Go(20000)) << "a stopped group gives no start";
}

TEST_F(SyncPlayTest, ZeroChannelsStartNothing) {
  play = CSyncPlay::Create(std::vector<CFrameBuffer*>{}, nullptr, true);
  EXPECT_FALSE(play->Start());
  EXPECT_EQ(CreateSyncPlay({}, 0, true), nullptr);
}

struct PreRollCase {
  int32_t preRoll;
  size_t sleeps;
};

class SyncPreRoll : public SyncPlayTest, public ::testing::WithParamInterface<PreRollCase> {};

TEST_P(SyncPreRoll, SleepsPreRollPlusFourFramePeriodsBeforeTheFirstSwitch) {
  manager.rate = 25.0f;
  CFrameBufferMemory* a = AddChannel(false);
  play = CSyncPlay::Create(std::vector<CSyncData>{{nullptr, 1, 0}, {a, 2, 0}}, nullptr, false);
  Instrument(*play);
  play->SetPreRollFrames(GetParam().preRoll);
  play->TriggerChannels();
  const DWORD period = DWORD(1000.0f / a->GetFrameRate());
  EXPECT_EQ(sleeps, std::vector<DWORD>(GetParam().sleeps, period));
  EXPECT_EQ(switches, (std::vector<Switch>{{1, 2, true}}));
}

INSTANTIATE_TEST_SUITE_P(Counts, SyncPreRoll, ::testing::Values(PreRollCase{3, 7}, PreRollCase{1, 5}, PreRollCase{0, 4}));

TEST_F(SyncPlayTest, EveryPlayHasItsOwnObjects) {
  auto first = CSyncPlay::Create(std::vector<CFrameBuffer*>{nullptr}, nullptr, false);
  auto second = CSyncPlay::Create(std::vector<CFrameBuffer*>{nullptr}, nullptr, false);
  EXPECT_NE(first->Id(), second->Id());
  SetEvent(first->StopEvent());
  EXPECT_EQ(WaitForSingleObject(second->StopEvent(), 0), WAIT_TIMEOUT);
}

struct XferCase {
  const char* name;
  std::vector<int32_t> inputs;
  bool alpha;
  std::vector<int32_t> order;  // indexes of the given elements; -1 an empty place
};

class SyncXferOrder : public SyncPlayTest, public ::testing::WithParamInterface<XferCase> {};

TEST_P(SyncXferOrder, OrdersByMixerInput) {
  const XferCase& c = GetParam();
  std::vector<CSyncXferData> elements;
  for (int32_t input : c.inputs) elements.emplace_back(AddChannel(false), input, 0);
  CSyncXfer xfer(elements, CSyncXfer::Canvas{[&] { return c.alpha; }, {}});
  std::vector<int32_t> order;
  for (const CSyncXferData& element : xfer.Ordered()) {
    int32_t index = -1;
    for (size_t i = 0; i < elements.size(); ++i)
      if (element.channel && element.channel == elements[i].channel) index = int32_t(i);
    order.push_back(index);
  }
  EXPECT_EQ(order, c.order);
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncXferOrder,
                         ::testing::Values(XferCase{"AlphaAscending", {2, 1}, true, {1, 0}},
                                           XferCase{"NoAlphaDescending", {2, 1}, false, {0, 1}},
                                           XferCase{"SameInputFirstOnly", {1, 1}, true, {0, -1}},
                                           XferCase{"ThreeInputs", {3, 1, 2}, false, {0, 2, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SyncXferFlags, LayersLaterChannelsOverEarlierOnes) {
  EXPECT_EQ(CSyncXfer::DrawFlags(0, 1), 12);
  EXPECT_EQ(CSyncXfer::DrawFlags(0, 3), 14);
  EXPECT_EQ(CSyncXfer::DrawFlags(1, 3), 13);
  EXPECT_EQ(CSyncXfer::DrawFlags(2, 3), 13);
}

}  // namespace
}  // namespace kesto::channel_testing
