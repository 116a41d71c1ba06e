/*
 * Owns a window's text regions, finds its elements by id and chooses the glyph cache they use.
 * Elements are held weakly in the id map, so registering one does not keep it alive. Region 0 is
 * made in the constructor and can be replaced but not removed. A change of cache goes through
 * UseCache, which invalidates every region.
 */
#include "outside/velmar2dcg/MyElementOL.h"

int CMyElementOL::M_nTabSpacing = 80;

CMyElementOL::CMyElementOL(StylePtr defaultStyle) : m_defaultStyle(std::move(defaultStyle)) {
  if (!m_defaultStyle) {
    LOGFONTA font{};
    font.lfHeight = 50;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(font.lfFaceName, "Arial");
    m_defaultStyle = CTextStyle::Make(font, EFFPAR{});
  }
  // Set before the region below receives `this`, since FontCache() dereferences the pointer
  // unchecked.
  m_pFontCache = CCALFontCache::Shared(*m_defaultStyle, false);
  m_regions.push_back(std::make_shared<CLegacyRowBased>(this, -1, RECT{0, 0, 0, 0}, m_defaultStyle));
}

void CMyElementOL::Register(const ElementPtr& element) {
  if (!element) return;
  m_byId[element->GetId()] = element;
  // Sweeps out ids of dead elements now and then instead of on each call: the first sweep comes at
  // 5120 entries, the next size to trigger one is 6144.
  if (m_byId.size() > 4096 && m_byId.size() % 1024 == 0)
    std::erase_if(m_byId, [](const auto& kv) { return kv.second.expired(); });
}

ElementPtr CMyElementOL::Find(uint32_t id) const {
  auto it = m_byId.find(id);
  // An id whose element has died gives null, just like an unknown id.
  return it == m_byId.end() ? nullptr : it->second.lock();
}

ElementPtr CMyElementOL::FindAnimatedElement(uint32_t id) const {
  ElementPtr e = Find(id);
  return e && e->IsImage() ? e : nullptr;
}

CLegacyRowBased* CMyElementOL::GetTextRegionPtr(int index) const {
  return index >= 0 && index < int(m_regions.size()) ? m_regions[index].get() : nullptr;
}

std::shared_ptr<CLegacyRowBased> CMyElementOL::GetTextRegion(int index) const {
  return index >= 0 && index < int(m_regions.size()) ? m_regions[index] : nullptr;
}

int CMyElementOL::AddRegion(const RECT& rect, int number, StylePtr style) {
  m_regions.push_back(std::make_shared<CLegacyRowBased>(this, number, rect, style ? style : m_defaultStyle));
  return int(m_regions.size()) - 1;
}

bool CMyElementOL::RemoveRegion(int index) {
  if (index <= 0 || index >= int(m_regions.size())) return false;  // the free text stays
  // Later regions move down by one, so an index kept by a caller may then name another region.
  m_regions.erase(m_regions.begin() + index);
  return true;
}

void CMyElementOL::SetRegions(std::vector<std::shared_ptr<CLegacyRowBased>> regions) {
  // Only the first entry is tested, but the loops over m_regions dereference each one, so callers
  // must pass no null regions.
  if (regions.empty() || !regions.front()) return;  // the free text stays
  m_regions = std::move(regions);
}

int CMyElementOL::IndexOf(const CLegacyRowBased* region) const {
  for (size_t i = 0; i < m_regions.size(); ++i)
    if (m_regions[i].get() == region) return int(i);
  return -1;
}

bool CMyElementOL::CompletelyWithinRect(const RECT& rect) const {
  for (const auto& region : m_regions) {
    // Brings the layout up to date before its rectangles are read. Touching edges count as inside,
    // and a window without live elements gives true.
    region->UpdateIfNeeded();
    for (const CLegacyRow& row : region->Rows())
      for (const CLegacyRowEntry& e : row.Entries()) {
        if (!e.IsLive(m_wEraseGeneration) || !e.m_Element) continue;
        const RECT r = e.m_Element->GetRect();
        if (r.left < rect.left || r.top < rect.top || r.right > rect.right || r.bottom > rect.bottom) return false;
      }
  }
  return true;
}

std::vector<ElementPtr> CMyElementOL::CompletelyWithinRect(const RECT& rect, int rowId) const {
  std::vector<ElementPtr> inside;
  if (m_regions.empty()) return inside;
  CLegacyRowBased& text = *m_regions.front();
  text.UpdateIfNeeded();
  // Row ids start at 1, so id 1 reads row index 0.
  const CLegacyRow* row = text.GetRow(rowId - 1);
  if (!row) return inside;
  for (const CLegacyRowEntry& e : row->Entries()) {
    if (!e.IsLive(m_wEraseGeneration) || !e.m_Element) continue;
    const RECT r = e.m_Element->GetRect();
    if (r.left >= rect.left && r.top >= rect.top && r.right <= rect.right && r.bottom <= rect.bottom)
      inside.push_back(e.m_Element);
  }
  return inside;
}

void CMyElementOL::SetFontCache(std::shared_ptr<CCALFontCache> cache) {
  if (!cache) return;
  // Nothing sets this back to true, so from here on a new default style leaves the caller's cache
  // in place.
  m_bSharedCache = false;
  UseCache(std::move(cache));
}

void CMyElementOL::SetTextureFilter(bool on) {
  if (m_pFontCache->IsTextureFilter() == on) return;
  // A shared cache may serve other windows, so its filter is not switched in place; this window
  // moves to another cache instead.
  if (m_bSharedCache)
    UseCache(CCALFontCache::Shared(*m_defaultStyle, on));
  else
    m_pFontCache->TextureFilter(on);
}

void CMyElementOL::SetDefaultStyle(StylePtr style) {
  if (!style) return;
  m_defaultStyle = std::move(style);
  // Needs the new m_defaultStyle already stored, as the shared cache is looked up by it; the
  // present filter setting is carried over.
  if (m_bSharedCache) UseCache(CCALFontCache::Shared(*m_defaultStyle, m_pFontCache->IsTextureFilter()));
}

void CMyElementOL::UseCache(std::shared_ptr<CCALFontCache> cache) {
  // Keeping the same cache avoids invalidating every region for nothing.
  if (cache == m_pFontCache) return;
  m_pFontCache = std::move(cache);
  for (auto& r : m_regions) r->Invalidate();
}
