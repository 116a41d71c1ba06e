/*
 * Keeps property containers by GUID and moves them between memory, archives and message files.
 * Elements refer to a container by its GUID, which the map assigns when the container is added or
 * restores when it is read. For a save the manager first asks the scene which GUIDs are in use,
 * marks the containers to match, and lets the map write the marked ones. The map's lock protects
 * its entries, not the contents of a container.
 */
#include "scripting/PropertyManager.h"

#include <algorithm>

#include "document/SerializedSection.h"
#include "platform/Guid.h"
#include "scene/Node.h"
#include "scene/SceneServices.h"
#include "scene/Primitive.h"
#include "automation/CustomProperties.h"

namespace kesto {

// ---- containers ----

const ArchiveClass CPropertyContainer::kClass{"CPropertyContainer", 1, [] { return new CPropertyContainer; }};

const DispatchTable& CPropertyContainer::Table() const {
  static const DispatchTable table = MemberList<CPropertyContainer>().Build();
  return table;
}

CPropertyContainer::CPropertyContainer() : namespaces(std::make_unique<CMyMapStringToOb>()) {}

CPropertyContainer::CPropertyContainer(CPrimitive* element, std::unique_ptr<CMyMapStringToOb> map)
    : namespaces(std::move(map)) {
  if (element) {
    typeId = element->GetType();  // a custom element answers its registered type number
    if (element->GetNode()) name = element->GetNode()->GetName();
  }
  if (!namespaces) namespaces = std::make_unique<CMyMapStringToOb>();
  // Without an element typeId is still -1 and the registry is left alone. Otherwise the type's own
  // definitions go in first, then those kept under -1 for all types.
  if (typeId >= 0)
    if (const CCustomProperties* registry = GetCustomProperties()) {
      registry->PopulateNamespaces(typeId, *namespaces);
      registry->PopulateNamespaces(-1, *namespaces);
    }
}

void CPropertyContainer::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    // Nothing is written in this case, not even the version. The map therefore leaves such a
    // container out of its count, and CloneContainer switches the flag on first.
    if (!serialize || !namespaces) return;
    ar << LONG(1) << name << LONG(typeId);
    SerializeNamespaceMap(*namespaces, ar, name);
    return;
  }
  LONG version = 0, type = -1;
  ar >> version;
  if (version != 1)
    throw ArchiveException(ArchiveException::badSchema, "property container version " + std::to_string(version));
  ar >> name >> type;
  typeId = type;
  if (!namespaces) namespaces = std::make_unique<CMyMapStringToOb>();
  namespaces->typeId = typeId;
  SerializeNamespaceMap(*namespaces, ar, name);
}

std::string CGUIDToContainerMap::AddContainer(std::unique_ptr<CPropertyContainer> container) {
  if (!container) return {};
  std::string guid = NewGuidText();
  // Set before the container enters the map, so a thread that finds it there sees the GUID in
  // place.
  container->guid = guid;
  std::unique_lock lock(m_lock);
  m_containers[guid] = std::move(container);
  return guid;
}

// The lock ends with the look-up, while the pointer goes on: it is good only until the container
// is removed or replaced.
CPropertyContainer* CGUIDToContainerMap::FindContainer(const std::string& guid) const {
  std::shared_lock lock(m_lock);
  auto it = m_containers.find(guid);
  return it == m_containers.end() ? nullptr : it->second.get();
}

void CGUIDToContainerMap::RemoveContainer(const std::string& guid) {
  std::unique_ptr<CPropertyContainer> removed;  // destroyed outside the lock
  std::unique_lock lock(m_lock);
  auto it = m_containers.find(guid);
  if (it == m_containers.end()) return;
  removed = std::move(it->second);
  m_containers.erase(it);
}

void CGUIDToContainerMap::RemoveAll() {
  // Declared ahead of the lock and so destroyed after it: the lock is released first, then the
  // containers are deleted.
  std::map<std::string, std::unique_ptr<CPropertyContainer>> removed;
  std::unique_lock lock(m_lock);
  removed.swap(m_containers);
}

size_t CGUIDToContainerMap::Count() const {
  std::shared_lock lock(m_lock);
  return m_containers.size();
}

// The visitor runs under the shared lock. It may change a container, but must not add or remove
// one: that needs the exclusive lock, and the thread would wait for itself.
void CGUIDToContainerMap::ForEach(
    const std::function<void(const std::string& guid, CPropertyContainer& container)>& visit) {
  std::shared_lock lock(m_lock);
  for (auto& [guid, c] : m_containers) visit(guid, *c);
}

void CGUIDToContainerMap::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    std::shared_lock lock(m_lock);
    DWORD count = 0;
    // This test must match the one that skips containers in the loop below, since a load reads as
    // many records as the count says. With three containers and one switched off, 2 is written and
    // two pairs of GUID and object follow.
    for (const auto& [guid, c] : m_containers) count += c->serialize && c->namespaces ? 1 : 0;
    ar.WriteCount(count);
    for (const auto& [guid, c] : m_containers) {
      const int count = c->namespaces ? int(c->namespaces->sets.size()) : 0;
      SceneLog("Primitive Load", "%s properties for \"%s\" %s (%d namespaces)",
               c->serialize && c->namespaces ? "Serializing" : "NOT serializing", c->name.c_str(), guid.c_str(), count);
      if (!c->serialize || !c->namespaces) continue;
      ar << guid;
      ar.WriteObject(c.get());
    }
    return;
  }
  // The archive hands back the same object for a back reference: each container is taken once.
  std::vector<std::pair<std::string, std::unique_ptr<CPropertyContainer>>> read;
  const DWORD count = ar.ReadCount(2);
  for (DWORD i = 0; i < count; ++i) {
    std::string guid;
    SceneLog("Primitive Load", "%s", "");
    ar >> guid;
    auto* c = dynamic_cast<CPropertyContainer*>(ar.ReadObject(&CPropertyContainer::kClass));
    if (!c) continue;
    SceneLog("Primitive Load", "=>Serialized above properties for \"%s\" %s (%d namespaces)", c->name.c_str(),
             guid.c_str(), c->namespaces ? int(c->namespaces->sets.size()) : 0);
    // A second unique_ptr over the same object would delete it twice, so the pointer is compared
    // with the containers read so far and with those already in the map.
    bool held = false;
    for (const auto& [g, mine] : read) held = held || mine.get() == c;
    {
      std::shared_lock lock(m_lock);
      for (const auto& [g, mine] : m_containers) held = held || mine.get() == c;
    }
    if (held) continue;
    c->guid = guid;
    read.emplace_back(guid, std::unique_ptr<CPropertyContainer>(c));
  }
  std::vector<std::unique_ptr<CPropertyContainer>> replaced;  // destroyed outside the lock
  std::unique_lock lock(m_lock);
  for (auto& [guid, c] : read) {
    // A GUID that is already in the map gets the new container. If two records carry the same
    // GUID, the later one stays.
    auto& slot = m_containers[guid];
    if (slot) replaced.push_back(std::move(slot));
    slot = std::move(c);
  }
}

// ---- the manager ----

const ArchiveClass CPropertyManager::kClass{"CPropertyManager", 1, [] { return new CPropertyManager; }};

namespace {
// Runs during static initialisation. Objects in one source are initialised in the order of their
// definitions, so both kClass objects above are ready by now.
const bool kClassesRegistered = [] {
  RegisterArchiveClass(&CPropertyContainer::kClass);
  RegisterArchiveClass(&CPropertyManager::kClass);
  return true;
}();
}  // namespace

std::string CPropertyManager::CreateContainerForElement(CPrimitive* element, std::unique_ptr<CMyMapStringToOb> map) {
  return containers.AddContainer(std::make_unique<CPropertyContainer>(element, std::move(map)));
}

std::string CPropertyManager::CreateContainerForType(int32_t typeId) {
  auto container = std::make_unique<CPropertyContainer>();
  container->typeId = typeId;
  container->namespaces->typeId = typeId;
  if (typeId >= 0)
    if (const CCustomProperties* registry = GetCustomProperties()) {
      registry->PopulateNamespaces(typeId, *container->namespaces);
      registry->PopulateNamespaces(-1, *container->namespaces);
      container->filled = true;
    }
  return containers.AddContainer(std::move(container));
}

std::string CPropertyManager::CloneContainer(const std::string& guid) {
  CPropertyContainer* source = containers.FindContainer(guid);
  if (!source) return {};
  // The copy is made by a round trip: store into memory, rewind, load into a fresh container. It
  // therefore holds just what Serialize writes, and AddContainer gives it its own GUID.
  MemoryStream stream;
  {
    Archive out(stream, Archive::store);
    // With the flag off the source would store nothing and the load below would find no version to
    // read, so it is on for this one store.
    const bool was = source->serialize;
    source->serialize = true;
    source->Serialize(out);
    source->serialize = was;
    out.Flush();
  }
  stream.SeekToBegin();
  auto copy = std::make_unique<CPropertyContainer>();
  Archive in(stream, Archive::load);
  copy->Serialize(in);
  return containers.AddContainer(std::move(copy));
}

void CPropertyManager::RemoveAll() { containers.RemoveAll(); }

std::set<std::string> CPropertyManager::InUse(std::vector<CPrimitive*>* elements) const {
  std::set<std::string> guids;
  // A scene set by SetSceneRecord comes before the open one. With neither the set is empty, and a
  // store then marks each container as unused and writes a count of zero.
  IPropertyScene* scene = m_scene ? m_scene : GetOpenScene();
  if (!scene) return guids;
  scene->ForEachElement([&](CPrimitive* element, CMyMapStringToOb*) {
    if (!element) return;
    // A text window keeps its fields' and embedded pictures' containers under their own GUIDs.
    std::map<std::string, CPrimitive*> held;
    element->RegisterName(&held);
    // Done before the test for an empty name, so containers held by an element without a property
    // GUID of its own still count as in use.
    for (const auto& [guid, owner] : held) guids.insert(guid);
    if (element->name.empty()) return;
    // In priority order, each element once.
    if (elements && std::find(elements->begin(), elements->end(), element) == elements->end()) elements->push_back(element);
    guids.insert(element->name);
  });
  return guids;
}

void CPropertyManager::SerializeContainers(Archive& ar, bool clearFirst) {
  const std::set<std::string> inUse = InUse(nullptr);
  // Needed after success and failure alike. The flags express the choice for one save, so they all
  // go back to true, whatever they were before.
  auto restore = [this] {
    containers.ForEach([](const std::string&, CPropertyContainer& c) { c.serialize = true; });
    m_scene = nullptr;
  };
  try {
    if (ar.IsLoading()) {
      if (clearFirst) RemoveAll();
      LONG version = 0;
      ar >> version;
      if (version != 0 && version != 1)
        throw ArchiveException(ArchiveException::badSchema, "property manager version " + std::to_string(version));
    } else {
      containers.ForEach(
          [&](const std::string& guid, CPropertyContainer& c) { c.serialize = inUse.count(guid) != 0; });
      ar << LONG(1);
    }
    containers.Serialize(ar);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void CPropertyManager::ApplyToScene() {
  // The scene is the caller's for this call only: it is let go on every path.
  if (containers.Count() == 0) {
    m_scene = nullptr;
    return;
  }
  // The elements are collected first and changed afterwards, so ApplyProperties does not run
  // inside the scene's own walk.
  std::vector<CPrimitive*> elements;
  InUse(&elements);
  for (CPrimitive* element : elements) element->ApplyProperties();
  m_scene = nullptr;
}

bool CPropertyManager::LoadFromFile(const std::string& path) {
  if (containers.Count() != 0) return false;
  std::vector<uint8_t> payload;
  if (!ReadSerializedSection(path, kPropertySectionGuid, &payload, std::string())) return false;
  MemoryStream stream(payload);
  Archive ar(stream, Archive::load);
  SerializeContainers(ar, true);
  return true;
}

bool CPropertyManager::SaveToFile(const std::string& path) {
  MemoryStream stream;
  {
    Archive ar(stream, Archive::store);
    // clearFirst matters only when loading, so the manager keeps its containers here. The flush
    // below has to come before Bytes() is read.
    SerializeContainers(ar, true);
    ar.Flush();
  }
  return AppendSerializedSection(path, kPropertySectionGuid, stream.Bytes(), std::string());
}

}  // namespace kesto
