// The canvas's mouse: a press picks and selects the object under the pointer (or enters the selected
// text window), a drag moves, turns, scales or re-centres the selected objects by the mouse mode of the
// main frame and becomes one undo step, a hover chooses the mode and its cursor, the wheel and the
// middle button work the view regions.

#include <cmath>

#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "document/undo/UndoMod2DWindowKF.h"
#include "document/undo/UndoModKF.h"
#include "elements/3DTemplate.h"
#include "platform/InputState.h"
#include "playout/FrameBuffer.h"
#include "playout/SceneManager.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

constexpr int32_t kModeMove = 0;
constexpr int32_t kModeRotate = 1;
constexpr int32_t kModeScale = 2;
constexpr int32_t kModeCentre = 3;
constexpr int32_t kModeFrame = 8;
constexpr int32_t kModeColourPick = 9;
// A press on an element of this type id prepares no key frame undo in OnLButtonDown, so
// OnLButtonUp has nothing to push for it.
constexpr int32_t kTypeNoUndo = 7;
// Windows reports a delta of 120 for one wheel notch, so a delta of 240 divided by this is two
// notches.
constexpr double kWheelStep = 120.0;

// Elements that take a click of their own once selected: text windows.
bool AcceptsClicks(const CPrimitive* element) { return element && element->GetKind() == KindTextWindow; }

// The current node's element when it is a text window.
CWindow2D* CurrentTextWindow(CTimelineDoc* document) {
  CNode* node = document ? document->GetCurrentNode() : nullptr;
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  // Null means no document, no current node, no element or another kind, so callers need only one
  // test.
  if (!element || element->GetKind() != KindTextWindow) return nullptr;
  return dynamic_cast<CWindow2D*>(element);
}

bool IsTemplateField(CWindow2D* window) { return window && window->Engine().DLObject().InTemplate(); }

}  // namespace

// Only the flag changes here. OnMouseMoved reads it to decide whether the stored window point
// belongs to a running drag.
void CMfcglView::CaptureMouse() { m_bMouseCaptured = true; }
void CMfcglView::ReleaseMouseCapture() { m_bMouseCaptured = false; }

// Records the pointer for the hover state. m_LastMousePoint follows each call, while m_MouseX and
// m_MouseY are left alone during a capture because OnMouseMove measures its next step from them.
void CMfcglView::OnMouseMoved(POINT point) {
  m_LastMousePoint = point;
  // While a drag holds the mouse, the drag keeps the window point itself.
  if (m_bMouseCaptured) return;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel && channel->IsBusy()) return;
  if (channel && channel->IsPlaying() && !StatusDuringPlay()) {
    ReleaseCurrent(false);
    return;
  }
  // An unchanged point needs no new mapping, which saves switching the GL context.
  if (double(point.x) == m_MouseX && double(point.y) == m_MouseY) return;
  m_MouseX = point.x;
  m_MouseY = point.y;
  // The earlier state of the context is kept and handed to ReleaseCurrent, since this method is
  // also called from handlers that already hold the context. MapMousePoint runs between the two
  // calls.
  const bool wasCurrent = IsContextCurrent();
  if (!MakeCurrent()) return;
  MapMousePoint(true);
  ReleaseCurrent(wasCurrent);
}

// The colour under the point, for the colour tool: the pixel the canvas shows there.
static bool ReadCanvasPixel(CMfcglView& view, POINT point, COLORREF* colour, int32_t* alpha) {
  const bool wasCurrent = view.IsContextCurrent();
  if (!view.MakeCurrent()) return false;
  CGL* gl = GL(-1);
  uint8_t rgba[4] = {0, 0, 0, 0};
  if (gl) {
    const RECT client = view.ClientRect();
    gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->ReadPixels(point.x, (client.bottom - client.top) - point.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  }
  // The context is given back before the result is checked, so the path without a GL interface
  // restores it too.
  view.ReleaseCurrent(wasCurrent);
  // On failure the outputs stay untouched and the caller must not use them. On success the colour
  // has red in its lowest byte: red 255, green 128, blue 0 gives 0x0080FF.
  if (!gl) return false;
  *colour = COLORREF(rgba[0]) | (COLORREF(rgba[1]) << 8) | (COLORREF(rgba[2]) << 16);
  *alpha = rgba[3];
  return true;
}

// ---- left button ----

void CMfcglView::OnLButtonDown(UINT flags, POINT point) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel) return;
  if (IsBackEndChannel(channel) && channel->IsPlaying() && !channel->GetOutputSceneManager()) return;
  // A canvas scene manager without a current scene swallows the press; a channel with no such
  // manager passes this test.
  if (CSceneManager* scenes = channel->GetCanvasSceneManager(); scenes && !scenes->GetCurrentScene()) return;
  ICanvasViewHost& host = canvas::ViewHost();
  host.SetCanvasFocus();
  // The offset must be taken before the stored point is overwritten below. In this method only the
  // early centre mode branch uses it.
  const int32_t dx = int32_t(std::trunc(m_MouseX - point.x));
  const int32_t dy = int32_t(std::trunc(m_MouseY - point.y));
  m_MouseX = point.x;
  m_MouseY = point.y;
  if (host.IsHandledByPlugins(kMsgLButtonDown, flags, point)) return;
  if (!host.HasMainFrame()) return;
  CTimelineDoc* document = GetDocument();
  CSceneGraph* graph = GetActiveSceneGraph();
  CNode* current = document ? document->GetCurrentNode() : nullptr;
  m_ButtonDownX = point.x;
  m_ButtonDownY = point.y;
  // OnMouseMove drags into the text only when this flag is set, so the caret of an earlier press
  // must not count for this one.
  m_bCaretPlaced = false;
  if (IsMultiView()) {
    // A press on the inner border of the split drags it; elsewhere it picks the viewport.
    (void)HitTestHandles(point, ClientRect());
    // The handle code was dropped above and only the split flag matters here. A split drag returns
    // before any picking, so the selection stays, and the capture is held until OnLButtonUp.
    if (m_bSplitHit) {
      m_bSplitDragging = true;
      CaptureMouse();
      return;
    }
    ActivateViewportAt(point);
  }

  // The press ends in this branch whether or not the pixel could be read, so picking a colour
  // never reaches the selection code below.
  if (host.IsColourPickMode() && !m_bChannelPlaying.load() && !channel->IsBusy()) {
    COLORREF colour = 0;
    int32_t alpha = 0;
    if (ReadCanvasPixel(*this, point, &colour, &alpha)) host.ApplyPickedColour(colour, alpha);
    ReleaseMouseCapture();
    return;
  }

  m_DragDeltaX = m_DragDeltaY = m_DragDeltaZ = 0.0;
  // In centre mode the press acts on the node that is already current and returns before picking,
  // so it cannot select another object.
  if (host.GetCurrentMode() == kModeCentre) {
    CenterNode(flags, dx, dy, current);
    if (document) document->NotifyViews(nullptr, (9u << 16) | kHintNodeParam, current);
    Invalidate();
    ReleaseMouseCapture();
    return;
  }
  const bool wasCurrent = IsContextCurrent();
  if (!MakeCurrent()) {
    ReleaseMouseCapture();
    return;
  }
  // The pick buffer lives only for this press: it is filled at the pressed point while the context
  // is current, and freed once the click methods have run.
  AllocatePickBuffer(kPickEntries);
  RenderPickBuffer(m_ButtonDownX, m_ButtonDownY);
  int32_t r = -1;
  // With Alt held and a node current, just one of the two click methods runs, chosen by whether
  // that node is a text window. Without Alt the selected text window is asked first, and only its
  // answer of -1 passes the click on to the nodes.
  if (current && IsKeyDown(VK_MENU)) {
    r = AcceptsClicks(current->GetPrimitive()) ? ClickSelectedTextWindow(point.x, point.y, flags)
                                             : ClickThroughNodes(point.x, point.y, flags, true);
  } else {
    r = ClickSelectedTextWindow(point.x, point.y, flags);
    if (r == -1) r = ClickThroughNodes(point.x, point.y, flags, false);
  }
  FreePickBuffer();

  // A result of -2 ends the press here: no node is selected and no new undo is prepared.
  if (r == -2) {
    OnMouseMoved(point);
    ReleaseCurrent(wasCurrent);
    ReleaseMouseCapture();
    return;
  }
  // A result of -1 falls back to the node with id 1; any other result is itself the node id.
  CNode* taken = graph ? graph->GetNodeById(r == -1 ? 1 : r) : nullptr;
  // A character of a 3D template takes the template's caret; the template is selected unless its
  // characters are nodes of their own (its animate mode).
  if (auto* tpl = taken && taken->GetParent() ? dynamic_cast<C3DTemplate*>(taken->GetParent()->GetPrimitive()) : nullptr) {
    // The template must get the character before the next line may replace it with its parent.
    tpl->SelectCharacter(taken);
    if (!tpl->IsAnimateMode()) taken = taken->GetParent();
  }
  const bool shift = (flags & kMouseShift) != 0;
  const bool ctrl = (flags & kMouseCtrl) != 0;
  // Shift never sends a selection from here, and Ctrl sends one for whatever node was taken. A
  // plain press needs a node with an element that is either not yet current or a text window, so
  // pressing the current 3D object again sends nothing.
  if (taken && !shift && (ctrl || (taken->GetPrimitive() && (taken != current || AcceptsClicks(taken->GetPrimitive()))))) {
    if (document) document->NotifyViews(nullptr, kHintSelectNode, taken);
    CaptureMouse();
    if (ICanvasMacros* macros = host.GetMacros(); macros && macros->IsMacroRecording())
      macros->RecordMacroLine("ActiveCanvas.Scene.Select \"" + MacroNameText(taken->GetName()) + "\"\r\n");
  }
  m_CaretX = m_MouseX = point.x;
  m_CaretY = m_MouseY = point.y;
  MapMousePoint(true);
  m_pPendingKeyframeUndo.reset();
  CPrimitive* element = taken ? taken->GetPrimitive() : nullptr;
  // The undo object is built at the press, before a drag can change any key. OnLButtonUp later
  // calls Do on it and pushes it only if that succeeds.
  if (element && element->GetTypeId() != kTypeNoUndo && element->GetKind() != KindCamera) {
    CNode* target = taken;
    // Without Shift the undo covers the top-most ancestor. For a chain A, B, C with C picked, the
    // target is A; with Shift it is C itself.
    if (!shift)
      while (target->GetParent()) target = target->GetParent();
    const int32_t frame = channel->GetCurrentFrame();
    CPrimitive* targetElement = target->GetPrimitive();
    // The kind of the target decides, not that of the picked element: a text window inside a group
    // gets the plain key frame undo when the group is the target.
    if (targetElement && targetElement->GetKind() == KindTextWindow) {
      m_pPendingKeyframeUndo = std::make_unique<CUndoMod2DWindowKF>(target, frame);
    } else {
      m_pPendingKeyframeUndo = std::make_unique<CUndoModKF>(target, frame);
    }
  }
  // A press that began in centre mode has already returned, so this runs only if the mode became
  // centre while the press was handled. The current node is read again because the selection may
  // have changed meanwhile.
  if (host.GetCurrentMode() == kModeCentre && document) CenterNode(flags, 0, 0, document->GetCurrentNode());
  ReleaseCurrent(wasCurrent);
  Invalidate();
  // The press itself ends with the capture released; the drag takes it again.
  ReleaseMouseCapture();
}

void CMfcglView::OnLButtonUp(UINT flags, POINT point) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  // A channel with an output scene manager accepts the release at any time. Otherwise it must be
  // neither playing nor held by the view, and output must not be suspended; without a channel only
  // the suspension counts.
  const bool acts = (channel && channel->GetOutputSceneManager()) ||
                    (!(channel && channel->IsPlaying()) && !m_bSuspendOutput.load() && !(channel && channel->IsHeldByView()));
  if (!acts) return;
  ICanvasViewHost& host = canvas::ViewHost();
  CTimelineDoc* document = GetDocument();
  CNode* current = document ? document->GetCurrentNode() : nullptr;
  if (host.IsHandledByPlugins(kMsgLButtonUp, flags, point)) return;
  if (m_bSplitDragging) {
    m_bSplitDragging = false;
    ReleaseMouseCapture();
    return;
  }
  ClearMoveRemainders();
  CWindow2D* window = m_bImeGuard ? nullptr : CurrentTextWindow(document);
  if (window) {
    // OnMouseMove stores its last point here, so a nonzero value means the mouse moved since the
    // last reset. The canvas is drawn at once, before the caret drag is closed.
    if (m_LastMoveX != 0 || m_LastMoveY != 0) OnDraw(nullptr);
    m_LastMoveX = m_LastMoveY = 0;
    if (flags != m_LastMoveFlags) {
      m_LastMoveFlags = flags;
      Invalidate();
    }
    // The window takes points relative to its own top left corner: with left at 200, a pointer at
    // 250 is passed as 50.
    const RECT r = window->m_rcWindowScreen;
    window->ReleaseCaretDrag(point.x - r.left, point.y - r.top);
  }
  m_bMultiDrag = false;
  ReleaseMouseCapture();
  if (!current) return;

  const int32_t mode = host.GetCurrentMode();
  // The parameter index travels in the high word above the hint. Each call covers three indexes in
  // a row, so notify(3) sends 3, 4 and 5 for a rotation.
  auto notify = [&](uint32_t first) {
    for (uint32_t i = first; i < first + 3; ++i) document->NotifyViews(nullptr, (i << 16) | kHintNodeParam, current);
  };
  switch (mode) {
    case kModeMove:
    case kModeFrame:
      notify(0);
      break;
    case kModeRotate:
      notify(3);
      break;
    case kModeScale:
      notify(6);
      break;
    case kModeCentre:
      notify(9);
      break;
    case 4:
    case 5:
    case 6:
    case 7:
      if (window) document->NotifyViews(nullptr, kHintNodeParam, current);
      break;
    default:
      break;
  }
  // With an undo list, release hands the object to Push and the reset finds nothing to delete;
  // without one, the reset deletes it. If Do fails, the object stays pending.
  if (m_pPendingKeyframeUndo && m_pPendingKeyframeUndo->Do()) {
    if (CUndoList* undo = document->GetUndoList()) undo->Push(m_pPendingKeyframeUndo.release());
    m_pPendingKeyframeUndo.reset();
  }
  // The drag's key changes are written as one block of macro text now that it has ended.
  if (CSceneGraph* graph = GetActiveSceneGraph()) graph->FlushKeyFrameRecording();
  // A changed transform refreshes the frame count from the graph's last out frame, but not while
  // the graph plays. Without a graph, a channel that is not busy gets a count of 0.
  if (m_bTransformChanged) {
    CSceneGraph* graph = GetActiveSceneGraph();
    if (graph && !graph->IsPlaying(false, false)) {
      SetFrameCount(graph->GetLastOutFrameFiltered(false));
      UpdatePlayButton(nullptr);
    } else if (!graph && channel && !channel->IsBusy()) {
      SetFrameCount(0);
    }
  }
  // The capture was released above, so this call may update the window point again.
  OnMouseMoved(point);
}

// ---- moves ----

void CMfcglView::OnMouseMove(UINT flags, POINT point) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel && channel->IsPlaying() && !channel->GetOutputSceneManager()) return;
  ICanvasViewHost& host = canvas::ViewHost();
  if (host.IsHandledByPlugins(kMsgMouseMove, flags, point)) {
    OnMouseMoved(point);
    return;
  }
  if (m_bSplitDragging && (flags & kMouseLeft)) {
    DragSplit(point);
    return;
  }
  CTimelineDoc* document = GetDocument();
  CWindow2D* window = m_bImeGuard ? nullptr : CurrentTextWindow(document);
  m_LastMoveX = point.x;
  m_LastMoveY = point.y;
  bool redraw = false;
  if (flags != m_LastMoveFlags) {
    m_LastMoveFlags = flags;
    redraw = window != nullptr;
  }

  if (host.IsColourPickMode() && !m_bChannelPlaying.load() && !(channel && channel->IsBusy())) {
    host.SetCurrentMode(kModeColourPick);
    host.SetCursor(GetCursor(kModeColourPick));
    COLORREF colour = 0;
    int32_t alpha = 0;
    if ((flags & kMouseLeft) && ReadCanvasPixel(*this, point, &colour, &alpha)) host.ApplyPickedColour(colour, alpha);
    OnMouseMoved(point);
    return;
  }
  // Without canvas focus neither a drag nor a hover acts; only the pointer position is followed.
  if (!host.CanvasHasFocus()) {
    OnMouseMoved(point);
    return;
  }
  CSceneGraph* graph = GetActiveSceneGraph();
  CNode* current = document ? document->GetCurrentNode() : nullptr;
  if (flags & kMouseLeft) {
    if (redraw) OnDraw(nullptr);
    CaptureMouse();
    const bool wasCurrent = IsContextCurrent();
    // The mouse is already captured here, so OnMouseMoved leaves m_MouseX and m_MouseY alone and
    // the next move also covers the distance missed by this one.
    if (!MakeCurrent()) {
      OnMouseMoved(point);
      return;
    }
    // Window rows grow downwards, so y is subtracted the other way round to make upward positive:
    // from (100, 100) to (110, 90) gives dx 10 and dy 10.
    const int32_t dx = int32_t(std::trunc(point.x - m_MouseX));
    const int32_t dy = int32_t(std::trunc(m_MouseY - point.y));
    const int32_t mode = host.GetCurrentMode();
    const int32_t tool = host.GetToolMode();
    // Once set, this flag keeps the drag on the objects for its remaining moves, even if the
    // selection changes. The button release and a plain hover clear it.
    if (!m_bMultiDrag) {
      CNode* first = graph ? graph->GetNextSelected(nullptr) : nullptr;
      const bool otherSelected = graph && (graph->GetSelectedCount() > 1 || (first && first != current));
      if (otherSelected) {
        m_bMultiDrag = true;
      } else if (window) {
        const bool rowBased = false;  // the row-based mode of text windows selects by rows
        // The mode must equal the chosen tool, so a pointer on a handle does not drag text: mode 0
        // with tool 0 qualifies, mode 4 with tool 0 does not.
        const bool textDrag = (mode == tool && !(mode >= 1 && mode <= 7) && mode != kModeColourPick) || rowBased;
        // Only a press that placed the caret drags into the text; otherwise the drag moves the window.
        if (textDrag && !IsTemplateField(window) && m_bCaretPlaced) {
          const RECT r = window->m_rcWindowScreen;
          window->DragCaretTo(point.x - r.left, point.y - r.top);
          ReleaseCurrent(wasCurrent);
          Invalidate();
          OnMouseMoved(point);
          return;
        }
        m_bMultiDrag = true;
      }
    }
    auto each = [&](auto&& apply) {
      if (!document) return;
      for (CNode* node = document->NextSceneNode(nullptr, nullptr); node; node = document->NextSceneNode(node, nullptr))
        apply(node);
    };
    const bool moved = dx != 0 || dy != 0;
    switch (mode) {
      case kModeMove:
      case kModeFrame:
        if (moved) each([&](CNode* node) { MoveNode(flags, dx, dy, node); });
        break;
      case kModeRotate:
        if (moved) each([&](CNode* node) { RotateNode(flags, dx, dy, node); });
        break;
      case kModeScale:
        if (moved) each([&](CNode* node) { ScaleNode(flags, dx, dy, node); });
        break;
      case kModeCentre:
        // Unlike the other modes, centring also runs when the pointer has not moved by a whole
        // unit.
        each([&](CNode* node) { CenterNode(flags, dx, dy, node); });
        break;
      case 4:
      case 5:
      case 6:
      case 7:
        // Modes 4 to 7 resize the current text window, unless it is a template field; without a
        // text window they drag a handle of the selection.
        if (window && moved && !m_bImeGuard && !IsTemplateField(window) && window->GetNode()) {
          window->ResizeByMouse(dx, dy);
        } else if (!window && moved) {
          DragSelectionHandle(flags, dx, dy);
        }
        break;
      default:
        break;
    }
    // Each move is applied as a step from the one before, so the point is stored after use: x
    // going 100, 110, 115 gives steps of 10 and 5.
    m_MouseX = point.x;
    m_MouseY = point.y;
    ReleaseCurrent(wasCurrent);
    if (m_bTransformChanged) Invalidate();
  } else if (flags & kMouseMiddle) {
    // The middle button turns the current viewport: its user rotation with Shift, else its view rotation.
    CaptureMouse();
    const int32_t turnX = int32_t(std::trunc(point.x - m_MouseX));
    const int32_t turnY = int32_t(std::trunc(m_MouseY - point.y));
    if (flags & kMouseShift)
      OrbitViewport(flags, turnX, turnY);
    else
      RotateViewport(flags, turnX, turnY);
    m_MouseX = point.x;
    m_MouseY = point.y;
  } else {
    const RECT client = ClientRect();
    const int32_t width = client.right - client.left;
    const int32_t height = client.bottom - client.top;
    // Handles are tested first, then the frame; -1 from both leaves the tool's own mode in force.
    // The left drag that follows reads the mode set here.
    if (point.x >= 0 && point.x <= width && point.y >= 0 && point.y <= height) {
      int32_t mode = host.GetToolMode();
      int32_t code = HitTestHandles(point, client);
      if (code == -1) code = FrameHandleAt(point);
      if (code != -1) {
        mode = code;
      } else if (graph && current && graph->GetSelectedCount() > 1) {
        mode = host.GetToolMode();
      }
      host.SetCurrentMode(mode);
      host.SetCursor(GetCursor(mode));
      m_bMultiDrag = false;
    }
  }
  OnMouseMoved(point);
}

// ---- wheel and middle button ----

void CMfcglView::OnMouseWheel(UINT flags, int delta, POINT point) {
  (void)point;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel && channel->IsPlaying() && !channel->GetOutputSceneManager()) return;
  // With Shift the wheel changes the zoom speed of the current region instead of its zoom, and
  // nothing is redrawn.
  if ((flags & kMouseShift) && channel) {
    double& focus = m_RegionFocus[size_t(channel->GetCurrentViewRegion() & 3)];
    // Only whole notches count: a delta of 240 raises 0.5 to 0.7, while a delta of 60 is cut to 0.
    // The limits below keep the value between 0.1 and 1.0.
    focus += double(int32_t(std::trunc(double(delta) / kWheelStep))) * 0.1;
    if (focus < 0.1) focus = 0.1;
    if (focus > 1.0) focus = 1.0;
    return;
  }
  if (!channel) return;
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!graph || graph->IsPlaying(true, true)) return;
  // The picking region zooms; the notch is scaled by that region's own focus value.
  const int32_t picking = channel->GetSelectedViewRegion() & 3;
  ViewRegion& region = channel->GetViewport(picking);
  const double focus = m_RegionFocus[size_t(picking)];
  // Parts of a notch count here: at focus 0.5 a delta of 120 adds 0.5 to the zoom and a delta of
  // 60 adds 0.25.
  region.zoom = float(double(region.zoom) + double(delta) * (1.0 / kWheelStep) * focus);
  const bool wasCurrent = IsContextCurrent();
  // The pointer stands still but the view under it has changed, so its point is mapped again. If
  // the context is unavailable, the new zoom still holds.
  if (MakeCurrent()) {
    MapMousePoint(true);
    ReleaseCurrent(wasCurrent);
  }
  UpdateResetViewButton();
  Invalidate();
}

void CMfcglView::OnLButtonDblClk(UINT flags, POINT point) {
  CWindow2D* window = m_bImeGuard ? nullptr : EditableTextWindow();
  if (window && !window->m_bAnimatedElements && !window->m_b3DTransform) {
    const RECT r = window->m_rcWindowScreen;
    // The right and bottom edges are outside: for a window from 100 to 200, x 199 selects a word
    // and x 200 goes on to the normal press.
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) {
      const bool wasCurrent = IsContextCurrent();
      if (!MakeCurrent()) return;
      window->SelectWordAt(point.x - r.left, point.y - r.top);
      ReleaseCurrent(wasCurrent);
      Invalidate();
      return;
    }
  }
  // The press runs first because it can change the current node; the parent of whatever is current
  // afterwards is then selected.
  OnLButtonDown(flags, point);
  CTimelineDoc* document = GetDocument();
  CNode* current = document ? document->GetCurrentNode() : nullptr;
  if (current && current->GetParent()) document->NotifyViews(nullptr, kHintSelectNode, current->GetParent());
}

void CMfcglView::OnMButtonDown(UINT flags, POINT point) {
  (void)flags;
  CaptureMouse();
  ActivateViewportAt(point);
  // This is the start point for the first turning step of the middle button drag in OnMouseMove.
  m_MouseX = point.x;
  m_MouseY = point.y;
}

void CMfcglView::OnMButtonUp(UINT flags, POINT point) {
  (void)flags;
  (void)point;
  ReleaseMouseCapture();
}

void CMfcglView::OnMButtonDblClk(UINT flags, POINT point) {
  (void)flags;
  (void)point;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel) return;
  channel->SetMultiView(!channel->IsChannelMultiView());
  // The viewports are laid out only after the channel has switched between split and single view.
  LayoutViewports();
  ICanvasViewHost& host = canvas::ViewHost();
  if (channel->IsChannelMultiView()) {
    host.CheckToolbarButton(33043, true);
    return;
  }
  // The button ids do not follow the order of the regions, so each is listed; region 0 and any
  // other value use the default.
  switch (channel->GetCurrentViewRegion()) {
    case 1:
      host.CheckToolbarButton(33044, true);
      break;
    case 2:
      host.CheckToolbarButton(33046, true);
      break;
    case 3:
      host.CheckToolbarButton(33042, true);
      break;
    default:
      host.CheckToolbarButton(33040, true);
      break;
  }
}

void CMfcglView::DiscardPendingWindowKeyframeUndo() {
  // The cast gives null for an empty pointer and for the plain key frame undo, so only a pending
  // text window undo is dropped.
  if (dynamic_cast<CUndoMod2DWindowKF*>(m_pPendingKeyframeUndo.get()) != nullptr) m_pPendingKeyframeUndo.reset();
}

}  // namespace kesto
