// The active text window and the template bar bound to it, stepping through the template fields and
// the text windows of the scene (Tab-like stepping and Ctrl+W), renumbering the fields across windows,
// the text tools the canvas opens (spell check and the advanced text effects dialog), and the two
// services that put a style's font into every text window.

#include <cstring>

#include "animation/ClockTimer.h"
#include "canvas/CanvasElementHost.h"
#include "canvas/CanvasTextTools.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/UndoList.h"
#include "document/TimelineDoc.h"
#include "document/TimelineDocHost.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "platform/InputState.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Fallback tools returned by canvas::TextTools() while no implementation is installed, so the
// callers below need no null check.
ICanvasTextTools g_neutralTextTools;
ICanvasTextTools* g_textTools = nullptr;

// A text window of the scene with the number of template fields of the windows before it.
struct WindowEntry {
  CWindow2D* window = nullptr;
  int32_t fieldsBefore = 0;
};

// Returns null for a null node, a node without an element, or an element of another kind. The kind
// is compared before the cast, so other elements skip the dynamic_cast.
CWindow2D* TextWindowOf(CNode* node) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  return element && element->GetKind() == KindTextWindow ? dynamic_cast<CWindow2D*>(element) : nullptr;
}

// Walks the graph in node order and keeps a running sum of the template fields. Windows with 2, 0
// and 3 fields get fieldsBefore 0, 2 and 2, and the total is 5. A null graph gives an empty list
// and a total of 0. The window pointers are borrowed from the scene, so the list is meant for use
// at once.
std::vector<WindowEntry> ListTextWindows(CSceneGraph* graph, int32_t* totalFields) {
  std::vector<WindowEntry> list;
  int32_t fields = 0;
  for (CNode* node = graph ? graph->GetNextNode(nullptr) : nullptr; node; node = graph->GetNextNode(node)) {
    CWindow2D* window = TextWindowOf(node);
    if (!window) continue;
    list.push_back({window, fields});
    fields += window->Engine().DLObject().TemplateCount();
  }
  if (totalFields) *totalFields = fields;
  return list;
}

// The scroll code that moves a window's scroll position to the one given.
constexpr int kScrollToPosition = 100;

// Steps an index one on or back with wrap-around over `count` places.
int32_t StepIndex(int32_t index, int32_t count, bool backward) {
  // With no places to step over the answer is 0, which is no valid index either; callers still
  // have to check for an empty list.
  if (count <= 0) return 0;
  // With three places, stepping back goes 2, 1, 0 and then 2 again. An index below zero is also
  // sent to the last place.
  if (backward) return index <= 0 ? count - 1 : index - 1;
  // With three places, stepping on goes 0, 1, 2 and then 0 again. An index left too high by a
  // shrunken list wraps to 0 as well.
  return index >= count - 1 ? 0 : index + 1;
}

void Hide2DObjectDialog() {
  ICanvasElementHost& host = canvas::ElementHost();
  if (host.Is2DObjectDialogVisible()) host.Hide2DObjectDialog();
}

}  // namespace

namespace canvas {
// Stores the bare pointer without taking ownership: the tools must outlive their use here, and
// passing null brings the neutral tools back.
void SetTextTools(ICanvasTextTools* tools) { g_textTools = tools; }
ICanvasTextTools& TextTools() { return g_textTools ? *g_textTools : g_neutralTextTools; }
}  // namespace canvas

void CMfcglView::ShowCaretInTextWindow() {
  // Until the scene camera is applied the request is only remembered in m_bStartTextEdit, and
  // nothing is inserted or focused.
  if (!m_bSceneCameraApplied) {
    m_bStartTextEdit = true;  // the first update comes back here
    return;
  }
  // A new object is inserted when there is no text window to type in, and also while m_bImeGuard
  // is set, because OnChar then bypasses the selected window.
  if (m_bImeGuard || !GetCurrentTextWindow()) InsertObject(0);
  OnCmdMsg(kCmdMakeFullScreen, CN_COMMAND, nullptr);
  canvas::ViewHost().SetCanvasFocus();
  StartTextEntry();
}

// Binds the template bar to the window and, unless keepSelection is set, makes the window's node
// the current one. Passing keepSelection as true lets a caller refresh the bar without moving the
// user's selection.
void CMfcglView::AttachTemplateBar(CWindow2D* window, bool keepSelection) {
  if (!window) return;
  ICanvasViewHost& host = canvas::ViewHost();
  host.UpdateTemplateBarStyle(window->WindowFont(), &window->WindowEffects());
  CVelmar2dCGDLObject& engine = window->Engine().DLObject();
  // A window with animated elements, or one whose engine is not in a template, has no field to
  // edit: the bar is hidden and the active template goes back to 0.
  if (window->m_bAnimatedElements || !engine.InTemplate()) {
    if (host.IsTemplateBarVisible()) host.HideTemplateBar();
    engine.SetActiveTemplate(0);
  } else if (LoadTemplateBar(window)) {
    Hide2DObjectDialog();
  }
  CTimelineDoc* document = GetDocument();
  CNode* node = window->GetNode();
  if (!keepSelection && document && node && node != document->GetCurrentNode()) {
    // These marks are set before SelectNode, so whatever runs during the selection change already
    // finds this window as the activated one.
    m_bTextWindowSelected = true;
    m_bCaretShown = true;
    m_pActivatedWindow = window;  // the previous window loses its mark with it
    document->SelectNode(node, true, false, false, nullptr);
  }
  Invalidate();
}

// Works in two ways. With a region it looks up that region's place among the fields, stores it as
// the stepping position and returns the region, moving nothing. With null it steps one field on or
// back, selects the field's window, binds the bar, puts the caret at the start and returns the new
// region.
CLegacyRowBased* CMfcglView::SelectTemplateField(CLegacyRowBased* region, bool backward) {
  int32_t count = 0;
  std::vector<TemplateFieldRef> fields = CollectTemplateFields(&count, false);
  // A held Shift key turns the step backward even when the caller asked for a forward one.
  backward = backward || IsKeyDown(VK_SHIFT);
  int32_t index = m_nTemplateFieldIndex;
  if (region) {
    for (size_t i = 0; i < fields.size(); ++i) {
      CWindow2D* w = fields[i].window;
      if (w && w->Engine().DLObject().Elements().GetTextRegionPtr(fields[i].region) == region) index = int32_t(i);
    }
  } else {
    index = StepIndex(index, count, backward);
  }
  // A different number of fields means the stored index may point at another field, so the
  // position restarts at 0.
  if (count != m_nTemplateFieldCount) {
    m_nTemplateFieldCount = count;
    index = 0;
  }
  if (index < 0 || index >= int32_t(fields.size())) index = 0;
  m_nTemplateFieldIndex = index;
  if (region || fields.empty()) return region;
  const TemplateFieldRef& field = fields[size_t(index)];
  if (!field.window) return nullptr;  // a 3D template takes no caret here
  CTimelineDoc* document = GetDocument();
  if (backward && document && document->GetCurrentNode())
    document->SelectNode(document->GetCurrentNode(), true, false, IsKeyDown(VK_SHIFT), nullptr);
  CVelmar2dCGDLObject& engine = field.window->Engine().DLObject();
  // Without this the bar would be bound while the engine still has its former field active.
  engine.SetActiveTemplate(field.region);  // the field becomes current before the bar is bound
  AttachTemplateBar(field.window, false);
  // Repeated because AttachTemplateBar sets the active template to 0 when it finds the window
  // animated or outside a template, and selecting the node runs further code in between.
  engine.SetActiveTemplate(field.region);
  CLegacyRowBased* selected = engine.Elements().GetTextRegionPtr(field.region);
  (void)LoadTemplateBar(field.window);
  if (selected) selected->SetCaret(0, 0);
  // A scrolling window shows the field from its start.
  const int kind = field.window->GetWindowKind();
  if (kind == CWindow2D::kRoll) (void)field.window->VerticalScroll(kScrollToPosition, 0);
  if (kind == CWindow2D::kCrawl) (void)field.window->HorizontalScroll(kScrollToPosition, 0);
  Hide2DObjectDialog();
  return selected;
}

// Hands out the fields one after another for filling, with its own index beside the stepping
// index. Passing false restarts at the first field. With two fields the calls false, true, true
// give field 0, field 1 and null.
CLegacyRowBased* CMfcglView::NextTemplateFieldRow(bool next) {
  int32_t count = 0;
  std::vector<TemplateFieldRef> fields = CollectTemplateFields(&count, false);
  if (next) {
    // Once the index has reached the count, further calls keep returning null without raising it,
    // until a call with false resets it.
    if (m_nTemplateFillIndex >= count) return nullptr;
    ++m_nTemplateFillIndex;
  } else {
    m_nTemplateFillIndex = 0;
  }
  // m_nTemplateFieldCount is shared with SelectTemplateField and SelectNextTextWindow. A changed
  // count restarts the filling at the first field.
  if (count != m_nTemplateFieldCount) {
    m_nTemplateFieldCount = count;
    m_nTemplateFillIndex = 0;
  }
  if (m_nTemplateFillIndex >= int32_t(fields.size())) return nullptr;
  const TemplateFieldRef& field = fields[size_t(m_nTemplateFillIndex)];
  if (!field.window) return nullptr;
  CVelmar2dCGDLObject& engine = field.window->Engine().DLObject();
  engine.SelectTemplate(field.region, true);
  return engine.Elements().GetTextRegionPtr(field.region);
}

// Activates region 1, the first one after region 0, and returns it with the caret at its start.
// Returns null when there is no window, when its elements are animated, or when region 0 is the
// only region.
CLegacyRowBased* CMfcglView::SelectFirstTemplateRegion(CWindow2D* window) {
  if (!window || window->m_bAnimatedElements) return nullptr;
  CVelmar2dCGDLObject& engine = window->Engine().DLObject();
  if (engine.Elements().GetNumberOfTextRegions() <= 1) return nullptr;
  engine.SetActiveTemplate(1);
  AttachTemplateBar(window, false);
  CLegacyRowBased* region = engine.Elements().GetTextRegionPtr(1);
  engine.SelectTemplate(1, true);
  // Set again after AttachTemplateBar and SelectTemplate, so that the bar is loaded for region 1.
  engine.SetActiveTemplate(1);
  (void)LoadTemplateBar(window);
  if (region) region->SetCaret(0, 0);
  return region;
}

// Unlike SelectNextTextWindow this does not wrap round: null asks for the first window, and the
// last window, or one that is not in the scene, gives null. A loop that feeds each result back in
// therefore ends.
CWindow2D* CMfcglView::GetNextTextWindow(CWindow2D* window) const {
  const std::vector<WindowEntry> list = ListTextWindows(GetActiveSceneGraph(), nullptr);
  if (list.empty()) return nullptr;
  if (!window) return list.front().window;
  for (size_t i = 0; i + 1 < list.size(); ++i) {
    if (list[i].window == window) return list[i + 1].window;
  }
  return nullptr;
}

void CMfcglView::SelectNextTextWindow(bool backward) {
  CTimelineDoc* document = GetDocument();
  CSceneGraph* graph = document ? document->GetSceneGraph() : nullptr;
  if (!graph) return;
  CNode* current = document->GetCurrentNode();
  if (current) document->SelectNode(current, true, false, false, nullptr);
  int32_t total = 0;
  const std::vector<WindowEntry> list = ListTextWindows(graph, &total);
  const int32_t count = int32_t(list.size());
  for (int32_t i = 0; i < count; ++i) {
    // The stored index follows the current node first, so stepping starts from the window the user
    // has selected. With another kind of node selected, the index of the last step stays in use.
    if (current && list[size_t(i)].window->GetNode() == current) m_nTextWindowIndex = i;
  }
  int32_t index = StepIndex(m_nTextWindowIndex, count, backward);
  if (count != m_nTextWindowCount) m_nTextWindowCount = count;
  if (index < 0 || index >= count) index = 0;
  m_nTextWindowIndex = index;
  if (count > 0) {
    const WindowEntry& entry = list[size_t(index)];
    m_nTemplateFieldCount = total;
    // Field stepping is moved along to this window's first field. If the windows before it hold 2
    // fields, the index becomes 2, counted across the whole scene.
    m_nTemplateFieldIndex = entry.fieldsBefore;
    AttachTemplateBar(entry.window, false);
    if (m_pClockTimerDialog) document->Host().UpdateClockTimerList();
  }
  (void)RecordMacroCommand(int32_t(backward ? kCmdPrevTextWindow : kCmdNextTextWindow), 0, 0);
}

// The number returned by one window is the starting number of the next, so the numbering runs
// through the scene in node order and does not restart per window.
void CMfcglView::RenumberTemplates() {
  int32_t number = 0;
  for (const WindowEntry& entry : ListTextWindows(GetActiveSceneGraph(), nullptr))
    number = entry.window->Engine().RenumberTemplate(number);
  (void)RecordMacroCommand(int32_t(kCmdRenumberTemplates), 0, 0);
  CWindow2D* current = GetCurrentTextWindow();
  // The bar is bound again because the field it shows may have a new number.
  if (current) AttachTemplateBar(current, false);
}

// Returns false when there is no text window or the bar cannot be loaded for it. With selectField,
// the engine's current row is passed on, so a non-null row synchronises the stepping index instead
// of moving to another field.
bool CMfcglView::OnSelectTemplateAtCaret(bool selectField) {
  CWindow2D* window = GetCurrentTextWindow();
  if (!window || !LoadTemplateBar(window)) return false;
  if (selectField) {
    (void)SelectTemplateField(window->Engine().GetLegacyData(), false);
    Hide2DObjectDialog();
  }
  return true;
}

void CMfcglView::InstallTemplateMessages() {
  MessageHub* hub = GetMessageHub();
  // Without a hub or a receiver nothing is registered, and the message stays without a handler
  // from here.
  if (!hub || !m_receiver) return;
  hub->SetHandler(m_receiver, kMsgSelectTemplateAtCaret,
                  [this](Message& m) { return LRESULT(OnSelectTemplateAtCaret(m.wParam != 0)); });
}

void CMfcglView::InstallTemplateCommands() {
  CCmdTarget::OnCommand(kCmdNextTextWindow, [this](UINT) { SelectNextTextWindow(false); });
  CCmdTarget::OnCommand(kCmdPrevTextWindow, [this](UINT) { SelectNextTextWindow(true); });
  CCmdTarget::OnCommand(kCmdRenumberTemplates, [this](UINT) { RenumberTemplates(); });
  CCmdTarget::OnCommand(kCmdSpellCheck, [this](UINT) {
    // A spell check that reports false leaves no line in the recorded macro.
    if (!canvas::TextTools().RunSpellCheck(*this)) return;
    (void)RecordMacroCommand(int32_t(kCmdSpellCheck), 0, 0);
  });
  CCmdTarget::OnCommand(kCmdAdvancedTextEffects, [this](UINT) {
    CWindow2D* window = GetCurrentTextWindow();
    if (!window) return;
    ICanvasTextTools& tools = canvas::TextTools();
    TextEffectsRequest request;
    request.effectsFolder = tools.GetAssetDirectory("EFFECTS");
    request.frameRate = tools.GetFrameRate();
    // The field total covers all text windows of the scene, but it is filled in only if the
    // current window has fields of its own; otherwise the request keeps its default.
    if (window->Engine().DLObject().TemplateCount() > 0) {
      int32_t total = 0;
      (void)ListTextWindows(GetActiveSceneGraph(), &total);
      request.templateFields = total;
    }
    // A false result ends the command before the play button and the canvas are refreshed.
    if (!tools.RunAdvancedTextEffects(*this, *window, request)) return;
    UpdatePlayButton(window->GetNode());
    Invalidate();
  });
  CCmdTarget::OnUpdate(kCmdInsertTemplate, [this](CCmdUI* cmd) {
    CWindow2D* window = GetCurrentTextWindow();
    // Disabled only while the current window has templates selected. With no text window the
    // command stays enabled.
    cmd->Enable(!(window && !window->Engine().DLObject().SelectedTemplates().empty()));
    cmd->handled = true;
  });
}

}  // namespace kesto

// ---- fonts of every text window ----

namespace kesto {

namespace {

// Two styles count as the same when their GUID bytes match, even if other settings differ. That is
// how a clock is matched to a style whose effects have since been changed.
bool SameStyleIdentity(const EFFPAR& a, const EFFPAR& b) {
  return std::memcmp(a.m_StyleGuid, b.m_StyleGuid, sizeof a.m_StyleGuid) == 0;
}

bool IsClockWindow(const CWindow2D& window) {
  const int kind = window.GetWindowKind();
  return kind == CWindow2D::kClock || kind == CWindow2D::kTimerUp || kind == CWindow2D::kTimerDown;
}

// A clock or timer of the style's font stops and shows its text in the style's effects.
void ApplyStyleToClock(CWindow2D& window, const EFFPAR& effects) {
  auto* clock = dynamic_cast<CClockTimer*>(&window);
  // The identity is checked before the effects are overwritten, so clocks of other styles keep
  // both their look and their running state.
  if (!clock || !SameStyleIdentity(window.WindowEffects(), effects)) return;
  // The clock is stopped before its effects and text are replaced, so it is not running during the
  // rebuild.
  canvas::InsertHost().StopRunningClock(window);
  window.WindowEffects() = effects;
  clock->RebuildText();
}

}  // namespace

// Puts the style document's font and effects into the text windows without recording undo steps.
// Does nothing when there is no document, no style font or no text window.
void CMfcglView::ApplyStyleDocFontToAllWindows() {
  LOGFONTA font{};
  EFFPAR effects;
  CTimelineDoc* document = GetDocument();
  if (!document || !canvas::ElementHost().GetStyleDocFont(&font, &effects)) return;
  const std::vector<WindowEntry> windows = ListTextWindows(GetActiveSceneGraph(), nullptr);
  if (windows.empty()) return;
  // The state of the rendering context is remembered so that ReleaseCurrent can take into account
  // whether it was already current before this call.
  const bool wasCurrent = IsContextCurrent();
  MakeCurrent();
  for (const WindowEntry& entry : windows) {
    CWindow2D& window = *entry.window;
    if (IsClockWindow(window)) {
      ApplyStyleToClock(window, effects);
      continue;
    }
    window.WindowEffects() = effects;
    (void)window.Engine().DLObject().ReplaceFontByGUID(effects.m_StyleGuid, font, effects);
    RefreshWindowElementNodes(&window, nullptr);
  }
  ReleaseCurrent(wasCurrent);
  // The selection is kept here: the bar only has to show the new font, and the user stays on the
  // current node.
  if (CWindow2D* current = GetCurrentTextWindow()) AttachTemplateBar(current, true);
  Invalidate();
}

// The undoable counterpart of ApplyStyleDocFontToAllWindows: the engine's step count for each
// ordinary window goes into the document's undo list through RecordTextEdits. Clocks and timers
// are restyled without an undo step.
void CMfcglView::ReplaceFontInAllWindows(const EFFPAR& effects, const LOGFONTA& font) {
  for (const WindowEntry& entry : ListTextWindows(GetActiveSceneGraph(), nullptr)) {
    CWindow2D& window = *entry.window;
    if (IsClockWindow(window)) {
      ApplyStyleToClock(window, effects);
      continue;
    }
    // A pending text event is dropped first, so that it does not mix with the steps recorded for
    // this replacement.
    m_pPendingTextUndo.reset();
    window.WindowEffects() = effects;
    const int32_t steps = window.Engine().DLObject().ReplaceFontByGUID(effects.m_StyleGuid, font, effects);
    // A count of 0 means the engine reported no steps for this window, so no undo event is pushed
    // for it.
    if (steps > 0) RecordTextEdits(&window, steps);
    RefreshWindowElementNodes(&window, nullptr);
  }
}

}  // namespace kesto
