#include "document/undo/UndoDelKF.h"

#include "document/TimelineDoc.h"
#include "document/undo/UndoKeyOps.h"
#include "scene/Node.h"

namespace kesto {

CUndoDelKF::CUndoDelKF(CNode* node, int32_t frame) : m_frame(frame) {
  SetKind(kKindDelKF);
  SetNode(node);
  Describe();
}

void CUndoDelKF::Describe() {
  const CNode* node = GetNode();
  SetText("Delete Keyframes for '" + (node ? node->GetName() : std::string()) + "' at Frame " +
          std::to_string(m_frame));
}

bool CUndoDelKF::Undo() {
  CNode* node = GetNode();
  if (!CTimelineDoc::GetActiveSceneDoc() || !node) return false;
  bool position = false;
  for (const auto& [id, value] : m_keys) {
    if (!node->GetActiveAnimation()) break;
    node->SetKey(id, m_frame, value, -1, true);
    undo::NotifyParam(node, id);
    position |= undo::IsPositionParam(id);
  }
  if (position) node->RebuildMotionPath();
  return true;
}

bool CUndoDelKF::Redo() {
  CNode* node = GetNode();
  if (!CTimelineDoc::GetActiveSceneDoc() || !node) return false;
  bool position = false;
  for (const auto& [id, value] : m_keys) {
    node->DeleteKey(id, m_frame);
    undo::NotifyParam(node, id);
    position |= undo::IsPositionParam(id);
  }
  if (position) node->RebuildMotionPath();
  return true;
}

}  // namespace kesto
