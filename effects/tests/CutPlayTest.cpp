// A cut transition played on the memory channel's play thread on headless GL: the scene comes in
// through the channel's cut frame buffer and the transition mixes it frame by frame.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "effects/ChannelCuts.h"
#include "platform/Prompt.h"
#include "platform/testing/WaitUntil.h"
#include "playout/FrameBufferMemory.h"
#include "playout/PlayState.h"
#include "playout/PlayThread.h"
#include "playout/SceneManager.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/SceneServices.h"

namespace kesto::channel_testing {
namespace {

// Both tests that play at this format read rows 240 and 241, which sit close to the middle of its
// 486 lines and fall in different fields.
constexpr int32_t kCutInterlaced = 0x10;  // scan 1 (interlaced), standard 0: 720 x 486
// The sampler uses this as the row stride, so it must match the width of the format above; with
// another width the offsets would land on the wrong pixel.
constexpr int kCutWidth = 720;

// Turns the play-ends event into a flag that Play can poll. The flag is atomic, so the event may
// be raised on another thread than the one that waits.
class CutPlayEnds : public IApplicationEvents {
public:
  void FireKestoEventEx(int32_t event, const Variant&) override {
    if (event == kEventPlayEnds) ended.store(true);
  }
  std::atomic<bool> ended{false};
};

// Takes the queued frames as a board would and keeps the colour of two neighbouring rows (one of each
// field) at the centre.
class CentreSampler {
public:
  // Joins even when nobody called Stop, because destroying a joinable std::thread ends the whole
  // process.
  ~CentreSampler() { Stop(); }
  // The channel pointer is stored before the thread starts, so the loop can read it without a
  // lock. The loop polls for frames, records one sample per frame and hands the frame back.
  void Start(CFrameBufferMemory* channel) {
    m_channel = channel;
    m_thread = std::thread([this] {
      while (m_running.load()) {
        auto slot = m_channel->GetMemorySource()->TakeFrame(false);
        if (!slot) {
          // An empty slot means no frame is ready yet; the short sleep keeps the polling from
          // spinning a core.
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(slot->pixels.data());
        // Four bytes a pixel, with red at byte 0 and green at byte 1. Row 240 gives (240 * 720 +
        // 360) * 4 = 692640, and row 241 lies 2880 bytes further on.
        const auto at = [&](int y) { return bytes + (size_t(y) * kCutWidth + kCutWidth / 2) * 4; };
        {
          std::lock_guard lock(m_lock);
          m_samples.push_back({at(240)[0], at(240)[1], at(241)[1]});
        }
        // The slot goes back after the sample is stored, since bytes points into its pixels and
        // must not be read once the slot has been moved away.
        m_channel->GetMemorySource()->ReturnFrame(std::move(slot));
      }
    });
  }
  // Can be called more than once: after the first join the thread is no longer joinable. The
  // running flag is not raised again, so a sampler that was stopped cannot be restarted.
  void Stop() {
    m_running.store(false);
    if (m_thread.joinable()) m_thread.join();
  }
  struct Sample {
    int red, green, greenNextRow;
  };
  // Returns a copy made under the lock, so a caller can index it freely while the thread may still
  // be adding samples.
  std::vector<Sample> Samples() {
    std::lock_guard lock(m_lock);
    return m_samples;
  }

private:
  // Not owned. The channel has to outlive the thread, which is why TearDown stops the sampler
  // before it resets the channel.
  CFrameBufferMemory* m_channel = nullptr;
  std::atomic<bool> m_running{true};
  std::mutex m_lock;
  std::vector<Sample> m_samples;
  std::thread m_thread;
};

class CutPlayTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    SetApplicationEvents(&events);
    // A failed assertion in SetUp skips the test body but still runs TearDown, which therefore has
    // to cope with a channel that was not made and a sampler that was not started.
    ASSERT_TRUE(DiscoverGL());
    view = std::make_unique<FakeCanvasView>(64, 64);
    manager.canvas = view.get();
    manager.current = 1;
    // The maker is needed just while the channel is constructed, which is when the channel gets
    // its cut transitions. Clearing it afterwards keeps this global setting from reaching channels
    // made by other tests.
    ChannelServices::SetCutTransitionsMaker(MakeChannelCutTransitions);
    channel = std::make_unique<CFrameBufferMemory>(&manager, 40);
    ChannelServices::SetCutTransitionsMaker(nullptr);
    channel->AttachView(view.get());
    ASSERT_TRUE(channel->SetVideoFormat(kCutInterlaced));
    ASSERT_TRUE(channel->InitBoard(0, nullptr, false));
    // Started last, once the format and the board are set up, because the thread asks the channel
    // for frames straight away.
    sampler.Start(channel.get());
  }
  void TearDown() override {
    // The order matters: the sampler thread uses the channel, and the channel was attached to the
    // view, so each goes before what it relies on. The global event and prompt pointers are
    // cleared because they point at members of this fixture.
    sampler.Stop();
    channel.reset();
    ReleaseContexts();
    view.reset();
    SetApplicationEvents(nullptr);
    SetPrompt(nullptr);
  }
  // Moves the channel's canvas scene to the output side as the flags say.
  void ToOutput(uint32_t flags) {
    CSceneElements* scene = channel->GetCanvasSceneManager()->GetCurrentScene();
    // A fatal assertion in a helper returns from the helper alone; the calling test carries on.
    ASSERT_NE(scene, nullptr);
    // The scene leaves the canvas manager before it joins the output, so it is in one manager at a
    // time and the next PutQuadScene does not find it there.
    channel->GetCanvasSceneManager()->RemoveScene(scene);
    channel->GetOutputSceneManager()->AddScene(scene, flags);
  }
  // Runs one play to its end and returns when the sampler has seen all its frames, so a test can
  // compare samples by index without racing the thread.
  void Play() {
    // Cleared before the start; otherwise the end of an earlier play would satisfy the wait of a
    // second one.
    events.ended.store(false);
    CSceneManager* output = channel->GetOutputSceneManager();
    {
      // StartPlayThread is called with the output's playing lock held, and the inner braces
      // release it before the waiting begins.
      std::lock_guard lock(output->PlayingLock());
      ASSERT_TRUE(channel->StartPlayThread(*output));
    }
    ASSERT_TRUE(testing::WaitUntil([&] { return events.ended.load() && !output->IsPlaying(); }));
    // The end of the play does not mean the queue is drained, so this waits until the sampler has
    // caught up. Both numbers run on over several plays: the samples are not cleared between them.
    ASSERT_TRUE(testing::WaitUntil([&] { return int32_t(sampler.Samples().size()) == channel->GetRenderedCount(); }));
  }

  ScriptedPrompt prompt;
  CutPlayEnds events;
  FakeManager manager;
  std::unique_ptr<FakeCanvasView> view;
  std::unique_ptr<CFrameBufferMemory> channel;
  // Declared after the channel and so destroyed before it, which joins the thread while the
  // channel still exists.
  CentreSampler sampler;
};

TEST_F(CutPlayTest, ATenFrameDissolveCutInMixesInOrderOncePerFrameOnFields) {
  channel->SetCutEffectIn("Dissolve");
  auto* cuts = dynamic_cast<CChannelCutTransitions*>(channel->GetCutTransitions());
  ASSERT_NE(cuts, nullptr);
  ASSERT_NE(cuts->GetDefault(false), nullptr);
  // GetDefault(false) is the cut-in slot and GetDefault(true) the cut-out. The length is set
  // before the play starts.
  cuts->GetDefault(false)->GetParams()->frames = 10;
  ASSERT_TRUE(channel->HasCutInTransition());
  PutQuadScene(*channel, 0x00FF00, "incoming");
  ToOutput(kAddCutIn);
  Play();

  const std::vector<CentreSampler::Sample> samples = sampler.Samples();
  // Ten steps need eleven samples, frames 0 to 10. This is a fatal check because the lines below
  // index up to samples[10].
  ASSERT_GE(samples.size(), 11u);
  // Frame n shows the scene at n / 10: black first, then brighter each frame, whole from frame 10.
  EXPECT_LE(samples[0].green, 8);
  // Halfway, 255 * 5 / 10 is about 128; the tolerance leaves room for rounding and colour
  // conversion.
  EXPECT_NEAR(samples[5].green, 128, 12);
  EXPECT_GE(samples[10].green, 247);
  for (size_t n = 1; n <= 10; ++n) {
    // A step is about 25 levels, so a frame drawn twice would give an equal value and fail, as
    // would frames out of order.
    EXPECT_GT(samples[n].green, samples[n - 1].green) << "frame " << n;
    // Both fields of a frame draw the same transition frame.
    EXPECT_NEAR(samples[n].green, samples[n].greenNextRow, 2) << "frame " << n;
    // Neither black nor the green scene holds red, so red here would mean something else got into
    // the mix.
    EXPECT_LE(samples[n].red, 2);
  }
}

TEST_F(CutPlayTest, ADissolveCutInBetweenTwoScenesMixesTheIncomingOverTheHeldOne) {
  channel->SetCutEffectIn("Dissolve");
  dynamic_cast<CChannelCutTransitions*>(channel->GetCutTransitions())->GetDefault(false)->GetParams()->frames = 10;
  PutQuadScene(*channel, 0xFF0000, "outgoing");
  // The red scene is added with the hold flag and goes to the output first, so it is already there
  // for the green one to mix over.
  ToOutput(kAddHold);
  PutQuadScene(*channel, 0x00FF00, "incoming");
  ToOutput(kAddCutIn);
  Play();

  const std::vector<CentreSampler::Sample> samples = sampler.Samples();
  ASSERT_GE(samples.size(), 11u);
  // Frame 0 still shows the held scene whole, where the test with no outgoing scene starts from
  // black.
  EXPECT_GE(samples[0].red, 247);
  EXPECT_LE(samples[0].green, 8);
  EXPECT_NEAR(samples[5].red, 128, 12);
  EXPECT_NEAR(samples[5].green, 128, 12);
  for (size_t n = 1; n <= 10; ++n) {
    // Red must fall while green rises. Checking both tells a true cross-mix from a green scene
    // merely brightening over an unchanged red one.
    EXPECT_LT(samples[n].red, samples[n - 1].red) << "frame " << n;
    EXPECT_GT(samples[n].green, samples[n - 1].green) << "frame " << n;
  }
}

// Two takes on a channel that takes with transitions: the first comes in through the take's cut-in,
// the second replaces it, the first leaving through the take's cut-out while the second comes in.
TEST_F(CutPlayTest, ATakeWithCutInAndCutOutComesInAndGoesOutThroughItsTransitions) {
  // The last argument picks the direction: false makes the effect that brings a scene in, true the
  // one that takes it out.
  CCutEffect* cutIn = CreateCutEffect("Dissolve", 10, false);
  CCutEffect* cutOut = CreateCutEffect("Dissolve", 10, true);
  channel->SetTakeCutIn(cutIn);
  channel->SetTakeCutOut(cutOut);
  cutIn->ReleaseUser();  // the channel keeps its own uses
  cutOut->ReleaseUser();
  channel->SetCutTake(true);
  PutQuadScene(*channel, 0x00FF00, "first");
  // With cut takes on, TakeScenes moves the canvas scene across by itself, so neither ToOutput nor
  // its flags are used here.
  ASSERT_TRUE(channel->GetOutputSceneManager()->TakeScenes(channel->GetCanvasSceneManager(), true));
  Play();
  // Play has waited for the sampler, so this count is the exact index at which the second play's
  // samples begin.
  const size_t firstPlay = sampler.Samples().size();
  PutQuadScene(*channel, 0xFF0000, "second");
  ASSERT_TRUE(channel->GetOutputSceneManager()->TakeScenes(channel->GetCanvasSceneManager(), true));
  Play();
  channel->SetCutTake(false);

  const std::vector<CentreSampler::Sample> samples = sampler.Samples();
  ASSERT_GE(firstPlay, 11u);
  EXPECT_LE(samples[0].green, 8);
  EXPECT_GE(samples[10].green, 247);
  for (size_t n = 1; n <= 10; ++n) EXPECT_GT(samples[n].green, samples[n - 1].green) << "frame " << n;
  ASSERT_GE(samples.size(), firstPlay + 11);
  // Points into the local copy of the samples, offset so that second[n] is frame n of the second
  // play.
  const CentreSampler::Sample* second = samples.data() + firstPlay;
  // The second play opens on the first scene, still whole, which shows that it stayed on the
  // output between the takes.
  EXPECT_GE(second[0].green, 247);
  EXPECT_LE(second[0].red, 8);
  for (size_t n = 1; n <= 10; ++n) {
    EXPECT_GT(second[n].red, second[n - 1].red) << "frame " << n;
    EXPECT_LT(second[n].green, second[n - 1].green) << "frame " << n;
  }
  EXPECT_GE(second[10].red, 247);
  EXPECT_LE(second[10].green, 8);
}

}  // namespace
}  // namespace kesto::channel_testing

namespace kesto::channel_testing {
namespace {

// A back-end that hands over a red last frame.
class RedOutgoingChannel : public CFrameBuffer {
public:
  // Fills a 64 x 64 RGBA image of 16384 bytes with opaque red: bytes 0 and 3 of a pixel become
  // 255, green and blue stay 0.
  explicit RedOutgoingChannel(IChannelManager* manager) : CFrameBuffer(manager), red(size_t(64) * 64 * 4) {
    for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
  }
  // The pointer stays valid as long as the channel, since the buffer is not resized after
  // construction.
  const uint8_t* GetOutgoingFrame() override { return red.data(); }
  std::vector<uint8_t> red;
};

TEST(DefaultEffectFrames, ABackEndsOwnFramesMixThroughTheDefaultTransitions) {
  ASSERT_TRUE(DiscoverGL());
  FakeManager manager;
  FakeCanvasView view(64, 64);
  manager.canvas = &view;
  manager.current = 1;
  ChannelServices::SetCutTransitionsMaker(MakeChannelCutTransitions);
  auto channel = std::make_unique<RedOutgoingChannel>(&manager);
  ChannelServices::SetCutTransitionsMaker(nullptr);
  channel->AttachView(&view);
  EXPECT_EQ(channel->SetupDefaultEffect(64, 64, kPixelFormatRGBA, nullptr), 0);  // no defaults yet
  EXPECT_FALSE(channel->RenderEffect(0, nullptr));
  channel->SetCutEffectIn("Dissolve");
  channel->SetCutEffectOut("Dissolve");
  auto* cuts = dynamic_cast<CChannelCutTransitions*>(channel->GetCutTransitions());
  cuts->GetDefault(false)->GetParams()->frames = 10;
  // The two lengths differ on purpose, so that the value returned by the setup shows which of them
  // it takes.
  cuts->GetDefault(true)->GetParams()->frames = 12;
  PutQuadScene(*channel, 0x00FF00, "incoming");
  // The setup and the render below draw with GL, so the view's context must be current on this
  // thread first.
  ASSERT_TRUE(view.MakeContextCurrent(true));
  std::vector<uint8_t> pixels(size_t(64) * 64 * 4);
  // The setup answers with the longer of the two transitions: 12 from 10 and 12.
  EXPECT_EQ(channel->SetupDefaultEffect(64, 64, kPixelFormatRGBA, pixels.data()), 12);
  ASSERT_TRUE(channel->RenderEffect(5, pixels.data()));
  // Offset (32 * 64 + 32) * 4 = 8320, the centre pixel.
  const uint8_t* centre = pixels.data() + (size_t(32) * 64 + 32) * 4;
  // The cut-in (green, half in at frame 5 of 10) first, then the primary cut-out (red, at 5 of 12) over it.
  const double redShown = 1.0 - 5.0 / 12.0;
  // Red keeps 7/12 of its strength at frame 5, so about 149 is expected.
  EXPECT_NEAR(centre[0], 255 * redShown, 6);
  // The half-strength green shows through the remaining 5/12: 128 * 5 / 12 is about 53.
  EXPECT_NEAR(centre[1], 128 * (1.0 - redShown), 6);
  view.MakeContextCurrent(false);
  // Reset by hand, so that the channel is gone before the contexts are released and before the
  // view and manager on the stack go.
  channel.reset();
  ReleaseContexts();
}

}  // namespace
}  // namespace kesto::channel_testing

namespace kesto::channel_testing {
namespace {

// Frame 5 of a 10-frame Dissolve cut-in at 64 x 64, by field: the green of two neighbouring rows.
struct FieldRows {
  int upper, lower;
};
// Builds a new channel and clears its own pixel buffer for each call, so what one field pass draws
// cannot show up in the result of another.
FieldRows RenderDefaultDissolveByField(bool fields, int32_t field) {
  FakeManager manager;
  FakeCanvasView view(64, 64);
  manager.canvas = &view;
  manager.current = 1;
  ChannelServices::SetCutTransitionsMaker(MakeChannelCutTransitions);
  auto channel = std::make_unique<RedOutgoingChannel>(&manager);
  ChannelServices::SetCutTransitionsMaker(nullptr);
  channel->AttachView(&view);
  channel->SetCutEffectIn("Dissolve");
  dynamic_cast<CChannelCutTransitions*>(channel->GetCutTransitions())->GetDefault(false)->GetParams()->frames = 10;
  PutQuadScene(*channel, 0x00FF00, "incoming");
  // No byte can read as -1, so a context, setup or render that failed is told apart from a black
  // row.
  FieldRows rows{-1, -1};
  if (view.MakeContextCurrent(true)) {
    std::vector<uint8_t> pixels(size_t(64) * 64 * 4);
    if (channel->SetupDefaultEffect(64, 64, kPixelFormatRGBA, pixels.data()) == 10 &&
        channel->RenderEffect(5, pixels.data(), fields, field)) {
      // The upper row is buffer row 33 and the lower one row 32; the + 1 picks the green byte, at
      // offsets 8577 and 8321.
      rows = {pixels[(size_t(33) * 64 + 32) * 4 + 1], pixels[(size_t(32) * 64 + 32) * 4 + 1]};
    }
    view.MakeContextCurrent(false);
  }
  channel.reset();
  ReleaseContexts();
  return rows;
}

TEST(DefaultEffectFields, EachFieldPassDrawsOnlyItsOwnLinesAndBothPassesMakeTheWholeFrame) {
  ASSERT_TRUE(DiscoverGL());
  const FieldRows frame = RenderDefaultDissolveByField(false, 0);
  // Fatal, because the whole frame is the reference for the comparisons below.
  ASSERT_NEAR(frame.upper, 128, 12);
  EXPECT_NEAR(frame.lower, frame.upper, 2);
  // Field 0 asks for the whole frame even with fields switched on, so it must match the reference
  // exactly.
  EXPECT_EQ(RenderDefaultDissolveByField(true, 0).upper, frame.upper);
  EXPECT_EQ(RenderDefaultDissolveByField(true, 0).lower, frame.lower);
  const FieldRows first = RenderDefaultDissolveByField(true, 1);
  const FieldRows second = RenderDefaultDissolveByField(true, 2);
  // Each field lights one of the two rows and leaves the other black.
  EXPECT_EQ(std::min(first.upper, first.lower), 0);
  EXPECT_NEAR(std::max(first.upper, first.lower), frame.upper, 2);
  EXPECT_EQ(std::min(second.upper, second.lower), 0);
  EXPECT_NEAR(std::max(second.upper, second.lower), frame.upper, 2);
  // The passes must leave different rows black. With first {128, 0} and second {0, 128} this
  // compares false with true; had both passes lit the same row, the checks above would still have
  // passed.
  EXPECT_NE(first.upper == 0, second.upper == 0);
}

}  // namespace
}  // namespace kesto::channel_testing
