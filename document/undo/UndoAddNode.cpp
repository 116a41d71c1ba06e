/*
 * Takes the created node out of the scene and puts it back under the parent the node itself names
 * at redo time, so the event stores no parent.
 */
#include "document/undo/UndoAddNode.h"

#include "document/undo/UndoNodeOps.h"
#include "scene/Node.h"

namespace kesto {

CUndoAddNode::CUndoAddNode(CNode* node) : m_name(undo::NameOf(node)) {
  SetKind(kKindAddNode);
  SetNode(node);
  Describe();
}

void CUndoAddNode::Describe() { SetText("Created " + m_name); }

bool CUndoAddNode::Undo() { return undo::TakeNodeOut(GetNode()); }

bool CUndoAddNode::Redo() {
  CNode* node = GetNode();
  return undo::PutNodeBack(node, node ? node->GetParent() : nullptr);
}

}  // namespace kesto
