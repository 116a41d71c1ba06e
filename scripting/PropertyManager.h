#pragma once
// Property containers: the namespaces of one element, kept by the element's property GUID in the
// property manager of its scene, and their stored records.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "automation/NamespaceMap.h"
#include "platform/Archive.h"
#include "platform/Dispatch.h"

namespace kesto {

// The GUID of the property section behind a message file's document record.
inline constexpr const char* kPropertySectionGuid = "{8EED37CC-ECFF-4160-BA1B-EDD312DB33D2}";

class CPrimitive;
class IPropertyScene;

// Also an automation object that publishes no members of its own. Its manager owns it: the
// reference count is never the owner, so it is handed to no caller that would outlive it.
class CPropertyContainer : public ArchiveObject, public DispatchObject {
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
  // Made for a type and given that type's namespaces (and those of all types) from the registry.
  bool filled = false;

protected:
  const DispatchTable& Table() const override;
};

// The play thread looks containers up while the user-interface thread adds, removes and reads them:
// the map sits behind a reader/writer lock. A container itself is edited on the user-interface thread.
class CGUIDToContainerMap {
public:
  std::string AddContainer(std::unique_ptr<CPropertyContainer> container);
  CPropertyContainer* FindContainer(const std::string& guid) const;
  void RemoveContainer(const std::string& guid);
  void RemoveAll();
  // A read takes every container first and adds them in one step: a failed read adds nothing.
  void Serialize(Archive& ar);
  size_t Count() const;
  void ForEach(const std::function<void(const std::string& guid, CPropertyContainer& container)>& visit);

private:
  mutable std::shared_mutex m_lock;
  std::map<std::string, std::unique_ptr<CPropertyContainer>> m_containers;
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
  // The property section of a message file. Loading reads nothing when the manager holds a container
  // already or the file has no section (false); archive errors reach the caller. Saving appends the
  // containers the scene uses; false when the section could not be written (the file is as before).
  bool LoadFromFile(const std::string& path);
  bool SaveToFile(const std::string& path);

  // The scene whose elements decide which containers are in use; cleared by every serialize and apply.
  void SetSceneRecord(IPropertyScene* scene) { m_scene = scene; }

  CGUIDToContainerMap containers;

private:
  std::set<std::string> InUse(std::vector<CPrimitive*>* elements) const;
  IPropertyScene* m_scene = nullptr;
};

}  // namespace kesto
