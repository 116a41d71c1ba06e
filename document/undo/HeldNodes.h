#pragma once
// A node list that holds one reference on every node in it, so that an undo event listing nodes never
// points at a node the scene has let go of.

#include <cstddef>

#include "document/NodeList.h"

namespace kesto {

class CHeldNodes {
public:
  CHeldNodes() = default;
  CHeldNodes(const CHeldNodes&) = delete;
  CHeldNodes& operator=(const CHeldNodes&) = delete;
  ~CHeldNodes() { Clear(); }

  void Append(CNode* node);
  void Prepend(CNode* node);
  void Clear();

  const CNodeList& List() const { return m_nodes; }
  bool Empty() const { return m_nodes.empty(); }
  size_t Size() const { return m_nodes.size(); }
  CNodeList::const_iterator begin() const { return m_nodes.begin(); }
  CNodeList::const_iterator end() const { return m_nodes.end(); }

private:
  CNodeList m_nodes;
};

}  // namespace kesto
