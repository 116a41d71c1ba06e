/*
 * Turns the codes in front of a field's text into a font and effects, and applies them. The codes
 * are parsed into two numbers; a font number becomes a quick key whose style is looked up, and a
 * colour number an entry of the window's colour table. The combined look is then used in two ways:
 * laid over text already in a region, or set as the window's own look for the lifetime of a scope
 * object. When nothing is picked, the existing look stays.
 */
#include "app/ui/ProgramFieldStyle.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "assets_db/BrowserDatabase.h"
#include "assets_db/BrowserLock.h"
#include "browser/BrowserFontStyles.h"
#include "canvas/MfcglView.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyDisplayData.h"
#include "platform/Guid.h"
#include "text2d/FontStyleSource.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr int kColours = 16;
constexpr int kFonts = 20;

// The style of that quick key: the open browser's styles first, else the preferences' font source (as
// the font keys read it without a browser window).
bool FindStyleOfHotKey(const std::string& key, LOGFONTA& font, EFFPAR& eff) {
  // A source without a match does not end the search; the font database is tried next. The outputs
  // are written only on a match.
  if (IFontStyleSource* source = GetFontStyleSource()) {
    FontStyleMatch match;
    if (source->FindByHotKey(key, match)) {
      font = match.font;
      eff = match.eff;
      return true;
    }
  }
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  if (frame == nullptr) return false;
  CFontStyleList styles;
  // Declared before the database object, so the lock is released only after that object has been
  // destroyed.
  CBrowserLock lock;
  CBrowserFontDatabase fonts;
  if (!fonts.OpenDSN(frame->GetFontDSN()) || !fonts.LoadFontStyles(styles, nullptr, true)) return false;
  for (int i = 0; i < styles.GetSize(); ++i) {
    const FontStyleRecord* style = styles.GetAt(i);
    if (strcasecmp(style->hotKey.c_str(), key.c_str()) != 0) continue;
    font = style->font;
    eff = style->effects;
    return true;
  }
  return false;
}

// Gives changed effects an id of their own, so they no longer carry that of the style they were
// copied from.
void FreshGuid(EFFPAR& eff) {
  const GUID guid = NewGuid();
  static_assert(sizeof guid == sizeof eff.m_StyleGuid);
  std::memcpy(eff.m_StyleGuid, &guid, sizeof guid);
}

}  // namespace

FieldStyleCodes ReadFieldStyleCodes(const std::vector<std::string>& codes) {
  FieldStyleCodes picked;
  for (const std::string& code : codes) {
    // "[" letter digits "]"
    if (code.size() < 4 || code.front() != '[' || code.back() != ']') continue;
    // For "[C05]" this takes two characters from index 2, "05", giving colour 5; "[F7]" gives "7".
    // With at most two characters, testing the first and the last covers them all.
    const std::string digits = code.substr(2, code.size() - 3);
    if (digits.empty() || digits.size() > 2 || !std::isdigit(static_cast<unsigned char>(digits[0])) ||
        !std::isdigit(static_cast<unsigned char>(digits.back())))
      continue;
    const int number = std::atoi(digits.c_str());
    const char letter = char(std::toupper(static_cast<unsigned char>(code[1])));
    if (letter == 'C' && number >= 1 && number <= kColours) picked.colour = number;
    if (letter == 'F' && number >= 1 && number <= kFonts) picked.font = number;
  }
  return picked;
}

std::string FieldFontHotKey(int font) {
  if (font < 1 || font > kFonts) return {};
  const bool shift = font > 10;
  // The remainder puts 0 last in each row of ten: font 10 is "Alt + 0", 11 is "Alt + Shift + 1"
  // and 20 is "Alt + Shift + 0".
  return (shift ? "Alt + Shift + " : "Alt + ") + std::to_string(font % 10);
}

bool CodedLook(CWindow2D& window, const FieldStyleCodes& codes, LOGFONTA& font, EFFPAR& eff) {
  bool changed = false;
  LOGFONTA styleFont{};
  EFFPAR styleEff;
  // The font goes first because it replaces the effects as a whole; a colour set earlier would be
  // lost.
  if (codes.font != 0 && FindStyleOfHotKey(FieldFontHotKey(codes.font), styleFont, styleEff)) {
    // As a numbered font in RTF text: the style's face and look, the field's own character formatting.
    styleFont.lfHeight = font.lfHeight;
    styleFont.lfWeight = font.lfWeight;
    styleFont.lfItalic = font.lfItalic;
    styleFont.lfUnderline = font.lfUnderline;
    font = styleFont;
    eff = styleEff;
    eff.SetBitmapFontPointer(nullptr);  // a record read here does not outlive the call
    changed = true;
  }
  COLORREF colour = 0;
  if (codes.colour != 0 && SUCCEEDED(window.GetColor(0, codes.colour - 1, colour))) {
    // Codes count from 1, table entries from 0. Only the low 24 bits are replaced: 0x80102030 with
    // colour 0x0000FF becomes 0x800000FF.
    eff.m_FaceColor = (eff.m_FaceColor & 0xFF000000u) | (colour & 0xFFFFFFu);
    // A texture or a ramp on the face would hide the colour.
    eff.m_HasTexture[0] = 0;
    eff.m_HasRamp[0] = 0;
    FreshGuid(eff);
    changed = true;
  }
  return changed;
}

void ApplyCodedLookToRegion(CWindow2D& window, int region, const FieldStyleCodes& codes) {
  if (!codes.Any() || CMfcglView::IsLiveTextWindow(window)) return;
  CLegacyRowBased* field = window.Engine().DLObject().Elements().GetTextRegionPtr(region);
  if (field == nullptr || !field->DefaultStyle()) return;
  // Copies, so the region's default style stays untouched while the new look is worked out.
  LOGFONTA font = field->DefaultStyle()->m_Font;
  EFFPAR eff = field->DefaultStyle()->m_Eff;
  if (!CodedLook(window, codes, font, eff)) return;
  // The restyled text goes in through a display block of this thread's own, as the canvas sets it.
  CDioTlsData* fresh = CMyDisplayData::NewTlsData(7);
  CDioTlsData* previous = CMyDisplayData::SetTlsData(fresh);
  field->ClearSelection();
  field->ApplyStyle(CTextStyle::Make(font, eff));
  field->Invalidate();
  field->UpdateIfNeeded();
  window.GlyphTextures().UpdateImageRow(*field);
  // The thread's earlier block is put back before the temporary one is released, so the thread is
  // never left with a released block.
  CMyDisplayData::SetTlsData(previous);
  fresh->Release();
  window.Engine().m_bRedrawRequest = true;
  window.Engine().PostDrawData();
}

FieldStyleScope::FieldStyleScope(CWindow2D& window, const FieldStyleCodes& codes) : m_window(window) {
  if (!codes.Any()) return;
  CVelmar2dCGDLObject& dl = window.Engine().DLObject();
  // The window's look is saved before anything is set; the destructor restores it only if
  // m_changed says it was replaced.
  m_font = dl.GetFont();
  m_eff = dl.GetEff();
  LOGFONTA font = m_font;
  EFFPAR eff = m_eff;
  if (!CodedLook(window, codes, font, eff)) return;
  dl.SetFont(font);
  dl.SetEff(eff);
  m_changed = true;
}

FieldStyleScope::~FieldStyleScope() {
  if (!m_changed) return;
  CVelmar2dCGDLObject& dl = m_window.Engine().DLObject();
  dl.SetFont(m_font);
  dl.SetEff(m_eff);
}

}  // namespace kesto
