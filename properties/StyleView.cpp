/*
 * Runs the properties view: it creates the pages and their sheet, sizes and scrolls them, and
 * turns window messages and document hints into calls on the loader. OnInitialUpdate has to run
 * first, since it registers for the time, builds the sheet, binds the style source and activates
 * the first page; many handlers return early while the sheet or a page is absent. After that
 * OnUpdate is the main entry, where each hint decides which pages are reloaded and whether the
 * tabs are set again. Values travel the other way when a page's edit code is passed through to the
 * loader. The stored view size, scroll state and current frame are shared by the layout and
 * message handlers.
 */
#include "properties/StyleView.h"

#include <algorithm>

#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "properties/ColorDlg.h"
#include "properties/EffectsStylePage.h"
#include "properties/FontDlgBar.h"
#include "properties/PageHooks.h"
#include "properties/PaletteStore.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "scene/Node.h"
#include "scene/Primitive.h"

namespace kesto {
namespace {

int32_t Width(const RECT& r) { return r.right - r.left; }
int32_t Height(const RECT& r) { return r.bottom - r.top; }

// A hint packs its code in the low 16 bits and an argument in the high 16: 0xC000B splits into
// code 11 and argument 12.
uint32_t Code(uint32_t hint) { return hint & 0xFFFF; }
int32_t Argument(uint32_t hint) { return int32_t(hint >> 16); }

// The pages in the order the view creates them; the font and effects-style pages join the sheet at once.
constexpr std::array<StylePage, kStylePageCount - 1> kCreationOrder{
    StylePage::Font,   StylePage::EffectsStyle, StylePage::Position,      StylePage::Lights,  StylePage::Bevel,
    StylePage::Camera, StylePage::Surface,      StylePage::Loop,          StylePage::Message, StylePage::Animation,
    StylePage::ObjectEffects, StylePage::Render, StylePage::Playout,
};

// The destructor resets the pages in this order, which differs from creation after the loop page.
// The clock timer is absent from both lists because it is a shared dialog that the view does not
// own.
constexpr std::array<StylePage, kStylePageCount - 1> kDestructionOrder{
    StylePage::Font,   StylePage::EffectsStyle, StylePage::Position, StylePage::Lights,  StylePage::Bevel,
    StylePage::Camera, StylePage::Surface,      StylePage::Loop,     StylePage::Animation, StylePage::Message,
    StylePage::Playout, StylePage::ObjectEffects, StylePage::Render,
};

constexpr std::array<StylePage, 8> kObjectPages{
    StylePage::Bevel,         StylePage::Surface, StylePage::Loop,   StylePage::Animation,
    StylePage::ObjectEffects, StylePage::Message, StylePage::Render, StylePage::Playout,
};

CPrimitive* ElementOf(void* object) {
  // The cast is unchecked, so this may be used only for hints whose object is a node, such as node
  // added and node deleted.
  auto* node = static_cast<CNode*>(object);
  return node != nullptr ? node->GetPrimitive() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Tab enabling from the selection

bool IsTabEnabledFor(StylePage page, const SelectionFacts& facts) {
  switch (page) {
    case StylePage::Font:
    case StylePage::EffectsStyle:
    case StylePage::Lights:
    case StylePage::Camera:
    case StylePage::ClockTimer: return true;
    // Bevel needs an edge besides the face: a 3D object counts 3 surfaces and gets both bevel and
    // surface, a 2D character counts 1 and gets only surface.
    case StylePage::Bevel: return facts.hasElement && facts.surfaceCount > 1;
    case StylePage::Surface: return facts.hasElement && facts.surfaceCount >= 1;
    // With no element selected the position tab stays enabled; only control and clip elements turn
    // it off.
    case StylePage::Position: return !facts.hasElement || (facts.kind != KindControl && facts.kind != KindClip);
    case StylePage::Loop:
    case StylePage::Animation:
    case StylePage::ObjectEffects:
    case StylePage::Message:
    case StylePage::Render:
    case StylePage::Playout: return facts.bound;
  }
  return false;
}

int32_t CountSurfaces(const CPrimitive* element) {
  if (element == nullptr) return 0;
  switch (element->GetKind()) {
    case Kind3DObject:
    case Kind3DTemplate: return 3;  // face, side and back
    case Kind2DCharacter:
    case KindTextWindow: return 1;
    // Any other kind counts as having no surface, which disables both the bevel and the surface
    // tab.
    default: return 0;
  }
}

void CSelectionTabLoader::ReloadPages(CStyleView& view, bool tabReset, CSceneElements* scene) {
  // Only a tab reset matters to this loader, as it loads no values. In playout mode the tabs stay
  // as SetPlayoutMode left them.
  if (!tabReset || view.Host().IsPlayoutMode() || view.GetSheet() == nullptr) return;
  SelectionFacts facts;
  CTimelineDoc* source = view.GetDocument().GetStyleSource();
  // The loop, animation, message, render and similar tabs depend on this alone, so they stay
  // enabled for a bound document even with nothing selected.
  facts.bound = source != nullptr;
  CNode* node = source != nullptr ? source->GetCurrentNode(scene) : nullptr;
  CPrimitive* element = node != nullptr ? node->GetPrimitive() : nullptr;
  facts.hasElement = element != nullptr;
  facts.kind = element != nullptr ? element->GetKind() : 0;
  facts.surfaceCount = CountSurfaces(element);
  for (const StylePageInfo& info : StylePageTable())
    view.GetSheet()->EnableTab(view.GetPage(info.page), IsTabEnabledFor(info.page, facts));
}

// ---------------------------------------------------------------------------------------------------
// Life cycle

CStyleView::CStyleView(CStyleDoc& document, IStyleViewHost* host) : m_doc(document), m_host(host ? host : &m_noHost) {
  // A null host has been replaced by the built-in empty one, so m_host can be used everywhere
  // without a check.
  m_doc.AddView(this);
}

CStyleView::~CStyleView() {
  // The view leaves the document and the host before its pages go, so neither still lists a view
  // that is half taken down.
  m_doc.RemoveView(this);
  if (m_registered) m_host->UnregisterTimeWindow(*this);
  // The sheet still holds plain pointers to these pages, so after this loop it may only be
  // destroyed, not asked for a page.
  for (StylePage page : kDestructionOrder) m_pages[size_t(page)].reset();
  m_sheet.reset();
  m_pendingUndo.reset();
}

const std::array<StylePage, kStylePageCount - 1>& CStyleView::DestructionOrder() { return kDestructionOrder; }

IStylePage* CStyleView::GetPage(StylePage page) const {
  // The shared dialog has no slot in m_pages. The result can be null, as it can for a page that
  // was not made, so callers check it.
  if (page == StylePage::ClockTimer) return GetSharedClockTimerDialog(false);
  return m_pages[size_t(page)].get();
}

void CStyleView::SetPendingKeyframeUndo(std::unique_ptr<CUndoEvent> undo) { m_pendingUndo = std::move(undo); }
// Ownership passes to the caller and the member is left null, so a second call gives null until
// another undo is set.
std::unique_ptr<CUndoEvent> CStyleView::TakePendingKeyframeUndo() { return std::move(m_pendingUndo); }

void CStyleView::CreatePages() {
  CStylePropSheet::Hooks hooks;
  hooks.changing = [this] { ScrollActivePageToOrigin(); };
  hooks.changed = [this] { LayoutForActivePage(); };
  hooks.resize = [this] { LayoutForActivePage(); };
  hooks.restricted = [this] { return m_host->IsServerRestricted(); };
  // The hooks capture this view, which is sound only because the view owns the sheet and outlives
  // it.
  m_sheet = std::make_unique<CStylePropSheet>(std::move(hooks));

  for (StylePage page : kCreationOrder) {
    m_pages[size_t(page)] = MakeStylePage(page, *this);
    IStylePage* made = m_pages[size_t(page)].get();
    // A kind for which no page is made leaves its slot null; AddPage ignores that null in the
    // second loop.
    if (made == nullptr) continue;
    // The flag has to be in place before AddPage, which reads it once to decide whether to create
    // the window immediately.
    if (GetStylePageInfo(page).createdEarly) made->SetFlags(made->GetFlags() | PSP_PREMATURE);
    if (page == StylePage::Font || page == StylePage::EffectsStyle) m_sheet->AddPage(made);
  }
  // The table gives the tab order after the first two. The font and effects-style pages come up
  // again here and are skipped as already present.
  for (const StylePageInfo& info : StylePageTable()) {
    if (info.page == StylePage::ClockTimer) {
      IStylePage* clock = GetSharedClockTimerDialog(true);
      clock->SetFlags(clock->GetFlags() | PSP_PREMATURE);
      m_sheet->AddPage(clock);
      continue;
    }
    m_sheet->AddPage(m_pages[size_t(info.page)].get());
  }
}

SIZE CStyleView::ComputeFrameSize(SIZE measured, const RECT& mdiClient, const RECT* canvasFrame,
                                  const StyleViewMetrics& metrics) {
  // The template is first cut to the client area, then widened for the scroll bar and both
  // borders. With a template 400 wide, a bar of 16 and borders of 4, the width becomes 424.
  SIZE size{std::min(measured.cx, Width(mdiClient)), std::min(measured.cy, Height(mdiClient))};
  size.cx += metrics.scrollBarWidth + 2 * metrics.sizingFrameWidth;
  if (canvasFrame != nullptr) {
    const int32_t room = mdiClient.right - canvasFrame->right;
    // The frame is kept beside the canvas: with the client's right edge at 1000 and the canvas
    // ending at 700, the room is 300, so a width of 424 becomes 295.
    if (size.cx > room) size.cx = room - 5;
  }
  return size;
}

RECT CStyleView::OnInitialUpdate(const RECT& mdiClient, const RECT* canvasFrame) {
  SIZE measured{0, 0};
  // The surface page's template, made invisibly and let go again, is the tallest page.
  if (std::unique_ptr<IStylePage> surface = MakeStylePage(StylePage::Surface, *this)) measured = surface->MeasureTemplate();
  // Without a surface page or a usable template size, the host's frame size stands in for the
  // measurement.
  if (measured.cx <= 0 || measured.cy <= 0) {
    const RECT frame = m_host->GetFrameRect();
    measured = SIZE{Width(frame), Height(frame)};
  }
  // Registering returns the frame the view starts at, so it comes before anything is loaded for
  // that frame.
  m_currentFrame = m_host->RegisterTimeWindow(*this);
  m_registered = true;
  CreatePages();
  if (GetPage(StylePage::Lights) != nullptr) m_loader->LoadLights(*this);

  const SIZE size = ComputeFrameSize(measured, mdiClient, canvasFrame, m_metrics);
  // The default place is the right edge of the client area with a gap of 5, starting 10 from the
  // top; a width of 295 in a client ending at 1000 spans 700 to 995. A stored placement replaces
  // it entirely.
  RECT frame{mdiClient.right - size.cx - 5, 10, mdiClient.right - 5, 10 + size.cy};
  RECT restored{};
  if (m_host->RestorePlacement(restored)) frame = restored;

  // These are starting values from the computed size. The layout call at the end works them out
  // again from the final frame once a page is active.
  m_sheetRect = RECT{0, 0, size.cx, size.cy};
  m_sheetSize = SIZE{size.cx, size.cy};
  m_tabSize = SIZE{size.cx - 10, size.cy};
  m_scroll.range = {size.cx, size.cy};

  // The source must be bound before the font pages load, because they show the style of the
  // document.
  m_doc.SetStyleSource(m_host->GetActiveSceneDoc());
  LoadFontPagesHoldingBitmapFont();

  // Activating a page creates its window, so going through effects style first gives both pages a
  // window and leaves the font page in front.
  m_sheet->SetActivePage(GetPage(StylePage::EffectsStyle));
  m_sheet->SetActivePage(GetPage(StylePage::Font));
  m_viewSize = SIZE{Width(frame), Height(frame)};
  LayoutForActivePage();
  return frame;
}

// While the pages load, the style's bitmap font is held; a load that replaced the link gets the
// font held before back.
void CStyleView::LoadFontPagesHoldingBitmapFont() {
  BitmapFontRecord* before = m_doc.StyleEffects().GetBitmapFontPointer();
  // The extra share keeps the record alive if the load drops the link. Every path after this point
  // must reach the matching Release.
  if (before != nullptr) before->IncrementShareCount();
  m_loader->LoadFontPages(*this);
  // With no bitmap font beforehand there is nothing to restore, and whatever link the load made is
  // kept.
  if (before == nullptr) return;
  if (m_doc.StyleEffects().GetBitmapFontPointer() != before) m_doc.StyleEffects().SetBitmapFontPointer(before);
  before->Release();
}

// ---------------------------------------------------------------------------------------------------
// Layout and scrolling

SIZE CStyleView::MeasurePage(const IStylePage& page) const {
  SIZE size = page.MeasureTemplate();
  // A page without a template size takes the host's frame size as it is, with no strip height
  // added.
  if (size.cx <= 0 || size.cy <= 0) {
    const RECT frame = m_host->GetFrameRect();
    return SIZE{Width(frame), Height(frame)};
  }
  // The template covers the page alone, so the tab strip is added to the height; the caption
  // height serves when no strip height is set.
  size.cy += m_metrics.tabStripHeight > 0 ? m_metrics.tabStripHeight : m_metrics.captionHeight;
  return size;
}

void CStyleView::OnSize(int32_t width, int32_t height) {
  m_viewSize = SIZE{width, height};
  // A zero width or height is stored but not laid out, and a size that arrives before the sheet
  // exists is picked up by a later layout.
  if (width != 0 && height != 0 && m_sheet) LayoutForActivePage();
}

void CStyleView::LayoutForActivePage() {
  if (!m_sheet) return;
  IStylePage* page = m_sheet->GetActivePage();
  if (page == nullptr) return;
  const int32_t w = m_viewSize.cx;
  const int32_t h = m_viewSize.cy;
  if (page->WindowExists()) m_pageSize = SIZE{w, h};  // shown at its origin again below
  const SIZE measured = MeasurePage(*page);
  // The scroll range is the page's full size, not the window's; ScrollLimit subtracts the visible
  // part.
  m_scroll.range = {measured.cx, measured.cy};
  m_sheetRect = RECT{0, 0, measured.cx, measured.cy};
  m_sheetSize = SIZE{w, h};
  // A window lower than the page gives up width to the vertical bar: a 300 by 400 view of a page
  // 600 high, with a bar of 16, leaves tabs of 284 by 400.
  m_tabSize = h < measured.cy ? SIZE{w - m_metrics.scrollBarWidth, h} : SIZE{w, h};
  m_scroll.position = {0, 0};
}

int32_t CStyleView::ScrollLimit(ScrollBar bar) const {
  const int32_t client = bar == ScrollBar::Vertical ? m_viewSize.cy : m_viewSize.cx;
  // This is the part of the page that does not fit: 600 high in a view of 400 gives 200. A page
  // that fits gives 0, so it cannot scroll.
  return std::max(0, m_scroll.range[size_t(bar)] - client);
}

void CStyleView::SetScrollPosition(ScrollBar bar, int32_t position) {
  m_scroll.position[size_t(bar)] = std::clamp(position, 0, ScrollLimit(bar));
}

void CStyleView::OnScroll(ScrollBar bar, int32_t code, int32_t thumb) {
  const int32_t now = m_scroll.position[size_t(bar)];
  const int32_t limit = ScrollLimit(bar);
  switch (code) {
    case SB_LINEUP:
    // Page codes move by the same step as line codes, and SetScrollPosition cuts the step off at
    // either end.
    case SB_PAGEUP:
      if (now <= 0) return;
      SetScrollPosition(bar, now - kScrollStep);
      return;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
      // One short of the limit already counts as the end, so with a limit of 200 nothing moves
      // from 199 on.
      if (now >= limit - 1) return;
      SetScrollPosition(bar, now + kScrollStep);
      return;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetScrollPosition(bar, thumb); return;
    case SB_TOP: SetScrollPosition(bar, 0); return;
    case SB_BOTTOM: SetScrollPosition(bar, limit); return;
    default: return;  // end of scroll
  }
}

void CStyleView::OnMouseWheel(int32_t delta) {
  // A positive delta scrolls up by a quarter of its value: from 50, a delta of 120 goes to 20, and
  // a second one stops at 0. Integer division makes a delta below 4 move nothing.
  const int32_t target = std::clamp(m_scroll.position[1] - delta / 4, 0, ScrollLimit(ScrollBar::Vertical));
  OnScroll(ScrollBar::Vertical, SB_THUMBTRACK, target);
}

void CStyleView::ScrollActivePageToOrigin() { m_scroll.position = {0, 0}; }

// ---------------------------------------------------------------------------------------------------
// Window messages and commands

void CStyleView::OnFaceNameMessage(const std::string& face) {
  IStylePage* font = GetPage(StylePage::Font);
  if (font == nullptr || !font->WindowExists()) return;
  // The order matters: the face goes into the pages, the pages are committed to the style record,
  // and only then is that record sent to the main frame.
  m_loader->ApplyFaceName(*this, face);
  m_loader->CommitPagesToStyle(*this);
  m_host->SendStyleToMainFrame(m_doc.StyleFont(), m_doc.StyleEffects());
  if (CTimelineDoc* source = m_doc.GetStyleSource()) source->UpdateFontBar(false);
}

void CStyleView::OnReloadEffectsStyle() {
  IStylePage* page = GetPage(StylePage::EffectsStyle);
  if (page != nullptr && page->WindowExists()) m_loader->ReloadEffectsStyleControls(*this);
}

void CStyleView::OnFrameChange(WPARAM wParam, int32_t frame) {
  if (frame == m_currentFrame) return;
  m_currentFrame = frame;
  // A nonzero wParam only records the new frame; the pages keep the values they show.
  if (wParam != 0) return;
  m_loader->ReloadPages(*this, true, nullptr);
  m_loader->ReloadLoopPage(*this);
}

LRESULT CStyleView::OnRestorePlacement(WPARAM wParam, LPARAM lParam) {
  RECT frame{};
  if (!m_host->RestorePlacement(frame)) return 0;
  if (wParam != 0 || lParam != 0) m_host->RedrawSheet();
  return 1;
}

LRESULT CStyleView::OnPageEdit(IStylePage* page, LPARAM code) { return m_loader->OnPageEdit(*this, page, code); }

bool CStyleView::OnEditCommand(uint32_t id) {
  IStylePage* page = GetPage(StylePage::EffectsStyle);
  // The enabled state is checked again here, so a command that arrives while it is disabled is
  // refused and reported as not handled.
  if (page == nullptr || !page->HandlesEditCommand(id) || !IsEditCommandEnabled(id)) return false;
  page->OnEditCommand(id);
  return true;
}

bool CStyleView::IsEditCommandEnabled(uint32_t id) const {
  IStylePage* page = GetPage(StylePage::EffectsStyle);
  if (page == nullptr || !page->HandlesEditCommand(id)) return false;
  return page->CanEditCommand(id);
}

void CStyleView::OnActivateView() {
  if (!m_sheet) return;
  if (IStylePage* page = m_sheet->GetActivePage()) page->OnSetActive();
}

void CStyleView::OnActivateFrame(bool shown) {
  if (IStylePage* clock = GetSharedClockTimerDialog(false)) clock->OnPropertiesFrameShown(shown);
}

// ---------------------------------------------------------------------------------------------------
// Modes

bool CStyleView::SetPlayoutMode(bool on) {
  IStylePage* playout = GetPage(StylePage::Playout);
  if (playout == nullptr || !m_sheet) return false;
  // This comes before the other tabs are disabled. It does nothing if the playout tab itself is
  // disabled, since the sheet refuses such a page.
  if (!m_host->IsServerMode()) m_sheet->SetActivePage(playout);
  for (int i = 0; i < m_sheet->GetPageCount(); ++i) {
    IStylePage* page = m_sheet->GetPage(i);
    // Leaving playout first enables the other tabs, apart from those the sheet's restriction
    // refuses.
    if (page != playout) m_sheet->EnableTab(page, !on);
  }
  // The tab reset then disables what the selection does not allow. CSelectionTabLoader skips this
  // while the host still reports playout mode, so the host has to leave that mode first.
  if (!on) m_loader->ReloadPages(*this, true, nullptr);
  LayoutForActivePage();
  return true;
}

void CStyleView::SelectLastPage() {
  if (!m_sheet || m_sheet->GetPageCount() == 0) return;
  if (m_sheet->SetActivePage(m_sheet->GetPageCount() - 1)) LayoutForActivePage();
}

void CStyleView::EnableObjectTabs(bool enable) {
  if (!m_sheet) return;
  for (StylePage page : kObjectPages)
    if (IStylePage* made = GetPage(page)) m_sheet->EnableTab(made, enable);
}

// ---------------------------------------------------------------------------------------------------
// Hints

// A ramp the colour dialog gave the style (kinds 5 face and 6 edges, with its palette column) reaches
// the face and edge page as its ramp-change message.
void CStyleView::PassRampChange(int32_t kind, void* object) {
  // For these two kinds the object points to an int, the palette column; other kinds are turned
  // away before the cast below.
  if ((kind != 5 && kind != 6) || object == nullptr) return;
  auto* page = dynamic_cast<CEffectsStylePage*>(GetPage(StylePage::EffectsStyle));
  CFontDlgBar* bar = GetFontDlgBar();
  PaletteStore* store = bar && bar->ColorDialog() ? bar->ColorDialog()->Palettes() : nullptr;
  if (page == nullptr || store == nullptr) return;
  ColorPaletteEntry entry;
  // Kind 5 reads palette 0 for the face and kind 6 palette 1 for the edges. A solid colour has no
  // ramp to pass on, so it ends here, as does a column the store cannot supply.
  if (!store->GetEntry(kind == 5 ? 0 : 1, *static_cast<const int*>(object), entry) || entry.bSolidColor) return;
  page->OnRampMessage(kind == 5, entry.anchors, entry.DrawCase);
}

void CStyleView::PassSceneChange(uint32_t code) {
  CTimelineDoc* source = m_doc.GetStyleSource();
  if (source == nullptr) return;
  // The cast gives null both for a page that was not made and for one without the interface, so
  // either is skipped.
  for (StylePage kind : {StylePage::Message, StylePage::Playout})
    if (auto* page = dynamic_cast<ISceneApplyPage*>(GetPage(kind))) page->OnSceneChanged(*source, code);
}

void CStyleView::OnUpdate(ITimelineView* sender, uint32_t hint, void* object) {
  (void)sender;
  // This reading of the object holds only for the batch hints. Under other codes it can be a node
  // or a palette column, so scene must not be used there.
  auto* scene = static_cast<CSceneElements*>(object);
  // This stands before the switch so that the message and playout pages also hear codes the view
  // itself ignores.
  PassSceneChange(Code(hint));
  switch (Code(hint)) {
    case kHintSelectNode:
      ScrollActivePageToOrigin();
      // A new selection can change which tabs apply, so the tabs are reset here; plain value
      // changes below pass false and leave them alone.
      m_loader->ReloadPages(*this, true, nullptr);
      m_loader->ReloadLoopPage(*this);
      return;
    case kHintGraphParam:
    case kHintTiming:
    case kHintNodeParam:
    case kHintTracksReplaced:
      m_loader->ReloadPages(*this, false, nullptr);
      m_loader->ReloadLoopPage(*this);
      return;
    case kHintNodeAdded: {
      m_loader->ReloadPages(*this, false, nullptr);
      CPrimitive* element = ElementOf(object);
      // Event nodes and nodes without an element do not cause a loop page reload here.
      if (element != nullptr && element->GetType() != TypeEvent) m_loader->ReloadLoopPage(*this);
      return;
    }
    case kHintNodeDeleted: {
      CPrimitive* element = ElementOf(object);
      // A deleted light only has its own entry cleared, while any other node reloads the pages.
      // The node is read here, so it must still exist when the hint is sent.
      if (element != nullptr && element->GetKind() == KindLight) {
        m_loader->ClearLight(*this, static_cast<CNode*>(object));
      } else {
        m_loader->ReloadPages(*this, false, nullptr);
      }
      m_host->ClosePalettePreview();
      return;
    }
    case kHintCurrentFrame:
      // The frame travels in the high half of the hint and must be stored before the reload, which
      // shows values at the view's frame.
      m_currentFrame = Argument(hint);
      m_loader->ReloadPages(*this, false, nullptr);
      return;
    case kHintCamera: {
      IStylePage* camera = GetPage(StylePage::Camera);
      CTimelineDoc* source = m_doc.GetStyleSource();
      // Camera controls are filled only when there is a scene graph to read from and the page
      // already has its window.
      if (source != nullptr && source->GetSceneGraph() != nullptr && camera != nullptr && camera->WindowExists())
        m_loader->ReloadCameraControls(*this);
      return;
    }
    case kHintLight: m_loader->LoadLight(*this, Argument(hint)); return;
    case kHintStyleFont:
    case kHintStyleEffects: {
      // The style is copied from the source first, because the font pages load from this view's
      // own document.
      m_doc.CopyStyleFromSource();
      CTimelineDoc* source = m_doc.GetStyleSource();
      CNode* node = source != nullptr ? source->GetCurrentNode() : nullptr;
      m_loader->ReloadFontPages(*this, node != nullptr ? node->GetPrimitive() : nullptr);
      // The ramp goes to the page after the reload, so the reload does not overwrite it.
      if (Code(hint) == kHintStyleEffects) PassRampChange(Argument(hint), object);
      return;
    }
    case kHintBatchBegin:
      // The undo held for a drag is dropped before the pages are loaded from the scene that came
      // with the hint.
      m_pendingUndo.reset();
      m_loader->ReloadPages(*this, false, scene);
      m_loader->ReloadLoopPage(*this);
      m_host->ClosePalettePreview();
      return;
    case kHintBatchEnd:
      // After a batch the selection and the lights may both differ, so the tabs are reset and all
      // lights are loaded again.
      m_loader->ReloadPages(*this, true, scene);
      m_loader->LoadLights(*this);
      m_loader->ReloadLoopPage(*this);
      return;
    default: return;
  }
}

}  // namespace kesto
