/*
 * Holds font slots as records that own their buffers, and decides from a face name whether it
 * means one of them. Release and copy treat a null pointer as nothing owned, so a record must be
 * zeroed before its first use. Both name tests parse the slot number with SlotAt: one insists on
 * the exact prefix, the other takes the first numeric parenthesis anywhere and falls back to
 * comparing slot names.
 */
#include "outside/mvttrans/MvtTrans.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "outside/velmar2dcg/Effpar.h"

namespace kesto {
namespace {

// Borrowed, not owned: nothing here deletes the set, so whoever destroys it must first replace
// this pointer.
CMvtFont* g_programFonts = nullptr;

// The slot number of "(n)" at text[at]; -1 when there is none there. `end` receives the position
// after ")".
int SlotAt(const std::string& text, size_t at, size_t* end) {
  if (at >= text.size() || text[at] != '(') return -1;
  size_t i = at + 1;
  long number = 0;
  const size_t first = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    // Digits stop counting once the number reaches a million, so a long run cannot overflow; the
    // result is capped at 1000000, far outside the slots.
    if (number < 1000000) number = number * 10 + (text[i] - '0');
    ++i;
  }
  if (i == first || i >= text.size() || text[i] != ')') return -1;
  if (end) *end = i + 1;
  return number > 1000000 ? 1000000 : int(number);
}

}  // namespace

CMvtFont::CMvtFont() {
  std::memset(m_fonts, 0, sizeof m_fonts);
  std::memset(m_palette, 0, sizeof m_palette);
}

CMvtFont::~CMvtFont() {
  for (tag_font_memory& record : m_fonts) ReleaseFontData(record);
}

// The delegated constructor zeroes the records first, because the assignment releases whatever the
// target holds.
CMvtFont::CMvtFont(const CMvtFont& other) : CMvtFont() { *this = other; }

CMvtFont& CMvtFont::operator=(const CMvtFont& other) {
  // Without this test, self-assignment would free the buffers it is about to copy.
  if (this == &other) return *this;
  for (int slot = 0; slot < kMorventFontSlots; ++slot) CopyRecord(m_fonts[slot], other.m_fonts[slot]);
  std::memcpy(m_palette, other.m_palette, sizeof m_palette);
  m_loadedCount = other.m_loadedCount;
  std::memcpy(m_reserved, other.m_reserved, sizeof m_reserved);
  return *this;
}

void CMvtFont::CopyRecord(tag_font_memory& to, const tag_font_memory& from) {
  ReleaseFontData(to);
  std::memcpy(&to, &from, sizeof to);
  // The memcpy also brought the source's pointers. They are cleared before any allocation, so a
  // throwing new leaves a record that can be released without freeing the source's buffers.
  to.glyphData = nullptr;
  to.fileName = nullptr;
  to.font = nullptr;
  to.effects = nullptr;
  to.glyphs = nullptr;
  if (from.glyphData) {
    to.glyphData = new uint8_t[from.glyphDataSize ? from.glyphDataSize : 1];
    std::memcpy(to.glyphData, from.glyphData, from.glyphDataSize);
  }
  if (from.fileName) {
    const size_t n = std::strlen(from.fileName) + 1;
    to.fileName = new char[n];
    std::memcpy(to.fileName, from.fileName, n);
  }
  if (from.font) to.font = new LOGFONTA(*from.font);
  if (from.effects) to.effects = new EFFPAR(*from.effects);
  if (from.glyphs) {
    to.glyphs = new tag_MvtGlyph[256];
    std::memcpy(to.glyphs, from.glyphs, 256 * sizeof(tag_MvtGlyph));
  }
}

void CMvtFont::ReleaseFontData(tag_font_memory& record) {
  delete[] record.glyphData;
  delete[] record.fileName;
  delete record.font;
  delete record.effects;
  delete[] record.glyphs;
  // Zeroing makes a second release harmless and empties the display name, which is what marks a
  // slot as unused.
  std::memset(&record, 0, sizeof record);
}

void CMvtFont::ReleaseFontData(int slot) {
  if (slot >= 0 && slot < kMorventFontSlots) ReleaseFontData(m_fonts[slot]);
}

std::string CMvtFont::FaceName(int slot) const {
  if (slot < 0 || slot >= kMorventFontSlots) return {};
  const char* name = m_fonts[slot].displayName;
  return std::string(name, strnlen(name, sizeof m_fonts[slot].displayName));
}

bool CMvtFont::SetFontName(int slot, const std::string& name) {
  if (slot < 0 || slot >= kMorventFontSlots) return false;
  char* to = m_fonts[slot].displayName;
  std::memset(to, 0, sizeof m_fonts[slot].displayName);
  // At most 31 of the 32 cleared bytes are filled, so a terminating zero remains.
  std::memcpy(to, name.data(), std::min(name.size(), kMorventDisplayName));
  return true;
}

bool IsMorventFont(const LOGFONTA& font) {
  const std::string face(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
  static constexpr const char kPrefix[] = "Morvent ";
  if (face.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return false;
  size_t end = 0;
  const int slot = SlotAt(face, sizeof kPrefix - 1, &end);
  // "Morvent (3)" and "Morvent (3) Roman" pass; "Morvent (3)x" and "Morvent (16)" do not. The
  // prefix is compared with case.
  return slot >= 0 && slot < kMorventFontSlots && (end == face.size() || face[end] == ' ');
}

bool IsMorventFaceLoaded(const CMvtFont* fonts, const std::string& face) {
  if (!fonts) return false;
  for (size_t at = face.find('('); at != std::string::npos; at = face.find('(', at + 1)) {
    const int slot = SlotAt(face, at, nullptr);
    // The first parenthesis holding a number decides: "A (x) (5)" passes over "(x)" and tests slot
    // 5. A number above 15 gives false without trying the names.
    if (slot >= 0) return slot < kMorventFontSlots && fonts->IsValidFontIndex(slot);
  }
  for (int slot = 0; slot < kMorventFontSlots; ++slot) {
    const std::string name = fonts->FaceName(slot);
    // Empty slots are skipped, so an empty face name matches nothing.
    if (!name.empty() && strcasecmp(name.c_str(), face.c_str()) == 0) return true;
  }
  return false;
}

CMvtFont* GetProgramMorventFonts() { return g_programFonts; }
void SetProgramMorventFonts(CMvtFont* fonts) { g_programFonts = fonts; }

}  // namespace kesto
