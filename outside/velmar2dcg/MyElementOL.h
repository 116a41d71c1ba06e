#pragma once
// The element list of a text window: every element it made (by id), and its text regions. Region 0 is
// the window's whole free text; regions 1 and up are its template fields.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "outside/velmar2dcg/CALFontCache.h"
#include "outside/velmar2dcg/LegacyRowBased.h"

class CMyElementOL {
public:
  explicit CMyElementOL(StylePtr defaultStyle = nullptr);
  CMyElementOL(const CMyElementOL&) = delete;
  CMyElementOL& operator=(const CMyElementOL&) = delete;

  uint32_t NewElementId() { return m_nextId++; }
  // The id the next element gets: it moves whenever an element is made.
  uint32_t PeekNextId() const { return m_nextId; }
  // Keeps ids up to `id` from being handed out again (ids read back from a record).
  void ReserveIds(uint32_t id) { if (id >= m_nextId) m_nextId = id + 1; }
  // Registers an element under its id, so it can be found again by id.
  void Register(const ElementPtr& element);
  ElementPtr Find(uint32_t id) const;
  // An image, flipbook or movie element by id.
  ElementPtr FindAnimatedElement(uint32_t id) const;

  int GetNumberOfTextRegions() const { return int(m_regions.size()); }
  CLegacyRowBased* GetTextRegionPtr(int index) const;
  std::shared_ptr<CLegacyRowBased> GetTextRegion(int index) const;
  // Adds a template field (region) and gives its index.
  int AddRegion(const RECT& rect, int number, StylePtr style = nullptr);
  bool RemoveRegion(int index);
  // Every region, the free text first, and the whole list put back (undo of a change of the fields).
  const std::vector<std::shared_ptr<CLegacyRowBased>>& Regions() const { return m_regions; }
  void SetRegions(std::vector<std::shared_ptr<CLegacyRowBased>> regions);
  int IndexOf(const CLegacyRowBased* region) const;

  // True when every live element of every region lies inside the rectangle.
  bool CompletelyWithinRect(const RECT& rect) const;
  // The live elements of the free text's row `rowId` (row index + 1) that lie wholly inside the rectangle,
  // in the row's order; none for an unknown row.
  std::vector<ElementPtr> CompletelyWithinRect(const RECT& rect, int rowId) const;

  // The glyph cache: by default the one shared by every window of the default style and texture
  // filtering (CCALFontCache::Shared); SetFontCache gives the window a cache of the caller's instead.
  CCALFontCache& FontCache() { return *m_pFontCache; }
  void SetFontCache(std::shared_ptr<CCALFontCache> cache);
  // True when no other window holds this window's glyph cache: the cache goes with this window.
  bool HoldsFontCacheAlone() const { return m_pFontCache.use_count() == 1; }
  // Filtered glyph textures: a window with a shared cache moves to the cache of its new setting.
  void SetTextureFilter(bool on);

  const StylePtr& DefaultStyle() const { return m_defaultStyle; }
  void SetDefaultStyle(StylePtr style);

  // The window's erase generation: entries erased by a generation above it are live again.
  uint16_t m_wEraseGeneration = 0;

  // Pixels between tab stops, for every window.
  static int M_nTabSpacing;

private:
  std::vector<std::shared_ptr<CLegacyRowBased>> m_regions;
  std::map<uint32_t, std::weak_ptr<CMyElementObj>> m_byId;
  void UseCache(std::shared_ptr<CCALFontCache> cache);

  std::shared_ptr<CCALFontCache> m_pFontCache;
  bool m_bSharedCache = true;
  StylePtr m_defaultStyle;
  uint32_t m_nextId = 1;
};
