#pragma once
// The main frame's "Font Selection" bar as state and rules: the face and edge swatch lists over the
// face and edge palettes of the palette store, the face and size boxes, bold, italic and underline, the
// keyboard filter of its boxes, the palettes kept in the settings under "Palettes" (and as palette
// files for scripts), and the hints 9 (font) and 12 (colour) that carry a choice to the scene
// document's views, the item number in the high 16 bits. The tool bar window shows this state.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/TimelineDocHost.h"
#include "platform/WinTypes.h"

namespace kesto {

class CColorDlg;
class CTimelineDoc;
class PaletteStore;

inline constexpr UINT kFontDlgBarId = 33073;
inline constexpr const char* kFontDlgBarTitle = "Font Selection";
inline constexpr int32_t kSwatchRampData = -100;  // item data of a ramp entry
inline constexpr int32_t kSwatchMoreData = -1;    // the last item: more colours

// What the bar reaches of the program around it.
class IFontDlgBarHost {
public:
  virtual ~IFontDlgBarHost() = default;
  virtual CTimelineDoc* GetActiveSceneDoc() = 0;
  // The canvas view of the scene document exists / its current element is a 3D character.
  virtual bool HasCanvasView() { return GetActiveSceneDoc() != nullptr; }
  virtual bool IsCurrentElement3DCharacter() { return false; }
  // The canvas view is flagged and takes the keyboard focus.
  virtual void FocusCanvasView() {}
  // Shows the main frame's colour and palette dialog (made when needed) after the bar set it up.
  virtual void ShowColorDialog() {}
  // The TrueType families of the screen.
  virtual std::vector<std::string> TrueTypeFamilies();
  // The width of the space character of a font.
  virtual int MeasureSpaceWidth(const LOGFONTA& font);
};

// One swatch list: item 0 the current colour, items 1 to 16 the palette entries 0 to 15, the last
// item "more colours".
struct SwatchList {
  std::vector<int32_t> data;
  std::vector<bool> solid;
  int selected = -1;
  int Count() const { return int(data.size()); }
  void Clear() {
    data.clear();
    solid.clear();
    selected = -1;
  }
  void Add(int32_t value, bool isSolid) {
    data.push_back(value);
    solid.push_back(isSolid);
  }
  // The first item from `start` whose data equals value, -1 when none.
  int Find(int32_t value, int start) const;
};

class CFontDlgBar : public IFontBar {
public:
  static constexpr int kItems = 18;  // current, 16 entries, more

  CFontDlgBar(PaletteStore& palettes, CColorDlg* colorDialog, IFontDlgBarHost& host);
  ~CFontDlgBar() override;
  CFontDlgBar(const CFontDlgBar&) = delete;
  CFontDlgBar& operator=(const CFontDlgBar&) = delete;

  // Creation: the face list, the palettes from the settings (first run creates their keys), both
  // swatch lists, the size list. Destruction writes the palettes (OnDestroy).
  void Create();
  void OnDestroy();
  bool IsCreated() const { return m_created; }

  // ---- values shown ----
  std::string FaceName;
  COLORREF FaceColor = 0xFFFFFF;
  COLORREF EdgeColor = 0;
  bool Bold = false, Italic = false, Underline = false;
  int FontSize = 50;
  bool SizeTyped = false;
  int FaceEntry = -1, EdgeEntry = -1;
  std::array<COLORREF, 16> FacePaletteColors{}, EdgePaletteColors{};

  const std::vector<std::string>& FaceList() const { return m_faces; }
  const std::vector<std::string>& SizeList() const { return m_sizes; }
  SwatchList& Swatches(int which) { return which == 0 ? m_face : m_edge; }
  const SwatchList& Swatches(int which) const { return which == 0 ? m_face : m_edge; }

  // Runs when the window should show the values again (a data exchange to the controls).
  std::function<void()> onRefresh;

  // ---- palettes ----
  void UpdatePaletteCombos(int which, int index, bool solid, bool notify);
  void ReloadPaletteCombos();
  // Read (true) or write (false) one palette (0..6) or all seven; reading answers the last entry's
  // result.
  bool ReadPalettes(int which, bool read);
  bool ReadAllPalettes(bool read);
  // "SavePalette": the palettes written, then the "Palettes" section exported; "RecallPalette": only
  // the "Palettes" keys of the file are imported and the palettes read again; both answer the result.
  bool SavePalette(const std::filesystem::path& file);
  bool RecallPalette(const std::filesystem::path& file);
  std::array<COLORREF, 16> GetPaletteColors(int which) const;
  static const std::array<COLORREF, 16>& DefaultColors();
  void ResetPaletteSwatches();
  // The ramp of a swatch item (1 to 16 the entries, 17 the working entry); false for a solid one.
  bool RampOf(int which, int item, AnchorInformation& anchors, int& drawingCase) const;

  // ---- the colour dialog ----
  // rampMode 0 ramp, 1 palette.
  void OpenColorDialog(bool edge, int rampMode, bool selectCurrent);
  void SelectPaletteEntry(int group, int kind, int entry);
  void SelectCustomEntry(int group, int kind, intptr_t value);
  void SelectSwatchItem(int which, int item, bool ramp);

  // ---- the operator ----
  void OnSwatchSelected(int which, int item);
  void OnFaceSelected(const std::string& face);
  void OnSizeSelected(const std::string& text);
  void OnSizeFocusLost(const std::string& text);
  void ToggleBold();
  void ToggleItalic();
  void ToggleUnderline();
  void OnSystemFontsChanged();
  // The data exchange to the controls (the swatch selections follow the colours).
  void ExchangeToControls();

  // The keyboard filter: which box a character was typed in and whether it passes. Escape is never
  // passed: the four boxes translate it (handled), the bar's other controls swallow it.
  enum class Box { Face, Size, Swatch, Other };
  enum class KeyResult { Pass, Swallow, Escape };
  KeyResult FilterKey(Box box, char32_t character, bool escape);

  // Hints 9 and 12: group 1 a font change, 0 a colour change.
  void ApplyFontChoice(int group, int item, void* value);

  // ---- IFontBar ----
  bool WindowExists() const override { return m_created; }
  void SetStyleWindowWord(int32_t word) override { m_styleWindowWord = word; }
  int32_t FindGradient(const AnchorInformation& ramp, int32_t drawingCase) const override;
  void StoreGradient(int32_t entry, const AnchorInformation& ramp, int32_t drawingCase) override;
  void SelectGradient(int32_t component, int32_t entry) override;
  void SetColour(int32_t component, COLORREF colour) override;
  void SetFont(const std::string& faceName, int32_t height, bool bold, bool italic, bool underline) override;
  void Refresh() override { ExchangeToControls(); }
  void ForgetPreviewImages() override { ResetPaletteSwatches(); }

  int32_t StyleWindowWord() const { return m_styleWindowWord; }
  CColorDlg* ColorDialog() const { return m_colorDialog; }
  // Shows the colour and palette dialog as it was set up (the fill button's ramp and background roles).
  void ShowColorDialog() {
    if (m_host.GetActiveSceneDoc()) m_host.ShowColorDialog();
  }
  // How many palette swatch pictures were dropped since creation (for the window's repaint).
  int SwatchResets() const { return m_swatchResets; }

private:
  void FillBox(int which, bool defaults);
  void Notify();

  PaletteStore& m_palettes;
  CColorDlg* m_colorDialog;
  IFontDlgBarHost& m_host;
  std::vector<std::string> m_faces;
  std::vector<std::string> m_sizes;
  SwatchList m_face, m_edge;
  bool m_created = false;
  int32_t m_styleWindowWord = 0;
  int m_swatchResets = 0;
  int m_entryValue = 0;  // the entry number a ramp hint points at
};

// The program's one font bar (the main frame's), or none.
CFontDlgBar* GetFontDlgBar();
void SetFontDlgBar(CFontDlgBar* bar);

}  // namespace kesto
