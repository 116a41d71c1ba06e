/*
 * Gives automation callers a dispatch object for a named custom-property namespace of a scene's
 * global light element or of a node's element, or null when it cannot be found.
 */
#include "app/ui/ProgramPropertyNamespaces.h"

#include "automation/CustPropsObject.h"
#include "automation/CustomProperties.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

IDispatch* NamespaceObject(CPrimitive* element, int32_t typeId, const std::string& name) {
  const CCustomProperties* registry = GetCustomProperties();
  if (element == nullptr || registry == nullptr) return nullptr;
  // The namespace must be found before the object is made, as Create receives just the element,
  // type and name.
  if (registry->GetElementNamespace(element, typeId, name) == nullptr) return nullptr;
  return CCustPropsObject::Create(element, typeId, name);
}

}  // namespace

IDispatch* ProgramPropertyNamespaces::SceneNamespace(CSceneGraph& scene, const std::string& qualifiedName) {
  return NamespaceObject(scene.GetGlobalLightElement(), TypeGlobalLight, qualifiedName);
}

IDispatch* ProgramPropertyNamespaces::ElementNamespace(CPrimitive& element, const std::string& qualifiedName) {
  return NamespaceObject(&element, element.GetType(), qualifiedName);
}

}  // namespace kesto
