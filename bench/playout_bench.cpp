// Frames per second of the output play thread on the memory channel, with the program's own element
// kinds and scene-graph operations in place (the engine services), while a consumer takes every frame
// as a board back-end does: its buffer is exchanged for a free one, not copied. "x_real_time" is the frame rate as a multiple of the
// channel's 29.97 frames a second, the figure a channel's headroom is judged by.
//
// The on-air scene stands where the canvas puts text (Z = -2, inside the default perspective): a
// full-screen 1920 x 1080 picture, a crawl along the bottom across the width, a running clock at the
// top right and, in the "Title" cases, a bevelled 3D title of nine letters.
// - MainScene1080i / 1080p: two field passes a frame, or one.
// - MainScene1080iBoardFields: the fields read as the board back-ends read them (each field's lines at
//   once, straight into the slot turned over); MainScene1080iStencilFields: both fields drawn through the field stencil and the frame read
//   whole, as they drew them before.
// - Crawl1080p: the crawl alone, beside FfmpegDrawtextCrawl1080p, ffmpeg's drawtext filter moving the
//   same line over a 1080p raster in the same run (skipped without an ffmpeg on the path);
//   BlankCrawl1080p: the same window holding only a space, the frame's cost around the crawl's drawing.
// - HeavyScenePeakMemory: 250 text windows, 250 pictures and a clock played for 30 frames, with the
//   process's peak memory in MB ("peak_MB"; run it alone, --benchmark_filter=Heavy, for a figure of its
//   own).
// - OneMessageHundredPlays: the same message (a crawl, a text window and a picture) played 100 times, with
//   the resident memory after the 1st and the 100th play ("rss_1st_MB", "rss_100th_MB"): what a play keeps
//   shows as the difference.
// - ...QuadRoute: the same scene with the copy route off (every picture a textured quad, every pass
//   clearing colour, depth and stencil), the route before it, in the same run; "puts_per_frame" says
//   how many pictures a frame put by copy, "clears_left_out_per_frame" how many colour clears a picture
//   covering the target took the place of, "cut_clears_per_frame" how many of its clears covered only
//   what the frame before drew (render_device/DrawnArea.h), "narrowed_reads_per_frame" how many of
//   its reads took only what changed since the frame its slot carried (playout/FrameReadback.h). "cpu_ms_per_frame" is the processor time of
//   all the process's threads a frame: less affected by what else the machine runs than the rate.
//   CopyRouteMatchesQuadRoute plays one frame of a scene both
//   ways and counts the bytes that differ ("differing_bytes", "largest_difference").
// The consumer here takes every frame as soon as it is queued (unpaced): the program's memory output
// takes one each frame time of the channel's rate instead.
// With KESTO_BENCH_FRAMES naming a folder every scene writes its first, middle and last frame there as
// PNG files ("<benchmark>-first.png", ...), to be looked at: a figure is only worth its frames. It also
// writes "<benchmark>-frames.txt", a number folded from each frame the consumer took from the plays
// (not their erases), a line each, so that two builds can be shown to give the same frames; the folding
// costs time, so figures are taken without a frame folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "animation/ClockTimer.h"
#include "app/tests/MemoryChannelFrames.h"
#include "app/ui/EngineServices.h"
#include "bench/BenchFonts.h"
#include "elements/CharacterPrimitive.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/PngFile.h"
#include "playout/FrameBufferMemory.h"
#include "playout/MemorySrc.h"
#include "playout/SceneManager.h"
#include "playout/tests/ChannelFakes.h"
#include "playout/FrameReadback.h"
#include "render_device/DrawnArea.h"
#include "render_device/FramePuts.h"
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
// The raster of every scene, both formats' frame.
constexpr SceneRaster kRaster{1920, 1080, 1, 1, 0, 0, 29.97f};
constexpr double kRealTimeRate = 29.97;
// The depth at which the canvas places what the operator adds: in view of the default perspective.
constexpr double kSceneDepth = -2.0;
// Half the height (and, the default perspective's aspect being 1, the width) of the view at that depth,
// in scene units.
constexpr double kHalfView = 0.8284;
constexpr const char* kCrawlText =
    "Markets close higher as the evening session ends with strong trading in every sector";
const std::u16string kCrawlText16(kCrawlText, kCrawlText + std::strlen(kCrawlText));

// A picture file of the benchmark's own, removed when the process ends.
class PictureFile {
public:
  explicit PictureFile(std::filesystem::path file) : m_file(std::move(file)) {}
  ~PictureFile() {
    std::error_code ignored;
    std::filesystem::remove(m_file, ignored);
  }
  const std::filesystem::path& Path() const { return m_file; }

private:
  std::filesystem::path m_file;
};

std::filesystem::path Picture(int width, int height, uint32_t rgba) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("kesto-bench-" + std::to_string(::getpid()) + "-" + std::to_string(width) + "x" +
                                      std::to_string(height) + ".png");
  static std::vector<std::unique_ptr<PictureFile>> written;
  if (std::filesystem::exists(file)) return file;
  // A diagonal ramp over the base colour, darkest at the top left, so that a picture out of place, cut
  // short or upside down shows in the frame: the same picture bare_gl_bench draws.
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The file writer takes the bottom row first, as GL reads frames back: row y of the picture goes
      // in from the end.
      uint8_t* at = &pixels[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
      std::memcpy(at, &rgba, 4);
      at[2] = uint8_t(std::min(255, at[2] + (x + y) * 96 / (width + height)));
    }
  WriteRgbaPng(file, pixels.data(), width, height);
  written.push_back(std::make_unique<PictureFile>(file));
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

// The processor time of all the process's threads (the driver's among them), in ms: on cores of their
// own a frame rate is bounded by the cores over this a frame, whatever else the machine runs.
double ProcessCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::filesystem::path FrameFolder() {
  const char* folder = std::getenv("KESTO_BENCH_FRAMES");
  return folder && *folder ? std::filesystem::path(folder) : std::filesystem::path();
}

// The memory channel reading as the board back-ends do: each field's lines at once straight into the
// slot turned over, top row first, as a board takes it, only what changed since the frame the slot
// carried (its frames in the frame folder stand upside down).
class BoardFieldsChannel : public CFrameBufferMemory {
public:
  using CFrameBufferMemory::CFrameBufferMemory;
  void ReadOutputFrame(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* pixels) override {
    ReadTurned(width, height, pixelFormat, pixels, CFrameReadback::kAllLines, false, &m_held[pixels]);
  }
  void ReadOutputField(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* pixels, int32_t lines,
                       bool halfHeight) override {
    ReadTurned(width, height, pixelFormat, pixels, lines, halfHeight, &m_held[pixels]);
  }

private:
  std::map<const uint8_t*, CFrameReadback::Held> m_held;  // by slot: the consumer gives slots back as they came
};

// Both fields drawn through the stencil of every second line and the frame read whole: the way the
// board back-ends drew interlaced frames before they read their fields apart, for comparison.
class StencilFieldsChannel : public BoardFieldsChannel {
public:
  using BoardFieldsChannel::BoardFieldsChannel;
  bool ReadsOutputFields() const override { return false; }
};

// Each field drawn over the whole surface and its own lines read: the way every channel drew
// interlaced frames before its fields were drawn at half height, for comparison.
class WholeSurfaceFieldsChannel : public CFrameBufferMemory {
public:
  using CFrameBufferMemory::CFrameBufferMemory;
  bool DrawsFieldsAtHalfHeight() const override { return false; }
};

enum class Reads { Memory, Board, Stencil, WholeSurface };

// The first, middle and last frame the consumer took since `Restart`, kept for the frame folder.
class KeptFrames {
public:
  void Restart(int32_t frames) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_taken = 0;
    m_frameCount = frames;
    for (auto& frame : m_frames) frame.clear();
  }
  // Frames after the play's own (the erase that follows it) are not kept.
  void Offer(const std::vector<uint32_t>& frame, size_t frameBytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    const int32_t index = m_taken++;
    if (index >= m_frameCount) return;
    m_frameBytes = frameBytes;
    if (index == 0) m_frames[0] = frame;
    // The middle and last frames and the numbers are kept only for a frame folder (they cost copies).
    if (FrameFolder().empty()) return;
    if (index == m_frameCount / 2) m_frames[1] = frame;
    m_hashes.push_back(Fold(reinterpret_cast<const uint8_t*>(frame.data()), std::min(frameBytes, frame.size() * 4)));
    m_frames[2] = frame;
  }
  std::vector<uint8_t> First() {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_frames[0].data());
    return std::vector<uint8_t>(bytes, bytes + std::min(m_frameBytes, m_frames[0].size() * 4));
  }
  void Write(const std::string& name, int32_t width, int32_t height) {
    const std::filesystem::path folder = FrameFolder();
    if (folder.empty()) return;
    std::filesystem::create_directories(folder);
    std::lock_guard<std::mutex> lock(m_lock);
    const char* which[] = {"first", "middle", "last"};
    for (int i = 0; i < 3; ++i)
      if (m_frames[i].size() * 4 >= size_t(width) * size_t(height) * 4)
        WriteRgbaPng(folder / (name + "-" + which[i] + ".png"), reinterpret_cast<const uint8_t*>(m_frames[i].data()),
                     width, height);
    // Every frame of every play folded into a number, one line each in the order taken: two builds that
    // give the same frames byte for byte give the same lines (but for frames the consumer missed).
    std::ofstream list(folder / (name + "-frames.txt"));
    for (uint64_t hash : m_hashes) list << std::hex << hash << "\n";
  }

private:
  static uint64_t Fold(const uint8_t* bytes, size_t size) {
    uint64_t hash = 0xCBF29CE484222325ull;
    const size_t words = size / 8;
    for (size_t i = 0; i < words; ++i) {
      uint64_t w;
      std::memcpy(&w, bytes + i * 8, 8);
      hash = (hash ^ w) * 0x100000001B3ull;
      hash ^= hash >> 29;
    }
    for (size_t i = words * 8; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
  }


  std::mutex m_lock;
  int32_t m_taken = 0;
  int32_t m_frameCount = 0;
  size_t m_frameBytes = 0;
  std::vector<uint32_t> m_frames[3];
  std::vector<uint64_t> m_hashes;
};

// A channel of the memory board at a video format, with a canvas view whose context the elements are
// made in, and a consumer that takes each frame and gives the slot back.
class Bench {
public:
  explicit Bench(int32_t format, Reads reads = Reads::Memory) {
    manager.canvas = &view;
    manager.current = 1;
    if (reads == Reads::Board) channel = std::make_unique<BoardFieldsChannel>(&manager, 4);
    else if (reads == Reads::Stencil) channel = std::make_unique<StencilFieldsChannel>(&manager, 4);
    else if (reads == Reads::WholeSurface) channel = std::make_unique<WholeSurfaceFieldsChannel>(&manager, 4);
    else channel = std::make_unique<CFrameBufferMemory>(&manager, 4);
    channel->AttachView(&view);
    ok = channel->SetVideoFormat(format) && channel->InitBoard(0, nullptr, false);
    // The elements' raster: the program takes it from its canvas resolution, the raster its output
    // channel is made with. Without it the elements keep the SD default (720 x 486 at a 9:10 pixel
    // aspect): pictures size for it and grow on the 1080 output, text windows draw 10/9 wider than their
    // windows and lose their ends.
    if (ok) CPrimitive::KeepVideoFormat(kRaster);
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
    auto* record = new CSceneElements(graph, kRaster, kRaster);
    record->SetName(name);
    graph->SetRecord(record);
    graph->SetChannel(channel->GetNodeChannel());
    record->SetFrameBuffer(channel->GetNodeChannel());
    channel->PutSceneOnCanvas(record, "", replace);
    return graph;
  }

  CNode* AddNode(CSceneGraph& graph, CPrimitive* element, const char* name, double x, double y,
                 double scale = 1.0) {
    auto* node = new CNode(element, &graph, true);
    node->SetName(name);
    graph.AddNode(node, nullptr, -1, false);
    element->ResetTransformKeys();
    node->SetOutFrame(node->GetInFrame() + kFramesPerPlay - 1, false, true);
    node->SetKey(XPosition, node->GetInFrame(), x, ModeDefault, true);
    node->SetKey(YPosition, node->GetInFrame(), y, ModeDefault, true);
    node->SetKey(ZPosition, node->GetInFrame(), kSceneDepth, ModeDefault, true);
    if (scale != 1.0) {
      node->SetKey(XScale, node->GetInFrame(), scale, ModeDefault, true);
      node->SetKey(YScale, node->GetInFrame(), scale, ModeDefault, true);
      node->SetKey(ZScale, node->GetInFrame(), scale, ModeDefault, true);
    }
    return node;
  }

  CNode* AddText(CSceneGraph& graph, int kind, const std::u16string& text, int width, int height, double x, double y) {
    auto* window = new CWindow2D(kind);
    StyleOnAirText(*window);
    if (!window->CreateEngineWindow(nullptr, width, height)) {
      delete window;
      return nullptr;
    }
    window->Engine().DLObject().SetWideText(text.c_str());
    CNode* node = AddNode(graph, window, "Text", x, y);
    window->InitAnimationKeys();
    return node;
  }

  // A clock of the time of day: its text follows the clock on every frame drawn.
  void AddClock(CSceneGraph& graph, double x, double y) {
    auto* clock = new CClockTimer(nullptr, CWindow2D::kClock);
    StyleOnAirText(*clock);
    clock->SetFormat("0HH:mm:ss");
    if (!clock->CreateEngineWindow(nullptr, 400, 80)) {
      delete clock;
      return;
    }
    clock->UpdateText(true);
    AddNode(graph, clock, "Clock", x, y);
    clock->InitAnimationKeys();
  }

  CNode* AddPicture(CSceneGraph& graph, const std::filesystem::path& file, double x, double y) {
    auto* image = new C2DObjectPrimitive();
    if (!image->OpenImage(file.string(), true)) {
      delete image;
      return nullptr;
    }
    return AddNode(graph, image, "Picture", x, y);
  }

  // A title of bevelled and extruded characters, one node each, left to right from x.
  void AddTitle(CSceneGraph& graph, const std::string& text, double x, double y) {
    if (!titleFont) titleFont = BenchFontData("DejaVu Sans");
    CornerSettings corners{2, 1, 0.02};
    for (char c : text) {
      if (c == ' ') {
        x += 0.03;
        continue;
      }
      auto* letter = new CCharacterPrimitive(CharacterRequest{uint32_t(uint8_t(c)), 0, titleFont.get(), &corners, 0});
      if (!letter->geometryValid) {
        delete letter;
        continue;
      }
      letter->SetDoubleValue(3, 0, 0.2);
      // Unlit: with the scene's first light on, the full-screen picture takes the light too and goes
      // dark. Gold: a bright face, darker bevels and sides.
      letter->lighting = false;
      const float shades[CCharacterPrimitive::kMaterials] = {1.0f, 0.75f, 0.5f};
      for (int m = 0; m < CCharacterPrimitive::kMaterials; ++m)
        if (MaterialProperties* material = letter->object.GetMaterial(m)) {
          const float gold[4] = {1.0f * shades[m], 0.78f * shades[m], 0.25f * shades[m], 1.0f};
          std::copy(gold, gold + 4, material->diffuse);
          std::copy(gold, gold + 3, material->ambient);
        }
      double width = 0, height = 0;
      letter->GetSize(&width, &height);
      AddNode(graph, letter, "Title", x, y, kTitleScale);
      x += (width > 0 ? width : 0.5) * kTitleScale + 0.005;
    }
  }

  // Plays the canvas scene for a number of frames (a clock keeps a scene on air for ever); the frames
  // rendered. The caller takes the scene off again (Erase), outside the timing.
  int64_t Play(int32_t frames) {
    // The frames of what played before (its erase) are taken first, so that the play's own come next.
    while (taken.load() < channel->GetRenderedCount()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    kept.Restart(frames);
    CSceneManager* output = channel->GetOutputSceneManager();
    const int32_t before = channel->GetRenderedCount();
    channel->StartPlayback(false);
    while (channel->GetRenderedCount() - before < frames) {
      if (!output->IsPlaying() && channel->GetRenderedCount() > before) break;  // it ended by itself
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return channel->GetRenderedCount() - before;
  }

  void WriteFrames(const std::string& name) { kept.Write(name, channel->GetOutputWidth(), channel->GetOutputHeight()); }
  std::vector<uint8_t> FirstFrame() { return kept.First(); }

  bool MakeCanvasCurrent() { return view.MakeContextCurrent(true); }
  void ReleaseCanvas() { view.MakeContextCurrent(false); }

  static constexpr double kTitleScale = 0.17;
  EngineServices services;
  FakeManager manager;
  FakeCanvasView view{64, 64};
  std::unique_ptr<CFrameBufferMemory> channel;
  std::unique_ptr<CFontData> titleFont;
  bool ok = false;

private:
  // Takes each frame as a board back-end does, without copying its pixels: the slot is held while
  // its frame goes out and goes back as it came, so the channel reads into it only what changed.
  void Consume() {
    while (consuming.load()) {
      CMemorySrc* source = channel->GetMemorySource();
      std::unique_ptr<CCaptureFrameItem> slot = source ? source->TakeFrame(false) : nullptr;
      if (!slot) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      const size_t frameBytes = size_t(source->GetWidth()) * size_t(source->GetHeight()) * 4;
      kept.Offer(slot->pixels, frameBytes);
      source->ReturnFrame(std::move(slot));
      ++taken;
    }
  }

  KeptFrames kept;
  std::atomic<int32_t> taken{0};  // frames the consumer has copied out
  std::atomic<bool> consuming{true};
  std::thread consumer;
};

struct MainScene {
  bool picture = true;
  bool crawl = true;
  bool clock = true;
  bool title = false;
  const std::u16string* crawlText = &kCrawlText16;
};

void Report(benchmark::State& state, int64_t frames) {
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["x_real_time"] = benchmark::Counter(double(frames) / kRealTimeRate, benchmark::Counter::kIsRate);
}

// The copy route on or off for a scope, on again after it.
struct CopyRoute {
  explicit CopyRoute(bool on) { kesto::render::SetCopyRoute(on); }
  ~CopyRoute() { kesto::render::SetCopyRoute(true); }
};

// With `dissolveIn` every take comes in through a 30-frame Dissolve cut-in.
void PlayMainScene(benchmark::State& state, const char* name, int32_t format, MainScene content,
                   bool dissolveIn = false, Reads reads = Reads::Memory, bool copyRoute = true) {
  if (!DiscoverGL()) return state.SkipWithError("no GL");
  CopyRoute route(copyRoute);
  const int64_t putsBefore = kesto::render::PutCount();
  const int64_t clearsBefore = kesto::render::ClearsLeftOut();
  const long long cutBefore = kesto::render::ClearsCutToDrawnArea();
  const long long narrowedBefore = CFrameReadback::NarrowedReads();
  Bench bench(format, reads);
  if (!bench.ok || !bench.MakeCanvasCurrent()) return state.SkipWithError("no memory channel");
  if (dissolveIn) {
    bench.channel->SetCutEffectIn("Dissolve");
    if (!bench.channel->HasCutInTransition()) return state.SkipWithError("no cut transitions");
  }
  const std::filesystem::path picture = Picture(1920, 1080, 0xFF804020u);
  int64_t frames = 0;
  double cpuMilliseconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench.MakeCanvasCurrent();
    CSceneGraph* graph = bench.NewScene("main");
    if (content.picture) bench.AddPicture(*graph, picture, 0.0, 0.0);
    if (content.title) bench.AddTitle(*graph, "HEADLINES", -0.29, 0.0);
    if (content.crawl) bench.AddText(*graph, CWindow2D::kCrawl, *content.crawlText, 1920, 80, -kHalfView, -0.65);
    if (content.clock) bench.AddClock(*graph, 0.31, 0.725);
    bench.ReleaseCanvas();
    state.ResumeTiming();
    const double cpuBefore = ProcessCpuMilliseconds();
    frames += bench.Play(kFramesPerPlay);
    cpuMilliseconds += ProcessCpuMilliseconds() - cpuBefore;
    state.PauseTiming();
    bench.channel->Erase();
    state.ResumeTiming();
  }
  Report(state, frames);
  state.counters["puts_per_frame"] = frames ? double(kesto::render::PutCount() - putsBefore) / double(frames) : 0.0;
  state.counters["cpu_ms_per_frame"] = frames ? cpuMilliseconds / double(frames) : 0.0;
  state.counters["clears_left_out_per_frame"] =
      frames ? double(kesto::render::ClearsLeftOut() - clearsBefore) / double(frames) : 0.0;
  state.counters["cut_clears_per_frame"] =
      frames ? double(kesto::render::ClearsCutToDrawnArea() - cutBefore) / double(frames) : 0.0;
  state.counters["narrowed_reads_per_frame"] =
      frames ? double(CFrameReadback::NarrowedReads() - narrowedBefore) / double(frames) : 0.0;
  bench.WriteFrames(name);
}

void MainScene1080i(benchmark::State& state) { PlayMainScene(state, "MainScene1080i", kHdInterlaced, {}); }
void MainScene1080iTitle(benchmark::State& state) {
  PlayMainScene(state, "MainScene1080iTitle", kHdInterlaced, {.title = true});
}
void MainScene1080p(benchmark::State& state) { PlayMainScene(state, "MainScene1080p", kHdProgressive, {}); }
void MainScene1080pTitle(benchmark::State& state) {
  PlayMainScene(state, "MainScene1080pTitle", kHdProgressive, {.title = true});
}
void MainScene1080iTitleWholeSurface(benchmark::State& state) {
  PlayMainScene(state, "MainScene1080iTitleWholeSurface", kHdInterlaced, {.title = true}, false, Reads::WholeSurface);
}
void MainScene1080iBoardFields(benchmark::State& state) {
  PlayMainScene(state, "MainScene1080iBoardFields", kHdInterlaced, {.title = true}, false, Reads::Board);
}
void MainScene1080iStencilFields(benchmark::State& state) {
  PlayMainScene(state, "MainScene1080iStencilFields", kHdInterlaced, {.title = true}, false, Reads::Stencil);
}
void MainScene1080iDissolveIn(benchmark::State& state) {
  PlayMainScene(state, "MainScene1080iDissolveIn", kHdInterlaced, {}, true);
}
void Crawl1080p(benchmark::State& state) {
  PlayMainScene(state, "Crawl1080p", kHdProgressive, {.picture = false, .crawl = true, .clock = false});
}
// The same crawl window with nothing in it but a space: what a frame of the channel costs around the
// crawl's own drawing.
const std::u16string kBlankCrawl16 = u" ";
void BlankCrawl1080p(benchmark::State& state) {
  PlayMainScene(state, "BlankCrawl1080p", kHdProgressive,
                {.picture = false, .crawl = true, .clock = false, .crawlText = &kBlankCrawl16});
}
void MainScene1080iQuadRoute(benchmark::State& state) {
  PlayMainScene(state, "MainScene1080iQuadRoute", kHdInterlaced, {}, false, Reads::Memory, false);
}
void MainScene1080iTitleQuadRoute(benchmark::State& state) {
  PlayMainScene(state, "MainScene1080iTitleQuadRoute", kHdInterlaced, {.title = true}, false, Reads::Memory, false);
}
void Crawl1080pQuadRoute(benchmark::State& state) {
  PlayMainScene(state, "Crawl1080pQuadRoute", kHdProgressive, {.picture = false, .crawl = true, .clock = false}, false,
                Reads::Memory, false);
}
BENCHMARK(MainScene1080i)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MainScene1080iQuadRoute)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MainScene1080iTitleQuadRoute)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Crawl1080pQuadRoute)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MainScene1080iTitle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MainScene1080iTitleWholeSurface)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MainScene1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MainScene1080pTitle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MainScene1080iBoardFields)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MainScene1080iStencilFields)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MainScene1080iDissolveIn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Crawl1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BlankCrawl1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One frame of a scene (argument: 0 the main scene at 1080i, 1 with the title, 2 at 1080p; the clock
// left out, as the time of day would differ between the plays) by the quad route and by the copy
// route: the bytes that differ and the largest difference.
void CopyRouteMatchesQuadRoute(benchmark::State& state) {
  if (!DiscoverGL()) return state.SkipWithError("no GL");
  const int which = int(state.range(0));
  const int32_t format = which == 2 ? kHdProgressive : kHdInterlaced;
  const MainScene content{.clock = false, .title = which == 1};
  const std::filesystem::path picture = Picture(1920, 1080, 0xFF804020u);
  std::vector<uint8_t> frames[2];
  for (auto _ : state) {
    for (int copy = 0; copy < 2; ++copy) {
      CopyRoute route(copy == 1);
      Bench bench(format);
      if (!bench.ok || !bench.MakeCanvasCurrent()) return state.SkipWithError("no memory channel");
      CSceneGraph* graph = bench.NewScene("main");
      bench.AddPicture(*graph, picture, 0.0, 0.0);
      if (content.title) bench.AddTitle(*graph, "HEADLINES", -0.29, 0.0);
      bench.AddText(*graph, CWindow2D::kCrawl, kCrawlText16, 1920, 80, -kHalfView, -0.65);
      bench.ReleaseCanvas();
      bench.Play(3);
      frames[copy] = bench.FirstFrame();
      bench.WriteFrames(std::string("CopyRouteMatchesQuadRoute") + std::to_string(which) + (copy ? "-copy" : "-quad"));
      bench.channel->Erase();
    }
  }
  if (frames[0].size() != frames[1].size() || frames[0].empty()) return state.SkipWithError("no frames");
  int64_t differing = 0;
  int largest = 0;
  for (size_t i = 0; i < frames[0].size(); ++i) {
    const int difference = std::abs(int(frames[0][i]) - int(frames[1][i]));
    differing += difference != 0;
    largest = std::max(largest, difference);
  }
  state.counters["differing_bytes"] = double(differing);
  state.counters["largest_difference"] = double(largest);
}
BENCHMARK(CopyRouteMatchesQuadRoute)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same line moved across a 1080p raster by ffmpeg's drawtext filter, each frame handed out as RGBA
// pixels: the figure the crawl alone is measured against, in the same run on the same cores.
void FfmpegDrawtextCrawl1080p(benchmark::State& state) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v fc-match >/dev/null 2>&1") != 0)
    return state.SkipWithError("no ffmpeg");
  constexpr int kFrames = 3 * kFramesPerPlay;
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -f lavfi -i 'color=c=black@0:s=1920x1080:r=29.97,format=rgba' "
      "-vf \"drawtext=fontfile='$(fc-match -f %{file} Arial:bold)':text='" + std::string(kCrawlText) +
      "':fontsize=48:fontcolor=white:borderw=1:bordercolor=black:x=w-mod(n*12\\,w+tw):y=h-120\" "
      "-frames:v " + std::to_string(kFrames) + " -f rawvideo -pix_fmt rgba -y /dev/null";
  int64_t frames = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
    frames += kFrames;
  }
  Report(state, frames);
}
BENCHMARK(FfmpegDrawtextCrawl1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 250 text windows and 250 small pictures in one scene, kept on air by a clock, at 1080i.
void HeavyScenePeakMemory(benchmark::State& state) {
  if (!DiscoverGL()) return state.SkipWithError("no GL");
  ResetPeak();
  Bench bench(kHdInterlaced);
  if (!bench.ok || !bench.MakeCanvasCurrent()) return state.SkipWithError("no memory channel");
  const std::filesystem::path picture = Picture(48, 48, 0xFF20A040u);
  constexpr int32_t kHeavyFrames = 30;
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench.MakeCanvasCurrent();
    CSceneGraph* graph = bench.NewScene("heavy");
    for (int i = 0; i < 250; ++i) {
      const double x = kHalfView * (-0.95 + 0.095 * (i % 20)), y = kHalfView * (-0.9 + 0.14 * (i / 20));
      bench.AddText(*graph, CWindow2D::kText, u"Item " + std::u16string(1, char16_t(u'A' + i % 26)), 160, 60, x, y);
      bench.AddPicture(*graph, picture, x + 0.05 * kHalfView, y);
    }
    bench.AddClock(*graph, 0.31, 0.725);  // keeps the still scene on air
    bench.ReleaseCanvas();
    state.ResumeTiming();
    frames += bench.Play(kHeavyFrames);
    state.PauseTiming();
    bench.channel->Erase();
    state.ResumeTiming();
  }
  state.counters["frames"] = double(frames) / double(state.iterations());
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = PeakMegabytes();
  bench.WriteFrames("HeavyScene");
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
