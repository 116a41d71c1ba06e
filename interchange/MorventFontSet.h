#pragma once
// The application's one set of sixteen Morvent font slots and its Morvent palette. Slots are filled
// from font files, from a translated message and from stored text windows; windows that show the
// slots register here and are told (message 0x491) whenever the set changes.

#include <cstdint>
#include <string>
#include <vector>

#include "outside/mvttrans/MvtTrans.h"
#include "platform/MessageHub.h"

namespace kesto {

inline constexpr UINT kMsgMorventFontSetChanged = 0x491;  // lParam: the set, or 0 when it was cleared

class CMorventFontSet {
public:
  CMorventFontSet() = default;
  ~CMorventFontSet();
  CMorventFontSet(const CMorventFontSet&) = delete;
  CMorventFontSet& operator=(const CMorventFontSet&) = delete;

  CMvtFont& Fonts() { return m_fonts; }
  const CMvtFont& Fonts() const { return m_fonts; }
  // The text slot 0..15 was loaded from ("" outside the slots).
  const std::string& SlotName(int slot) const;
  bool SlotHoldsFont(int slot) const;
  // The 4-byte lead and eight 128-byte entries, native 32-bit values.
  const uint8_t* Palette() const { return m_palette; }
  uint8_t* Palette() { return m_palette; }

  // Loads a font file into a slot; the same path into a slot that holds a font loads nothing, an
  // empty path empties the slot. The notice goes out when asked, whatever was loaded.
  void LoadMorventFontSlot(int slot, const std::string& path, bool notify);
  // Takes over every filled slot and the palette of a translation; the other slots stay as they were.
  void CopyTranslatedFontSet(CMvtFont& block);
  // Replaces one slot by the source's first record (the slot takes over its data); ignored above 15.
  void CopyMorventFontSlot(int slot, CMvtFont& source);
  // A name holding "(n)" asks for slot n; any other name for the first slot loaded from that text.
  bool IsMorventFontLoaded(const std::string& name) const;

  void NotifyMorventFontSet(bool cleared);
  void RegisterMorventFontWindow(ReceiverId window);
  void UnregisterMorventFontWindow(ReceiverId window);
  // At exit: frees every slot, tells the registered windows, forgets the names.
  void ReleaseMorventFontSet();

private:
  void TakeRecord(int slot, tag_font_memory& from);

  CMvtFont m_fonts;
  std::string m_names[kMorventFontSlots];
  uint8_t m_palette[kMorventPaletteSize] = {};
  std::vector<ReceiverId> m_windows;
};

// The application's set: none before start-up made it and after exit released it.
CMorventFontSet* GetMorventFontSet();
// Makes the set (once) and publishes its fonts to the translator's side.
CMorventFontSet& CreateMorventFontSet();
// The shut-down step: releases and destroys the set.
void DestroyMorventFontSet();

}  // namespace kesto
