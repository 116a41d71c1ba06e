#pragma once
// What a stored 2D text window that carries Morvent fonts needs when it is read or written: the
// application's font set behind the window record's font object. Reading loads the window's sixteen
// slot names into the set without a notice each and then tells the font windows once.

#include "text2d/Window2D.h"

namespace kesto {

class CMorventWindowFonts : public ITextRecordHost, public IMvtFontObject {
public:
  // ---- ITextRecordHost ----
  // None while the application has no font set.
  IMvtFontObject* MvtFont() override;
  void CancelMvtFontBrowse() override;
  void NotifyMvtFontViews(IMvtFontObject* font) override;

  // ---- IMvtFontObject, over the application's set ----
  void SetFontName(int index, const std::string& name) override;
  std::string GetFontName(int index) const override;
  // The window's palette entries become the set's palette (after its 4-byte lead).
  void SetTable(const std::array<int32_t, 256>& table) override;
  void MarkForRebuild() override {}
  // A loaded slot's glyph pixels; 170 for a character whose glyph has pixels in them.
  const void* FontData(int index) const override;
  uint8_t FlagByte(int index, char16_t code) const override;
};

// The program's one instance, installed as the window record's host at start-up.
CMorventWindowFonts& ProgramMorventWindowFonts();

}  // namespace kesto
