#pragma once
// What follows one rendering context rather than a device or a thread: its multipass list and
// Begin/End flag, its extension cache, and for board contexts its locks, software matrix stacks,
// deferred texture deletions and texture-error flag.

#include <list>
#include <memory>

#include "render_device/GLCmdList.h"
#include "render_device/GLExtensionMap.h"
#include "render_device/LocalMatrix.h"
#include "render_device/LockableObject.h"

class CGL;
class CContextMap;

class CContextData {
public:
  CContextData(void* context, CContextMap* map);
  ~CContextData();
  CContextData(const CContextData&) = delete;
  CContextData& operator=(const CContextData&) = delete;

  CGL* GL() const;
  void* Context() const { return context; }
  CContextMap* Map() const { return map; }

  bool LockContext() { return contextLock.Lock() == lock_acquired; }
  bool UnlockContext() { return contextLock.Unlock() == lock_released; }
  bool LockList() { return listLock.Lock() == lock_acquired; }
  bool UnlockList() { return listLock.Unlock() == lock_released; }

  CLocalMatrix* LocalMatrix();
  std::list<unsigned>* TexDelList();
  CGLExtensionMap* ExtensionMap();

  // The attached multipass list is owned here; replacing it through this setter does not free the old
  // one (the multipass switch deletes it itself).
  CGLCmdList* CommandList() const { return commandList; }
  void CommandList(CGLCmdList* list) { commandList = list; }

  void* const context;
  bool deferDeletes = false;
  bool textureError = false;
  CCriticalSection contextLock;
  CMutex listLock;
  bool inBegin = false;
  CContextMap* const map;

private:
  CGLCmdList* commandList = nullptr;
  std::unique_ptr<CLocalMatrix> localMatrix;
  std::unique_ptr<std::list<unsigned>> texDelList;
  std::unique_ptr<CGLExtensionMap> extensionMap;
};
