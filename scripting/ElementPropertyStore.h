#pragma once
// Gives the scene core the property containers of a property manager, through the interface the scene
// declares, and elements their namespaces.

#include "automation/NamespaceMap.h"
#include "scene/SceneServices.h"
#include "scripting/PropertyManager.h"

namespace kesto {

class CElementPropertyStore : public IElementPropertyStore, public IElementNamespaces {
public:
  explicit CElementPropertyStore(CPropertyManager& manager) : m_manager(manager) {}

  std::string CreateElementContainer(CPrimitive* element) override;
  void RemoveContainer(const std::string& guid) override;
  bool GetIntProperty(const std::string& guid, const std::string& ns, const std::string& name, int32_t type,
                      int32_t& out) override;
  bool SetIntProperty(const std::string& guid, const std::string& ns, const std::string& name, int32_t type,
                      int32_t value) override;

  CMyMapStringToOb* GetNamespaces(CPrimitive* element) override;
  CMyMapStringToOb* GetContainerNamespaces(std::string& guid, int32_t typeId) override;
  // The element's value set of a namespace, completed from the registry; none when it does not apply.
  CCustProps* GetNamespace(const std::string& guid, int32_t type, const std::string& ns);

  CPropertyManager& Manager() { return m_manager; }

private:
  CPropertyManager& m_manager;
};

}  // namespace kesto
