#pragma once
// A host-based device's records of the rendering contexts it works with, one per context handle.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "render_device/ContextData.h"
#include "render_device/LockableObject.h"

class CGL;

class CContextMap {
public:
  explicit CContextMap(CGL* device = nullptr) : m_device(device) {}
  ~CContextMap() { clear(); }
  CContextMap(const CContextMap&) = delete;
  CContextMap& operator=(const CContextMap&) = delete;

  CGL* GL() const { return m_device; }
  void GL(CGL* device) { m_device = device; }

  // The record of the handle, created on first request; null for a null handle.
  CContextData* ContextData(void* context);
  void FreeContext(void* context);
  // Deletes every record without the lock; only while the device is being destroyed.
  void clear();
  size_t size() const { return m_records.size(); }

  // Raised whenever a record of any map is deleted, so per-thread cached records can tell they are stale.
  static uint64_t Generation() { return s_generation.load(std::memory_order_acquire); }

private:
  std::map<uintptr_t, std::unique_ptr<CContextData>> m_records;
  CCriticalSection m_lock;
  CGL* m_device;
  static inline std::atomic<uint64_t> s_generation{1};
};
