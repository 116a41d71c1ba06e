/*
 * Moves the keys of one parameter, or of all parameters, from one frame to another. Undo and Redo
 * run the same Move with the two frames exchanged, so Set has to supply the frames first. The
 * frames held here are timeline frames, while a track counts from the animation's in-frame.
 */
#include "document/undo/UndoMoveKF.h"

#include "document/TimelineDoc.h"
#include "document/undo/UndoKeyOps.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"

namespace kesto {

CUndoMoveKF::CUndoMoveKF(CNode* node) {
  SetKind(kKindMoveKF);
  SetNode(node);
  Describe();
}

void CUndoMoveKF::Set(int32_t fromFrame, int32_t toFrame, int32_t paramId) {
  m_from = fromFrame;
  m_to = toFrame;
  m_param = paramId;
  Describe();
}

void CUndoMoveKF::Describe() {
  const CNode* node = GetNode();
  SetText("Move Keyframe for '" + (node ? node->GetName() : std::string()) + "' from Frame " +
          std::to_string(m_from) + " to Frame " + std::to_string(m_to));
}

bool CUndoMoveKF::Move(int32_t from, int32_t to) {
  CNode* node = GetNode();
  CNodeAnimation* anim = node ? node->GetActiveAnimation() : nullptr;
  if (!anim) return false;
  const int32_t in = anim->GetInFrame();
  // A negative parameter opens the range to all ids; otherwise the loop runs for one id.
  const int32_t first = m_param < 0 ? 0 : m_param;
  const int32_t last = m_param < 0 ? kAnimParamCount - 1 : m_param;
  for (int32_t id = first; id <= last && id < kAnimParamCount; ++id) {
    CKeyTrack* track = anim->GetTrack(id);
    KeyFrame* key = track ? track->FindKey(from - in) : nullptr;
    if (!key || from == to) continue;
    // The copy takes over the key's event chain, so erasing the key must not delete it.
    KeyFrame copy = *key;
    key->events = nullptr;
    track->EraseKey(from - in);
    // Emplacing does not overwrite an existing entry, so a key already at the target has to go
    // first. With an in-frame of 100, moving 120 to 150 turns track frame 20 into 50.
    if (track->FindKey(to - in)) track->EraseKey(to - in);
    copy.frame = to - in;
    track->keys.emplace(to - in, copy);
  }
  // The tracks changed under the cache: evaluate the whole animation again.
  node->RebuildFrameCache();
  node->RebuildMotionPath();
  undo::NotifyNode(node, kHintSelectNode);
  return true;
}

}  // namespace kesto
