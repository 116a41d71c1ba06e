/*
 * Holds a locked table of colour slots and a per-style cache of derived colours. Palette reads and
 * writes each take the lock for one value, so a face and an edge read in two calls may straddle a
 * change. The colour cache is keyed by style address and holds only weak references, so it keeps
 * no style alive. Make turns an effects record into the colour that is stored.
 */
#include "outside/velmar2dcg/CALPalette.h"

#include <algorithm>

CCALPalette::CCALPalette() {
  // Windows colour values: 0x00BBGGRR.
  const COLORREF faces[kSlots] = {0x0000FF, 0xFF00FF, 0xFF0000, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFFFFFF, 0x000000};
  for (int i = 0; i < kSlots; ++i) m_slots[size_t(i)] = {faces[i], COLORREF(i == 7 ? 0xFFFFFF : 0x000000), 255};
}

// A bad slot gives 0, the same value as a black face, so callers cannot tell the two apart.
COLORREF CCALPalette::FaceColor(int slot) const {
  std::lock_guard lock(m_lock);
  return slot >= 0 && slot < kSlots ? m_slots[size_t(slot)].face : 0;
}

COLORREF CCALPalette::EdgeColor(int slot) const {
  std::lock_guard lock(m_lock);
  return slot >= 0 && slot < kSlots ? m_slots[size_t(slot)].edge : 0;
}

int CCALPalette::Opacity(int slot) const {
  std::lock_guard lock(m_lock);
  return slot >= 0 && slot < kSlots ? m_slots[size_t(slot)].opacity : 0;
}

bool CCALPalette::SetFaceColor(int slot, COLORREF colour, int opacity) {
  if (slot < 0 || slot >= kSlots) return false;
  std::lock_guard lock(m_lock);
  m_slots[size_t(slot)].face = colour & 0xFFFFFF;
  m_slots[size_t(slot)].opacity = std::clamp(opacity, 0, 255);
  return true;
}

bool CCALPalette::SetEdgeColor(int slot, COLORREF colour) {
  if (slot < 0 || slot >= kSlots) return false;
  std::lock_guard lock(m_lock);
  m_slots[size_t(slot)].edge = colour & 0xFFFFFF;
  return true;
}

CCALPalette& CCALPalette::Program() {
  static CCALPalette palette;
  return palette;
}

CALColor CCALColorCache::Make(const EFFPAR& effects) {
  CALColor c;
  c.face = effects.m_FaceColor & 0xFFFFFF;
  c.gradient = (effects.m_HasRamp[0] != 0 || effects.m_HasTexture[0] != 0) ? 1 : 0;
  c.edge = effects.m_NumEdges > 0 ? effects.m_EdgeColor[0] & 0xFFFFFF : 0;
  // Percent transparency becomes 0 to 255 opacity in integers: 50 gives 255 - 127 = 128, and 100
  // gives 0.
  c.opacity = std::clamp(255 - effects.m_Transparency * 255 / 100, 0, 255);
  return c;
}

CALColor CCALColorCache::GetCALColor(const CMyElementObj& element) { return GetCALColor(element.GetStyle()); }

CALColor CCALColorCache::GetCALColor(const StylePtr& style) {
  if (!style) return CALColor{};
  std::lock_guard lock(m_lock);
  auto it = m_colors.find(style.get());
  // An entry of a style that is gone may sit at the same address: it is made again.
  if (it != m_colors.end() && it->second.first.lock() == style) return it->second.second;
  // Expired entries are swept only when a new address is added; a stale entry at this address is
  // simply overwritten below.
  if (it == m_colors.end())
    std::erase_if(m_colors, [](const auto& entry) { return entry.second.first.expired(); });
  const CALColor colour = Make(style->m_Eff);
  m_colors[style.get()] = {style, colour};
  return colour;
}

size_t CCALColorCache::Size() const {
  std::lock_guard lock(m_lock);
  return m_colors.size();
}

CCALColorCache& CCALColorCache::Cache() {
  static CCALColorCache cache;
  return cache;
}
