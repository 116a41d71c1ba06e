// The layout commands of text windows: aligning the selected windows on an edge of the current one,
// giving them its size, justifying its text, toggling the edit frames of the selected windows and the
// mouse scaling step. Moves are key frames at the current frame, each command one undo step.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "canvas/CanvasProjection.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoAlign.h"
#include "document/undo/UndoMod2DWindowKF.h"
#include "elements/3DTemplate.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "playout/FrameBuffer.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// These numbers are passed to SetJustification of text windows and 3D templates, and compared with
// what the caret and the template report back, so they have to stay equal to the values used
// there.
constexpr int32_t kJustifyLeft = 1;
constexpr int32_t kJustifyCentre = 2;
constexpr int32_t kJustifyRight = 3;
constexpr int32_t kJustifyVertical = 4;
constexpr int32_t kScaleRangeWithoutContext = 100;

// The justification of a justify command, and the command its macro line names.
struct JustifyCommand {
  // The id is the lookup key. The recorded field may name a different command, so that two ids
  // with the same effect leave the same macro line.
  UINT id;
  int32_t justification;
  UINT recorded;
};
// Each id has one row, since the lookup stops at the first match. For example, kCmdCenterJustify
// and kCmdCenterJustifyKey both apply justification 2 and both record kCmdCenterJustifyKey.
constexpr JustifyCommand kJustifyCommands[] = {
    {CMfcglView::kCmdLeftJustify, kJustifyLeft, CMfcglView::kCmdLeftJustify},
    {CMfcglView::kCmdCenterJustify, kJustifyCentre, CMfcglView::kCmdCenterJustifyKey},
    {CMfcglView::kCmdCenterJustifyKey, kJustifyCentre, CMfcglView::kCmdCenterJustifyKey},
    {CMfcglView::kCmdRightJustify, kJustifyRight, CMfcglView::kCmdRightJustify},
    {CMfcglView::kCmdVerticalCentering, kJustifyVertical, CMfcglView::kCmdCenterPageKey},
    {CMfcglView::kCmdCenterPageKey, kJustifyVertical, CMfcglView::kCmdCenterPageKey},
};

// Returns a pointer into the constant table, which stays valid for the whole run, or null for an
// id that is not a justify command.
const JustifyCommand* FindJustifyCommand(UINT id) {
  for (const JustifyCommand& c : kJustifyCommands)
    if (c.id == id) return &c;
  return nullptr;
}

// The 3D template of the node, or of its parent.
C3DTemplate* TemplateOf(CNode* node) {
  if (!node) return nullptr;
  // The node's own primitive wins. Only the direct parent is tried after it, so a template two
  // levels up is not found.
  if (auto* templ = dynamic_cast<C3DTemplate*>(node->GetPrimitive())) return templ;
  CNode* parent = node->GetParent();
  return parent ? dynamic_cast<C3DTemplate*>(parent->GetPrimitive()) : nullptr;
}

int32_t CaretJustification(CWindow2D& window) {
  return window.Engine().DLObject().Active().CaretJustification();
}

}  // namespace

void CMfcglView::InstallAlignCommands() {
  // These four ids are the only ones AlignTextWindows may be given from here, because its switches
  // treat every id other than left, right and top as bottom.
  for (UINT id : {kCmdAlignLeft, kCmdAlignRight, kCmdAlignTop, kCmdAlignBottom}) {
    CCmdTarget::OnCommand(id, [this](UINT command) { (void)AlignTextWindows(command); });
  }
  CCmdTarget::OnCommand(kCmdMakeSameWidth, [this](UINT) { (void)MakeSameSize(); });
  for (UINT id : {kCmdAlignLeft, kCmdAlignRight, kCmdAlignTop, kCmdAlignBottom, kCmdMakeSameWidth}) {
    // The size command shares the enabling test of the align commands, as both work on selected
    // templates or on selected windows.
    CCmdTarget::OnUpdate(id, [this](CCmdUI* cmd) { cmd->Enable(CanAlignTextWindows()); });
  }
  for (const JustifyCommand& c : kJustifyCommands) {
    CCmdTarget::OnCommand(c.id, [this](UINT command) { (void)JustifyTextWindow(command); });
  }
  for (UINT id : {kCmdLeftJustify, kCmdCenterJustify, kCmdRightJustify, kCmdVerticalCentering}) {
    // The result is dereferenced without a test, so every id in this list must have a row in
    // kJustifyCommands. The value is captured by copy, as the lambda outlives the loop.
    const int32_t justification = FindJustifyCommand(id)->justification;
    CCmdTarget::OnUpdate(id, [this, justification](CCmdUI* cmd) { OnUpdateJustify(cmd, justification); });
  }
  CCmdTarget::OnCommand(kCmd2DFramesOn, [this](UINT) { ToggleSelectedEditFrames(); });
  CCmdTarget::OnCommand(kCmdScalingIncrement, [this](UINT) { (void)EnterScalingIncrement(); });
}

// ---- the window geometry ----

SIZE CMfcglView::ClientPixelSize(const CWindow2D& window) const {
  const RECT client = ClientRect();
  const CFrameBuffer* channel = GetCurrentFrameBuffer();
  const SceneRaster raster = channel ? channel->GetSceneRaster() : SceneRaster{};
  const double sx = raster.width > 0 ? double(client.right - client.left) / raster.width : 1.0;
  const double sy = raster.height > 0 ? double(client.bottom - client.top) / raster.height : 1.0;
  const RECT& r = window.m_rcWindow;
  return SIZE{LONG(std::lround((r.right - r.left) * sx)), LONG(std::lround((r.bottom - r.top) * sy))};
}

// Finds one pair of opposite edges in scene coordinates. The anchor is the position in the frame
// values. The other edge is found by projecting the anchor to the canvas, moving it by the
// window's pixel size and projecting it back. On failure the outputs are left untouched, and
// either output pointer may be null.
bool CMfcglView::WindowEdge(CNode* node, bool vertical, double* anchor, double* edge) {
  CWindow2D* window = undo::TextWindowOf(node);
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!window || !channel) return false;
  const int32_t frame = channel->GetCurrentFrame();
  FrameValuesRef values = node->GetFrameValues(frame, 0, false);
  if (!values) return false;
  const double x = values[XPosition], y = values[YPosition], z = values[ZPosition];
  // The three coordinates are already copied, so the reference is dropped before the projection is
  // set up.
  values = {};
  const SIZE size = ClientPixelSize(*window);
  CanvasProjection projection(*this, channel, frame);
  double wx = 0, wy = 0, wz = 0;
  if (!projection.Project(x, y, z, &wx, &wy, &wz)) return false;
  // The window hangs down and to the right of its anchor on the canvas (device y counts upwards).
  if (vertical)
    wy -= size.cy;
  else
    wx += size.cx;
  double sx = 0, sy = 0, sz = 0;
  // The depth wz from the first projection is reused, so the far edge is computed at the same
  // canvas depth as the anchor.
  if (!projection.UnProject(wx, wy, wz, &sx, &sy, &sz)) return false;
  if (anchor) *anchor = vertical ? y : x;
  if (edge) *edge = vertical ? sy : sx;
  return true;
}

bool CMfcglView::GetTextWindowVerticalExtent(CNode* node, double* bottom, double* top) {
  // The anchor is the top edge, so top goes in the anchor slot and bottom in the edge slot, the
  // reverse of this method's parameter order.
  return WindowEdge(node, true, top, bottom);
}

bool CMfcglView::GetTextWindowHorizontalExtent(CNode* node, double* left, double* right) {
  return WindowEdge(node, false, left, right);
}

// The order of the results depends on the axis: first is the top and second the bottom when
// vertical, but first is the right and second the left when horizontal.
bool CMfcglView::GetWindowExtents(CNode* node, int32_t parameter, bool vertical, double& first, double& second) {
  (void)parameter;
  return vertical ? GetTextWindowVerticalExtent(node, &second, &first)
                  : GetTextWindowHorizontalExtent(node, &second, &first);
}

// Width and height are client pixels, as returned by ClientPixelSize. Only the difference is
// converted to raster pixels, so a side that already matches keeps its exact raster size. With a
// factor fx of 2, going from 150 to 200 moves the right edge by 100.
void CMfcglView::ResizeTextWindowToSize(CNode* node, int32_t width, int32_t height) {
  CWindow2D* window = undo::TextWindowOf(node);
  const CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!window || !channel) return;
  const SIZE own = ClientPixelSize(*window);
  const int32_t dx = width - own.cx, dy = height - own.cy;
  if (dx == 0 && dy == 0) return;
  // Back to raster pixels. The anchor (the top-left corner) stays; the right and bottom edges move.
  const RECT client = ClientRect();
  const SceneRaster raster = channel->GetSceneRaster();
  const int32_t cw = client.right - client.left, ch = client.bottom - client.top;
  const double fx = cw > 0 && raster.width > 0 ? double(raster.width) / cw : 1.0;
  const double fy = ch > 0 && raster.height > 0 ? double(raster.height) / ch : 1.0;
  RECT rect = window->m_rcWindow;
  // The limit keeps the right edge from passing the left one, so a large reduction ends at width
  // zero and not at a negative width. The next line does the same for the height.
  rect.right = std::max<LONG>(rect.left, LONG(rect.right + std::lround(dx * fx)));
  rect.bottom = std::max<LONG>(rect.top, LONG(rect.bottom + std::lround(dy * fy)));
  undo::SetWindowRect(*window, rect);
}

// Steps 1 and 2 store the key frame values before and after an align, steps 3 and 4 the window
// before and after a resize. A call without a matching pending event does nothing, so the event
// has to exist before the first capture.
void CMfcglView::CaptureAlignUndo(CNode* node, int32_t step) {
  if (!node) return;
  if (step == 1 || step == 2) {
    auto* event = dynamic_cast<CUndoAlign*>(m_pPendingAlignUndo.get());
    if (!event) return;
    FrameValuesRef values = node->GetFrameValues(GetCurrentFrame(), 0, false);
    if (!values) return;
    // The event is handed the address of this local copy, which is valid only until the method
    // returns.
    const FrameValues copy = *values.get();
    if (step == 1)
      event->AddBefore(node, &copy);
    else
      event->AddAfter(node, &copy);
    return;
  }
  auto* event = dynamic_cast<CUndoAlignSize*>(m_pPendingAlignSizeUndo.get());
  if (!event) return;
  if (step == 3) event->AddBefore(node);
  if (step == 4) event->AddAfter(node);
}

// ---- align and size ----

bool CMfcglView::CanAlignTextWindows() const {
  CWindow2D* window = GetCurrentTextWindow();
  if (window && !window->Engine().DLObject().SelectedTemplates().empty()) return true;
  CTimelineDoc* document = GetDocument();
  return document && document->HasTwoSelectedTextWindows();
}

bool CMfcglView::AlignTextWindows(UINT id) {
  CWindow2D* window = EditableTextWindow();
  CTimelineDoc* document = GetDocument();
  CNode* reference = window ? window->GetNode() : nullptr;
  if (!reference || !document) return false;
  CVelmar2dCGDLObject& text = window->Engine().DLObject();
  // A template selection inside the text takes precedence: the templates are then aligned within
  // the window and the selected windows stay where they are.
  if (!text.SelectedTemplates().empty()) {
    switch (id) {
      case kCmdAlignLeft: text.AlignTemplatesLeft(); break;
      case kCmdAlignRight: text.AlignTemplatesRight(); break;
      case kCmdAlignTop: text.AlignTemplatesTop(); break;
      default: text.AlignTemplatesBottom(); break;
    }
    text.Layout();
    BeginTextEditUndo(window);
  } else {
    if (!document->HasTwoSelectedTextWindows()) {
      Invalidate();
      return false;
    }
    const int32_t frame = GetCurrentFrame();
    double left = 0, right = 0, bottom = 0, top = 0;
    // The reference edges are read before anything moves, and a failure leaves here before an undo
    // event is made.
    const bool measured = GetTextWindowHorizontalExtent(reference, &left, &right) &&
                          GetTextWindowVerticalExtent(reference, &bottom, &top);
    if (!measured) return false;
    auto event = std::make_unique<CUndoAlign>();
    event->SetFrame(frame);
    // The event is parked in the member because CaptureAlignUndo looks for it there. The order is
    // fixed: capture step 1, move, capture step 2, then push.
    m_pPendingAlignUndo = std::move(event);
    document->ForEachSelectedTextWindow(this, 1);
    switch (id) {
      // The left edge is the X position itself, so it can be written directly as the value. The
      // other edges go through calls of their own.
      case kCmdAlignLeft: document->AlignSelectedToValue(XPosition, frame, left); break;
      case kCmdAlignRight: document->AlignSelectedRight(frame, right); break;
      case kCmdAlignTop: document->AlignSelectedTop(frame, top); break;
      default: document->AlignSelectedBottom(frame, bottom); break;
    }
    document->ForEachSelectedTextWindow(this, 2);
    // Ownership passes to the undo list only if there is one; otherwise the reset below destroys
    // the event.
    if (CUndoList* undo = document->GetUndoList()) undo->Push(m_pPendingAlignUndo.release());
    m_pPendingAlignUndo.reset();
  }
  (void)RecordMacroCommand(int32_t(id), 0, 0);
  Invalidate();
  return true;
}

// With templates selected, only their widths are changed. With windows selected, both width and
// height of the current window are handed on as the target.
bool CMfcglView::MakeSameSize() {
  CWindow2D* window = GetCurrentTextWindow();
  CTimelineDoc* document = GetDocument();
  if (!window || !window->GetNode() || !document) return false;
  CVelmar2dCGDLObject& text = window->Engine().DLObject();
  if (!text.SelectedTemplates().empty()) {
    text.ResizeTemplatesWidth();
    text.Layout();
    BeginTextEditUndo(window);
  } else {
    if (!document->HasTwoSelectedTextWindows()) {
      Invalidate();
      return false;
    }
    // The target is taken in client pixels before any window is resized, so all windows get the
    // same size.
    const SIZE target = ClientPixelSize(*window);
    m_pPendingAlignSizeUndo = std::make_unique<CUndoAlignSize>();
    document->ForEachSelectedTextWindow(this, 3);
    document->ResizeSelectedTextWindows(target.cx, target.cy);
    document->ForEachSelectedTextWindow(this, 4);
    if (CUndoList* undo = document->GetUndoList()) undo->Push(m_pPendingAlignSizeUndo.release());
    m_pPendingAlignSizeUndo.reset();
  }
  (void)RecordMacroCommand(int32_t(kCmdMakeSameWidth), 0, 0);
  Invalidate();
  return true;
}

// ---- justification ----

bool CMfcglView::JustifyTextWindow(UINT id) {
  const JustifyCommand* command = FindJustifyCommand(id);
  if (!command) return false;
  bool done = false;
  if (CWindow2D* window = GetCurrentTextWindow()) {
    window->SetJustification(command->justification);
    BeginTextEditUndo(window);
    (void)RecordMacroCommand(int32_t(command->recorded), 0, 0);
    Invalidate();
    done = true;
  } else if (command->justification != kJustifyVertical) {
    CTimelineDoc* document = GetDocument();
    if (C3DTemplate* templ = TemplateOf(document ? document->GetCurrentNode() : nullptr)) {
      templ->SetJustification(command->justification);
      Invalidate();
      done = true;
    }
  }
  // Focus returns to the canvas even when nothing was justified; only an unknown id leaves
  // earlier.
  canvas::ViewHost().SetCanvasFocus();
  return done;
}

void CMfcglView::OnUpdateJustify(CCmdUI* cmd, int32_t justification) {
  const bool barShown = canvas::ViewHost().IsTemplateBarVisible();
  if (CWindow2D* window = GetCurrentTextWindow()) {
    const bool roll = window->GetWindowKind() == CWindow2D::kRoll;
    // Every justify button is disabled while the template bar is shown, and vertical centering
    // also for roll windows.
    cmd->Enable(!barShown && !(justification == kJustifyVertical && roll));
    // The check mark follows the justification at the caret, so it can change as the caret moves
    // through the text.
    cmd->SetCheck(CaretJustification(*window) == justification ? 1 : 0);
    return;
  }
  CTimelineDoc* document = GetDocument();
  // Vertical centering gets no template, so without a text window its button ends up disabled and
  // unchecked.
  C3DTemplate* templ = justification == kJustifyVertical ? nullptr
                                                          : TemplateOf(document ? document->GetCurrentNode() : nullptr);
  cmd->Enable(templ != nullptr);
  cmd->SetCheck(templ && templ->GetJustification() == justification ? 1 : 0);
}

// ---- edit frames and the scaling step ----

void CMfcglView::ToggleSelectedEditFrames() {
  CTimelineDoc* document = GetDocument();
  CSceneElements* record = document ? document->GetActiveScene() : nullptr;
  if (!document || !document->GetSceneGraph()) return;
  // A null node starts the walk. Each window flips its own frame, so windows in different states
  // are swapped and not brought to one state.
  for (CNode* node = document->NextSceneNode(nullptr, record); node; node = document->NextSceneNode(node, record))
    if (CWindow2D* window = undo::TextWindowOf(node)) window->ToggleFrame();
  Invalidate();
}

bool CMfcglView::EnterScalingIncrement() {
  // The upper limit is the drawing width in pixels, or 100 while there is no GL context.
  const int32_t maximum = m_pGLContext ? int32_t(m_pGLContext->DrawingSize().cx) : kScaleRangeWithoutContext;
  // The dialog starts from the present step and edits a local copy, so the shared static value is
  // unchanged if the entry returns false.
  int32_t value = CVelmar2dCGWnd::M_iScaleIncrement;
  ICanvasViewHost& host = canvas::ViewHost();
  if (!host.RunNumericEntry(kScalingIncrementTitle, 0, maximum, &value)) return false;
  CVelmar2dCGWnd::M_iScaleIncrement = value;
  if (ICanvasMacros* macros = host.GetMacros(); macros && macros->IsMacroRecording()) {
    char line[64];
    std::snprintf(line, sizeof line, kScalingIncrementLine, int(value));
    macros->RecordMacroLine(line);
  }
  return true;
}

}  // namespace kesto
