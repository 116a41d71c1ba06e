#pragma once
// An animation's evaluated values: one FrameValues record per frame (frame cache) or two per frame
// (field cache). A cache is built aside and published whole; a published cache is never written again,
// and a reader keeps the snapshot it took alive for as long as it holds it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "scene/KeyFrame.h"

namespace kesto {

struct FrameCache {
  std::vector<FrameValues> rows;
  int32_t Count() const { return int32_t(rows.size()); }
};
using FrameCachePtr = std::shared_ptr<const FrameCache>;

// Where a published cache lives. Publishing swaps the pointer; a reader copies it and keeps that
// snapshot alive. The lock covers only the pointer copy, never an evaluation.
class FrameCacheSlot {
public:
  FrameCachePtr load() const {
    std::lock_guard lock(m_lock);
    return m_cache;
  }
  void store(FrameCachePtr cache) {
    FrameCachePtr old;
    {
      std::lock_guard lock(m_lock);
      old = std::exchange(m_cache, std::move(cache));
    }
    // The old cache goes (when no reader holds it) outside the lock.
  }

private:
  mutable std::mutex m_lock;
  FrameCachePtr m_cache;
};

// The values of one frame or field, with the cache they live in held alive.
class FrameValuesRef {
public:
  FrameValuesRef() = default;
  FrameValuesRef(FrameCachePtr cache, int32_t record) : m_cache(std::move(cache)), m_values(&m_cache->rows[size_t(record)]) {}
  explicit operator bool() const { return m_values != nullptr; }
  const FrameValues* get() const { return m_values; }
  const FrameValues* operator->() const { return m_values; }
  const FrameValues& operator*() const { return *m_values; }
  double operator[](int32_t id) const { return (*m_values)[id]; }

private:
  FrameCachePtr m_cache;
  const FrameValues* m_values = nullptr;
};

}  // namespace kesto
