// One 1920 x 1080 frame of a full-screen picture under each image effect at 50 %: the grid shaped and
// drawn through the host device into a headless context.

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "effects/ImageEffects.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/ImageElementHost.h"
#include "gl_resources/textures/TextureManager.h"
#include "platform/testing/EglContext.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

class FullScreenHost : public kesto::IImageElementHost {
public:
  kesto::SceneRaster GetCanvasResolution() const override { return {kWidth, kHeight, 1, 1}; }
};

struct EffectsBench {
  EffectsBench() : context(kWidth, kHeight) {
    if (!context.Ok()) return;
    kesto::render::ForgetThreadContext();
    gl = GL(2);
    SetTextureManager(&pool);
    kesto::SetImageElementHost(&host);
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    image = std::make_unique<kesto::C2DObjectPrimitive>();
    image->SetImageFromServerPixels(pixels.data(), kWidth, kHeight);
    gl->Viewport(0, 0, kWidth, kHeight);
    gl->MatrixMode(GL_PROJECTION);
    gl->LoadIdentity();
    gl->Ortho(-1, 1, -1, 1, -10, 10);
    gl->MatrixMode(GL_MODELVIEW);
    for (double& v : values.v) v = 0;
    values[kesto::XScale] = values[kesto::YScale] = values[kesto::ZScale] = 1;
    values[kesto::EffectPct] = 50;
  }
  kesto::testing::EglContext context;
  CGL* gl = nullptr;
  CTextureManager pool;
  FullScreenHost host;
  std::unique_ptr<kesto::C2DObjectPrimitive> image;
  kesto::FrameValues values;
};

EffectsBench& Bench() {
  static EffectsBench bench;
  return bench;
}

void EffectFrame(benchmark::State& state) {
  EffectsBench& b = Bench();
  if (!b.context.Ok()) return state.SkipWithError(b.context.Error().c_str());
  const auto typeId = int32_t(state.range(0));
  b.image->AttachImageEffect(kesto::MakeImageEffect(typeId, nullptr));
  state.SetLabel(kesto::ImageEffectName(typeId));
  for (auto _ : state) {
    b.gl->Clear(GL_COLOR_BUFFER_BIT);
    b.gl->LoadIdentity();
    b.image->RenderAt(&b.values, 0, 0);
    b.gl->Finish();
  }
  delete b.image->GetEffect();
}
BENCHMARK(EffectFrame)->DenseRange(1, 19)->Unit(benchmark::kMillisecond);

}  // namespace
