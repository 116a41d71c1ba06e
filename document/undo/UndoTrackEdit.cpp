/*
 * Restores a parameter's whole key track from copies taken around an edit. The constructor copies
 * the track before the edit, Finish copies it afterwards and reports whether the keys differ, and
 * Undo and Redo pass the matching copy to Apply. A null copy stands for "no track", so undoing an
 * edit that created the track deletes it.
 */
#include "document/undo/UndoTrackEdit.h"

#include <climits>

#include "document/TimelineDoc.h"
#include "scene/KeyTrack.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"

namespace kesto {

namespace {

std::unique_ptr<CKeyTrack> CopyOf(CNode* node, int32_t param) {
  CNodeAnimation* anim = node ? node->GetActiveAnimation() : nullptr;
  CKeyTrack* track = anim ? anim->GetTrack(param) : nullptr;
  return track ? std::make_unique<CKeyTrack>(*track, INT_MAX, false) : nullptr;
}

// The frame is not compared here; SameTrack does that through the keys of the map.
bool SameKey(const KeyFrame& a, const KeyFrame& b) {
  return a.value == b.value && a.outHandle == b.outHandle && a.inHandle == b.inHandle && a.mode == b.mode &&
         a.easeLength == b.easeLength && a.autoTangent == b.autoTangent && a.parametric == b.parametric;
}

bool SameTrack(const CKeyTrack* a, const CKeyTrack* b) {
  // Two missing tracks are equal, but a missing track differs from an existing one even if that
  // holds no keys.
  if (!a || !b) return a == b;
  if (a->keys.size() != b->keys.size()) return false;
  // The sizes are equal by now, so testing one iterator for the end is enough for both.
  for (auto i = a->keys.begin(), j = b->keys.begin(); i != a->keys.end(); ++i, ++j)
    if (i->first != j->first || !SameKey(i->second, j->second)) return false;
  return true;
}

}  // namespace

CUndoTrackEdit::CUndoTrackEdit(CNode* node, int32_t param, const std::string& text) : m_param(param) {
  SetKind(kKindModKF);
  SetNode(node);
  SetText(text + " for '" + (node ? node->GetName() : std::string()) + "'");
  m_before = CopyOf(node, param);
}

CUndoTrackEdit::~CUndoTrackEdit() = default;

bool CUndoTrackEdit::Finish() {
  m_after = CopyOf(GetNode(), m_param);
  return !SameTrack(m_before.get(), m_after.get());
}

bool CUndoTrackEdit::Apply(const CKeyTrack* track) {
  CNode* node = GetNode();
  if (!node || !node->GetActiveAnimation()) return false;
  if (track)
    node->ImportTrack(*track);
  else
    node->DeleteTrack(m_param);
  node->RebuildMotionPath();
  if (CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc())
    doc->NotifyViewsPacked(nullptr, node, kHintNodeParam, uint32_t(m_param));
  return true;
}

}  // namespace kesto
