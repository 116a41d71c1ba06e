/*
 * Moves property containers between an archive and the application's property manager on behalf of
 * element records. Writing finds a container by its guid; both readers fill a new container from
 * the archive, hand its ownership to the manager and return the string the manager gives for it.
 * The manager is looked up on every call and is not kept.
 */
#include "scripting/ElementRecordProperties.h"

#include "automation/NamespaceMap.h"
#include "platform/Archive.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"
#include "scripting/ElementPropertyStore.h"
#include "scripting/PropertyManager.h"

namespace kesto {

CPropertyManager* CElementRecordProperties::Manager() {
  IApplicationHooks* app = GetApplicationHooks();
  // A property store of another class counts as no store.
  auto* store = app ? dynamic_cast<CElementPropertyStore*>(app->GetPropertyStore()) : nullptr;
  return store ? &store->Manager() : nullptr;
}

bool CElementRecordProperties::InDocument(const Archive& ar) const {
  // Files and the document's toggle file are documents; memory blocks are copy-and-paste data.
  return dynamic_cast<const MemoryStream*>(&const_cast<Archive&>(ar).GetStream()) == nullptr;
}

bool CElementRecordProperties::HasContainer(const std::string& guid) const {
  CPropertyManager* manager = Manager();
  return manager && manager->containers.FindContainer(guid) != nullptr;
}

void CElementRecordProperties::WriteContainer(Archive& ar, const std::string& guid) {
  CPropertyManager* manager = Manager();
  CPropertyContainer* container = manager ? manager->containers.FindContainer(guid) : nullptr;
  // Writing nothing would leave a gap where the reader expects a container, so the write is broken
  // off.
  if (!container) throw ArchiveException(ArchiveException::generic, "property container " + guid + " is gone");
  container->Serialize(ar);
}

std::string CElementRecordProperties::ReadContainer(Archive& ar, CPrimitive* element) {
  auto container = std::make_unique<CPropertyContainer>();
  // Read before the manager is looked for: even when the container is then dropped and an empty
  // string returned, the archive stands behind its data.
  container->Serialize(ar);
  (void)element;
  CPropertyManager* manager = Manager();
  if (!manager) return {};
  return manager->containers.AddContainer(std::move(container));
}

std::string CElementRecordProperties::ReadPropertyBagMap(Archive& ar, CPrimitive* element) {
  auto container = std::make_unique<CPropertyContainer>();
  // The type id is in place before the entries are read; without an element the container keeps
  // the one it was made with.
  if (element) container->typeId = element->GetTypeId();
  if (container->namespaces) container->namespaces->typeId = container->typeId;
  SerializeNamespaceMap(*container->namespaces, ar, element ? element->name : std::string());
  CPropertyManager* manager = Manager();
  if (!manager) return {};
  return manager->containers.AddContainer(std::move(container));
}

}  // namespace kesto
