/*
 * Decides which script object stands for a scene element and index, creates it, and implements the
 * members scripts call on it. ChooseElementObject fills an ElementChoice, and
 * MakeChosenElementObject passes it to the maker registered for that class or falls back to one of
 * the objects defined here. An object keeps the element's live mark and a reference to its node
 * object. Members that touch the element take a hold first, which raises once the element has
 * gone. The maker table sits behind a mutex, and code that reads OpenGL matrices needs the canvas
 * context made current beforehand.
 */
#include "automation/ElementProxy.h"
#include "automation/ImageProxy.h"

#include <GL/gl.h>

#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <mutex>
#include <vector>

#include "automation/AutomationErrors.h"
#include "automation/AutomationMessages.h"
#include "automation/CanvasProxy.h"
#include "automation/KestoObject.h"
#include "automation/SceneProxy.h"
#include "automation/ValueObjects.h"
#include "canvas/MfcglView.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/Prompt.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Raised in the CElementProxy constructor and lowered in its destructor, so it also counts the
// derived objects. Being atomic, it needs no lock.
std::atomic<int32_t> g_liveElementObjects{0};

// Guards g_makers only while an entry is written or copied out, not while a maker runs.
std::mutex g_makersLock;
std::array<ElementObjectMaker, size_t(ElementObjectClass::Count)> g_makers{};

Variant NoObject() { return Variant::Dispatch(nullptr); }

// Accepts null and answers null for it, so callers can pass a node's primitive without testing it
// first.
CWindow2D* WindowOf(CPrimitive* element) {
  return element && element->GetTypeId() == TypeWindow2D ? dynamic_cast<CWindow2D*>(element) : nullptr;
}

// The rows of a 4 x 4 column-major matrix product and inverse, for turning window points back into
// scene coordinates.
void Multiply(const double a[16], const double b[16], double out[16]) {
  // Row r of column c is stored at c * 4 + r, so row 1 of column 2 is item 9. The result is
  // written while both inputs are still being read, so out must not be the same array as a or b.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = sum;
    }
}

// Gauss-Jordan elimination on a 4 x 8 working array: the matrix on the left, the identity on the
// right. Once the left half has been reduced to the identity, the right half holds the inverse. On
// false, out has not been written.
bool Invert(const double m[16], double out[16]) {
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // The working array is indexed row first, so the column-major input is turned round here and
      // turned back when the result is copied out.
      a[r][c] = m[c * 4 + r];
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    // The row with the largest value in this column becomes the pivot row, which avoids dividing
    // by zero or by a needlessly small number.
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // No usable pivot is left in this column, so the matrix is singular and has no inverse.
    if (std::fabs(a[pivot][col]) < 1e-300) return false;
    if (pivot != col)
      for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
    // Copied before the loop, because the loop changes a[col][col] itself to 1 and the later
    // columns still need the old divisor.
    const double d = a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      // Copied for the same reason: the first subtractions can clear a[r][col] while the rest of
      // the row still needs the factor.
      const double f = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = a[r][c + 4];
  return true;
}

// The window point (x, y down from the top) at the depth of the scene point z0 = -2 in scene
// coordinates, through the current matrices and viewport.
bool UnprojectWindowPoint(double x, double y, double& sx, double& sy) {
  // Matrices and viewport come from the OpenGL context current on this thread, so the caller must
  // have made the canvas context current. On false, sx and sy are left as they were.
  double mv[16], pr[16], both[16], inverse[16];
  GLint vp[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  glGetIntegerv(GL_VIEWPORT, vp);
  if (vp[2] <= 0 || vp[3] <= 0) return false;
  // Projection times modelview takes scene coordinates to clip coordinates in one step, so a
  // single inverse leads all the way back.
  Multiply(pr, mv, both);
  // The depth of the working plane: where the scene's z = -2 lands.
  const double plane[4] = {0, 0, -2.0, 1.0};
  double clip[4];
  for (int r = 0; r < 4; ++r)
    clip[r] = both[r] * plane[0] + both[4 + r] * plane[1] + both[8 + r] * plane[2] + both[12 + r] * plane[3];
  if (clip[3] == 0.0 || !Invert(both, inverse)) return false;
  // Maps the pixel to the range -1 to 1 and flips y, since OpenGL counts it from the bottom. With
  // a viewport of 0, 0, 800, 600 the point (200, 150) becomes (-0.5, 0.5). The third value is the
  // plane's depth after its perspective division.
  const double ndc[4] = {2.0 * (x - vp[0]) / vp[2] - 1.0, 2.0 * ((vp[3] - y) - vp[1]) / vp[3] - 1.0,
                         clip[2] / clip[3], 1.0};
  double out[4];
  for (int r = 0; r < 4; ++r)
    out[r] = inverse[r] * ndc[0] + inverse[4 + r] * ndc[1] + inverse[8 + r] * ndc[2] + inverse[12 + r] * ndc[3];
  // The inverse gives homogeneous coordinates, and a zero fourth component has no finite point to
  // divide out.
  if (out[3] == 0.0) return false;
  sx = out[0] / out[3];
  sy = out[1] / out[3];
  return true;
}

// The element's mask layer: the level whose bit its mask bits hold, 0 for none.
int32_t MaskLayerOf(CPrimitive* element) {
  // The whole byte is compared, not a single bit: 0x08 gives layer 3, while 0x0A, with two bits
  // set, gives 0. Bit 0 alone gives 0 as well.
  const uint8_t bits = element->GetMaskBits();
  for (int32_t level = 1; level < 8; ++level)
    if (bits == (1u << level)) return level;
  return 0;
}

}  // namespace

// ---- makers and the choice ----

void SetElementObjectMaker(ElementObjectClass objectClass, ElementObjectMaker maker) {
  // Count is the size of the table, not a class, so it and anything above it are ignored. A later
  // maker replaces an earlier one, and a null maker brings back the fallback object.
  if (objectClass >= ElementObjectClass::Count) return;
  std::lock_guard lock(g_makersLock);
  g_makers[size_t(objectClass)] = maker;
}

// Index -1 asks for the element as a whole, and other indexes may name a part of it, depending on
// the type. The node comes from the node object when there is one, else from the element. Use out
// only after true, since some failing paths have already reset it.
bool ChooseElementObject(int32_t index, CPrimitive* element, CNodeProxy* nodeObject, ElementChoice& out) {
  if (element == nullptr) return false;
  CNode* node = nodeObject ? nodeObject->PeekNode() : element->GetNode();
  CPrimitive* nodeElement = node ? node->GetPrimitive() : nullptr;
  // Clears what an earlier pass may have left, which matters when the window case calls this
  // function again with the same out.
  out = ElementChoice{};
  out.element = element;
  out.nodeObject = nodeObject;
  switch (element->GetTypeId()) {
    case TypeGroup:
      out.objectClass = ElementObjectClass::Group;
      out.kind = kPlainElementKind;
      out.element = nodeElement ? nodeElement : element;
      return true;
    case TypeCharacter3D:
    case TypeWavefront:
    case Type3DStudio:
    case Type3DTemplate: {
      const int32_t type = element->GetTypeId();
      // A Wavefront or 3D Studio element that is not a model object passes both -1 tests and is
      // then refused by the range check, because -1 is no surface index.
      if (index == -1 && (type == TypeWavefront || type == Type3DStudio) && element->IsModelObject()) {
        out.objectClass = ElementObjectClass::Object3D;
        out.kind = kThreeDObjectElementKind;
        return true;
      }
      if (index == -1 && (type == TypeCharacter3D || type == Type3DTemplate)) {
        out.objectClass = ElementObjectClass::Plain;
        out.kind = kPlainElementKind;
        return true;
      }
      // A negative index other than -1 names no surface.
      if (index < 0 || index > element->GetPartCount() - 1) return false;
      out.objectClass = ElementObjectClass::Surface;
      out.kind = kThreeDObjectElementKind;
      out.surface = index;
      return true;
    }
    case Type2DObject:
      out.objectClass = ElementObjectClass::Image2D;
      out.kind = kImageElementKind;
      // With -1 the element passed in is kept, while any other index switches to the node's
      // primitive. Flipbooks and movies follow the same rule.
      if (index != -1 && nodeElement) out.element = nodeElement;
      return true;
    case TypeWindow2D: {
      CWindow2D* window = WindowOf(nodeElement ? nodeElement : element);
      if (window == nullptr) return false;
      if (index == -1) {
        out.objectClass = ElementObjectClass::Plain;
        out.kind = kPlainElementKind;
        return true;
      }
      if (index < 0) return false;
      CVelmar2dCGDLObject& list = window->Engine().DLObject();
      const int32_t regions = list.Elements().GetNumberOfTextRegions();
      // Indexes run through text regions first, then table entries, then rows. Region 0 is not
      // counted, so with 4 regions the indexes 0 to 2 give regions 1 to 3.
      if (index <= regions - 2) {
        out.objectClass = ElementObjectClass::RowBased;
        out.kind = kTemplateElementKind;
        out.element = window;
        out.window = window;
        out.region = index + 1;
        return true;
      }
      // The position after the text regions. With 4 regions, index 3 gives m = 0; with no regions
      // or one, nothing is subtracted.
      const int32_t m = index - std::max(0, regions - 1);
      const int32_t bound = int32_t(window->m_ObjectTable.Count());
      if (m < bound) {
        // The m-th entry in the map's order; an entry without its element gives the last earlier one's.
        CPrimitive* chosen = nullptr;
        int32_t position = 0;
        for (const auto& [key, entry] : window->m_ObjectTable.m_Map) {
          if (entry && entry->m_pData && entry->m_pData->object) chosen = entry->m_pData->object.get();
          if (position++ == m) break;
        }
        // Neither the m-th entry nor any before it had an element.
        if (chosen == nullptr) return false;
        // The index -1 makes the picture cases keep the chosen element instead of replacing it
        // with the node's primitive. It also ends the recursion, because a window asked with -1
        // never searches its table.
        return ChooseElementObject(-1, chosen, nodeObject, out);
      }
      // What remains counts rows. With 4 regions and 2 table entries, index 6 gives m = 3 and so
      // row 1.
      const int32_t r = m - bound;
      if (r < 0 || r >= list.RowCount()) return false;
      out.objectClass = ElementObjectClass::Row;
      out.kind = kRowElementKind;
      out.element = window;
      out.window = window;
      out.row = r;
      return true;
    }
    case TypeClip:
      out.objectClass = ElementObjectClass::Clip;
      out.kind = kClipElementKind;
      // Unlike the picture types, a clip takes the node's primitive for index -1 too, and so does
      // a clock timer below.
      if (nodeElement) out.element = nodeElement;
      return true;
    case TypeClockTimer:
      out.objectClass = ElementObjectClass::ClockTimer;
      out.kind = kWindowElementKind;
      if (nodeElement) out.element = nodeElement;
      return true;
    case TypeFlipbook:
      out.objectClass = ElementObjectClass::Flipbook;
      out.kind = kFlipbookElementKind;
      if (index != -1 && nodeElement) out.element = nodeElement;
      return true;
    case TypeCustom:
      out.objectClass = ElementObjectClass::Custom;
      out.kind = kStaticElementKind;
      return true;
    case TypeMovie:
      out.objectClass = ElementObjectClass::Movie;
      out.kind = kMovieElementKind;
      if (index != -1 && nodeElement) out.element = nodeElement;
      return true;
    default:
      out.objectClass = ElementObjectClass::Plain;
      out.kind = kPlainElementKind;
      return true;
  }
}

IDispatch* MakeChosenElementObject(const ElementChoice& choice) {
  ElementObjectMaker maker = nullptr;
  {
    // The lock covers only the copy of the pointer. A maker that registers another maker would
    // otherwise block on this mutex, which is not recursive.
    std::lock_guard lock(g_makersLock);
    if (choice.objectClass < ElementObjectClass::Count) maker = g_makers[size_t(choice.objectClass)];
  }
  if (maker != nullptr) return maker(choice);
  // Without a maker, picture classes get the object that works from the element's own node and
  // refreshes its texture, and the rest get the base object. Neither takes over the choice's
  // window, region, row or surface.
  switch (choice.objectClass) {
    case ElementObjectClass::Image2D:
    case ElementObjectClass::Flipbook:
    case ElementObjectClass::Movie:
      return new CEmbeddableImageElementProxy(choice.kind, choice.element, choice.nodeObject);
    default: return new CElementProxy(choice.kind, choice.element, choice.nodeObject);
  }
}

IDispatch* CreateElementProxy(int32_t index, CPrimitive* element, CNodeProxy* nodeObject) {
  ElementChoice choice;
  if (!ChooseElementObject(index, element, nodeObject, choice)) return nullptr;
  return MakeChosenElementObject(choice);
}

// ---- life ----

CElementProxy::CElementProxy(int32_t kind, CPrimitive* element, CNodeProxy* nodeObject)
    : m_kind(kind), m_clip{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, m_nodeObject(nodeObject) {
  // Only the mark is kept, so this object does not keep the element alive. Without an element the
  // mark stays null, and Hold then gives an empty hold instead of raising.
  if (element) m_mark = element->GetLiveMark();
  // Given back in the destructor, so m_nodeObject stays usable for as long as this object exists.
  if (m_nodeObject) m_nodeObject->AddRef();
  ++g_liveElementObjects;
}

CElementProxy::~CElementProxy() {
  if (m_nodeObject) m_nodeObject->Release();
  --g_liveElementObjects;
}

int32_t CElementProxy::LiveCount() { return g_liveElementObjects.load(); }

ElementHold HoldElement(const LiveMarkPtr& mark) {
  if (!mark) return {};
  CPrimitive* element = nullptr;
  NodeHold node;
  // The loss is only noted inside the block and raised after it, when the mark's lock has been
  // released.
  bool gone = false;
  {
    // One lock covers both reading the target and taking the node reference. An element without a
    // node is returned with an empty node hold, so no reference backs it.
    std::lock_guard lock(mark->Lock());
    element = static_cast<CPrimitive*>(mark->TargetLocked());
    if (element == nullptr) {
      gone = true;
    } else if (CNode* owner = element->GetNode()) {
      // The element lives while its node does: a node already going takes the element with it.
      node = NodeHold::FromMark(owner->GetLiveMark());
      gone = !node;
    }
  }
  if (gone) RaiseAutomationError(kAutoErrInvalidItem, "Invalid Item");
  return ElementHold(element, std::move(node));
}

// A name that already contains "::" is returned unchanged. Without a scene object "data" becomes
// "::data".
std::string CElementProxy::QualifyNamespace(const std::string& name) const {
  if (name.find("::") != std::string::npos) return name;
  CSceneProxy* scene = m_nodeObject != nullptr ? m_nodeObject->GetContext() : nullptr;
  if (scene == nullptr) return "::" + name;
  std::string qualified = scene->QualifyForCaller(name);
  // A result other than "::" plus the name means the caller supplied a prefix, and that one wins.
  // Otherwise the owner's prefix is tried; it is joined as it is, so "app::" and "data" give
  // "app::data".
  if (qualified != "::" + name) return qualified;
  if (auto* root = dynamic_cast<CKestoObject*>(scene->GetOwner()); root != nullptr && !root->GetPrefix().empty())
    return root->GetPrefix() + name;
  return qualified;
}

ElementHold CElementProxy::Hold() const { return HoldElement(m_mark); }

NodeHold CElementProxy::NodeOfNodeObject() const { return m_nodeObject ? m_nodeObject->Hold() : NodeHold(); }

void CElementProxy::GetClipRect(int32_t out[4]) const {
  for (int i = 0; i < 4; ++i) out[i] = m_clip[i];
}

Variant CElementProxy::ClippedRect(const int32_t rect[4]) const {
  // The larger of the left and top edges and the smaller of the right and bottom ones: 0, 0, 99,
  // 49 clipped by 10, 10, 59, 200 gives 10, 10, 59, 49. The initial clip limits of INT_MIN and
  // INT_MAX change nothing.
  return Variant::AttachDispatch(new CRectProxy(std::max(rect[0], m_clip[0]), std::max(rect[1], m_clip[1]),
                                                std::min(rect[2], m_clip[2]), std::min(rect[3], m_clip[3])));
}

void CElementProxy::NotifyNodeChanged(CNode* node, uint32_t hint, uint32_t argument) {
  NotifyNodeViews(node, hint, argument);
}

bool CElementProxy::MakeCanvasContextCurrent(bool current) {
  CMfcglView* view = GetBoundCanvasView();
  return view != nullptr && view->MakeContextCurrent(current);
}

// ---- the slots ----

bool CElementProxy::ComputeScreenRect(int32_t out[4]) {
  // Works from the node object's node, not from the held element, so an object made without a node
  // object has no rectangle here.
  NodeHold node = NodeOfNodeObject();
  if (!node) return false;
  if (CWindow2D* window = WindowOf(node->GetPrimitive())) {
    CanvasContext context;
    const RECT r = window->GetWindowRect();
    out[0] = r.left;
    out[1] = r.top;
    // Turns an edge one past the end into the last pixel inside: left 10 and right 110 give 10 to
    // 109.
    out[2] = r.right - 1;
    out[3] = r.bottom - 1;
    return true;
  }
  CNodeProxy::ScreenRect(node.get(), out);
  return true;
}

bool CElementProxy::ComputeExtentRect(int32_t out[4]) {
  NodeHold node = NodeOfNodeObject();
  CWindow2D* window = WindowOf(node ? node->GetPrimitive() : nullptr);
  if (window == nullptr) return false;
  out[0] = 0;
  out[1] = 0;
  // Width and height are given whole, without the one-pixel reduction that ComputeScreenRect
  // makes.
  out[2] = window->m_nWidth;
  out[3] = window->m_nHeight;
  return true;
}

bool CElementProxy::ReadAntiAlias() { return false; }

// The hold is taken only for its check: it raises when the element has gone, although the
// rectangle itself comes from the node object's node.
Variant CElementProxy::GetRect(const DispatchArgs&) {
  (void)Hold();
  int32_t r[4] = {0, 0, 0, 0};
  if (!ComputeScreenRect(r)) return NoObject();
  return Variant::AttachDispatch(new CRectProxy(r[0], r[1], r[2], r[3]));
}

Variant CElementProxy::GetText(const DispatchArgs&) { return NoObject(); }
// A 2D image element gives an image object over its own raster and file; other elements capture.
Variant CElementProxy::GetRGBAImage(const DispatchArgs& args) {
  ElementHold element = Hold();
  if (element && element->IsImageElement()) {
    if (auto* image = dynamic_cast<C2DObjectPrimitive*>(element.get())) {
      return Variant::AttachDispatch(CImageProxy::ForImageElement(image));
    }
  }
  // Also reached when the element calls itself an image element but is not a C2DObjectPrimitive.
  // The call is virtual, so a derived object's own GetImage is used.
  return GetImage(args);
}
void CElementProxy::SetRGBAImage(const DispatchArgs&, const Variant&) {}
// An image object that captures this element object on demand.
Variant CElementProxy::GetImage(const DispatchArgs&) {
  (void)Hold();
  return Variant::AttachDispatch(CImageProxy::ForElementObject(this));
}
void CElementProxy::SetImage(const DispatchArgs&, const Variant&) {}

Variant CElementProxy::GetName(const DispatchArgs&) {
  ElementHold element = Hold();
  CNode* node = element ? element->GetNode() : nullptr;
  // The fixed text is the answer when there is no element or the element has no node.
  return Variant(node ? node->GetName() : std::string("ElementProxy"));
}

void CElementProxy::SetName(const DispatchArgs&, const Variant& value) {
  ElementHold element = Hold();
  CNode* node = element ? element->GetNode() : nullptr;
  if (node == nullptr) return;
  node->SetName(value.Str());
  NotifyNodeViews(node, kNodeRenamedHint, 0);
}

// Goes through the virtual ReadAntiAlias, so a derived object can change the answer by replacing
// that one function.
Variant CElementProxy::GetAntiAlias(const DispatchArgs&) { return Variant::Bool(ReadAntiAlias()); }
void CElementProxy::SetAntiAlias(const DispatchArgs&, const Variant&) {}
Variant CElementProxy::GetType(const DispatchArgs&) { return Variant(m_kind); }

Variant CElementProxy::GetNode(const DispatchArgs&) {
  if (m_nodeObject == nullptr) return NoObject();
  return Variant::Dispatch(m_nodeObject);
}

Variant CElementProxy::GetUniqueID(const DispatchArgs& args) {
  ElementHold element = Hold();
  const std::string id = element ? element->GetName(true) : std::string();
  if (AutomationLogging()) {
    // The name is looked up only for the log line, so nothing is spent on it while logging is off.
    const std::string name = GetName(args).Str();
    AutomationLog("Plugin", element ? 1 : 3, "UniqueID %s %s for element %s", id.c_str(),
                  element ? "returned" : "not avail", name.c_str());
  }
  return Variant(id);
}

Variant CElementProxy::ClipRect(const DispatchArgs& args) {
  // Only stores left, top, right and bottom. They take effect through ClippedRect, which the
  // picture object's GetRect uses and the base GetRect does not.
  for (int i = 0; i < 4; ++i) m_clip[i] = args.I4(size_t(i));
  return {};
}

Variant CElementProxy::Properties(const DispatchArgs&) { return NoObject(); }

Variant CElementProxy::Move(const DispatchArgs& args) {
  ElementHold element = Hold();
  CNode* node = element ? element->GetNode() : nullptr;
  if (node == nullptr || !element->AcceptsParameter(XPosition)) return Variant::Bool(false);
  CMfcglView* view = GetBoundCanvasView();
  if (view == nullptr) return Variant::Bool(false);
  CanvasContext context;
  // UnprojectWindowPoint reads the current context's matrices, so without a context there is
  // nothing to compute from and the move is refused.
  if (!context.Made()) return Variant::Bool(false);
  const int32_t x = args.I4(0), y = args.I4(1), frame = args.I4(2);
  const bool relative = args.Bool(3);
  if (relative) {
    if (element->GetPositionLock()) {
      AskUser("Position is locked for this object.  Enable via right click menu.", "Kesto", 0);
      return Variant::Bool(false);
    }
    // The drag: the node's position at the frame moves by (x, y) window pixels.
    const int32_t at = frame < 0 ? node->GetInFrame() : frame;
    // The starting position is read at the given frame, or at the node's in frame when the frame
    // is negative.
    FrameValuesRef values = node->GetFrameValues(at, 0, false);
    double from[2] = {0, 0}, to[2] = {0, 0};
    if (!values || !UnprojectWindowPoint(0, 0, from[0], from[1]) || !UnprojectWindowPoint(x, y, to[0], to[1])) {
      AutomationLog("Plugin", 3, "Relative Move of \"%s\" refused", node->GetName().c_str());
      return Variant::Bool(false);
    }
    // Subtracting the unprojected window origin leaves only the distance dragged. If a view facing
    // the working plane shows 8 scene units across 800 pixels, x = 100 is a shift of 1.0 and a
    // position of 0.5 becomes 1.5.
    const double nx = values[XPosition] + (to[0] - from[0]), ny = values[YPosition] + (to[1] - from[1]);
    if (frame < 0) {
      node->OffsetParameter(XPosition, node->GetInFrame(), nx, false);
      node->OffsetParameter(YPosition, node->GetInFrame(), ny, false);
    } else {
      node->SetKey(XPosition, frame, nx, -1, true);
      node->SetKey(YPosition, frame, ny, -1, true);
    }
    NotifyNodeViews(node, kNodeChangedHint);
    return Variant::Bool(false);
  }
  double sx = 0, sy = 0;
  if (!UnprojectWindowPoint(x, y, sx, sy)) return Variant::Bool(false);
  bool result = false;
  // An absolute move uses the unprojected point itself as the position. A negative frame goes
  // through OffsetParameter, and any other frame gets a key at that frame.
  if (frame < 0) {
    node->OffsetParameter(XPosition, 0, sx, false);
    result = node->OffsetParameter(YPosition, 0, sy, false);
  } else {
    node->SetKey(XPosition, frame, sx, -1, true);
    result = node->SetKey(YPosition, frame, sy, -1, true);
  }
  NotifyNodeViews(node, kNodeChangedHint);
  return Variant::Bool(result);
}

Variant CElementProxy::Update(const DispatchArgs&) {
  // Draws the whole bound canvas view at once, not just this element, and does nothing when no
  // view is bound.
  if (CMfcglView* view = GetBoundCanvasView()) view->OnDraw(nullptr);
  return {};
}

Variant CElementProxy::LoadFromURL(const DispatchArgs&) { return Variant::Bool(false); }

Variant CElementProxy::RetrieveDispatchMap(const DispatchArgs&) {
  ElementHold element = Hold();
  // The type is tested before the plugin dispatch is asked for, so other element types answer with
  // no object.
  if (!element || element->GetTypeId() != TypeProxyBased) return NoObject();
  return Variant::Dispatch(static_cast<IDispatch*>(element->GetPluginDispatch()));
}

Variant CElementProxy::GetZltUpdateEnable(const DispatchArgs&) {
  ElementHold element = Hold();
  return Variant::Bool(element && element->remoteUpdate != 0);
}

void CElementProxy::SetZltUpdateEnable(const DispatchArgs&, const Variant& value) {
  ElementHold element = Hold();
  // VARIANT_TRUE is -1, so the value is compared with VARIANT_FALSE and stored as a plain 1 or 0.
  if (element) element->remoteUpdate = value.BoolValue() != VARIANT_FALSE ? 1 : 0;
}

Variant CElementProxy::GetExternalUpdateEnable(const DispatchArgs&) {
  ElementHold element = Hold();
  return Variant::Bool(element && element->externalUpdate != 0);
}

void CElementProxy::SetExternalUpdateEnable(const DispatchArgs&, const Variant& value) {
  ElementHold element = Hold();
  if (!element) return;
  element->externalUpdate = value.BoolValue() != VARIANT_FALSE ? 1 : 0;
  // Switching external updates on also switches remote updates on. Switching them off leaves the
  // remote setting as it is.
  if (element->externalUpdate) element->remoteUpdate = 1;
}

Variant CElementProxy::SetMaskOptions(const DispatchArgs& args) {
  ElementHold element = Hold();
  auto* image = element && element->IsImageElement() ? dynamic_cast<C2DObjectPrimitive*>(element.get()) : nullptr;
  if (!element || !element->IsImageElement()) return Variant::Bool(false);
  const bool maskObject = args.Bool(0), soft = args.Bool(1), inside = args.Bool(2), opaque = args.Bool(3);
  // The flag can only be toggled here, so it is compared first; asking twice for the same state
  // then changes nothing.
  if (element->GetFlagG() != maskObject) element->ToggleFlagG();
  if (image != nullptr) {
    image->maskInvert = inside ? 1 : 0;
    image->alphaTest = opaque ? 1 : 0;
    // A soft mask and a mask layer exclude each other. Switching soft off is accepted, but
    // switching it on while the element has a layer, say 3, leaves softMask unchanged.
    // SetMaskToLayer keeps the other half of this rule.
    if (!soft || MaskLayerOf(element.get()) == 0) image->softMask = soft ? 1 : 0;
  }
  return Variant::Bool(true);
}

Variant CElementProxy::GetMaskOptions(const DispatchArgs& args) {
  ElementHold element = Hold();
  if (!element || !element->IsImageElement()) return Variant::Bool(false);
  auto* image = dynamic_cast<C2DObjectPrimitive*>(element.get());
  // Same order as the arguments of SetMaskOptions: mask object, soft, inside, opaque. An image
  // element that is not a C2DObjectPrimitive reports false for the last three.
  const bool values[4] = {element->GetFlagG(), image && image->softMask != 0, image && image->maskInvert != 0,
                          image && image->alphaTest != 0};
  for (size_t i = 0; i < 4; ++i) {
    // Every argument given by reference is filled, also one that held nothing yet.
    if (args[i].IsByRef()) (void)args[i].AssignThroughRef(Variant::Bool(values[i]));
  }
  return Variant::Bool(true);
}

// ---- outside the slots ----

Variant CElementProxy::GetContinuous(const DispatchArgs&) {
  ElementHold element = Hold();
  CPrimitive* target = element.get();
  NodeHold node;
  // An object made without an element can still answer through its node object. The node hold is
  // declared outside this block so that the node stays referenced until the window has been read.
  if (target == nullptr) {
    node = NodeOfNodeObject();
    target = node ? node->GetPrimitive() : nullptr;
  }
  CWindow2D* window = WindowOf(target);
  return Variant::Bool(window != nullptr && window->m_bContinuousUpdate);
}

// The movie element's thumbnail joins with the movie object; until then no element makes one.
Variant CElementProxy::ThumbnailImage(const DispatchArgs&) {
  (void)Hold();
  return Variant::Bool(false);
}

Variant CElementProxy::GetMaskToLayer(const DispatchArgs&) {
  ElementHold element = Hold();
  // Gives -1 for no element, 0 for no single layer and 1 to 7 for a layer.
  return Variant(element ? MaskLayerOf(element.get()) : int32_t(-1));
}

void CElementProxy::SetMaskToLayer(const DispatchArgs&, const Variant& value) {
  ElementHold element = Hold();
  const int32_t layer = value.I4();
  // Asking for the layer already reported is dropped here, because the step below is a toggle and
  // not a plain assignment.
  if (!element || layer < 0 || layer > 7 || layer == MaskLayerOf(element.get())) return;
  if (auto* image = dynamic_cast<C2DObjectPrimitive*>(element.get()); image && image->softMask) return;
  element->ToggleMaskLevel(layer);
  CNode* node = element->GetNode();
  if (element->GetTypeId() == Type3DTemplate && node) {
    // A 3D template passes the toggle on to the primitives of its node's direct children and skips
    // children that have none.
    for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child))
      if (CPrimitive* childElement = child->GetPrimitive()) childElement->ToggleMaskLevel(layer);
  }
}

const DispatchTable& CElementProxy::Table() const {
  // Built on the first call and then shared by all objects that use this table. C++ guarantees
  // that the initialisation of a local static runs once, even with several threads.
  static const DispatchTable table = [] {
    MemberList<CElementProxy> list;
    return AddCommonMembers(list).Build();
  }();
  return table;
}

// ---- embeddable elements ----

CEmbeddableElementProxy::CEmbeddableElementProxy(int32_t kind, CPrimitive* element, CNodeProxy* nodeObject)
    : CElementProxy(kind, element, nodeObject) {
  // The host is looked for through the node object, not through the element: a picture inside a
  // text window has its own node, while the node object leads to the window.
  CNode* node = nodeObject ? nodeObject->PeekNode() : nullptr;
  if (CWindow2D* window = WindowOf(node ? node->GetPrimitive() : nullptr)) m_hostMark = window->GetLiveMark();
}

CWindow2D* CEmbeddableElementProxy::HostWindow() const {
  if (!m_hostMark) return nullptr;
  std::lock_guard lock(m_hostMark->Lock());
  // The constructor stores a mark here only when it comes from a CWindow2D, which is what makes
  // the second cast valid.
  return static_cast<CWindow2D*>(static_cast<CPrimitive*>(m_hostMark->TargetLocked()));
}

Variant CEmbeddableElementProxy::Move(const DispatchArgs& args) {
  CWindow2D* window = HostWindow();
  CMyElementObj* text = window ? EmbeddedTextElement() : nullptr;
  // Without a host window or a text element the picture is moved like any other element.
  // CEmbeddableImageElementProxy gives no text element, so its moves take this way.
  if (text == nullptr) return CElementProxy::Move(args);
  // Moving a picture inside its text is the text engine's business; the window has no such move.
  AutomationLog("Plugin", 3, "Move of an embedded picture refused");
  return Variant::Bool(false);
}

CEmbeddableImageElementProxy::CEmbeddableImageElementProxy(int32_t kind, CPrimitive* element, CNodeProxy* nodeObject)
    : CEmbeddableElementProxy(kind, element, nodeObject) {}

CMyElementObj* CEmbeddableImageElementProxy::EmbeddedTextElement() {
  // The host window's text elements are not reachable by their table entry: none stands in.
  return nullptr;
}

bool CEmbeddableImageElementProxy::ComputeScreenRect(int32_t out[4]) {
  // Uses the element's own node, where the base version uses the node object's. For an embedded
  // picture the latter would give the rectangle of the surrounding window.
  ElementHold element = Hold();
  CNode* node = element ? element->GetNode() : nullptr;
  if (node == nullptr) return false;
  CNodeProxy::ScreenRect(node, out);
  return true;
}

Variant CEmbeddableImageElementProxy::GetRect(const DispatchArgs&) {
  int32_t r[4] = {0, 0, 0, 0};
  // No separate hold is needed for the check, since the ComputeScreenRect of this class takes one
  // and raises when the element has gone.
  if (!ComputeScreenRect(r)) return NoObject();
  return ClippedRect(r);
}

Variant CEmbeddableImageElementProxy::Update(const DispatchArgs& args) {
  {
    ElementHold element = Hold();
    if (auto* image = dynamic_cast<C2DObjectPrimitive*>(element.get())) {
      // Refreshing a texture needs a current OpenGL context. The enclosing block ends both the
      // context and the hold before the base Update redraws the view, so the drawing comes after
      // the refresh.
      CanvasContext context;
      image->RefreshTexture();
    }
  }
  return CElementProxy::Update(args);
}

}  // namespace kesto
