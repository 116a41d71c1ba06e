#include "scripting/MessagePropertyFile.h"

#include "document/SerializedSection.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scripting/PropertyManager.h"

namespace kesto {

bool MessageSections::Append(const std::string& path, const std::string& guid, const std::vector<uint8_t>& payload) {
  return AppendSerializedSection(path, guid, payload, std::string());
}

std::optional<std::vector<uint8_t>> MessageSections::Find(const std::string& path, const std::string& guid) {
  std::vector<uint8_t> payload;
  if (!ReadSerializedSection(path, guid, &payload, std::string())) return std::nullopt;
  return payload;
}

void LoadPropertiesFromFile(CPropertyManager& manager, const std::string& path) { manager.LoadFromFile(path); }

bool SavePropertiesToFile(CPropertyManager& manager, const std::string& path) { return manager.SaveToFile(path); }

void CScenePropertyScene::ForEachElement(const std::function<void(CPrimitive*, CMyMapStringToOb*)>& fn) {
  if (!m_scene) return;
  for (CNode* n = m_scene->GetNextNode(nullptr); n; n = m_scene->GetNextNode(n))
    if (CPrimitive* e = n->GetPrimitive()) fn(e, nullptr);
}

}  // namespace kesto
