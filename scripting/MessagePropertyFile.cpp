/*
 * Passes message-file sections and property loading and saving on to the section helpers and the
 * property manager, and walks a scene's elements for code that needs each one with its namespaces
 * map.
 */
#include "scripting/MessagePropertyFile.h"

#include "document/SerializedSection.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scripting/ElementPropertyStore.h"
#include "scripting/PropertyManager.h"

namespace kesto {

bool MessageSections::Append(const std::string& path, const std::string& guid, const std::vector<uint8_t>& payload) {
  return AppendSerializedSection(path, guid, payload, std::string());
}

// An unreadable file and a missing section both give no value, while a section that is found but
// empty gives an empty vector.
std::optional<std::vector<uint8_t>> MessageSections::Find(const std::string& path, const std::string& guid) {
  std::vector<uint8_t> payload;
  if (!ReadSerializedSection(path, guid, &payload, std::string())) return std::nullopt;
  return payload;
}

void LoadPropertiesFromFile(CPropertyManager& manager, const std::string& path) { manager.LoadFromFile(path); }

bool SavePropertiesToFile(CPropertyManager& manager, const std::string& path) { return manager.SaveToFile(path); }

void CScenePropertyScene::ForEachElement(const std::function<void(CPrimitive*, CMyMapStringToOb*)>& fn) {
  if (!m_scene) return;
  // The current node is needed to reach the next, so the callback must not remove it.
  for (CNode* n = m_scene->GetNextNode(nullptr); n; n = m_scene->GetNextNode(n)) {
    CPrimitive* e = n->GetPrimitive();
    if (!e) continue;
    // The element's namespaces, when it has a container already (none is made here).
    CMyMapStringToOb* map = nullptr;
    if (!e->name.empty())
      if (auto* store = dynamic_cast<CElementPropertyStore*>(e->GetPropertyManager(true)))
        if (CPropertyContainer* container = store->Manager().containers.FindContainer(e->name))
          map = container->namespaces.get();
    // Elements without a name, store or container are still reported, with a null map.
    fn(e, map);
  }
}

}  // namespace kesto
