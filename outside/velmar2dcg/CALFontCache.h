#pragma once
// The glyph cache of a text window: one entry per character and style with the glyph's metrics (and,
// once rendered, its coverage and place on a cache page). Layout asks it for advances; the system
// uploads the rendered pages itself.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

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

class CCacheChar {
public:
  char16_t m_Code = 0;
  StylePtr m_Style;
  GlyphMetrics m_Metrics;
  bool m_bValid = false;
  int m_Page = -1;  // cache page, -1 until rendered
  float m_U0 = 0, m_V0 = 0, m_U1 = 0, m_V1 = 0;
  std::vector<uint8_t> m_Coverage;  // 8-bit, row by row, when rendered

  // Forgets the rendering so that the next use renders and measures again.
  void Invalidate();
};

class CCALFontCache {
public:
  CCALFontCache();

  // The entry for a character in a style, measured on first use.
  CCacheChar& Get(char16_t code, const StylePtr& style);
  GlyphMetrics Measure(char16_t code, const StylePtr& style) { return Get(code, style).m_Metrics; }
  // The rendered coverage of an entry, or null when it has not been rendered.
  const std::vector<uint8_t>* GetCacheCharDIB(const CCacheChar& entry) const;

  void SetMetrics(std::shared_ptr<IGlyphMetrics> metrics);
  void InvalidateAll();
  size_t Size() const;

  void TextureFilter(bool enabled) { m_bTextureFilter = enabled; }
  bool IsTextureFilter() const { return m_bTextureFilter; }

  // Keep entries across style changes instead of dropping them (faster re-typing, more memory).
  static bool M_bExpressCache;

private:
  struct Key {
    char16_t code;
    const CTextStyle* style;
    bool operator<(const Key& o) const { return code != o.code ? code < o.code : style < o.style; }
  };
  mutable std::mutex m_lock;
  std::map<Key, CCacheChar> m_entries;
  std::shared_ptr<IGlyphMetrics> m_metrics;
  bool m_bTextureFilter = true;
};
