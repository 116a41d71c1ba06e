#pragma once
// The custom-property namespaces that scripts and plug-ins reach through scene and node objects: a
// scene's are those of its global light element (type 7), which carries the scene's own properties; a
// node's are its element's. A namespace missing from the element's map is added from the registered
// definitions of the element's type first.

#include "automation/AutomationHost.h"

namespace kesto {

class ProgramPropertyNamespaces : public IAutomationServices {
public:
  IDispatch* SceneNamespace(CSceneGraph& scene, const std::string& qualifiedName) override;
  IDispatch* ElementNamespace(CPrimitive& element, const std::string& qualifiedName) override;
};

}  // namespace kesto
