#pragma once
// The colour dialog "Color Select" as state and rules: the colour in both models with its transparency,
// solid or ramp mode, the ramp's anchors, the legal-colour prompt, picking on the hue square and the
// luminance strip, and the palette commands over the palette store. The window draws this state and
// forwards the operator's edits here.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "outside/velmar2dcg/AnchorInformation.h"
#include "platform/WinTypes.h"

namespace kesto {

class PaletteStore;
struct ColorPaletteEntry;

// What the legal-colour check answered.
enum LegalColorResult : int {
  kLegalNothingToDo = 7,
  kLegalCorrected = 6,     // Yes: the colour was corrected
  kLegalCancelled = 2,
  kLegalKeptAsIs = -999,   // No: go on with the colour unchanged
  kLegalBoxFailed = -1,
};

inline constexpr const char* kIllegalColorQuestion =
    "Color may be illegal for NTSC or PAL. \nDo you want to automatically adjust the color?";

// Transparency percent and alpha, integer arithmetic truncating toward zero.
inline int AlphaFromTransparency(int transparency) { return 255 - transparency * 255 / 100; }
inline int TransparencyFromAlpha(int alpha) { return (255 - alpha) * 100 / 255; }

// The anchor across the rectangle from a slot (0-9, 1-8, 2-7, 3-6, 4-11, 5-10); -1 outside 0..11.
int AnchorBuddy(int slot);
inline int BuddyAnchor(int slot) { return AnchorBuddy(slot); }

// The ramp preview's cell grid for a drawing case: row lines top to bottom (y from 1 down to -1),
// column lines left to right (x from -1 to 1), and the red, green, blue, alpha of every crossing,
// row by row. Each cell is one polygon between neighbouring lines.
struct RampGrid {
  std::vector<float> ys, xs;
  std::vector<std::array<int, 4>> colours;
  const std::array<int, 4>& At(size_t row, size_t column) const { return colours[row * xs.size() + column]; }
};
RampGrid RampGridOf(const AnchorInformation& ramp, int drawingCase);
// Channel (0 red .. 3 alpha) of anchor a's line at anchor b's position toward a's buddy.
int Interpolate(const AnchorInformation& ramp, int a, int b, int channel);

// The edge bands beside the ramp preview where a right click adds an anchor pair.
enum class RampBand { Left, Right, Top, Bottom };

// Picking: the hue square (hue across, saturation up) and the luminance strip (luminance up).
int QuadHueAt(int x, int width);
int QuadSaturationAt(int y, int height);
int StripLuminanceAt(int y, int height);
// The hue square's picture at luminance 120, rows top to bottom, three bytes red, green, blue a pixel.
std::vector<uint8_t> HueSquarePicture(int width = 120, int height = 121);

class CColorDlg {
public:
  // A private instance run modally: black, transparency 0.
  CColorDlg();
  // The main frame's instance over its palette store; components outside 0..255 become 255.
  CColorDlg(PaletteStore* palettes, int red, int green, int blue, int alpha);

  int red = 0, green = 0, blue = 0;
  int hue = 160, saturation = 0, luminance = 0;
  int transparency = 0;
  bool bSolidMode = false;
  bool bStandalone = true;
  bool bFaceTarget = true;
  bool bCheckerMode = false;
  bool bRampFromPalette = false;
  bool bColorEdited = false;
  bool bApplied = false;
  bool bHotColorTest = false;
  int nAnchor = 0;
  int nDrawCase = dcPlain;
  AnchorInformation anchors;
  COLORREF savedColor = 0;
  bool bSavedChecker = false;
  bool bFillButtonEdit = false;
  bool bPickUp = false;
  bool bModal = false;                // a private instance run modally: OK only closes
  void* pPreviewTarget = nullptr;     // the element whose surface colour is previewed live, or none

  // Run after every colour change: the window refreshes its fields, then the colour is previewed.
  std::function<void()> onColorChanged;
  std::function<void()> onPreview;
  // The owner button of a background edit (a fill button in the background role): it takes the
  // result on OK (with whether the ramp came from the palette) instead of the style; cleared on OK
  // and on Cancel.
  std::function<void(bool fromPalette)> onOwnerButtonOk;

  COLORREF Color() const { return RGB(BYTE(red), BYTE(green), BYTE(blue)); }
  int Alpha() const { return AlphaFromTransparency(transparency); }

  // The edits; values above their range are taken as the maximum, below it as 0.
  void EditRed(int value) { EditRgb(red, value); }
  void EditGreen(int value) { EditRgb(green, value); }
  void EditBlue(int value) { EditRgb(blue, value); }
  void EditHue(int value) { EditHsl(hue, value, 239); }
  void EditSaturation(int value) { EditHsl(saturation, value, 240); }
  void EditLuminance(int value) { EditHsl(luminance, value, 240); }
  void EditTransparency(int value);

  // A click or drag on the hue square or the luminance strip of that size.
  void PickOnSquare(int x, int y, int width, int height);
  void PickOnStrip(int y, int height);

  void SetColor(COLORREF colour, bool remember);
  // A solid colour (ramp null) or a ramp of twelve anchors.
  void SetColorOrRamp(COLORREF colour, int alpha, const AnchorInformation* ramp);

  // The legal-colour test of a colour with a transparency; on Yes corrects the dialog's colour (solid
  // mode) or the anchor in slot (ramp mode).
  int CheckLegalColor(int r, int g, int b, int transp, int slot);

  // Palette commands.
  void SelectPaletteEntry(int n, bool switchToSolid);
  void SelectEntryIfValid(int n);
  bool StepPage(int delta);
  bool StepEntry(int delta);
  // False when the legal prompt stopped it.
  bool AddToPalette();
  // Tests the present anchors one by one (correcting on Yes) and gives the ramp as an entry, verified
  // when no hot anchor was kept as it was; false when the prompt was cancelled or failed.
  bool TestRamp(ColorPaletteEntry& out);
  void ResetPalette(const std::function<void(int page, int entry)>& changed = {});

  // The ramp editor.
  void UpdateDrawingCase();
  // Creates the pair of slots first and AnchorBuddy(first) (first 1, 2, 4 or 5); the buddy takes
  // 1 - position. False for a slot that starts no pair.
  bool AddPair(int first, float position, COLORREF colour, int alpha, bool tie, COLORREF buddyColour, int buddyAlpha,
               bool buddyTie);
  bool AddRowPairA(float p, COLORREF c, int a, bool t, COLORREF bc, int ba, bool bt) { return AddPair(1, p, c, a, t, bc, ba, bt); }
  bool AddRowPairB(float p, COLORREF c, int a, bool t, COLORREF bc, int ba, bool bt) { return AddPair(2, p, c, a, t, bc, ba, bt); }
  bool AddColumnPairA(float p, COLORREF c, int a, bool t, COLORREF bc, int ba, bool bt) { return AddPair(4, p, c, a, t, bc, ba, bt); }
  bool AddColumnPairB(float p, COLORREF c, int a, bool t, COLORREF bc, int ba, bool bt) { return AddPair(5, p, c, a, t, bc, ba, bt); }
  // A right click on a band at fraction p (0..1 along the preview); returns the slot added or -1.
  int AddPairOnBand(RampBand band, float p);
  // Removes nMenuAnchor and its buddy (never a corner).
  bool RemoveAnchorPair();
  // Toggles the tie of nMenuAnchor and its buddy; the buddy takes the anchor's colour and alpha.
  void ToggleTie();
  // Drags an edge anchor to a position; its buddy takes 1 - position.
  void MoveEdgeAnchor(int slot, float position);
  // A click on an anchor: it becomes current and the dialog takes its colour and transparency.
  void SelectAnchor(int slot);
  // The process-wide anchor colour and ramp clipboards.
  void CopyAnchorColor();
  void PasteAnchorColor();
  void CopyRamp();
  // Into the page's current entry, unverified, then loaded; false without palettes or a copy.
  bool PasteRamp();

  int nMenuAnchor = 0;
  RampGrid Grid() const;

  int CurrentPage() const;
  PaletteStore* Palettes() const { return m_palettes; }

private:
  void EditRgb(int& field, int value);
  void EditHsl(int& field, int value, int maximum);
  void ColourChanged(bool clearVerified);
  void ColourCurrentAnchor(COLORREF colour, int alpha);
  void ClearWorkingVerified();
  void InitCorners();

  PaletteStore* m_palettes = nullptr;
};

}  // namespace kesto
