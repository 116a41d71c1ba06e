/*
 * Gives scripts access to the custom-property definitions as objects. A script goes from a type
 * number or an index to a namespace, and from there to a property, and each step passes on names
 * that are resolved in the registry from GetCustomProperties() when a definition is read. Where
 * nothing is found, members that return objects give a null object, and the others an empty value,
 * 0 or an empty string. Values are written through CMasterCustPropsObject; the other objects just
 * read.
 */
#include "automation/CustomPropertyObjects.h"

#include <iterator>

#include "automation/AutomationHost.h"
#include "automation/CustomProperties.h"
#include "automation/RegisteredObjectManager.h"

namespace kesto {

namespace {

// A variant of object type that holds null, so a script can test it for Nothing; a missing value
// gets an empty Variant instead.
Variant NoObject() { return Variant::Dispatch(nullptr); }
// The result carries the reference that Create returned, so the callers here do not release the
// object.
Variant Attach(IDispatch* object) { return Variant::AttachDispatch(object); }

const CMasterCustProps* FindDefinitions(const std::string& ns) {
  const CCustomProperties* registry = GetCustomProperties();
  return registry ? registry->FindNamespace(ns) : nullptr;
}

// The name of the property at a 0-based index in name order; none out of range.
const std::string* PropertyNameAt(const CMasterCustProps* ns, int32_t index) {
  // The range test must precede std::next, which is undefined past the end. The map is sorted by
  // name, so adding a property can shift the index of those after it.
  if (!ns || index < 0 || index >= int32_t(ns->properties.size())) return nullptr;
  return &std::next(ns->properties.begin(), index)->first;
}

Variant PropertyObjectAt(const CMasterCustProps* ns, int32_t index) {
  const std::string* name = PropertyNameAt(ns, index);
  return name ? Attach(CRegisteredProperty::Create(ns->name, *name)) : NoObject();
}

}  // namespace

// ---- the registry's members that hand the objects out ----

IDispatch* CCustomProperties::GetNamespaceObject(int32_t index) const {
  const CMasterCustProps* ns = NamespaceAt(index);
  return ns ? CMasterCustPropsObject::Create(ns->name) : nullptr;
}

// The type number is not checked: one that no namespace lists still sees the namespaces registered
// for -1. The object later reads the process's registry, not this instance.
IDispatch* CCustomProperties::CreatePropertiesObject(int32_t typeNumber) const {
  return CCustomPropertiesProxy::Create(typeNumber);
}

// ---- the properties of one type ----

Variant CCustomPropertiesProxy::GetCount(const DispatchArgs&) {
  const CCustomProperties* registry = GetCustomProperties();
  return Variant(registry ? int32_t(registry->NamespacesFor(m_typeNumber).size()) : 0);
}

// Builds the same name list that GetCount measures, anew on each call, so an index holds just
// while the registry is unchanged. With two names, Get(1) gives the second and Get(2) gives
// Nothing.
Variant CCustomPropertiesProxy::Get(const DispatchArgs& args) {
  const CCustomProperties* registry = GetCustomProperties();
  if (!registry) return NoObject();
  const std::vector<std::string> names = registry->NamespacesFor(m_typeNumber);
  const int32_t index = args.I4(0);
  if (index < 0 || index >= int32_t(names.size())) return NoObject();
  return Attach(CCustomPropertiesContext::Create(names[size_t(index)]));
}

const DispatchTable& CCustomPropertiesProxy::Table() const {
  // Built once, on the first call, and shared by all objects of the class. Enumerator refers to
  // the two members by the names given above it.
  static const DispatchTable table = MemberList<CCustomPropertiesProxy>()
                                         .ReadOnly("Count", VT_I4, &CCustomPropertiesProxy::GetCount)
                                         .Method("Get", {VT_I4}, VT_DISPATCH, &CCustomPropertiesProxy::Get)
                                         .Enumerator("Count", "Get")
                                         .Build();
  return table;
}

// ---- one namespace as a type sees it ----

Variant CCustomPropertiesContext::GetName(const DispatchArgs&) { return Variant(m_namespace); }

Variant CCustomPropertiesContext::GetCommandID(const DispatchArgs&) {
  const CMasterCustProps* ns = FindDefinitions(m_namespace);
  return Variant(ns ? ns->commandId : 0);
}

// Counts the namespace's properties for all types: the object holds no type number, so nothing is
// filtered by type.
Variant CCustomPropertiesContext::GetPropertyCount(const DispatchArgs&) {
  const CMasterCustProps* ns = FindDefinitions(m_namespace);
  return Variant(ns ? int32_t(ns->properties.size()) : 0);
}

Variant CCustomPropertiesContext::GetProperty(const DispatchArgs& args) {
  return PropertyObjectAt(FindDefinitions(m_namespace), args.I4(0));
}

const DispatchTable& CCustomPropertiesContext::Table() const {
  using C = CCustomPropertiesContext;
  static const DispatchTable table = MemberList<C>()
                                         .ReadOnly("Name", VT_BSTR, &C::GetName)
                                         .ReadOnly("CommandID", VT_I4, &C::GetCommandID)
                                         .ReadOnly("PropertyCount", VT_I4, &C::GetPropertyCount)
                                         .Method("Property", {VT_I4}, VT_DISPATCH, &C::GetProperty)
                                         .Build();
  return table;
}

// ---- a namespace definition ----

CMasterCustPropVal* CMasterCustPropsObject::Definition(const std::string& property) const {
  // Gives a writable definition, which PutValue needs, where FindDefinitions gives a const one. A
  // missing registry, namespace or property gives null.
  CCustomProperties* registry = GetCustomProperties();
  CMasterCustProps* ns = registry ? registry->FindNamespace(m_namespace) : nullptr;
  if (!ns) return nullptr;
  auto it = ns->properties.find(property);
  return it == ns->properties.end() ? nullptr : it->second.get();
}

Variant CMasterCustPropsObject::GetPropertyCount(const DispatchArgs&) {
  const CMasterCustProps* ns = FindDefinitions(m_namespace);
  return Variant(ns ? int32_t(ns->properties.size()) : 0);
}

Variant CMasterCustPropsObject::GetName(const DispatchArgs&) { return Variant(m_namespace); }

Variant CMasterCustPropsObject::GetProperty(const DispatchArgs& args) {
  return PropertyObjectAt(FindDefinitions(m_namespace), args.I4(0));
}

// Reads the current value, which PutValue changes, not the registered default. An unknown property
// name gives an empty Variant.
Variant CMasterCustPropsObject::GetValue(const DispatchArgs& args) {
  const CMasterCustPropVal* def = Definition(args.Str(0));
  return def ? def->value.value : Variant();
}

// The default stays: only what later value sets copy changes.
void CMasterCustPropsObject::PutValue(const DispatchArgs& args, const Variant& value) {
  // An unknown property name is ignored: no definition is created and nothing is reported.
  if (CMasterCustPropVal* def = Definition(args.Str(0))) def->value = PropertyValue(FollowReferences(value));
}

// The property name is argument 0 in both forms, so the same args can go on to PutValue, with
// argument 1 as the value.
Variant CMasterCustPropsObject::SetValue(const DispatchArgs& args) {
  PutValue(args, args[1]);
  return Variant();
}

const DispatchTable& CMasterCustPropsObject::Table() const {
  static const DispatchTable table = [] {
    using C = CMasterCustPropsObject;
    // Wraps a member function in the untyped form the table stores. The self pointer must be a
    // CMasterCustPropsObject, since static_cast does not check it.
    auto get = [](Variant (C::*fn)(const DispatchArgs&)) -> MemberGet {
      return [fn](void* self, const DispatchArgs& args) { return (static_cast<C*>(self)->*fn)(args); };
    };
    MemberPut put = [](void* self, const DispatchArgs& args, const Variant& value) {
      static_cast<C*>(self)->PutValue(args, value);
    };
    std::vector<DispatchMember> members;
    members.push_back({"PropertyCount", MemberKind::ReadOnly, {}, VT_I4, get(&C::GetPropertyCount), {}, {}, {}});
    members.push_back({"Name", MemberKind::ReadOnly, {}, VT_BSTR, get(&C::GetName), {}, {}, {}});
    members.push_back({"Property", MemberKind::Method, {VT_I4}, VT_DISPATCH, get(&C::GetProperty), {}, {}, {}});
    // Those of a value set follow.
    members.push_back({"Value", MemberKind::Property, {VT_BSTR}, VT_VARIANT, get(&C::GetValue), put, {}, {}});
    members.push_back({"GetValue", MemberKind::Method, {VT_BSTR}, VT_VARIANT, get(&C::GetValue), {}, {}, {}});
    // Has no result for the script, yet sits in the get slot like the other methods and returns an
    // empty Variant.
    members.push_back({"SetValue", MemberKind::Method, {VT_BSTR, VT_VARIANT}, VT_EMPTY, get(&C::SetValue), {}, {}, {}});
    return DispatchTable(std::move(members));
  }();
  return table;
}

// ---- one property definition ----

const CMasterCustPropVal* CRegisteredProperty::Definition() const {
  // Found by name each time, so after a property is removed and registered again the same object
  // reads the new definition.
  const CMasterCustProps* ns = FindDefinitions(m_namespace);
  if (!ns) return nullptr;
  auto it = ns->properties.find(m_property);
  return it == ns->properties.end() ? nullptr : it->second.get();
}

// PutValue does not affect this: a property registered with 5 and then set to 9 through
// CMasterCustPropsObject reads 5 as Default and 9 as Value.
Variant CRegisteredProperty::GetDefault(const DispatchArgs&) {
  const CMasterCustPropVal* def = Definition();
  return def ? def->defaultValue.value : Variant();
}

Variant CRegisteredProperty::GetType(const DispatchArgs&) {
  const CMasterCustPropVal* def = Definition();
  return Variant(def ? def->type : 0);
}

Variant CRegisteredProperty::GetOptions(const DispatchArgs&) {
  const CMasterCustPropVal* def = Definition();
  return Variant(def ? def->options : std::string());
}

Variant CRegisteredProperty::GetName(const DispatchArgs&) { return Variant(m_property); }

Variant CRegisteredProperty::GetValue(const DispatchArgs&) {
  const CMasterCustPropVal* def = Definition();
  return def ? def->value.value : Variant();
}

// Counts the type list as stored, repeats included. Registered for {1, 2} and then for {2, 3}, a
// property holds {1, 2, 2, 3}: the count is 4, and ObjectName(1) and ObjectName(2) name the same
// type.
Variant CRegisteredProperty::GetObjectCount(const DispatchArgs&) {
  const CMasterCustPropVal* def = Definition();
  return Variant(def ? int32_t(def->typeIds.size()) : 0);
}

Variant CRegisteredProperty::ObjectName(const DispatchArgs& args) {
  const CMasterCustPropVal* def = Definition();
  const int32_t index = args.I4(0);
  // A bad index or a missing definition gives an empty Variant, while a type without a registered
  // name gives an empty string, so a caller can tell the two apart.
  if (!def || index < 0 || index >= int32_t(def->typeIds.size())) return Variant();
  const CRegisteredObjectManager* types = GetAutomationHost().RegisteredObjects();
  const std::string* name = types ? types->NameOfType(def->typeIds[size_t(index)]) : nullptr;
  return Variant(name ? *name : std::string());
}

const DispatchTable& CRegisteredProperty::Table() const {
  using C = CRegisteredProperty;
  static const DispatchTable table = MemberList<C>()
                                         .ReadOnly("Default", VT_VARIANT, &C::GetDefault)
                                         .ReadOnly("Type", VT_I4, &C::GetType)
                                         .ReadOnly("Options", VT_BSTR, &C::GetOptions)
                                         .ReadOnly("Name", VT_BSTR, &C::GetName)
                                         .ReadOnly("Value", VT_VARIANT, &C::GetValue)
                                         .ReadOnly("ObjectCount", VT_I4, &C::GetObjectCount)
                                         .Method("ObjectName", {VT_I4}, VT_BSTR, &C::ObjectName)
                                         .Build();
  return table;
}

}  // namespace kesto
