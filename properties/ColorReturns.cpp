#include "properties/ColorReturns.h"

#include <utility>

#include "document/TimelineDoc.h"
#include "elements/Background.h"
#include "properties/ColorDlg.h"
#include "properties/FontDlgBar.h"
#include "properties/PaletteStore.h"

namespace kesto {

namespace {

bool Stopped(int legal) { return legal == kLegalCancelled || legal == kLegalBoxFailed; }

}  // namespace

uint32_t ColorReturns::PackedColour(COLORREF colour, int transparency) {
  return (uint32_t(transparency & 0xFF) << 24) | (colour & 0xFFFFFF);
}

void ColorReturns::PreviewColor(bool force) {
  if (m_dlg.pPreviewTarget) {
    const int which = m_host.SurfacePageColour();
    if (which == 1 || which == 2) m_host.SetSurfaceColour(which, m_dlg.Color(), force);
    m_host.RepaintCanvas();
    return;
  }
  if (m_dlg.bCheckerMode) m_host.SetCanvasBackground(m_dlg.Color());
}

// Solid mode: the legal test, and on Yes for an unedited palette pick the corrected colour goes back
// into the page's current entry as a verified solid entry.
bool ColorReturns::TestSolidAndStorePick() {
  const int legal = m_dlg.CheckLegalColor(m_dlg.red, m_dlg.green, m_dlg.blue, m_dlg.transparency, m_dlg.nAnchor);
  if (Stopped(legal)) return false;
  PaletteStore* store = m_dlg.Palettes();
  if (legal == kLegalCorrected && !m_dlg.bColorEdited && store) {
    ColorPaletteEntry entry;
    entry.bSolidColor = 1;
    entry.RGBcolor = m_dlg.Color();
    entry.alpha = m_dlg.Alpha();
    entry.verified = 1;
    store->SetEntry(store->CurrentPage(), store->CurrentEntry(store->CurrentPage()), entry);
  }
  return true;
}

// Ramp mode: a palette ramp not yet verified is tested into its entry, any other ramp into the page's
// working entry.
bool ColorReturns::TestAndStoreRamp() {
  PaletteStore* store = m_dlg.Palettes();
  const int page = m_dlg.CurrentPage();
  if (m_dlg.bRampFromPalette && store) {
    const int current = store->CurrentEntry(page);
    ColorPaletteEntry entry;
    if (store->GetEntry(page, current, entry) && entry.verified) return true;
    if (!m_dlg.TestRamp(entry)) return false;
    store->SetEntry(page, current, entry);
    return true;
  }
  ColorPaletteEntry working;
  if (!m_dlg.TestRamp(working)) return false;
  if (store) store->SetEntry(page, PaletteStore::kWorkingEntry, working);
  return true;
}

bool ColorReturns::OnApply() {
  m_dlg.bApplied = true;
  bool done = true;
  if (m_dlg.bStandalone) {
    done = m_dlg.bSolidMode ? TestSolidAndStorePick() : TestAndStoreRamp();
    if (done) m_host.ApplyToSelectedBackground();
  } else if (!m_dlg.bSolidMode || m_dlg.bFillButtonEdit) {
    done = TestAndStoreRamp() && ApplyRamp();
  } else {
    PreviewColor(true);
    done = ApplySolidColor();
  }
  m_dlg.bRampFromPalette = false;
  return done;
}

bool ColorReturns::ApplySolidColor() {
  PaletteStore* store = m_dlg.Palettes();
  const int page = m_dlg.CurrentPage();
  uint32_t value = PackedColour(m_dlg.Color(), m_dlg.transparency);
  int index = -1;  // the palette entry picked unedited, else none
  if (m_dlg.bColorEdited) {
    if (Stopped(m_dlg.CheckLegalColor(m_dlg.red, m_dlg.green, m_dlg.blue, m_dlg.transparency, m_dlg.nAnchor)))
      return false;
    value = PackedColour(m_dlg.Color(), m_dlg.transparency);
  } else {
    index = store ? store->CurrentEntry(page) : -1;
    ColorPaletteEntry entry;
    if (store && store->GetEntry(page, index, entry) && entry.bSolidColor && entry.verified) {
      value = entry.RGBcolor;
    } else {
      if (!TestSolidAndStorePick()) return false;
      value = PackedColour(m_dlg.Color(), m_dlg.transparency);
    }
  }
  const int target = m_dlg.onOwnerButtonOk ? -1 : m_host.ColourTarget();
  if (target < 0) return true;
  const int kind = target == 0 ? 1 : 2;
  CFontDlgBar* bar = GetFontDlgBar();
  // The font bar shows the colour in its face or edge list and applies it; an edge beyond the first
  // (target 2 and more) has no list there and hears of it directly.
  if (bar == nullptr || target >= 2) {
    m_host.NotifyStyleViews(uint32_t(kind << 16) | 12, reinterpret_cast<const void*>(uintptr_t(value)));
    return true;
  }
  // The list holds the entries of its own page only: an entry of another page goes as a custom colour.
  if (index >= 1 && page == kind - 1) bar->SelectPaletteEntry(0, kind, index);
  else bar->SelectCustomEntry(0, kind, intptr_t(value));
  m_host.RepaintCanvas();
  return true;
}

bool ColorReturns::ApplyRamp() {
  const int target = m_dlg.onOwnerButtonOk ? -1 : m_host.ColourTarget();
  if (target < 0) return true;
  PaletteStore* store = m_dlg.Palettes();
  const int page = m_dlg.CurrentPage();
  m_rampIndex = m_dlg.bRampFromPalette && store ? store->CurrentEntry(page) : PaletteStore::kWorkingEntry;
  if (store) store->ResetRampPicture(page, m_rampIndex);
  const int kind = target == 0 ? 5 : 6;
  CFontDlgBar* bar = GetFontDlgBar();
  if (bar == nullptr || target >= 2) {
    m_host.NotifyStyleViews(uint32_t(kind << 16) | 12, &m_rampIndex);
    return true;
  }
  // The face page's ramp in the face list, the edge page's in the edge list (the working ramp as the
  // list's custom item); a ramp of another page goes as a custom ramp.
  if (page == kind - 5) {
    if (m_rampIndex == PaletteStore::kWorkingEntry) bar->UpdatePaletteCombos(page, 17, m_dlg.bSolidMode, true);
    bar->SelectPaletteEntry(0, kind, m_rampIndex);
  } else {
    bar->SelectCustomEntry(0, kind, intptr_t(m_rampIndex));
  }
  m_host.RepaintCanvas();
  return true;
}

bool ColorReturns::OnOK() {
  if (m_dlg.bModal) return true;
  const bool rampFromPalette = m_dlg.bRampFromPalette;
  if (!m_dlg.bApplied && m_dlg.bStandalone) {
    if (m_dlg.bSolidMode) {
      if (!TestSolidAndStorePick()) return false;
    } else if (!TestAndStoreRamp()) {
      // A cancelled ramp test closes the dialog without applying anything.
      m_host.HidePaletteDialog();
      m_dlg.bApplied = false;
      return true;
    }
    m_host.ApplyToSelectedBackground();
  } else if (!m_dlg.bApplied && !OnApply() && m_dlg.bSolidMode) {
    m_dlg.bApplied = false;
    return false;
  }
  if (m_dlg.onOwnerButtonOk) {
    const auto owner = std::move(m_dlg.onOwnerButtonOk);
    m_dlg.onOwnerButtonOk = nullptr;
    owner(rampFromPalette);
  }
  m_host.HidePaletteDialog();
  m_dlg.bApplied = false;
  m_dlg.bRampFromPalette = false;
  m_dlg.bPickUp = false;
  m_dlg.bHotColorTest = false;
  return true;
}

void ColorReturns::OnCancel() {
  m_dlg.bHotColorTest = false;
  m_dlg.bPickUp = false;
  m_dlg.bFillButtonEdit = false;
  m_dlg.onOwnerButtonOk = nullptr;
  if (m_dlg.pPreviewTarget || m_dlg.bCheckerMode) {
    m_dlg.SetColor(m_dlg.savedColor, false);
    m_host.SetCanvasChecker(m_dlg.bSavedChecker);
    PreviewColor(false);
    m_dlg.pPreviewTarget = nullptr;
    m_dlg.bCheckerMode = false;
  }
}

std::unique_ptr<CBackground> BackgroundFromDialog(const CColorDlg& dialog) {
  if (dialog.bSolidMode)
    return std::make_unique<CBackground>(0, dialog.Color(), float(dialog.Alpha()) / 255.0f);
  auto background = std::make_unique<CBackground>(1, dialog.Color(), 1.0f);
  background->SetGradient(dialog.anchors, dialog.nDrawCase);
  return background;
}

bool ApplyPaletteToBackground(CTimelineDoc& document, const CColorDlg& dialog) {
  if (!document.GetSceneGraph()) return false;
  document.SetBackground(BackgroundFromDialog(dialog).release(), false);
  return true;
}

}  // namespace kesto
