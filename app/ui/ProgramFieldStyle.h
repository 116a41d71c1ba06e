#pragma once
// The colour and font codes in front of a template field's text (TAB [Cnn], TAB [Fnn], written by the
// remote control's C and F commands) pick the look the text takes when a template update sets it:
// colour n is entry n of the face colours of the application's colour table (the font bar's first
// palette page), font n the style of the n-th font quick key in the keyboard's order, Alt + 1 to
// Alt + 9, Alt + 0, then the same keys with Shift. The codes themselves are never shown.

#include <string>
#include <vector>

#include "outside/velmar2dcg/Effpar.h"
#include "platform/WinTypes.h"

namespace kesto {

class CWindow2D;

struct FieldStyleCodes {
  int colour = 0;  // 1 to 16, 0 for none
  int font = 0;    // 1 to 20, 0 for none
  bool Any() const { return colour != 0 || font != 0; }
};

// The codes as StripAttributeCodes hands them out ("[C05]", "[f12]"); a number out of range counts as
// none, and a later code of a kind replaces an earlier one.
FieldStyleCodes ReadFieldStyleCodes(const std::vector<std::string>& codes);
// The quick key of font n ("Alt + 1" ... "Alt + 0", "Alt + Shift + 1" ... "Alt + Shift + 0"); empty
// outside 1 to 20.
std::string FieldFontHotKey(int font);

// The look the codes pick laid over `font` and `eff` (both in and out): a font code takes the style's
// face and effects (keeping the size, weight, italic and underline), a colour code the table's colour
// as the face colour. False, with both unchanged, when the codes pick nothing that exists.
bool CodedLook(CWindow2D& window, const FieldStyleCodes& codes, LOGFONTA& font, EFFPAR& eff);

// A template region's text, just set by the canvas in the region's own look, takes the look the codes
// pick over that one; a window playing on air keeps the text as it read it.
void ApplyCodedLookToRegion(CWindow2D& window, int region, const FieldStyleCodes& codes);

// While it lives, text set into the window's active region takes the look the codes pick over the
// window's own (CodedLook); the window's own look comes back at the end.
class FieldStyleScope {
public:
  FieldStyleScope(CWindow2D& window, const FieldStyleCodes& codes);
  ~FieldStyleScope();
  FieldStyleScope(const FieldStyleScope&) = delete;
  FieldStyleScope& operator=(const FieldStyleScope&) = delete;

private:
  CWindow2D& m_window;
  bool m_changed = false;
  LOGFONTA m_font{};
  EFFPAR m_eff;
};

}  // namespace kesto
