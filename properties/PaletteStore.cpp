/*
 * Keeps colour entries in step between three places: the engine's gradient palette, the store's
 * own members and the registry. The engine holds entries 0 to 15 of each page, while the store
 * holds what a preset has no room for, namely the draw case and the verified mark, and the working
 * entries. GetEntry and SetEntry join the two halves, and loading, adding and resetting go through
 * SetEntry. Saving builds registry text and imports it; loading reads the keys back one entry at a
 * time.
 */
#include "properties/PaletteStore.h"

#include <algorithm>
#include <cstdio>

#include "outside/velmar2dcg/CALColorGradient.h"

namespace kesto {

namespace {

constexpr const char* kProgramKey = "Software\\Velmar\\Kesto";

// Pads to two digits, so "Entry" and 3 give "Entry03". These names are part of the stored key
// paths, and changing the format would leave saved palettes unfound.
std::string Numbered(const char* prefix, int n) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%02d", prefix, n);
  return text;
}

// A key opened for the scope of a read.
class PaletteRegKey {
public:
  // With create false, as LoadPage passes it, a missing key leaves m_key null and reading adds
  // nothing to the registry.
  PaletteRegKey(const std::string& path, bool create, bool* existed = nullptr) {
    if (existed) *existed = RegOpenKeyEx(HKEY_CURRENT_USER, path, &m_key) == LONG(ERROR_SUCCESS);
    if (!m_key && create) RegCreateKeyEx(HKEY_CURRENT_USER, path, &m_key);
  }
  ~PaletteRegKey() {
    if (m_key) RegCloseKey(m_key);
  }
  // The object owns its handle and closes it in the destructor; a copy would close the same handle
  // twice.
  PaletteRegKey(const PaletteRegKey&) = delete;
  PaletteRegKey& operator=(const PaletteRegKey&) = delete;

  explicit operator bool() const { return m_key != nullptr; }
  bool Get(const char* name, DWORD& value) const { return RegGetDword(m_key, name, &value) == LONG(ERROR_SUCCESS); }

private:
  HKEY m_key = nullptr;
};

}  // namespace

// The engine may already hold presets, and these carry no draw case, so it is worked out from the
// anchors of each ramp. Solid entries keep dcPlain.
PaletteStore::PaletteStore(CCALColorGradient& engine) : m_engine(engine) {
  for (int page = 0; page < kPages; ++page)
    for (int entry = 0; entry < kEntries; ++entry) {
      CCALColorGradient::Preset preset;
      if (m_engine.GetPreset(page, entry, preset) && !preset.solid)
        m_extra[page][entry].drawCase = CCALColorGradient::DrawingCase(preset.anchors);
    }
}

void PaletteStore::SetCurrentPage(int page) { m_currentPage = std::clamp(page, 0, kPages - 1); }

// The move is clamped, not wrapped: from page 6 a delta of 1 asks for 7, stays at 6 and returns
// false.
bool PaletteStore::StepPage(int delta) {
  const int before = m_currentPage;
  SetCurrentPage(m_currentPage + delta);
  return m_currentPage != before;
}

// The name also ends the page's registry path in PageKey, so changing a text here cuts the page
// off from its saved settings.
std::string PaletteStore::PageName(int page) {
  if (page == 0) return "Face";
  if (page == 1) return "Edge";
  return "Palette " + std::to_string(page + 1);
}

int PaletteStore::CurrentEntry(int page) const {
  return page >= 0 && page < kPages ? m_currentEntry[page] : 0;
}

void PaletteStore::SetCurrentEntry(int page, int entry) {
  if (page < 0 || page >= kPages) return;
  m_currentEntry[page] = std::clamp(entry, 0, kEntries - 1);
}

bool PaletteStore::StepEntry(int delta) {
  const int before = m_currentEntry[m_currentPage];
  SetCurrentEntry(m_currentPage, before + delta);
  return m_currentEntry[m_currentPage] != before;
}

bool PaletteStore::GetEntry(int page, int entry, ColorPaletteEntry& out) const {
  if (!Valid(page, entry)) return false;
  // The working entry has to be answered here: its index is 16, and m_extra has slots 0 to 15
  // only.
  if (entry == kWorkingEntry) {
    out = m_working[page];
    return true;
  }
  CCALColorGradient::Preset preset;
  if (!m_engine.GetPreset(page, entry, preset)) return false;
  // Starts from a blank entry so that nothing the caller left in out survives.
  out = ColorPaletteEntry{};
  out.bSolidColor = preset.solid ? 1 : 0;
  out.RGBcolor = preset.colour;
  out.alpha = preset.alpha;
  out.anchors = preset.anchors;
  out.DrawCase = m_extra[page][entry].drawCase;
  out.verified = m_extra[page][entry].verified;
  return true;
}

// An engine entry is limited on the way in, an alpha of 300 becoming 255, while the working entry
// is stored exactly as given.
bool PaletteStore::SetEntry(int page, int entry, const ColorPaletteEntry& value) {
  if (!Valid(page, entry)) return false;
  if (entry == kWorkingEntry) {
    m_working[page] = value;
    return true;
  }
  CCALColorGradient::Preset preset;
  preset.solid = value.bSolidColor != 0;
  preset.colour = value.RGBcolor;
  preset.alpha = std::clamp(value.alpha, 0, 255);
  preset.anchors = value.anchors;
  // The extras are written only after the engine took the preset, so a refusal leaves both halves
  // as they were.
  if (!m_engine.SetPreset(page, entry, preset)) return false;
  m_extra[page][entry] = {std::clamp(value.DrawCase, 0, int(dcGrid)), value.verified};
  return true;
}

// Pictures are looked up by anchors and draw case, and both kinds, 0 and 1, are dropped. A solid
// entry has no ramp and is passed over.
void PaletteStore::ResetRampPicture(int page, int entry) {
  ColorPaletteEntry e;
  if (!GetEntry(page, entry, e) || e.bSolidColor) return;
  for (int kind : {0, 1}) m_engine.SearchAndResetDib(e.anchors, e.DrawCase, kind);
}

// With entry 15 current the value goes to 15, the current entry becomes 0 and 15 is returned.
int PaletteStore::Add(const ColorPaletteEntry& value) {
  const int entry = m_currentEntry[m_currentPage];
  SetEntry(m_currentPage, entry, value);
  m_currentEntry[m_currentPage] = entry >= 0 && entry < kEntries - 1 ? entry + 1 : 0;
  return entry;
}

// Page 0, entry 0 gives RGB(191, 0, 0). Outside the two tables, for instance page 2 or entry 8,
// the result is opaque black, because RGBcolor keeps its initial 0.
ColorPaletteEntry PaletteStore::DefaultEntry(int page, int entry) {
  static constexpr BYTE kFace[kDefaultEntries][3] = {{191, 0, 0},   {191, 0, 191}, {0, 0, 191},     {0, 191, 191},
                                                     {191, 191, 0}, {0, 191, 0},   {217, 217, 217}, {0, 0, 0}};
  static constexpr BYTE kEdge[kDefaultEntries][3] = {{128, 0, 0},   {128, 0, 128}, {0, 0, 128},     {0, 128, 128},
                                                     {128, 128, 0}, {0, 128, 0},   {128, 128, 128}, {128, 128, 128}};
  ColorPaletteEntry value;
  value.bSolidColor = 1;
  value.alpha = 255;
  if ((page == 0 || page == 1) && entry >= 0 && entry < kDefaultEntries) {
    const BYTE* c = page == 0 ? kFace[entry] : kEdge[entry];
    value.RGBcolor = RGB(c[0], c[1], c[2]);
  }
  return value;
}

void PaletteStore::ResetDefaults(const std::function<void(int page, int entry)>& changed) {
  for (int page = 0; page < 2; ++page)
    for (int entry = 0; entry < kDefaultEntries; ++entry) {
      SetEntry(page, entry, DefaultEntry(page, entry));
      // Called after the store, so the callback can already read the new colour with GetEntry.
      if (changed) changed(page, entry);
    }
}

std::string PaletteStore::PagesKey() { return std::string(kProgramKey) + "\\Palettes"; }

std::string PaletteStore::PageKey(int page) { return PagesKey() + "\\" + PageName(page); }

// Appends to text, which the caller has begun with the REGEDIT4 line. A value line belongs to the
// section last opened, so the draw case must be written before the first anchor section.
void PaletteStore::SavePage(int page, std::string& text) const {
  auto section = [&](const std::string& key) { text += "\r\n[HKEY_CURRENT_USER\\" + key + "]\r\n"; };
  auto value = [&](const char* name, DWORD v) {
    char line[64];
    std::snprintf(line, sizeof line, "\"%s\"=dword:%08x\r\n", name, unsigned(v));
    text += line;
  };
  for (int entry = 0; entry < kEntries; ++entry) {
    ColorPaletteEntry e;
    GetEntry(page, entry, e);
    const std::string entryKey = PageKey(page) + "\\" + Numbered("Entry", entry);
    section(entryKey);
    value("bSolidColor", DWORD(e.bSolidColor));
    // A solid entry gets its colour and opacity only; its anchors are not written.
    if (e.bSolidColor) {
      value("RGBcolor", e.RGBcolor);
      value("Transp", DWORD(e.alpha));
      continue;
    }
    value("DrawCase", DWORD(e.DrawCase));
    for (int slot = 0; slot < kAnchorCount; ++slot) {
      const Anchor& a = e.anchors.m_Anchors[slot];
      section(entryKey + "\\" + Numbered("Anchor", slot));
      value("AnchorColor", a.m_Color);
      value("AnchorTransp", DWORD(a.m_Alpha));
      // Stored in whole thousandths with the rest cut off: 0.25 becomes 250 and loads as 0.25, but
      // 0.1239 becomes 123 and loads as 0.123.
      value("Percentage", DWORD(static_cast<int>(a.m_Position * 1000.f)));
      value("bColor2Buddy", a.m_Flag ? 1 : 0);
      value("bOn", a.m_Enabled ? 1 : 0);
    }
  }
}

bool PaletteStore::LoadPage(int page) {
  bool result = false;
  for (int entry = 0; entry < kEntries; ++entry) {
    const std::string entryKey = PageKey(page) + "\\" + Numbered("Entry", entry);
    bool existed = false;
    PaletteRegKey key(entryKey, false, &existed);
    // Reset for each entry, so the value returned at the end speaks for the last entry alone.
    result = false;
    DWORD solid = 0;
    if (!existed || !key.Get("bSolidColor", solid)) continue;
    ColorPaletteEntry value;
    // Reading starts from the entry as it stands, so a value missing from the registry keeps its
    // present setting.
    GetEntry(page, entry, value);
    value.bSolidColor = solid ? 1 : 0;
    DWORD v = 0;
    result = true;
    if (value.bSolidColor) {
      if (key.Get("RGBcolor", v)) value.RGBcolor = v & 0xFFFFFF;
      // The DWORD is taken as signed before clamping: 0xFFFFFFFF becomes -1 and then 0, while 300
      // becomes 255.
      if (key.Get("Transp", v)) value.alpha = std::clamp(int(v), 0, 255);
    } else {
      if (key.Get("DrawCase", v)) value.DrawCase = std::clamp(int(v), 0, int(dcGrid));
      for (int slot = 0; slot < kAnchorCount; ++slot) {
        Anchor& a = value.anchors.m_Anchors[slot];
        bool anchorExisted = false;
        PaletteRegKey anchor(entryKey + "\\" + Numbered("Anchor", slot), false, &anchorExisted);
        // Every value is read even after one is missing; the entry's result is whether all were there.
        auto read = [&](const char* name, auto apply) {
          DWORD x = 0;
          if (!anchorExisted || !anchor.Get(name, x)) return false;
          apply(x);
          return true;
        };
        bool all = read("AnchorColor", [&](DWORD x) { a.m_Color = x & 0xFFFFFF; });
        // The read stands left of the && so that it still runs when all is already false.
        all = read("AnchorTransp", [&](DWORD x) { a.m_Alpha = std::clamp(int(x), 0, 255); }) && all;
        all = read("Percentage", [&](DWORD x) { a.m_Position = std::clamp(float(int(x)) * 0.001f, 0.f, 1.f); }) && all;
        all = read("bColor2Buddy", [&](DWORD x) { a.m_Flag = x ? 1 : 0; }) && all;
        all = read("bOn", [&](DWORD x) { a.m_Enabled = x ? 1 : 0; }) && all;
        result = all;
      }
    }
    // Loaded colours count as not yet tested, whatever mark the entry had before.
    value.verified = 0;
    SetEntry(page, entry, value);
  }
  return result;
}

LONG PaletteStore::Save() const {
  // All seven pages go in as one import: the settings file is rewritten once, not once per value.
  std::string text = "REGEDIT4\r\n";
  for (int page = 0; page < kPages; ++page) SavePage(page, text);
  RegImportFilter filter;
  filter.allowedPrefixes = {"HKEY_CURRENT_USER\\" + PagesKey()};
  return Registry::Import(text, filter).status;
}

// Writes the same text as Save but for one page, leaving the other pages' keys out of the import.
LONG PaletteStore::SavePageToSettings(int page) const {
  if (page < 0 || page >= kPages) return LONG(87);  // ERROR_INVALID_PARAMETER
  std::string text = "REGEDIT4\r\n";
  SavePage(page, text);
  RegImportFilter filter;
  filter.allowedPrefixes = {"HKEY_CURRENT_USER\\" + PagesKey()};
  return Registry::Import(text, filter).status;
}

bool PaletteStore::Load() {
  bool result = true;
  // LoadPage comes first in the expression, so the remaining pages are read even after one
  // returned false.
  for (int page = 0; page < kPages; ++page) result = LoadPage(page) && result;
  return result;
}

LONG PaletteStore::SavePaletteFile(const std::filesystem::path& file) const {
  // The export reads the registry, not the engine, so the pages must be saved first. When that
  // fails its code is returned and no export is attempted.
  if (LONG rc = Save(); rc != LONG(ERROR_SUCCESS)) return rc;
  return Registry::ExportToFile(HKEY_CURRENT_USER, PagesKey(), file);
}

RegImportResult PaletteStore::LoadPaletteFile(const std::filesystem::path& file) {
  RegImportFilter filter;
  filter.allowedPrefixes = {"HKEY_CURRENT_USER\\" + PagesKey()};
  RegImportResult result = Registry::ImportFile(file, filter);
  // The import changes only the registry; Load then carries the values into the engine. After a
  // failed import the entries in memory stay as they are.
  if (result.Ok()) Load();
  return result;
}

}  // namespace kesto
