/*
 * Joins the element base's property-bag calls to a property manager's containers and to the
 * process-wide registry. A caller gets the map with FindBags, picks a namespace from it, and then
 * reads or changes values there. The map belongs to its container, so it must not be used once
 * that container has been removed.
 */
#include "scripting/PropertyBagSystem.h"

#include "automation/CustomProperties.h"
#include "automation/NamespaceMap.h"
#include "scripting/ElementPropertyStore.h"

namespace kesto {

namespace {

int32_t TypeCode(PropertyKind kind) {
  switch (kind) {
    case PropertyKind::Integer: return PropInteger;
    case PropertyKind::Double: return PropDouble;
    case PropertyKind::EnumeratedText: return PropChoice;
    // Text has no case result of its own: it leaves the switch for PropPlain, as a value outside
    // the enumeration would.
    case PropertyKind::Text: break;
  }
  return PropPlain;
}

}  // namespace

CMyMapStringToOb* CPropertyBagSystem::FindBags(IElementPropertyStore& manager, const std::string& guid) {
  auto* store = dynamic_cast<CElementPropertyStore*>(&manager);
  if (!store) return nullptr;
  CPropertyContainer* container = store->Manager().containers.FindContainer(guid);
  return container ? container->namespaces.get() : nullptr;
}

CCustProps* CPropertyBagSystem::FindNamespace(CMyMapStringToOb& bags, const std::string& ns) { return bags.Find(ns); }

bool CPropertyBagSystem::AddRegistered(CMyMapStringToOb& bags, int32_t typeId) {
  const CCustomProperties* registry = GetCustomProperties();
  if (!registry) return false;
  // Definitions for the type or for every type; one registered for no type reaches no element.
  registry->PopulateNamespaces(typeId, bags);
  // True means that there is a registry, not that it held anything for this type.
  return true;
}

bool CPropertyBagSystem::GetValue(const CCustProps& ns, const std::string& name, Variant& value) {
  const CCustPropVal* stored = ns.Find(name);
  // On a miss value keeps what it held before, so the caller has to test the result.
  if (!stored) return false;
  value = stored->value.value;
  return true;
}

bool CPropertyBagSystem::SetValue(CCustProps& ns, const std::string& name, const Variant& value) {
  const CCustPropVal* stored = ns.Find(name);
  // Only a property that exists already can be set; an unknown name is refused, not added.
  if (!stored) return false;
  PropertyValue next(value);
  // The element side knows one byte-array type; a value stored as signed bytes stays signed.
  if (stored->value.Type() == kSignedByteArray && value.Type() == kUnsignedByteArray) next.signedBytes = true;
  return ns.SetPropertyValue(name, next);
}

bool CPropertyBagSystem::RemoveValue(CCustProps& ns, const std::string& name) { return ns.RemoveProperty(name); }

bool CPropertyBagSystem::Register(const PropertyRegistration& r) {
  CCustomProperties* registry = GetCustomProperties();
  if (!registry) return false;
  // The answer is compared with 1, so any other code from AddProperty is reported as false.
  return registry->AddProperty(r.ns, r.name, TypeCode(r.kind), PropertyValue(r.initial), r.typeIds, r.values,
                               nullptr) == 1;
}

bool CPropertyBagSystem::Unregister(const std::string& ns, const std::string& name) {
  CCustomProperties* registry = GetCustomProperties();
  return registry && registry->UnregisterProperty(ns, name);
}

void CPropertyBagSystem::SerializeBags(CMyMapStringToOb& bags, Archive& ar, const std::string& ownerName) {
  SerializeNamespaceMap(bags, ar, ownerName);
}

}  // namespace kesto
