#pragma once
// The Morvent translator's font side: whether a font is one of the Morvent machines' bitmap fonts, and
// the font object that holds the sixteen Morvent font slots the program has loaded.
//
// A Morvent font reaches the styles under the display name the font set gives its slots,
// "Morvent (n) name" with the slot number n; that name is how a style record is recognised as naming one.
//
// The font object keeps the translator's layout: sixteen 188-byte font records, the 1028-byte palette
// and a few words of its own, 4056 bytes in all. A record owns its glyph data, file name, font and
// effect record; copying a font object copies them, so two objects never share a buffer.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

struct EFFPAR;

namespace kesto {

inline constexpr int kMorventFontSlots = 16;
inline constexpr uint32_t kMorventFontKind = 500;
inline constexpr size_t kMorventPaletteSize = 1028;
inline constexpr size_t kMorventDisplayName = 31;

#pragma pack(push, 2)
// One glyph of a loaded font: where its pixels start in the glyph data, its size and its placement.
struct tag_MvtGlyph {
  uint32_t offset;
  uint16_t width;
  uint16_t height;
  int8_t xOffset;
  int8_t yOffset;
};
#pragma pack(pop)

#pragma pack(push, 4)

// One font slot.
struct tag_font_memory {
  uint8_t* glyphData;   // palette indices of every glyph, one byte a pixel
  uint32_t glyphDataSize;
  uint32_t typeTag;     // 500 once a font file was loaded
  char* fileName;
  LOGFONTA* font;
  EFFPAR* effects;
  tag_MvtGlyph* glyphs;  // 256 entries, by character code; width 0 for none
  char name[32];         // the font's own name
  char familyName[32];   // the family the maker gave it
  char displayName[32];  // "Morvent (n) name", 31 characters at most
  uint8_t reserved[44];
};
#pragma pack(pop)
static_assert(sizeof(tag_MvtGlyph) == 10);
static_assert(sizeof(tag_font_memory) == 188);

class CMvtFont {
public:
  CMvtFont();
  ~CMvtFont();
  CMvtFont(const CMvtFont& other);
  CMvtFont& operator=(const CMvtFont& other);

  // The slot's display name, or "" outside 0..15 or for an empty slot.
  std::string FaceName(int slot) const;
  // Gives slot 0..15 a display name (an empty name empties it); false outside the slots.
  bool SetFontName(int slot, const std::string& name);
  bool IsValidFontIndex(int slot) const { return !FaceName(slot).empty(); }

  tag_font_memory& Record(int slot) { return m_fonts[slot]; }
  const tag_font_memory& Record(int slot) const { return m_fonts[slot]; }
  // Frees what the record owns and empties it.
  static void ReleaseFontData(tag_font_memory& record);
  void ReleaseFontData(int slot);
  const uint8_t* Palette() const { return m_palette; }
  uint8_t* Palette() { return m_palette; }

private:
  static void CopyRecord(tag_font_memory& to, const tag_font_memory& from);

  tag_font_memory m_fonts[kMorventFontSlots];
  uint8_t m_palette[kMorventPaletteSize];
  int32_t m_loadedCount = 0;
  uint8_t m_reserved[16] = {};
};

// True for a font of the Morvent machines: a face named "Morvent (n)" with a decimal slot number n
// from 0 to 15, optionally followed by the font's own name.
bool IsMorventFont(const LOGFONTA& font);

// Whether the font set has the named face loaded: a name holding "(" with a decimal number and ")"
// names the slot by number (only 0..15 can be loaded); any other name is compared, ignoring case, with
// the sixteen slot names. False without a set.
bool IsMorventFaceLoaded(const CMvtFont* fonts, const std::string& face);

// The program's Morvent font set (none until the program makes one).
CMvtFont* GetProgramMorventFonts();
void SetProgramMorventFonts(CMvtFont* fonts);

}  // namespace kesto
