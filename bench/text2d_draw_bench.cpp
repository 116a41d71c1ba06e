// One 1920x1080 frame of text windows: a two-row crawl drawn from its blocks while on air, plus a
// six-row text window drawn glyph by glyph. "Submit" measures the CPU side of the draw calls; "Finished"
// waits for the GL to complete the frame as well.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/testing/EglContext.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/AnimParam.h"
#include "scene/SceneServices.h"
#include "text2d/Window2D.h"

namespace {

using kesto::CWindow2D;
using kesto::FrameValues;

constexpr int kWidth = 1920, kHeight = 1080;

// Gives every window the same answers, those of a scene playing on the output side, whichever
// window asks.
class OnAir : public kesto::ITextDrawHost {
public:
  Side ChannelSide(const CWindow2D&) const override { return Side::output; }
  uint32_t ScenePlayState(const CWindow2D&) const override { return kesto::StatePlaying; }
  // Rebuilds on the first frame only, as a preloaded play does.
  bool ChannelPreloading(const CWindow2D&) const override { return true; }
};

// Shared by both benchmarks and made on first use, at the full frame size.
kesto::testing::EglContext& Context() {
  static kesto::testing::EglContext context(kWidth, kHeight);
  return context;
}

// Puts the font and the single edge into the engine's defaults first, then creates the engine
// window, then sets the text.
std::unique_ptr<CWindow2D> Window(int kind, int width, int height, const std::u16string& text) {
  auto w = std::make_unique<CWindow2D>(kind);
  LOGFONTA font{};
  font.lfHeight = -40;
  font.lfWeight = 400;
  std::strcpy(font.lfFaceName, "Arial");
  w->Engine().m_DefaultFont = font;
  w->Engine().m_DefaultEff.m_NumEdges = 1;
  w->Engine().m_DefaultEff.m_EdgeType[0] = 1;
  w->Engine().m_DefaultEff.m_EdgeSize[0] = 3;
  w->CreateEngineWindow(nullptr, width, height);
  w->Engine().DLObject().SetWideText(text.c_str());
  return w;
}

// The draw host is set through a static call and points into this object, so only one Scene should
// live at a time. The destructor clears it before the members go, which leaves no pointer to a
// dead host.
struct Scene {
  OnAir host;
  std::unique_ptr<CWindow2D> crawl, page;
  FrameValues crawlValues{}, pageValues{};
  CGL* gl = nullptr;

  Scene() {
    CWindow2D::SetDrawHost(&host);
    kesto::render::ForgetThreadContext();
    gl = GL(2);
    const std::u16string line = u"Markets close higher as the evening session ends with strong trading ";
    // The first row is 60 spaces and the line twice, the second row the line twice without the
    // spaces.
    crawl = Window(CWindow2D::kCrawl, kWidth, 120, std::u16string(60, u' ') + line + line + u"\r" + line + line);
    crawl->SetPlaying(true);
    std::u16string rows;
    // The digit comes from adding i to '1', which gives '1' to '6' here and would stop being a
    // digit after nine rows.
    for (int i = 0; i < 6; ++i) rows += std::u16string(u"Row of the text window with a headline ") + char16_t(u'1' + i) + u"\r";
    page = Window(CWindow2D::kText, 1600, 600, rows);
    // The values start zeroed, and a scale of zero would leave nothing to see, so all three axes
    // are set to 1.
    for (FrameValues* v : {&crawlValues, &pageValues}) (*v)[kesto::XScale] = (*v)[kesto::YScale] = (*v)[kesto::ZScale] = 1;
    crawlValues[kesto::XPosition] = 0;
    crawlValues[kesto::YPosition] = 900;
    // No value changes after the constructor, so each frame draws the same picture and the timings
    // compare like with like.
    crawlValues[kesto::EffectPct] = 40;
    pageValues[kesto::XPosition] = 160;
    pageValues[kesto::YPosition] = 100;
  }
  ~Scene() { CWindow2D::SetDrawHost(nullptr); }

  void Frame() {
    gl->Viewport(0, 0, kWidth, kHeight);
    gl->Clear(GL_COLOR_BUFFER_BIT);
    gl->MatrixMode(GL_PROJECTION);
    gl->LoadIdentity();
    // One unit is one pixel, with the origin at the top left, so the page at y 100 lies above the
    // crawl at y 900.
    gl->Ortho(0, kWidth, kHeight, 0, -10, 10);
    gl->MatrixMode(GL_MODELVIEW);
    gl->LoadIdentity();
    crawl->SetFrameValues(&crawlValues);
    crawl->DrawWindow(&crawlValues, 0, 0);
    page->SetFrameValues(&pageValues);
    page->DrawWindow(&pageValues, 0, 0);
  }
};

void FrameSubmit(benchmark::State& state) {
  if (!Context().Ok()) return state.SkipWithError(Context().Error().c_str());
  Scene scene;
  // Draws one frame and waits for it before timing, which keeps the first frame's rebuild out of
  // the result.
  scene.Frame();
  ::glFinish();
  // The flush only sends the commands on and does not wait for them to be carried out.
  for (auto _ : state) {
    scene.Frame();
    ::glFlush();
  }
  ::glFinish();
}
BENCHMARK(FrameSubmit)->Unit(benchmark::kMillisecond);

void FrameFinished(benchmark::State& state) {
  if (!Context().Ok()) return state.SkipWithError(Context().Error().c_str());
  Scene scene;
  // The same untimed first frame as in FrameSubmit, so the two results differ by the wait alone.
  scene.Frame();
  ::glFinish();
  for (auto _ : state) {
    scene.Frame();
    ::glFinish();
  }
}
BENCHMARK(FrameFinished)->Unit(benchmark::kMillisecond);

}  // namespace
