// Frames per second of the output play thread on the memory channel, with the program's own element
// kinds and scene-graph operations in place (the engine services): an on-air scene of a crawl, a clock
// and a full-screen 1920 x 1080 picture, played at 1080i (two field passes a frame) and 1080p, while a
// consumer copies every frame out as the program's memory output does. "x_real_time" is the frame rate
// as a multiple of the channel's 29.97 frames a second, the figure a channel's headroom is judged by.
// MainScene1080iStencilFields plays the interlaced scene with both fields drawn through the field
// stencil and the frame read whole, as board channels do.
// OneMessageHundredPlays plays the same message (a crawl, a text window and a picture) 100 times and
// reports the resident memory after the 1st and the 100th play ("rss_1st_MB", "rss_100th_MB"): what
// a play keeps shows as the difference.
// A second benchmark plays a scene of 250 text windows and 250 pictures and reports the process's peak
// memory in MB ("peak_MB"; run it alone, with --benchmark_filter=Heavy, for a figure of its own).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/ui/EngineServices.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/PngFile.h"
#include "playout/FrameBufferMemory.h"
#include "playout/MemorySrc.h"
#include "playout/SceneManager.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto::channel_testing {
namespace {

constexpr int32_t kHdInterlaced = 0x12;   // scan 1 (interlaced), standard 2 (1920 x 1080)
constexpr int32_t kHdProgressive = 0x22;  // scan 2 (progressive), standard 2
constexpr int32_t kFramesPerPlay = 90;
constexpr double kRealTimeRate = 29.97;

std::filesystem::path Picture(int width, int height, uint32_t rgba) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("kesto-bench-" + std::to_string(::getpid()) + "-" + std::to_string(width) + ".png");
  if (std::filesystem::exists(file)) return file;
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], &rgba, 4);
  WriteRgbaPng(file, pixels.data(), width, height);
  return file;
}

// The process's peak resident size since the last reset, in MB.
double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The process's resident size now, in MB.
double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The memory channel drawing both fields of an interlaced frame through the field stencil and reading
// the frame whole, as board channels do: the figure the fields read apart are measured against.
class StencilFieldsChannel : public CFrameBufferMemory {
public:
  using CFrameBufferMemory::CFrameBufferMemory;
  bool ReadsOutputFields() const override { return false; }
};

// A channel of the memory board at a video format, with a canvas view whose context the elements are
// made in, and a consumer that copies each frame out and gives the slot back.
class Bench {
public:
  explicit Bench(int32_t format, bool stencilFields = false) {
    manager.canvas = &view;
    manager.current = 1;
    channel = stencilFields ? std::make_unique<StencilFieldsChannel>(&manager, 4)
                            : std::make_unique<CFrameBufferMemory>(&manager, 4);
    channel->AttachView(&view);
    ok = channel->SetVideoFormat(format) && channel->InitBoard(0, nullptr, false);
    if (ok) consumer = std::thread([this] { Consume(); });
  }
  ~Bench() {
    consuming.store(false);
    if (consumer.joinable()) consumer.join();
    channel.reset();
    ReleaseContexts();
  }

  // A new canvas scene of the output raster; its graph. With `replace` it takes the place of the
  // canvas scenes before it (which go), as a message read onto the canvas does.
  CSceneGraph* NewScene(const char* name, bool replace = false) {
    auto* graph = new CSceneGraph(false, nullptr);
    graph->SetName(name);
    const SceneRaster raster{1920, 1080, 1, 1, 0, 0, 29.97f};
    auto* record = new CSceneElements(graph, raster, raster);
    record->SetName(name);
    graph->SetRecord(record);
    graph->SetChannel(channel->GetNodeChannel());
    record->SetFrameBuffer(channel->GetNodeChannel());
    channel->PutSceneOnCanvas(record, "", replace);
    return graph;
  }

  CNode* AddNode(CSceneGraph& graph, CPrimitive* element, const char* name, double x, double y) {
    auto* node = new CNode(element, &graph, true);
    node->SetName(name);
    graph.AddNode(node, nullptr, -1, false);
    element->ResetTransformKeys();
    node->SetOutFrame(node->GetInFrame() + kFramesPerPlay - 1, false, true);
    node->SetKey(XPosition, node->GetInFrame(), x, ModeDefault, true);
    node->SetKey(YPosition, node->GetInFrame(), y, ModeDefault, true);
    node->SetKey(ZPosition, node->GetInFrame(), 0.0, ModeDefault, true);
    return node;
  }

  void AddText(CSceneGraph& graph, int kind, const std::u16string& text, int width, int height, double x, double y) {
    auto* window = new CWindow2D(kind);
    LOGFONTA font{};
    font.lfHeight = -48;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "Arial");
    window->Engine().m_DefaultFont = font;
    window->Engine().m_DefaultEff.m_NumEdges = 1;
    window->Engine().m_DefaultEff.m_FaceColor = 0xFFFFFF;
    if (!window->CreateEngineWindow(nullptr, width, height)) {
      delete window;
      return;
    }
    window->Engine().DLObject().SetWideText(text.c_str());
    AddNode(graph, window, "Text", x, y);
    window->InitAnimationKeys();
  }

  void AddPicture(CSceneGraph& graph, const std::filesystem::path& file, double x, double y) {
    auto* image = new C2DObjectPrimitive();
    if (!image->OpenImage(file.string(), true)) {
      delete image;
      return;
    }
    AddNode(graph, image, "Picture", x, y);
  }

  // Plays the canvas scene for a number of frames (a clock keeps a scene on air for ever); the frames
  // rendered. The caller takes the scene off again (Erase), outside the timing.
  int64_t Play(int32_t frames) {
    CSceneManager* output = channel->GetOutputSceneManager();
    const int32_t before = channel->GetRenderedCount();
    channel->StartPlayback(false);
    while (channel->GetRenderedCount() - before < frames) {
      if (!output->IsPlaying() && channel->GetRenderedCount() > before) break;  // it ended by itself
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return channel->GetRenderedCount() - before;
  }

  bool MakeCanvasCurrent() { return view.MakeContextCurrent(true); }
  void ReleaseCanvas() { view.MakeContextCurrent(false); }

  EngineServices services;
  FakeManager manager;
  FakeCanvasView view{64, 64};
  std::unique_ptr<CFrameBufferMemory> channel;
  bool ok = false;

private:
  void Consume() {
    std::vector<uint8_t> copy;
    while (consuming.load()) {
      CMemorySrc* source = channel->GetMemorySource();
      std::unique_ptr<CCaptureFrameItem> slot = source ? source->TakeFrame(false) : nullptr;
      if (!slot) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      const size_t bytes = size_t(source->GetWidth()) * size_t(source->GetHeight()) * 4;
      copy.resize(bytes);
      std::memcpy(copy.data(), slot->pixels.data(), std::min(bytes, slot->pixels.size() * 4));
      source->ReturnFrame(std::move(slot));
    }
  }

  std::atomic<bool> consuming{true};
  std::thread consumer;
};

// The on-air scene: a crawl across the bottom, a clock at the top right, a full-screen picture.
// With `dissolveIn` every take comes in through a 30-frame Dissolve cut-in.
void PlayMainScene(benchmark::State& state, int32_t format, bool dissolveIn = false, bool stencilFields = false) {
  if (!DiscoverGL()) return state.SkipWithError("no GL");
  Bench bench(format, stencilFields);
  if (!bench.ok || !bench.MakeCanvasCurrent()) return state.SkipWithError("no memory channel");
  if (dissolveIn) {
    bench.channel->SetCutEffectIn("Dissolve");
    if (!bench.channel->HasCutInTransition()) return state.SkipWithError("no cut transitions");
  }
  const std::filesystem::path picture = Picture(1920, 1080, 0xFF804020u);
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench.MakeCanvasCurrent();
    CSceneGraph* graph = bench.NewScene("main");
    bench.AddPicture(*graph, picture, 0.0, 0.0);
    bench.AddText(*graph, CWindow2D::kCrawl,
                  u"Markets close higher as the evening session ends with strong trading in every sector", 1800,
                  80, -0.9, -0.7);
    bench.AddText(*graph, CWindow2D::kClock, u"12:00:00", 300, 80, 0.6, 0.8);
    bench.ReleaseCanvas();
    state.ResumeTiming();
    frames += bench.Play(kFramesPerPlay);
    state.PauseTiming();
    bench.channel->Erase();
    state.ResumeTiming();
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["x_real_time"] = benchmark::Counter(double(frames) / kRealTimeRate, benchmark::Counter::kIsRate);
}

void MainScene1080i(benchmark::State& state) { PlayMainScene(state, kHdInterlaced); }
void MainScene1080p(benchmark::State& state) { PlayMainScene(state, kHdProgressive); }
BENCHMARK(MainScene1080i)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MainScene1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
void MainScene1080iStencilFields(benchmark::State& state) { PlayMainScene(state, kHdInterlaced, false, true); }
BENCHMARK(MainScene1080iStencilFields)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
void MainScene1080iDissolveIn(benchmark::State& state) { PlayMainScene(state, kHdInterlaced, true); }
BENCHMARK(MainScene1080iDissolveIn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 250 text windows and 250 small pictures in one scene, played at 1080i.
void HeavyScenePeakMemory(benchmark::State& state) {
  if (!DiscoverGL()) return state.SkipWithError("no GL");
  ResetPeak();
  Bench bench(kHdInterlaced);
  if (!bench.ok || !bench.MakeCanvasCurrent()) return state.SkipWithError("no memory channel");
  const std::filesystem::path picture = Picture(128, 128, 0xFF20A040u);
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench.MakeCanvasCurrent();
    CSceneGraph* graph = bench.NewScene("heavy");
    for (int i = 0; i < 250; ++i) {
      const double x = -0.95 + 0.1 * (i % 20), y = -0.9 + 0.14 * (i / 20);
      bench.AddText(*graph, CWindow2D::kText, u"Item " + std::u16string(1, char16_t(u'A' + i % 26)), 160, 60, x, y);
      bench.AddPicture(*graph, picture, x + 0.05, y);
    }
    bench.ReleaseCanvas();
    state.ResumeTiming();
    frames += bench.Play(30);
    state.PauseTiming();
    bench.channel->Erase();
    state.ResumeTiming();
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(HeavyScenePeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One message played 100 times, each play a fresh read of it onto the canvas, played for a second and
// erased, as an operator reads and takes the same headline again and again.
void OneMessageHundredPlays(benchmark::State& state) {
  if (!DiscoverGL()) return state.SkipWithError("no GL");
  Bench bench(kHdInterlaced);
  if (!bench.ok || !bench.MakeCanvasCurrent()) return state.SkipWithError("no memory channel");
  const std::filesystem::path picture = Picture(640, 360, 0xFF4080C0u);
  double first = 0.0, last = 0.0;
  for (auto _ : state) {
    for (int play = 1; play <= 100; ++play) {
      bench.MakeCanvasCurrent();
      CSceneGraph* graph = bench.NewScene("headline", true);
      bench.AddPicture(*graph, picture, 0.2, 0.2);
      bench.AddText(*graph, CWindow2D::kCrawl, u"Storm warning for the coast tonight and tomorrow morning", 1800, 80,
                    -0.9, -0.7);
      bench.AddText(*graph, CWindow2D::kText, u"Weather", 600, 80, -0.9, 0.7);
      bench.ReleaseCanvas();
      bench.Play(30);
      bench.channel->Erase();
      if (play == 1) first = ResidentMegabytes();
      if (play == 100) last = ResidentMegabytes();
    }
  }
  state.counters["rss_1st_MB"] = first;
  state.counters["rss_100th_MB"] = last;
  std::printf("resident memory after the 1st play: %.1f MB, after the 100th: %.1f MB\n", first, last);
}
BENCHMARK(OneMessageHundredPlays)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace kesto::channel_testing
