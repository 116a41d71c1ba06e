/*
 * Turns a stored type id into a new element through a fixed table of creator functions.
 * RegisterElementCreator fills a slot, CreateElement calls it, and CreateStoredElement turns a
 * null result into an archive exception. Creators must be registered before records are read,
 * since an empty slot yields nullptr; the group is built directly and its id cannot be registered.
 */
#include "scene/ElementFactory.h"

#include <array>
#include <atomic>
#include <string>

#include "platform/Archive.h"
#include "scene/Primitive.h"

namespace kesto {

namespace {

constexpr int32_t kTypeIdLimit = 30;

// A function-local static is built on first use, so registration also works from other files'
// static initialisers.
std::array<std::atomic<ElementCreator>, kTypeIdLimit>& Creators() {
  static std::array<std::atomic<ElementCreator>, kTypeIdLimit> creators{};
  return creators;
}

bool NamesElement(int32_t typeId) { return typeId >= 0 && typeId < kTypeIdLimit && typeId != 21 && typeId != 25; }

}  // namespace

bool RegisterElementCreator(int32_t typeId, ElementCreator creator) {
  if (!NamesElement(typeId) || typeId == TypeGroup) return false;
  Creators()[size_t(typeId)].store(creator);
  return true;
}

CPrimitive* CreateElement(int32_t typeId) {
  if (!NamesElement(typeId)) return nullptr;
  if (typeId == TypeGroup) return new CPrimitive(false);
  ElementCreator make = Creators()[size_t(typeId)].load();
  return make ? make() : nullptr;
}

CPrimitive* CreateStoredElement(int32_t typeId) {
  CPrimitive* element = CreateElement(typeId);
  if (!element)
    throw ArchiveException(ArchiveException::badIndex, "unknown element type id " + std::to_string(typeId));
  return element;
}

}  // namespace kesto
