/*
 * Searches a list of node pointers from the front, comparing addresses, to find, append or remove
 * one; the nodes themselves are never read.
 */
#include "document/NodeList.h"

#include <algorithm>

namespace kesto {

CNodeList::iterator CNodeList::Find(CNode* node, bool insert) {
  if (!node) return end();
  auto it = std::find(begin(), end(), node);
  if (it != end() || !insert) return it;
  return std::list<CNode*>::insert(end(), node);
}

bool CNodeList::Remove(CNode* node) {
  if (!node) return false;
  auto it = std::find(begin(), end(), node);
  if (it == end()) return false;
  erase(it);
  return true;
}

}  // namespace kesto
