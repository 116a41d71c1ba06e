/*
 * Holds the colour and the ramp a colour picker edits, and moves them to and from palette pages.
 * The colour is kept as RGB and HSL at once: an edit of one is converted to the other before
 * ColourChanged hands it on, in ramp mode to the current anchor as well. The ramp has twelve slots
 * around a rectangle, where corners are fixed and edge slots come in pairs that form rows and
 * columns. New palette entries pass the hot colour test first. RampGridOf turns the anchors into
 * grid points with colours.
 */
#include "properties/ColorDlg.h"

#include <algorithm>
#include <cmath>

#include "outside/velmar2dcg/CALColorGradient.h"
#include "platform/Prompt.h"
#include "properties/ColorModel.h"
#include "properties/PaletteStore.h"

namespace kesto {

namespace {

// Slots are numbered around the edge, starting at the top left and going down: 0 top left, 1 and 2
// left, 3 bottom left, 4 and 5 bottom, 6 bottom right, 7 and 8 right, 9 top right, 10 and 11 top.
// Corners are thus the multiples of 3.
constexpr int kCorners[4] = {0, 3, 6, 9};
// Each pair holds the two ends of one line across the ramp: 1-8 and 2-7 are rows, 4-11 and 5-10
// columns.
constexpr int kPairs[4][2] = {{1, 8}, {2, 7}, {4, 11}, {5, 10}};

}  // namespace

// The mapping is its own inverse, and corners have partners too: 0 with 9 and 3 with 6. A slot out
// of range gives -1, which has to be tested before indexing.
int AnchorBuddy(int slot) {
  static constexpr int kBuddies[kAnchorCount] = {9, 8, 7, 6, 11, 10, 3, 2, 1, 0, 5, 4};
  return slot >= 0 && slot < kAnchorCount ? kBuddies[slot] : -1;
}

// Positions outside the square count as its nearest edge. With a width of 120, x = 60 gives 60 *
// 239 / 119 = 120 and x = 119 gives 239. A width of 1 or less gives 0 and avoids dividing by zero.
int QuadHueAt(int x, int width) { return width > 1 ? std::clamp(x, 0, width - 1) * 239 / (width - 1) : 0; }

// Runs downwards from 240 to 0: with a height of 121, y = 0 gives 240, y = 60 gives 120 and y =
// 120 gives 0.
int QuadSaturationAt(int y, int height) {
  return height > 1 ? (height - std::clamp(y, 0, height - 1) - 1) * 240 / (height - 1) : 0;
}

int StripLuminanceAt(int y, int height) { return QuadSaturationAt(y, height); }

std::vector<uint8_t> HueSquarePicture(int width, int height) {
  // Three bytes a pixel, red first, with no padding between rows; a width or height of zero or
  // less gives an empty picture.
  std::vector<uint8_t> pixels(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int r, g, b;
      // Luminance is fixed at 120, so the picture stays the same whatever is picked on the strip.
      HSLtoRGB(QuadHueAt(x, width), QuadSaturationAt(y, height), 120, r, g, b);
      uint8_t* p = &pixels[(size_t(y) * width + x) * 3];
      p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b);
    }
  return pixels;
}

CColorDlg::CColorDlg() : bModal(true) {
  InitCorners();
}

CColorDlg::CColorDlg(PaletteStore* palettes, int r, int g, int b, int alpha) : m_palettes(palettes) {
  // A value out of range becomes 255, not the nearest limit: -1 gives 255 just as 300 does.
  auto component = [](int v) { return v < 0 || v > 255 ? 255 : v; };
  red = component(r), green = component(g), blue = component(b);
  transparency = TransparencyFromAlpha(std::clamp(alpha, 0, 255));
  RGBtoHSL(red, green, blue, hue, saturation, luminance);
  InitCorners();
  if (m_palettes) m_palettes->SetCurrentPage(0);
}

void CColorDlg::InitCorners() {
  anchors.Clear();
  for (int slot : kCorners) {
    Anchor& a = anchors.m_Anchors[slot];
    a.m_Enabled = 1;
    a.m_Alpha = 255;
    // Top corners (0 and 9) near white, bottom corners black.
    a.m_Color = slot == 0 || slot == 9 ? RGB(254, 254, 254) : RGB(0, 0, 0);
  }
}

int CColorDlg::CurrentPage() const { return m_palettes ? m_palettes->CurrentPage() : 0; }

// The field has to be red, green or blue itself, because the conversion reads the members and
// needs the new value in place.
void CColorDlg::EditRgb(int& field, int value) {
  field = std::clamp(value, 0, 255);
  RGBtoHSL(red, green, blue, hue, saturation, luminance);
  ColourChanged(true);
}

// The field is likewise hue, saturation or luminance itself, and the caller supplies its upper
// limit.
void CColorDlg::EditHsl(int& field, int value, int maximum) {
  field = std::clamp(value, 0, maximum);
  HSLtoRGB(hue, saturation, luminance, red, green, blue);
  ColourChanged(true);
}

void CColorDlg::EditTransparency(int value) {
  transparency = std::clamp(value, 0, 100);
  if (bSolidMode) return;
  // A transparency of 50 gives 127.5, truncated to 127, and so an alpha of 128.
  const int alpha = 255 - static_cast<int>(transparency * 255 * 0.01);
  Anchor& a = anchors.m_Anchors[nAnchor];
  a.m_Alpha = alpha;
  const int buddy = BuddyAnchor(nAnchor);
  // m_Flag ties an anchor to its buddy, so both ends take the same alpha.
  if (a.m_Flag && buddy >= 0) anchors.m_Anchors[buddy].m_Alpha = alpha;
  ClearWorkingVerified();
}

// The square sets hue and saturation, the strip luminance alone, so each keeps what was picked on
// the other.
void CColorDlg::PickOnSquare(int x, int y, int width, int height) {
  hue = QuadHueAt(x, width);
  saturation = QuadSaturationAt(y, height);
  HSLtoRGB(hue, saturation, luminance, red, green, blue);
  ColourChanged(true);
}

void CColorDlg::PickOnStrip(int y, int height) {
  luminance = StripLuminanceAt(y, height);
  HSLtoRGB(hue, saturation, luminance, red, green, blue);
  ColourChanged(true);
}

// The anchor is written before the callbacks run, so they find the ramp already changed. It keeps
// its own alpha, and in solid mode the anchors are left alone.
void CColorDlg::ColourChanged(bool clearVerified) {
  if (!bSolidMode) {
    ColourCurrentAnchor(Color(), anchors.m_Anchors[nAnchor].m_Alpha);
    if (clearVerified) ClearWorkingVerified();
  }
  if (onColorChanged) onColorChanged();
  if (onPreview) onPreview();
}

void CColorDlg::ColourCurrentAnchor(COLORREF colour, int alpha) {
  Anchor& a = anchors.m_Anchors[nAnchor];
  a.m_Color = colour;
  a.m_Alpha = alpha;
  const int buddy = BuddyAnchor(nAnchor);
  if (a.m_Flag && buddy >= 0) {
    anchors.m_Anchors[buddy].m_Color = colour;
    anchors.m_Anchors[buddy].m_Alpha = alpha;
  }
}

// An edit outdates any earlier check of the working entry's colours, so its verified mark is taken
// away.
void CColorDlg::ClearWorkingVerified() {
  if (!m_palettes) return;
  ColorPaletteEntry working;
  const int page = m_palettes->CurrentPage();
  if (!m_palettes->GetEntry(page, PaletteStore::kWorkingEntry, working)) return;
  working.verified = 0;
  m_palettes->SetEntry(page, PaletteStore::kWorkingEntry, working);
}

// Neither runs a callback nor changes the mode; callers do so once transparency and the rest are
// set as well.
void CColorDlg::SetColor(COLORREF colour, bool remember) {
  red = GetRValue(colour), green = GetGValue(colour), blue = GetBValue(colour);
  if (remember) savedColor = colour;
  RGBtoHSL(red, green, blue, hue, saturation, luminance);
}

void CColorDlg::SetColorOrRamp(COLORREF colour, int alpha, const AnchorInformation* ramp) {
  if (!ramp) {
    bSolidMode = true;
    SetColor(colour, false);
    transparency = TransparencyFromAlpha(std::clamp(alpha, 0, 255));
    if (onColorChanged) onColorChanged();
    return;
  }
  bSolidMode = false;
  for (int slot : kCorners) {
    // Corners take just colour and alpha; their enabled state, position and tie stay as they are.
    anchors.m_Anchors[slot].m_Color = ramp->m_Anchors[slot].m_Color;
    anchors.m_Anchors[slot].m_Alpha = ramp->m_Anchors[slot].m_Alpha;
  }
  for (const auto& pair : kPairs) {
    const Anchor& first = ramp->m_Anchors[pair[0]];
    const Anchor& second = ramp->m_Anchors[pair[1]];
    Anchor& a = anchors.m_Anchors[pair[0]];
    Anchor& b = anchors.m_Anchors[pair[1]];
    a = Anchor{};
    b = Anchor{};
    // A pair with one end missing is dropped whole: both slots stay cleared.
    if (!first.m_Enabled || !second.m_Enabled) continue;
    a = first;
    // The second position is derived from the first, not copied: 0.3 gives 0.7, which keeps both
    // ends on one line.
    b = Anchor{second.m_Color, second.m_Alpha, 1.f - first.m_Position, second.m_Flag, 1, {}};
  }
  nDrawCase = CCALColorGradient::DrawingCase(anchors);
  if (onColorChanged) onColorChanged();
}

int CColorDlg::CheckLegalColor(int r, int g, int b, int transp, int slot) {
  if (!bHotColorTest) return kLegalNothingToDo;
  // Transparency darkens the colour that is tested: at 50, a component of 200 is tested as 100.
  const double keep = 1.0 - transp * 0.01;
  const int sr = static_cast<int>(r * keep), sg = static_cast<int>(g * keep), sb = static_cast<int>(b * keep);
  // IsHotColor takes no standard, so the tables must be built for each one right before its test.
  BuildHotTables(VideoStandard::Ntsc);
  const bool hotNtsc = IsHotColor(sr, sg, sb);
  BuildHotTables(VideoStandard::Pal);
  const bool hotPal = IsHotColor(sr, sg, sb);
  if (!hotNtsc && !hotPal) return kLegalNothingToDo;
  const int answer = AskUser(kIllegalColorQuestion, "Color Select", MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDNO) return kLegalKeptAsIs;
  if (answer == IDCANCEL) return kLegalCancelled;
  if (answer != IDYES) return kLegalBoxFailed;
  // The PAL tables are the ones left over from the test, so the right ones are built again. A
  // colour that is hot in both standards is corrected for NTSC.
  BuildHotTables(hotNtsc ? VideoStandard::Ntsc : VideoStandard::Pal);
  // The correction starts from the full colour, not the darkened one, and its result is then made
  // opaque.
  const COLORREF fixed = CorrectHotColor(r, g, b);
  if (bSolidMode) {
    SetColor(fixed, false);
    transparency = 0;
  } else if (slot >= 0 && slot < kAnchorCount) {
    Anchor& a = anchors.m_Anchors[slot];
    a.m_Color = fixed;
    a.m_Alpha = 255;
    const int buddy = BuddyAnchor(slot);
    // A tied buddy gets the same correction, so TestRamp finds it already changed when it reaches
    // that slot.
    if (a.m_Flag && buddy >= 0) anchors.m_Anchors[buddy].m_Color = fixed, anchors.m_Anchors[buddy].m_Alpha = 255;
    RGBtoHSL(red, green, blue, hue, saturation, luminance);
  }
  if (onColorChanged) onColorChanged();
  return kLegalCorrected;
}

void CColorDlg::SelectPaletteEntry(int n, bool switchToSolid) {
  if (!m_palettes) return;
  const int page = m_palettes->CurrentPage();
  ColorPaletteEntry entry;
  if (!m_palettes->GetEntry(page, n, entry) || n >= PaletteStore::kEntries) return;
  m_palettes->SetCurrentEntry(page, n);
  // A ramp entry switches to ramp mode whatever switchToSolid says; the flag matters for solid
  // entries alone.
  if (!entry.bSolidColor) {
    SetColorOrRamp(entry.RGBcolor, entry.alpha, &entry.anchors);
    bRampFromPalette = true;
    return;
  }
  SetColor(entry.RGBcolor, false);
  transparency = TransparencyFromAlpha(entry.alpha);
  if (switchToSolid && !bSolidMode) bSolidMode = true;
  if (!bSolidMode) {
    // Still in ramp mode: the colour goes to the current anchor only.
    ColourCurrentAnchor(entry.RGBcolor, entry.alpha);
    bRampFromPalette = false;
    ClearWorkingVerified();
  }
  if (onColorChanged) onColorChanged();
}

// Passing false means a solid entry does not end ramp mode but colours the current anchor.
void CColorDlg::SelectEntryIfValid(int n) {
  if (n >= 0 && n < PaletteStore::kEntries) SelectPaletteEntry(n, false);
}

bool CColorDlg::StepPage(int delta) {
  if (!m_palettes || !m_palettes->StepPage(delta)) return false;
  // Pages 0 and 1 set the target; on other pages it stays as it was.
  if (m_palettes->CurrentPage() == 0) bFaceTarget = true;
  if (m_palettes->CurrentPage() == 1) bFaceTarget = false;
  return true;
}

bool CColorDlg::StepEntry(int delta) { return m_palettes && m_palettes->StepEntry(delta); }

bool CColorDlg::AddToPalette() {
  if (!m_palettes) return false;
  ColorPaletteEntry entry;
  if (bSolidMode) {
    // The check may replace colour and transparency, so the entry is filled afterwards and stores
    // the corrected values.
    const int result = CheckLegalColor(red, green, blue, transparency, nAnchor);
    if (result == kLegalCancelled || result == kLegalBoxFailed) return false;
    entry.bSolidColor = 1;
    entry.RGBcolor = Color();
    entry.alpha = Alpha();
    entry.verified = result == kLegalCorrected ? 1 : 0;
    bColorEdited = false;
  } else {
    if (!TestRamp(entry)) return false;
    bRampFromPalette = true;
  }
  m_palettes->Add(entry);
  return true;
}

bool CColorDlg::TestRamp(ColorPaletteEntry& out) {
  nDrawCase = CCALColorGradient::DrawingCase(anchors);
  bool allCorrected = true;
  // The user may be asked once for each enabled anchor. Corrections already made stay in the
  // anchors when a later question is cancelled, while the output entry is left untouched.
  for (int slot = 0; slot < kAnchorCount; ++slot) {
    const Anchor& a = anchors.m_Anchors[slot];
    if (!a.m_Enabled) continue;
    const int result = CheckLegalColor(GetRValue(a.m_Color), GetGValue(a.m_Color), GetBValue(a.m_Color),
                                       TransparencyFromAlpha(a.m_Alpha), slot);
    if (result == kLegalCancelled || result == kLegalBoxFailed) return false;
    // One anchor kept as it is leaves the whole ramp unverified.
    if (result == kLegalKeptAsIs) allCorrected = false;
  }
  out = ColorPaletteEntry{};
  out.bSolidColor = 0;
  // Copied after the loop, so that the corrections are included.
  out.anchors = anchors;
  out.DrawCase = nDrawCase;
  out.verified = allCorrected ? 1 : 0;
  return true;
}

void CColorDlg::ResetPalette(const std::function<void(int page, int entry)>& changed) {
  if (m_palettes) m_palettes->ResetDefaults(changed);
}

namespace {

// Starts with no present anchors and drawing case 0.
struct RampClipboard {
  AnchorInformation anchors;
  int drawCase = dcPlain;
};
// The static inside the function is one copy shared by all dialogs, so a ramp copied in one can be
// pasted in another.
RampClipboard& CopiedRamp() {
  static RampClipboard ramp;
  return ramp;
}
Anchor& CopiedAnchorColour() {
  static Anchor colour;
  return colour;
}

// Positions this close count as the same line: 0.300 and 0.305 do, 0.30 and 0.32 do not.
bool Near(float a, float b) { return std::abs(a - b) <= 0.01f; }

}  // namespace

void CColorDlg::UpdateDrawingCase() {
  nDrawCase = CCALColorGradient::DrawingCase(anchors);
  // In ramp mode the current palette entry receives the new drawing case too; its anchors are not
  // written here.
  if (bSolidMode || !m_palettes) return;
  const int page = m_palettes->CurrentPage();
  ColorPaletteEntry entry;
  if (!m_palettes->GetEntry(page, m_palettes->CurrentEntry(page), entry)) return;
  entry.DrawCase = nDrawCase;
  m_palettes->SetEntry(page, m_palettes->CurrentEntry(page), entry);
}

bool CColorDlg::AddPair(int first, float position, COLORREF colour, int alpha, bool tie, COLORREF buddyColour,
                        int buddyAlpha, bool buddyTie) {
  // A pair is named by its left or bottom slot, so the other slots are refused.
  if (first != 1 && first != 2 && first != 4 && first != 5) return false;
  const float p = std::clamp(position, 0.f, 1.f);
  anchors.m_Anchors[first] = Anchor{colour, std::clamp(alpha, 0, 255), p, BYTE(tie ? 1 : 0), 1, {}};
  // Positions run around the edge as the slot numbers do, the left side from the top and the right
  // side from the bottom. A row at 0.25 therefore has 0.25 on the left and 0.75 on the right.
  anchors.m_Anchors[AnchorBuddy(first)] =
      Anchor{buddyColour, std::clamp(buddyAlpha, 0, 255), 1.f - p, BYTE(buddyTie ? 1 : 0), 1, {}};
  UpdateDrawingCase();
  return true;
}

int CColorDlg::AddPairOnBand(RampBand band, float p) {
  if (bSolidMode) return -1;
  const Anchor* a = anchors.m_Anchors;
  // The two slots that start pairs on this band's side, and the band's own slots for pair A and B.
  const bool rows = band == RampBand::Left || band == RampBand::Right;
  const int pairA = rows ? 1 : 4, pairB = rows ? 2 : 5;
  const bool own = band == RampBand::Left || band == RampBand::Bottom;
  const int slotA = own ? pairA : AnchorBuddy(pairA), slotB = own ? pairB : AnchorBuddy(pairB);
  // On the right band, for example, p = 0.25 is compared as 0.75 with the positions of slots 8 and
  // 7.
  const float at = own ? p : 1.f - p;  // the position measured along this band's edge
  int first = -1;
  // Each direction has room for two lines, so a third is refused.
  if (a[slotA].m_Enabled && a[slotB].m_Enabled) return -1;
  if (own) {
    // With slot A at 0.3, a position of 0.305 is refused as the same line, while 0.6 starts pair
    // B.
    if (a[slotA].m_Enabled) first = Near(at, a[slotA].m_Position) ? -1 : pairB;
    else if (a[slotB].m_Enabled) first = Near(at, a[slotB].m_Position) ? -1 : pairA;
    else first = pairA;
  } else {
    // The far side's slots: B's buddy is checked first (7 for rows, 10 for columns).
    if (a[slotB].m_Enabled) first = Near(at, a[slotB].m_Position) ? -1 : pairA;
    else if (a[slotA].m_Enabled) first = Near(at, a[slotA].m_Position) ? -1 : pairB;
    else first = pairA;
  }
  if (first < 0) return -1;
  // The first slot's edge (left or bottom) measures from the top or left, as p does.
  AddPair(first, p, Color(), Alpha(), true, Color(), Alpha(), true);
  // The end on the band that was used becomes current, so the next colour edit goes there and,
  // through the tie, to the other end.
  nAnchor = own ? first : AnchorBuddy(first);
  return nAnchor;
}

bool CColorDlg::RemoveAnchorPair() {
  const int slot = nMenuAnchor, buddy = AnchorBuddy(slot);
  // The buddy test rejects slots out of range, the remainder test the corners, which have to stay.
  if (buddy < 0 || slot % 3 == 0) return false;
  anchors.m_Anchors[slot] = Anchor{};
  anchors.m_Anchors[buddy] = Anchor{};
  // The current anchor must not be a slot just emptied; 0 is a corner, which cannot be removed
  // here.
  if (nAnchor == slot || nAnchor == buddy) nAnchor = 0;
  UpdateDrawingCase();
  return true;
}

void CColorDlg::ToggleTie() {
  const int buddy = AnchorBuddy(nMenuAnchor);
  if (buddy < 0) return;
  Anchor& a = anchors.m_Anchors[nMenuAnchor];
  Anchor& b = anchors.m_Anchors[buddy];
  // The buddy takes this anchor's colour and alpha whichever way the tie changes, so freshly
  // untied ends still start out alike.
  a.m_Flag = a.m_Flag ? 0 : 1;
  b.m_Flag = b.m_Flag ? 0 : 1;
  b.m_Color = a.m_Color;
  b.m_Alpha = a.m_Alpha;
}

void CColorDlg::MoveEdgeAnchor(int slot, float position) {
  const int buddy = AnchorBuddy(slot);
  if (buddy < 0 || slot % 3 == 0 || !anchors.m_Anchors[slot].m_Enabled) return;
  const float p = std::clamp(position, 0.f, 1.f);
  anchors.m_Anchors[slot].m_Position = p;
  // Two rows or columns may pass each other, since RampGridOf orders them by position.
  anchors.m_Anchors[buddy].m_Position = 1.f - p;
}

void CColorDlg::SelectAnchor(int slot) {
  // An absent slot cannot become current, as later edits write to the current anchor.
  if (slot < 0 || slot >= kAnchorCount || !anchors.m_Anchors[slot].m_Enabled) return;
  nAnchor = slot;
  const Anchor& a = anchors.m_Anchors[slot];
  SetColor(a.m_Color, false);
  transparency = TransparencyFromAlpha(a.m_Alpha);
  if (onColorChanged) onColorChanged();
}

void CColorDlg::CopyAnchorColor() {
  if (nMenuAnchor < 0 || nMenuAnchor >= kAnchorCount) return;
  CopiedAnchorColour() = anchors.m_Anchors[nMenuAnchor];
}

void CColorDlg::PasteAnchorColor() {
  const Anchor& copied = CopiedAnchorColour();
  // Just colour and alpha are pasted, so the anchor keeps its place and tie. Copying takes the
  // menu's anchor, pasting goes to the current one.
  ColourCurrentAnchor(copied.m_Color, copied.m_Alpha);
  SetColor(copied.m_Color, false);
  transparency = TransparencyFromAlpha(copied.m_Alpha);
  if (onColorChanged) onColorChanged();
}

void CColorDlg::CopyRamp() {
  // In solid mode an earlier copied ramp is kept.
  if (bSolidMode) return;
  RampClipboard& ramp = CopiedRamp();
  ramp.anchors.Clear();
  for (int slot = 0; slot < kAnchorCount; ++slot) {
    const Anchor& a = anchors.m_Anchors[slot];
    if (a.m_Enabled) ramp.anchors.m_Anchors[slot] = Anchor{a.m_Color, a.m_Alpha, a.m_Position, a.m_Flag, 1, {}};
  }
  ramp.drawCase = nDrawCase;
}

bool CColorDlg::PasteRamp() {
  const RampClipboard& ramp = CopiedRamp();
  if (!m_palettes) return false;
  const int page = m_palettes->CurrentPage();
  const int entry = m_palettes->CurrentEntry(page);
  ColorPaletteEntry value;
  m_palettes->GetEntry(page, entry, value);
  value.bSolidColor = 0;
  value.DrawCase = ramp.drawCase;
  value.verified = 0;
  // Absent slots keep the entry's earlier values, only marked absent.
  for (int slot = 0; slot < kAnchorCount; ++slot) {
    const Anchor& copied = ramp.anchors.m_Anchors[slot];
    Anchor& a = value.anchors.m_Anchors[slot];
    if (copied.m_Enabled) a = copied;
    else a.m_Enabled = 0;
  }
  // Stored before SelectPaletteEntry, which reads the entry back from the palette; with
  // bSolidColor at 0 that call also enters ramp mode.
  m_palettes->SetEntry(page, entry, value);
  bColorEdited = false;
  bApplied = false;
  SelectPaletteEntry(entry, false);
  bRampFromPalette = true;
  return true;
}

RampGrid CColorDlg::Grid() const { return RampGridOf(anchors, nDrawCase); }

namespace {

// ch(a) + truncate(position(b) * (ch(buddy a) - ch(a))), per channel 0 red .. 3 alpha.
int RampChannel(const Anchor& a, int channel) {
  if (channel == 3) return a.m_Alpha;
  // COLORREF holds red in its lowest byte, so shifting by 0, 8 and 16 bits reaches red, green and
  // blue.
  return int((a.m_Color >> (8 * channel)) & 0xFF);
}

}  // namespace

// With 100 at a, 200 at its buddy and b at position 0.25 the result is 125; with 200 and 100 it is
// 175.
int Interpolate(const AnchorInformation& ramp, int a, int b, int channel) {
  const Anchor& from = ramp.m_Anchors[a];
  const Anchor& to = ramp.m_Anchors[AnchorBuddy(a)];
  return RampChannel(from, channel) +
         static_cast<int>(ramp.m_Anchors[b].m_Position * float(RampChannel(to, channel) - RampChannel(from, channel)));
}

RampGrid RampGridOf(const AnchorInformation& ramp, int drawingCase) {
  const Anchor* a = ramp.m_Anchors;
  // A shape with a single line may use either pair, so the second is taken when the first is not
  // enabled.
  auto pick = [&](int low, int high) { return a[low].m_Enabled ? low : high; };
  std::vector<int> rows, columns;  // top to bottom, left to right
  switch (drawingCase) {
    case dcVertical: columns = {pick(4, 5)}; break;
    case dcHorizontal: rows = {pick(1, 2)}; break;
    case dcVerticalSlant:
      columns = a[4].m_Position > a[5].m_Position ? std::vector<int>{5, 4} : std::vector<int>{4, 5};
      break;
    case dcHorizontalSlant:
      rows = a[1].m_Position > a[2].m_Position ? std::vector<int>{2, 1} : std::vector<int>{1, 2};
      break;
    case dcCross: rows = {pick(1, 2)}, columns = {pick(4, 5)}; break;
    case dcVerticalTwoRows:
    case dcTwoColumnsRow:
    case dcGrid: {
      const bool twoRows = drawingCase != dcTwoColumnsRow, twoColumns = drawingCase != dcVerticalTwoRows;
      // Lines are sorted so that the coordinates stay in order. With slot 1 at 0.7 and slot 2 at
      // 0.2 the rows are {2, 1} and ys becomes 1, 0.6, -0.4, -1.
      if (twoRows) rows = a[1].m_Position >= a[2].m_Position ? std::vector<int>{2, 1} : std::vector<int>{1, 2};
      else rows = {pick(1, 2)};
      if (twoColumns) columns = a[4].m_Position >= a[5].m_Position ? std::vector<int>{5, 4} : std::vector<int>{4, 5};
      else columns = {pick(4, 5)};
      break;
    }
    default: break;
  }
  RampGrid grid;
  // Coordinates span -1 to 1 with y pointing up, so a row at 0.25 lies at y = 0.5 and a column at
  // 0.25 at x = -0.5.
  grid.ys.push_back(1.f);
  for (int r : rows) grid.ys.push_back(1.f - 2.f * a[r].m_Position);
  grid.ys.push_back(-1.f);
  grid.xs.push_back(-1.f);
  for (int k : columns) grid.xs.push_back(2.f * a[k].m_Position - 1.f);
  grid.xs.push_back(1.f);
  const size_t nRows = grid.ys.size(), nColumns = grid.xs.size();
  grid.colours.assign(nRows * nColumns, {});
  auto slotColour = [&](int slot) {
    return std::array<int, 4>{RampChannel(a[slot], 0), RampChannel(a[slot], 1), RampChannel(a[slot], 2), a[slot].m_Alpha};
  };
  for (size_t i = 0; i < nRows; ++i)
    for (size_t j = 0; j < nColumns; ++j) {
      const bool top = i == 0, bottom = i == nRows - 1, left = j == 0, right = j == nColumns - 1;
      std::array<int, 4>& c = grid.colours[i * nColumns + j];
      if (top && left) c = slotColour(0);
      else if (bottom && left) c = slotColour(3);
      else if (bottom && right) c = slotColour(6);
      else if (top && right) c = slotColour(9);
      else if (left) c = slotColour(rows[i - 1]);
      else if (right) c = slotColour(AnchorBuddy(rows[i - 1]));
      else if (bottom) c = slotColour(columns[j - 1]);
      else if (top) c = slotColour(AnchorBuddy(columns[j - 1]));
      else {
        const int r = rows[i - 1], k = columns[j - 1];
        for (int ch = 0; ch < 4; ++ch) {
          // An inner crossing averages one value from the row's pair and one from the column's, in
          // whole numbers. Colour channels are cut to a byte, alpha is not.
          const int mean = (Interpolate(ramp, r, k, ch) + Interpolate(ramp, k, r, ch)) / 2;
          c[size_t(ch)] = ch == 3 ? mean : (mean & 0xFF);
        }
      }
    }
  return grid;
}

}  // namespace kesto
