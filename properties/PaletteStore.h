#pragma once
// The palette pages the colour dialog and the font bar keep colours and ramps in, over the 2D engine's
// gradient palette: seven pages of sixteen entries (page 0 the face palette, page 1 the edge palette),
// each page with its current entry and a working entry (the ramp being edited, never a swatch), and the
// store's current page. The pages are kept in the settings under "Palettes" and a palette file is an
// export of that section; recalling a file imports only that section.

#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "outside/velmar2dcg/AnchorInformation.h"
#include "platform/Registry.h"
#include "platform/WinTypes.h"

class CCALColorGradient;

namespace kesto {

// One palette entry: a solid colour or a ramp of twelve anchors.
struct ColorPaletteEntry {
  int bSolidColor = 0;  // 1 a solid colour, 0 a ramp (also an entry never stored)
  COLORREF RGBcolor = 0;
  int alpha = 255;      // opacity, 255 opaque
  AnchorInformation anchors;
  int DrawCase = dcPlain;
  int verified = 0;     // passed, or was corrected by, the legal-colour test
};

class PaletteStore {
public:
  static constexpr int kPages = 7;
  static constexpr int kEntries = 16;
  static constexpr int kWorkingEntry = 16;
  static constexpr int kDefaultEntries = 8;  // entries of the face and edge pages that Reset restores

  // Entries are kept in the engine palette, so the font bar's lists and the ramp pictures see them.
  explicit PaletteStore(CCALColorGradient& engine);

  int CurrentPage() const { return m_currentPage; }
  void SetCurrentPage(int page);
  // Moves the current page by delta within 0..6; true when it changed.
  bool StepPage(int delta);

  static std::string PageName(int page);
  int CurrentEntry(int page) const;
  void SetCurrentEntry(int page, int entry);
  // Moves the current page's current entry by delta within 0..15; true when it changed.
  bool StepEntry(int delta);

  // Entry 0..15 or the working entry (16) of a page; false outside.
  bool GetEntry(int page, int entry, ColorPaletteEntry& out) const;
  bool SetEntry(int page, int entry, const ColorPaletteEntry& value);

  // Drops the engine's stored pictures of an entry's ramp, so they are drawn again.
  void ResetRampPicture(int page, int entry);

  // Stores into the current page's current entry, then advances it (after entry 15 back to 0).
  // Returns the entry written.
  int Add(const ColorPaletteEntry& value);

  // Entries 0..7 of the face and edge pages take their default colours; changed(page, entry) follows
  // each one (the font bar refreshes its list and applies the colour).
  void ResetDefaults(const std::function<void(int page, int entry)>& changed = {});
  static ColorPaletteEntry DefaultEntry(int page, int entry);

  // The pages in the settings, under the program's key: write all seven, or read all seven (entries
  // whose key is missing are left as they are). Reading returns whether every page's last entry was found.
  LONG Save() const;
  bool Load();
  // One page (0..6) from or to the settings; reading answers whether its last entry was found.
  bool LoadPageFromSettings(int page) { return page >= 0 && page < kPages && LoadPage(page); }
  LONG SavePageToSettings(int page) const;

  // A palette file: the pages saved, then the "Palettes" section exported as REGEDIT4 text.
  LONG SavePaletteFile(const std::filesystem::path& file) const;
  // Imports the file's "Palettes" keys only (any other key is skipped), then reloads the pages when the
  // import succeeded.
  RegImportResult LoadPaletteFile(const std::filesystem::path& file);

  static std::string PagesKey();             // "Software\Velmar\Kesto\Palettes"
  static std::string PageKey(int page);      // PagesKey() + "\Face", "\Edge", "\Palette 3".."\Palette 7"

private:
  struct Extra {
    int drawCase = dcPlain;
    int verified = 0;
  };
  static bool Valid(int page, int entry) { return page >= 0 && page < kPages && entry >= 0 && entry <= kWorkingEntry; }
  void SavePage(int page, std::string& text) const;
  bool LoadPage(int page);

  CCALColorGradient& m_engine;
  int m_currentPage = 0;
  std::array<int, kPages> m_currentEntry{};
  std::array<std::array<Extra, kEntries>, kPages> m_extra{};
  std::array<ColorPaletteEntry, kPages> m_working{};
};

}  // namespace kesto
