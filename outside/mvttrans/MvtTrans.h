#pragma once
// The Morvent translator's font side: whether a font is one of the Morvent machines' bitmap fonts, and
// the font object that holds the sixteen Morvent font slots the program has loaded.
//
// A Morvent font reaches the styles under the display name the font set gives its slots,
// "Morvent (n) name" with the slot number n; that name is how a style record is recognised as naming one.

#include <array>
#include <string>

#include "platform/WinTypes.h"

namespace kesto {

inline constexpr int kMorventFontSlots = 16;

// The sixteen Morvent font slots: each slot's face name, empty while the slot holds no font.
class CMvtFont {
public:
  // The slot's face, or "" outside 0..15 or for an empty slot.
  const std::string& FaceName(int slot) const;
  // Fills slot 0..15 with a face (an empty name empties it); false outside the slots.
  bool SetFontName(int slot, const std::string& name);
  bool IsValidFontIndex(int slot) const { return !FaceName(slot).empty(); }

private:
  std::array<std::string, kMorventFontSlots> m_faces;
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
