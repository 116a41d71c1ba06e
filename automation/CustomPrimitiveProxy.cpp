/*
 * Gives scripts an object for a custom element: its id, its type name, its property namespaces and
 * a way to raise an update. Install registers the maker that the host uses for this element class.
 * Members look the element up again on each call and answer with zero, an empty string or Nothing
 * when there is none. A scene object, if given, is kept referenced for the proxy's lifetime and
 * serves to complete namespace names.
 */
#include "automation/CustomPrimitiveProxy.h"

#include "automation/CustPropsObject.h"
#include "automation/CustomProperties.h"
#include "automation/SceneProxy.h"
#include "automation/ScriptingHost.h"
#include "elements/CustomPrimitive.h"

namespace kesto {

namespace {
IDispatch* MakeCustomElementObject(const ElementChoice& choice) {
  // No scene object is passed, so Properties on an object made here uses the static
  // QualifyNamespace.
  return new CCustomPrimitiveProxy(dynamic_cast<CCustomPrimitive*>(choice.element), nullptr);
}
}  // namespace

CCustomPrimitiveProxy::CCustomPrimitiveProxy(CCustomPrimitive* element, IDispatch* sceneObject)
    : CElementProxy(kStaticElementKind, element, nullptr), m_sceneObject(sceneObject) {
  // This reference is paired with the Release in the destructor; both skip a null scene object.
  if (m_sceneObject) m_sceneObject->AddRef();
}

CCustomPrimitiveProxy::~CCustomPrimitiveProxy() {
  if (m_sceneObject) m_sceneObject->Release();
}

void CCustomPrimitiveProxy::Install() { SetElementObjectMaker(ElementObjectClass::Custom, &MakeCustomElementObject); }

CCustomPrimitive* CCustomPrimitiveProxy::Element() const {
  // Null when the element is of another class, so callers have to test the result.
  return dynamic_cast<CCustomPrimitive*>(Hold().get());
}

Variant CCustomPrimitiveProxy::GetID(const DispatchArgs&) {
  CCustomPrimitive* element = Element();
  return Variant(int32_t(element ? element->GetListId() : 0));
}

Variant CCustomPrimitiveProxy::GetClass(const DispatchArgs&) {
  CCustomPrimitive* element = Element();
  return Variant(element ? element->GetObjectTypeName() : std::string());
}

// The namespace of the element's custom properties, completed from the definitions of the element's
// registered type; Nothing when it does not apply.
Variant CCustomPrimitiveProxy::Properties(const DispatchArgs& args) {
  CCustomPrimitive* element = Element();
  const CCustomProperties* registry = GetCustomProperties();
  if (!element || !registry) return Variant::Dispatch(nullptr);
  auto* scene = dynamic_cast<CSceneProxy*>(m_sceneObject);
  const std::string ns =
      scene ? scene->QualifyForCaller(args.Str(0)) : CSceneProxy::QualifyNamespace(args.Str(0), false, std::string());
  const int32_t type = element->GetType();
  // The set is looked up only to learn whether the namespace applies. The new object gets the
  // element, type and name and finds the set again itself.
  if (!registry->GetElementNamespace(element, type, ns)) return Variant::Dispatch(nullptr);
  return Variant::AttachDispatch(CCustPropsObject::Create(element, type, ns));
}

Variant CCustomPrimitiveProxy::Update(const DispatchArgs&) {
  if (CCustomPrimitive* element = Element()) GetScriptingHost().RaiseObjectUpdate(element);
  return Variant();
}

const DispatchTable& CCustomPrimitiveProxy::Table() const {
  static const DispatchTable table = [] {
    using C = CCustomPrimitiveProxy;
    MemberList<C> list;
    list.ReadOnly("ID", VT_I4, &C::GetID)         // 1
        .ReadOnly("Class", VT_BSTR, &C::GetClass);  // 2
    return AddCommonMembers(list).Build();
  }();
  return table;
}

}  // namespace kesto
