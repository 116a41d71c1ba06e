// The texture pool's two costs: handing out a texture that is already loaded (a lookup, the texture
// check and a count), and the first upload of a full-raster picture (resampling to its power-of-two
// size and the texture image itself).

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "gl_resources/textures/TextureManager.h"
#include "platform/testing/EglContext.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"

namespace {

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

std::unique_ptr<TexPixels> Raster(int width, int height) {
  auto pixels = std::make_unique<TexPixels>();
  pixels->width = width;
  pixels->height = height;
  pixels->data.resize(size_t(width) * height * 4);
  for (size_t i = 0; i < pixels->data.size(); ++i) pixels->data[i] = uint8_t(i * 7);
  return pixels;
}

void RetrieveLoadedTexture(benchmark::State& state) {
  if (!Context().Ok()) return state.SkipWithError(Context().Error().c_str());
  CTextureManager pool;
  std::unique_ptr<TexPixels> pixels = Raster(256, 256);
  pool.InheritImage("loaded", pixels, TEX_RGBA, 0, 256, 256, false);
  pool.RetrieveTexture("loaded", TEX_RGBA);  // a holder keeps it pooled
  for (auto _ : state) {
    benchmark::DoNotOptimize(pool.RetrieveTexture("loaded", TEX_RGBA));
    pool.ReleaseTexture("loaded", TEX_RGBA);
  }
}
BENCHMARK(RetrieveLoadedTexture);

void FirstUploadOfAFullRaster(benchmark::State& state) {
  if (!Context().Ok()) return state.SkipWithError(Context().Error().c_str());
  CTextureManager pool;
  const int32_t flags = TEX_RGBA | int32_t(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TexPixels> pixels = Raster(1920, 1080);
    state.ResumeTiming();
    pool.InheritImage("frame", pixels, flags, 0, 1920, 1080, false);
    glFinish();
    state.PauseTiming();
    pool.ForceRelease("frame");
    state.ResumeTiming();
  }
}
// 0: resampled into 2048 x 2048 with mipmaps; TEX_KEEP_SIZE | TEX_NO_MIPMAP: the picture as it is.
BENCHMARK(FirstUploadOfAFullRaster)->Arg(0)->Arg(TEX_KEEP_SIZE | TEX_NO_MIPMAP)->Unit(benchmark::kMillisecond);

}  // namespace
