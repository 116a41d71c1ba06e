// Frames per second of the output play thread: a simple animated scene played on the memory channel at
// 1920 x 1080 interlaced (two field passes a frame, one read-back), while a consumer takes the frames
// as a board would. The figure a channel's real-time headroom is judged by.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

#include "playout/FrameBufferMemory.h"
#include "playout/PlayThread.h"
#include "playout/SceneManager.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/NodeAnimation.h"

namespace kesto::channel_testing {
namespace {

constexpr int32_t kHdInterlaced = 0x12;  // scan 1 (interlaced), standard 2 (1920 x 1080)
constexpr int32_t kFramesPerPlay = 60;

void PlayThreadFrames(benchmark::State& state) {
  if (!DiscoverGL()) {
    state.SkipWithError("no GL");
    return;
  }
  FakeManager manager;
  auto view = std::make_unique<FakeCanvasView>(64, 64);
  manager.canvas = view.get();
  manager.current = 1;
  auto channel = std::make_unique<CFrameBufferMemory>(&manager, 4);
  channel->AttachView(view.get());
  if (!channel->SetVideoFormat(kHdInterlaced) || !channel->InitBoard(0, nullptr, false)) {
    state.SkipWithError("no memory channel");
    return;
  }
  std::atomic<bool> consuming{true};
  std::thread consumer([&] {
    while (consuming.load()) {
      if (auto slot = channel->GetMemorySource()->TakeFrame(false)) channel->GetMemorySource()->ReturnFrame(std::move(slot));
      else std::this_thread::yield();
    }
  });
  CSceneManager* output = channel->GetOutputSceneManager();
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PutQuadScene(*channel, 0xFF0000, "moving", -1, -1, 0, 1);
    CNode* node = channel->GetSceneGraph()->FindNodeByName("moving");
    node->GetAnimation()->SetDuration(kFramesPerPlay);
    node->SetKey(0, 0, 0.0, 0, true);
    node->SetKey(0, kFramesPerPlay - 1, 1.0, 0, true);
    const int32_t before = channel->GetRenderedCount();
    state.ResumeTiming();
    channel->StartPlayback(false);
    while (output->IsPlaying()) std::this_thread::yield();
    frames += channel->GetRenderedCount() - before;
    state.PauseTiming();
    channel->Erase();
    state.ResumeTiming();
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  consuming.store(false);
  consumer.join();
  channel.reset();
  ReleaseContexts();
}
BENCHMARK(PlayThreadFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kesto::channel_testing
