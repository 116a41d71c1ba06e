// Glyph rasterising and caching for a full page of text: 24 rows of 63 columns in one style with an
// outline and a drop shadow, from an empty cache each time (a style change) and from a warm one (a redraw);
// and one frame of a continuous crawl streaming 20 appended segments.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "outside/velmar2dcg/GlyphRasterizer.h"
#include "text2d/GlyphTextures.h"

namespace {

// Fills the window's defaults only. The cached pages get these before Create and SetWideText, and
// the single glyph benchmark copies them into a style of its own.
void SetPageStyle(CVelmar2dCGWnd& wnd) {
  LOGFONTA font{};
  // In a LOGFONT a negative height asks for the character height, here 32 units, and not the
  // height of the whole cell.
  font.lfHeight = -32;
  font.lfWeight = 400;
  std::strcpy(font.lfFaceName, "Arial");
  wnd.m_DefaultFont = font;
  EFFPAR& eff = wnd.m_DefaultEff;
  // Has to match the entries filled below, 0 and 1 of each edge array.
  eff.m_NumEdges = 2;
  eff.m_EdgeType[0] = 1;  // outline
  eff.m_EdgeSize[0] = 4;
  eff.m_EdgeSoftness[0] = 0;
  eff.m_EdgeType[1] = 2;  // drop shadow
  eff.m_EdgeSize[1] = 6;
  eff.m_EdgeAngle[1] = 315;
  eff.m_EdgeSoftness[1] = 30;
}

// Gives 24 * 63 = 1512 characters plus 23 row breaks, 1535 in all; the last row has no break after
// it.
std::u16string PageText() {
  std::u16string text;
  for (int row = 0; row < 24; ++row) {
    // Runs through the 94 characters from '!' (0x21) to '~' (0x7E) and starts again: row 1, column
    // 31 is 94 % 94 = 0, '!' once more. The page therefore repeats each character about 16 times
    // and holds no spaces.
    for (int col = 0; col < 63; ++col) text += char16_t(0x21 + (row * 63 + col) % 94);
    if (row < 23) text += u'\r';
  }
  return text;
}

void BM_CachePageCold(benchmark::State& state) {
  CVelmar2dCGWnd wnd;
  SetPageStyle(wnd);
  wnd.Create(nullptr, 2000, 1200);
  wnd.DLObject().SetWideText(PageText().c_str());
  // Done once before the loop, so the cost of this update stays out of the timing.
  wnd.DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
  kesto::CGlyphTextures glyphs(wnd);
  CCALFontCache& cache = wnd.DLObject().Elements().FontCache();
  for (auto _ : state) {
    // Has to stay inside the loop: without it only the first iteration would find an empty cache.
    cache.InvalidateAll();
    glyphs.RecacheElements(nullptr);
    benchmark::DoNotOptimize(cache.GlyphCount());
  }
  // Read after the loop, so both counters describe the cache as the last recaching left it.
  state.counters["glyphs"] = double(cache.GlyphCount());
  state.counters["pages"] = double(cache.PageCount());
}
BENCHMARK(BM_CachePageCold)->Unit(benchmark::kMillisecond);

void BM_CachePageWarm(benchmark::State& state) {
  CVelmar2dCGWnd wnd;
  SetPageStyle(wnd);
  wnd.Create(nullptr, 2000, 1200);
  wnd.DLObject().SetWideText(PageText().c_str());
  wnd.DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
  kesto::CGlyphTextures glyphs(wnd);
  // Fills the cache outside the timing; the loop repeats the same call with nothing invalidated in
  // between.
  glyphs.RecacheElements(nullptr);
  for (auto _ : state) glyphs.RecacheElements(nullptr);
}
BENCHMARK(BM_CachePageWarm)->Unit(benchmark::kMicrosecond);

void BM_RenderOneGlyphWithTwoEdges(benchmark::State& state) {
  CVelmar2dCGWnd wnd;
  SetPageStyle(wnd);
  // The window only lends its default font and effects here; Create is not called on it.
  const CTextStyle style{wnd.m_DefaultFont, wnd.m_DefaultEff};
  GlyphImage image;
  for (auto _ : state) {
    // Goes straight to the rasteriser, without the font cache the page benchmarks use.
    CGlyphRasterizer::Shared().Render(u'W', style, image);
    benchmark::DoNotOptimize(image.rgba.data());
  }
}
BENCHMARK(BM_RenderOneGlyphWithTwoEdges)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- streamed text: one 1920x1080 frame of a continuous crawl holding 20 appended segments -------------

#include <EGL/egl.h>
#include <GL/gl.h>

#include <algorithm>
#include <GL/gl.h>

#include "gl_resources/contexts/GLExtensions.h"
#include "platform/testing/EglContext.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "text2d/2DTextMgr.h"
#include "text2d/Window2D.h"

namespace {

// The cast changes only the pointer type; a function obtained this way must be cast to its real
// signature before it is called.
kesto::PROC EglProc(const char* name) { return reinterpret_cast<kesto::PROC>(eglGetProcAddress(name)); }

void BM_StreamedCrawlFrame(benchmark::State& state) {
  // Static because the benchmark library may call this function several times while it settles the
  // iteration count; the context is made once.
  static kesto::testing::EglContext context(1920, 1080);
  if (!context.Ok()) return state.SkipWithError(context.Error().c_str());
  kesto::render::ForgetThreadContext();
  SetGLExtensionSource({&EglProc, nullptr});
  LoadGLExtensions();
  CGL* gl = GL(2);
  kesto::CWindow2D crawl(kesto::CWindow2D::kCrawl);
  LOGFONTA font{};
  font.lfHeight = -40;
  font.lfWeight = 400;
  std::strcpy(font.lfFaceName, "Arial");
  crawl.Engine().m_DefaultFont = font;
  crawl.Engine().m_DefaultEff.m_NumEdges = 0;
  crawl.CreateEngineWindow(nullptr, 1920, 120);
  crawl.m_bContinuousUpdate = true;
  kesto::C2DTextMgr& manager = *crawl.TextManager();
  manager.SetViewSize(1920, 120);
  // This text, set before Start, and the 19 set in the loop below make up the 20 segments.
  crawl.SetRtfText(0, 1, 1, "{\\rtf1 Markets close higher as the evening session ends }");
  manager.Start();
  for (int i = 1; i < 20; ++i) {
    const std::string text = "{\\rtf1 Headline " + std::to_string(i) + " of the evening news crawl }";
    crawl.SetRtfText(0, 1, 2, text.c_str());
  }
  // The crawl moves within its first segment, so that every segment stays (none has passed the view).
  float first[4];
  manager.Segments(0).front()->GetBounds(first, true);
  // Takes the segment's width less 8 units. A segment narrower than that gives 0, which holds x at
  // 0.
  const float travel = std::max(0.0f, first[1] - first[0] - 8);
  float x = 0;
  for (auto _ : state) {
    gl->Viewport(0, 0, 1920, 1080);
    gl->Clear(GL_COLOR_BUFFER_BIT);
    gl->MatrixMode(GL_PROJECTION);
    gl->LoadIdentity();
    // Bottom is 120 and top is 0, so y grows downwards, and each unit of height covers 1080 / 120
    // = 9 pixel rows.
    gl->Ortho(0, 1920, 120, 0, -10, 10);
    gl->MatrixMode(GL_MODELVIEW);
    gl->LoadIdentity();
    // With a travel of 10, x runs 4, 8, 0, 4 and so on, never beyond the travel.
    x = x + 4 > travel ? 0 : x + 4;
    manager.SetOffset(x, 0);
    manager.Draw(0, 0, gl);
    ::glFinish();
  }
  state.counters["segments"] = double(manager.SegmentCount());
  SetGLExtensionSource({nullptr, nullptr});
}
BENCHMARK(BM_StreamedCrawlFrame)->Unit(benchmark::kMillisecond);

}  // namespace
