/*
 * Carries out the property messages that reach the canvas's receiver.
 * InstallCustomPropertyMessages sets one handler per message number, and each leads to
 * HandleCustomPropertyMessage, which turns the two parameters back into typed pointers and calls
 * the registry, a value set or the property manager. Results go into records the sender owns, so
 * those must stay alive until the message is answered. For the container messages the return value
 * tells that a manager was there, not that the operation succeeded.
 */
#include "app/ui/ProgramCustomPropertyMessages.h"

#include <memory>
#include <vector>

#include "app/ui/SceneObjectServices.h"
#include "automation/CustProps.h"
#include "automation/CustomProperties.h"
#include "automation/NamespaceMap.h"
#include "canvas/MfcglView.h"
#include "platform/Archive.h"
#include "platform/MessageHub.h"
#include "scene/PropertyBags.h"
#include "scripting/PropertyManager.h"

namespace kesto {

namespace {

using namespace custom_messages;

CPropertyManager* PropertyManager() {
  auto* hooks = dynamic_cast<ProgramApplicationHooks*>(GetApplicationHooks());
  return hooks != nullptr ? &hooks->Manager() : nullptr;
}

// Nothing checks the type: the message number alone says what the pointer is, so sender and case
// must agree. A zero parameter becomes a null pointer.
template <class T>
T* As(WPARAM value) {
  return reinterpret_cast<T*>(value);
}

LRESULT AddNamespaces(int32_t type, CMyMapStringToOb* map) {
  const CCustomProperties* registry = GetCustomProperties();
  if (registry == nullptr) return 0;
  // Only the namespaces not yet in the map are added; the ones there keep their values.
  if (map != nullptr) {
    CMyMapStringToOb added;
    registry->PopulateNamespaces(type, added);
    // For type -1 the first call has already fetched these namespaces.
    if (type != -1) registry->PopulateNamespaces(-1, added);
    for (auto& [name, set] : added.sets)
      if (map->Find(name) == nullptr) map->Set(name, std::move(set));
  }
  return 1;
}

// The length text of 1237: decimal digits only, and no more than the block holds.
bool BlockLength(const std::string& text, size_t size, size_t& length) {
  // Nineteen digits stay below the limit of a 64-bit size_t, so the sum below cannot overflow. The
  // text "120" builds up as 1, 12, 120 and passes only for a block of at least 120 bytes.
  if (text.empty() || text.size() > 19) return false;
  length = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    length = length * 10 + size_t(c - '0');
  }
  return length <= size;
}

LRESULT ReadContainerBlock(CPropertyManager* manager, MemoryBlock* block, std::string* text) {
  if (block == nullptr || text == nullptr) return manager ? 1 : 0;
  size_t length = 0;
  std::unique_ptr<CPropertyContainer> container;
  try {
    // A block without data counts as size 0, whatever its size field says, so only a length of
    // zero passes for it.
    if (!BlockLength(*text, block->data ? block->size : 0, length)) {
      throw ArchiveException(ArchiveException::badFormat,
                             "The property block's length \"" + *text + "\" does not fit the block it came with");
    }
    MemoryStream stream(std::vector<uint8_t>(block->data, block->data + length));
    Archive ar(stream, Archive::load);
    container = std::make_unique<CPropertyContainer>();
    container->Serialize(ar);
  } catch (const std::exception& error) {
    // A wrong length and a failed read both end here. The answer is still 1 with a manager, so the
    // sender learns of the failure from the error and the emptied text.
    block->error = error.what();
    text->clear();
    return manager ? 1 : 0;
  }
  // The text still holds the length here; clearing it first keeps a sender from taking that for a
  // GUID when there is no manager.
  text->clear();
  if (manager != nullptr) *text = manager->containers.AddContainer(std::move(container));
  return manager ? 1 : 0;
}

}  // namespace

LRESULT HandleCustomPropertyMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  CPropertyManager* manager = PropertyManager();
  const LRESULT withManager = manager != nullptr ? 1 : 0;
  auto guidOf = [wParam]() -> std::string { return wParam ? *As<const std::string>(wParam) : std::string(); };
  switch (message) {
    case kDeleteNamespaces:
      if (GetCustomProperties() == nullptr) return 0;
      if (auto* map = As<CMyMapStringToOb>(wParam)) DeleteValueSets(*map);
      return 1;
    case kAddNamespaces:
      return AddNamespaces(int32_t(wParam), As<CMyMapStringToOb>(WPARAM(lParam)));
    case kGetProperty:
    case kSetProperty: {
      auto* set = As<CCustProps>(wParam);
      auto* request = As<PropertyRequest>(WPARAM(lParam));
      // The answer is 0 on success too; the outcome is in the request's result, which stays
      // untouched when a pointer is missing.
      if (set == nullptr || request == nullptr || request->value == nullptr) return 0;
      request->result = message == kGetProperty ? set->GetPropertyValue(request->name, *request->value)
                                                : set->SetPropertyValue(request->name, *request->value);
      return 0;
    }
    case kCreateContainer: {
      if (manager == nullptr) return 0;
      const std::string guid = manager->CreateContainerForType(int32_t(wParam));
      if (auto* result = As<std::string>(WPARAM(lParam))) *result = guid;
      return 1;
    }
    case kFindContainer:
      // Without a manager the sender's pointer is still set to null. A container found stays owned
      // by the manager.
      if (auto** out = As<CPropertyContainer*>(WPARAM(lParam)))
        *out = manager != nullptr ? manager->containers.FindContainer(guidOf()) : nullptr;
      return withManager;
    case kRemoveContainer:
      if (manager != nullptr) manager->containers.RemoveContainer(guidOf());
      return withManager;
    case kSerializeContainer: {
      auto* ar = As<Archive>(WPARAM(lParam));
      CPropertyContainer* container = manager != nullptr ? manager->containers.FindContainer(guidOf()) : nullptr;
      if (container != nullptr && ar != nullptr) SerializePropertyBags(*container->namespaces, *ar, container->name);
      return withManager;
    }
    case kCloneContainer: {
      auto* result = As<std::string>(WPARAM(lParam));
      // Without a place for the new GUID no clone is made, as the sender could not name it.
      if (manager == nullptr || result == nullptr) return withManager;
      try {
        *result = manager->CloneContainer(guidOf());
      } catch (const ArchiveException&) {
        result->clear();
      }
      return 1;
    }
    case kReadContainer: {
      auto* ar = As<Archive>(wParam);
      auto* result = As<std::string>(WPARAM(lParam));
      if (ar == nullptr) return withManager;
      auto container = std::make_unique<CPropertyContainer>();
      // The read comes before the manager test so that the archive moves past the container either
      // way. Unlike the memory-block message, an exception from it is not caught here.
      container->Serialize(*ar);
      if (manager == nullptr) return 0;  // read, then dropped
      const std::string guid = manager->containers.AddContainer(std::move(container));
      if (result != nullptr) *result = guid;
      return 1;
    }
    case kReadContainerBlock:
      return ReadContainerBlock(manager, As<MemoryBlock>(wParam), As<std::string>(WPARAM(lParam)));
    default:
      return 0;
  }
}

void InstallCustomPropertyMessages(CMfcglView& view) {
  MessageHub* hub = GetMessageHub();
  if (hub == nullptr || view.Receiver() == 0) return;
  for (UINT message : {kDeleteNamespaces, kAddNamespaces, kGetProperty, kSetProperty, kCreateContainer,
                       kFindContainer, kRemoveContainer, kSerializeContainer, kCloneContainer, kReadContainer,
                       kReadContainerBlock}) {
    hub->SetHandler(view.Receiver(), message,
                    [](Message& m) { return HandleCustomPropertyMessage(m.message, m.wParam, m.lParam); });
  }
}

}  // namespace kesto
