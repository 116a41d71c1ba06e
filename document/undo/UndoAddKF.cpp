/*
 * Removes and restores keys at one frame for a range of parameters on all listed nodes. No key
 * values are stored: Undo deletes the keys, and Redo sets each again from the value of the key
 * before it. Do resets the range to parameter 0, so a wider range has to be set after it.
 */
#include "document/undo/UndoAddKF.h"

#include <algorithm>

#include "document/TimelineDoc.h"
#include "document/undo/UndoKeyOps.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"

namespace kesto {

CUndoAddKF::CUndoAddKF(CNode* node, int32_t frame) : m_frame(frame) {
  SetKind(kKindAddKF);
  SetNode(node);
}

void CUndoAddKF::SetParamRange(int32_t first, int32_t last) {
  // Clamps the range to valid parameter ids: a first of -3 becomes 0, and a last beyond the end
  // becomes kAnimParamCount - 1.
  m_first = std::max(first, 0);
  m_last = std::min(last, kAnimParamCount - 1);
  Describe();
}

bool CUndoAddKF::Do() {
  m_first = m_last = 0;
  if (std::find(m_nodes.begin(), m_nodes.end(), GetNode()) == m_nodes.end()) m_nodes.Append(GetNode());
  Describe();
  return true;
}

void CUndoAddKF::Describe() {
  std::string text = "Add Keyframes for ";
  for (const CNode* node : m_nodes) text += " '" + (node ? node->GetName() : std::string()) + "'";
  SetText(text + " at Frame " + std::to_string(m_frame));
}

bool CUndoAddKF::Undo() {
  if (!CTimelineDoc::GetActiveSceneDoc()) return false;
  CNode* last = nullptr;
  for (CNode* node : m_nodes) {
    if (!node) return false;
    for (int32_t id = m_first; id <= m_last; ++id) node->DeleteKey(id, m_frame);
    last = node;
  }
  // Motion paths are rebuilt only after all keys are deleted, and only when the range touches
  // parameters 0 to 2.
  if (RangeHasPosition())
    for (CNode* node : m_nodes) node->RebuildMotionPath();
  undo::NotifyNode(last, kHintSelectNode);
  return true;
}

bool CUndoAddKF::Redo() {
  if (!CTimelineDoc::GetActiveSceneDoc()) return false;
  for (CNode* node : m_nodes) {
    if (!node) return false;
    CNodeAnimation* anim = node->GetActiveAnimation();
    if (!anim) return true;
    const int32_t in = anim->GetInFrame();
    for (int32_t id = m_first; id <= m_last; ++id) {
      // The animation counts frames from its in-frame. With frame 50 and in-frame 20 it is asked
      // about 30; an answer of 10 is read back at frame 30. Without an earlier key the parameter
      // is skipped.
      const int32_t previous = anim->PrevKeyFrame(id, m_frame - in);
      double value = 0;
      if (previous < 0 || !node->GetKeyAt(id, previous + in, &value, nullptr)) continue;
      node->SetKey(id, m_frame, value, -1, true);
      undo::NotifyParam(node, id);
    }
    if (RangeHasPosition()) node->RebuildMotionPath();
  }
  return true;
}

}  // namespace kesto
