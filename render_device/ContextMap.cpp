/*
 * Creates and drops context records, and raises a generation shared by all maps before records go,
 * so that pointers cached by other threads can be recognized as stale.
 */
#include "render_device/ContextMap.h"

#include "render_device/ThreadDeviceState.h"

namespace {

struct Hold {
  explicit Hold(CCriticalSection& lock) : lock(lock) { lock.Lock(); }
  ~Hold() { lock.Unlock(); }
  CCriticalSection& lock;
};

}  // namespace

CContextData* CContextMap::ContextData(void* context) {
  if (!context) return nullptr;
  Hold hold(m_lock);
  // A new handle gets an empty slot, filled on the next line; the record's address then stays the
  // same while other records come and go.
  auto& record = m_records[reinterpret_cast<uintptr_t>(context)];
  if (!record) record = std::make_unique<CContextData>(context, this);
  return record.get();
}

void CContextMap::FreeContext(void* context) {
  if (!context) return;
  Hold hold(m_lock);
  auto found = m_records.find(reinterpret_cast<uintptr_t>(context));
  if (found == m_records.end()) return;
  s_generation.fetch_add(1, std::memory_order_acq_rel);
  m_records.erase(found);
  // Only the calling thread's state can be reset from here; other threads have to notice the
  // generation.
  if (kesto::render::CurrentThreadState().hostMap == this) kesto::render::ForgetThreadContext();
}

void CContextMap::clear() {
  s_generation.fetch_add(1, std::memory_order_acq_rel);
  m_records.clear();
  if (kesto::render::CurrentThreadState().hostMap == this) kesto::render::ForgetThreadContext();
}
