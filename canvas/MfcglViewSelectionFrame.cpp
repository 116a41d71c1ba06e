// The selection frame: the smallest window rectangle around the selected objects, drawn over the
// scene as a dashed outline with eight handles; the mouse picks a handle with it and resizes the
// selection by dragging one.

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "playout/ViewRegion.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/DrawingServices.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// Flag that DragSelectionHandle reads, sets to 1 and puts back around each ScaleNode call while a
// corner is dragged.
constexpr uint8_t kAttrLockAspect = 30;

// The element flag the frame follows ("Enable Bounding Box" sets it): set and the element active.
bool ShowsFrame(CPrimitive* element) { return element && element->IsFlagBActive(); }

// Running extent of the projected corners in window pixels, y up. Nothing is clamped, so a corner
// outside the view carries the frame outside it too.
struct FrameBounds {
  int32_t minX, maxX, minY, maxY;
  // Takes exactly four corners. The casts cut toward zero rather than round, so 10.9 counts as 10.
  void Widen(const double* xs, const double* ys) {
    for (int i = 0; i < 4; ++i) {
      minX = std::min(minX, int32_t(xs[i]));
      maxX = std::max(maxX, int32_t(xs[i]));
      minY = std::min(minY, int32_t(ys[i]));
      maxY = std::max(maxY, int32_t(ys[i]));
    }
  }
};

// Window pixels, y up, whatever the overlay's own projection; PopWindowPixels restores both matrices.
void PushWindowPixels(CGL* device, const RECT& client) {
  device->MatrixMode(GL_PROJECTION);
  device->PushMatrix();
  device->LoadIdentity();
  // One unit is one pixel, and because the client height is passed as the top, y 0 lies on the
  // bottom edge of the window.
  device->Ortho(0, client.right - client.left, 0, client.bottom - client.top, -1.0, 1.0);
  device->MatrixMode(GL_MODELVIEW);
  device->PushMatrix();
  device->LoadIdentity();
  // The whole client area becomes the viewport, so coordinates count from the window's corner and
  // not from that of a single view.
  device->Viewport(0, 0, client.right - client.left, client.bottom - client.top);
}

// The viewport is not kept on the matrix stacks, so it is set again from the channel's current
// view. Each call must pair with one PushWindowPixels; the modelview matrix is left as the current
// one.
void PopWindowPixels(CGL* device, CFrameBuffer& channel) {
  channel.GetCurrentViewport().ApplyViewport(device);
  device->MatrixMode(GL_PROJECTION);
  device->PopMatrix();
  device->MatrixMode(GL_MODELVIEW);
  device->PopMatrix();
}

// Draws the four sides as separate segments. With GL_LINES the stipple pattern starts afresh at
// each segment, so every side begins with the same dash.
void EdgeLines(CGL* device, const RECT& r) {
  device->Begin(GL_LINES);
  const float l = float(r.left), t = float(r.top), rt = float(r.right), b = float(r.bottom);
  const float edges[4][4] = {{l, t, rt, t}, {rt, t, rt, b}, {rt, b, l, b}, {l, b, l, t}};
  for (const auto& e : edges) {
    device->Vertex2f(e[0], e[1]);
    device->Vertex2f(e[2], e[3]);
  }
  device->End();
}

}  // namespace

// Projects the element as it stands at the channel's current frame, or at frame 0 without a
// channel. The caller supplies room for four values in each of xs, ys and zs; a node without an
// element gives false.
bool CMfcglView::GetElementScreenCorners(CNode* node, CGL* device, const double* projection, const int32_t* viewport,
                                         double* xs, double* ys, double* zs) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element) return false;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  const int32_t frame = channel ? channel->GetCurrentFrame() : 0;
  return element->ProjectCorners(frame, 0, xs, ys, zs, device, projection, viewport);
}

// Computes one rectangle around everything selected, or none at all: a single selected node that
// fails makes the whole call return false, and out is then left untouched.
bool CMfcglView::ComputeSelectionFrame(CGL* device, RECT* out) {
  CTimelineDoc* document = GetDocument();
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!document || !channel || !graph || graph->GetSelectedCount() == 0) return false;
  const ViewRegion& region = channel->GetCurrentViewport();
  const int32_t viewport[4] = {region.X(), region.Y(), region.Width(), region.Height()};
  // The bounds start inside out, so the first corner within the view replaces all four. For a view
  // at 0,0 of 720 by 576, minX starts at 720 and maxX at 0; a corner at x 200 makes both 200.
  FrameBounds bounds{region.X() + region.Width(), region.X(), region.Y() + region.Height(), region.Y()};
  auto project = [&](CNode* node) {
    double xs[4] = {}, ys[4] = {}, zs[4] = {};
    if (!GetElementScreenCorners(node, device, region.projection.data(), viewport, xs, ys, zs)) return false;
    bounds.Widen(xs, ys);
    return true;
  };
  // Each framed child of a group; one that cannot be placed on the screen leaves the selection unframed.
  auto projectChildren = [&](CNode* group) {
    // Only direct children are walked. A child that does not show a frame is skipped, while a
    // selected node without children that shows none leaves the selection unframed.
    for (CNode* child = group->GetNextChild(nullptr); child; child = group->GetNextChild(child))
      if (ShowsFrame(child->GetPrimitive()) && !project(child)) return false;
    return true;
  };
  for (CNode* node = graph->GetNextSelected(nullptr); node; node = graph->GetNextSelected(node)) {
    CNode* parent = node->GetParent();
    const bool inGroup = parent != nullptr;  // top-level nodes have no parent
    bool ok = true;
    // A node with children is framed by them, whatever its own flag says, so this test comes
    // before the one on the flag.
    if (node->GetChildCount() > 0) {
      ok = projectChildren(node);
    } else if (!ShowsFrame(node->GetPrimitive())) {
      ok = false;
    } else if (inGroup) {
      // Selecting one member of a group frames all the framed members: with A and B in a group and
      // only A selected, the rectangle still encloses both.
      ok = projectChildren(parent);
    } else {
      ok = project(node);
    }
    if (!ok) return false;
  }
  *out = RECT{bounds.minX, bounds.maxY, bounds.maxX, bounds.minY};
  // The rectangle stays y up: top holds the larger y. Corners between y 100 and 300 give top 300
  // and bottom 100, which the hit tests rely on when they flip to mouse coordinates.
  return true;
}

// The shown flag is cleared first and set only after the last handle is drawn, so any early return
// also turns off FrameHandleAt and DragSelectionHandle until a frame is drawn again.
void CMfcglView::DrawSelectionFrame(CGL* device) {
  m_bSelectionFrameShown = false;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!device || !GetDocument() || !channel) return;
  RECT rect{};
  if (!ComputeSelectionFrame(device, &rect)) return;
  {
    // The lock covers just the store. Each view region keeps its own rectangle, and the mask holds
    // the index within 0 to 3.
    std::lock_guard<std::mutex> lock(m_SelectionRectsLock);
    m_SelectionRects[size_t(channel->GetCurrentViewRegion() & 3)] = rect;
  }

  PushWindowPixels(device, ClientRect());

  // A solid white outline goes down first and black dashes over it, so the frame stays visible on
  // dark and on light pictures.
  device->LineWidth(0.5f);
  device->Color4f(1.0f, 1.0f, 1.0f, 1.0f);
  EdgeLines(device, rect);
  device->Enable(GL_LINE_STIPPLE, nullptr);
  // The pattern alternates single bits and the factor stretches each to 10 pixels: 10 black, then
  // 10 where the white line shows through.
  device->LineStipple(10, 0x5555);
  device->Color4f(0.0f, 0.0f, 0.0f, 1.0f);
  EdgeLines(device, rect);
  device->Disable(GL_LINE_STIPPLE, nullptr);

  const int32_t midX = (rect.left + rect.right) / 2, midY = (rect.top + rect.bottom) / 2;
  const POINT centres[8] = {{rect.left, rect.top},     {midX, rect.top},      {rect.right, rect.top},
                            {rect.right, midY},        {rect.right, rect.bottom}, {midX, rect.bottom},
                            {rect.left, rect.bottom},  {rect.left, midY}};
  device->Color3f(0.0f, 0.0f, 128.0f);
  // Filled mode is needed for both faces, as line mode would reduce the handles to outlines.
  device->PolygonMode(GL_BACK, GL_FILL);
  device->PolygonMode(GL_FRONT, GL_FILL);
  for (const POINT& c : centres) {
    // Each handle is a square of 6 pixels centred on its point: a centre at x 100 spans 97 to 103.
    // The areas that HitTestFrameHandles tests are larger and lie inside the frame.
    device->Begin(GL_QUADS);
    device->Vertex2f(float(c.x - 3), float(c.y - 3));
    device->Vertex2f(float(c.x + 3), float(c.y - 3));
    device->Vertex2f(float(c.x + 3), float(c.y + 3));
    device->Vertex2f(float(c.x - 3), float(c.y + 3));
    device->End();
  }
  device->PolygonMode(GL_FRONT_AND_BACK, GL_LINE);

  PopWindowPixels(device, *channel);
  m_bSelectionFrameShown = true;
}

// Mouse points count y downward and the rectangle upward, so y is flipped by the client height: in
// a window 600 high, mouse y 100 becomes 500. All four edges count as inside.
bool CMfcglView::IsPointInSelectionFrame(POINT point, const RECT& rect) const {
  const RECT client = ClientRect();
  const int32_t y = (client.bottom - client.top) - point.y;
  return point.x >= rect.left && point.x <= rect.right && y >= rect.bottom && y <= rect.top;
}

// Returns the cursor for the handle under a mouse point and stores the handle if asked. Any other
// point yields the move pair, even one outside the frame, so callers needing that distinction must
// test it themselves.
int32_t CMfcglView::HitTestFrameHandles(POINT point, const RECT& rect, int32_t* handle) const {
  const RECT client = ClientRect();
  const int32_t h = client.bottom - client.top;
  // Here the rectangle is flipped to mouse coordinates instead of the point. With h 600, top 400
  // and bottom 200, the upper edge is at y 200, the lower at 400 and midY at 300.
  const int32_t midX = (rect.left + rect.right) / 2, midY = h - (rect.top + rect.bottom) / 2;
  struct Box {
    int32_t left, top;  // window pixels; each box is 8 pixels from these, its right and bottom edges open
    int32_t width, height;
    int32_t handle, cursor;
  };
  const Box boxes[] = {
      {rect.left, h - rect.top, 8, 8, kHandleTopLeft, kCursorNorthWest},
      {rect.right - 8, h - rect.bottom - 8, 8, 8, kHandleBottomRight, kCursorNorthWest},
      {rect.left, h - rect.bottom - 8, 8, 8, kHandleBottomLeft, kCursorNorthEast},
      {rect.right - 8, h - rect.top, 8, 8, kHandleTopRight, kCursorNorthEast},
      {midX - 8, h - rect.top, 16, 8, kHandleTop, kCursorNorthSouth},
      {midX - 8, h - rect.bottom - 8, 16, 8, kHandleBottom, kCursorNorthSouth},
      {rect.left, midY - 8, 8, 16, kHandleLeft, kCursorWestEast},
      {rect.right - 8, midY - 8, 8, 16, kHandleRight, kCursorWestEast},
  };
  // The first match wins. The corners come first in the table, so on a small frame, where boxes
  // overlap, a corner is taken before an edge.
  for (const Box& b : boxes) {
    if (point.x >= b.left && point.x < b.left + b.width && point.y >= b.top && point.y < b.top + b.height) {
      if (handle) *handle = b.handle;
      return b.cursor;
    }
  }
  if (handle) *handle = kHandleMove;
  return kCursorMove;
}

// Tests against the rectangle stored by the last draw for the current view region. It returns -1
// when there is no frame, channel or handle; the grabbed handle changes only on a hit, and the
// drag reads it later.
int32_t CMfcglView::FrameHandleAt(POINT point) {
  if (!m_bSelectionFrameShown) return -1;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel) return -1;
  const RECT rect = GetSelectionRect(channel->GetCurrentViewRegion());
  int32_t handle = kHandleMove;
  const int32_t cursor = HitTestFrameHandles(point, rect, &handle);
  // Inside the frame but off its handles the tool of the main frame stays.
  if (cursor == kCursorMove) return -1;
  m_nGrabbedHandle = handle;
  return cursor;
}

// The host's current mode chooses the axes and the grabbed handle the signs, since opposite
// handles share a cursor. Outward movement comes out positive: dx -4 on the left handle gives sx
// 4, as does dx 4 on the right one. In any other mode nothing is scaled.
void CMfcglView::DragSelectionHandle(UINT flags, int32_t dx, int32_t dy) {
  if (!m_bSelectionFrameShown) {
    m_nGrabbedHandle = kNoHandle;
    return;
  }
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!graph) return;
  int32_t sx = 0, sy = 0;
  bool lockAspect = false;
  switch (canvas::ViewHost().GetCurrentMode()) {
    case kCursorNorthWest:
      sx = m_nGrabbedHandle == kHandleTopLeft ? -dx : dx;
      sy = m_nGrabbedHandle == kHandleTopLeft ? -dy : dy;
      lockAspect = true;
      break;
    case kCursorNorthEast:
      sx = m_nGrabbedHandle == kHandleTopRight ? dx : -dx;
      sy = m_nGrabbedHandle == kHandleTopRight ? -dy : dy;
      lockAspect = true;
      break;
    // Edge handles change one axis; the other amount stays 0 and the aspect flag is left alone.
    case kCursorWestEast: sx = m_nGrabbedHandle == kHandleLeft ? -dx : dx; break;
    case kCursorNorthSouth: sy = m_nGrabbedHandle == kHandleTop ? -dy : dy; break;
    default: return;
  }
  for (CNode* node = graph->GetNextSelected(nullptr); node; node = graph->GetNextSelected(node)) {
    CPrimitive* element = node->GetPrimitive();
    uint8_t previous = 0;
    // A corner keeps the proportions for the one call.
    const bool held = lockAspect && element && element->GetFlagValue(kAttrLockAspect, 0, &previous);
    // Only an element whose flag could be read is changed, because otherwise there would be no
    // previous value to put back after ScaleNode.
    if (held) element->SetFlagValue(kAttrLockAspect, 0, 1);
    ScaleNode(flags, sx, sy, node);
    if (held) element->SetFlagValue(kAttrLockAspect, 0, previous);
  }
}

}  // namespace kesto

namespace kesto {

// Posts the reset as a message instead of running it within the draw. The atomic exchange lets
// just one caller through until ResetMouseScenePoint clears the flag.
void CMfcglView::AfterDraw() {
  // One request at a time: frames drawn before the reset ran need no second one.
  if (m_bMouseResetPosted.exchange(true)) return;
  MessageHub* hub = GetMessageHub();
  // If nothing could be posted, no reset will come to clear the flag, so it is cleared here and
  // the next draw tries again.
  if (!hub || !m_receiver || !hub->Post(m_receiver, kMsgResetMouseScenePoint, 0, 0)) m_bMouseResetPosted.store(false);
}

bool CMfcglView::ResetMouseScenePoint() {
  // Cleared before the early return, or a reset with no camera selected would block all later
  // requests.
  m_bMouseResetPosted.store(false);
  if (!m_bCameraSelected) return false;
  m_bCameraSelected = false;
  m_MouseSceneZ = -2.0;
  MapMousePoint(false);
  // The canvas itself is not told: its own camera hint would set the flag again.
  if (CTimelineDoc* document = GetDocument()) document->NotifyViews(this, kHintCamera, nullptr);
  return true;
}

}  // namespace kesto

namespace kesto {

// Finds the window pixel, y up, of a node's rotation centre at the current frame. It returns
// false, with out unchanged, when the node has no values there or the projection fails.
bool CMfcglView::GetRotationCentreOnScreen(CNode* node, CGL* device, POINT* out) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!element || !channel || !device || !out) return false;
  const int32_t frame = channel->GetCurrentFrame();
  FrameValuesRef values = node->GetFrameValues(frame, 0, false);
  if (!values) return false;
  const ViewRegion& region = channel->GetCurrentViewport();
  const int32_t viewport[4] = {region.X(), region.Y(), region.Width(), region.Height()};
  // The identity matrix stands in when the node channel is not a render channel.
  double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (auto* render = dynamic_cast<IRenderChannel*>(channel->GetNodeChannel())) render->GetCurrentViewMatrix(view);
  device->MatrixMode(GL_MODELVIEW);
  device->PushMatrix();
  // The view matrix must be loaded before the element's transform is applied on top of it; the
  // push and pop keep the caller's modelview matrix intact.
  device->LoadMatrixd(view);
  element->ApplyTransform(values.get(), frame, 0, true, true, true, true);
  device->PopMatrix();
  // The transform turns about the centre, so the centre is the same point before and after it.
  const FrameValues& v = *values;
  // Unless the element keeps its centre relative, the position is taken off each axis: a centre of
  // 5 at position 3 becomes 2. The loop relies on the three position parameters having consecutive
  // indices.
  double c[3] = {v[XCenter], v[YCenter], v[ZCenter]};
  if (!element->centreRelative)
    for (int i = 0; i < 3; ++i) c[i] -= v[XPosition + i];
  double x = 0, y = 0, z = 0;
  if (!device->Project(c[0], c[1], c[2], element->modelview, region.projection.data(), viewport, &x, &y, &z))
    return false;
  *out = POINT{LONG(std::lround(x)), LONG(std::lround(y))};
  return true;
}

// Marks the centres of all nodes in the scene that show one, selected or not. The points are
// collected first because projecting them changes matrices, which GL does not allow between Begin
// and End.
void CMfcglView::DrawRotationCentres(CGL* device) {
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!graph || !device) return;
  std::vector<POINT> centres;
  for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node)) {
    CPrimitive* element = node->GetPrimitive();
    POINT at{};
    if (element && element->IsCenterOfRotationShown() && GetRotationCentreOnScreen(node, device, &at))
      centres.push_back(at);
  }
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (centres.empty() || !channel) return;
  PushWindowPixels(device, ClientRect());
  device->LineWidth(1.0f);
  device->Color4f(1.0f, 1.0f, 0.0f, 1.0f);
  device->Begin(GL_LINES);
  for (const POINT& c : centres) {
    // The half pixel aims at pixel centres. GL leaves out a segment's last pixel, so for x 100 the
    // arm from 94.5 to 107.5 covers pixels 94 to 106, six on each side of the centre.
    const float x = float(c.x) + 0.5f, y = float(c.y) + 0.5f;
    device->Vertex2f(x - 6.0f, y);
    device->Vertex2f(x + 7.0f, y);
    device->Vertex2f(x, y - 6.0f);
    device->Vertex2f(x, y + 7.0f);
  }
  device->End();
  PopWindowPixels(device, *channel);
}

}  // namespace kesto
