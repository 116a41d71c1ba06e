#pragma once
// The property section of a message file: the property manager's record, appended after the document
// record as a tagged section that is found again by walking back from the end of the file.
//
// The sections themselves are those of document/SerializedSection.h.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "automation/CustomProperties.h"
#include "scripting/PropertyManager.h"

namespace kesto {

class CPropertyManager;
class CSceneGraph;


namespace MessageSections {
// Appends a section with the payload to the file; false when the file cannot be written or would pass
// the 32-bit offsets of the layout.
bool Append(const std::string& path, const std::string& guid, const std::vector<uint8_t>& payload);
// The payload of the last section of that GUID; none when the file has none or cannot be read. Lengths
// and offsets that point outside the file end the search.
std::optional<std::vector<uint8_t>> Find(const std::string& path, const std::string& guid);
}  // namespace MessageSections

// Reads the message file's property section into the manager, unless the manager holds containers
// already; archive errors reach the caller.
void LoadPropertiesFromFile(CPropertyManager& manager, const std::string& path);
// Appends the manager's record (the containers the bound scene uses) to the message file.
bool SavePropertiesToFile(CPropertyManager& manager, const std::string& path);

// A scene graph's elements as the property manager and the registry walk them, in priority order, each
// with its namespaces map when it has a container.
class CScenePropertyScene : public IPropertyScene {
public:
  explicit CScenePropertyScene(CSceneGraph* scene) : m_scene(scene) {}
  void ForEachElement(const std::function<void(CPrimitive* element, CMyMapStringToOb* map)>& fn) override;

private:
  CSceneGraph* m_scene;
};

}  // namespace kesto
