#pragma once
// A frame-keyed queue of nodes with its own lock: the render pass fills it, the play engine drains it.
// Entries hold no reference on their node.

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace kesto {

class CNode;

class CTriggerMap {
public:
  using Entries = std::multimap<int32_t, CNode*>;

  virtual ~CTriggerMap() = default;

  bool Insert(int32_t frame, CNode* node);
  // Erases every entry of the node.
  void EraseNode(const CNode* node);
  void Clear();
  size_t Size() const;
  // The entries at frame, in insertion order.
  std::vector<CNode*> At(int32_t frame) const;
  void EraseFrame(int32_t frame);
  std::vector<std::pair<int32_t, CNode*>> Snapshot() const;

  std::recursive_mutex& Lock() const { return m_lock; }

private:
  Entries m_entries;
  mutable std::recursive_mutex m_lock;
};

}  // namespace kesto
