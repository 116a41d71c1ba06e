// The canvas's keys: the text window being edited takes them through its engine; otherwise the arrows
// nudge the selected objects by the edit tool, Ctrl+"=" and Ctrl+"-" switch the translation of typed
// characters, and the numeric keypad builds the message number that its Enter reads.

#include <cstdio>
#include <cstring>

#include "canvas/MfcglView.h"
#include "render_device/GL.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoModKF.h"
#include "elements/3DTemplate.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "platform/InputState.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// The values are Windows virtual-key codes, and the range tests below rely on their order: 37 to
// 40 are the four arrows, and 33 to 40 also takes in Page Up, Page Down, End and Home.
enum : UINT {
  kKeyBack = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyShift = 16,
  kKeyCtrl = 17,
  kKeyAlt = 18,
  kKeyCapsLock = 20,
  kKeyEscape = 27,
  kKeyPageUp = 33,
  kKeyLeft = 37,
  kKeyUp = 38,
  kKeyRight = 39,
  kKeyDown = 40,
  kKeyDelete = 46,
  kKeyApps = 93,
  kKeyF10 = 121,
  kKeyEquals = 187,
  kKeyMinus = 189,
  kKeyHome = 36,
};

bool IsArrow(UINT key) { return key >= kKeyLeft && key <= kKeyDown; }

// The shift increment of the 2D engine's super shifts: the step of a Shift+arrow nudge, in pixels.
constexpr int32_t kSuperShiftIncrement = CVelmar2dCGDLObject::kSuperShiftFactor;

bool MacroRecording() {
  ICanvasMacros* macros = canvas::ViewHost().GetMacros();
  return macros && macros->IsMacroRecording();
}

void RecordLine(const std::string& line) {
  if (ICanvasMacros* macros = canvas::ViewHost().GetMacros(); macros && macros->IsMacroRecording())
    macros->RecordMacroLine(line);
}

// The walk starts at the parent, so the node's own selection does not count, and a null node gives
// false. The nudge uses it to leave out a node that its selected parent already carries along.
bool HasSelectedAncestor(const CSceneGraph& graph, CNode* node) {
  for (CNode* p = node ? node->GetParent() : nullptr; p; p = p->GetParent())
    if (graph.IsSelected(p)) return true;
  return false;
}

}  // namespace

// Text longer than the buffer is cut to fit. Old characters stay behind the new ones, so
// m_nUnicodeChars alone tells how many are valid.
void CMfcglView::SetKeyCharacters(const std::u16string& text) {
  m_nUnicodeChars = int32_t(std::min<size_t>(text.size(), m_UnicodeChars.size()));
  for (int32_t i = 0; i < m_nUnicodeChars; ++i) m_UnicodeChars[size_t(i)] = text[size_t(i)];
}

// The command ids do not follow the digits: 32960 is 3, while 32954 to 32959 are 4 to 9, so
// subtracting the first id would give wrong digits. Any other id gives -1, which OnKeypadDigit
// ignores.
int32_t CMfcglView::KeypadDigitOf(UINT id) {
  switch (id) {
    case 32951: return 0;
    case 32952: return 1;
    case 32953: return 2;
    case 32960: return 3;
    case 32954: return 4;
    case 32955: return 5;
    case 32956: return 6;
    case 32957: return 7;
    case 32958: return 8;
    case 32959: return 9;
    default: return -1;
  }
}

// The handlers capture this view's pointer, so they must not be run once the view is gone.
void CMfcglView::InstallKeyCommands() {
  CCmdTarget::OnCommandRange(kCmdKeypadDigitFirst, kCmdKeypadDigitLast,
                             [this](UINT id) { OnKeypadDigit(KeypadDigitOf(id)); });
  CCmdTarget::OnCommand(kCmdKeypadClear, [this](UINT) { OnKeypadClear(); });
  CCmdTarget::OnCommand(kCmdKeypadClearAlt, [this](UINT) { OnKeypadClear(); });
  CCmdTarget::OnCommand(kCmdSelectPreviousObject, [this](UINT) { OnSelectPreviousObject(); });
}

// ---- WM_KEYDOWN ----

void CMfcglView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  ICanvasViewHost& host = canvas::ViewHost();
  const bool shift = IsKeyDown(VK_SHIFT);
  const bool ctrl = IsKeyDown(VK_CONTROL);
  // Recording comes before every early return, so a macro also gets the keys that end in the menu,
  // the translation switch or a dead key.
  if (m_pSelection && MacroRecording()) m_pSelection->RecordKey("ActiveCanvas", key, repeat, flags);
  if (key == kKeyApps || (key == kKeyF10 && shift)) {
    host.OpenContextMenu(m_LastMousePoint);
    return;
  }
  // The characters of the key on the current layout wait for WM_CHAR; a dead key composes instead.
  if (m_nInputMode == 0 || (m_nInputMode & kInputUnicodePending)) {
    // Shift and Ctrl do not end a pending dead key, so a dead key followed by Shift and a letter
    // can still compose. The first other key ends it, and its own characters are dropped here.
    const bool keepDead = key == kKeyShift || key == kKeyCtrl;
    if (m_bDeadKeyPending) {
      if (!keepDead) m_bDeadKeyPending = false;
      m_nUnicodeChars = 0;
      return;
    }
    if (m_nUnicodeChars > 0 && m_UnicodeChars[0] != 0) m_nInputMode = kInputUnicodePending;
  }
  // Ctrl+"=" sets the one-time mode whatever the mode was. Ctrl+"-" is a toggle: from 0 it goes to
  // kInputTranslate, and from any other mode, a pending one included, back to 0.
  if (ctrl && (key == kKeyEquals || key == kKeyMinus)) {
    if (key == kKeyEquals)
      m_nInputMode = kInputTranslateOnce;
    else
      m_nInputMode = m_nInputMode == 0 ? kInputTranslate : 0;
    host.ShowTranslationPane(m_nInputMode != 0);
    char line[64];
    std::snprintf(line, sizeof line, kTranslationModeLine, m_nInputMode != 0 ? "True" : "False");
    RecordLine(line);
    return;
  }
  // The pending mode and characters are dropped before the branches, so each way out of the Tab
  // handling leaves them cleared.
  if (key == kKeyTab) {
    if (m_nInputMode == kInputUnicodePending) m_nInputMode = 0;
    m_nUnicodeChars = 0;
    if (CWindow2D* window = GetCurrentTextWindow()) {
      // Text without template fields takes the tab as a character.
      if (window->Engine().DLObject().TemplateCount() == 0) {
        TypeInTextWindow(window, kKeyTab, repeat, flags);
        return;
      }
      window->Engine().DLObject().NextTemplate();
      window->Engine().DrawResult(0);
    }
    Invalidate();
    return;
  }
  CTimelineDoc* document = GetDocument();
  // While the IME guard is set no window takes the key, so an arrow falls through to
  // NudgeSelection.
  CWindow2D* window = m_bImeGuard ? nullptr : GetCurrentTextWindow();
  if (window) {
    CNode* current = document ? document->GetCurrentNode() : nullptr;
    // An arrow normally belongs to the text being edited, but once a node other than the current
    // one is selected too, it moves the selection instead. Other keys still go to the text.
    bool othersSelected = false;
    if (CSceneGraph* graph = GetActiveSceneGraph())
      for (CNode* n = graph->GetNextSelected(nullptr); n && !othersSelected; n = graph->GetNextSelected(n))
        othersSelected = n != current;
    if (!(IsArrow(key) && othersSelected)) {
      // Keypad Enter with Num Lock on returns before the engine sees it, so it adds nothing to the
      // text here.
      if (key == kKeyEnter && (flags & kKeyDataExtended) && host.IsNumLockOn()) {
        if (m_nInputMode == kInputUnicodePending) m_nInputMode = 0;
        return;  // WM_CHAR asks for the read
      }
      CVelmar2dCGWnd& engine = window->Engine();
      CVelmar2dCGDLObject& text = engine.DLObject();
      // Read before the engine handles the key, which may change the selection. A Shift+arrow that
      // starts with a selection opens no undo record.
      const bool keepsSelection = text.HasSelection() && shift;
      // The lock is a static member shared by all engine windows, so this view's setting is put in
      // place before each key.
      CVelmar2dCGWnd::M_bRowShiftLock = m_bRowShiftLock;
      const bool wasCurrent = IsContextCurrent();
      if (window->m_bAnimatedElements) {
        // The characters are nodes of their own: the keys only open the text-edit undo record.
        if (key == kKeyDelete || (IsArrow(key) && !keepsSelection)) BeginTextEditUndo(window);
      } else if (key == kKeyEscape) {
        text.Active().ClearSelection();
      } else if (key >= kKeyPageUp && key <= kKeyDown) {
        if (window->IsPlaying()) window->SetPlaying(false);
        engine.OnKeyDown(int(key), shift, ctrl);
      } else if (key == kKeyDelete) {
        MakeCurrent();
        engine.OnKeyDown(int(key), shift, ctrl);
        BeginTextEditUndo(window);
      } else {
        engine.OnKeyDown(int(key), shift, ctrl);
      }
      if (!window->m_bAnimatedElements) {
        // Region 0 is the free text, as opposed to a template field.
        if (ctrl && key == kKeyHome && !text.InTemplate()) text.SetActiveTemplate(0);
        if (IsArrow(key) && !keepsSelection) BeginTextEditUndo(window);
        engine.DrawResult(0);
      }
      if (!text.InTemplate() && host.IsTemplateBarVisible()) host.HideTemplateBar();
      ReleaseCurrent(wasCurrent);
      RedrawAfterTyping();
      return;
    }
  }
  if (IsArrow(key)) NudgeSelection(key, shift, ctrl);
}

// Turns one arrow into a step and applies it to each selected node according to the edit tool. Up
// is positive dy, and direction numbers left, right, up and down as 1, 2, 3 and 4 for the 3D
// templates.
void CMfcglView::NudgeSelection(UINT key, bool shift, bool ctrl) {
  const IOutputHost& prefs = OutputHost();
  // With snapping on, the step is the grid spacing plus one: a spacing of 9 moves 10 pixels, and a
  // spacing of 0 moves 1, the same as without snapping.
  const bool snapX = prefs.GetPreference("ALIGNMENTGRIDSNAPTOX", 0) != 0;
  const bool snapY = prefs.GetPreference("ALIGNMENTGRIDSNAPTOY", 0) != 0;
  const int32_t gx = prefs.GetPreference("ALIGNMENTGRIDXSPACING", 0);
  const int32_t gy = prefs.GetPreference("ALIGNMENTGRIDYSPACING", 0);
  int32_t dx = 0, dy = 0, direction = 0;
  switch (key) {
    case kKeyLeft: dx = snapX ? -(gx + 1) : -1, direction = 1; break;
    case kKeyUp: dy = snapY ? gy + 1 : 1, direction = 3; break;
    case kKeyRight: dx = snapX ? gx + 1 : 1, direction = 2; break;
    case kKeyDown: dy = snapY ? -(gy + 1) : -1, direction = 4; break;
    default: return;
  }
  if (shift) {
    dx *= kSuperShiftIncrement;
    dy *= kSuperShiftIncrement;
  }
  // The 4 is set with or without Shift, which has already enlarged the step; only Ctrl changes the
  // flags.
  const UINT flags = 4 | (ctrl ? 8 : 0);
  CSceneGraph* graph = GetActiveSceneGraph();
  CTimelineDoc* document = GetDocument();
  if (!graph || !document) return;
  const bool wasCurrent = IsContextCurrent();
  MakeCurrent();
  // The selection is copied before anything moves, so the walk does not depend on what the edits
  // do to it, and sorting by id makes the order of edits and undo events repeatable.
  std::vector<CNode*> selected;
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n)) selected.push_back(n);
  std::sort(selected.begin(), selected.end(), [](CNode* a, CNode* b) { return a->GetId() < b->GetId(); });
  const int32_t tool = canvas::ViewHost().GetEditTool();
  const int32_t frame = GetCurrentFrame();
  for (CNode* node : selected) {
    if (tool == 0 || tool == 8) {
      m_pPendingKeyframeUndo.reset();
      CPrimitive* element = node->GetPrimitive();
      // A 3D template keeps its place: Ctrl+arrow nudges a character, with Shift adding 7 to the
      // direction (Ctrl+Shift+Up passes 3 + 7 = 10), and a plain arrow moves the caret unless this
      // template is the one being typed in.
      if (element && element->GetTypeId() == Type3DTemplate) {
        auto* templ = dynamic_cast<C3DTemplate*>(element);
        if (templ && ctrl)
          templ->NudgeCharacter(direction + (shift ? 7 : 0), kTemplateNudgeStep);
        else if (templ && m_pTypingTemplate != templ)
          templ->MoveCaret(direction);
        continue;
      }
      // Moving this node as well as its selected ancestor would shift it twice.
      if (HasSelectedAncestor(*graph, node)) continue;
      // The event is built before the move and completed by Do() after it, so the two must stay on
      // either side of MoveNode. The undo list takes ownership only if Do() succeeds; otherwise
      // the unique_ptr deletes the event.
      auto event = std::make_unique<CUndoModKF>(node, frame);
      MoveNode(flags, dx, dy, node, true);
      ClearMoveRemainders();
      if (event->Do() && document->GetUndoList()) document->GetUndoList()->Push(event.release());
    } else if (tool >= 1 && tool <= 3) {
      if (HasSelectedAncestor(*graph, node)) continue;
      if (tool == 1) RotateNode(flags, dx, dy, node);
      if (tool == 2) ScaleNode(flags, dx, dy, node);
      if (tool == 3) CenterNode(flags, dx, dy, node);
    }
  }
  ReleaseCurrent(wasCurrent);
  Invalidate();
  document->NotifyViews(nullptr, kHintNodeParam, document->GetCurrentNode());
}

// ---- WM_KEYUP and the re-sort ----

void CMfcglView::OnKeyUp(UINT key, UINT repeat, UINT flags) {
  (void)repeat;
  (void)flags;
  // Typing keys and modifiers skip the re-sort; the release of others, such as an arrow or Delete,
  // lays the text out again. Letter and digit key codes equal their ASCII capitals and digits.
  const bool plain = key == kKeyBack || key == kKeyTab || key == kKeyEnter || (key >= kKeyShift && key <= kKeyAlt) ||
                     key == kKeyCapsLock;
  const bool letterOrDigit = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
  if (!plain && !letterOrDigit) OnResortTextWindow(nullptr);
  // Only the pending mode ends with the key; the translation modes last beyond its release.
  if (m_nInputMode == kInputUnicodePending) m_nInputMode = 0;
  m_nUnicodeChars = 0;
}

// Returns 1 when the text was recached or laid out, else 0. A given window with a redraw request
// is recached even without focus; a null window, meaning the current one, and a window without a
// request need the focus and a channel that is not busy.
LRESULT CMfcglView::OnResortTextWindow(CWindow2D* window) {
  const bool given = window != nullptr;
  if (!window) window = GetCurrentTextWindow();
  if (!window) return 0;
  if (given && window->Engine().m_bRedrawRequest) {
    const bool wasCurrent = IsContextCurrent();
    if (!MakeCurrent()) return 0;
    window->RecacheElements(GL(-1));
    ReleaseCurrent(wasCurrent);
    return 1;
  }
  if (!HasFocus()) return 0;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel && channel->IsBusy()) return 0;
  // The engine keeps its rows in order as it edits: laying the text out again is the re-sort.
  window->Engine().DrawResult(0);
  return 1;
}

// ---- the numeric keypad ----

void CMfcglView::OnKeypadDigit(int32_t digit) {
  CTimelineDoc* document = GetDocument();
  if (!document || digit < 0 || digit > 9) return;
  // The sum is made in 64 bits so that the multiplication by 10 cannot overflow before the
  // remainder brings it below kMaxMessageNumber. After 12, digit 3 gives 123.
  int64_t number = document->GetMessageNumber();
  // A restart request makes the next digit begin a new number: with 57 held, digit 4 gives 4, not
  // 574. It is cleared at once so that the following digit appends.
  if (document->GetRestartNumberEntry() == 1) {
    document->SetRestartNumberEntry(0);
    number = 0;
  }
  document->SetMessageNumber(int32_t((number * 10 + digit) % kMaxMessageNumber));
  document->SetNumberEcho(MacroRecording());
}

void CMfcglView::OnKeypadClear() {
  CTimelineDoc* document = GetDocument();
  if (!document) return;
  document->SetRestartNumberEntry(0);
  document->SetMessageNumber(0);
  document->SetNumberEcho(MacroRecording());
}

// ---- the previous object ----

void CMfcglView::OnSelectPreviousObject() {
  CTimelineDoc* document = GetDocument();
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!document || !graph) return;
  CNode* current = document->GetCurrentNode();
  if (current) document->SelectNode(current, true, false, false, document->GetActiveScene());
  CNode* first = graph->GetNextSelected(nullptr);
  CNode* previous = first ? graph->GetPrevNode(first) : nullptr;
  // With nothing selected, or nothing before the first selected node, the walk ends on the last
  // node, so the command wraps round. An empty scene leaves previous null and the command stops.
  if (!previous)
    for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n)) previous = n;
  if (!previous) return;
  CPrimitive* element = previous->GetPrimitive();
  const bool isText = element && element->GetKind() == KindTextWindow;
  // The old window's flag is cleared before the new one's is set; in a scene with one text window
  // both are the same object, and the reverse order would leave it unedited.
  if (!m_bImeGuard)
    if (CWindow2D* old = GetCurrentTextWindow()) old->Engine().m_bEdited = false;
  m_bCaretShown = isText;
  if (isText)
    if (auto* window = dynamic_cast<CWindow2D*>(element)) window->Engine().m_bEdited = true;
  // The node is not selected here: the views are told to do it through this hint.
  document->NotifyViews(nullptr, kHintSelectNode, previous);
  if (MacroRecording() && m_pSelection) m_pSelection->RecordCommand(int32_t(kCmdSelectPreviousObject), 0, 0);
}

// ---- cursor and focus ----

bool CMfcglView::OnSetCursor(bool inClient) {
  ICanvasViewHost& host = canvas::ViewHost();
  if (!m_bImeGuard)
    if (CWindow2D* window = GetCurrentTextWindow(); window && window->Engine().OnSetCursor() != 0) {
      m_nShownCursor = kTextEngineCursor;
      return true;
    }
  const int32_t tool = host.GetCurrentMode();
  // The range test also protects the index into m_Cursors. Storing -1, which no accepted mode
  // equals, makes the cursor be set again when the pointer comes back.
  if (!inClient || tool < 0 || tool >= kCanvasCursorCount) {
    m_nShownCursor = -1;
    return false;
  }
  // The cursor is set and the event fired only on a change, not at each mouse move.
  if (m_nShownCursor != tool) {
    m_nShownCursor = tool;
    host.SetCursor(m_Cursors[size_t(tool)]);
    if (host.IsAutomationUi()) FireCursorEvent(tool);
  }
  return true;
}

void CMfcglView::OnKillFocus(int32_t newFocus) {
  if (!MacroRecording()) return;
  // The quotes belong to the name, so the recorded line carries it as a quoted string. Focus going
  // anywhere but these two windows records nothing.
  const char* frame = newFocus == 1 ? "\"2D Object Properties\"" : newFocus == 2 ? "\"Template Properties\"" : nullptr;
  if (!frame) return;
  char line[96];
  std::snprintf(line, sizeof line, kActivateFrameLine, frame);
  RecordLine(line);
}

}  // namespace kesto
