// A scene played on a DVI channel over headless GL: the output scene manager's play thread renders its
// frames into the channel's queue, the output thread shows each one in the window at the channel's rate.

#include <gtest/gtest.h>

#include "boards/dvi/FrameBufferDVI.h"
#include "platform/Prompt.h"
#include "platform/testing/WaitUntil.h"
#include "playout/SceneManager.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneGraph.h"

namespace kesto::channel_testing {
namespace {

using testing::WaitUntil;

// A clock that moves only when slept on (the pacing without waiting for it).
class SleptClock : public IOutputClock {
public:
  uint64_t NowMs() override { return m_now.load(); }
  void SleepMs(uint32_t milliseconds) override {
    m_now.fetch_add(milliseconds);
    std::lock_guard guard(m_lock);
    m_sleeps.push_back(milliseconds);
  }
  std::vector<uint32_t> Sleeps() {
    std::lock_guard guard(m_lock);
    return m_sleeps;
  }

private:
  std::atomic<uint64_t> m_now{1000};
  std::mutex m_lock;
  std::vector<uint32_t> m_sleeps;
};

std::unique_ptr<IOutputPresenter> MemoryPresenter() { return std::make_unique<CMemoryOutputPresenter>(); }

TEST(DviPlay, APlayedSceneShowsInTheWindowAtTheChannelsRate) {
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  ASSERT_TRUE(DiscoverGL());
  CFrameBufferDVI::SetPresenterMaker(&MemoryPresenter);
  FakeCanvasView view(64, 64);
  FakeManager manager;
  manager.canvas = &view;
  manager.current = 1;
  manager.rate = 25.0f;
  SleptClock clock;
  {
    CFrameBufferDVI channel(&manager, 0);  // 720 x 486
    channel.AttachView(&view);
    channel.SetClock(&clock);
    ASSERT_TRUE(channel.InitBoard(1, nullptr, false));
    PutQuadScene(channel, 0x0000FF, "moving");
    CSceneGraph* graph = channel.GetSceneGraph();
    ASSERT_NE(graph, nullptr);
    CNode* node = graph->FindNodeByName("moving");
    ASSERT_NE(node, nullptr);
    constexpr int32_t kFrames = 30;
    node->GetAnimation()->SetDuration(kFrames);
    ASSERT_TRUE(node->SetKey(0, 0, 0.0, 0, true));
    ASSERT_TRUE(node->SetKey(0, kFrames - 1, 1.0, 0, true));

    ASSERT_TRUE(channel.CueOrPlay(false, 0, 0));
    // The play ends once the output loop has shown what was rendered (the end waits for it).
    ASSERT_TRUE(WaitUntil([&] { return channel.GetShownCount() >= kFrames; }));
    ASSERT_TRUE(WaitUntil([&] { return !channel.GetOutputSceneManager()->IsPlaying() && !channel.IsPlaying(); }));

    auto& memory = dynamic_cast<CMemoryOutputPresenter&>(channel.GetOutputWindow()->Presenter());
    EXPECT_GE(channel.GetShownCount(), kFrames);
    EXPECT_EQ(memory.PresentCount(), channel.GetShownCount());
    // The blue quad (BGRA bytes FF 00 00) fills the letterboxed picture's middle; the bars are black.
    const OutputImage picture = memory.LastPicture();
    EXPECT_EQ(picture.PixelAt(picture.width / 2, picture.height / 2) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(picture.PixelAt(picture.width / 2, 2), 0u);
    // Paced at 25 frames a second: 40 ms between frames.
    const std::vector<uint32_t> sleeps = clock.Sleeps();
    ASSERT_FALSE(sleeps.empty());
    uint64_t paced = 0;
    for (uint32_t sleep : sleeps) paced += sleep == 40 ? 1 : 0;
    EXPECT_GE(paced, uint64_t(kFrames - 1));
  }
  CFrameBufferDVI::SetPresenterMaker(nullptr);
  ReleaseContexts();
  SetPrompt(nullptr);
}

}  // namespace
}  // namespace kesto::channel_testing
