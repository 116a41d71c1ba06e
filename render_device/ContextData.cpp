/*
 * Builds a context's matrix stacks, deletion list and extension cache on first request and frees
 * them with the record.
 */
#include "render_device/ContextData.h"

#include <new>

#include "render_device/ContextMap.h"

CContextData::CContextData(void* context, CContextMap* map) : context(context), map(map) {}

CContextData::~CContextData() {
  localMatrix.reset();
  texDelList.reset();
  // Whoever frees the attached list earlier must also replace this pointer, or it is deleted
  // twice.
  delete commandList;
  commandList = nullptr;
  extensionMap.reset();
}

CGL* CContextData::GL() const { return map ? map->GL() : nullptr; }

CLocalMatrix* CContextData::LocalMatrix() {
  // A failed allocation gives null instead of throwing, here and in the two getters below; the
  // next request tries again.
  if (!localMatrix) localMatrix.reset(new (std::nothrow) CLocalMatrix());
  return localMatrix.get();
}

std::list<unsigned>* CContextData::TexDelList() {
  if (!texDelList) texDelList.reset(new (std::nothrow) std::list<unsigned>());
  return texDelList.get();
}

CGLExtensionMap* CContextData::ExtensionMap() {
  if (!extensionMap) extensionMap.reset(new (std::nothrow) CGLExtensionMap(this));
  return extensionMap.get();
}
