// The node object's members that project the node to canvas pixels, the text-window members, the
// surface members and the continuous update.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "automation/AutomationErrors.h"
#include "automation/AutomationMessages.h"
#include "automation/AutomationShell.h"
#include "automation/CanvasProxy.h"
#include "automation/ElementProxy.h"
#include "automation/NodeProxy.h"
#include "automation/ValueObjects.h"
#include "canvas/MfcglView.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "elements/CharacterPrimitive.h"
#include "elements/WavefrontModel.h"
#include "outside/velmar2dcg/Dib.h"
#include "playout/FrameBuffer.h"
#include "platform/CommandTarget.h"
#include "platform/MessageHub.h"
#include "platform/TextCodec.h"
#include "render_device/GL.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/DefaultProjection.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

constexpr UINT kCmdInsertRow = 33084;
constexpr UINT kMsgElementUpdate = 1624;
constexpr HRESULT kEPointer = HRESULT(0x80004003u);
constexpr int32_t kSurfaceNameAttribute = 37;
constexpr int32_t kSurfaceTextureAttribute = 22;

// A null object rather than an empty variant, so a script can test the answer as Nothing.
Variant NoObject() { return Variant::Dispatch(nullptr); }

// Answers null for no element, for another type id and for a failed cast, so callers can pass an
// element they have not checked and test only the result.
CWindow2D* WindowOf(CPrimitive* element) {
  return element && element->GetTypeId() == TypeWindow2D ? dynamic_cast<CWindow2D*>(element) : nullptr;
}

// Takes a point through the modelview and projection matrices of the current GL context to window
// pixels, so the caller must have that context current. The matrices are column-major, which is
// why row r of a product reads the elements r, 4 + r, 8 + r and 12 + r.
bool ProjectPoint(double x, double y, double z, double& wx, double& wy, int32_t& viewportHeight) {
  double mv[16], pr[16];
  GLint vp[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  glGetIntegerv(GL_VIEWPORT, vp);
  const double in[4] = {x, y, z, 1.0};
  double eye[4], clip[4];
  for (int r = 0; r < 4; ++r) eye[r] = mv[r] * in[0] + mv[4 + r] * in[1] + mv[8 + r] * in[2] + mv[12 + r] * in[3];
  for (int r = 0; r < 4; ++r) clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
  // A zero w has no perspective division; the outputs are left as the caller set them.
  if (clip[3] == 0.0) return false;
  // Maps -1..1 to the viewport. With a viewport of 0, 0, 1920, 1080, a divided x of 0.5 gives 0 +
  // 1.5 * 1920 / 2 = 1440, and 0 gives the middle, 960.
  wx = vp[0] + (1.0 + clip[0] / clip[3]) * vp[2] / 2.0;
  wy = vp[1] + (1.0 + clip[1] / clip[3]) * vp[3] / 2.0;
  viewportHeight = vp[3];
  return true;
}

}  // namespace

// ---- projection ----

bool CNodeProxy::ProjectNodePosition(CNode* node, int32_t& x, int32_t& y) {
  // Uses the values of frame 0, whereas the rectangles further down use the node's in frame.
  // Without values or without an animation there is no position, and x and y are not touched.
  FrameValuesRef values = node ? node->GetFrameValues(0, 0, false) : FrameValuesRef();
  if (!values || node->GetAnimation() == nullptr) return false;
  double wx = 0, wy = 0;
  int32_t height = 0;
  // Only the X and Y values enter; the depth is the fixed -2.0, not the node's own Z. The result
  // stays in GL window coordinates, so y counts up from the bottom, and the casts drop the
  // fraction.
  if (!ProjectPoint(values[XPosition], values[YPosition], -2.0, wx, wy, height)) return false;
  x = int32_t(wx);
  y = int32_t(wy);
  return true;
}

Variant CNodeProxy::GetXPosition(const DispatchArgs&) {
  NodeHold n = Hold();
  if (!n) return Variant(int32_t(0));
  // The projection reads the matrices of whichever GL context is current, so the canvas's is made
  // current for as long as this object lives. A failure here or in the projection answers -1,
  // while an object made without a node answers 0.
  CanvasContext context;
  int32_t x = -1, y = -1;
  if (!context.Made() || !ProjectNodePosition(n.get(), x, y)) return Variant(int32_t(-1));
  return Variant(x);
}

Variant CNodeProxy::GetYPosition(const DispatchArgs&) {
  NodeHold n = Hold();
  if (!n) return Variant(int32_t(0));
  CanvasContext context;
  int32_t x = -1, y = -1;
  if (!context.Made() || !ProjectNodePosition(n.get(), x, y)) return Variant(int32_t(-1));
  return Variant(y);
}

Variant CNodeProxy::Position(const DispatchArgs& args) {
  NodeHold n = Hold();
  int32_t x = 0, y = 0;
  if (!n || !ProjectNodePosition(n.get(), x, y)) return Variant::Bool(false);
  // The results go out through arguments passed by reference. An argument passed by value is
  // skipped, and the call still answers True.
  if (args[0].IsByRef()) (void)args[0].AssignThroughRef(Variant(x));
  if (args[1].IsByRef()) (void)args[1].AssignThroughRef(Variant(y));
  return Variant::Bool(true);
}

// Gives left, top, right, bottom in canvas pixels with y down, as the canvas shows the node at its
// in frame. The four zeros set first are the answer whenever the element cannot be measured, so
// callers get no separate failure.
void CNodeProxy::ScreenRect(CNode* node, int32_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (element == nullptr) return;
  if ((element->GetKind() & KindTextWindow) != 0) {
    if (CWindow2D* window = WindowOf(element)) {
      CanvasContext context;
      const RECT r = window->GetWindowRect();
      // The rectangle is drawn in by one pixel on the left and two on the right and bottom: 100,
      // 50, 500, 250 becomes 101, 50, 498, 248.
      out[0] = r.left + 1;
      out[1] = r.top;
      out[2] = r.right - 2;
      out[3] = r.bottom - 2;
    }
    return;
  }
  const int32_t in = node->GetInFrame();
  FrameValuesRef values = node->GetFrameValues(in, 0, false);
  if (!values || node->GetAnimation() == nullptr) return;
  CanvasContext context;
  if (!context.Made()) return;
  double mv[16], pr[16];
  GLint vp[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  glGetIntegerv(GL_VIEWPORT, vp);
  double x[4] = {}, y[4] = {}, z[4] = {};
  // Answers four corners in GL window coordinates, y up. A rotated element's corners come in no
  // useful order, so the box is taken from the least and greatest of each coordinate.
  if (!element->ProjectCorners(in, 0, x, y, z, nullptr, pr, vp)) return;
  // The least values start at the largest double and the greatest at its negative, so the first
  // corner replaces all four.
  double left = std::numeric_limits<double>::max(), right = -left, bottom = left, top = -left;
  for (int i = 0; i < 4; ++i) {
    left = std::min(left, x[i]);
    right = std::max(right, x[i]);
    bottom = std::min(bottom, y[i]);
    top = std::max(top, y[i]);
  }
  // Turns y over: in a viewport 1080 high, corners between y = 300 and y = 700 give a top of 1080
  // - 700 = 380 and a bottom of 1080 - 300 = 780. That is why the greatest y makes the top edge.
  out[0] = int32_t(left);
  out[2] = int32_t(right);
  out[1] = int32_t(vp[3] - top);
  out[3] = int32_t(vp[3] - bottom);
  MergeChildWindows(node, out);
}

// A group's own box leaves out the text windows under it: their rectangles (canvas pixels, y down)
// widen the group's.
void CNodeProxy::MergeChildWindows(CNode* node, int32_t out[4]) {
  // Only direct children are looked at, so a window inside a nested group does not widen the box.
  // The child rectangles are merged as they are, without the inset ScreenRect gives a window of
  // its own.
  for (CNode* child = node->GetNextChild(nullptr); child != nullptr; child = node->GetNextChild(child)) {
    CWindow2D* window = WindowOf(child->GetPrimitive());
    if (window == nullptr) continue;
    const RECT r = window->GetWindowRect();
    out[0] = std::min(out[0], int32_t(r.left));
    out[1] = std::min(out[1], int32_t(r.top));
    out[2] = std::max(out[2], int32_t(r.right));
    out[3] = std::max(out[3], int32_t(r.bottom));
  }
}

namespace {

// The raster the node's element is played out in: its channel's raster for the scene, else the canvas
// channel's; its width taken to square pixels (width x pixel aspect).
bool OutputRaster(CNode* node, int32_t& width, int32_t& height) {
  SceneRaster raster;
  // The channel's raster for this very scene comes first. The canvas channel stands in when the
  // element has no channel or its channel has no raster for the scene.
  INodeChannel* channel = node->GetPrimitive() ? node->GetPrimitive()->GetFrameBuffer() : nullptr;
  bool found = channel && channel->GetSceneRaster(node->GetScene(), raster);
  if (!found) {
    CMfcglView* view = GetBoundCanvasView();
    CFrameBuffer* canvasChannel = view ? view->GetCurrentFrameBuffer() : nullptr;
    if (canvasChannel) raster = canvasChannel->GetSceneRaster(), found = true;
  }
  if (!found || raster.width <= 0 || raster.height <= 0) return false;
  // A missing or non-positive aspect counts as square. With 720 x 576 and an aspect of 16/15, the
  // width becomes 720 * 16 / 15 = 768 and the height stays 576.
  const double aspect = raster.aspectNum > 0 && raster.aspectDen > 0 ? double(raster.aspectNum) / raster.aspectDen : 1.0;
  width = int32_t(std::lround(raster.width * aspect));
  height = raster.height;
  return width > 0;
}

// The half extents of the box the element draws, in scene units; false when it draws none.
bool ElementBox(CPrimitive* element, double& halfWidth, double& halfHeight) {
  double w = 0.0, h = 0.0;
  if (auto* image = dynamic_cast<C2DObjectPrimitive*>(element)) {
    // A picture's extent is its file's size in pixels; it draws its display size, widened by its pixel
    // aspect (the rectangle element draws its plain width).
    w = image->GetDisplayWidth();
    // Dividing by the aspect widens the picture when the aspect is below one: a display width of
    // 640 at 0.8 gives 800. An aspect of 0 is passed over, as it would divide by zero.
    if (image->GetTypeId() == 21 && image->GetPixelAspect() != 0.0) w /= image->GetPixelAspect();
    h = image->GetDisplayHeight();
  } else {
    element->GetExtent(&w, &h);
  }
  halfWidth = w / 2.0;
  halfHeight = h / 2.0;
  // Both sides must be positive; the half extents are written either way, so callers have to look
  // at the result before using them.
  return w > 0.0 && h > 0.0;
}

// The projection and viewport the output is measured in. The viewport is x, y, width, height, and
// is the raster's, not the canvas context's, so that Project answers raster pixels although the
// canvas context is the current one.
struct RasterView {
  double projection[16];
  int32_t viewport[4];
};

// A text window's rectangle on the raster: it draws from its origin (its top left) its own size times
// its scale, in square pixels.
bool WindowOnRaster(CNode* node, CWindow2D& window, const RasterView& view, int32_t out[4]) {
  const int32_t in = node->GetInFrame();
  FrameValuesRef values = node->GetFrameValues(in, 0, false);
  CGL* gl = GL(-1);
  if (!values || node->GetAnimation() == nullptr || gl == nullptr) return false;
  // ApplyTransform is run for the matrix it leaves in window.modelview, which Project reads below.
  // The push and pop put GL's modelview back to the camera matrix RasterRect loaded, so the next
  // element starts from the same place.
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  window.ApplyTransform(values.get(), in, 0, true, true, true, true);
  gl->PopMatrix();
  double x = 0, y = 0, z = 0;
  // Only the origin is projected; the size is added to it in pixels afterwards, so a rotation or
  // the perspective does not alter the window's width or height here.
  if (!gl->Project(0.0, 0.0, 0.0, window.modelview, view.projection, view.viewport, &x, &y, &z)) return false;
  // Project answers y up from the bottom, and the rectangle wants y down.
  const double left = x, top = view.viewport[3] - y;
  out[0] = int32_t(std::lround(left));
  out[1] = int32_t(std::lround(top));
  // The unrounded left is used, so rounding happens once per edge. A left of 100.4, a width of 400
  // and an XScale of 1.5 give lround(700.4) = 700.
  out[2] = int32_t(std::lround(left + window.m_nWidth * values[XScale]));
  out[3] = int32_t(std::lround(top + window.m_nHeight * values[YScale]));
  return true;
}

// Widens `out` (left, top, right, bottom, y down) by the node's element as the output draws it: the
// scene's projection on the raster with no canvas camera on it. A node with children takes theirs in.
bool WidenByNode(CNode* node, const RasterView& view, int32_t out[4]) {
  CPrimitive* element = node->GetPrimitive();
  if (element == nullptr) return false;
  // Since this only ever moves the edges outwards, the caller has to start from an inverted
  // rectangle (largest left and top, smallest right and bottom) or from one that is to be kept.
  auto widen = [out](int32_t l, int32_t t, int32_t r, int32_t b) {
    out[0] = std::min(out[0], l);
    out[1] = std::min(out[1], t);
    out[2] = std::max(out[2], r);
    out[3] = std::max(out[3], b);
  };
  if (CWindow2D* window = WindowOf(element)) {
    int32_t r[4];
    // The window is measured into its own array first, so a failure leaves the caller's rectangle
    // as it was.
    if (!WindowOnRaster(node, *window, view, r)) return false;
    widen(r[0], r[1], r[2], r[3]);
    return true;
  }
  if (node->GetChildCount() > 0) {
    // A node with children is measured by them alone; its own extent is not added. Each child is
    // visited even after one has succeeded, because |= does not cut the evaluation short, and one
    // that cannot be placed does not spoil the others.
    bool any = false;
    for (CNode* child = node->GetNextChild(nullptr); child != nullptr; child = node->GetNextChild(child))
      any |= WidenByNode(child, view, out);
    return any;
  }
  const int32_t in = node->GetInFrame();
  FrameValuesRef values = node->GetFrameValues(in, 0, false);
  double hw = 0.0, hh = 0.0;
  CGL* gl = GL(-1);
  // The box test comes last, so an element with no values, no animation or no size simply adds
  // nothing to the rectangle.
  if (!values || node->GetAnimation() == nullptr || gl == nullptr || !ElementBox(element, hw, hh)) return false;
  // On the scene camera's view, as the output draws it.
  gl->MatrixMode(GL_MODELVIEW);
  // Works as in WindowOnRaster: the matrix wanted is element->modelview, and the GL stack is left
  // as it was found.
  gl->PushMatrix();
  element->ApplyTransform(values.get(), in, 0, true, true, true, true);
  gl->PopMatrix();
  // The box is centred on the element's origin, so its corners are plus and minus the half
  // extents, at depth 0.
  const double corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  double left = std::numeric_limits<double>::max(), right = -left, bottom = left, top = -left;
  for (const auto& c : corners) {
    double x = 0, y = 0, z = 0;
    // One corner that cannot be projected gives up the whole element. This happens before widen is
    // called, so a part of a box never reaches the caller's rectangle.
    if (!gl->Project(c[0], c[1], 0.0, element->modelview, view.projection, view.viewport, &x, &y, &z)) return false;
    left = std::min(left, x);
    right = std::max(right, x);
    bottom = std::min(bottom, y);
    top = std::max(top, y);
  }
  const int32_t h = view.viewport[3];
  // The greatest y up becomes the top edge and the least becomes the bottom, as in ScreenRect, but
  // here the edges are rounded to the nearest pixel rather than cut off.
  widen(int32_t(std::lround(left)), int32_t(std::lround(h - top)), int32_t(std::lround(right)),
        int32_t(std::lround(h - bottom)));
  return true;
}

}  // namespace

// Where the node's element stands on its output raster, in square pixels across (the raster's width
// times its pixel aspect) and lines down.
void CNodeProxy::RasterRect(CNode* node, int32_t out[4]) {
  // The zeros stand for "nowhere" and are the answer for an element that is not a window and
  // cannot be placed. A text window has a fallback on each of those paths, so it answers its last
  // drawn rectangle instead.
  out[0] = out[1] = out[2] = out[3] = 0;
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (element == nullptr) return;
  CWindow2D* window = WindowOf(element);
  if ((element->GetKind() & KindTextWindow) != 0 && window == nullptr) return;
  // A window placed on no raster answers the rectangle it was drawn in last.
  RasterView view{};
  // The raster's size is written straight into the viewport's width and height; its x and y keep
  // the zeros from the initialiser.
  if (!OutputRaster(node, view.viewport[2], view.viewport[3])) {
    if (window != nullptr) ScreenRect(node, out);
    return;
  }
  CanvasContext context;
  CGL* gl = GL(-1);
  if (!context.Made() || gl == nullptr) {
    if (window != nullptr) ScreenRect(node, out);
    return;
  }
  // The matrix mode and both matrix stacks belong to the canvas's drawing and are put back at the
  // end. From the first PushMatrix to the last PopMatrix there must be no early return, or the
  // stacks would stay one level deeper after each call.
  GLint mode = GL_MODELVIEW;
  gl->GetIntegerv(GL_MATRIX_MODE, &mode);
  gl->MatrixMode(GL_PROJECTION);
  gl->PushMatrix();
  SetDefaultProjection(gl);
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  // The identity drops whatever camera the canvas had loaded, so only the scene's own camera, if
  // it has one, is in the modelview.
  gl->LoadIdentity();
  auto* scene = dynamic_cast<CSceneGraph*>(node->GetScene());
  if (scene && scene->GetCameraNode()) scene->ApplyCameraAtFrame(node->GetInFrame(), 0);
  // Read after the camera has been applied, so that a camera that changes the projection is
  // counted in.
  gl->GetDoublev(GL_PROJECTION_MATRIX, view.projection);
  // An inverted rectangle: min and max against these values let the first element widened set all
  // four edges.
  int32_t r[4] = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                  std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
  if (window != nullptr) {
    // A window's own rectangle leaves out its frame's edges.
    if (WindowOnRaster(node, *window, view, r)) {
      // The same inset as in ScreenRect, so both ways of measuring a window agree on which edges
      // are left out.
      out[0] = r[0] + 1;
      out[1] = r[1];
      out[2] = r[2] - 2;
      out[3] = r[3] - 2;
    } else {
      // The window could not be put on the raster, so the place it was last drawn in is answered
      // with the same inset.
      const RECT drawn = window->GetWindowRect();
      out[0] = drawn.left + 1;
      out[1] = drawn.top;
      out[2] = drawn.right - 2;
      out[3] = drawn.bottom - 2;
    }
  } else if (WidenByNode(node, view, r)) {
    // Copied only when something was placed; otherwise the zeros stay, and the inverted starting
    // values never reach the caller.
    std::copy(r, r + 4, out);
  }
  // Each pop acts on the stack of the current matrix mode, so the mode is set before each one; the
  // caller's mode comes back last.
  gl->MatrixMode(GL_MODELVIEW);
  gl->PopMatrix();
  gl->MatrixMode(GL_PROJECTION);
  gl->PopMatrix();
  gl->MatrixMode(GLenum(mode));
}

Variant CNodeProxy::GetRect(const DispatchArgs&) {
  NodeHold n = Hold();
  int32_t r[4] = {0, 0, 0, 0};
  if (n) RasterRect(n.get(), r);
  // A rectangle object is handed out in any case; without a node its four sides are 0.
  return Variant::AttachDispatch(new CRectProxy(r[0], r[1], r[2], r[3]));
}

// Reads the visible text's rectangle, which is not the window's own rectangle that Rect is built
// from. Anything but a text window answers four zeros.
Variant CNodeProxy::GetDisplayRect(const DispatchArgs&) {
  NodeHold n = Hold();
  CWindow2D* window = WindowOf(n ? n->GetPrimitive() : nullptr);
  RECT r{0, 0, 0, 0};
  if (window != nullptr) {
    CanvasContext context;
    r = window->GetVisibleTextRect();
  }
  return Variant::AttachDispatch(new CRectProxy(r.left, r.top, r.right, r.bottom));
}

// Resizes a text window and moves it to the given rectangle. Each condition that is not met ends
// the call without an error, so a script learns of it only by reading the rectangle back.
void CNodeProxy::SetDisplayRect(const DispatchArgs&, const Variant& value) {
  NodeHold n = Hold();
  CWindow2D* window = WindowOf(n ? n->GetPrimitive() : nullptr);
  auto* rect = dynamic_cast<CRectProxy*>(FollowReferences(value).DispatchValue());
  if (window == nullptr || rect == nullptr) return;
  // An empty or inverted rectangle is refused, so the width and height stored below are at least
  // 1.
  if (rect->Right() <= rect->Left() || rect->Bottom() <= rect->Top()) return;
  if (window->GetPositionLock()) return;
  auto* scene = dynamic_cast<CSceneGraph*>(n->GetScene());
  if (scene && scene->CanUpdate() && scene->IsBusy()) return;
  FrameValuesRef values = n->GetFrameValues(n->GetInFrame(), 0, false);
  constexpr double kEpsilon = 1.1920929e-7;
  // The new size is stored as the window's own, before scaling. That equals the pixels asked for
  // only while all three scales are 1, so a scaled window is left as it is.
  if (!values || std::fabs(values[XScale] - 1.0) > kEpsilon || std::fabs(values[YScale] - 1.0) > kEpsilon ||
      std::fabs(values[ZScale] - 1.0) > kEpsilon)
    return;
  CanvasContext context;
  // Taken before the size changes, because the move is passed on as a distance from the old place:
  // a left going from 100 to 130 is keyed as 30.
  const RECT before = window->GetWindowRect();
  window->m_nWidth = rect->Right() - rect->Left();
  window->m_nHeight = rect->Bottom() - rect->Top();
  window->m_rcWindow = RECT{0, 0, window->m_nWidth, window->m_nHeight};
  // The text engine gets the height less the scroll bar's, never below 0, so a window lower than
  // the scroll bar gives the engine a height of 0 rather than a negative one.
  window->Engine().Resize(window->m_nWidth, std::max(0, window->m_nHeight - CWindow2D::kScrollBarSize));
  CWindow2D::Host().KeyWindowPosition(*window, rect->Left() - before.left, rect->Top() - before.top, true);
  window->UpdateAfterResize();
}

// ---- text windows ----

Variant CNodeProxy::GetStyle(const DispatchArgs&) {
  NodeHold n = Hold();
  CWindow2D* window = WindowOf(n ? n->GetPrimitive() : nullptr);
  // -1 tells a script that the element is not a text window.
  return Variant(window ? int32_t(window->GetWindowKind()) : int32_t(-1));
}

Variant CNodeProxy::GetRate(const DispatchArgs&) {
  NodeHold n = Hold();
  CWindow2D* window = WindowOf(n ? n->GetPrimitive() : nullptr);
  return Variant(window ? window->GetAnimationRate(false) : -1.0);
}

void CNodeProxy::SetRate(const DispatchArgs&, const Variant& value) {
  NodeHold n = Hold();
  if (CWindow2D* window = WindowOf(n ? n->GetPrimitive() : nullptr)) window->SetAnimationRate(value.R8());
}

Variant CNodeProxy::GetScrollDirection(const DispatchArgs&) {
  NodeHold n = Hold();
  CWindow2D* window = WindowOf(n ? n->GetPrimitive() : nullptr);
  if (window == nullptr) return Variant::Integer(VT_I2, -1);
  // Rolls and crawls keep their direction in separate fields, so the kind picks the field. A
  // stored value other than 1 is reported as 0, and a window of another kind answers -1 like an
  // element that is no window.
  if (window->GetWindowKind() == CWindow2D::kRoll) return Variant::Integer(VT_I2, window->m_nRollDirection == 1 ? 1 : 0);
  if (window->GetWindowKind() == CWindow2D::kCrawl) return Variant::Integer(VT_I2, window->m_nCrawlDirection == 1 ? 1 : 0);
  return Variant::Integer(VT_I2, -1);
}

void CNodeProxy::SetScrollDirection(const DispatchArgs&, const Variant& value) {
  NodeHold n = Hold();
  CWindow2D* window = WindowOf(n ? n->GetPrimitive() : nullptr);
  const int64_t direction = value.IntValue();
  // Values other than 0 and 1 are ignored, which keeps both direction fields within what
  // GetScrollDirection reports.
  if (window == nullptr || (direction != 0 && direction != 1)) return;
  if (window->GetWindowKind() == CWindow2D::kRoll) window->m_nRollDirection = int32_t(direction);
  if (window->GetWindowKind() == CWindow2D::kCrawl) window->m_nCrawlDirection = int32_t(direction);
}

Variant CNodeProxy::GetFontName(const DispatchArgs&) {
  NodeHold n = Hold();
  CWindow2D* window = WindowOf(n ? n->GetPrimitive() : nullptr);
  std::string name;
  if (window == nullptr || !window->GetStringAttribute(CWindow2D::kFontNameAttribute, name)) return Variant(std::string());
  // Caps the answer at 1023 bytes; a shorter name is returned whole.
  if (name.size() > 1023) name.resize(1023);
  return Variant(name);
}

void CNodeProxy::SetFontName(const DispatchArgs&, const Variant& value) {
  NodeHold n = Hold();
  if (CWindow2D* window = WindowOf(n ? n->GetPrimitive() : nullptr))
    window->SetStringAttribute(CWindow2D::kFontNameAttribute, value.Str().c_str());
}

Variant CNodeProxy::GetSelectedRow(const DispatchArgs&) {
  NodeHold n = Hold();
  CWindow2D* window = WindowOf(n ? n->GetPrimitive() : nullptr);
  // Without rows there is no current row to hand out, so the answer is a null object rather than a
  // row object that refers to nothing.
  if (window == nullptr || window->Engine().DLObject().RowCount() <= 0) return NoObject();
  ElementChoice choice;
  choice.objectClass = ElementObjectClass::Row;
  choice.kind = kRowElementKind;
  choice.element = window;
  choice.window = window;
  choice.nodeObject = this;
  choice.row = -1;  // the window's current row
  return Variant::AttachDispatch(MakeChosenElementObject(choice));
}

Variant CNodeProxy::AddRow(const DispatchArgs& args) {
  {
    // The hold lasts only for this block; it keeps the node alive while the command runs, and
    // GetSelectedRow then takes its own. The command goes to the bound canvas view, while the row
    // answered is the current row of this node's window.
    NodeHold n = Hold();
    if (CMfcglView* view = GetBoundCanvasView()) view->OnCmdMsg(kCmdInsertRow, CN_COMMAND, nullptr);
  }
  return GetSelectedRow(args);
}

// ---- surfaces ----

std::string CNodeProxy::SurfaceNamesOf(CNode* node) {
  // Builds one string in which each name is closed by "?", the last one too: a model with the
  // parts Body and Wheel gives "Body?Wheel?". A missing element takes the -1 branch and so answers
  // like a type without surfaces.
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  switch (element ? element->GetTypeId() : -1) {
    case TypeCharacter3D:
    case Type3DTemplate: return "All?Face?Bevels?Sides?";
    case Type2DObject:
    case TypeMovie: return "Face?";
    case TypeWavefront:
    case Type3DStudio: {
      std::string names;
      for (int32_t surface = 0; surface < element->GetPartCount(); ++surface) {
        std::string name;
        // A part whose name cannot be read still adds its "?", so the place of a name in the
        // string stays equal to its surface index.
        element->GetTextValue(kSurfaceNameAttribute, surface, &name, 0);
        names += name + "?";
      }
      return names;
    }
    default: return "No Valid Surfaces?";
  }
}

Variant CNodeProxy::GetSurfaceNames(const DispatchArgs&) {
  NodeHold n = Hold();
  return Variant(n ? SurfaceNamesOf(n.get()) : std::string());
}

Variant CNodeProxy::SurfaceTex(const DispatchArgs& args) {
  NodeHold n = Hold();
  CPrimitive* element = n ? n->GetPrimitive() : nullptr;
  std::string path;
  // A failed read and an empty path answer the same word, so a script cannot tell a bad surface
  // number from a surface without a texture.
  if (element == nullptr || !element->GetTextValue(kSurfaceTextureAttribute, args.I4(0), &path, args.I4(1)) ||
      path.empty())
    return Variant("None");
  return Variant(path);
}

namespace {

// Texture units in use on a model's surface: its layers that carry a texture kind.
int32_t ModelUnits(const SurfaceLayer* layer) {
  int32_t count = 0;
  for (; layer != nullptr; layer = layer->next.get())
    if (layer->textureKind != 0) ++count;
  return count;
}

// Element attributes of a surface's texture unit.
constexpr int32_t kUnitPicture = 13, kUnitKind = 14, kUnitRelease = 21;
// A picture applied to a 2D image keeps its own size within these bounds.
constexpr int kPictureSideMin = 8, kPictureSideMax = 2048;

bool ApplyImageTexture(C2DObjectPrimitive& image, const std::string& path) {
  constexpr int32_t kUnit = 1;
  // The unit is released and its kind set to 0 before a new picture is put in; on an image without
  // data there is nothing to release.
  if (image.HasImageData()) {
    image.SetDoubleValue(kUnitRelease, kUnit, 0.0);
    image.SetIntValue(kUnitKind, kUnit, 0);
  }
  // A size that is not positive means the file gave no usable picture, so no bitmap is made for
  // it.
  const SIZE size = CDib::DibSize(path, SIZE{0, 0});
  if (size.cx <= 0 || size.cy <= 0) return false;
  auto picture = std::make_unique<CDib>();
  // Each side is clamped by itself, so the proportions hold only within the bounds: 1000 x 500
  // stays as it is, 4000 x 1000 becomes 2048 x 1000.
  if (!picture->CreateDibFromFile(path, std::clamp(int(size.cx), kPictureSideMin, kPictureSideMax),
                                  std::clamp(int(size.cy), kPictureSideMin, kPictureSideMax), nullptr, 0, true))
    return false;
  // The element takes the picture over, whether it keeps it or not.
  if (!image.SetObjectValue(kUnitPicture, kUnit, picture.release())) return false;
  // The kind is switched on last, once the picture is in place, so the unit is not marked as
  // textured without one.
  return image.SetIntValue(kUnitKind, kUnit, 1);
}

}  // namespace

Variant CNodeProxy::SurfaceUnits(const DispatchArgs& args) {
  NodeHold n = Hold();
  CPrimitive* element = n ? n->GetPrimitive() : nullptr;
  if (element == nullptr) return Variant(int32_t(0));
  int32_t count = 0;
  const int32_t surface = args.I4(0);
  if (auto* character = dynamic_cast<CCharacterPrimitive*>(element)) {
    // Scripts count a character's surfaces from 1 and GetTextureCount from 0, so surface 2 asks
    // for index 1. At most 3 units are reported.
    count = std::min(character->object.GetTextureCount(surface - 1), 3);
  } else if (auto* characters = dynamic_cast<C3DTemplate*>(element)) {
    if (characters->prototype) count = std::min(characters->prototype->object.GetTextureCount(surface - 1), 3);
  } else if (auto* model = dynamic_cast<C3DObjectPrimitive*>(element)) {
    const WavefrontModel* surfaces = model->GetModel();
    // Models answer for surface 0 only, with the count of their fullest material, at most 4:
    // materials with 1, 3 and 2 textured layers give 3. Other surface numbers answer 0.
    if (surface == 0 && surfaces != nullptr) {
      for (const auto& first : surfaces->materials) count = std::max(count, ModelUnits(first.get()));
      count = std::min(count, 4);
    }
  }
  return Variant(count);
}

Variant CNodeProxy::ApplyTexture(const DispatchArgs& args) {
  NodeHold n = Hold();
  CPrimitive* element = n ? n->GetPrimitive() : nullptr;
  if (element == nullptr) return {};
  const int32_t surface = args.I4(0), unit = args.I4(1);
  const std::string& path = args.Str(2);
  bool applied = false;
  {
    // The canvas's context is current for the whole change and let go before the logging below.
    CanvasContext context;
    if (auto* image = dynamic_cast<C2DObjectPrimitive*>(element); image != nullptr && element->GetTypeId() == Type2DObject) {
      // An image has a single unit to texture, so the surface and unit arguments are not used on
      // this path.
      applied = ApplyImageTexture(*image, path);
    } else {
      // The unit is released first, then given the path, then switched on. The && stops the chain,
      // so the kind is not set for a path the element refused.
      element->SetDoubleValue(kUnitRelease, surface, 0.0, unit);
      applied = element->SetTextValue(kUnitPicture, surface, path.c_str(), unit) &&
                element->SetIntValue(kUnitKind, surface, 1, unit);
    }
  }
  // No result goes back to the script; a failure shows only in the log, and only while logging is
  // on.
  if (!applied && AutomationLogging())
    AutomationLog("Plugin", 3, "ApplyTexture \"%s\" not applied to node \"%s\"", path.c_str(), n->GetName().c_str());
  // Redrawn after a failure too, since the old texture may have been released by then.
  CWindow2D::Host().InvalidateCanvas();
  return {};
}

// ---- the continuous update ----

Variant CNodeProxy::Update(const DispatchArgs& args) {
  NodeHold n = Hold();
  IAutomationFrame* frame = AutomationMainFrame();
  const int32_t a = args.I4(0), b = args.I4(1), c = args.I4(2);
  const std::string& text = args.Str(3);
  if (frame == nullptr || !n) {
    AutomationLog("Plugin", 7, "FAILED Cont.Update to node \"%s\" (%d, %d, %d, %-20.20s)",
                  n ? n->GetName().c_str() : "no node", a, b, c, text.c_str());
    // The failure is the method's return value, not a raised error, so the script has to look at
    // it.
    return Variant(int32_t(kEPointer));
  }
  AutomationLog("Plugin", 1, "Cont.Update to node \"%s\" (%d, %d, %d, %-20.20s)", n->GetName().c_str(), a, b, c,
                text.c_str());
  // The record and the text in it live on this stack frame. The message carries their address, so
  // the receiver may use them only until Send returns with its result; the same goes for the node
  // pointer, which n keeps alive until then.
  ContinuousUpdateRecord record{a, b, c, Utf8ToUtf16(text)};
  MessageHub* hub = GetMessageHub();
  if (hub == nullptr) return Variant(int32_t(kEPointer));
  const LRESULT result = hub->Send(frame->GetReceiver(), kMsgElementUpdate, reinterpret_cast<WPARAM>(n.get()),
                                   reinterpret_cast<LPARAM>(&record));
  return Variant(int32_t(result));
}

}  // namespace kesto
