/*
 * Lets scripts read and write the values of one property set through members bound in a dispatch
 * table. Both ways of reading end in GetValueMember, and both ways of writing end in Assign, which
 * logs the outcome whether or not the write took effect. Each call goes through Set, which turns
 * the stored mark, type id and names into the current CCustProps, so no pointer to a set is kept
 * between calls.
 */
#include "automation/CustPropsObject.h"

#include <mutex>

#include "automation/CustProps.h"
#include "automation/CustomProperties.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"

namespace kesto {

CCustPropsObject::CCustPropsObject(CPrimitive* element, int32_t typeId, std::string ns)
    : m_typeId(typeId), m_namespace(std::move(ns)) {
  // Without an element the mark stays null and Set gives none, so the object can still be called.
  if (element) m_mark = element->GetLiveMark();
}

IDispatch* CCustPropsObject::Create(CPrimitive* element, int32_t typeId, std::string ns) {
  return new CCustPropsObject(element, typeId, std::move(ns));
}

IDispatch* CCustPropsObject::CreateForContainer(CPrimitive* element, std::string guid, int32_t typeId,
                                                std::string ns) {
  auto* object = new CCustPropsObject(element, typeId, std::move(ns));
  object->m_guid = std::move(guid);
  return object;
}

CCustProps* CCustPropsObject::Set() const {
  if (!m_mark) return nullptr;
  CPrimitive* element = nullptr;
  {
    std::lock_guard lock(m_mark->Lock());
    element = static_cast<CPrimitive*>(m_mark->TargetLocked());
  }
  const CCustomProperties* registry = GetCustomProperties();
  if (element == nullptr || registry == nullptr) return nullptr;
  // An empty GUID means the element's own namespace, so CreateForContainer with an empty string
  // acts like Create.
  if (!m_guid.empty()) return registry->GetContainerNamespace(element, m_guid, m_typeId, m_namespace);
  return registry->GetElementNamespace(element, m_typeId, m_namespace);
}

Variant CCustPropsObject::GetValueMember(const DispatchArgs& args) {
  const CCustProps* set = Set();
  // Only the Variant is handed out; the flag for signed bytes stays behind in the set.
  return set ? set->GetValue(args.Str(0)).value : Variant();
}

void CCustPropsObject::PutValueMember(const DispatchArgs& args, const Variant& value) { Assign(args.Str(0), value); }

Variant CCustPropsObject::SetValueMember(const DispatchArgs& args) {
  Assign(args.Str(0), args[1]);
  return Variant();
}

void CCustPropsObject::Assign(const std::string& name, const Variant& value) {
  const Variant& plain = FollowReferences(value);
  CCustProps* set = Set();
  // done is false both when there is no set and when the set lacks the name. The script gets no
  // error in either case; the log line alone tells them apart from a successful write.
  const bool done = set && set->SetPropertyValue(name, PropertyValue(plain));
  Variant text;
  if (SUCCEEDED(VariantChangeType(text, plain, 0, VT_BSTR)))
    SceneLog("Primitive Load", "Custom Property \"%s\" %s to %s", name.c_str(), done ? "Set" : "NOT set",
             text.Str().c_str());
  else
    SceneLog("Primitive Load", "Custom Property \"%s\" %s to vtype=%d", name.c_str(), done ? "Set" : "NOT set",
             int(plain.Type()));
}

const DispatchTable& CCustPropsObject::Table() const {
  // Built on the first call and then shared by all objects of this class, so the entries hold no
  // object and receive it as self, which must point to a CCustPropsObject.
  static const DispatchTable table = [] {
    using C = CCustPropsObject;
    auto get = [](Variant (C::*fn)(const DispatchArgs&)) -> MemberGet {
      return [fn](void* self, const DispatchArgs& args) { return (static_cast<C*>(self)->*fn)(args); };
    };
    MemberPut put = [](void* self, const DispatchArgs& args, const Variant& value) {
      static_cast<C*>(self)->PutValueMember(args, value);
    };
    std::vector<DispatchMember> members;
    members.push_back({"Value", MemberKind::Property, {VT_BSTR}, VT_VARIANT, get(&C::GetValueMember), put, {}, {}});  // 1
    members.push_back({"GetValue", MemberKind::Method, {VT_BSTR}, VT_VARIANT, get(&C::GetValueMember), {}, {}, {}});  // 2
    members.push_back({"SetValue", MemberKind::Method, {VT_BSTR, VT_VARIANT}, VT_EMPTY, get(&C::SetValueMember), {}, {}, {}});  // 3
    return DispatchTable(std::move(members));
  }();
  return table;
}

}  // namespace kesto
