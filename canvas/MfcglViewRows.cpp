// The row, word and tab commands of the canvas's current text window: the engine does the edit, the
// canvas records the macro line and turns the engine's undo record into a step of the document's undo
// list. Row shifts fall back to the 3D template of the current node (or its parent).

#include <algorithm>

#include "animation/RowTabDialogs.h"
#include "canvas/CanvasAccessors.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "document/undo/UndoEditText.h"
#include "elements/2DCharPrimitive.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// The undo phrases of the engine's edit codes where the two differ.
constexpr int kPictureEditPhrase = 39;
constexpr int kExpandRowPhrase = 41;
constexpr int kSwapRowsPhrase = 45;
constexpr int kShiftRowInTemplatePhrase = 34;

// Codes other than the four listed serve as their own phrase. Expanding a row gives 41, while a
// row shift gives 34 inside a template and its own code elsewhere.
int PhraseOf(int code, bool inTemplate) {
  switch (code) {
    case CVelmar2dCGDLObject::ecPicture: return kPictureEditPhrase;
    case CVelmar2dCGDLObject::ecExpandRow: return kExpandRowPhrase;
    case CVelmar2dCGDLObject::ecSwapRows: return kSwapRowsPhrase;
    case CVelmar2dCGDLObject::ecShiftRow: return inTemplate ? kShiftRowInTemplatePhrase : code;
    default: return code;
  }
}

// The 3D template fallback's direction codes of the row shifts.
int TemplateShiftCode(UINT id) {
  // The super shifts are the plain codes plus 7, so left is 1 and super left is 8. Any other
  // command gives 0. ShiftRows writes the result to the template.
  switch (id) {
    case CMfcglView::kCmdShiftRowLeft: return 1;
    case CMfcglView::kCmdShiftRowRight: return 2;
    case CMfcglView::kCmdShiftRowUp: return 3;
    case CMfcglView::kCmdShiftRowDown: return 4;
    case CMfcglView::kCmdSuperShiftRowLeft: return 8;
    case CMfcglView::kCmdSuperShiftRowRight: return 9;
    case CMfcglView::kCmdSuperShiftRowUp: return 10;
    case CMfcglView::kCmdSuperShiftRowDown: return 11;
    default: return 0;
  }
}

// The window's engine forgets an undo record no one turned into a step: the step a command makes is
// its own edit's.
CWindow2D* Fresh(CWindow2D* window) {
  // Reading the flag also consumes it, and BeginTextEditUndo tests the same flag. This call
  // therefore belongs before an edit; placed after one, it would swallow that edit's undo step.
  // Null passes through, so callers can test the result directly.
  if (window) (void)window->Engine().DLObject().EntryAddedToUndoList();
  return window;
}

// The tab dialog's record of an engine tab stop and back. The engine aligns a stop left, centred or
// right and keeps neither a column number nor auto erase: the column shown is the stop's number in its
// row, "none" keeps the stop's alignment, numeric and decimal stops align right.
TextTabStopRecord TabStopRecordOf(const RowTab& stop, int tab) {
  TextTabStopRecord record;
  record.x = stop.position;
  // The dialog counts 1 for centred, 2 for left and 3 for right, and RowTabOf must read the same
  // numbers back.
  record.justification = stop.alignment == RowTab::centre ? 1 : stop.alignment == RowTab::right ? 3 : 2;
  // Tabs count from 0 and columns from 1, so tab 0 is shown as column 1.
  record.column = tab + 1;
  return record;
}

RowTab RowTabOf(const TextTabStopRecord& record, const RowTab& stop) {
  constexpr int32_t kPositionLimit = 8192;
  // Starting from the existing stop keeps every field the dialog does not set, and its alignment
  // when the justification is outside 1 to 5.
  RowTab result = stop;
  // Positions are held within 1 to 8192: an entered 0 becomes 1, and 9000 becomes 8192.
  result.position = std::clamp(record.x, 1, kPositionLimit);
  switch (record.justification) {
    case 1: result.alignment = RowTab::centre; break;
    case 2: result.alignment = RowTab::left; break;
    case 3:
    case 4:
    case 5: result.alignment = RowTab::right; break;
    default: break;
  }
  return result;
}

// The node's element when it is a 3D template, else its parent's.
CPrimitive* TemplateOfNodeOrParent(CNode* node) {
  // The loop visits two nodes at most: after the node comes its parent, and after the parent the
  // condition yields null. Templates further up are not found.
  for (CNode* n = node; n; n = n == node ? node->GetParent() : nullptr) {
    CPrimitive* element = n->GetPrimitive();
    if (element && element->GetTypeId() == Type3DTemplate) return element;
  }
  return nullptr;
}

}  // namespace

// ---- the current text window ----

bool CMfcglView::IsEditableKind(int kind) {
  // Clocks, timers and splines are refused; any other window kind counts as editable, animated
  // text included.
  return kind != CWindow2D::kClock && kind != CWindow2D::kTimerUp && kind != CWindow2D::kTimerDown &&
         kind != CWindow2D::kSpline;
}

// The document's current node comes first, and the canvas's own m_pCurrentNode serves only when
// the document has none. While m_bImeGuard is set the result is null, which turns off every
// command that relies on this lookup.
CWindow2D* CMfcglView::GetCurrentTextWindow() const {
  if (m_bImeGuard) return nullptr;
  CTimelineDoc* document = GetDocument();
  CNode* node = document ? document->GetCurrentNode() : nullptr;
  if (!node) node = m_pCurrentNode;
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element || element->GetKind() != KindTextWindow) return nullptr;
  return dynamic_cast<CWindow2D*>(element);
}

// Stricter than GetCurrentTextWindow: the window kind must be editable and, in playout mode, the
// level of its node must not exceed 2. Level 2 can still be edited, level 3 cannot. A window
// without a node skips the level test.
CWindow2D* CMfcglView::EditableTextWindow() const {
  CWindow2D* window = GetCurrentTextWindow();
  if (!window || !IsEditableKind(window->GetWindowKind())) return nullptr;
  ICanvasViewHost& host = canvas::ViewHost();
  if (host.IsPlayoutMode() && window->GetNode() && host.GetPlayoutLevel(window->GetNode()) > 2) return nullptr;
  return window;
}

// ---- the text-edit undo step ----

void CMfcglView::BeginTextEditUndo(CWindow2D* window) {
  if (!window) return;
  CTimelineDoc* document = GetDocument();
  CVelmar2dCGDLObject& engine = window->Engine().DLObject();
  // Call this after the edit, since it turns the record the engine has just made into a step. The
  // flag is read first in the condition, so the record is consumed even when there is no document
  // or undo list to take it.
  if (engine.EntryAddedToUndoList() && document && document->GetUndoList()) {
    // A node stored earlier through kMsgTextUndoNode is kept; only an empty one is filled from the
    // canvas or the document.
    if (!m_pTextUndoNode) m_pTextUndoNode = m_pCurrentNode ? m_pCurrentNode : document->GetCurrentNode();
    // The step belongs to the window's node: a node kept from another window would step the wrong engine.
    CNode* node = m_pTextUndoNode && m_pTextUndoNode->GetPrimitive() == window ? m_pTextUndoNode : window->GetNode();
    if (node) {
      // -1 stands for an edit outside any template field, and it also tells PhraseOf which phrase
      // a row shift gets.
      int32_t templateIndex = -1;
      if (CLegacyRowBased* field = engine.ActiveTemplate()) {
        CMyElementOL& regions = engine.Elements();
        // Region 0 is left out and the rest count from 0, so an active field in region 3 gives
        // template index 2.
        for (int i = 1; i < regions.GetNumberOfTextRegions(); ++i)
          if (regions.GetTextRegionPtr(i) == field) templateIndex = i - 1;
      }
      auto* event = new CUndoEditText(node);
      event->SetEditCode(PhraseOf(engine.LastEditCode(), templateIndex >= 0));
      event->SetTemplateIndex(templateIndex);
      event->Describe();
      // The event is handed to the undo list here and not deleted in this method.
      document->GetUndoList()->Push(event);
    }
  }
  // These last steps run for any window, even when the edit left no undo record.
  RefreshStatusAfterEdit(window);
  if (window->IsAnimatedTextKind()) window->ApplyAnimationRate();
}

// ---- the command table ----

void CMfcglView::InstallRowCommands() {
  // All these commands share one handler, and the result of RunRowCommand is dropped. A new
  // command must be added to this list and given a case there. The lambdas hold `this`, so the
  // handlers may not be called after the canvas is gone.
  for (UINT id : {kCmdShiftRowRight, kCmdShiftRowLeft, kCmdShiftRowUp, kCmdShiftRowDown, kCmdSuperShiftRowRight,
                  kCmdSuperShiftRowLeft, kCmdSuperShiftRowUp, kCmdSuperShiftRowDown, kCmdSqueezeWordLeft,
                  kCmdSqueezeWordRight, kCmdSqueezeRow, kCmdExpandRow, kCmdSqueezeDialog, kCmdPrevWord, kCmdNextWord,
                  kCmdSwapRowUp, kCmdSwapRowDown, kCmdInsertRow, kCmdDeleteRow, kCmdDeleteToEndOfRow, kCmdSelectAll,
                  kCmdCtrlTab, kCmdInsertRowTab, kCmdSelectRowTab, kCmdNextRowTab, kCmdPrevRowTab,
                  kCmdRowTabPropertiesAtMouse, kCmdRowTabProperties, kCmdTabColumnMode, kCmdRowShiftLock,
                  kCmdSwapRowPrioritiesUp, kCmdSwapRowPrioritiesDown, kCmdWordWrap, kCmdPickupColorFont,
                  kCmdSetColorFont, kCmdBlankAtCaret}) {
    CCmdTarget::OnCommand(id, [this](UINT command) { RunRowCommand(command); });
  }
  // A separate list, because not every command needs its state updated. kCmdTextWindowWordCommands
  // and kCmdColumnIndicator appear here alone and get no command handler in this method.
  for (UINT id : {kCmdSwapRowUp, kCmdSwapRowDown, kCmdSwapRowPrioritiesUp, kCmdSwapRowPrioritiesDown, kCmdPrevWord,
                  kCmdNextWord, kCmdInsertRow, kCmdDeleteRow, kCmdTextWindowWordCommands, kCmdTabColumnMode,
                  kCmdColumnIndicator, kCmdRowShiftLock}) {
    CCmdTarget::OnUpdate(id, [this](CCmdUI* cmd) { OnUpdateRowCommand(cmd); });
  }
}

void CMfcglView::InstallRowMessages() {
  // Both the hub and the receiver must exist by now, otherwise no handler is set.
  if (MessageHub* hub = GetMessageHub(); hub && m_receiver) {
    for (UINT message : {kMsgSqueezeWordLeft, kMsgSqueezeWordRight, kMsgExpandRow, kMsgSqueezeRow,
                         kMsgBeginTextEditUndo, kMsgTextUndoNode}) {
      // Only the message number is passed on; its parameters are not used.
      hub->SetHandler(m_receiver, message, [this](Message& m) { return OnRowMessage(m.message); });
    }
  }
}

// The window may be null for the first two messages: one needs no window, and BeginTextEditUndo
// ignores null. The edits below need a window, and unlike the matching commands they write no
// macro line.
LRESULT CMfcglView::OnRowMessage(UINT message) {
  CWindow2D* window = GetCurrentTextWindow();
  switch (message) {
    case kMsgTextUndoNode: {
      CTimelineDoc* document = GetDocument();
      // Keeps the node that is current now, so that a later BeginTextEditUndo can attach its step
      // to it.
      m_pTextUndoNode = document ? document->GetCurrentNode() : m_pCurrentNode;
      return 0;
    }
    case kMsgBeginTextEditUndo:
      // Fresh must not be called on this path: it would discard the very record this message asks
      // to turn into a step.
      BeginTextEditUndo(window);
      return 0;
    default:
      break;
  }
  if (!Fresh(window)) return 0;
  CVelmar2dCGWnd& engine = window->Engine();
  if (message == kMsgSqueezeWordLeft) engine.SqueezeWordLeft();
  if (message == kMsgSqueezeWordRight) engine.SqueezeWordRight();
  if (message == kMsgExpandRow) engine.ExpandRow();
  if (message == kMsgSqueezeRow) engine.SqueezeRow();
  BeginTextEditUndo(window);
  Invalidate();
  return 0;
}

// The first switch holds commands that work without a text window or look up their own. The second
// needs a window with no left-over undo record. Cases there that end in `break` share the closing
// steps (macro line, undo step, redraw); the others return by themselves and must do what they
// need of these.
bool CMfcglView::RunRowCommand(UINT id) {
  // The command's macro line (the names are registered with the canvas's other commands).
  auto record = [this, id] { RecordMacroCommand(int32_t(id), 0, 0); };
  switch (id) {
    case kCmdShiftRowRight:
    case kCmdShiftRowLeft:
    case kCmdShiftRowUp:
    case kCmdShiftRowDown:
    case kCmdSuperShiftRowRight:
    case kCmdSuperShiftRowLeft:
    case kCmdSuperShiftRowUp:
    case kCmdSuperShiftRowDown:
      return ShiftRows(id);
    case kCmdSqueezeDialog:
      canvas::ViewHost().ShowSqueezeDialog();
      return true;
    case kCmdTabColumnMode: {
      m_bTabColumnMode = !m_bTabColumnMode;
      CSceneGraph* graph = GetDocument() ? GetDocument()->GetSceneGraph() : nullptr;
      // Each text window's engine has its own copy of the mode, so the new value is written to all
      // those in the scene graph. RowTabProperties later reads the engine's copy, not the canvas's
      // flag.
      for (CNode* node = graph ? graph->GetNextNode(nullptr) : nullptr; node; node = graph->GetNextNode(node)) {
        CPrimitive* element = node->GetPrimitive();
        if (auto* window = element && element->GetKind() == KindTextWindow ? dynamic_cast<CWindow2D*>(element) : nullptr)
          window->Engine().m_bTabColumnMode = m_bTabColumnMode;
      }
      return true;
    }
    case kCmdRowShiftLock:
      m_bRowShiftLock = !m_bRowShiftLock;
      // The lock is a static member of the engine class, so it holds for all windows at once,
      // while ShiftRows passes on the canvas's copy. Both must change together.
      CVelmar2dCGWnd::M_bRowShiftLock = m_bRowShiftLock;
      canvas::ViewHost().ShowRowShiftLock(m_bRowShiftLock);
      // The macro line carries the new state as 1 or 0, so replaying it does not depend on the
      // state before.
      RecordMacroCommand(int32_t(id), 1, m_bRowShiftLock ? 1 : 0);
      return true;
    case kCmdWordWrap:
      CVelmar2dCGWnd::M_bWordWrap = !CVelmar2dCGWnd::M_bWordWrap;
      return true;
    case kCmdPickupColorFont:
      return PickupColorFont();
    case kCmdBlankAtCaret:
      return BlankAtCaret();
    default:
      break;
  }
  CWindow2D* window = Fresh(GetCurrentTextWindow());
  if (!window) return false;
  CVelmar2dCGWnd& engine = window->Engine();
  CVelmar2dCGDLObject& text = engine.DLObject();
  switch (id) {
    case kCmdSqueezeWordLeft: engine.SqueezeWordLeft(); break;
    case kCmdSqueezeWordRight: engine.SqueezeWordRight(); break;
    case kCmdSqueezeRow: engine.SqueezeRow(); break;
    case kCmdExpandRow: engine.ExpandRow(); break;
    case kCmdPrevWord:
    case kCmdNextWord:
      // 1 goes to the next word and 0 to the previous one. Only the caret moves, so there is no
      // undo step.
      text.GotoPrevNextWord(id == kCmdNextWord ? 1 : 0);
      Invalidate();
      return true;
    case kCmdSwapRowUp:
    case kCmdSwapRowDown: {
      // The command asks the same rule that enables its button, so a call from a key or macro
      // obeys it too. On the first row of three, swapping up is refused and returns false. The
      // rule also demands an editable window, which the lookup above does not.
      CCmdUI state(id);
      OnUpdateRowCommand(&state);
      if (!state.enabled) return false;
      text.SwapRows(id == kCmdSwapRowUp ? 1 : -1);
      BeginTextEditUndo(window);
      Invalidate();
      return true;
    }
    case kCmdInsertRow:
    case kCmdDeleteRow:
      // Only an edit the engine made is recorded.
      if (!(id == kCmdInsertRow ? engine.OnEditInsertRow() : engine.OnEditDeleteRow())) return false;
      RecordMacroCommand(int32_t(id), 0, 0);
      BeginTextEditUndo(window);
      Invalidate();
      return true;
    case kCmdDeleteToEndOfRow: text.DeleteToEndOfRow(); break;
    case kCmdSelectAll: {
      if (window->m_bAnimatedElements) return false;
      bool selected = false;
      // Inside a template the engine selects the characters of the field. Elsewhere the window
      // must also be editable. The command is recorded only if something ended up selected.
      if (engine.InTemplate()) {
        selected = engine.SelectAllChar();
      } else if (EditableTextWindow()) {
        text.SelAll();
        selected = text.HasSelection();
      }
      if (selected) RecordMacroCommand(int32_t(id), 0, 0);
      Invalidate();
      return selected;
    }
    case kCmdCtrlTab: engine.InsertTabKey(); break;
    case kCmdInsertRowTab: engine.InsertRowTab(); break;
    case kCmdSelectRowTab:
      engine.SelectRowTab(POINT{0, 0}, 1);
      record();
      Invalidate();
      return true;
    case kCmdNextRowTab:
    case kCmdPrevRowTab:
      if (id == kCmdNextRowTab) engine.OnRowTab();
      else engine.OnReverseRowTab();
      record();
      Invalidate();
      return true;
    case kCmdRowTabPropertiesAtMouse:
    case kCmdRowTabProperties:
      return RowTabProperties(id == kCmdRowTabPropertiesAtMouse);
    case kCmdSwapRowPrioritiesUp:
    case kCmdSwapRowPrioritiesDown:
      return SwapRowPriorities(id == kCmdSwapRowPrioritiesUp);
    case kCmdSetColorFont:
      return SetColorFont();
    default:
      return false;
  }
  // Reached only by the cases that break out of the switch, all of them edits of the text or its
  // tabs. BeginTextEditUndo makes a step only if the engine recorded one.
  record();
  BeginTextEditUndo(window);
  Invalidate();
  return true;
}

bool CMfcglView::ShiftRows(UINT id) {
  // A current window that is not editable, such as a clock, counts as none here, and the shift
  // goes on to the template below.
  if (CWindow2D* window = Fresh(EditableTextWindow())) {
    CVelmar2dCGWnd& engine = window->Engine();
    // The lock is handed only to the vertical shifts; left and right take no argument.
    const bool lock = m_bRowShiftLock;
    switch (id) {
      case kCmdShiftRowRight: engine.OnShiftRowRight(); break;
      case kCmdShiftRowLeft: engine.OnShiftRowLeft(); break;
      case kCmdShiftRowUp: engine.OnShiftRowUp(lock); break;
      case kCmdShiftRowDown: engine.OnShiftRowDown(lock); break;
      case kCmdSuperShiftRowRight: engine.OnSuperShiftRowRight(); break;
      case kCmdSuperShiftRowLeft: engine.OnSuperShiftRowLeft(); break;
      case kCmdSuperShiftRowUp: engine.OnSuperShiftRowUp(lock); break;
      case kCmdSuperShiftRowDown: engine.OnSuperShiftRowDown(lock); break;
      default: return false;
    }
    RecordMacroCommand(int32_t(id), 0, 0);
    BeginTextEditUndo(window);
    Invalidate();
    return true;
  }
  CTimelineDoc* document = GetDocument();
  // Only the document's current node is considered here, without the fallback to m_pCurrentNode
  // that the text window lookup has.
  CPrimitive* templ = TemplateOfNodeOrParent(document ? document->GetCurrentNode() : nullptr);
  if (!templ) return false;
  // The shift is handed over as a direction code, for example 3 for up or 10 for super up.
  templ->SetIntValue(kTemplateShiftValue, 0, TemplateShiftCode(id));
  Invalidate();
  return true;
}

// Accepts the same two targets, in the same order, as ShiftRows. A change to what ShiftRows can
// shift has to be made here as well.
bool CMfcglView::SuperShiftApplies() const {
  if (EditableTextWindow()) return true;
  CTimelineDoc* document = GetDocument();
  return TemplateOfNodeOrParent(document ? document->GetCurrentNode() : nullptr) != nullptr;
}

// Opens the tab dialog when a tab stop is found and the row dialog when not. Cancelling still
// returns true; false means there is no text window or the row's settings could not be read.
bool CMfcglView::RowTabProperties(bool atMouse) {
  CWindow2D* window = Fresh(GetCurrentTextWindow());
  if (!window) return false;
  CVelmar2dCGWnd& engine = window->Engine();
  ICanvasViewHost& host = canvas::ViewHost();
  int tab = -1;
  if (atMouse) {
    // The last mouse point is converted to the engine's client coordinates before the tab under it
    // is looked up.
    const POINT point = engine.MyScreenToClient(m_LastMousePoint);
    tab = engine.SelectRowTab(point, 0);
  } else {
    tab = engine.m_nCurrentTab;
  }
  const int row = engine.DLObject().Active().CaretRow();
  // A negative tab means that none is selected or hit, which leads to the row dialog.
  const RowTab* stop = tab >= 0 ? engine.GetRowTab(row, tab) : nullptr;
  if (!stop) {
    CVelmar2dCGDLObject::RowSettings settings;
    if (!engine.DLObject().GetRowSettings(row, settings)) return false;
    // Only the justification passes through the dialog. The other settings read above stay in
    // `settings` and go back to the row unchanged.
    TextRowRecord record{settings.justification};
    C2DRowDialog dialog;
    dialog.SetRow(&record, row);
    if (host.RunRowDialog(dialog)) {
      settings.justification = record.justification;
      if (engine.DLObject().SetRowSettings(row, settings)) {
        engine.DrawResult(0);
        BeginTextEditUndo(window);
      }
    }
    Invalidate();
    return true;
  }
  TextTabStopRecord record = TabStopRecordOf(*stop, tab);
  C2DTabDialog dialog;
  // The dialog works on the record through this pointer, so the record has to outlive the dialog.
  // Its values are read back once the dialog has been accepted.
  dialog.SetTab(&record, row, tab);
  // In tab column mode the like tabs of every row take the settings in the same step.
  if (host.RunTabDialog(dialog) &&
      engine.DLObject().SetRowTab(row, tab, RowTabOf(record, *stop), engine.m_bTabColumnMode)) {
    if (!engine.m_bTabColumnMode) engine.DrawResult(0);
    BeginTextEditUndo(window);
  }
  Invalidate();
  return true;
}

bool CMfcglView::SwapRowPriorities(bool up) {
  CWindow2D* window = Fresh(GetCurrentTextWindow());
  if (!window) return false;
  CVelmar2dCGDLObject& text = window->Engine().DLObject();
  CLegacyRowBased& region = text.Active();
  const Paragraph* row = region.GetParagraph(region.CaretRow());
  // Only a row that has a priority can take part; for any other the command reports failure and
  // changes nothing.
  if (!row || !row->HasPriority()) return false;
  // If the swap in the wanted direction fails, the opposite one is tried, so the command can still
  // act at the end of the order.
  if (!text.SwapRowPriorities(up)) text.SwapRowPriorities(!up);
  // One step against the direction and one along it: the selection follows the caret again.
  text.CursorLeftRight(!up, false);
  text.CursorLeftRight(up, false);
  BeginTextEditUndo(window);
  Invalidate();
  return true;
}

bool CMfcglView::PickupColorFont() {
  if (CWindow2D* window = GetCurrentTextWindow()) {
    // Picking up properties does not edit the text, so the engine's undo record is neither cleared
    // first nor turned into a step.
    if (!window->Engine().DLObject().PickupColorFontProperties()) return false;
  } else {
    CTimelineDoc* document = GetDocument();
    CNode* node = document ? document->GetCurrentNode() : nullptr;
    auto* character = node ? dynamic_cast<C2DCharPrimitive*>(node->GetPrimitive()) : nullptr;
    // Without a text window the style can come from a 2D character element. It is written straight
    // into the document's style font and effects; `document` cannot be null here, because
    // `character` was found through it.
    if (!character || !character->GetStyle(document->GetStyleFont(), document->GetStyleEffects())) return false;
  }
  RecordMacroCommand(int32_t(kCmdPickupColorFont), 0, 0);
  // Tells the document's views that the style font may have changed. Failed pickups have already
  // returned, so they notify nobody.
  if (CTimelineDoc* document = GetDocument()) document->NotifyViews(this, kHintStyleFont, nullptr);
  return true;
}

bool CMfcglView::SetColorFont() {
  CWindow2D* window = Fresh(GetCurrentTextWindow());
  if (!window) return false;
  CVelmar2dCGWnd& engine = window->Engine();
  const bool changed = engine.DLObject().SetColorFontProperties();
  // Sent inside a template even if no property changed, and the macro command below is likewise
  // recorded either way. Only the undo step and the redraw depend on a change.
  if (engine.InTemplate()) canvas::ViewHost().RouteToApplication(kCmdTemplateBarRefresh, 0, nullptr);
  if (changed) {
    BeginTextEditUndo(window);
    Invalidate();
  }
  RecordMacroCommand(int32_t(kCmdSetColorFont), 0, 0);
  return changed;
}

// Overwrites the character at the caret with a blank and steps back, so the caret ends where it
// began. With the caret before the "e" of "abcdef" the text becomes "abcd f", and the caret stands
// before the blank.
bool CMfcglView::BlankAtCaret() {
  ICanvasViewHost& host = canvas::ViewHost();
  // Remembers whether overstrike was turned on here, so that a mode the user had already chosen is
  // not switched off at the end.
  const bool switched = !host.IsOverstrike();
  if (switched) host.SetOverstrike(true);
  CWindow2D* window = Fresh(GetCurrentTextWindow());
  // An installed character handler takes the blank as if it had been typed. The engine is driven
  // directly only when there is no handler, and then the undo step has to be made here.
  if (m_onChar) {
    m_onChar(u' ', 1, 57);
  } else if (window) {
    CVelmar2dCGDLObject& text = window->Engine().DLObject();
    // The engine's own insert flag is saved and put back around the blank; with it set, the blank
    // would push the text along instead of replacing a character.
    const bool insert = text.m_bInsertMode;
    text.m_bInsertMode = false;
    text.AddWideText(u" ");
    text.m_bInsertMode = insert;
    BeginTextEditUndo(window);
  }
  // The step back is chosen separately from the blank, since either handler may be installed
  // without the other.
  if (m_onKeyDown) {
    m_onKeyDown(CVelmar2dCGWnd::kLeft, 1, 337);
  } else if (window) {
    window->Engine().DLObject().CursorLeftRight(false, false);
  }
  if (!switched) return true;
  host.SetOverstrike(false);
  // The engine is told of the return to insert mode along with the host, so that the two agree.
  if (window) window->Engine().SetInsOvr(0);
  Invalidate();
  return true;
}

void CMfcglView::OnUpdateRowCommand(CCmdUI* cmd) {
  switch (cmd->id) {
    case kCmdTabColumnMode:
      cmd->SetCheck(m_bTabColumnMode ? 1 : 0);
      return;
    case kCmdColumnIndicator:
      // The update also works backwards: the canvas takes its mode from the current window's
      // engine, so the flag follows the window. Without a window the last value stays.
      if (CWindow2D* window = GetCurrentTextWindow()) m_bTabColumnMode = window->Engine().m_bTabColumnMode;
      cmd->Enable(m_bTabColumnMode);
      return;
    case kCmdRowShiftLock:
      cmd->Enable(true);
      cmd->SetCheck(m_bRowShiftLock ? 1 : 0);
      return;
    case kCmdPrevWord:
    case kCmdNextWord:
    case kCmdInsertRow:
    case kCmdDeleteRow:
    case kCmdTextWindowWordCommands:
      // These commands need just a current text window, so clocks and timers qualify as well,
      // unlike in the swap rules below.
      cmd->Enable(GetCurrentTextWindow() != nullptr);
      return;
    default:
      break;
  }
  CWindow2D* window = EditableTextWindow();
  CVelmar2dCGDLObject* text = window ? &window->Engine().DLObject() : nullptr;
  CLegacyRowBased* region = text ? &text->Active() : nullptr;
  // The region is brought up to date before its rows are counted, as the tests below rely on the
  // row list and the caret row.
  if (region) region->UpdateIfNeeded();
  if (!region || !region->GetParagraph(region->CaretRow())) {
    cmd->Enable(false);
    return;
  }
  const int rows = int(region->Paragraphs().size());
  const int row = region->CaretRow();
  switch (cmd->id) {
    // With three rows, the first can only be swapped down and the last only up, while the middle
    // one can go both ways. A single row cannot be swapped at all.
    case kCmdSwapRowUp: cmd->Enable(rows > 1 && row > 0); return;
    case kCmdSwapRowDown: cmd->Enable(rows > 1 && row < rows - 1); return;
    // The priority swaps come here. They need more than one row, but the caret's row does not
    // limit them; SwapRowPriorities tests the row itself.
    default: cmd->Enable(rows > 1); return;
  }
}

bool CMfcglView::OnSysKeyDown(UINT key, UINT flags) {
  (void)flags;
  constexpr UINT kKeyB = 'B', kKeyL = 'L', kKeyF10 = 0x79;
  // Handled before the guard and window tests, so the context menu opens even when no text window
  // is current.
  if (key == kKeyF10) {
    canvas::ViewHost().OpenContextMenu(m_LastMousePoint);
    return true;
  }
  if ((key != kKeyB && key != kKeyL) || m_bImeGuard) return false;
  CTimelineDoc* document = GetDocument();
  CNode* current = document ? document->GetCurrentNode() : nullptr;
  if (!current || !GetCurrentTextWindow()) return false;
  // B lines the windows up by their Y position and L by their X position.
  const int32_t param = key == kKeyB ? YPosition : XPosition;
  const int32_t frame = GetCurrentFrame();
  FrameValuesRef values = current->GetFrameValues(frame, 0, false);
  if (!values) return false;
  // The value is copied out once, before the loop sets keys on the other nodes, so every window
  // gets the same anchor.
  const double anchor = values[param];
  CSceneElements* record = document->GetActiveScene();
  // Walks the active scene and leaves out the current node, which supplies the value, and anything
  // that is not a text window. If the current window's X position is 120 at frame 50, L sets a key
  // of 120 at frame 50 on each of the others.
  for (CNode* node = document->NextSceneNode(nullptr, record); node; node = document->NextSceneNode(node, record)) {
    CPrimitive* element = node->GetPrimitive();
    if (node != current && element && element->GetKind() == KindTextWindow)
      node->SetKey(param, frame, anchor, ModeDefault, true);
  }
  Invalidate();
  return true;
}

}  // namespace kesto
