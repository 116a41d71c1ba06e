// Glyph rasterising and caching for a full page of text: 24 rows of 63 columns in one style with an
// outline and a drop shadow, from an empty cache each time (a style change) and from a warm one (a redraw).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "outside/velmar2dcg/GlyphRasterizer.h"
#include "text2d/GlyphTextures.h"

namespace {

void SetPageStyle(CVelmar2dCGWnd& wnd) {
  LOGFONTA font{};
  font.lfHeight = -32;
  font.lfWeight = 400;
  std::strcpy(font.lfFaceName, "Arial");
  wnd.m_DefaultFont = font;
  EFFPAR& eff = wnd.m_DefaultEff;
  eff.m_NumEdges = 2;
  eff.m_EdgeType[0] = 1;  // outline
  eff.m_EdgeSize[0] = 4;
  eff.m_EdgeSoftness[0] = 0;
  eff.m_EdgeType[1] = 2;  // drop shadow
  eff.m_EdgeSize[1] = 6;
  eff.m_EdgeAngle[1] = 315;
  eff.m_EdgeSoftness[1] = 30;
}

std::u16string PageText() {
  std::u16string text;
  for (int row = 0; row < 24; ++row) {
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
  wnd.DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
  kesto::CGlyphTextures glyphs(wnd);
  CCALFontCache& cache = wnd.DLObject().Elements().FontCache();
  for (auto _ : state) {
    cache.InvalidateAll();
    glyphs.RecacheElements(nullptr);
    benchmark::DoNotOptimize(cache.GlyphCount());
  }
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
  glyphs.RecacheElements(nullptr);
  for (auto _ : state) glyphs.RecacheElements(nullptr);
}
BENCHMARK(BM_CachePageWarm)->Unit(benchmark::kMicrosecond);

void BM_RenderOneGlyphWithTwoEdges(benchmark::State& state) {
  CVelmar2dCGWnd wnd;
  SetPageStyle(wnd);
  const CTextStyle style{wnd.m_DefaultFont, wnd.m_DefaultEff};
  GlyphImage image;
  for (auto _ : state) {
    CGlyphRasterizer::Shared().Render(u'W', style, image);
    benchmark::DoNotOptimize(image.rgba.data());
  }
}
BENCHMARK(BM_RenderOneGlyphWithTwoEdges)->Unit(benchmark::kMicrosecond);

}  // namespace
