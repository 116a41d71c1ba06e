/*
 * Carries out a handler's property reads, writes and transform calls on one element. Each
 * published member takes m_lock and then goes through Element(), so it either works on an attached
 * element or raises. Detach takes the same lock, so it waits while another thread is inside a
 * locked stretch. Node, scene and channel are reached from the element afresh at each call and are
 * not kept here.
 */
#include "scripting/PrimitiveAccess.h"

#include "automation/AutomationErrors.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scripting/ProxyBasedPrimitive.h"

namespace kesto {

// The element has to call this before its memory goes: m_element is a plain pointer and does not
// keep the element alive.
void CPrimitiveAccess::Detach() {
  std::lock_guard lock(m_lock);
  m_element = nullptr;
}

// Takes no lock itself: the caller must hold m_lock already and go on holding it while it uses the
// pointer.
CProxyBasedPrimitive* CPrimitiveAccess::Element() const {
  if (m_element == nullptr) RaiseAutomationError(kAutoErrInvalidItem, "Invalid Item");
  return m_element;
}

Variant CPrimitiveAccess::GetWinDL(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  return Variant(Element()->hostList);
}

void CPrimitiveAccess::SetWinDL(const DispatchArgs&, const Variant& value) {
  std::lock_guard lock(m_lock);
  Element()->hostList = int32_t(value.IntValue());
}

Variant CPrimitiveAccess::GetGenWinDL(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  return Variant::Bool(Element()->GetHostRefresh());
}

void CPrimitiveAccess::SetGenWinDL(const DispatchArgs&, const Variant& value) {
  std::lock_guard lock(m_lock);
  // Whatever differs from VARIANT_FALSE switches the refresh on, so the test does not depend on
  // VARIANT_TRUE being -1.
  Element()->SetHostRefresh(value.BoolValue() != VARIANT_FALSE);
}

Variant CPrimitiveAccess::GetQuonDL(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  return Variant(Element()->boardList);
}

void CPrimitiveAccess::SetQuonDL(const DispatchArgs&, const Variant& value) {
  std::lock_guard lock(m_lock);
  Element()->boardList = int32_t(value.IntValue());
}

Variant CPrimitiveAccess::GetGenQuonDL(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  return Variant::Bool(Element()->GetBoardRefresh());
}

void CPrimitiveAccess::SetGenQuonDL(const DispatchArgs&, const Variant& value) {
  std::lock_guard lock(m_lock);
  Element()->SetBoardRefresh(value.BoolValue() != VARIANT_FALSE);
}

// The handler hands the values back as it received them; fewer than 48 would be read past their end.
Variant CPrimitiveAccess::Transform(const DispatchArgs& args) {
  // Held until ApplyAccessTransform returns. The mutex is recursive, so the same thread may come
  // back into this object on the way without blocking itself.
  std::lock_guard lock(m_lock);
  CProxyBasedPrimitive* element = Element();
  const Variant& given = FollowReferences(args[0]);
  const Variant value = given.IsByRef() ? given.Dereferenced() : given;
  // The array pointer comes out of value, so value has to stay in scope until the loop below has
  // finished.
  const SafeArray* array = value.IsArray() ? value.ArrayValue() : nullptr;
  if (array == nullptr || array->TotalElements() < size_t(CProxyBasedPrimitive::kFrameValueCount))
    RaiseAutomationError(kAutoErrNotEnoughValues, "Transform needs 48 frame values");
  FrameValues values{};
  // An array of 50 passes the test above and its first 48 values are used; one of 47 raises.
  // Inside the loop the name element means the array's value and hides the primitive pointer. A
  // value that cannot be converted to a double counts as 0.0 and does not fail the call.
  for (int32_t i = 0; i < CProxyBasedPrimitive::kFrameValueCount; ++i) {
    Variant element;
    array->GetAt(size_t(i), element);
    Variant real;
    values[i] = SUCCEEDED(VariantChangeType(real, element, 0, VT_R8)) ? real.R8() : 0.0;
  }
  element->ApplyAccessTransform(values, args.I4(1), args.I4(2));
  return {};
}

Variant CPrimitiveAccess::GetNode(const DispatchArgs&) {
  CNode* node = nullptr;
  CSceneGraph* scene = nullptr;
  {
    // The lock covers only the walk from element to scene. The errors and the proxy calls come
    // after it is let go, so creating proxies does not run under m_lock.
    std::lock_guard lock(m_lock);
    node = Element()->node;
    scene = node != nullptr ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
  }
  if (node == nullptr) RaiseAutomationError(kAutoErrInvalidItem, "Invalid Node");
  if (scene == nullptr) RaiseAutomationError(kAutoErrInvalidItem, "Invalid Scene Graph");
  // sceneObject owns the scene's proxy and releases it on return. The node's proxy goes to the
  // caller inside the returned Variant.
  DispatchPtr sceneObject = DispatchPtr::Attach(scene->GetProxy(nullptr));
  IDispatch* object = sceneObject.Get() != nullptr ? node->GetProxy(sceneObject.Get()) : nullptr;
  if (object == nullptr) RaiseAutomationError(kAutoErrInvalidItem, "Invalid Item Proxy");
  return Variant::AttachDispatch(object);
}

Variant CPrimitiveAccess::GetFrameBuffer(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  CNode* node = Element()->node;
  auto* scene = node != nullptr ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
  INodeChannel* channel = scene != nullptr ? scene->GetChannel() : nullptr;
  // A missing node, scene or channel answers -1 where GetNode would raise; a detached element
  // still raises through Element().
  return Variant(channel != nullptr ? channel->GetChannelNumber() : int32_t(-1));
}

Variant CPrimitiveAccess::GetObjectName(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  return Variant(Element()->GetObjectName());
}

Variant CPrimitiveAccess::GetSceneIndex(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  CNode* node = Element()->node;
  auto* scene = node != nullptr ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
  CSceneElements* record = scene != nullptr ? scene->GetRecord() : nullptr;
  return Variant(record != nullptr ? record->GetSerial() : int32_t(-1));
}

const DispatchTable& CPrimitiveAccess::Table() const {
  using A = CPrimitiveAccess;
  static const DispatchTable table = MemberList<A>()
                                         .Property("WinDL", VT_I4, &A::GetWinDL, &A::SetWinDL)
                                         .Property("GenWinDL", VT_BOOL, &A::GetGenWinDL, &A::SetGenWinDL)
                                         .Property("QuonDL", VT_I4, &A::GetQuonDL, &A::SetQuonDL)
                                         .Property("GenQuonDL", VT_BOOL, &A::GetGenQuonDL, &A::SetGenQuonDL)
                                         .Method("Transform", {VT_VARIANT, VT_I4, VT_I4}, VT_EMPTY, &A::Transform)
                                         .ReadOnly("Node", VT_DISPATCH, &A::GetNode)
                                         .ReadOnly("FrameBuffer", VT_I4, &A::GetFrameBuffer)
                                         .ReadOnly("ObjectName", VT_BSTR, &A::GetObjectName)
                                         .ReadOnly("SceneIndex", VT_I4, &A::GetSceneIndex)
                                         .Build();
  return table;
}

}  // namespace kesto
