#pragma once
// The glyph textures of a text window: makes the glyphs the window shows present in the engine's glyph
// cache (re-caching), loads the cache pages as textures through the drawing device, and draws each
// glyph as a textured quad. Quads are batched: one GL_QUADS run lasts while the bound page and the mask
// mode stay the same, so texture binds and Begin/End pairs happen only when either changes.

#include <cstdint>

#include "outside/velmar2dcg/CALFontCache.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"

class CGL;

namespace kesto {

struct FrameValues;

// The Morvent machine font a window shows, for glyphs that carry its bitmap data in their cache key.
class IMorventGlyphSource {
public:
  virtual ~IMorventGlyphSource() = default;
  virtual const int32_t* Table() const = 0;          // the window's 256 entries
  virtual const void* FontData(int fontIndex) const = 0;  // null when the font has no data
  virtual uint8_t FlagByte(int fontIndex, char16_t code) const = 0;
};

// Embedded pictures, flipbooks and movies of the window, by engine element id.
class IEmbeddedMediaHost {
public:
  virtual ~IEmbeddedMediaHost() = default;
  // Prepares the element's texture; `hidden` for a hidden image or any non-image kind (empty values).
  virtual void PrepareEmbedded(uint32_t elementId, int kind, bool hidden) = 0;
  // A region's image background: set its target size; true when that changed it (texture rebuilt).
  virtual bool FitRegionImage(CLegacyRowBased& region, int width, int height) = 0;
  // The element's texture and the fraction of the texture's width its picture fills; false without one.
  virtual bool EmbeddedTexture(uint32_t /*elementId*/, uint32_t& /*texture*/, float& /*widthFraction*/) { return false; }
  // Lets the element's object draw itself into the rectangle (window pixels, y down); false when the
  // host has no object for it, so that the caller draws the element's texture itself.
  virtual bool DrawEmbedded(uint32_t /*elementId*/, const RECT& /*rect*/, const FrameValues* /*values*/,
                            CGL* /*device*/) {
    return false;
  }
};

// Loads cache pages through a render device.
class CDeviceTexLoader : public ITexLoader {
public:
  explicit CDeviceTexLoader(CGL* device) : m_device(device) {}
  const void* ContextKey() const override;
  uint32_t CreateTexture() override;
  void Upload(uint32_t texture, int width, int height, const uint8_t* rgba, bool filter) override;
  void Bind(uint32_t texture) override;
  void DeleteTexture(uint32_t texture) override;
  bool SharesNamesWith(const void* contextKey) const override;

private:
  CGL* m_device;
};

class CGlyphTextures {
public:
  struct GlyphQuad {
    float left = 0, top = 0, right = 0, bottom = 0;
    float ua = 0, va = 0, ub = 0, vb = 0;
  };

  explicit CGlyphTextures(CVelmar2dCGWnd& engine) : m_engine(engine) {}

  void SetMorventSource(const IMorventGlyphSource* source) { m_morvent = source; }
  void SetMediaHost(IEmbeddedMediaHost* host) { m_media = host; }
  IEmbeddedMediaHost* MediaHost() const { return m_media; }

  // Re-caches every element (field -1), or only one template field's elements.
  bool RecacheElements(CGL* device, int field = -1);
  // Re-caches every element unless nothing the glyphs depend on changed since the last re-cache made
  // here (the text, its layout, the elements, the cache's glyphs); windows holding pictures, flipbooks,
  // movies or image backgrounds always re-cache, as those prepare their textures there. True when it
  // re-cached.
  bool RecacheIfChanged(CGL* device);
  void UpdateElementTexture(CMyElementObj& element);
  void UpdateImageRow(CLegacyRowBased& region);
  bool CacheGlyph(const CMyCharObj& glyph);
  // Where a glyph is drawn: its laid-out box. The element's own box belongs to the user-interface
  // thread; a drawing thread passes the box from its display snapshot (CDioTlsData::DrawItem).
  struct GlyphBox {
    double x = 0, y = 0, width = 0, height = 0;
    static GlyphBox Of(const CMyElementObj& e) { return {e.GetX0(), e.GetY0(), e.GetWidth(), e.GetHeight()}; }
  };

  // The cache key of a glyph (font-cache id -1 when the glyph has no style).
  CCacheChar KeyFor(const CMyCharObj& glyph) { return KeyFor(glyph, GlyphBox::Of(glyph)); }
  CCacheChar KeyFor(const CMyCharObj& glyph, const GlyphBox& box);
  bool GetCachedCharForElement(CCacheChar& entry, const CMyCharObj& glyph, CGL* device);
  bool GetCharTextureRect(CCacheChar& entry, const CMyCharObj& glyph, GlyphQuad& quad, CGL* device) {
    return GetCharTextureRect(entry, glyph, GlyphBox::Of(glyph), quad, device);
  }
  bool GetCharTextureRect(CCacheChar& entry, const CMyCharObj& glyph, const GlyphBox& box, GlyphQuad& quad,
                          CGL* device);
  // Adds the glyph's quad to the batch; false when nothing was drawn.
  bool DrawGlyph(const CMyCharObj& glyph, CGL* device) { return DrawGlyph(glyph, GlyphBox::Of(glyph), device); }
  bool DrawGlyph(const CMyCharObj& glyph, const GlyphBox& box, CGL* device);
  void EndBatch(CGL* device);
  // An embedded picture's rectangle (window pixels), texture and texture width fraction, for builders
  // that draw it themselves; false for other elements or when the picture has no texture.
  bool GetEmbeddedImageQuad(const CMyElementObj& element, GlyphQuad& quad, uint32_t& texture, float& widthFraction);
  void SetMaskMode(bool on, CGL* device);

  // Texture coordinates of a cell with a half-texel inset (v runs bottom-up in the quad).
  static void TexCoords(int cellX, int cellY, int cellWidth, int cellHeight, int pageWidth, int pageHeight,
                        float& ua, float& va, float& ub, float& vb);

  bool IsBatchOpen() const { return m_bBatchOpen; }
  int BoundPage() const { return m_nBoundPage; }
  bool IsMaskMode() const { return m_bMaskMode; }
  // Forgets the bound page (after something else bound a texture).
  void ResetBinding() { m_nBoundPage = 0; }

private:
  CCALFontCache& Cache() { return m_engine.DLObject().Elements().FontCache(); }

  // What a full re-cache depends on.
  struct ContentMark {
    const void* cache = nullptr;
    uint32_t nextElementId = 0;
    uint64_t layouts = 0;
    int regions = 0;
    size_t glyphs = 0;
    int pages = 0;
    uint16_t eraseGeneration = 0;
    bool operator==(const ContentMark&) const = default;
  };
  ContentMark MarkNow();

  CVelmar2dCGWnd& m_engine;
  ContentMark m_lastRecache;
  bool m_bRecached = false;  // m_lastRecache holds a re-cache of everything
  bool m_bHoldsMedia = false;  // the last re-cache met a picture, flipbook, movie or image background
  const IMorventGlyphSource* m_morvent = nullptr;
  IEmbeddedMediaHost* m_media = nullptr;
  bool m_bBatchOpen = false;
  int m_nBoundPage = 0;
  bool m_bMaskMode = false;
};

}  // namespace kesto
