/*
 * Every non-null entry takes one reference when listed and gives it back in Clear; null entries
 * are kept without one.
 */
#include "document/undo/HeldNodes.h"

#include "scene/Node.h"

namespace kesto {

void CHeldNodes::Append(CNode* node) {
  if (node) node->AddRef();
  m_nodes.push_back(node);
}

void CHeldNodes::Prepend(CNode* node) {
  if (node) node->AddRef();
  m_nodes.push_front(node);
}

void CHeldNodes::Clear() {
  CNodeList nodes;
  // The member is emptied before any release, so it never lists a node that is being let go.
  nodes.swap(m_nodes);
  for (CNode* node : nodes) CNode::Release(node);
}

}  // namespace kesto
