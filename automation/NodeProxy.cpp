/*
 * Gives scripts an object for one scene node, with its identity, timing, keys, children, style and
 * removal. The object does not keep its node alive: it stores the node's live mark, and members
 * that touch the node first take a NodeHold, which adds a reference for the length of the call.
 * Setters change the node and then tell the document's views, at once through ImmediateNotice or
 * through ChangedNotice, which SuppressUpdates can put off. One shared member list feeds the
 * dispatch tables of both the plain node object and the text window's. InstallNodeObjectMaker
 * registers the functions that make these objects, and RemoveNodeObjectMaker takes them out again.
 */
#include "automation/NodeProxy.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <strings.h>

#include "automation/AnimationStateProxy.h"
#include "automation/AutomationErrors.h"
#include "automation/ImageElementProxy.h"
#include "automation/BackgroundProxy.h"
#include "automation/AutomationHost.h"
#include "automation/AutomationMessages.h"
#include "automation/CanvasProxy.h"
#include "automation/ElementProxy.h"
#include "automation/FontProxy.h"
#include "automation/StyleSources.h"
#include "automation/TextProxy.h"
#include "automation/KestoObject.h"
#include "automation/KeyFramesProxy.h"
#include "automation/ObjectMakers.h"
#include "automation/SceneProxy.h"
#include "automation/TransitionProxy.h"
#include "automation/ValueObjects.h"
#include "automation/ClipProxy.h"
#include "automation/FlipbookProxy.h"
#include "automation/GroupProxy.h"
#include "automation/ThreeDObjectProxy.h"
#include "automation/MovieProxy.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "platform/CommandTarget.h"
#include "platform/InputState.h"
#include "platform/MessageHub.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Atomic because the constructors and the destructor change it without taking a lock.
std::atomic<int32_t> g_liveNodeObjects{0};


Variant NoObject() { return Variant::Dispatch(nullptr); }

CWindow2D* WindowOf(CPrimitive* element) {
  return element && element->GetTypeId() == TypeWindow2D ? dynamic_cast<CWindow2D*>(element) : nullptr;
}

CSceneGraph* SceneOf(CNode* node) { return node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr; }

// The document whose current scene graph is the node's scene, on the user-interface thread.
CTimelineDoc* NoticeDocument(CNode* node) {
  // Off the user-interface thread no document is answered, so NotifyNodeViews never calls into the
  // views from another thread.
  if (node == nullptr || !CTimelineDoc::IsUIThread()) return nullptr;
  CSceneGraph* scene = SceneOf(node);
  auto* document = scene ? dynamic_cast<CTimelineDoc*>(scene->GetDocument()) : nullptr;
  // The document may have gone over to another scene graph; its views are then not told about this
  // node.
  if (document == nullptr || document->GetSceneGraph() != scene) return nullptr;
  return document;
}

CMfcglView* Canvas() { return GetBoundCanvasView(); }

const char* WindowTypeString(int kind) {
  // Any kind without a case of its own is named as a timer, so a new window kind needs a case
  // here.
  switch (kind) {
    case CWindow2D::kText: return "Text Window";
    case CWindow2D::kCrawl: return "Crawl Window";
    case CWindow2D::kRoll: return "Roll Window";
    case CWindow2D::kClock: return "Clock Window";
    case CWindow2D::kTypeOn: return "TypeOn Window";
    case CWindow2D::kSpline: return "Spline Window";
    default: return "Timer Window";
  }
}

}  // namespace

// ---- holds ----

NodeHold::NodeHold(NodeHold&& other) noexcept : m_node(other.m_node), m_counted(other.m_counted) {
  // The source is emptied, so its destructor does not release the reference that has moved here.
  other.m_node = nullptr;
  other.m_counted = false;
}

NodeHold& NodeHold::operator=(NodeHold&& other) noexcept {
  // The hold this object had goes into the temporary and is released when that one is destroyed.
  // Assigning an empty NodeHold therefore drops the node by the end of the statement, which
  // KeyFrame relies on.
  std::swap(m_node, other.m_node);
  std::swap(m_counted, other.m_counted);
  return *this;
}

NodeHold::~NodeHold() {
  // A hold taken without a reference must not give one back, so m_counted decides, not the pointer
  // alone.
  if (m_counted && m_node) CNode::Release(m_node);
}

// Turns a mark into a hold. The mark's lock covers both reading the target and adding the
// reference, so the node cannot be released to nothing between the two steps. A missing mark and
// one whose node is gone both give an empty hold.
NodeHold NodeHold::FromMark(const LiveMarkPtr& mark) {
  if (!mark) return {};
  std::lock_guard lock(mark->Lock());
  auto* node = static_cast<CNode*>(mark->TargetLocked());
  if (node == nullptr) return {};
  // A node nobody references yet (still being built) is used as it is: its last release, which
  // clears the mark under this lock, has not begun.
  return NodeHold(node, node->TryAddRef());
}

bool NotifyNodeViews(CNode* node, uint32_t hint, uint32_t argument) {
  CTimelineDoc* document = NoticeDocument(node);
  if (document == nullptr) return false;
  // The argument travels above the low 16 bits: hint 5 with argument 2 is sent as 5 + 2 * 65536 =
  // 131077. A hint must therefore stay below 65536, or it would run into the argument.
  document->NotifyViews(nullptr, hint + argument * 65536u, node);
  return true;
}

// ---- life ----

CNodeProxy::CNodeProxy() { ++g_liveNodeObjects; }

// Only the mark is taken from the node, so a script that keeps this object does not keep the node.
// The scene context, in contrast, is referenced here and released in the destructor.
CNodeProxy::CNodeProxy(CNode* node, CSceneProxy* context) : m_context(context) {
  if (node) m_mark = node->GetLiveMark();
  if (m_context) m_context->AddRef();
  ++g_liveNodeObjects;
}

CNodeProxy::~CNodeProxy() {
  if (m_context) m_context->Release();
  --g_liveNodeObjects;
}

int32_t CNodeProxy::LiveCount() { return g_liveNodeObjects.load(); }

// There are three outcomes. An object made without a node gives an empty hold and no error, which
// is why members still test it; an object whose node has since gone raises "Invalid Node";
// otherwise the hold keeps the node until the member returns.
NodeHold CNodeProxy::Hold() const {
  if (!m_mark) return {};
  NodeHold hold = NodeHold::FromMark(m_mark);
  if (!hold) RaiseAutomationError(kAutoErrInvalidItem, "Invalid Node");
  return hold;
}

// Unlike Hold, this raises no error and adds no reference: once the lock is let go, the pointer
// alone does not keep the node alive. It suits lookups against the scene, while lasting work on
// the node needs Hold.
CNode* CNodeProxy::PeekNode() const {
  if (!m_mark) return nullptr;
  std::lock_guard lock(m_mark->Lock());
  return static_cast<CNode*>(m_mark->TargetLocked());
}

// Null for a null pointer and for any other kind of object, so the result has to be tested.
CNodeProxy* AsNodeProxy(IDispatch* object) { return dynamic_cast<CNodeProxy*>(object); }

// ---- notices ----

void CNodeProxy::ChangedNotice(CNode* node) {
  {
    // While updates are suppressed, or on another thread, the notice is only noted in
    // m_updatePending. Several changes then collapse into one notice, sent by a later
    // SuppressUpdates(False) on the user-interface thread that leaves the count at 0.
    std::lock_guard lock(m_lock);
    if (m_suppressCount > 0 || !CTimelineDoc::IsUIThread()) {
      m_updatePending = true;
      return;
    }
  }
  // Sent after the lock's block has closed, so the views do not run while m_lock is held.
  NotifyNodeViews(node, kNodeChangedHint);
}

// Does not look at the suppress count, so renaming, timing and position lock reach the views even
// during SuppressUpdates(True).
void CNodeProxy::ImmediateNotice(CNode* node, uint32_t hint) { NotifyNodeViews(node, hint); }

Variant CNodeProxy::SiblingObject(CNode* node) const {
  if (node == nullptr) return NoObject();
  // The new object gets this one's scene context, so its Scene and Properties members find the
  // same owner.
  return Variant::AttachDispatch(new CNodeProxy(node, m_context));
}

// ---- identity ----

Variant CNodeProxy::GetName(const DispatchArgs&) {
  NodeHold n = Hold();
  return Variant(n ? n->GetName() : std::string());
}

void CNodeProxy::SetName(const DispatchArgs&, const Variant& value) {
  NodeHold n = Hold();
  if (!n) return;
  n->SetName(value.Str());
  // Views are told of a rename at once, with its own hint rather than the general changed hint.
  NotifyNodeViews(n.get(), kNodeRenamedHint, 0);
}

Variant CNodeProxy::GetId(const DispatchArgs&) {
  NodeHold n = Hold();
  return Variant(n ? n->GetId() : int32_t(-1));
}

Variant CNodeProxy::GetType(const DispatchArgs&) {
  NodeHold n = Hold();
  CPrimitive* element = n ? n->GetPrimitive() : nullptr;
  return Variant(element ? element->GetTypeId() : int32_t(0));
}

Variant CNodeProxy::GetTypeString(const DispatchArgs&) {
  NodeHold n = Hold();
  CPrimitive* element = n ? n->GetPrimitive() : nullptr;
  if (element == nullptr) return Variant(std::string());
  // Windows share one type id, so their name comes from the window's kind; other elements name
  // themselves.
  if (CWindow2D* window = WindowOf(element)) return Variant(WindowTypeString(window->GetWindowKind()));
  return Variant(element->GetTypeName());
}

Variant CNodeProxy::GetElementCount(const DispatchArgs&) {
  NodeHold n = Hold();
  return Variant(n ? CountElements(n.get()) : int32_t(0));
}

// What counts as an element depends on the type: the parts of characters and models, one for an
// image or flipbook, and three groups added up for a text window. Negative counts are raised to 0,
// and types without a case have none.
int32_t CNodeProxy::CountElements(CNode* node) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (element == nullptr) return 0;
  switch (element->GetTypeId()) {
    case TypeCharacter3D:
    case TypeWavefront:
    case Type3DStudio:
    case Type3DTemplate: return std::max(0, element->GetPartCount());
    case Type2DObject:
    case TypeFlipbook: return 1;
    case TypeWindow2D: {
      auto* window = WindowOf(element);
      if (window == nullptr) return 0;
      // One region is left out of the count. A window with 4 text regions, 2 bound objects and 3
      // rows gives 3 + 2 + 3 = 8.
      const int32_t regions = std::max(0, window->Engine().DLObject().Elements().GetNumberOfTextRegions() - 1);
      const int32_t bound = int32_t(window->m_ObjectTable.Count());
      const int32_t rows = std::max(0, window->Engine().DLObject().RowCount());
      return regions + bound + rows;
    }
    default: return 0;
  }
}

Variant CNodeProxy::GetChildCount(const DispatchArgs&) {
  NodeHold n = Hold();
  return Variant(n ? n->GetChildCount() : int32_t(0));
}

Variant CNodeProxy::GetIsInGroup(const DispatchArgs&) {
  NodeHold n = Hold();
  return Variant::Bool(n && n->GetParent() != nullptr);
}

Variant CNodeProxy::GetGroup(const DispatchArgs&) {
  NodeHold n = Hold();
  CNode* parent = n ? n->GetParent() : nullptr;
  // A node at the top level, or a parent without an element, answers a null object.
  if (parent == nullptr || parent->GetPrimitive() == nullptr) return NoObject();
  // The smart pointer keeps the parent's node object alive while the group's element object is
  // made from it, and lets go on return.
  DispatchPtr own = DispatchPtr::Attach(parent->GetProxy(nullptr));
  return Variant::AttachDispatch(CreateElementProxy(-1, parent->GetPrimitive(), AsNodeProxy(own.Get())));
}

Variant CNodeProxy::GetScene(const DispatchArgs&) {
  NodeHold n = Hold();
  CSceneGraph* scene = SceneOf(n.get());
  if (scene == nullptr) return NoObject();
  // A new scene object is made for the node's own scene. The owner is carried over from the
  // context when there is one, because Properties takes its namespace prefix from that owner.
  CSceneProxy::Binding binding;
  binding.scene = scene;
  if (m_context != nullptr && m_context->GetOwner() != nullptr) binding.owner = m_context->GetOwner();
  return Variant::AttachDispatch(new CSceneProxy(binding));
}

// ---- visibility, loop, hold, switches ----

Variant CNodeProxy::GetVisible(const DispatchArgs&) {
  NodeHold n = Hold();
  CPrimitive* element = n ? n->GetPrimitive() : nullptr;
  if (element == nullptr) return Variant::Bool(false);
  // A group without children falls through to its own state at the end. For one with children its
  // own state is not asked, and only direct children are.
  if (element->GetTypeId() == TypeGroup && n->GetChildCount() > 0) {
    // A group shows while any of its children does.
    for (CNode* child = n->GetNextChild(nullptr); child; child = n->GetNextChild(child)) {
      if (child->GetPrimitive() && child->GetPrimitive()->IsActive()) return Variant::Bool(true);
    }
    return Variant::Bool(false);
  }
  return Variant::Bool(element->IsActive());
}

void CNodeProxy::SetVisible(const DispatchArgs&, const Variant& value) {
  NodeHold n = Hold();
  CPrimitive* element = n ? n->GetPrimitive() : nullptr;
  if (element == nullptr) return;
  // Anything but VARIANT_FALSE switches it on, so a script's True (-1) and a plain 1 both work.
  element->SetActive(value.BoolValue() != VARIANT_FALSE, true);
  ChangedNotice(n.get());
}

Variant CNodeProxy::GetLoop(const DispatchArgs&) {
  NodeHold n = Hold();
  // Without an active animation the answer is False, whatever the looping flag holds.
  return Variant::Bool(n && n->GetActiveAnimation() && n->IsLooping());
}

void CNodeProxy::SetLoop(const DispatchArgs&, const Variant& value) {
  NodeHold n = Hold();
  if (!n) return;
  n->SetLooping(value.BoolValue() != VARIANT_FALSE);
  ChangedNotice(n.get());
}

Variant CNodeProxy::GetHoldLastFrame(const DispatchArgs&) {
  NodeHold n = Hold();
  return Variant::Bool(n && n->GetActiveAnimation() && n->IsHoldingLastFrame());
}

void CNodeProxy::SetHoldLastFrame(const DispatchArgs&, const Variant& value) {
  NodeHold n = Hold();
  if (!n) return;
  const bool on = value.BoolValue() != VARIANT_FALSE;
  CPrimitive* element = n->GetPrimitive();
  // A control element refuses to be switched on, silently; switching off goes through for any
  // element.
  if (on && element && element->GetKind() == KindControl) return;
  n->SetHoldLastFrame(on);
  ChangedNotice(n.get());
}

Variant CNodeProxy::GetPositionLock(const DispatchArgs&) {
  NodeHold n = Hold();
  CPrimitive* element = n ? n->GetPrimitive() : nullptr;
  // Elements that do not take parameter 0 read as unlocked, and SetPositionLock leaves them alone
  // by the same test.
  return Variant::Bool(element && element->AcceptsParameter(0) && element->GetPositionLock());
}

void CNodeProxy::SetPositionLock(const DispatchArgs&, const Variant& value) {
  NodeHold n = Hold();
  CPrimitive* element = n ? n->GetPrimitive() : nullptr;
  if (element == nullptr || !element->AcceptsParameter(0)) return;
  element->SetPositionLock(value.BoolValue() != VARIANT_FALSE);
  ImmediateNotice(n.get(), kNodePositionLockHint);
}

Variant CNodeProxy::GetCompositeTransform(const DispatchArgs&) {
  NodeHold n = Hold();
  CPrimitive* element = n ? n->GetPrimitive() : nullptr;
  return Variant::Bool(element && element->compositeTransform);
}

void CNodeProxy::SetCompositeTransform(const DispatchArgs&, const Variant& value) {
  NodeHold n = Hold();
  CPrimitive* element = n ? n->GetPrimitive() : nullptr;
  if (element == nullptr) return;
  const Variant& given = FollowReferences(value);
  // Only the value 1 stores True (a script's True is -1).
  element->compositeTransform = given.IntValue() == 1;
  ChangedNotice(n.get());
}

// Kept in this script object and not in the node, so another object for the same node has its own
// setting. SetOutTime is where it takes effect, together with the AdjustChildren setting below.
Variant CNodeProxy::GetProportionalScale(const DispatchArgs&) { return Variant::Bool(m_proportionalScale); }
void CNodeProxy::SetProportionalScale(const DispatchArgs&, const Variant& value) {
  m_proportionalScale = value.BoolValue() != VARIANT_FALSE;
}
Variant CNodeProxy::GetAdjustChildren(const DispatchArgs&) { return Variant::Bool(m_adjustChildren); }
void CNodeProxy::SetAdjustChildren(const DispatchArgs&, const Variant& value) {
  m_adjustChildren = value.BoolValue() != VARIANT_FALSE;
}

// Calls nest: after True, True, two changes and False, False, the count goes 1, 2, 1, 0 and the
// views get one notice, at the last call. The decision is made under the lock and the notice sent
// outside it.
Variant CNodeProxy::SuppressUpdates(const DispatchArgs& args) {
  bool notify = false;
  {
    std::lock_guard lock(m_lock);
    if (args.Bool(0)) {
      ++m_suppressCount;
    } else {
      // An extra False does not push the count below 0, so the next True still suppresses.
      m_suppressCount = std::max(0, m_suppressCount - 1);
      if (m_suppressCount == 0 && m_updatePending) {
        m_updatePending = false;
        notify = true;
      }
    }
  }
  if (notify) {
    if (!CTimelineDoc::IsUIThread()) {
      // The notice cannot be sent from this thread, so the flag cleared above is set again and the
      // change is not lost; a later False on the user-interface thread sends it.
      std::lock_guard lock(m_lock);
      m_updatePending = true;
    } else if (NodeHold n = Hold()) {
      NotifyNodeViews(n.get(), kNodeChangedHint);
    }
  }
  return {};
}

// ---- timing ----

Variant CNodeProxy::GetInTime(const DispatchArgs&) {
  NodeHold n = Hold();
  return Variant(n ? n->GetInFrame() : int32_t(0));
}

void CNodeProxy::SetInTime(const DispatchArgs&, const Variant& value) {
  NodeHold n = Hold();
  if (!n) return;
  n->SetInFrame(value.I4(), true);
  ImmediateNotice(n.get(), kNodeTimingHint);
}

Variant CNodeProxy::GetOutTime(const DispatchArgs&) {
  NodeHold n = Hold();
  return Variant(n ? n->GetOutFrame() : int32_t(0));
}

void CNodeProxy::SetOutTime(const DispatchArgs&, const Variant& value) {
  NodeHold n = Hold();
  if (!n) return;
  // The object's two settings go along, so a script must set ProportionalScale and AdjustChildren
  // on this same object before it sets OutTime.
  n->SetOutFrame(value.I4(), m_proportionalScale, m_adjustChildren);
  ImmediateNotice(n.get(), kNodeTimingHint);
}

Variant CNodeProxy::InTransition(const DispatchArgs& args) {
  NodeHold n = Hold();
  if (!n || SceneOf(n.get()) == nullptr) return Variant::Bool(false);
  const std::string& name = args.Str(0);
  // An empty name is passed on as no name at all, not as a name to look for.
  return Variant::Bool(n->IsInTransition(name.empty() ? nullptr : &name));
}

// ---- keys ----

Variant CNodeProxy::KeyFrame(const DispatchArgs& args) {
  NodeHold n = Hold();
  if (!n) return {};
  // The last argument may be left out, and -1 then stands in for the mode.
  const int32_t mode = IsMissingArgument(args[3]) ? -1 : VariantToInt(args[3]);
  const int32_t attribute = args.I2(0);
  // The attribute must be 0 to 47. The range is tested first, so 48 or a negative number ends in
  // the error below without reaching SetKey.
  const bool set = attribute >= 0 && attribute < 48 && n->SetKey(attribute, args.I4(1), args.R8(2), mode, true);
  if (!set) {
    // The node is let go before the error is raised.
    n = NodeHold();
    RaiseAutomationError(kAutoErrInvalidItem, "Invalid key frame");
  }
  // Setting the key rebuilt the node's caches, a preloaded channel's field cache among them.
  ChangedNotice(n.get());
  return {};
}

// ---- children ----

Variant CNodeProxy::GetChild(const DispatchArgs& args) {
  NodeHold n = Hold();
  if (!n) return NoObject();
  // A negative index is raised to 0 and so answers the first child; Child, in contrast, answers no
  // object for it. An index past the last child runs off the list and gives a null object.
  int32_t index = std::max(0, args.I4(0));
  CNode* child = n->GetNextChild(nullptr);
  while (child && index-- > 0) child = n->GetNextChild(child);
  return SiblingObject(child);
}

// The variant's type picks the way to search: nothing or a left-out argument gives the first
// child, an integer a position counted from 0, a text a name, and a node object the child that
// follows it. Other types answer a null object.
Variant CNodeProxy::Child(const DispatchArgs& args) {
  NodeHold n = Hold();
  if (!n) return NoObject();
  const Variant& which = FollowReferences(args[0]);
  CNode* child = nullptr;
  switch (which.Type()) {
    case VT_EMPTY:
    case VT_ERROR: child = n->GetNextChild(nullptr); break;
    case VT_I2:
    case VT_I4: {
      int64_t index = which.IntValue();
      if (index < 0) break;
      // Steps on once per count: index 2 moves twice from the first child and ends on the third.
      for (child = n->GetNextChild(nullptr); child && index-- > 0;) child = n->GetNextChild(child);
      break;
    }
    case VT_BSTR:
      for (CNode* c = n->GetNextChild(nullptr); c; c = n->GetNextChild(c)) {
        // Names are compared without regard to case, and the first match in child order wins.
        if (strcasecmp(c->GetName().c_str(), which.Str().c_str()) == 0) {
          child = c;
          break;
        }
      }
      break;
    case VT_DISPATCH: {
      CNodeProxy* previous = AsNodeProxy(which.DispatchValue());
      CNode* after = previous ? previous->PeekNode() : nullptr;
      // The given object must stand for a child of this very node; for any other node there is no
      // next child to answer. Passing each answer back in walks all the children, and the null
      // object after the last one ends the walk.
      if (after && n->HasChildEntry(after->GetId(), after)) child = n->GetNextChild(after);
      break;
    }
    default: break;
  }
  return SiblingObject(child);
}

Variant CNodeProxy::Element(const DispatchArgs& args) {
  NodeHold n = Hold();
  if (!n || n->GetPrimitive() == nullptr) return NoObject();
  return Variant::AttachDispatch(CreateElementProxy(args.I4(0), n->GetPrimitive(), this));
}

// ---- properties and removal ----

Variant CNodeProxy::Properties(const DispatchArgs& args) {
  NodeHold n = Hold();
  CPrimitive* element = n ? n->GetPrimitive() : nullptr;
  if (element == nullptr) return NoObject();
  std::string prefix = "::";
  if (m_context != nullptr) {
    if (auto* root = dynamic_cast<CKestoObject*>(m_context->GetOwner())) prefix = root->GetPrefix();
  }
  const std::string& name = args.Str(0);
  // A name that already contains "::" is taken as it is. Others get the root object's prefix, or a
  // plain "::" when there is no such root: "Speed" becomes "::Speed".
  const std::string qualified = name.find("::") != std::string::npos ? name : prefix + name;
  IDispatch* container = GetAutomationServices().ElementNamespace(*element, qualified);
  if (AutomationLogging()) {
    AutomationLog("Primitive Load", container ? 1 : 3, "%s properties for \"%s\" %s, namespace \"%s\"",
                  container ? "Getting" : "NOT getting", n->GetName().c_str(), element->GetName(false).c_str(),
                  qualified.c_str());
  }
  // The container may be null here, and the script then gets a null object; the log line above
  // records which it was.
  return Variant::AttachDispatch(container);
}

Variant CNodeProxy::Delete(const DispatchArgs&) {
  NodeHold n = Hold();
  CPrimitive* element = n ? n->GetPrimitive() : nullptr;
  CMfcglView* view = Canvas();
  CTimelineDoc* document = view ? view->GetDocument() : nullptr;
  // An element not marked removable is left alone, and nothing tells the script so.
  if (element == nullptr || !element->removable || document == nullptr) return {};
  CSceneGraph* scene = document->GetSceneGraph();
  // Only a node of the scene graph that the canvas's document shows now can be removed; one from
  // another scene is passed over.
  if (scene == nullptr || !scene->ContainsNode(n.get())) return {};
  // The views are told first, while the node is still in the scene and they can look it up. The
  // hold in n keeps the node itself alive until this member returns, even after RemoveNode.
  document->NotifyViews(nullptr, kNodeRemovedHint, n.get());
  scene->RemoveNode(n.get(), true, false);
  return {};
}

// ---- objects of later items ----

Variant CNodeProxy::GetKeyFrames(const DispatchArgs&) {
  NodeHold n = Hold();
  if (!n) return NoObject();
  return Variant::AttachDispatch(new CKeyFramesProxy(n.get(), nullptr));
}

Variant CNodeProxy::AnimationState(const DispatchArgs& args) {
  NodeHold n = Hold();
  if (!n) return NoObject();
  // Field 1 only for a 1-, 2- or 4-byte integer equal to 1; a reference is not followed.
  const Variant& given = args[1];
  bool second = false;
  switch (given.Type()) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4: second = given.IntValue() == 1; break;
    default: break;
  }
  FrameValuesRef values = n->GetFrameValues(args.I4(0), second ? 1 : 0, false);
  if (!values) return NoObject();
  // The values are copied: a later key edit rebuilds the cache they live in.
  return Variant::AttachDispatch(new CAnimationStateProxy(*values));
}

Variant CNodeProxy::GetTransform(const DispatchArgs& args) {
  NodeHold n = Hold();
  if (!n) return NoObject();
  CNodeAnimation* animation = n->FindTransition(args.Str(0));
  // A name without a transition answers a null object instead of raising an error.
  if (animation == nullptr) return NoObject();
  return Variant::AttachDispatch(new CTransformProxy(n.get(), animation));
}

// Selects the node in the document as a click does (Shift and Ctrl as the keyboard holds them now);
// true when it then is the document's current node.
static bool SelectAsCurrent(CTimelineDoc* document, CNode* node) {
  document->SelectNode(node, true, IsKeyDown(VK_CONTROL), IsKeyDown(VK_SHIFT), nullptr);
  // Modifier keys held down can leave another node current, so the outcome is read back rather
  // than assumed.
  return document->GetCurrentNode() == node;
}

// A text window's own style, through a font object that reads and writes the window at each member.
// Another element's style is the document's current style once the node is its current node.
Variant CNodeProxy::GetFont(const DispatchArgs&) {
  NodeHold n = Hold();
  CPrimitive* element = n ? n->GetPrimitive() : nullptr;
  if (element == nullptr) return NoObject();
  // The style source gets the mark, not the window pointer, because the font object can outlive
  // this call and the window.
  if (element->GetTypeId() == TypeWindow2D) return Variant::AttachDispatch(new CFontProxy(MakeWindowStyleSource(m_mark)));
  CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
  if (document == nullptr || !SelectAsCurrent(document, n.get())) return NoObject();
  return Variant::AttachDispatch(new CFontProxy(MakeCanvasDocumentStyleSource()));
}

void CNodeProxy::SetFont(const DispatchArgs&, const Variant& value) {
  NodeHold n = Hold();
  CPrimitive* element = n ? n->GetPrimitive() : nullptr;
  if (element == nullptr) return;
  LOGFONTA font;
  EFFPAR eff;
  // A value that carries no font style ends the call with nothing changed.
  if (!FontStyleOfObject(FollowReferences(value).DispatchValue(), font, eff)) return;
  if (element->GetTypeId() == TypeWindow2D) {
    // The marker goes in with the style and is cleared on the window straight after, so it is set
    // only for the length of the write.
    eff.m_AutomationMarker = 1;
    MakeWindowStyleSource(m_mark)->Write(font, eff);
    if (auto* window = dynamic_cast<CWindow2D*>(element)) window->WindowEffects().m_AutomationMarker = 0;
    return;
  }
  CMfcglView* view = GetBoundCanvasView();
  CTimelineDoc* document = view ? view->GetDocument() : nullptr;
  // The style is applied to whatever is current in the canvas's document, so the node has to
  // become current first; otherwise another element would be restyled.
  if (document == nullptr || !SelectAsCurrent(document, n.get())) return;
  ApplyStyleThroughCanvas(font, eff);
}

// ---- the member table ----

namespace {

// A template on the list's class, so the same entries can fill the list of CNodeProxy and that of
// the derived window object. It returns the list, which lets the caller chain further members
// after the shared ones.
template <class T>
MemberList<T>& AddNodeMembers(MemberList<T>& list) {
  using N = CNodeProxy;
  return list.ReadOnly("XPosition", VT_I4, &N::GetXPosition)                                   // 1
      .ReadOnly("YPosition", VT_I4, &N::GetYPosition)                                          // 2
      .Property("PositionLock", VT_BOOL, &N::GetPositionLock, &N::SetPositionLock)             // 3
      .ReadOnly("KeyFrames", VT_DISPATCH, &N::GetKeyFrames)                                    // 4
      .ReadOnly("ElementCount", VT_I4, &N::GetElementCount)                                    // 5
      .ReadOnly("Type", VT_I4, &N::GetType)                                                    // 6
      .ReadOnly("TypeString", VT_BSTR, &N::GetTypeString)                                      // 7
      .ReadOnly("Rect", VT_DISPATCH, &N::GetRect)                                              // 8
      .Property("Name", VT_BSTR, &N::GetName, &N::SetName)                                     // 9
      .ReadOnly("Id", VT_I4, &N::GetId)                                                        // 10
      .Property("Visible", VT_BOOL, &N::GetVisible, &N::SetVisible)                            // 11
      .Property("InTime", VT_I4, &N::GetInTime, &N::SetInTime)                                 // 12
      .Property("OutTime", VT_I4, &N::GetOutTime, &N::SetOutTime)                              // 13
      .ReadOnly("Style", VT_I4, &N::GetStyle)                                                  // 14
      .Property("Rate", VT_R8, &N::GetRate, &N::SetRate)                                       // 15
      .ReadOnly("ChildCount", VT_I4, &N::GetChildCount)                                        // 16
      .Property("Font", VT_DISPATCH, &N::GetFont, &N::SetFont)                                 // 17
      .Property("FontName", VT_BSTR, &N::GetFontName, &N::SetFontName)                         // 18
      .Property("DisplayRect", VT_DISPATCH, &N::GetDisplayRect, &N::SetDisplayRect)            // 19
      .ReadOnly("SurfaceNames", VT_BSTR, &N::GetSurfaceNames)                                  // 20
      .ReadOnly("Scene", VT_DISPATCH, &N::GetScene)                                            // 21
      .Property("Loop", VT_BOOL, &N::GetLoop, &N::SetLoop)                                     // 22
      .Property("HoldLastFrame", VT_BOOL, &N::GetHoldLastFrame, &N::SetHoldLastFrame)          // 23
      .Method("KeyFrame", {VT_I2, VT_I4, VT_R8, VT_VARIANT}, VT_EMPTY, &N::KeyFrame)           // 24
      .Method("Properties", {VT_BSTR}, VT_DISPATCH, &N::Properties)                            // 25
      .Method("Position", {VT_VARIANT, VT_VARIANT}, VT_BOOL, &N::Position)                     // 26
      .Method("Element", {VT_I4}, VT_DISPATCH, &N::Element)                                    // 27
      .Method("GetChild", {VT_I4}, VT_DISPATCH, &N::GetChild)                                  // 28
      .Method("Child", {VT_VARIANT}, VT_DISPATCH, &N::Child)                                   // 29
      .ReadOnly("SelectedRow", VT_DISPATCH, &N::GetSelectedRow)                                // 30
      .Method("AddRow", {}, VT_DISPATCH, &N::AddRow)                                           // 31
      .Method("AnimationState", {VT_I4, VT_VARIANT}, VT_DISPATCH, &N::AnimationState)          // 32
      .Method("Delete", {}, VT_EMPTY, &N::Delete)                                              // 33
      .Method("SuppressUpdates", {VT_BOOL}, VT_EMPTY, &N::SuppressUpdates)                     // 34
      .Method("SurfaceTex", {VT_I4, VT_I4}, VT_BSTR, &N::SurfaceTex)                           // 35
      .Method("SurfaceUnits", {VT_I4}, VT_I4, &N::SurfaceUnits)                                // 36
      .Method("ApplyTexture", {VT_I4, VT_I4, VT_BSTR}, VT_EMPTY, &N::ApplyTexture)             // 37
      .Method("InTransition", {VT_BSTR}, VT_BOOL, &N::InTransition)                            // 38
      .Method("GetTransform", {VT_BSTR}, VT_DISPATCH, &N::GetTransform)                        // 39
      .Property("ProportionalScale", VT_BOOL, &N::GetProportionalScale, &N::SetProportionalScale)  // 40
      .Method("Update", {VT_I4, VT_I4, VT_I4, VT_BSTR}, VT_I4, &N::Update)                     // 41
      .Property("ScrollDirection", VT_I2, &N::GetScrollDirection, &N::SetScrollDirection)      // 42
      .ReadOnly("IsInGroup", VT_BOOL, &N::GetIsInGroup)                                        // 43
      .Method("GetGroup", {}, VT_DISPATCH, &N::GetGroup)                                       // 44
      .Property("AdjustChildren", VT_BOOL, &N::GetAdjustChildren, &N::SetAdjustChildren)       // 45
      .Property("CompositeTransform", VT_VARIANT, &N::GetCompositeTransform, &N::SetCompositeTransform);  // 46
}

}  // namespace

const DispatchTable& CNodeProxy::Table() const {
  // Built once, on the first call, and then shared by all objects of the class; the language makes
  // this initialisation safe across threads.
  static const DispatchTable table = [] {
    MemberList<CNodeProxy> list;
    return AddNodeMembers(list).Build();
  }();
  return table;
}

// ---- the text window's node object ----

C2DWindowNodeProxy::C2DWindowNodeProxy(CWindow2D* window)
    : CNodeProxy(window ? window->GetNode() : nullptr, nullptr) {
  // Besides the node's mark, the window's own is kept, so the window can be reached without going
  // through the node's element.
  if (window) m_windowMark = window->GetLiveMark();
}

CWindow2D* C2DWindowNodeProxy::GetWindow() const {
  if (!m_windowMark) return nullptr;
  std::lock_guard lock(m_windowMark->Lock());
  // The mark holds the address as a CPrimitive, so the cast goes through that type first; a direct
  // cast to CWindow2D could give a shifted address. As with PeekNode, no reference comes with the
  // pointer.
  return static_cast<CWindow2D*>(static_cast<CPrimitive*>(m_windowMark->TargetLocked()));
}

Variant C2DWindowNodeProxy::GetRowCount(const DispatchArgs&) {
  NodeHold n = Hold();
  CWindow2D* window = GetWindow();
  // When the window's own mark gives nothing, the node's element is tried, and it counts only if
  // it is a text window.
  if (window == nullptr) window = WindowOf(n ? n->GetPrimitive() : nullptr);
  return Variant(window ? std::max(0, window->Engine().DLObject().RowCount()) : int32_t(0));
}

Variant C2DWindowNodeProxy::GetBackground(const DispatchArgs&) { return Variant::AttachDispatch(new CBackgroundProxy(nullptr)); }

void C2DWindowNodeProxy::SetJustify(const DispatchArgs&, const Variant& value) {
  NodeHold n = Hold();
  CWindow2D* window = GetWindow();
  if (window == nullptr) window = WindowOf(n ? n->GetPrimitive() : nullptr);
  const int32_t mode = value.I4();
  // Modes of 0 and below are ignored, so the canvas is redrawn only when a justification was
  // really passed on.
  if (window == nullptr || mode <= 0) return;
  window->RowJustifyOneShot(mode);
  CWindow2D::Host().InvalidateCanvas();
}

// A table of its own, as the static in the base holds only the shared members. The three entries
// here come after those.
const DispatchTable& C2DWindowNodeProxy::Table() const {
  static const DispatchTable table = [] {
    using W = C2DWindowNodeProxy;
    MemberList<W> list;
    return AddNodeMembers(list)
        .ReadOnly("RowCount", VT_I4, &W::GetRowCount)
        .ReadOnly("Background", VT_DISPATCH, &W::GetBackground)
        .WriteOnly("Justify", VT_I4, &W::SetJustify)
        .Build();
  }();
  return table;
}

// ---- the makers ----

namespace {

IDispatch* MakeNodeObjectForNode(CNode* node, void* context) {
  // The cast is unchecked: whoever asks the node for its object must pass a CSceneProxy or null as
  // the context.
  return new CNodeProxy(node, static_cast<CSceneProxy*>(context));
}

IDispatch* MakeNodeObjectForScene(CNode* node, CSceneProxy* scene) {
  // Goes through the node instead of making an object here, so the maker installed on CNode stays
  // the one place that decides the class.
  return node ? node->GetProxy(scene) : nullptr;
}

CNode* NodeOfObject(IDispatch* object, CSceneGraph* scene) {
  CNodeProxy* proxy = AsNodeProxy(object);
  CNode* node = proxy ? proxy->PeekNode() : nullptr;
  // An object of another kind, one whose node is gone and one from a different scene all give
  // null, so a script cannot bring a foreign node into this scene.
  if (node == nullptr || scene == nullptr || !scene->ContainsNode(node)) return nullptr;
  return node;
}

}  // namespace

// Registers the makers for nodes and for the element objects, then the two hooks through which
// scene code makes a node object and gets the node back from one. An entry added here needs its
// counterpart in RemoveNodeObjectMaker.
void InstallNodeObjectMaker() {
  CNode::SetProxyMaker(&MakeNodeObjectForNode);
  InstallTextObjectMakers();
  InstallImageElementObjectMaker();
  CMovieProxy::Install();
  CClipProxy::Install();
  CFlipbookProxy::Install();
  CGroupProxy::Install();
  CClockTimerProxy::Install();
  C3DObjElementProxy::Install();
  CSurfaceProxy::Install();
  NodeObjectHooks hooks;
  hooks.make = &MakeNodeObjectForScene;
  hooks.nodeOf = &NodeOfObject;
  SetNodeObjectHooks(hooks);
}

void RemoveNodeObjectMaker() {
  RemoveTextObjectMakers();
  RemoveImageElementObjectMaker();
  CMovieProxy::Remove();
  CClipProxy::Remove();
  CFlipbookProxy::Remove();
  CGroupProxy::Remove();
  CClockTimerProxy::Remove();
  C3DObjElementProxy::Remove();
  CSurfaceProxy::Remove();
  // Empty hooks replace the installed ones. The node maker, set first on installing, is cleared
  // last.
  SetNodeObjectHooks({});
  CNode::SetProxyMaker(nullptr);
}

}  // namespace kesto
