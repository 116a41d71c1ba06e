/*
 * Reads, writes and removes named values through the element itself, and registers new ones with
 * the property bag system under the default namespace. A null element or a missing bag system
 * gives false.
 */
#include "scripting/ElementProperties.h"

#include "scene/PropertyBags.h"
#include "scene/Primitive.h"

namespace kesto {

namespace {
PropertyKind KindOfRegistration(int32_t kind) {
  switch (kind) {
    case 1: return PropertyKind::Integer;
    case 3: return PropertyKind::EnumeratedText;
    default: return PropertyKind::Text;  // texts and byte arrays keep the value they are given
  }
}
}  // namespace

bool CElementProperties::GetProperty(CPrimitive* element, const std::string& name, Variant& out) {
  if (!element) return false;
  // Read into a local first, so that the caller's variable keeps its old content when the element
  // has no such property.
  Variant value;
  if (!element->GetProperty(name, &value, -1)) return false;
  out = value;
  return true;
}

bool CElementProperties::SetProperty(CPrimitive* element, const std::string& name, const Variant& value) {
  return element && element->SetProperty(name, &value, -1);
}

bool CElementProperties::RemoveProperty(CPrimitive* element, const std::string& name) {
  if (!element) return false;
  Variant value;
  // Whether the property was there must be asked before it is removed. The removal runs in both
  // cases.
  const bool had = element->GetProperty(name, &value, -1);
  element->RemoveNamespaceProperty(kDefaultNamespace, name, -1);
  return had;
}

bool CElementProperties::RegisterProperty(const std::string& name, int32_t kind, const Variant& initial,
                                          const std::string& values, int32_t elementType) {
  IPropertyBagSystem* system = GetPropertyBagSystem();
  if (!system) return false;
  PropertyRegistration r;
  r.ns = kDefaultNamespace;
  r.name = name;
  r.kind = KindOfRegistration(kind);
  r.initial = initial;
  r.values = values;
  // The registration covers this one element type.
  r.typeIds = {elementType};
  return system->Register(r);
}

}  // namespace kesto
