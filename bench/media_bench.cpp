// Movie frames against the 29.97 frame period (33.4 ms): the fetch of a frame (decode and conversion
// to the upload's rows) and its upload into the frame texture on the software GL, for 720 x 486 and
// 1920 x 1080 movies as mjpeg AVI and qtrle MOV made here with FFmpeg's own encoders.

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/Grabber.h"
#include "media/MovieFile.h"
#include "platform/testing/EglContext.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"

namespace {

// Test movies are generated on first use, opened through the grabber for their kind, and then read
// frame by frame in a loop that wraps at the end. One benchmark stops at the fetched pixels and
// the other carries them into a texture, so the gap between them shows what the upload adds. A
// movie that cannot be made or opened skips its case instead of failing the run.
constexpr int kFrames = 12;

kesto::testing::EglContext& Context() {
  static kesto::testing::EglContext context(64, 64);
  static bool announced = false;
  if (!announced) {
    kesto::render::ForgetThreadContext();
    GL(2);
    announced = true;
  }
  return context;
}

std::string MovieFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesto-media-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in the string's own buffer and returns null on failure, in
    // which case the movies go straight into /tmp.
    char* made = ::mkdtemp(pattern.data());
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

// A movie of moving bands, made once per kind and size.
std::string Movie(bool quickTime, int width, int height) {
  // The name tells sizes apart by width alone, as in photo720.avi and rle1920.mov, so a size added
  // later needs a width of its own.
  const std::string path = MovieFolder() + "/" + (quickTime ? "rle" : "photo") + std::to_string(width) +
                           (quickTime ? ".mov" : ".avi");
  if (std::filesystem::exists(path)) return path;
  kesto::MovieSettings settings;
  settings.container = quickTime ? "mov" : "avi";
  settings.encoder = quickTime ? "qtrle" : "mjpeg";
  settings.width = width;
  settings.height = height;
  // Both pairs give the same rate: 2997 / 100 = 29.97 and 30000 / 1001 = 29.97 frames a second,
  // rounded.
  settings.timeScale = quickTime ? 2997 : 30000;
  settings.frameTicks = quickTime ? 100 : 1001;
  settings.pixels = kesto::MoviePixels::Rgb24;
  kesto::MovieFileWriter writer;
  if (!writer.Open(path, settings)) return {};
  std::vector<uint8_t> pixels(size_t(width) * height * 3);
  for (int f = 0; f < kFrames; ++f) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &pixels[(size_t(y) * width + x) * 3];
        // Bands 16 pixels wide move left by 8 pixels a frame: x = 40 in frame 1 gives 48 / 16 * 40
        // = 120. Values past 255 wrap.
        p[0] = uint8_t((x + f * 8) / 16 * 40);
        p[1] = uint8_t(y / 8 * 20);
        p[2] = uint8_t(f * 20);
      }
    writer.WriteFrame(pixels.data(), width * 3);
  }
  // A failed finish gives an empty path, which Open turns into no grabber.
  return writer.Finish() ? path : std::string();
}

std::unique_ptr<kesto::CGrabber> Open(bool quickTime, int width, int height) {
  const std::string path = Movie(quickTime, width, height);
  std::unique_ptr<kesto::CGrabber> grabber;
  if (quickTime) grabber = std::make_unique<kesto::CQTGrabber>(path);
  else grabber = std::make_unique<kesto::CVFWGrabber>(path);
  kesto::SetMovieQuiet(true);
  if (path.empty() || !grabber->Open()) return nullptr;
  return grabber;
}

// Frames fetched in play order: decode and conversion only.
void FetchFrame(benchmark::State& state) {
  auto grabber = Open(state.range(0) != 0, int(state.range(1)), int(state.range(2)));
  if (!grabber) {
    state.SkipWithError("no movie");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(grabber->GetFrameData(frame));
    frame = (frame + 1) % grabber->GetFrameCount();
  }
  // The inverted rate is elapsed seconds over thousands of iterations, which is milliseconds per
  // frame: 200 iterations in 1 s give 1 / 0.2 = 5.
  state.counters["ms/frame"] = benchmark::Counter(double(state.iterations()) / 1000.0,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The whole per-frame cost of a movie on air: fetch, conversion and the sub-image upload.
void UploadFrame(benchmark::State& state) {
  if (!Context().Ok() || !Context().MakeCurrent()) {
    state.SkipWithError("no GL context");
    return;
  }
  auto grabber = Open(state.range(0) != 0, int(state.range(1)), int(state.range(2)));
  if (!grabber) {
    state.SkipWithError("no movie");
    return;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The texture has power-of-two sides that hold the whole frame: 1024 x 512 for 720 x 486, and
  // 2048 x 2048 for 1920 x 1080.
  const int w = grabber->GetWidth() > 1024 ? 2048 : 1024, h = grabber->GetHeight() > 512 ? 2048 : 512;
  // Storage is allocated once without pixels, before the timing, so the loop pays only for filling
  // it.
  glTexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  int frame = 0;
  for (auto _ : state) {
    grabber->UploadFrame(texture, frame);
    glFinish();
    frame = (frame + 1) % grabber->GetFrameCount();
  }
  glDeleteTextures(1, &texture);
  state.counters["ms/frame"] = benchmark::Counter(double(state.iterations()) / 1000.0,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int quickTime : {0, 1}) {
    // The order of the arguments must match range(0), range(1) and range(2) as both benchmarks
    // read them.
    b->Args({quickTime, 720, 486});
    b->Args({quickTime, 1920, 1080});
  }
  b->ArgNames({"mov", "w", "h"})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(FetchFrame)->Apply(Sizes);
BENCHMARK(UploadFrame)->Apply(Sizes);
