#pragma once
// Property containers: the namespaces of one element, kept by the element's property GUID in the
// property manager of its scene, and their stored records.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "scripting/NamespaceMap.h"

namespace kesto {

class CPrimitive;
class IPropertyScene;

class CPropertyContainer : public ArchiveObject {
public:
  static const ArchiveClass kClass;

  CPropertyContainer();
  // For an element (or none) over a namespaces map (or a new one), filled from the registry for the
  // element's type and for all types.
  CPropertyContainer(CPrimitive* element, std::unique_ptr<CMyMapStringToOb> map);

  const ArchiveClass& GetRuntimeClass() const override { return kClass; }
  void Serialize(Archive& ar) override;

  std::unique_ptr<CMyMapStringToOb> namespaces;
  std::string name;
  int32_t typeId = -1;
  bool serialize = true;
  std::string guid;
};

class CGUIDToContainerMap {
public:
  std::string AddContainer(std::unique_ptr<CPropertyContainer> container);
  CPropertyContainer* FindContainer(const std::string& guid) const;
  void RemoveContainer(const std::string& guid);
  void Serialize(Archive& ar);
  size_t Count() const { return containers.size(); }

  std::map<std::string, std::unique_ptr<CPropertyContainer>> containers;
};

class CPropertyManager : public ArchiveObject {
public:
  static const ArchiveClass kClass;

  CPropertyManager() = default;
  ~CPropertyManager() override { RemoveAll(); }
  CPropertyManager(const CPropertyManager&) = delete;
  CPropertyManager& operator=(const CPropertyManager&) = delete;

  const ArchiveClass& GetRuntimeClass() const override { return kClass; }
  void Serialize(Archive& ar) override { SerializeContainers(ar, true); }

  std::string CreateContainerForElement(CPrimitive* element, std::unique_ptr<CMyMapStringToOb> map = nullptr);
  std::string CreateContainerForType(int32_t typeId);
  // A deep copy under a new GUID; empty text for an unknown GUID.
  std::string CloneContainer(const std::string& guid);
  void RemoveAll();
  void ApplyToScene();
  virtual void SerializeContainers(Archive& ar, bool clearFirst);

  // The scene whose elements decide which containers are in use; cleared by every serialize and apply.
  void SetSceneRecord(IPropertyScene* scene) { m_scene = scene; }

  CGUIDToContainerMap containers;

private:
  std::set<std::string> InUse(std::vector<CPrimitive*>* elements) const;
  IPropertyScene* m_scene = nullptr;
};

}  // namespace kesto
