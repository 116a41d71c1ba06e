/*
 * Queues node pointers under frame numbers, with each operation holding the map's lock. At and
 * Snapshot return copies, so callers can walk them while other threads change the queue.
 */
#include "scene/TriggerMap.h"

namespace kesto {

bool CTriggerMap::Insert(int32_t frame, CNode* node) {
  std::lock_guard lock(m_lock);
  m_entries.emplace(frame, node);
  return true;
}

void CTriggerMap::EraseNode(const CNode* node) {
  std::lock_guard lock(m_lock);
  // erase returns the entry after the removed one, so the loop never steps from an invalidated
  // iterator.
  for (auto it = m_entries.begin(); it != m_entries.end();) it = it->second == node ? m_entries.erase(it) : std::next(it);
}

void CTriggerMap::Clear() {
  std::lock_guard lock(m_lock);
  m_entries.clear();
}

size_t CTriggerMap::Size() const {
  std::lock_guard lock(m_lock);
  return m_entries.size();
}

std::vector<CNode*> CTriggerMap::At(int32_t frame) const {
  std::lock_guard lock(m_lock);
  std::vector<CNode*> out;
  auto [first, last] = m_entries.equal_range(frame);
  for (auto it = first; it != last; ++it) out.push_back(it->second);
  return out;
}

void CTriggerMap::EraseFrame(int32_t frame) {
  std::lock_guard lock(m_lock);
  m_entries.erase(frame);
}

std::vector<std::pair<int32_t, CNode*>> CTriggerMap::Snapshot() const {
  std::lock_guard lock(m_lock);
  return {m_entries.begin(), m_entries.end()};
}

}  // namespace kesto
