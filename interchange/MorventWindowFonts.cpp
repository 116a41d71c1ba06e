/*
 * Forwards font calls to the program's current font set, which is fetched again on each call
 * instead of being kept. Without a set, the setters do nothing and the getters return null, an
 * empty name or 0. Glyph queries go through LoadedSlot, which admits only slots that hold a usable
 * font.
 */
#include "interchange/MorventWindowFonts.h"

#include <cstring>

#include "interchange/MorventFontSet.h"
#include "outside/mvttrans/MvtTransExport.h"

namespace kesto {

IMvtFontObject* CMorventWindowFonts::MvtFont() { return GetMorventFontSet() ? this : nullptr; }

// The kesto:: prefix matters: without it the member would call itself without end.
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
  // 256 values of 4 bytes fill the palette after its 4-byte lead, which the copy leaves alone.
  static_assert(sizeof table == kMorventPaletteSize - 4);
  if (CMorventFontSet* set = GetMorventFontSet()) std::memcpy(set->Palette() + 4, table.data(), sizeof table);
}

namespace {

constexpr uint8_t kGlyphWithBitmap = 170;

const tag_font_memory* LoadedSlot(int index) {
  const CMorventFontSet* set = GetMorventFontSet();
  if (!set || index < 0 || index >= kMorventFontSlots) return nullptr;
  const tag_font_memory& record = set->Fonts().Record(index);
  // Callers may use both pointers untested once this returns a record.
  return record.typeTag == kMorventFontKind && record.glyphData && record.glyphs ? &record : nullptr;
}

}  // namespace

const void* CMorventWindowFonts::FontData(int index) const {
  const tag_font_memory* record = LoadedSlot(index);
  return record ? record->glyphData : nullptr;
}

uint8_t CMorventWindowFonts::FlagByte(int index, char16_t code) const {
  const tag_font_memory* record = LoadedSlot(index);
  if (!record || code > 255) return 0;
  const tag_MvtGlyph& glyph = record->glyphs[code];
  // Summed in 64 bits so that a large offset cannot wrap and pass the size test. Offset 1000 with
  // a 20 by 30 glyph ends at 1600, which must not exceed the data size.
  const uint64_t end = uint64_t(glyph.offset) + uint64_t(glyph.width) * glyph.height;
  const bool inside = glyph.width > 0 && glyph.height > 0 && end <= record->glyphDataSize;
  return inside ? kGlyphWithBitmap : 0;
}

CMorventWindowFonts& ProgramMorventWindowFonts() {
  static CMorventWindowFonts fonts;
  return fonts;
}

}  // namespace kesto
