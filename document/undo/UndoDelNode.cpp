#include "document/undo/UndoDelNode.h"

#include "document/undo/UndoNodeOps.h"
#include "scene/Node.h"

namespace kesto {

CUndoDelNode::CUndoDelNode(CNode* node) {
  SetKind(kKindDelNode);
  SetNode(node);
  if (node) {
    m_parent = node->GetParent();
    if (m_parent) m_parent->AddRef();
    for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child))
      m_children.Append(child);
  }
  Describe();
}

CUndoDelNode::~CUndoDelNode() {
  m_children.Clear();
  CNode::Release(m_parent);
}

void CUndoDelNode::Describe() { SetText(std::string("Deleted ") + undo::NameOf(GetNode())); }

bool CUndoDelNode::Undo() { return undo::PutNodeBack(GetNode(), m_parent); }

bool CUndoDelNode::Redo() { return undo::TakeNodeOut(GetNode()); }

bool CUndoDelNode::Matches(int32_t mask) const {
  return MatchesNodesRule(GetNode(), &m_children.List(), mask);
}

}  // namespace kesto
