/*
 * Reverses the keys of every node on a list, the same call serving for undo and redo. Nodes join
 * the list through AddNode, which also renews the text; the constructor's node is not put on it.
 */
#include "document/undo/UndoReverseKF.h"

#include "document/TimelineDoc.h"
#include "document/undo/UndoKeyOps.h"
#include "scene/Node.h"

namespace kesto {

CUndoReverseKF::CUndoReverseKF(CNode* node) {
  SetKind(kKindReverseKF);
  SetNode(node);
  Describe();
}

void CUndoReverseKF::AddNode(CNode* node) {
  m_nodes.Append(node);
  Describe();
}

void CUndoReverseKF::Describe() {
  std::string text = "Reverse Keyframes for ";
  for (const CNode* node : m_nodes) text += " '" + (node ? node->GetName() : std::string()) + "'";
  SetText(text + ".");
}

bool CUndoReverseKF::Reverse() {
  if (!CTimelineDoc::GetActiveSceneDoc()) return false;
  for (CNode* node : m_nodes) {
    if (!node) return false;
    node->ReverseKeyFrames();
    undo::NotifyNode(node, kHintSelectNode);
  }
  return true;
}

}  // namespace kesto
