// A scene on air played again (Restart, a Play of the output's own scene) is reset for a fresh start:
// a still of it is drawn, whose frame update can set keys, and a key edit asks the play map while it
// holds the node's edit lock. The reset runs on the thread that asked for it, with the play map free;
// the play thread, handling play states meanwhile under the output side's play map, never runs it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "SceneManagerFakes.h"
#include "playout/PlayState.h"
#include "platform/testing/WaitUntil.h"

namespace kesto::testing {
namespace {

// The channel as the scene sees it: each still it is asked for, with the thread that asked.
class StillRecorder : public FakeNodeChannel {
public:
  bool RenderStill(CSceneElements*) override {
    std::lock_guard lock(m_lock);
    m_threads.push_back(std::this_thread::get_id());
    return true;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard lock(m_lock);
    return m_threads;
  }

private:
  std::mutex m_lock;
  std::vector<std::thread::id> m_threads;
};

struct ResetCase {
  const char* what;
  void (*ask)(CSceneManager& output, CSceneElements* scene);
};

class OutputResetLock : public ::testing::TestWithParam<ResetCase> {
protected:
  OutputResetLock() { channel.playThreadStarts = true; }  // the scene stays on air
  FakeGraphOps ops;
  StillRecorder node;
  FakeSceneChannel channel;
};

TEST_P(OutputResetLock, TheResetRunsOnTheAskingThreadWhileThePlayThreadHandlesPlayStates) {
  CSceneElements* scene = NewScene("on air");
  scene->SetFrameBuffer(&node);
  ASSERT_GE(channel.output.AddScene(scene, kAddHold, true), 0);
  channel.output.ActivateScene(scene);
  const std::size_t before = node.Threads().size();

  // The play thread: each pass ends a play as the output's play loop does, holding every scene.
  std::atomic<bool> stop{false};
  std::atomic<long> passes{0};
  std::thread play([&] {
    while (!stop.load()) {
      channel.output.SetGlobalRequest(PS_HOLD);
      channel.output.HandlePlayStates();
      passes.fetch_add(1);
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return passes.load() > 0; }));
  constexpr int kRounds = 50000;
  for (int round = 0; round < kRounds; ++round) GetParam().ask(channel.output, scene);
  stop.store(true);
  play.join();

  const std::vector<std::thread::id> threads = node.Threads();
  ASSERT_EQ(threads.size() - before, std::size_t(kRounds)) << "a reset was lost";
  std::size_t elsewhere = 0;
  for (std::size_t i = before; i < threads.size(); ++i) elsewhere += threads[i] != std::this_thread::get_id();
  EXPECT_EQ(elsewhere, 0u) << "resets run by the play thread, under the output side's play map";
  EXPECT_EQ(channel.output.GetSceneCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputResetLock,
    ::testing::Values(ResetCase{"Restart", [](CSceneManager& output, CSceneElements*) { output.Restart(); }},
                      ResetCase{"PlayOfTheSceneOnAir",
                                [](CSceneManager& output, CSceneElements*) { output.Play(&output); }}),
    [](const ::testing::TestParamInfo<ResetCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace kesto::testing
