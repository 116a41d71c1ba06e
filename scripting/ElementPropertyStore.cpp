/*
 * Finds property containers in the property manager by their guid and answers namespaces and
 * integer values from them. An element's name holds the guid of its container, so an empty name
 * means that none has been made yet, and asking for the element's namespaces makes it. The integer
 * accessors share one lookup, which goes through the registry when there is one and otherwise
 * takes the set as the container holds it.
 */
#include "scripting/ElementPropertyStore.h"

#include "automation/AutomationHost.h"
#include "automation/CustomProperties.h"
#include "automation/RegisteredObjectManager.h"
#include "scene/Primitive.h"
#include "scripting/ProxyBasedPrimitive.h"

namespace kesto {

std::string CElementPropertyStore::CreateElementContainer(CPrimitive* element) {
  return m_manager.CreateContainerForElement(element);
}

void CElementPropertyStore::RemoveContainer(const std::string& guid) { m_manager.containers.RemoveContainer(guid); }

CCustProps* CElementPropertyStore::GetNamespace(const std::string& guid, int32_t type, const std::string& ns) {
  CPropertyContainer* container = m_manager.containers.FindContainer(guid);
  if (!container || !container->namespaces) return nullptr;
  if (const CCustomProperties* registry = GetCustomProperties()) return registry->GetNamespace(container->namespaces.get(), type, ns);
  return container->namespaces->Find(ns);
}

bool CElementPropertyStore::GetIntProperty(const std::string& guid, const std::string& ns, const std::string& name,
                                           int32_t type, int32_t& out) {
  CCustProps* set = GetNamespace(guid, type, ns);
  if (!set) return false;
  PropertyValue value{Variant(int32_t(0))};
  // The output is written only after a successful read, so a caller's default survives a missing
  // set or name.
  if (!set->GetPropertyValue(name, value)) return false;
  out = value.value.I4();
  return true;
}

bool CElementPropertyStore::SetIntProperty(const std::string& guid, const std::string& ns, const std::string& name,
                                           int32_t type, int32_t value) {
  CCustProps* set = GetNamespace(guid, type, ns);
  return set && set->SetPropertyValue(name, PropertyValue(Variant(value)));
}

// The guid goes in and out: an empty one is replaced by that of a new container for the type. A
// guid that is given but unknown is left alone and the answer is none.
CMyMapStringToOb* CElementPropertyStore::GetContainerNamespaces(std::string& guid, int32_t typeId) {
  if (guid.empty()) guid = m_manager.CreateContainerForType(typeId);
  CPropertyContainer* container = m_manager.containers.FindContainer(guid);
  return container != nullptr ? container->namespaces.get() : nullptr;
}

CMyMapStringToOb* CElementPropertyStore::GetNamespaces(CPrimitive* element) {
  if (!element) return nullptr;
  // Must be noted before the name is filled in on the next line, because it decides below whether
  // the object type's definitions are added. A later call finds the name set and skips them.
  const bool made = element->name.empty();
  if (made) element->name = m_manager.CreateContainerForElement(element);
  CPropertyContainer* container = m_manager.containers.FindContainer(element->name);
  if (!container) return nullptr;
  // A plug-in element also gets the definitions of its object type, once, when its container is made.
  // An unregistered object name adds nothing beyond the type-26 and all-types definitions.
  auto* proxyBased = dynamic_cast<CProxyBasedPrimitive*>(element);
  const CCustomProperties* registry = GetCustomProperties();
  int32_t type = 0;
  if (made && proxyBased && registry && container->namespaces) {
    const CRegisteredObjectManager* types = GetAutomationHost().RegisteredObjects();
    if (types && types->LookupType(proxyBased->GetObjectName(), &type))
      registry->PopulateNamespaces(type, *container->namespaces);
  }
  return container->namespaces.get();
}

}  // namespace kesto
