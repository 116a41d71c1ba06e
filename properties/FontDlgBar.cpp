/*
 * Holds the state behind the font bar and keeps it in step with the palette store, the colour
 * dialog and the active scene document. Create fills the swatch lists from the store. After that,
 * choices made on the bar or in the colour dialog update the state and pass through
 * ApplyFontChoice, which sends the document's views a hint. The setters of the IFontBar interface
 * change state or palette entries without a hint, and ExchangeToControls then matches the
 * selections to the colours. Swatch items are numbered one higher than palette entries, because
 * item 0 is the current colour.
 */
#include "properties/FontDlgBar.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "document/TimelineDoc.h"
#include "outside/velmar2dcg/CALColorGradient.h"
#include "properties/ColorDlg.h"
#include "properties/FontCatalog.h"
#include "properties/PaletteStore.h"
#include "platform/FontFamilies.h"
#include "platform/LastError.h"

namespace kesto {
namespace {

// Not owned: the registered bar must outlive its use here or clear the pointer through its
// destructor.
CFontDlgBar* g_bar = nullptr;

constexpr uint32_t kHintFont = 9;
constexpr uint32_t kHintColour = 12;

bool SameNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Disabled anchors are compared by their switch alone, so leftover colours or positions in them do
// not make two ramps differ.
bool SameRamp(const AnchorInformation& a, const AnchorInformation& b) {
  for (int i = 0; i < kAnchorCount; ++i) {
    const Anchor &x = a.m_Anchors[i], &y = b.m_Anchors[i];
    if (x.m_Enabled != y.m_Enabled) return false;
    if (!x.m_Enabled) continue;
    if (x.m_Color != y.m_Color || x.m_Alpha != y.m_Alpha || x.m_Position != y.m_Position || x.m_Flag != y.m_Flag)
      return false;
  }
  return true;
}

}  // namespace

CFontDlgBar* GetFontDlgBar() { return g_bar; }
void SetFontDlgBar(CFontDlgBar* bar) { g_bar = bar; }

std::vector<std::string> IFontDlgBarHost::TrueTypeFamilies() { return fonts::TrueTypeFamilies(); }
int IFontDlgBarHost::MeasureSpaceWidth(const LOGFONTA& font) { return fonts::SpaceWidth(font); }

// A colour from 0 to 0xFFFFFF cannot match the negative markers of ramp items and of the last
// item, so searching for one finds colour data only.
int SwatchList::Find(int32_t value, int start) const {
  for (int i = std::max(start, 0); i < Count(); ++i)
    if (data[size_t(i)] == value) return i;
  return -1;
}

const std::array<COLORREF, 16>& CFontDlgBar::DefaultColors() {
  static const std::array<COLORREF, 16> colours = {
      RGB(0, 0, 0),       RGB(255, 255, 255), RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0), RGB(0, 0, 128),
      RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0),
      RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255)};
  return colours;
}

CFontDlgBar::CFontDlgBar(PaletteStore& palettes, CColorDlg* colorDialog, IFontDlgBarHost& host)
    : m_palettes(palettes), m_colorDialog(colorDialog), m_host(host) {}

CFontDlgBar::~CFontDlgBar() {
  // Another bar may have been registered since, and its pointer must stay.
  if (g_bar == this) g_bar = nullptr;
}

void CFontDlgBar::Create() {
  m_faces = m_host.TrueTypeFamilies();
  // Palettes from the settings; a first run writes them, so their keys exist from now on.
  const bool stored = ReadAllPalettes(true);
  // Index 19 rebuilds both lists, whatever the first argument says.
  UpdatePaletteCombos(0, 19, true, false);
  if (!stored) ReadAllPalettes(false);
  // The rebuild left nothing selected and put the current colour in item 0, so a search from 0
  // selects that item.
  m_face.selected = std::max(0, m_face.Find(int32_t(FaceColor), 0));
  m_edge.selected = std::max(0, m_edge.Find(int32_t(EdgeColor), 0));
  m_sizes.clear();
  for (int size = 10; size <= 995; size += 5) m_sizes.push_back(std::to_string(size));
  // Set last: until then SelectSwatchItem refuses calls and OnDestroy writes nothing.
  m_created = true;
}

void CFontDlgBar::OnDestroy() {
  // Keeps a bar that was never created from writing palettes, and makes a second call harmless.
  // The destructor does not write them, so this must be called before it.
  if (!m_created) return;
  ReadAllPalettes(false);
  m_created = false;
}

// ---- palettes ----

bool CFontDlgBar::ReadPalettes(int which, bool read) {
  if (which < 0 || which >= PaletteStore::kPages) return false;
  if (read) return m_palettes.LoadPageFromSettings(which);
  // ERROR_SUCCESS is zero, so the status has to be compared rather than converted to bool.
  return m_palettes.SavePageToSettings(which) == LONG(ERROR_SUCCESS);
}

bool CFontDlgBar::ReadAllPalettes(bool read) {
  bool result = false;
  // A page that fails does not stop the following ones, but the answer reflects the last page
  // alone.
  for (int page = 0; page < PaletteStore::kPages; ++page) result = ReadPalettes(page, read);
  return result;
}

// Rebuilds one list as current colour, palette entries, then the "more colours" item. The
// selection is left at -1, so a caller that needs one must set it afterwards.
void CFontDlgBar::FillBox(int which, bool defaults) {
  SwatchList& box = Swatches(which);
  box.Clear();
  box.Add(int32_t(which == 0 ? FaceColor : EdgeColor), true);
  const bool stored = m_palettes.LoadPageFromSettings(which);
  for (int entry = 0; entry < PaletteStore::kEntries; ++entry) {
    ColorPaletteEntry e;
    if (!stored) {
      // Nothing stored: the store's colours (or, on a reload, the default ones).
      if (defaults) {
        // The default entry supplies the remaining fields, such as the ramp, before its colour and
        // solid switch are replaced.
        e = PaletteStore::DefaultEntry(which, entry);
        e.bSolidColor = 1;
        e.RGBcolor = DefaultColors()[size_t(entry)];
        m_palettes.SetEntry(which, entry, e);
      } else {
        m_palettes.GetEntry(which, entry, e);
      }
    } else {
      m_palettes.GetEntry(which, entry, e);
    }
    // The mask drops the top byte, which keeps a colour from looking like the negative markers
    // -100 and -1.
    if (e.bSolidColor) box.Add(int32_t(e.RGBcolor & 0xFFFFFF), true);
    else box.Add(kSwatchRampData, false);
  }
  box.Add(kSwatchMoreData, false);
  auto& cache = which == 0 ? FacePaletteColors : EdgePaletteColors;
  // Cache slot 0 comes from item 1. A ramp entry leaves its marker -100 here, as 0xFFFFFF9C, so
  // callers wanting real colours should use GetPaletteColors.
  for (int i = 0; i < 16; ++i) cache[size_t(i)] = COLORREF(box.data[size_t(i + 1)]);
}

// Index -1 does nothing, 19 or more refills both lists, and an entry item from 1 to 16 is
// refreshed alone and becomes the current choice if it is solid.
void CFontDlgBar::UpdatePaletteCombos(int which, int index, bool solid, bool notify) {
  if (index == -1) return;
  if (index >= 19) {
    FillBox(0, false);
    FillBox(1, false);
    Notify();
    return;
  }
  if (which != 0 && which != 1) return;
  SwatchList& box = Swatches(which);
  // With 18 items this accepts 1 to 16, leaving out the current colour and the last item, which
  // have no palette entry in this numbering.
  if (index < 1 || index >= box.Count() - 1) return;
  if (solid) {
    ColorPaletteEntry e;
    if (!m_palettes.GetEntry(which, index - 1, e)) return;
    const COLORREF colour = e.RGBcolor & 0xFFFFFF;
    (which == 0 ? FaceColor : EdgeColor) = colour;
    box.data[size_t(index)] = int32_t(colour);
    box.solid[size_t(index)] = true;
    (which == 0 ? FacePaletteColors : EdgePaletteColors)[size_t(index - 1)] = colour;
    Notify();
    // A solid colour travels in the pointer value itself; the receiver must not dereference it.
    if (notify) ApplyFontChoice(0, which == 0 ? 1 : 2, reinterpret_cast<void*>(uintptr_t(colour)));
  } else {
    box.data[size_t(index)] = kSwatchRampData;
    box.solid[size_t(index)] = false;
    ++m_swatchResets;
    Notify();
    if (notify) {
      // A ramp hint carries an address instead of a value. Using a member keeps that address valid
      // after this method returns, though the next ramp choice overwrites the number.
      m_entryValue = index - 1;
      ApplyFontChoice(0, which == 0 ? 5 : 6, &m_entryValue);
    }
  }
}

// Unlike the refill in UpdatePaletteCombos, this puts the default colours into the store for a
// page that has no stored settings.
void CFontDlgBar::ReloadPaletteCombos() {
  FillBox(0, true);
  FillBox(1, true);
  Notify();
}

bool CFontDlgBar::SavePalette(const std::filesystem::path& file) {
  return m_palettes.SavePaletteFile(file) == LONG(ERROR_SUCCESS);
}

bool CFontDlgBar::RecallPalette(const std::filesystem::path& file) {
  // Only the "Palettes" keys of the file are taken; the answer is the import's real result.
  const RegImportResult result = m_palettes.LoadPaletteFile(file);
  // A failed import leaves the lists and their selections as they were.
  if (!result.Ok()) return false;
  UpdatePaletteCombos(0, 19, true, false);
  return true;
}

// Gives sixteen plain colours for callers that cannot show ramps: a ramp item, or an item missing
// because the lists are still empty, is replaced by the default colour of the same position.
std::array<COLORREF, 16> CFontDlgBar::GetPaletteColors(int which) const {
  std::array<COLORREF, 16> out = which == 0 ? FacePaletteColors : EdgePaletteColors;
  const SwatchList& box = Swatches(which);
  for (int i = 0; i < 16; ++i) {
    const int item = i + 1;
    if (item >= box.Count()) {
      out[size_t(i)] = DefaultColors()[size_t(i)];
      continue;
    }
    if (box.solid[size_t(item)]) {
      if (box.data[size_t(item)] != -1) out[size_t(i)] = COLORREF(box.data[size_t(item)]);
    } else {
      out[size_t(i)] = DefaultColors()[size_t(i)];
    }
  }
  return out;
}

void CFontDlgBar::ResetPaletteSwatches() {
  for (int page = 0; page < PaletteStore::kPages; ++page)
    for (int entry = 0; entry < PaletteStore::kEntries; ++entry) m_palettes.ResetRampPicture(page, entry);
  ++m_swatchResets;
  if (CTimelineDoc* doc = m_host.GetActiveSceneDoc()) {
    const EFFPAR& e = doc->GetStyleEffects();
    CCALColorGradient& store = CCALColorGradient::Palette();
    // In the texture and ramp switches index 0 is the face and edge n sits at n + 1, whereas the
    // edge ramps themselves start at 0.
    if (e.m_HasTexture[0] && e.m_HasRamp[0]) store.SearchAndResetDib(e.m_FaceRamp, e.m_FaceDrawingCase, 0);
    // The clamp bounds the array indexes: a count of 2 reads switches 1 and 2, and a count above 6
    // stops at switch 6.
    for (int edge = 0; edge < std::clamp(e.m_NumEdges, 0, 6); ++edge)
      if (e.m_HasTexture[edge + 1] && e.m_HasRamp[edge + 1])
        store.SearchAndResetDib(e.m_EdgeRamp[edge], e.m_EdgeDrawingCase[edge], 1);
  }
  Notify();
}

bool CFontDlgBar::RampOf(int which, int item, AnchorInformation& anchors, int& drawingCase) const {
  if (item < 1 || item > 17 || (which != 0 && which != 1)) return false;
  ColorPaletteEntry e;
  // The outputs are written only after this check, so on false the caller's values are unchanged.
  if (!m_palettes.GetEntry(which, item - 1, e) || e.bSolidColor) return false;
  anchors = e.anchors;
  drawingCase = e.DrawCase;
  return true;
}

// ---- the colour dialog ----

void CFontDlgBar::OpenColorDialog(bool edge, int rampMode, bool selectCurrent) {
  if (!m_host.GetActiveSceneDoc() || !m_colorDialog) return;
  CColorDlg& dlg = *m_colorDialog;
  dlg.onOwnerButtonOk = nullptr;  // the style's colours, no longer a fill button's background
  dlg.bFaceTarget = !edge;
  dlg.bSolidMode = rampMode != 0;
  dlg.bStandalone = false;  // linked to the style's face or edge
  // An edge edits the palette of the style's selected edge: palettes 2 to 6 are those of edges 2 to 6.
  const int32_t selected = m_host.GetActiveSceneDoc()->GetStyleComponent();
  // A selected component of 3 edits page 3; the face (0) or a number beyond the pages falls back
  // to page 1.
  const int edgePage = selected >= 1 && selected < PaletteStore::kPages ? selected : 1;
  if (rampMode == 0) {
    m_palettes.SetCurrentPage(edge ? edgePage : 0);
  } else if (!edge) {
    m_palettes.SetCurrentPage(0);
    if (selectCurrent && FaceEntry >= 0 && FaceEntry <= 15) dlg.SelectEntryIfValid(FaceEntry);
  } else {
    // EdgeEntry numbers the entries of page 1, which the edge list shows, so that page is current
    // while the entry is selected. The page of the style's selected edge takes over afterwards.
    m_palettes.SetCurrentPage(1);
    if (selectCurrent && EdgeEntry >= 0 && EdgeEntry <= 15) dlg.SelectEntryIfValid(EdgeEntry);
    m_palettes.SetCurrentPage(edgePage);
  }
  // Shown last, when target, mode and page are already set.
  m_host.ShowColorDialog();
}

void CFontDlgBar::SelectPaletteEntry(int group, int kind, int entry) {
  (void)group;
  // Kinds 1 and 2 are a solid colour for face and edge; 5 and 6 are a ramp for face and edge. The
  // same numbers become the item in the hint.
  if (kind == 1 || kind == 2) {
    const int which = kind - 1;
    SwatchList& box = Swatches(which);
    if (entry < 0 || entry + 1 >= box.Count()) return;
    box.solid[size_t(entry + 1)] = true;
    box.selected = entry + 1;
    ColorPaletteEntry e;
    if (m_palettes.GetEntry(which, entry, e)) {
      (which == 0 ? FaceColor : EdgeColor) = e.RGBcolor & 0xFFFFFF;
      ApplyFontChoice(0, kind, reinterpret_cast<void*>(uintptr_t(e.RGBcolor & 0xFFFFFF)));
    }
    Notify();
  } else if (kind == 5 || kind == 6) {
    const int which = kind - 5;
    SwatchList& box = Swatches(which);
    // Entry 16 is the working entry, which has no swatch among the sixteen, so it is shown through
    // the last item.
    if (entry == 16) {
      SelectCustomEntry(group, kind, intptr_t(entry));
      return;
    }
    if (entry < 0 || entry + 1 >= box.Count()) return;
    box.solid[size_t(entry + 1)] = false;
    box.selected = entry + 1;
    m_entryValue = entry;
    ApplyFontChoice(0, kind, &m_entryValue);
    Notify();
  }
}

void CFontDlgBar::SelectCustomEntry(int group, int kind, intptr_t value) {
  (void)group;
  // For a solid kind the value is a colour and goes into item 0; for a ramp kind it is an entry
  // number and the last item is selected.
  if (kind == 1 || kind == 2) {
    SwatchList& box = Swatches(kind - 1);
    if (box.Count() == 0) return;
    box.solid[0] = true;
    box.selected = 0;
    box.data[0] = int32_t(value & 0xFFFFFF);
    (kind == 1 ? FaceColor : EdgeColor) = COLORREF(value & 0xFFFFFF);
    ApplyFontChoice(0, kind, reinterpret_cast<void*>(value));
  } else if (kind == 5 || kind == 6) {
    SwatchList& box = Swatches(kind - 5);
    if (box.Count() == 0) return;
    box.solid.back() = false;
    box.selected = box.Count() - 1;
    m_entryValue = int(value);
    ApplyFontChoice(0, kind, &m_entryValue);
  } else {
    // An unknown kind changes nothing, so no refresh is requested either.
    return;
  }
  Notify();
}

// Moves the selection without sending a hint, so it can mirror a style without changing it.
void CFontDlgBar::SelectSwatchItem(int which, int item, bool ramp) {
  if (!m_created || (which != 0 && which != 1)) return;
  SwatchList& box = Swatches(which);
  if (item < 0 || item >= box.Count()) return;
  box.solid[size_t(item)] = !ramp;
  box.selected = item;
  (which == 0 ? FaceEntry : EdgeEntry) = item - 1;
  Notify();
}

// ---- the operator ----

void CFontDlgBar::OnSwatchSelected(int which, int item) {
  SwatchList& box = Swatches(which);
  // Item 0 already is the current colour, so picking it applies nothing.
  if (item <= 0 || item >= box.Count()) return;
  m_palettes.SetCurrentPage(which);
  if (m_colorDialog) m_colorDialog->bFaceTarget = which == 0;
  // The lists are the face's and the first edge's: the style's selected component follows.
  if (CTimelineDoc* doc = m_host.GetActiveSceneDoc()) doc->SetStyleComponent(which);
  box.selected = item;
  // Returning before FaceEntry or EdgeEntry is updated lets the dialog open on the entry chosen
  // earlier. The style component has to be set by now, since OpenColorDialog reads it to find the
  // edge page.
  if (item == box.Count() - 1) {
    OpenColorDialog(which != 0, 1, true);
    return;
  }
  (which == 0 ? FaceEntry : EdgeEntry) = item - 1;
  if (box.solid[size_t(item)]) {
    const COLORREF colour = COLORREF(box.data[size_t(item)]) & 0xFFFFFF;
    (which == 0 ? FaceColor : EdgeColor) = colour;
    ApplyFontChoice(0, which == 0 ? 1 : 2, reinterpret_cast<void*>(uintptr_t(colour)));
  } else {
    // A refused ramp still stays selected in the list; just the hint is withheld.
    const bool canApply =
        which == 0 ? !m_host.IsCurrentElement3DCharacter() : (m_host.HasCanvasView() && !m_host.IsCurrentElement3DCharacter());
    if (canApply) {
      m_entryValue = item - 1;
      ApplyFontChoice(0, which == 0 ? 5 : 6, &m_entryValue);
    }
  }
  Notify();
}

void CFontDlgBar::OnFaceSelected(const std::string& face) {
  FaceName = face;
  // Points into FaceName, so the text is valid until that member is next changed.
  ApplyFontChoice(1, 1, const_cast<char*>(FaceName.c_str()));
}

void CFontDlgBar::OnSizeSelected(const std::string& text) {
  // atoi stops at the first character that is not part of the number: "50%" gives 50, and text
  // without a leading number gives 0.
  FontSize = std::atoi(text.c_str());
  ApplyFontChoice(1, 2, reinterpret_cast<void*>(intptr_t(FontSize)));
}

void CFontDlgBar::OnSizeFocusLost(const std::string& text) {
  // FilterKey sets this switch, so merely passing through the box does not apply the size again.
  if (!SizeTyped) return;
  FontSize = std::atoi(text.c_str());
  // Cleared before ApplyFontChoice, which ends by moving the focus, so that another focus loss
  // finds nothing to apply.
  SizeTyped = false;
  ApplyFontChoice(1, 2, reinterpret_cast<void*>(intptr_t(FontSize)));
}

void CFontDlgBar::ToggleBold() {
  Bold = !Bold;
  Notify();
  ApplyFontChoice(1, 3, reinterpret_cast<void*>(intptr_t(Bold ? 1 : 0)));
}

void CFontDlgBar::ToggleItalic() {
  Italic = !Italic;
  Notify();
  ApplyFontChoice(1, 4, reinterpret_cast<void*>(intptr_t(Italic ? 1 : 0)));
}

void CFontDlgBar::ToggleUnderline() {
  Underline = !Underline;
  Notify();
  ApplyFontChoice(1, 5, reinterpret_cast<void*>(intptr_t(Underline ? 1 : 0)));
}

void CFontDlgBar::OnSystemFontsChanged() {
  m_faces = m_host.TrueTypeFamilies();
  const std::string standIn = InstalledFontFamily(FaceName);
  const bool present = std::any_of(m_faces.begin(), m_faces.end(), [&](const std::string& f) {
    return SameNoCase(f, FaceName) || (!standIn.empty() && SameNoCase(f, standIn));
  });
  if (!present) ExchangeToControls();
  else Notify();
}

void CFontDlgBar::ExchangeToControls() {
  for (int which = 0; which < 2; ++which) {
    SwatchList& box = Swatches(which);
    if (box.selected < 0 || box.Count() == 0) continue;
    int& entry = which == 0 ? FaceEntry : EdgeEntry;
    const COLORREF colour = which == 0 ? FaceColor : EdgeColor;
    entry = box.selected - 1;
    if (box.solid[size_t(box.selected)]) {
      // Starts at 1 because item 0 may hold the same colour and would hide the palette entry.
      // White found at item 2, for example, selects entry 1.
      const int found = box.Find(int32_t(colour), 1);
      if (found > 0 && found < box.Count() - 1) {
        box.selected = found;
        entry = found - 1;
      } else {
        box.selected = 0;
      }
      // Item 0 takes the current colour even when a palette item was selected for it.
      box.data[0] = int32_t(colour);
      box.solid[0] = true;
    } else {
      ++m_swatchResets;  // the ramp swatch of that item is built again
    }
  }
  if (FontSize > 0) {
    const std::string text = std::to_string(FontSize);
    // An unlisted size such as 52 goes to the front and stays there, so a repeated exchange does
    // not add it twice.
    if (std::find(m_sizes.begin(), m_sizes.end(), text) == m_sizes.end()) m_sizes.insert(m_sizes.begin(), text);
  }
  Notify();
}

CFontDlgBar::KeyResult CFontDlgBar::FilterKey(Box box, char32_t c, bool escape) {
  // Escape is translated in the four boxes; on the bar's other controls it is swallowed like a character.
  if (escape) return box == Box::Other ? KeyResult::Swallow : KeyResult::Escape;
  // Character 8 is Backspace; together with Enter it must pass for the boxes to stay editable.
  const bool common = c == 8 || c == '\r' || c == '%' || c == '\'' || c == '.';
  switch (box) {
    case Box::Size:
      if ((c >= '0' && c <= '9') || common) {
        // Editing keys count as typing too, so deleting a digit is also applied when the focus
        // leaves.
        SizeTyped = true;
        return KeyResult::Pass;
      }
      return KeyResult::Swallow;
    case Box::Face:
      // isalpha is defined only for unsigned char values and EOF, so larger characters are ruled
      // out first.
      if ((c < 128 && std::isalpha(int(c))) || common) return KeyResult::Pass;
      return KeyResult::Swallow;
    case Box::Swatch:
    case Box::Other:
      return KeyResult::Swallow;
  }
  return KeyResult::Swallow;
}

// Carries a choice to the document: bold (group 1, item 3) becomes hint 0x30009 and an edge colour
// (group 0, item 2) becomes 0x2000C. How value is read depends on the item, as a number, a text
// pointer or a pointer to an entry number.
void CFontDlgBar::ApplyFontChoice(int group, int item, void* value) {
  CTimelineDoc* doc = m_host.GetActiveSceneDoc();
  if (!doc) return;
  // Cleared before the views are notified, so they already see 0 when they handle the hint.
  doc->GetStyleEffects().m_BitmapFontLink = 0;
  const uint32_t hint = (uint32_t(item) << 16) | (group == 1 ? kHintFont : kHintColour);
  doc->NotifyViews(nullptr, hint, value);
  if (group == 1) {
    // Measured after the notification, so that it uses the style font as the views have left it.
    // The second hint, 0x4000C, goes out just when the width differs.
    const int width = m_host.MeasureSpaceWidth(doc->GetStyleFont());
    if (width != doc->GetStyleEffects().m_SpaceWidth) {
      doc->GetStyleEffects().m_SpaceWidth = width;
      doc->NotifyViews(nullptr, (4u << 16) | kHintColour, reinterpret_cast<void*>(intptr_t(width)));
    }
  }
  m_host.FocusCanvasView();
}

// ---- IFontBar ----

int32_t CFontDlgBar::FindGradient(const AnchorInformation& ramp, int32_t drawingCase) const {
  // Searches the face page through the working entry; StoreGradient writes both pages alike, so
  // one is enough for ramps stored there. Entry 4 is answered as 5, which leaves 0 to mean no
  // match.
  for (int entry = 0; entry <= PaletteStore::kWorkingEntry; ++entry) {
    ColorPaletteEntry e;
    if (!m_palettes.GetEntry(0, entry, e) || e.bSolidColor) continue;
    if (e.DrawCase == drawingCase && SameRamp(e.anchors, ramp)) return entry + 1;
  }
  return 0;
}

void CFontDlgBar::StoreGradient(int32_t entry, const AnchorInformation& ramp, int32_t drawingCase) {
  if (entry < 1 || entry > 17) return;
  for (int page = 0; page < 2; ++page) {
    ColorPaletteEntry e;
    // The entry is read first so that its solid colour survives when the ramp is replaced.
    m_palettes.GetEntry(page, entry - 1, e);
    e.bSolidColor = 0;
    e.anchors = ramp;
    e.DrawCase = drawingCase;
    m_palettes.SetEntry(page, entry - 1, e);
  }
}

void CFontDlgBar::SelectGradient(int32_t component, int32_t entry) {
  if (component != 0 && component != 1) return;
  SwatchList& box = Swatches(component);
  // Numbers from 17 up mean the working entry and select the last item. An empty list gives -1
  // here, which SelectSwatchItem refuses.
  const int item = entry >= 17 ? box.Count() - 1 : entry;
  SelectSwatchItem(component, item, true);
}

void CFontDlgBar::SetColour(int32_t component, COLORREF colour) {
  if (component != 0 && component != 1) return;
  (component == 0 ? FaceColor : EdgeColor) = colour & 0xFFFFFF;
  SwatchList& box = Swatches(component);
  // Item 0 is selected but its data is not written here; the next ExchangeToControls does that and
  // may move the selection to a palette item of the same colour.
  if (box.Count() > 0) {
    box.selected = 0;
    box.solid[0] = true;
  }
}

// Copies the values without a hint or a refresh; a height missing from the size list is added at
// the next ExchangeToControls.
void CFontDlgBar::SetFont(const std::string& faceName, int32_t height, bool bold, bool italic, bool underline) {
  FaceName = faceName;
  FontSize = height;
  Bold = bold;
  Italic = italic;
  Underline = underline;
}

void CFontDlgBar::Notify() {
  // The callback is optional, so the bar also works without a window.
  if (onRefresh) onRefresh();
}

}  // namespace kesto
