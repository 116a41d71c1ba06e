// The font of one style replaced across the canvas's scene: every text window's text that carries the
// style's GUID takes the new font and effects, and the clocks and timers of that style take the
// effects again. The browser applies its font styles to the canvas this way.
#include <cstring>
#include <utility>
#include <vector>

#include "canvas/CanvasStyleFonts.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

bool HasGuid(const StylePtr& style, const BYTE* guid) {
  return style && std::memcmp(style->m_Eff.m_StyleGuid, guid, sizeof style->m_Eff.m_StyleGuid) == 0;
}

// The runs of live elements of the style in one region take the new style; the caret, the selection
// and the typing style stay (the typing style follows when it was the style's). True when any changed.
bool ReplaceRegionStyle(CLegacyRowBased& region, const BYTE* guid, const StylePtr& style) {
  using Pos = CLegacyRowBased::Pos;
  const uint16_t generation = region.EraseGeneration();
  std::vector<std::pair<Pos, Pos>> runs;
  const auto& paras = region.Paragraphs();
  for (int p = 0; p < int(paras.size()); ++p) {
    int start = -1;
    const auto& entries = paras[size_t(p)].entries;
    for (int i = 0; i <= int(entries.size()); ++i) {
      const bool match = i < int(entries.size()) && entries[size_t(i)].m_Element &&
                         entries[size_t(i)].IsLive(generation) && HasGuid(entries[size_t(i)].m_Element->GetStyle(), guid);
      if (match && start < 0) start = i;
      if (!match && start >= 0) {
        runs.push_back({Pos{p, start}, Pos{p, i}});
        start = -1;
      }
    }
  }
  const bool defaultMatches = HasGuid(region.DefaultStyle(), guid);
  if (runs.empty() && !defaultMatches) return false;
  const bool selected = region.HasSelection();
  Pos from{}, to{};
  if (selected) region.GetSelection(from, to);
  const Pos caret = region.Caret();
  const StylePtr typing = region.CurrentStyle();
  for (const auto& [a, b] : runs) {
    region.Select(a, b);
    region.ApplyStyle(style);
  }
  if (defaultMatches) region.ChangeDefaultFont(style->m_Font, style->m_Eff);
  region.SetCurrentStyle(HasGuid(typing, guid) ? style : typing);
  if (selected) {
    region.Select(from, to);
  } else {
    region.ClearSelection();
    region.SetCaretPos(caret);
  }
  return true;
}

}  // namespace

bool ReplaceStyleFont(CMfcglView& view, const EFFPAR& effects, const LOGFONTA& font) {
  CTimelineDoc* document = view.GetDocument();
  if (document == nullptr) return false;
  const StylePtr style = CTextStyle::Make(font, effects);
  bool changed = false;
  for (CWindow2D* window = view.GetNextTextWindow(nullptr); window != nullptr; window = view.GetNextTextWindow(window)) {
    CMyElementOL& elements = window->Engine().DLObject().Elements();
    const int kind = window->GetWindowKind();
    if (kind == CWindow2D::kClock || kind == CWindow2D::kTimerUp || kind == CWindow2D::kTimerDown) {
      CLegacyRowBased* text = elements.GetTextRegionPtr(0);
      if (text == nullptr || !HasGuid(text->CurrentStyle(), effects.m_StyleGuid)) continue;
      // A clock takes its effects from the document's current style: lent for the call.
      const LOGFONTA keptFont = document->GetStyleFont();
      const EFFPAR keptEffects = document->GetStyleEffects();
      document->GetStyleFont() = font;
      document->GetStyleEffects() = effects;
      canvas::ViewHost().ApplyStyleToClock(*window);
      document->GetStyleFont() = keptFont;
      document->GetStyleEffects() = keptEffects;
      changed = true;
      continue;
    }
    bool windowChanged = false;
    for (int r = 0; r < elements.GetNumberOfTextRegions(); ++r)
      if (CLegacyRowBased* region = elements.GetTextRegionPtr(r))
        windowChanged = ReplaceRegionStyle(*region, effects.m_StyleGuid, style) || windowChanged;
    if (!windowChanged) continue;
    view.BeginTextEditUndo(window);
    view.RefreshWindowElementNodes(window, nullptr);
    changed = true;
  }
  if (!changed) return false;
  // The text now draws with the style's bitmap font: the view keeps a share of it.
  if (BitmapFontRecord* rgb = effects.GetBitmapFontPointer()) rgb->IncrementShareCount();
  view.Invalidate();
  return true;
}

}  // namespace kesto
