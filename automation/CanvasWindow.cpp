/*
 * Turns window messages and command ids into direct calls on the canvas view, the current text
 * window and the document's undo list, so input from scripts needs no real window. SendMessage
 * sorts a message by kind. Keys and characters edit the text of the window that TextWindow looks
 * up at that moment, mouse messages go to the view's handlers, and commands are split between undo
 * list, text and view. CSelectionOwnerSource owns the selection object and the CanvasWindow it
 * points to, and it detaches the two before the window is destroyed.
 */
#include "automation/CanvasWindow.h"

#include <algorithm>

#include "automation/AutomationErrors.h"
#include "automation/AutomationShell.h"
#include "automation/CanvasProxy.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "platform/CommandTarget.h"
#include "platform/InputState.h"
#include "scene/Node.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// The hint that tells a document's views the text of a window changed.
constexpr uint32_t kTextChangedHint = 0;
// The canvas command "Select All Text".
constexpr UINT kSelectAllTextCommand = 32794;

// The window messages of the mouse.
constexpr UINT kMouseMove = 0x0200;
constexpr UINT kLButtonDown = 0x0201;
constexpr UINT kLButtonUp = 0x0202;
constexpr UINT kLButtonDblClk = 0x0203;
constexpr UINT kRButtonDown = 0x0204;
constexpr UINT kMButtonDown = 0x0207;
constexpr UINT kMButtonUp = 0x0208;
constexpr UINT kMButtonDblClk = 0x0209;
constexpr UINT kMouseWheel = 0x020A;

}  // namespace

// Looked up again at each use, so typing follows the document's current node. Each link may be
// missing, and a primitive that is not a text window fails the cast, so callers must expect null.
CWindow2D* CanvasWindow::TextWindow() const {
  CTimelineDoc* document = m_view ? m_view->GetDocument() : nullptr;
  CNode* node = document ? document->GetCurrentNode() : nullptr;
  return node ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr;
}

// Answers 0 for a handled message and 1 for one that nothing took. Commands passed on to the view
// count as handled, whatever the view does with them.
LRESULT CanvasWindow::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The repeat count is the low 16 bits of lParam. A script that sends 0 there still gets one key
  // press, because the count is raised to at least 1.
  const int repeat = std::max(1, int(lParam & 0xFFFF));
  switch (message) {
    case keys::kKeyDown: return KeyDown(int(wParam), repeat) ? 0 : 1;
    case keys::kChar: return Char(char16_t(wParam), repeat) ? 0 : 1;
    case keys::kKeyUp: return 0;
    case keys::kCommand: {
      const UINT id = UINT(wParam & 0xFFFF);
      CTimelineDoc* document = m_view ? m_view->GetDocument() : nullptr;
      CUndoList* undo = document ? document->GetUndoList() : nullptr;
      if (id == kCanvasUndoCommand || id == kCanvasRedoCommand) {
        if (undo == nullptr) return 1;
        const bool done = id == kCanvasUndoCommand ? undo->Undo() : undo->Redo();
        // Views are told only when a step was really undone or redone; with an empty list the
        // answer is 1 and nothing is redrawn.
        if (done) document->NotifyViews(nullptr, kTextChangedHint, nullptr);
        return done ? 0 : 1;
      }
      if (id == kSelectAllTextCommand) {
        CWindow2D* window = TextWindow();
        if (window == nullptr) return 1;
        window->Engine().DLObject().SelAll();
        return 0;
      }
      if (m_view) m_view->SendCommand(id);
      return 0;
    }
    default: return Mouse(message, wParam, lParam) ? 0 : 1;
  }
}

// A mouse message as the view's own window gets it: the key state in the first parameter, the client
// point in the second (x in the low, y in the high 16 bits, each signed).
bool CanvasWindow::Mouse(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_view == nullptr) return false;
  // The casts to int16_t keep the sign, which matters for points left of or above the client area:
  // lParam 0xFFFB000A gives x 10 and y -5.
  const POINT point{int16_t(uint32_t(lParam) & 0xFFFF), int16_t((uint32_t(lParam) >> 16) & 0xFFFF)};
  const UINT flags = UINT(wParam & 0xFFFF);
  switch (message) {
    case kMouseMove: m_view->OnMouseMove(flags, point); return true;
    case kLButtonDown: m_view->OnLButtonDown(flags, point); return true;
    case kLButtonUp: m_view->OnLButtonUp(flags, point); return true;
    case kLButtonDblClk: m_view->OnLButtonDblClk(flags, point); return true;
    case kRButtonDown: m_view->OnRButtonDown(flags, point); return true;
    case kMButtonDown: m_view->OnMButtonDown(flags, point); return true;
    case kMButtonUp: m_view->OnMButtonUp(flags, point); return true;
    case kMButtonDblClk: m_view->OnMButtonDblClk(flags, point); return true;
    // The wheel distance is the signed high half of wParam, so 0xFF88 there becomes -120.
    case kMouseWheel: m_view->OnMouseWheel(flags, int16_t((uint64_t(wParam) >> 16) & 0xFFFF), point); return true;
    default: return false;
  }
}

// Only two commands have an update handler here. False for the others leaves the probe untouched,
// so the caller can tell "not the view's" from "disabled".
bool CanvasWindow::ProbeCommand(UINT id, CTestCmdUI2& probe) {
  if (m_view == nullptr) return false;
  if (id != CMfcglView::kCmdTransfer && id != CMfcglView::kCmdLiveRendering) return false;
  CMfcglView::CCmdUI state;
  state.id = id;
  if (id == CMfcglView::kCmdTransfer) {
    m_view->OnUpdateTransfer(&state);
  } else {
    m_view->OnUpdateLiveRendering(&state);
  }
  probe.Enable(state.enabled);
  probe.SetCheck(state.check);
  return true;
}

bool CanvasWindow::ProbeMainWindowCommand(UINT id, CTestCmdUI2& probe) {
  IAutomationFrame* frame = AutomationMainFrame();
  // No frame and a command the frame does not answer for both end as an empty state, hence false
  // with the probe unchanged.
  const std::optional<IAutomationFrame::CommandState> state = frame ? frame->ProbeCommand(id) : std::nullopt;
  if (!state) return false;
  probe.Enable(state->enabled);
  probe.SetCheck(state->check);
  return true;
}

void CanvasWindow::SendMainWindowCommand(UINT id) {
  IAutomationFrame* frame = AutomationMainFrame();
  if (frame == nullptr) return;
  // The main window's WM_COMMAND, as its menu or a key gives it: the commands it relays need one.
  Message message{WM_COMMAND, WPARAM(id), 0, {}};
  // Declared after the message it points to, so the scope ends first when the function returns.
  CurrentMessageScope scope(&message);
  frame->RunCommand(id);
}

// Handles caret keys and Delete only. A key without a case returns false on the first pass, before
// anything has changed.
bool CanvasWindow::KeyDown(int virtualKey, int repeat) {
  CWindow2D* window = TextWindow();
  if (window == nullptr) return false;
  CVelmar2dCGDLObject& text = window->Engine().DLObject();
  const bool extend = IsKeyDown(VK_SHIFT);
  for (int i = 0; i < repeat; ++i) {
    switch (virtualKey) {
      case keys::kLeft: text.CursorLeftRight(false, extend); break;
      case keys::kRight: text.CursorLeftRight(true, extend); break;
      case keys::kUp: text.CursorUpDown(false, !extend); break;
      case keys::kDown: text.CursorUpDown(true, !extend); break;
      case keys::kHome: text.Active().MoveHome(extend); break;
      case keys::kEnd: text.Active().MoveEnd(extend); break;
      case keys::kDelete: text.Delete(); break;
      default: return false;  // the character message does the typing
    }
  }
  // Caret moves leave the text as it was, so Delete is the one key here that notifies the views.
  if (virtualKey == keys::kDelete) TextChanged();
  return true;
}

bool CanvasWindow::Char(char16_t character, int repeat) {
  CWindow2D* window = TextWindow();
  if (window == nullptr) return false;
  CVelmar2dCGDLObject& text = window->Engine().DLObject();
  // With Ctrl or Alt held a character is a command key, not text.
  if (IsKeyDown(VK_CONTROL) || IsKeyDown(VK_MENU)) return false;
  for (int i = 0; i < repeat; ++i) {
    // 8 is Backspace, 13 Return and 9 Tab. Other codes below 32 are refused; since the character
    // is the same on each pass, that happens before any text is typed.
    if (character == 8) {
      text.BackSpace();
    } else if (character == 13 || character == 9 || character >= 32) {
      const char16_t typed[2] = {character, 0};
      text.AddWideText(typed);
    } else {
      return false;
    }
  }
  TextChanged();
  return true;
}

void CanvasWindow::TextChanged() {
  if (CTimelineDoc* document = m_view ? m_view->GetDocument() : nullptr) document->NotifyViews(nullptr, kTextChangedHint, nullptr);
}

// ---- the canvas's selection ----

CSelectionOwnerSource::CSelectionOwnerSource() : m_selection(new CSelection()) {}

CSelectionOwnerSource::~CSelectionOwnerSource() { ReleaseDispatch(); }

// The selection is detached before m_window is replaced, because the assignment destroys the old
// window while the selection would still point to it. After ReleaseDispatch there is no selection
// left and this does nothing.
void CSelectionOwnerSource::SetTarget(CMfcglView* view) {
  if (m_selection == nullptr) return;
  m_selection->SetOwner(nullptr);
  m_window = view ? std::make_unique<CanvasWindow>(view) : nullptr;
  m_selection->SetOwner(m_window.get());
}

void CSelectionOwnerSource::RegisterCommandName(UINT id, const std::string& name) {
  if (m_selection) m_selection->AddCommandName(id, name);
}

uint32_t CSelectionOwnerSource::RecordCommand(int32_t id, int32_t toggle, int32_t state) {
  if (m_selection == nullptr) return kAutoErrMacroDoesNotExist;
  return m_selection->RecordCommand(UINT(id), toggle != 0, state != 0);
}

// The shift by 16 moves the extended bit from 0x01000000 to 0x0100.
void CSelectionOwnerSource::RecordKey(const std::string& object, UINT key, UINT repeat, UINT flags) {
  if (m_selection != nullptr) (void)m_selection->RecordKey(object, int(key), int(repeat), (flags >> 16) & 0xFFFFu);
}

// The caller receives a reference of its own and must release it.
IDispatch* CSelectionOwnerSource::GetDispatch() {
  if (m_selection == nullptr) return nullptr;
  m_selection->AddRef();
  return m_selection;
}

// Also run by the destructor; m_selection is null after the first call, so a second one has no
// effect. The owner is cleared before the window is destroyed, and the reference is released last
// because SetOwner still needs the object.
void CSelectionOwnerSource::ReleaseDispatch() {
  if (m_selection == nullptr) return;
  // A script that still holds the object keeps it; it no longer reaches the view.
  m_selection->SetOwner(nullptr);
  m_window.reset();
  m_selection->Release();
  m_selection = nullptr;
}

}  // namespace kesto
