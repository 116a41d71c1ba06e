// Cut takes on the emulated Quon board: the channel with a board context takes a line with its
// transitions, its play thread draws each frame off screen, and every frame goes out on the board.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "effects/ChannelCuts.h"
#include "gl_resources/contexts/BoardServices.h"
#include "outside/quon/QuonEmulator.h"
#include "platform/Prompt.h"
#include "platform/testing/WaitUntil.h"
#include "playout/BoardDiscovery.h"
#include "playout/FrameBuffer.h"
#include "playout/PlayThread.h"
#include "playout/SceneManager.h"
#include "playout/tests/ChannelFakes.h"
#include "render_device/QuonGL.h"
#include "scene/SceneServices.h"

namespace kesto::channel_testing {
namespace {

class BoardPlayEnds : public IApplicationEvents {
public:
  void FireKestoEventEx(int32_t event, const Variant&) override {
    if (event == kEventPlayEnds) ended.store(true);
  }
  std::atomic<bool> ended{false};
};

// The board channel, reading back each frame it has just swapped out on the board.
class SampledBoardChannel : public CFrameBuffer {
public:
  using CFrameBuffer::CFrameBuffer;
  ~SampledBoardChannel() override { StopPlayThreads(); }
  bool RenderFrameToBoard(int32_t frame, bool progressive, const std::vector<CSceneElements*>& scenes) override {
    const size_t before = quon_emulator::FrameCount();
    const bool finished = CFrameBuffer::RenderFrameToBoard(frame, progressive, scenes);
    const quon_emulator::Frame shown = quon_emulator::LastFrame();
    std::lock_guard lock(m_lock);
    m_swapsMissed += quon_emulator::FrameCount() == before + 1 ? 0 : 1;
    if (!shown.rgba.empty()) {
      const uint8_t* centre = shown.rgba.data() + (size_t(shown.height / 2) * size_t(shown.width) + size_t(shown.width / 2)) * 4;
      m_samples.push_back({centre[0], centre[1], shown.width, shown.height});
    }
    return finished;
  }
  struct Sample {
    int red, green, width, height;
  };
  std::vector<Sample> Samples() {
    std::lock_guard lock(m_lock);
    return m_samples;
  }
  int SwapsMissed() {
    std::lock_guard lock(m_lock);
    return m_swapsMissed;
  }

private:
  std::mutex m_lock;
  std::vector<Sample> m_samples;
  int m_swapsMissed = 0;
};

class BoardCutTakeTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    SetApplicationEvents(&events);
    ASSERT_TRUE(DiscoverGL());
    GL(kQuonDevice)->LoadFunctionTable();
    ASSERT_TRUE(static_cast<CQuonGL*>(GL(kQuonDevice))->Present()) << "the emulated board libraries were not loaded";
    char pattern[] = "/tmp/kesto-boardcutXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    previousPattern = gl::BoardDevicePattern();
    gl::SetBoardDevicePattern((folder / "obel%d").string());
    std::ofstream(folder / "obel0") << "board";
    quon_emulator::Reset();
    view = std::make_unique<FakeCanvasView>(64, 64);
    manager.canvas = view.get();
    manager.current = 1;
    ChannelServices::SetBoardContextMaker(&maker);
    ChannelServices::SetCutTransitionsMaker(MakeChannelCutTransitions);
    channel = std::make_unique<SampledBoardChannel>(&manager);
    ChannelServices::SetCutTransitionsMaker(nullptr);
    channel->AttachView(view.get());
    const int32_t devices[] = {0};
    ASSERT_TRUE(channel->InitBoard(1, devices, false));
    ASSERT_TRUE(channel->HasBoardContext());
  }
  void TearDown() override {
    channel.reset();
    ChannelServices::SetBoardContextMaker(nullptr);
    gl::SetBoardDevicePattern(previousPattern);
    std::filesystem::remove_all(folder);
    ReleaseContexts();
    view.reset();
    SetApplicationEvents(nullptr);
    SetPrompt(nullptr);
  }
  // Takes the canvas scene through the line's transitions and waits for the play to end.
  void Take(CCutEffect* cutOut, CCutEffect* cutIn) {
    events.ended.store(false);
    const CFrameBuffer::CutTakeLine line{cutOut, cutIn};
    EXPECT_FALSE(channel->TakeWithCutEffects(&line));  // the take runs on; it answers false as it ends
    CSceneManager* output = channel->GetOutputSceneManager();
    ASSERT_TRUE(testing::WaitUntil([&] { return events.ended.load() && !output->IsPlaying(); }));
  }

  ScriptedPrompt prompt;
  BoardPlayEnds events;
  std::filesystem::path folder;
  std::string previousPattern;
  CQuonBoardContextMaker maker;
  FakeManager manager;
  std::unique_ptr<FakeCanvasView> view;
  std::unique_ptr<SampledBoardChannel> channel;
};

TEST_F(BoardCutTakeTest, ACutInComesInFromBlackAndTheNextTakeCutsTheFirstSceneOut) {
  // The channel takes its size from the board: the emulated board shows 720 x 486.
  EXPECT_EQ(channel->GetOutputWidth(), 720);
  EXPECT_EQ(channel->GetOutputHeight(), 486);
  CCutEffect* cutIn = CreateCutEffect("Dissolve", 10, false);
  CCutEffect* cutOut = CreateCutEffect("Dissolve", 10, true);

  PutQuadScene(*channel, 0x00FF00, "first");
  Take(cutOut, cutIn);
  EXPECT_FALSE(channel->IsCutTake());  // the mark goes with the end of the play
  const size_t firstPlay = channel->Samples().size();
  EXPECT_EQ(channel->GetOutputSceneManager()->GetSceneCount(), 1u);

  PutQuadScene(*channel, 0xFF0000, "second");
  Take(cutOut, cutIn);
  cutIn->ReleaseUser();  // the channel keeps its own uses
  cutOut->ReleaseUser();

  const std::vector<SampledBoardChannel::Sample> samples = channel->Samples();
  EXPECT_EQ(channel->SwapsMissed(), 0);
  EXPECT_EQ(quon_emulator::FrameCount(), samples.size());  // every frame went out once
  ASSERT_GE(firstPlay, 11u);
  EXPECT_EQ(samples[0].width, 720);
  EXPECT_EQ(samples[0].height, 486);
  // Frame n shows the first scene at n / 10: black first, then brighter each frame.
  EXPECT_LE(samples[0].green, 8);
  EXPECT_NEAR(samples[5].green, 128, 12);
  EXPECT_GE(samples[10].green, 247);
  for (size_t n = 1; n <= 10; ++n) {
    EXPECT_GT(samples[n].green, samples[n - 1].green) << "frame " << n;
    EXPECT_LE(samples[n].red, 2) << "frame " << n;
  }
  // The second take: the first scene leaves through the cut-out while the second comes in.
  ASSERT_GE(samples.size(), firstPlay + 11);
  const SampledBoardChannel::Sample* second = samples.data() + firstPlay;
  EXPECT_GE(second[0].green, 247);
  EXPECT_LE(second[0].red, 8);
  for (size_t n = 1; n <= 10; ++n) {
    EXPECT_GT(second[n].red, second[n - 1].red) << "frame " << n;
    EXPECT_LT(second[n].green, second[n - 1].green) << "frame " << n;
  }
  EXPECT_GE(second[10].red, 247);
  EXPECT_LE(second[10].green, 8);
  EXPECT_EQ(channel->GetOutputSceneManager()->GetSceneCount(), 1u);
}

}  // namespace
}  // namespace kesto::channel_testing
