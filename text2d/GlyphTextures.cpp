/*
 * Puts the glyphs of a text window on cached texture pages and draws them as textured quads.
 * RecacheIfChanged compares a mark of the content with the last one and, on a difference, walks
 * the regions' live entries, sending glyphs to the font cache and pictures or movies to the media
 * object. DrawGlyph looks a glyph up through GetCharTextureRect, loads its page through a
 * CDeviceTexLoader and adds four vertices to a batch that stays open between calls. The caller
 * therefore has to finish a run of glyphs with EndBatch, which also leaves mask mode.
 */
#include "text2d/GlyphTextures.h"

#include "render_device/GL.h"

namespace kesto {

// ---- loading pages through a device ---------------------------------------------------------------

const void* CDeviceTexLoader::ContextKey() const {
  // With no current context the device's own address serves as the key, so textures made then
  // still have an owner to be compared with.
  void* context = m_device ? m_device->GetCurrentContext() : nullptr;
  return context ? context : static_cast<const void*>(m_device);
}

uint32_t CDeviceTexLoader::CreateTexture() {
  if (!m_device) return 0;
  GLuint t = 0;
  m_device->GenTextures(1, &t);
  return t;
}

void CDeviceTexLoader::Upload(uint32_t texture, int width, int height, const uint8_t* rgba, bool filter) {
  m_device->BindTexture(GL_TEXTURE_2D, texture);
  // Alignment 1 states that rows follow each other without padding. Under a leftover alignment of
  // 8, a row of 3 pixels (12 bytes) would be read as 16.
  m_device->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLint f = filter ? GL_LINEAR : GL_NEAREST;
  // Only level 0 is uploaded, so the minifying filter must be one without mipmaps; OpenGL's
  // default filter would leave the texture incomplete.
  m_device->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
  m_device->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
  m_device->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  m_device->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  m_device->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void CDeviceTexLoader::Bind(uint32_t texture) { m_device->BindTexture(GL_TEXTURE_2D, texture); }

void CDeviceTexLoader::DeleteTexture(uint32_t texture) {
  const GLuint t = texture;
  m_device->DeleteTextures(1, &t);
}

bool CDeviceTexLoader::SharesNamesWith(const void* contextKey) const {
  if (contextKey == ContextKey()) return true;
  // Different keys can still share texture names if the device says so for the two contexts. A
  // non-null current context implies a device, which is why m_device is not tested again.
  void* current = m_device ? m_device->GetCurrentContext() : nullptr;
  return current && contextKey && m_device->ShareLists(current, const_cast<void*>(contextKey));
}

// ---- re-caching -----------------------------------------------------------------------------------

CGlyphTextures::ContentMark CGlyphTextures::MarkNow() {
  CMyElementOL& ol = m_engine.DLObject().Elements();
  ContentMark mark;
  mark.cache = &ol.FontCache();
  mark.nextElementId = ol.PeekNextId();
  mark.regions = ol.GetNumberOfTextRegions();
  for (int i = 0; i < mark.regions; ++i) {
    // One sum stands for the layouts of all regions, so laying out a single region anew is enough
    // to change the mark.
    mark.layouts += ol.GetTextRegionPtr(i)->LayoutGeneration();
  }
  mark.glyphs = ol.FontCache().GlyphCount();
  mark.pages = ol.FontCache().PageCount();
  mark.eraseGeneration = ol.m_wEraseGeneration;
  return mark;
}

bool CGlyphTextures::RecacheIfChanged(CGL* device) {
  const ContentMark now = MarkNow();
  // Media force a recache at every call: the mark does not cover their content. The flag is
  // cleared below and set again by the walk if it still meets media, so removing the last picture
  // lets the shortcut work again.
  if (m_bRecached && !m_bHoldsMedia && now == m_lastRecache) return false;
  m_bHoldsMedia = false;
  RecacheElements(device);
  m_lastRecache = MarkNow();  // caching may have added glyphs and pages
  m_bRecached = true;
  return true;
}

// Field -1 takes every region together with its background image, 0 only the first region, and any
// other number the later regions carrying it, without backgrounds. With field 3 and regions
// numbered 0, 3, 3, the second and third are cached. The first region is never matched by its
// number.
bool CGlyphTextures::RecacheElements(CGL* device, int field) {
  CMyElementOL& ol = m_engine.DLObject().Elements();
  for (int i = 0; i < ol.GetNumberOfTextRegions(); ++i) {
    CLegacyRowBased& region = *ol.GetTextRegionPtr(i);
    if (field == -1) {
      UpdateImageRow(region);
      continue;
    }
    const bool wanted = field == 0 ? i == 0 : (i > 0 && region.m_nNumber == field);
    if (!wanted) continue;
    const uint16_t generation = ol.m_wEraseGeneration;
    for (const Paragraph& p : region.Paragraphs())
      for (const CLegacyRowEntry& e : p.entries)
        if (e.m_Element && e.IsLive(generation)) UpdateElementTexture(*e.m_Element);
  }
  // No flush: the pages reach the device at the next LoadTex of the draw, in the same command stream,
  // and a flush per window and field only stalls the software driver.
  (void)device;
  m_engine.m_bRedrawRequest = false;
  return true;
}

// The casts rely on the kind: character and Morvent elements must be CMyCharObj. m_bHoldsMedia is
// set even without a media object, so later calls keep trying until there is one.
void CGlyphTextures::UpdateElementTexture(CMyElementObj& element) {
  switch (element.GetKind()) {
    case CMyElementObj::kCharacter:
    case CMyElementObj::kMorvent:
      CacheGlyph(static_cast<const CMyCharObj&>(element));
      break;
    case CMyElementObj::kImage:
    case CMyElementObj::kFlipbook:
    case CMyElementObj::kMovie:
      m_bHoldsMedia = true;
      // Anything but a shown image gets empty frame values, so that it only prepares its texture.
      if (m_media) m_media->PrepareEmbedded(element.GetId(), element.GetKind(), element.GetKind() != CMyElementObj::kImage);
      break;
    default:
      break;
  }
}

void CGlyphTextures::UpdateImageRow(CLegacyRowBased& region) {
  if (region.m_nBkgMode == CVelmar2dCGWnd::bkgImage && region.m_pBkgObject) m_bHoldsMedia = true;
  if (region.m_nBkgMode == CVelmar2dCGWnd::bkgImage && region.m_pBkgObject && m_media) {
    // The background is fitted to the region's present size, so this has to run again after the
    // region is resized.
    const RECT r = region.GetRect();
    m_media->FitRegionImage(region, r.right - r.left, r.bottom - r.top);
  }
  const uint16_t generation = m_engine.DLObject().Elements().m_wEraseGeneration;
  for (const Paragraph& p : region.Paragraphs())
    for (const CLegacyRowEntry& e : p.entries)
      if (e.m_Element && e.IsLive(generation)) UpdateElementTexture(*e.m_Element);
}

CCacheChar CGlyphTextures::KeyFor(const CMyCharObj& glyph, const GlyphBox& box) {
  CCacheChar key;
  key.m_FontCacheId = Cache().CALFontID(glyph.GetStyle());
  const uint32_t font = key.m_FontCacheId < 0 ? 0 : uint32_t(key.m_FontCacheId) & 0xFFFF;
  // The code fills the low 16 bits and the font the high 16: code 0x41 in font 3 gives 0x00030041.
  // A negative font id is packed as 0, so callers must test m_FontCacheId and not this value.
  key.m_CodeFont = uint32_t(glyph.GetCode()) | (font << 16);
  key.m_OriginX = int32_t(box.x);
  key.m_OriginY = int32_t(box.y);
  key.m_CellWidth = int32_t(box.width);
  key.m_CellHeight = int32_t(box.height);
  key.m_bImage = glyph.IsImage();
  if (!m_morvent || glyph.GetKind() != CMyElementObj::kMorvent) return key;
  // Morvent glyphs that carry bitmap data are told apart by the window's table and the font's data.
  const int fontIndex = key.m_FontCacheId & 0xFF;
  const char16_t code = glyph.GetCode();
  // The index is the low byte of the font id. An id of -1 gives 255, which fails the test, so no
  // font data is asked for.
  const void* data = fontIndex < 16 ? m_morvent->FontData(fontIndex) : nullptr;
  if (!data || code >= 192) return key;
  const uint8_t flag = m_morvent->FlagByte(fontIndex, code);
  if (flag == 170 || (flag & 0x42) != 0) {
    key.m_pMorventTable = m_morvent->Table();
    key.m_pMorventFont = data;
  }
  return key;
}

// True means the glyph is in the cache. Spaces, and glyphs whose style gets no font id, give false
// and take no cell.
bool CGlyphTextures::CacheGlyph(const CMyCharObj& glyph) {
  if (glyph.GetCode() == u' ') return false;  // spaces have no ink
  CCacheChar key = KeyFor(glyph);
  if (key.m_FontCacheId < 0) return false;
  if (Cache().CacheChar(key)) return true;
  // The style may have been dropped with the cache; register it again and try once more.
  if (!glyph.GetStyle()) return false;
  CCacheChar again = KeyFor(glyph);
  return again.m_FontCacheId >= 0 && Cache().CacheChar(again);
}

// The entry is the key on the way in and, on success, the cached record on the way out.
bool CGlyphTextures::GetCachedCharForElement(CCacheChar& entry, const CMyCharObj& glyph, CGL* /*device*/) {
  entry = KeyFor(glyph);
  if (entry.m_FontCacheId < 0) return false;
  return Cache().GetCachedChar(entry);
}

// The coordinates lie half a texel inside the cell, so linear filtering does not blend in the
// neighbouring cell. A cell at x 10, 20 wide, on a page of 100 gives ua 0.105 and ub 0.295. va is
// the cell's last row and goes with the top of the quad, as cells are stored bottom row first. A
// page size of 0 counts as 1 to avoid dividing by zero.
void CGlyphTextures::TexCoords(int cellX, int cellY, int cellWidth, int cellHeight, int pageWidth, int pageHeight,
                               float& ua, float& va, float& ub, float& vb) {
  const float w = float(pageWidth > 0 ? pageWidth : 1), h = float(pageHeight > 0 ? pageHeight : 1);
  ua = (float(cellX) + 0.5f) / w;
  va = (float(cellY + cellHeight) - 0.5f) / h;
  ub = (float(cellX + cellWidth) - 0.5f) / w;
  vb = (float(cellY) + 0.5f) / h;
}

bool CGlyphTextures::GetCharTextureRect(CCacheChar& entry, const CMyCharObj& glyph, const GlyphBox& box,
                                        GlyphQuad& quad, CGL* device) {
  entry = KeyFor(glyph, box);
  if (entry.m_FontCacheId < 0 || !Cache().GetCachedChar(entry)) return false;
  if (entry.m_Page == 0) return false;  // no ink
  const float x = float(box.x), y = float(box.y);
  int cellX = entry.m_PageCellX, cellY = entry.m_PageCellY;
  int cellW = entry.m_PageCellWidth, cellH = entry.m_PageCellHeight;
  int pageW = entry.m_PageWidth, pageH = entry.m_PageHeight;
  // The window device draws pages that were rendered at a scale in their unscaled size.
  if ((entry.m_PageScaleX != 1.f || entry.m_PageScaleY != 1.f) && entry.m_PageScaleX > 0 &&
      entry.m_PageScaleY > 0 && device && device == GL(2)) {
    // Cell and page shrink together, so the quad gets smaller while it still covers the same part
    // of the page: at scale 2 a cell 64 wide on a page of 512 becomes 32 on 256. The scale is cut
    // to a whole number; 0.5 becomes 0 and is skipped, since it would divide by zero.
    const int sx = int(entry.m_PageScaleX), sy = int(entry.m_PageScaleY);
    if (sx > 0 && sy > 0) {
      cellX /= sx; cellW /= sx; pageW /= sx;
      cellY /= sy; cellH /= sy; pageH /= sy;
    }
  }
  const float ox = entry.m_bImage ? 0.f : entry.m_OffsetX;
  const float oy = entry.m_bImage ? 0.f : entry.m_OffsetY;
  quad.left = x + ox;
  quad.top = y + oy;
  // The quad takes its size from the cached cell; the box supplies only the position.
  quad.right = x + float(cellW) + ox;
  quad.bottom = y + float(cellH) + oy;
  TexCoords(cellX, cellY, cellW, cellH, pageW, pageH, quad.ua, quad.va, quad.ub, quad.vb);
  return true;
}

// ---- drawing --------------------------------------------------------------------------------------

bool CGlyphTextures::DrawGlyph(const CMyCharObj& glyph, const GlyphBox& box, CGL* device) {
  if (!device) return false;
  CCacheChar entry;
  GlyphQuad q;
  if (!GetCharTextureRect(entry, glyph, box, q, device)) return false;
  // OpenGL allows no texture binding between Begin and End, so the batch is closed before another
  // page is loaded. Glyphs that follow each other on one page share a single batch.
  if (entry.m_Page != m_nBoundPage) {
    EndBatch(device);
    CDeviceTexLoader loader(device);
    if (!Cache().LoadTex(entry.m_Page, loader)) return false;
    m_nBoundPage = entry.m_Page;
  }
  const bool mask = entry.m_bMask || glyph.m_bMasked;  // the style's mask mode, or the character's own
  // Must come after the page change, because EndBatch switches mask mode off, and before Begin,
  // because SetMaskMode closes an open batch.
  if (mask != m_bMaskMode) SetMaskMode(mask, device);
  if (!m_bBatchOpen) {
    device->Begin(GL_QUADS);
    m_bBatchOpen = true;
  }
  // The pixel aspect stretches x only: at a scale of 0.9 an edge at 100 is drawn at 90, while y is
  // unchanged.
  const float s = float(CMyCharObj::PixelAspectScale());
  device->TexCoord2f(q.ua, q.va);
  device->Vertex2f(q.left * s, q.top);
  device->TexCoord2f(q.ua, q.vb);
  device->Vertex2f(q.left * s, q.bottom);
  device->TexCoord2f(q.ub, q.vb);
  device->Vertex2f(q.right * s, q.bottom);
  device->TexCoord2f(q.ub, q.va);
  device->Vertex2f(q.right * s, q.top);
  return true;
}

bool CGlyphTextures::GetEmbeddedImageQuad(const CMyElementObj& element, GlyphQuad& quad, uint32_t& texture,
                                          float& widthFraction) {
  // Flipbooks and movies are refused here. On false the quad is left as it was.
  if (element.GetKind() != CMyElementObj::kImage || !m_media) return false;
  if (!m_media->EmbeddedTexture(element.GetId(), texture, widthFraction)) return false;
  quad.left = float(element.GetX0());
  quad.top = float(element.GetY0());
  quad.right = quad.left + float(element.GetWidth());
  quad.bottom = quad.top + float(element.GetHeight());
  quad.ua = 0.f;
  // v runs from 1 at the top to 0 at the bottom. On the right u stops at widthFraction, so at 0.75
  // the last quarter of the texture's width is not shown.
  quad.va = 1.f;
  quad.ub = widthFraction;
  quad.vb = 0.f;
  return true;
}

void CGlyphTextures::EndBatch(CGL* device) {
  if (m_bBatchOpen) {
    if (device) device->End();
    // Cleared before SetMaskMode runs, which would otherwise call End a second time.
    m_bBatchOpen = false;
  }
  if (m_bMaskMode) SetMaskMode(false, device);
}

// Texture environment and blending cannot change inside Begin and End, so an open batch is closed
// first and DrawGlyph opens a new one. In mask mode the texture's own colour and alpha are written
// unblended; otherwise they are multiplied by the current colour and blended.
void CGlyphTextures::SetMaskMode(bool on, CGL* device) {
  if (on == m_bMaskMode) return;
  if (m_bBatchOpen) {
    if (device) device->End();
    m_bBatchOpen = false;
  }
  m_bMaskMode = on;
  if (!device) return;
  device->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, on ? GL_REPLACE : GL_MODULATE);
  if (on)
    device->Disable(GL_BLEND, nullptr);
  else
    device->Enable(GL_BLEND, nullptr);
}

}  // namespace kesto
