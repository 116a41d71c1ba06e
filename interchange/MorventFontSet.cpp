/*
 * Holds the program's one set of Morvent fonts, a record and a name for each slot, and tells
 * registered windows when it changes. Fonts come in from a file or from another font block, and
 * TakeRecord moves their data so that it has one owner. CreateMorventFontSet must run before
 * GetMorventFontSet gives anything but null, and it also makes these fonts the program's current
 * ones.
 */
#include "interchange/MorventFontSet.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <strings.h>

#include "interchange/MorventMessageFile.h"
#include "outside/mvttrans/MvtTransExport.h"

namespace kesto {
namespace {

std::unique_ptr<CMorventFontSet> g_set;

bool ValidSlot(int slot) { return slot >= 0 && slot < kMorventFontSlots; }

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The n of the first "(n)" in the text, -1 when there is none; large numbers stay large.
long ParenthesisedNumber(const std::string& text) {
  // "Arial (x) (12)" gives 12: a bracket without digits, or not closed right after them, is passed
  // over. The cap stops a long row of digits from overflowing and lets the result fit an int.
  for (size_t at = text.find('('); at != std::string::npos; at = text.find('(', at + 1)) {
    size_t i = at + 1;
    long number = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      number = std::min(number * 10 + (text[i] - '0'), 1000000L);
      ++i;
    }
    if (i > at + 1 && i < text.size() && text[i] == ')') return number;
  }
  return -1;
}

}  // namespace

CMorventFontSet::~CMorventFontSet() = default;

const std::string& CMorventFontSet::SlotName(int slot) const {
  static const std::string none;
  return ValidSlot(slot) ? m_names[slot] : none;
}

bool CMorventFontSet::SlotHoldsFont(int slot) const {
  return ValidSlot(slot) && m_fonts.Record(slot).glyphData != nullptr;
}

// Moves the record byte by byte, pointers included. The slot's old data must be released before it
// is overwritten, and the source zeroed after, or two records would hold the same data.
void CMorventFontSet::TakeRecord(int slot, tag_font_memory& from) {
  CMvtFont::ReleaseFontData(m_fonts.Record(slot));
  std::memcpy(&m_fonts.Record(slot), &from, sizeof from);
  std::memset(&from, 0, sizeof from);  // the slot owns the data now
}

// A path equal to the slot's name, ignoring case, is not loaded again while the slot holds a font,
// yet windows are still told if asked. An empty path just empties the slot. After a failed load
// the name stays the path asked for and the palette is left alone.
void CMorventFontSet::LoadMorventFontSlot(int slot, const std::string& path, bool notify) {
  const bool same = ValidSlot(slot) && SlotHoldsFont(slot) && SameText(path, m_names[slot]);
  if (!same && ValidSlot(slot)) {
    m_fonts.ReleaseFontData(slot);
    m_names[slot] = path;
    if (!path.empty()) {
      CMvtFont loaded;
      const bool ok = CMvtTransExport::MakeKestoFont(path, &loaded, slot);
      TakeRecord(slot, loaded.Record(slot));
      const char* file = m_fonts.Record(slot).fileName;
      m_names[slot] = ok && file ? std::string(file) : path;
      if (ok) std::memcpy(m_palette, loaded.Palette(), kMorventPaletteSize);
    }
  }
  if (notify) NotifyMorventFontSet(false);
}

void CMorventFontSet::CopyTranslatedFontSet(CMvtFont& block) {
  std::memcpy(m_palette, block.Palette(), kMorventPaletteSize);
  for (int slot = 0; slot < kMorventFontSlots; ++slot) {
    tag_font_memory& from = block.Record(slot);
    if (!from.glyphData) continue;
    // The name is read before TakeRecord, which zeroes the source record. Slots empty in the block
    // keep the font they have here.
    m_names[slot] = from.fileName ? from.fileName : "";
    TakeRecord(slot, from);
  }
  NotifyMorventFontSet(false);
}

// Takes record 0 of the source whatever the target slot, and leaves that record empty. Windows are
// not told; the caller can do so once after several slots.
void CMorventFontSet::CopyMorventFontSlot(int slot, CMvtFont& source) {
  if (!ValidSlot(slot)) return;
  tag_font_memory& from = source.Record(0);
  m_names[slot] = from.fileName ? from.fileName : "";
  TakeRecord(slot, from);
}

// A number in brackets decides alone: "Arial (2)" asks about slot 2, and a number past the last
// slot is false without a search by name.
bool CMorventFontSet::IsMorventFontLoaded(const std::string& name) const {
  const long number = ParenthesisedNumber(name);
  if (number >= 0) return number < kMorventFontSlots && SlotHoldsFont(int(number));
  for (int slot = 0; slot < kMorventFontSlots; ++slot)
    if (SameText(m_names[slot], name)) return SlotHoldsFont(slot);
  return false;
}

void CMorventFontSet::NotifyMorventFontSet(bool cleared) {
  MessageHub* hub = GetMessageHub();
  if (!hub) return;
  const std::vector<ReceiverId> windows = m_windows;  // a receiver may unregister while told
  // Checked for each window in turn, as one told earlier may have caused another to go.
  for (ReceiverId window : windows)
    if (hub->HasReceiver(window)) hub->Send(window, kMsgMorventFontSetChanged, 0, cleared ? 0 : LPARAM(this));
}

// Duplicates are kept: a window registered twice is told twice and must be unregistered twice.
void CMorventFontSet::RegisterMorventFontWindow(ReceiverId window) { m_windows.push_back(window); }

void CMorventFontSet::UnregisterMorventFontWindow(ReceiverId window) {
  auto at = std::find(m_windows.begin(), m_windows.end(), window);
  if (at != m_windows.end()) m_windows.erase(at);
}

void CMorventFontSet::ReleaseMorventFontSet() {
  for (int slot = 0; slot < kMorventFontSlots; ++slot) m_fonts.ReleaseFontData(slot);
  // Windows are told after the font data is gone but while the slot names can still be read.
  NotifyMorventFontSet(false);
  for (std::string& name : m_names) name.clear();
}

CMorventFontSet* GetMorventFontSet() { return g_set.get(); }

CMorventFontSet& CreateMorventFontSet() {
  if (!g_set) {
    g_set = std::make_unique<CMorventFontSet>();
    // Until a font file brings one, translations use the Morvent machines' default palette.
    uint8_t palette[kMorventPaletteSize];
    FillDefaultMorventPalette(palette);
    MvtSetCurrentPalette(palette);
  }
  SetProgramMorventFonts(&g_set->Fonts());
  return *g_set;
}

void DestroyMorventFontSet() {
  if (!g_set) return;
  // Must come before the reset, since the windows told here receive a pointer to the set.
  g_set->ReleaseMorventFontSet();
  if (GetProgramMorventFonts() == &g_set->Fonts()) SetProgramMorventFonts(nullptr);
  g_set.reset();
}

}  // namespace kesto
