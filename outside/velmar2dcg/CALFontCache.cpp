/*
 * Turns a character in a style into pixels on a shared page, and a page into a texture of the
 * current GL context. A style is registered first, and its id becomes part of the glyph's key.
 * CacheChar then finds the glyph, or renders and packs it, and answers with its page and cell.
 * LoadTex takes that page number and uploads the page when its pixels have changed since that
 * context last received them. The styles, measures, glyphs, pages and texture names are guarded by
 * m_lock, which CacheChar gives up while it renders.
 */
#include "outside/velmar2dcg/CALFontCache.h"

#include <GL/gl.h>
#include <EGL/egl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "outside/velmar2dcg/FontMetrics.h"

bool CCALFontCache::M_bExpressCache = false;

// The sign of lfHeight is dropped, as it only tells character height from cell height. A height of
// 0 gives 50 pixels.
double CProportionalMetrics::FontPixels(const LOGFONTA& font) {
  const double h = std::abs(double(font.lfHeight));
  return h > 0 ? h : 50.0;
}

// The width is a fixed share of the font height, chosen by character class. At height 40 an 'm'
// advances 0.75 * 40 = 30 pixels, and a bold 'i' 0.25 * 1.1 * 40 = 11, both at aspect 1. A space
// ignores weight and aspect: it takes the style's own space width, or 0.3 of the height when none
// is set.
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

// Clears only the placement that the cache filled in. The fields that form the glyph key stay, so
// the same object can be handed to CacheChar again.
void CCacheChar::Invalidate() {
  m_Page = 0;
  m_PageCellX = m_PageCellY = m_PageCellWidth = m_PageCellHeight = 0;
  m_PageWidth = m_PageHeight = 0;
  m_PageScaleX = m_PageScaleY = 1.f;
  m_OffsetX = m_OffsetY = 0.f;
  m_bMask = false;
}

// ---- pages ----------------------------------------------------------------------------------------

CCachePage::CCachePage(int width, int height)
    : m_width(width), m_height(height), m_pixels(size_t(width) * size_t(height) * 4, 0) {}

// Packs cells from left to right on shelves, each as high as its tallest cell, with one blank
// pixel between neighbours so that filtering does not mix them. A cell 10 wide at x 1 covers 1 to
// 10, and the next starts at 12. A shelf that has been left is not filled further.
bool CCachePage::Allocate(int width, int height, int& x, int& y) {
  if (width + 2 > m_width || height + 2 > m_height) return false;
  if (m_shelfX + width + 1 > m_width) {  // next shelf
    m_shelfY += m_shelfHeight + 1;
    m_shelfX = 1;
    m_shelfHeight = 0;
  }
  if (m_shelfY + height + 1 > m_height) return false;
  x = m_shelfX;
  y = m_shelfY;
  m_shelfX += width + 1;
  m_shelfHeight = std::max(m_shelfHeight, height);
  ++m_cells;
  return true;
}

// The source rows are tightly packed, top row first; StoredRow turns each page row into its place
// in storage. Raising the generation is what tells LoadTex that textures of this page are out of
// date.
void CCachePage::Blit(int x, int y, int width, int height, const uint8_t* rgba) {
  for (int row = 0; row < height; ++row)
    std::memcpy(&m_pixels[(size_t(StoredRow(y + row)) * m_width + x) * 4], rgba + size_t(row) * width * 4,
                size_t(width) * 4);
  ++m_generation;
}

// ---- the current context's loader --------------------------------------------------------------------

const void* CCurrentContextTexLoader::ContextKey() const { return eglGetCurrentContext(); }

uint32_t CCurrentContextTexLoader::CreateTexture() {
  // Without a current context there is nothing to own a name, and LoadTex takes 0 as failure.
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) return 0;
  GLuint t = 0;
  glGenTextures(1, &t);
  return t;
}

void CCurrentContextTexLoader::Upload(uint32_t texture, int width, int height, const uint8_t* rgba, bool filter) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLint f = filter ? GL_LINEAR : GL_NEAREST;
  // Only level 0 is uploaded, so the minifying filter must be one without mipmaps; GL's default
  // would leave the texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void CCurrentContextTexLoader::Bind(uint32_t texture) { glBindTexture(GL_TEXTURE_2D, texture); }

void CCurrentContextTexLoader::DeleteTexture(uint32_t texture) {
  GLuint t = texture;
  glDeleteTextures(1, &t);
}

// ---- the cache ---------------------------------------------------------------------------------------

CCALFontCache::CCALFontCache() {
  // The installed fonts when there are any; the fixed proportional model otherwise.
  static const std::shared_ptr<IGlyphMetrics> shared = []() -> std::shared_ptr<IGlyphMetrics> {
    // Runs once per process. The result serves the caches created afterwards, until SetMetrics
    // replaces it in one of them.
    auto fonts = std::make_shared<CFontMetrics>();
    if (fonts->IsUsable()) return fonts;
    return std::make_shared<CProportionalMetrics>();
  }();
  m_metrics = shared;
}

CCALFontCache::~CCALFontCache() = default;

GlyphMetrics CCALFontCache::Measure(char16_t code, const StylePtr& style) {
  if (!style) return {};
  std::lock_guard guard(m_lock);
  // Measures are kept per registered style, which stays alive with the cache (equal styles share one).
  const CTextStyle* registered = m_styles[size_t(CALFontIDLocked(style))].get();
  const auto key = std::make_pair(code, registered);
  if (auto it = m_measures.find(key); it != m_measures.end()) return it->second;
  return m_measures[key] = m_metrics->Measure(code, *registered);
}

void CCALFontCache::SetMetrics(std::shared_ptr<IGlyphMetrics> metrics) {
  if (!metrics) return;
  std::lock_guard guard(m_lock);
  m_metrics = std::move(metrics);
  // The kept measures came from the previous model and would otherwise still be returned.
  m_measures.clear();
}

// The caller must hold m_lock. An id is the style's index in m_styles, which only grows, so an id
// once given stays valid. The pointer is compared first, which spares the full comparison when the
// same object comes back.
int CCALFontCache::CALFontIDLocked(const StylePtr& style) {
  if (!style) return -1;
  for (size_t i = 0; i < m_styles.size(); ++i)
    if (m_styles[i] == style || *m_styles[i] == *style) return int(i);
  m_styles.push_back(style);
  return int(m_styles.size() - 1);
}

int CCALFontCache::CALFontID(const StylePtr& style) {
  std::lock_guard guard(m_lock);
  return CALFontIDLocked(style);
}

StylePtr CCALFontCache::StyleOf(int fontCacheId) const {
  std::lock_guard guard(m_lock);
  return fontCacheId >= 0 && size_t(fontCacheId) < m_styles.size() ? m_styles[size_t(fontCacheId)] : nullptr;
}

// Takes only the fields that identify a glyph, so a key with an old placement in it still finds
// its entry.
CCALFontCache::GlyphKey CCALFontCache::KeyOf(const CCacheChar& c) {
  return GlyphKey{c.m_CodeFont, c.m_FontCacheId, c.m_EffectIndex, {c.m_EffectWords[0], c.m_EffectWords[1], c.m_EffectWords[2]},
                  c.m_bImage, c.m_pMorventTable, c.m_pMorventFont};
}

// Page numbers start at 1, and 0 means a glyph without ink. On a page 512 high, a cell at y 1 with
// height 20 is answered as 512 - 21 = 491.
void CCALFontCache::Answer(const Entry& e, CCacheChar& c) const {
  c.m_Page = e.page;
  c.m_PageCellX = e.x;
  // Pages are stored bottom row first: the cell's y counts from the page's bottom to the cell's lower edge.
  c.m_PageCellY = e.page > 0 ? m_pages[size_t(e.page - 1)]->Height() - (e.y + e.height) : e.y;
  c.m_PageCellWidth = e.width;
  c.m_PageCellHeight = e.height;
  const CCachePage* page = e.page > 0 ? m_pages[size_t(e.page - 1)].get() : nullptr;
  c.m_PageWidth = page ? page->Width() : 0;
  c.m_PageHeight = page ? page->Height() : 0;
  c.m_PageScaleX = c.m_PageScaleY = 1.f;
  // The element's box starts at the pen's x and at the line's top, the baseline `ascent` below it.
  c.m_OffsetX = float(e.left);
  // The image's top is relative to the baseline: with an ascent of 40 and a top of -30, the box
  // starts 10 pixels below the line's top.
  c.m_OffsetY = float(e.ascent + e.top);
  c.m_bMask = e.mask;
}

// Only the newest page is tried before another is added. Page numbers are positions in m_pages, so
// adding a page leaves earlier entries valid.
bool CCALFontCache::Place(const GlyphImage& image, Entry& e) {
  e.width = image.width;
  e.height = image.height;
  e.left = image.left;
  e.top = image.top;
  if (image.width <= 0 || image.height <= 0) return true;  // no ink, no page
  int x = 0, y = 0;
  if (m_pages.empty() || !m_pages.back()->Allocate(image.width, image.height, x, y)) {
    // A glyph larger than a page gets a page of its own, rounded up to a power of two.
    int w = kPageSize, h = kPageSize;
    while (w < image.width + 2) w *= 2;
    while (h < image.height + 2) h *= 2;
    // The extra 2 pixels count here: an image side of 8190 can still fit, while 8191 needs 8193
    // and is refused.
    if (w > 8192 || h > 8192) return false;
    m_pages.push_back(std::make_unique<CCachePage>(w, h));
    if (!m_pages.back()->Allocate(image.width, image.height, x, y)) return false;
  }
  m_pages.back()->Blit(x, y, image.width, image.height, image.rgba.data());
  e.page = int(m_pages.size());
  e.x = x;
  e.y = y;
  return true;
}

// Looks the glyph up, renders it with the lock released if it is missing, then looks again before
// placing it. It returns false, and stores nothing, for an unknown font id, a failed rendering or
// a glyph too large for a page.
bool CCALFontCache::CacheChar(CCacheChar& key) {
  std::unique_lock guard(m_lock);
  const GlyphKey k = KeyOf(key);
  if (auto it = m_glyphs.find(k); it != m_glyphs.end()) {
    Answer(it->second, key);
    return true;
  }
  if (key.m_FontCacheId < 0 || size_t(key.m_FontCacheId) >= m_styles.size()) return false;
  const StylePtr style = m_styles[size_t(key.m_FontCacheId)];
  const char16_t code = key.Code();
  // These copies of the shared pointers keep the style and the metrics alive while the lock is
  // released, even if SetMetrics runs meanwhile.
  std::shared_ptr<IGlyphMetrics> metrics = m_metrics;
  guard.unlock();  // rendering takes the rasteriser's own lock; other callers keep using the cache

  GlyphImage image;
  if (!CGlyphRasterizer::Shared().Render(code, *style, image)) return false;
  const GlyphMetrics gm = metrics->Measure(code, *style);

  guard.lock();
  if (auto it = m_glyphs.find(k); it != m_glyphs.end()) {  // another caller got there first
    Answer(it->second, key);
    return true;
  }
  Entry e;
  e.ascent = int(std::lround(gm.ascent));
  e.mask = style->m_Eff.m_PaletteMode == kMaskPaletteMode;
  if (!Place(image, e)) return false;
  m_glyphs.emplace(k, e);
  Answer(e, key);
  return true;
}

// Only looks up and never renders. On a miss the caller's object is left unchanged.
bool CCALFontCache::GetCachedChar(CCacheChar& key) const {
  std::lock_guard guard(m_lock);
  auto it = m_glyphs.find(KeyOf(key));
  if (it == m_glyphs.end()) return false;
  Answer(it->second, key);
  return true;
}

// Copies the cell out as packed RGBA rows, top row first. The result is empty for a glyph that is
// not cached and for one without ink.
std::vector<uint8_t> CCALFontCache::GetCacheCharDIB(const CCacheChar& key) const {
  std::lock_guard guard(m_lock);
  auto it = m_glyphs.find(KeyOf(key));
  if (it == m_glyphs.end() || it->second.page == 0) return {};
  const Entry& e = it->second;
  const CCachePage& page = *m_pages[size_t(e.page - 1)];
  std::vector<uint8_t> out(size_t(e.width) * e.height * 4);
  for (int row = 0; row < e.height; ++row)
    std::memcpy(&out[size_t(row) * e.width * 4],
                &page.Pixels()[(size_t(page.StoredRow(e.y + row)) * page.Width() + e.x) * 4], size_t(e.width) * 4);
  return out;
}

// Hands out one cache per pair of style and filter setting for as long as somebody holds it. The
// pool keeps weak pointers, so it does not prolong a cache's life, and its lock is held through
// creation so that two callers cannot make the same cache twice.
std::shared_ptr<CCALFontCache> CCALFontCache::Shared(const CTextStyle& style, bool textureFilter) {
  struct Entry {
    CTextStyle style;
    bool filter;
    std::weak_ptr<CCALFontCache> cache;
  };
  static std::mutex lock;
  static std::vector<Entry> pool;
  std::lock_guard guard(lock);
  std::erase_if(pool, [](const Entry& e) { return e.cache.expired(); });
  for (const Entry& e : pool)
    if (e.filter == textureFilter && e.style == style)
      if (std::shared_ptr<CCALFontCache> cache = e.cache.lock()) return cache;
  auto cache = std::make_shared<CCALFontCache>();
  cache->TextureFilter(textureFilter);
  pool.push_back(Entry{style, textureFilter, cache});
  return cache;
}

bool CCALFontCache::LoadTex(int page, ITexLoader& loader) {
  std::lock_guard guard(m_lock);
  if (page < 1 || size_t(page) > m_pages.size()) return false;
  const CCachePage& p = *m_pages[size_t(page - 1)];
  // Texture names belong to a context, so each context key has its own table of pages, and a page
  // may have a texture in several of them.
  PageTexture& t = m_textures[loader.ContextKey()][page];
  if (t.texture == 0) t.texture = loader.CreateTexture();
  if (t.texture == 0) return false;
  // A glyph added to the page raises its generation, and the whole page is then sent again.
  // Otherwise binding is enough.
  if (!t.uploaded || t.generation != p.Generation()) {
    loader.Upload(t.texture, p.Width(), p.Height(), p.Pixels().data(), m_bTextureFilter);  // leaves it bound
    t.generation = p.Generation();
    t.uploaded = true;
    return true;
  }
  loader.Bind(t.texture);
  return true;
}

void CCALFontCache::ReleaseTextures(ITexLoader& loader) {
  std::lock_guard guard(m_lock);
  for (auto it = m_textures.begin(); it != m_textures.end();) {
    // A name means something only among contexts that share names; deleted elsewhere, the same
    // number could belong to another texture. Entries of other contexts therefore wait for a
    // loader that matches them.
    if (!loader.SharesNamesWith(it->first)) {
      ++it;
      continue;
    }
    for (auto& [page, t] : it->second)
      if (t.texture) loader.DeleteTexture(t.texture);
    it = m_textures.erase(it);
  }
}

int CCALFontCache::PageCount() const {
  std::lock_guard guard(m_lock);
  return int(m_pages.size());
}

size_t CCALFontCache::GlyphCount() const {
  std::lock_guard guard(m_lock);
  return m_glyphs.size();
}

// Page 0 lists the glyphs without ink. A character appears once per cached glyph, so one cached in
// two styles is listed twice.
std::vector<char16_t> CCALFontCache::GlyphsOnPage(int page) const {
  std::lock_guard guard(m_lock);
  std::vector<char16_t> out;
  for (const auto& [k, e] : m_glyphs)
    if (e.page == page) out.push_back(char16_t(k.codeFont & 0xFFFF));
  return out;
}

// The styles are kept, so font ids remain valid, but page numbers start again at 1 and earlier
// placements must be asked for anew. A new page also counts its generations from the start and
// could match the number stored with an old texture, which is why the uploaded flag is cleared as
// well.
void CCALFontCache::InvalidateAll() {
  std::lock_guard guard(m_lock);
  m_measures.clear();
  m_glyphs.clear();
  m_pages.clear();
  // Texture names stay with their contexts; marking them stale makes the next LoadTex upload again.
  for (auto& [context, pages] : m_textures)
    for (auto& [page, t] : pages) t.uploaded = false;
}
