// One 1920 x 1080 frame of a full-screen picture under each image effect at 50 %: the grid shaped and
// drawn through the host device into a headless context. The object shaders: one glow pass set (source
// pass, blur passes, composite) for an element at 1920 x 1080, and the one-time 64-cube noise upload
// of the metallic paint; updating and drawing 5000 particles per frame.

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <EGL/egl.h>

#include "effects/ImageEffects.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "gl_resources/effects/GlowShader.h"
#include "gl_resources/effects/MetallicPaint.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "gl_resources/effects/ParticleSystem.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/ImageElementHost.h"
#include "gl_resources/textures/TextureManager.h"
#include "platform/testing/EglContext.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"

namespace {

// Four benchmarks share one headless EGL context and one set of scene objects, built on the first
// call of Bench(), so matrix and GL state left by one is what the next starts from. Each fetches
// that shared state first and gives up with an error if the context failed. The glow and particle
// cases also need the extension entry points, which are loaded once on top of that context. Each
// timed pass ends with a finish, so the figure covers the rendering itself and not only the
// queueing of commands.
constexpr int kWidth = 1920, kHeight = 1080;

class FullScreenHost : public kesto::IImageElementHost {
public:
  kesto::SceneRaster GetCanvasResolution() const override { return {kWidth, kHeight, 1, 1}; }
};

struct EffectsBench {
  // When the context fails, the constructor leaves early with gl null and image empty, so callers
  // must test context.Ok() before using either.
  EffectsBench() : context(kWidth, kHeight) {
    if (!context.Ok()) return;
    kesto::render::ForgetThreadContext();
    gl = GL(2);
    SetTextureManager(&pool);
    kesto::SetImageElementHost(&host);
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    // The multiplier scatters neighbouring pixels over the colour range, and the OR forces the top
    // byte to 0xFF whatever the shift leaves there. Pixel 1 gives 0x9E3779B1 >> 8 = 0x9E3779,
    // stored as 0xFF9E3779.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    image = std::make_unique<kesto::C2DObjectPrimitive>();
    image->SetImageFromServerPixels(pixels.data(), kWidth, kHeight);
    gl->Viewport(0, 0, kWidth, kHeight);
    gl->MatrixMode(GL_PROJECTION);
    gl->LoadIdentity();
    gl->Ortho(-1, 1, -1, 1, -10, 10);
    gl->MatrixMode(GL_MODELVIEW);
    // Everything is zeroed first, then the three scales go to 1, because a zero scale would
    // collapse the picture to nothing.
    for (double& v : values.v) v = 0;
    values[kesto::XScale] = values[kesto::YScale] = values[kesto::ZScale] = 1;
    values[kesto::EffectPct] = 50;
  }
  // Declared first, so destroyed last: the image and then the texture pool go while the context
  // object still exists.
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
    // Starts each frame from the same modelview matrix, so nothing accumulates from one iteration
    // to the next.
    b.gl->LoadIdentity();
    b.image->RenderAt(&b.values, 0, 0);
    b.gl->Finish();
  }
  delete b.image->GetEffect();
}
// The range includes both ends, giving 19 runs, one for each effect type id.
BENCHMARK(EffectFrame)->DenseRange(1, 19)->Unit(benchmark::kMillisecond);

kesto::PROC EglProc(const char* name) { return reinterpret_cast<kesto::PROC>(eglGetProcAddress(name)); }

bool ObjectShaderExtensions() {
  // The static runs the load once and keeps its result, a failure included. The callers go through
  // Bench() first, so that a context exists by then.
  static const bool loaded = [] {
    SetGLExtensionSource({&EglProc, nullptr});
    return LoadGLExtensions();
  }();
  return loaded;
}

// A square over the middle of the view, drawn flat.
class GlowingSquare : public kesto::CPrimitive {
public:
  GlowingSquare() {
    const float bounds[6] = {-0.25f, 0.25f, -0.25f, 0.25f, 0.0f, 0.0f};
    std::copy(bounds, bounds + 6, localBounds);
    // In a 4 x 4 matrix stored as 16 values, the indices divisible by 5 (0, 5, 10, 15) are the
    // diagonal, so this writes the identity.
    for (int i = 0; i < 16; ++i) modelview[i] = (i % 5 == 0) ? 1.0 : 0.0;
  }
  int32_t GetCurrentFrame() override { return 0; }
  int32_t GetCurrentField() override { return 0; }
  // The rectangle has the same corners as localBounds set in the constructor; change the two
  // together.
  void Draw(const kesto::FrameValues*, void*, int32_t) override {
    glColor4f(1, 1, 1, 1);
    glRectf(-0.25f, -0.25f, 0.25f, 0.25f);
  }
};

void GlowPassSet(benchmark::State& state) {
  EffectsBench& b = Bench();
  if (!b.context.Ok()) return state.SkipWithError(b.context.Error().c_str());
  if (!ObjectShaderExtensions()) return state.SkipWithError("no GL extension entry points");
  auto* element = new GlowingSquare;
  auto* node = new kesto::CNode(element, nullptr, true);
  node->AddRef();
  // The raw pointer is kept because ownership moves into the unique_ptr on the next line. It is
  // used again only after the effect was accepted.
  auto* glow = new kesto::gl::CGLGlowShader(element);
  if (!kesto::gl::AddObjectEffect(element, std::unique_ptr<kesto::CObjectEffect>(glow), true)) {
    kesto::CNode::Release(node);
    return state.SkipWithError("the glow programs did not build (Shaders folder)");
  }
  glow->m_nSoftness = int32_t(state.range(0));
  glow->SetKeyFrame(0);
  // With both matrices at identity the square's coordinates are clip coordinates: 0.5 of a range
  // of 2 is a quarter of each side, or 480 x 270 pixels of a 1920 x 1080 viewport.
  b.gl->MatrixMode(GL_PROJECTION);
  b.gl->LoadIdentity();
  b.gl->MatrixMode(GL_MODELVIEW);
  b.gl->LoadIdentity();
  for (auto _ : state) {
    glow->m_pTarget = element;
    glow->RenderPass();
    glFinish();
  }
  state.SetLabel("softness " + std::to_string(state.range(0)));
  kesto::CNode::Release(node);
}
BENCHMARK(GlowPassSet)->Arg(0)->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond);

void NoiseUpload64(benchmark::State& state) {
  EffectsBench& b = Bench();
  if (!b.context.Ok()) return state.SkipWithError(b.context.Error().c_str());
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_3D, texture);
  for (auto _ : state) {
    // A fresh volume is made in each iteration, so the time covers building the noise as well as
    // uploading its 64 x 64 x 64 = 262,144 texels.
    kesto::gl::NoiseVolume noise;
    noise.Init(32, 32, 32);
    if (!noise.Upload(64, 64, 64, 1.0f, 1.0f, 0)) return state.SkipWithError("the noise upload failed");
    glFinish();
  }
  glBindTexture(GL_TEXTURE_3D, 0);
  glDeleteTextures(1, &texture);
}
BENCHMARK(NoiseUpload64)->Unit(benchmark::kMillisecond);

void Particles5000(benchmark::State& state) {
  EffectsBench& b = Bench();
  if (!b.context.Ok()) return state.SkipWithError(b.context.Error().c_str());
  if (!ObjectShaderExtensions()) return state.SkipWithError("no GL extension entry points");
  auto* element = new GlowingSquare;
  auto* node = new kesto::CNode(element, nullptr, true);
  node->AddRef();
  for (int32_t p : {kesto::XScale, kesto::YScale, kesto::ZScale}) node->SetKey(p, 0, 1.0, kesto::ModeLinear, true);
  // The system gets a configuration of its own built from preset 0, so the raised count applies to
  // this element alone.
  auto config = std::make_unique<kesto::gl::ParticleConfig>(kesto::gl::ParticlePreset(0));
  config->count = 5000;
  auto* particles = new kesto::gl::CParticleSystem(element, std::move(config));
  element->AddObjectEffect(std::unique_ptr<kesto::CObjectEffect>(particles));
  particles->KeySetting(kesto::gl::CParticleSystem::All);
  for (auto _ : state) {
    particles->m_pTarget = element;
    particles->PostRenderPass();
    glFinish();
  }
  // As in GlowPassSet, cleanup goes through the node; the element and the effect handed to it are
  // not deleted here.
  kesto::CNode::Release(node);
}
BENCHMARK(Particles5000)->Unit(benchmark::kMillisecond);

}  // namespace
