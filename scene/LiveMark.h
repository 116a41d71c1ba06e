#pragma once
// The mark an automation object holds in place of a bare pointer to a node or an element: the target
// clears it as it goes, so an object that outlives its target finds the mark empty instead of touching
// freed memory. The mark's lock keeps a reader's look at the target and the clearing apart.

#include <memory>
#include <mutex>

namespace kesto {

class CLiveMark {
public:
  explicit CLiveMark(void* target) : m_target(target) {}
  CLiveMark(const CLiveMark&) = delete;
  CLiveMark& operator=(const CLiveMark&) = delete;

  void Clear() {
    std::lock_guard lock(m_lock);
    m_target = nullptr;
  }
  // Clearing by a holder of Lock().
  void ClearLocked() { m_target = nullptr; }
  bool IsLive() const {
    std::lock_guard lock(m_lock);
    return m_target != nullptr;
  }
  // Held while a reader takes what it needs of the target (a reference, a look-up).
  std::mutex& Lock() const { return m_lock; }
  // The target, or null once it has gone; read under Lock().
  void* TargetLocked() const { return m_target; }

private:
  mutable std::mutex m_lock;
  void* m_target;
};

using LiveMarkPtr = std::shared_ptr<CLiveMark>;

}  // namespace kesto
