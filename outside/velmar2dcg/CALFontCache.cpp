#include "outside/velmar2dcg/CALFontCache.h"

#include <cmath>
#include <cstdlib>

#include "outside/velmar2dcg/FontMetrics.h"

bool CCALFontCache::M_bExpressCache = false;

double CProportionalMetrics::FontPixels(const LOGFONTA& font) {
  const double h = std::abs(double(font.lfHeight));
  return h > 0 ? h : 50.0;
}

GlyphMetrics CProportionalMetrics::Measure(char16_t code, const CTextStyle& style) {
  const double h = FontPixels(style.m_Font);
  const double aspect = style.m_Eff.m_Aspect > 0 ? style.m_Eff.m_Aspect : 1.0;
  double factor = 0.5;
  switch (code) {
    case u'i': case u'l': case u'.': case u',': case u'\'': case u'!': case u'|': case u':': case u';': factor = 0.25; break;
    case u'm': case u'w': case u'M': case u'W': factor = 0.75; break;
    default: break;
  }
  if (code >= 0x2E80 && code <= 0xFFEF) factor = 1.0;  // CJK and full-width forms take a square cell
  if (style.m_Font.lfWeight >= 700) factor *= 1.1;
  GlyphMetrics m;
  if (code == u' ') {
    m.advance = style.m_Eff.m_SpaceWidth > 0 ? style.m_Eff.m_SpaceWidth : std::round(h * 0.3);
  } else {
    m.advance = std::round(h * factor * aspect);
  }
  m.width = m.advance;
  m.height = h;
  m.ascent = std::round(h * 0.8);
  return m;
}

void CCacheChar::Invalidate() {
  m_bValid = false;
  m_Page = -1;
  m_Coverage.clear();
}

CCALFontCache::CCALFontCache() {
  // The installed fonts when there are any; the fixed proportional model otherwise.
  static const std::shared_ptr<IGlyphMetrics> shared = []() -> std::shared_ptr<IGlyphMetrics> {
    auto fonts = std::make_shared<CFontMetrics>();
    if (fonts->IsUsable()) return fonts;
    return std::make_shared<CProportionalMetrics>();
  }();
  m_metrics = shared;
}

CCacheChar& CCALFontCache::Get(char16_t code, const StylePtr& style) {
  std::lock_guard guard(m_lock);
  CCacheChar& e = m_entries[Key{code, style.get()}];
  if (!e.m_bValid) {
    e.m_Code = code;
    e.m_Style = style;  // keeps the style, and so the key's address, alive
    e.m_Metrics = m_metrics->Measure(code, *style);
    e.m_bValid = true;
  }
  return e;
}

const std::vector<uint8_t>* CCALFontCache::GetCacheCharDIB(const CCacheChar& entry) const {
  return entry.m_Page >= 0 && !entry.m_Coverage.empty() ? &entry.m_Coverage : nullptr;
}

void CCALFontCache::SetMetrics(std::shared_ptr<IGlyphMetrics> metrics) {
  if (!metrics) return;
  {
    std::lock_guard guard(m_lock);
    m_metrics = std::move(metrics);
  }
  InvalidateAll();
}

void CCALFontCache::InvalidateAll() {
  std::lock_guard guard(m_lock);
  for (auto& [key, e] : m_entries) e.Invalidate();
}

size_t CCALFontCache::Size() const {
  std::lock_guard guard(m_lock);
  return m_entries.size();
}
