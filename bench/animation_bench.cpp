// The clock render pass on the emulated Quon board with 1, 8 and 32 shown clocks, and with one of them
// animating (the streamed carrier), at 1920x1080i29.97 and 720x486; a pass has to fit in the frame
// period (33.4 ms). And the text of a running timer, per call.

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "animation/ClockTimerMgr.h"
#include "animation/ClockTimerValue.h"
#include "gl_resources/contexts/BoardServices.h"
#include "outside/quon/QuonEmulator.h"
#include "platform/testing/EglContext.h"
#include "playout/BoardDiscovery.h"
#include "playout/FrameBuffer.h"
#include "render_device/GL.h"
#include "render_device/QuonGL.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace {

using namespace kesto;
namespace emu = quon_emulator;

// Gives fixed answers for a single channel, number 0, at 29.97 frames a second. MakeCurrentChannel
// agrees without switching anything, so channel selection adds no work of its own to a pass.
class BenchChannelManager : public IChannelManager {
public:
  int32_t GetCurrentChannelNumber() const override { return 0; }
  int32_t GetHighestChannelNumber() const override { return 0; }
  float GetFrameRate() const override { return 29.97f; }
  bool MakeCurrentChannel(CFrameBuffer*, bool) override { return true; }
};

// One board channel with `count` shown clocks published to its render thread.
struct ClockBoard {
  // The emulator is reset and given its video type and raster before the function table is loaded
  // and the channel opened. If InitBoard fails, ok stays false, clocks stays null and nodes stays
  // empty, so callers must test ok before they use the board.
  ClockBoard(int width, int height, int videoType, int count) {
    emu::Reset();
    emu::SetVideoType(videoType);
    emu::SetRasterSize(width, height);
    GL(kQuonDevice)->LoadFunctionTable();
    folder = std::filesystem::temp_directory_path() / ("kesto-clockbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The pattern and the file below must agree: with device number 0, obel%d becomes obel0, the
    // one file created here. The process id in the folder name keeps two concurrent runs apart.
    gl::SetBoardDevicePattern((folder / "obel%d").string());
    std::ofstream(folder / "obel0") << "board";
    ChannelServices::SetBoardContextMaker(&maker);
    channel = std::make_unique<CFrameBuffer>(&manager);
    const int32_t devices[] = {0};
    ok = channel->InitBoard(1, devices, false);
    if (!ok) return;
    clocks = std::make_unique<CClockTimerMgr>(channel.get());
    scene.SetChannel(channel->GetNodeChannel());
    auto list = std::make_unique<ClockNodeList>();
    for (int i = 0; i < count; ++i) {
      auto* clock = new CClockTimer(nullptr, CWindow2D::kClock);
      CNode* node = new CNode(clock, &scene, true);
      // This reference belongs to the raw pointer in nodes and is given back by CNode::Release in
      // the destructor.
      node->AddRef();
      node->SetScene(&scene);
      clock->SetFlagsWord(CClockTimer::kShown);
      nodes.push_back(node);
      list->push_back(node);
    }
    ClockTimerListOf(channel.get())->Publish(std::move(list));
  }
  // Teardown order matters. The clock manager was built on the raw channel pointer, so it goes
  // before the channel, and the context maker is a member of this struct, so its registration is
  // cleared before the member dies. A failed InitBoard leaves clocks null, hence the test.
  ~ClockBoard() {
    if (channel) ClockTimerListOf(channel.get())->Publish(nullptr);
    if (clocks) clocks->RenderPass();  // takes the empty list over before the clocks go
    for (CNode* node : nodes) CNode::Release(node);
    clocks.reset();
    channel.reset();
    ChannelServices::SetBoardContextMaker(nullptr);
    std::filesystem::remove_all(folder);
  }
  // Needs at least one clock, because front() on an empty vector is undefined; the registered
  // counts start at 1.
  CClockTimer* First() { return CClockTimer::AsClockTimer(nodes.front()); }

  std::filesystem::path folder;
  CQuonBoardContextMaker maker;
  BenchChannelManager manager;
  std::unique_ptr<CFrameBuffer> channel;
  std::unique_ptr<CClockTimerMgr> clocks;
  CSceneGraph scene{false, nullptr};
  std::vector<CNode*> nodes;
  bool ok = false;
};

// Built on the first call and then shared by the passes, so its creation stays out of the timed
// loops. Its 64x64 size is independent of the raster given to ClockBoard.
kesto::testing::EglContext& Host() {
  static kesto::testing::EglContext context(64, 64);
  return context;
}

// Board set-up and teardown lie outside the timed loop. Both early returns come before the field
// thread starts, so no path leaves that thread unjoined.
void RenderPass(benchmark::State& state, int width, int height, int videoType, bool animating) {
  if (!Host().Ok()) return state.SkipWithError(Host().Error().c_str());
  ClockBoard board(width, height, videoType, int(state.range(0)));
  if (!board.ok) return state.SkipWithError("the emulated board did not open");
  // A streamed run waits for the board to play it: the field clock runs beside the pass.
  std::atomic<bool> running{true};
  // Fields advance as fast as this thread gets to run, not at the real field rate, and they do so
  // in the still cases too. The lambda captures running by reference, so it must be joined before
  // this function returns.
  std::thread fields([&] {
    while (running.load()) {
      emu::AdvanceFields(1);
      std::this_thread::yield();
    }
  });
  for (auto _ : state) {
    // Set again before each pass, so every round starts with the animating bit on, whatever the
    // last pass left in the flags. The other clocks keep just kShown.
    if (animating) board.First()->SetFlagsWord(CClockTimer::kShown | CClockTimer::kAnimating);
    board.clocks->RenderPass();
  }
  // The flag is cleared before the join, or the join would wait forever. Both come before the
  // board is torn down, so no field advances during its destructor.
  running.store(false);
  fields.join();
  // A constant, about 33.37, printed beside the measured time as the limit to compare it with.
  state.counters["frame_ms"] = 1000.0 / 29.97;
}

void PassHd(benchmark::State& state) { RenderPass(state, 1920, 1080, 3, false); }
void PassSd(benchmark::State& state) { RenderPass(state, 720, 486, 0, false); }
void PassHdAnimating(benchmark::State& state) { RenderPass(state, 1920, 1080, 3, true); }
void PassSdAnimating(benchmark::State& state) { RenderPass(state, 720, 486, 0, true); }
// Each Arg reaches ClockBoard as its clock count through state.range(0).
BENCHMARK(PassHd)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(PassSd)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(PassHdAnimating)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(PassSdAnimating)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

// Reports a timer that is running but not animating, and drops expiry and notification calls, so
// the benchmark needs no clock node behind the value.
class BenchTimerOwner : public IClockTimerOwner {
public:
  bool IsRunning() const override { return true; }
  bool IsAnimating() const override { return false; }
  void Expire(double) override {}
  void FireNotifications(int) override {}
  bool PerformExpiryAction() override { return false; }
  void SetPreloadText(const std::string&) override {}
  void SetPreloadWideText(const std::u16string&) override {}
  std::string GetLiteralFormat() const override { return {}; }
  void SetLiteralFormat(const std::string&) override {}
};

// The value keeps working through the owner's address, so the owner is declared first and
// destroyed last. Format and start are set once, outside the timing.
void TimerText(benchmark::State& state) {
  BenchTimerOwner owner;
  CTimerUpValue value(&owner);
  value.SetFormat("hh:mm:ss.ff");
  value.Start(0);
  for (auto _ : state) benchmark::DoNotOptimize(value.GetTextEx(true, false));
}
BENCHMARK(TimerText);

}  // namespace
