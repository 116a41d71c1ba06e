#pragma once
// The glyph cache of a text window: glyph measures for layout, and glyph bitmaps (face and edges)
// rendered once per character and style and packed into cache pages, which the drawing side loads as
// textures (LoadTex) and draws from.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "outside/velmar2dcg/GlyphRasterizer.h"
#include "outside/velmar2dcg/MyElementObj.h"

struct GlyphMetrics {
  double advance = 0;  // pen movement in pixels
  double width = 0;    // ink box
  double height = 0;
  double ascent = 0;   // baseline below the top of the box
};

// Where glyph measures come from. The default is a fixed proportional model, so layout is the same on
// every machine; a font rasteriser plugs in here.
class IGlyphMetrics {
public:
  virtual ~IGlyphMetrics() = default;
  virtual GlyphMetrics Measure(char16_t code, const CTextStyle& style) = 0;
};

class CProportionalMetrics : public IGlyphMetrics {
public:
  GlyphMetrics Measure(char16_t code, const CTextStyle& style) override;
  static double FontPixels(const LOGFONTA& font);  // |lfHeight|, 50 when unset
};

// One glyph of the cache: the key a caller builds from a glyph element, and, once cached, the cache's
// answer (where the glyph's cell lies in which page, and how to place it).
class CCacheChar {
public:
  // ---- key ----
  uint32_t m_CodeFont = 0;      // character code in the low 16 bits, font in the high 16
  int32_t m_EffectIndex = 0;
  int32_t m_FontCacheId = -1;   // the style's id in the cache (CALFontID)
  int32_t m_OriginX = 0, m_OriginY = 0;
  int32_t m_CellWidth = 0, m_CellHeight = 0;  // the element's cell
  uint32_t m_EffectWords[3] = {};
  bool m_bImage = false;
  const int32_t* m_pMorventTable = nullptr;  // 256 entries, for Morvent machine text
  const void* m_pMorventFont = nullptr;

  // ---- answer ----
  int m_Page = 0;  // 1 and up; 0 until cached
  // The cell in its page: x from the left, y from the bottom row up to the cell's lower edge.
  int m_PageCellX = 0, m_PageCellY = 0, m_PageCellWidth = 0, m_PageCellHeight = 0;
  int m_PageWidth = 0, m_PageHeight = 0;
  float m_PageScaleX = 1.f, m_PageScaleY = 1.f;
  float m_OffsetX = 0.f, m_OffsetY = 0.f;  // cell's top-left relative to the element's top-left
  bool m_bMask = false;                    // drawn in mask mode

  char16_t Code() const { return char16_t(m_CodeFont & 0xFFFF); }
  // Keeps the key, forgets the answer.
  void Invalidate();
};

// One cache page: glyph cells packed in shelves into a straight-alpha RGBA picture, stored bottom row
// first as a device-independent bitmap is. Loaded as a texture, row 0 is the texture's first row, so
// a cell's texture coordinates run from its lower edge (m_PageCellY) upward.
class CCachePage {
public:
  CCachePage(int width, int height);
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  // A free place for a cell (one pixel of gutter around it), y counted from the top; false when the
  // page is full.
  bool Allocate(int width, int height, int& x, int& y);
  // Puts a picture given top row first at (x, y from the top).
  void Blit(int x, int y, int width, int height, const uint8_t* rgba);
  // The stored row of a row counted from the top.
  int StoredRow(int fromTop) const { return m_height - 1 - fromTop; }
  const std::vector<uint8_t>& Pixels() const { return m_pixels; }
  uint32_t Generation() const { return m_generation; }
  int CellCount() const { return m_cells; }

private:
  int m_width, m_height;
  int m_shelfX = 1, m_shelfY = 1, m_shelfHeight = 0;
  int m_cells = 0;
  uint32_t m_generation = 0;  // grows with every change, so loaders know when to upload again
  std::vector<uint8_t> m_pixels;
};

// What LoadTex uploads a page through: the GL side of whichever device draws.
class ITexLoader {
public:
  virtual ~ITexLoader() = default;
  // Identifies the texture name space (the GL context or share group) the names belong to.
  virtual const void* ContextKey() const = 0;
  virtual uint32_t CreateTexture() = 0;  // 0 on failure
  // Loads the pixels into the texture and leaves it bound.
  virtual void Upload(uint32_t texture, int width, int height, const uint8_t* rgba, bool filter) = 0;
  virtual void Bind(uint32_t texture) = 0;
  virtual void DeleteTexture(uint32_t texture) = 0;
  // True when a texture name made under `contextKey` names the same texture in the loader's context
  // (the same context, or one of its share group).
  virtual bool SharesNamesWith(const void* contextKey) const { return contextKey == ContextKey(); }
};

// A loader over the GL context current on the calling thread.
class CCurrentContextTexLoader : public ITexLoader {
public:
  const void* ContextKey() const override;
  uint32_t CreateTexture() override;
  void Upload(uint32_t texture, int width, int height, const uint8_t* rgba, bool filter) override;
  void Bind(uint32_t texture) override;
  void DeleteTexture(uint32_t texture) override;
};

class CCALFontCache {
public:
  static constexpr int kPageSize = 512;
  // A style in this palette mode draws its glyphs as key masks: the texture replaces, no blending.
  static constexpr int32_t kMaskPaletteMode = 1;

  CCALFontCache();
  ~CCALFontCache();

  // The cache that every window of this default style (and texture filtering) shares: glyphs of one
  // look are rendered and paged once for all of them. It lives while a window holds it.
  static std::shared_ptr<CCALFontCache> Shared(const CTextStyle& style, bool textureFilter);

  // ---- measures (layout) ----
  GlyphMetrics Measure(char16_t code, const StylePtr& style);
  void SetMetrics(std::shared_ptr<IGlyphMetrics> metrics);

  // ---- glyph bitmaps ----
  // The style's id in the cache (0 and up), registered on first use; -1 for no style.
  int CALFontID(const StylePtr& style);
  StylePtr StyleOf(int fontCacheId) const;
  // Renders the key's glyph into a page when it is not there yet and fills the answer; false when the
  // style id is unknown or the glyph cannot be rendered. A glyph without ink succeeds without a page.
  bool CacheChar(CCacheChar& key);
  // Fills the answer of a glyph already cached; false when the cache has no entry for the key.
  bool GetCachedChar(CCacheChar& key) const;
  // The rendered cell of a cached glyph (RGBA, m_PageCellWidth × m_PageCellHeight), empty when none.
  std::vector<uint8_t> GetCacheCharDIB(const CCacheChar& key) const;
  // Binds page `page` (1 and up) through the loader, uploading it first when the loader's context holds
  // no copy or an older one. False for an unknown page or when no texture could be made.
  bool LoadTex(int page, ITexLoader& loader);
  // Deletes the textures this cache holds in the loader's context and in every context that shares
  // names with it (with the loader's context current).
  void ReleaseTextures(ITexLoader& loader);

  int PageCount() const;
  size_t GlyphCount() const;
  // Codes of the glyphs cached on a page, for tests and diagnostics.
  std::vector<char16_t> GlyphsOnPage(int page) const;
  // Drops every glyph and page (after a font or effect change); textures go at the next LoadTex.
  void InvalidateAll();
  size_t Size() const { return GlyphCount(); }

  void TextureFilter(bool enabled) { m_bTextureFilter = enabled; }
  bool IsTextureFilter() const { return m_bTextureFilter; }

  // Keep entries across style changes instead of dropping them (faster re-typing, more memory).
  static bool M_bExpressCache;

private:
  struct GlyphKey {
    uint32_t codeFont;
    int32_t fontId;
    int32_t effectIndex;
    uint32_t words[3];
    bool image;
    const void* morventTable;
    const void* morventFont;
    auto operator<=>(const GlyphKey&) const = default;
  };
  struct Entry {
    int page = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int left = 0, top = 0;  // cell's top-left relative to the pen on the baseline
    int ascent = 0;
    bool mask = false;
  };
  struct PageTexture {
    uint32_t texture = 0;
    uint32_t generation = 0;
    bool uploaded = false;
  };
  static GlyphKey KeyOf(const CCacheChar& c);
  int CALFontIDLocked(const StylePtr& style);
  void Answer(const Entry& e, CCacheChar& c) const;
  bool Place(const GlyphImage& image, Entry& e);

  mutable std::mutex m_lock;
  std::map<std::pair<char16_t, const CTextStyle*>, GlyphMetrics> m_measures;
  std::vector<StylePtr> m_styles;  // by font-cache id
  std::map<GlyphKey, Entry> m_glyphs;
  std::vector<std::unique_ptr<CCachePage>> m_pages;
  std::map<const void*, std::map<int, PageTexture>> m_textures;  // by loader context, then page
  std::shared_ptr<IGlyphMetrics> m_metrics;
  bool m_bTextureFilter = true;
};
