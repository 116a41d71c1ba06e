/*
 * Snapshots a node's parameter values at one frame before and after an edit, and works out which
 * keys the edit added. The constructor must therefore run before the edit and Do after it. Undo
 * writes the old values back and then deletes the added keys; Redo writes the new values.
 */
#include "document/undo/UndoModKF.h"

#include <algorithm>
#include <cstring>

#include "document/TimelineDoc.h"
#include "document/undo/UndoKeyOps.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"

namespace kesto {

namespace {

// The limits are tested in ascending order, three ids to a group: id 4 fails the first test,
// passes the second and gives " Rotation".
std::string ParamLabel(int32_t id) {
  if (id <= 2) return " Position";
  if (id <= 5) return " Rotation";
  if (id <= 8) return " Scale";
  if (id <= 11) return " Center";
  if (id == RGBADiffuse) return " Color";
  if (id == Shine) return " Shininess";
  return std::string(" ") + AnimParamName(id);
}

std::string Modified(const CNode* node) { return "Modified " + (node ? node->GetName() : std::string()); }

}  // namespace

CUndoModKF::CUndoModKF(CNode* node, int32_t frame) : m_frame(frame) {
  SetKind(kKindModKF);
  SetNode(node);
  m_before = undo::CopyFrameValues(node, frame);
  SetText(Modified(node) + " frame " + std::to_string(frame));
  m_beforeKeys = undo::KeyedParams(node, frame);
}

bool CUndoModKF::Do() {
  CNode* node = GetNode();
  if (!node) return false;
  m_after = undo::CopyFrameValues(node, m_frame);
  Describe();
  // With a snapshot missing there is nothing to compare, so the event is kept, with no list of
  // added keys.
  if (!m_before || !m_after) return true;
  if (std::memcmp(&*m_before, &*m_after, sizeof(FrameValues)) == 0) return false;
  m_afterKeys = undo::KeyedParams(node, m_frame);
  m_addedKeys.clear();
  // Keys before {0, 1} and after {0, 1, 4} leave {4} as the added one.
  for (int32_t id : m_afterKeys)
    if (std::find(m_beforeKeys.begin(), m_beforeKeys.end(), id) == m_beforeKeys.end()) m_addedKeys.push_back(id);
  return true;
}

void CUndoModKF::Describe() {
  CNode* node = GetNode();
  if (!node || !m_before || !m_after) return;
  std::string text = Modified(node);
  bool labelled = false;
  for (int32_t id = 0; id < kAnimParamCount; ++id) {
    if ((*m_before)[id] == (*m_after)[id]) continue;
    const std::string label = ParamLabel(id);
    // Parameters of one group share a label, which is written once: changes of ids 0 and 1 on node
    // Box at frame 10 give "Modified Box Position at frame 10".
    if (text.find(label) != std::string::npos) continue;
    text += label;
    labelled = true;
  }
  if (labelled) text += " at";
  SetText(text + " frame " + std::to_string(m_frame));
}

bool CUndoModKF::ApplyBefore() { return m_before && ApplyFrameValues(GetNode(), &*m_before, m_frame); }

bool CUndoModKF::ApplyAfter() { return m_after && ApplyFrameValues(GetNode(), &*m_after, m_frame); }

bool CUndoModKF::DeleteAddedKeys() {
  CNode* node = GetNode();
  if (!CTimelineDoc::GetActiveSceneDoc() || !node || !node->GetActiveAnimation()) return false;
  for (int32_t id : m_addedKeys) node->DeleteKey(id, m_frame);
  return true;
}

bool CUndoModKF::Undo() {
  if (!ApplyBefore()) return false;
  const bool deleted = DeleteAddedKeys();
  GetNode()->RebuildMotionPath();
  return deleted;
}

bool CUndoModKF::Redo() {
  if (!m_after) return false;
  const bool applied = ApplyAfter();
  if (CNode* node = GetNode()) node->RebuildMotionPath();
  return applied;
}

}  // namespace kesto
