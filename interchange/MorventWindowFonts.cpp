#include "interchange/MorventWindowFonts.h"

#include <cstring>

#include "interchange/MorventFontSet.h"
#include "outside/mvttrans/MvtTransExport.h"

namespace kesto {

IMvtFontObject* CMorventWindowFonts::MvtFont() { return GetMorventFontSet() ? this : nullptr; }

void CMorventWindowFonts::CancelMvtFontBrowse() { kesto::CancelMvtFontBrowse(); }

void CMorventWindowFonts::NotifyMvtFontViews(IMvtFontObject*) {
  if (CMorventFontSet* set = GetMorventFontSet()) set->NotifyMorventFontSet(false);
}

void CMorventWindowFonts::SetFontName(int index, const std::string& name) {
  if (CMorventFontSet* set = GetMorventFontSet()) set->LoadMorventFontSlot(index, name, false);
}

std::string CMorventWindowFonts::GetFontName(int index) const {
  const CMorventFontSet* set = GetMorventFontSet();
  return set ? set->SlotName(index) : std::string();
}

void CMorventWindowFonts::SetTable(const std::array<int32_t, 256>& table) {
  static_assert(sizeof table == kMorventPaletteSize - 4);
  if (CMorventFontSet* set = GetMorventFontSet()) std::memcpy(set->Palette() + 4, table.data(), sizeof table);
}

CMorventWindowFonts& ProgramMorventWindowFonts() {
  static CMorventWindowFonts fonts;
  return fonts;
}

}  // namespace kesto
