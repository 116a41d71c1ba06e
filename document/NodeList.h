#pragma once
// Several nodes in order. Holds no references: whoever needs a node kept alive takes its reference.

#include <list>

namespace kesto {

class CNode;

class CNodeList : public std::list<CNode*> {
public:
  virtual ~CNodeList() = default;

  // The first element holding the node; when there is none, the end, or a new element appended at the
  // end when insert is true. A null node gives the end.
  iterator Find(CNode* node, bool insert);
  // Removes the first element holding the node; false when the node is null or absent.
  bool Remove(CNode* node);
};

}  // namespace kesto
