// CNode: key editing, timing, the caches of evaluated values and the pause keys.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "scene/KeyTrack.h"
#include "scene/MotionPath.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/ObjectEffect.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"

namespace kesto {

// ---- timing ----

int32_t CNode::GetInFrame() const {
  CNodeAnimation* anim = m_active.load();
  return anim ? anim->GetInFrame() : 0;
}

// The last frame is inclusive: in-frame 100 with duration 151 gives 250. The active pointer is
// loaded once, so both numbers come from the same animation even if the selection changes in
// between.
int32_t CNode::GetOutFrame() const {
  CNodeAnimation* anim = m_active.load();
  return anim ? anim->GetInFrame() + anim->GetDuration() - 1 : 0;
}

int32_t CNode::GetDuration() const {
  CNodeAnimation* anim = m_active.load();
  return anim ? anim->GetDuration() : 0;
}

// Both ends count as inside. Without an active animation both bounds are 0, so frame 0 is still in
// range; callers that need an animation must test for it themselves.
bool CNode::IsFrameInRange(int32_t frame) const { return frame >= GetInFrame() && frame <= GetOutFrame(); }

// Moves the start of the active animation and leaves its duration alone, so the out-frame moves
// along. A negative frame changes no timing. With moveChildren the subtree follows, but a child
// without a transition of this name is skipped together with everything below it.
void CNode::SetInFrame(int32_t frame, bool moveChildren) {
  CNodeAnimation* anim = m_active.load();
  if (frame >= 0 && anim) {
    // In wide numbers: an in-frame anywhere in the 32-bit range moves children without overflow.
    const int64_t delta = int64_t(frame) - anim->GetInFrame();
    if (moveChildren) {
      // While the scene scales its timeline, children have their in-frames multiplied by the
      // factor; otherwise they are shifted by the same distance as this node.
      const bool scaling = m_scene && m_scene->IsScalingTimeline();
      const double factor = m_scene ? m_scene->GetScaleFactor() : 1.0;
      for (CNode* child = GetNextChild(nullptr); child; child = GetNextChild(child)) {
        if (!child->FindTransition(anim->name)) continue;
        CNodeAnimation* childAnim = child->m_active.load();
        if (!childAnim) continue;
        const int64_t c = childAnim->GetInFrame();
        // The small addend keeps a product that lands just under a whole number from losing a
        // frame: 59.999999 becomes 60, not 59. With factor 1.5 a child at 40 goes to 60.
        const double wanted = scaling ? std::trunc(double(c) * factor + 0.00001) : double(c + delta);
        // The bounds make the cast to 32 bits defined. Anything below zero becomes -1, which the
        // recursive call rejects: if the parent goes from 50 to 20, a child at 10 would need -20
        // and so stays at 10, as does its subtree.
        const double bounded = std::clamp(std::isfinite(wanted) ? wanted : 0.0, -1.0, double(INT32_MAX));
        child->SetInFrame(int32_t(bounded), true);
      }
    }
    // Stored after the children have been handled; delta was taken from the old in-frame before
    // that.
    anim->SetInFrameValue(frame);
    if (IsMacroRecording() && m_scene && m_scene->HasProxy())
      RecordMacroLine("ActiveCanvas.Scene.ActiveObject.InTime %d\r\n", frame);
  }
  if (m_element && m_element->IsDynamic()) m_static = false;
}

// The plain form of SetOutFrameEx: it asks for the macro line (4) and adds scaling (1) and
// children (2) as wanted. No values frame is used, because flag 8 is not set.
bool CNode::SetOutFrame(int32_t frame, bool scale, bool applyToChildren) {
  return SetOutFrameEx(frame, 0, 4 | (scale ? 1 : 0) | (applyToChildren ? 2 : 0));
}

// Sets the last frame of the active animation. The flags are bits: 1 scales the keys, 2 applies
// the change to the children, 4 records a macro line, 8 sets the length around the values at
// valuesFrame, 16 takes those values from field 2 and makes sure there is a field cache, 32 is
// handed to SetLastFrame as ignoreControlKey.
bool CNode::SetOutFrameEx(int32_t frame, int32_t valuesFrame, int32_t flags) {
  if (m_scene) m_scene->ResetCachedFrameMarker();
  // An offset from the in-frame, not a length: in-frame 100 and frame 199 give 99, which is 100
  // frames. Frame 100 would give 0 and is refused.
  const int32_t newLast = frame - GetInFrame();
  if (newLast < 1) return false;  // a node keeps at least two frames
  CNodeAnimation* anim = m_active.load();
  if (!anim) return true;
  // Held until the caches are rebuilt. The calls below lock m_editLock again on the same thread,
  // so it has to stay a recursive mutex.
  std::lock_guard edit(m_editLock);
  // Must be taken before the length changes, since it is measured against the old duration: 151
  // frames and a new last offset of 199 give 49, by which the children's out-frames move later.
  const int32_t growth = newLast - (anim->GetDuration() - 1);
  bool lengthSet = false;
  if (flags & 8) {
    FrameValuesRef values = GetFrameValues(valuesFrame, (flags & 16) ? 2 : 0, false);
    if (values) {
      const FrameValues copy = *values;
      anim->SetLength(newLast, valuesFrame - GetInFrame(), &copy);
      lengthSet = true;
    }
  }
  // Also the fallback when flag 8 was given but no row of values could be had, so the length is
  // set either way.
  if (!lengthSet) anim->SetLastFrame(newLast, (flags & 1) != 0, (flags & 32) != 0);

  if (flags & 2) {
    const std::string name = anim->name;
    const double factor = m_scene ? m_scene->GetScaleFactor() : 1.0;
    // Walks down with its own stack. A child without the transition is passed over and its
    // children are looked at instead. A child that has it gets the same flags, so its own call
    // covers everything beneath it and the walk does not go deeper there.
    std::vector<CNode*> stack;
    for (CNode* c = GetNextChild(nullptr); c; c = GetNextChild(c)) stack.push_back(c);
    while (!stack.empty()) {
      CNode* child = stack.back();
      stack.pop_back();
      if (!child->FindTransition(name)) {
        for (CNode* c = child->GetNextChild(nullptr); c; c = child->GetNextChild(c)) stack.push_back(c);
        continue;
      }
      // SetOutFrameEx works on the active animation, so the child is switched to the transition
      // for the call and switched back afterwards. If it had no transition selected, it keeps the
      // new one.
      std::string was;
      child->GetTransitionName(was);
      child->SelectTransition(name);
      int32_t out;
      if (flags & 1) {
        // Scales the child's length about its in-frame: in-frame 20, duration 101 and factor 1.5
        // give 100 * 1.5 + 20 = 170. The in-frame itself is not touched here.
        out = int32_t(std::trunc((child->GetDuration() - 1) * factor + child->GetInFrame()));
      } else {
        out = child->GetOutFrame() + growth;
        if (out <= 1) out = 1;
      }
      child->SetOutFrameEx(out, valuesFrame, flags);
      if (!was.empty()) child->SelectTransition(was);
    }
  }
  // Object effects are numbered from 1, hence the inclusive upper bound.
  if (m_element)
    for (int32_t n = 1; n <= m_element->GetObjectEffectCount(); ++n)
      if (CObjectEffect* effect = m_element->GetObjectEffect(n)) effect->UpdateKeyFrames(false);
  // RefreshAfterEdit rebuilds a field cache that exists but does not create one, so a missing one
  // is made here when flag 16 asks for it.
  if ((flags & 16) && !anim->GetFieldCache()) BuildFieldCache(anim);
  // With -1 the whole table is rebuilt; after a change of length no column of the old one can be
  // kept.
  RefreshAfterEdit(anim, -1);
  if ((flags & 4) && IsMacroRecording() && m_scene && m_scene->HasProxy())
    RecordMacroLine("ActiveCanvas.Scene.ActiveObject.OutTime %d\r\n", frame);
  return true;
}

// Saves keys and in-frame of the whole subtree so that RestoreScale can bring them back. The
// result is false if any node has no animation or fails to save, but the other nodes are still
// saved.
bool CNode::BeginScale() {
  CNodeAnimation* anim = m_active.load();
  bool ok = anim != nullptr;
  if (anim) {
    // A savedInFrame other than -1 means a snapshot is already held. It is not overwritten, so a
    // second call cannot replace the starting state with a half-scaled one.
    if (anim->savedInFrame != -1) {
      ok = false;
    } else if (anim->SaveSnapshot()) {
      anim->savedInFrame = anim->GetInFrame();
    } else {
      ok = false;
    }
  }
  // The call stands before "&& ok" so that it is made even after an earlier failure; the other
  // order would skip the remaining children.
  for (CNode* child = GetNextChild(nullptr); child; child = GetNextChild(child)) ok = child->BeginScale() && ok;
  return ok;
}

// Undoes a scale started by BeginScale, node by node. A node that holds no snapshot gives false
// and is left alone, but its children are still restored.
bool CNode::RestoreScale() {
  CNodeAnimation* anim = m_active.load();
  bool ok = anim != nullptr && anim->savedInFrame != -1;
  if (ok) {
    std::lock_guard edit(m_editLock);
    // The children are not moved along, because each restores its own saved in-frame in the loop
    // below. The saved value has to be used before it is set back to -1, which opens the way for
    // the next BeginScale.
    SetInFrame(anim->savedInFrame, false);
    anim->savedInFrame = -1;
    ok = anim->RestoreSnapshot();
    RefreshAfterEdit(anim, -1);
  }
  for (CNode* child = GetNextChild(nullptr); child; child = GetNextChild(child)) ok = child->RestoreScale() && ok;
  return ok;
}

bool CNode::ResetPlayback(int32_t startFrame) {
  CNodeAnimation* anim = m_active.load();
  if (!anim) return false;
  anim->ResetPlayback(startFrame);
  return true;
}

// A negative frame makes ResolveFrame return the play position of the animation.
int32_t CNode::GetPlaybackFrame() const {
  CNodeAnimation* anim = m_active.load();
  return anim ? anim->ResolveFrame(-1) : 0;
}

// A node counts as static when it has fewer than two transitions and its active animation does not
// change. An element that is dynamic or animates itself overrides this. SetKey and SetInFrame can
// only clear the flag; this is where it can become true again.
bool CNode::UpdateStatic() {
  CNodeAnimation* anim = m_active.load();
  if (!anim) {
    m_static = true;
    return m_static;
  }
  {
    std::lock_guard lock(m_lock);
    anim->UpdateIsStatic();
    m_static = m_transitions.size() < 2 && anim->isStatic == 1;
  }
  if (m_element && (m_element->IsDynamic() || m_element->AnimatesItself())) m_static = false;
  return m_static;
}

// ---- caches ----

void CNode::EvaluateAnimation(FrameValues* buffer, bool fields, CNodeAnimation* anim) {
  anim = Resolve(anim);
  if (!anim || !buffer) return;
  const int32_t duration = anim->GetDuration();
  if (duration <= 0) return;
  // With fields there is a row for each frame and one between each pair of neighbours: 3 frames
  // give 5 rows. The caller's buffer must have at least this many.
  const int32_t rows = fields ? 2 * duration - 1 : duration;
  for (int32_t id = 0; id < kAnimParamCount; ++id) {
    if (CKeyTrack* track = anim->GetTrack(id)) {
      track->Evaluate(buffer, duration - 1, fields);
    } else {
      // A parameter without a track reads as 0. Writing the column out also clears whatever the
      // buffer held before.
      for (int32_t r = 0; r < rows; ++r) buffer[r][id] = 0.0;
    }
  }
}

// Evaluates all parameters into a new table and publishes it only when complete, so a reader holds
// either the old table or the finished new one.
void CNode::RebuildFrameCache(CNodeAnimation* anim) {
  anim = Resolve(anim);
  if (!anim) return;
  std::lock_guard edit(m_editLock);
  const int32_t duration = anim->GetDuration();
  if (duration <= 0) {
    anim->PublishFrameCache(nullptr);
    return;
  }
  try {
    auto cache = std::make_shared<FrameCache>();
    cache->rows.resize(size_t(duration));
    EvaluateAnimation(cache->rows.data(), false, anim);
    anim->PublishFrameCache(std::move(cache));
  } catch (const std::bad_alloc&) {
    // No table is better than one from before the edit: GetFrameValues tries to build it again
    // when it finds none.
    anim->PublishFrameCache(nullptr);
  }
}

// Builds the table with two rows per frame that interlaced playback reads. Unlike
// RebuildFrameCache it needs a non-null animation.
void CNode::BuildFieldCache(CNodeAnimation* anim) {
  std::lock_guard edit(m_editLock);
  const int32_t duration = anim->GetDuration();
  if (duration <= 0) return;
  try {
    auto cache = std::make_shared<FrameCache>();
    cache->rows.resize(size_t(2 * duration));
    EvaluateAnimation(cache->rows.data(), true, anim);
    // Evaluation fills 2 * duration - 1 rows, as nothing follows the last frame. Its second row
    // repeats the first, so the lookup of field 1 stays inside the table: with 3 frames, row 5 is
    // a copy of row 4.
    cache->rows[size_t(2 * duration - 1)] = cache->rows[size_t(2 * duration - 2)];
    anim->PublishFieldCache(std::move(cache));
  } catch (const std::bad_alloc&) {
    // The old cache stays.
  }
}

void CNode::AllocFieldCache(bool all) {
  if (!all) {
    if (CNodeAnimation* anim = m_active.load()) BuildFieldCache(anim);
    return;
  }
  C3DMotionPath* activePath = nullptr;
  {
    // Keeps the map of transitions from changing during the walk. The path is only remembered here
    // and rebuilt after the lock has been released.
    std::lock_guard lock(m_lock);
    for (auto& [name, anim] : m_transitions) {
      BuildFieldCache(anim.get());
      if (anim.get() == m_active.load()) activePath = anim->GetMotionPath();
    }
  }
  // A path is built from the active animation's keys, so only the active animation's path can be
  // rebuilt here; the others are rebuilt when their animation becomes active.
  if (activePath) {
    activePath->SetElement(m_element);
    activePath->Rebuild(true);
  }
}

// Brings the caches up to date after an edit. A param of 0 or more redoes just that column,
// provided the cached table still has the right length; a negative one redoes everything. Param
// must be below kAnimParamCount, as it indexes the rows directly.
void CNode::RefreshAfterEdit(CNodeAnimation* anim, int32_t param) {
  std::lock_guard edit(m_editLock);
  FrameCachePtr old = anim->GetFrameCache();
  const int32_t duration = anim->GetDuration();
  if (param < 0 || !old || old->Count() != duration) {
    RebuildFrameCache(anim);
  } else {
    // Never write into a published cache: the play thread may be reading it.
    try {
      auto copy = std::make_shared<FrameCache>(*old);
      if (CKeyTrack* track = anim->GetTrack(param)) {
        track->Evaluate(copy->rows.data(), duration - 1, false);
      } else {
        // The track is gone, so its column goes back to 0, the same as in a full evaluation.
        for (auto& row : copy->rows) row[param] = 0.0;
      }
      anim->PublishFrameCache(std::move(copy));
    } catch (const std::bad_alloc&) {
      anim->PublishFrameCache(nullptr);
    }
  }
  // An existing field cache is rebuilt too, so interlaced output never shows values of before the edit.
  if (anim->GetFieldCache()) BuildFieldCache(anim);
}

// The returned pointer shares ownership, so the table stays valid for the caller after a later
// edit publishes another one.
FrameCachePtr CNode::GetFrameCache() const {
  CNodeAnimation* anim = m_active.load();
  return anim ? anim->GetFrameCache() : nullptr;
}

FrameCachePtr CNode::GetFieldCache() const {
  CNodeAnimation* anim = m_active.load();
  return anim ? anim->GetFieldCache() : nullptr;
}

// Finds the row of values for a scene frame; a negative frame means the play position. Field 0 is
// the whole frame, 1 and 2 are its two fields. The result is empty before the in-frame, and after
// the out-frame unless the last frame is held.
FrameValuesRef CNode::GetFrameValues(int32_t frame, int32_t field, bool exactField) {
  CNodeAnimation* anim = m_active.load();
  if (!anim) anim = GetAnimation();
  if (!anim) return {};
  frame = anim->ResolveFrame(frame);
  if (!exactField) {
    INodeChannel* channel = GetChannel();
    const bool held = channel && channel->IsHeldByView();
    const bool hasRecord = m_scene && m_scene->HasSceneRecord();
    const uint32_t state = hasRecord ? m_scene->GetPlayState() : 0;
    const bool cuedOrIdle = hasRecord && (((state & StateCued) && !(state & StateCutOut)) || (state & StateIdle));
    // A picture that stands still needs no separate fields, so a pending end trigger or a cued or
    // idle scene gives whole frames. A channel held by a view keeps the field asked for.
    bool whole = (anim->GetEndTriggerMode() != 0 || cuedOrIdle) && !held;
    const uint32_t cutting = StateCutInCue | StateCutIn | StateCutOut | StateOwnCutIn | StateOwnCutOut;
    // While one of the cutting states is set, whole frames are used even if the view holds the
    // channel.
    if (field != 0 && hasRecord && (state & cutting)) whole = true;
    if (whole) field = 0;
  }
  const int32_t in = anim->GetInFrame();
  const int32_t out = in + anim->GetDuration() - 1;
  if (frame < in) return {};
  if (frame > out) {
    if (!anim->GetHoldLastFrame()) return {};
    // Past the end the last row is used: with in-frame 100 and duration 151, frame 300 reads frame
    // 250.
    frame = out;
  }
  if (field < 0 || field > 2) return {};
  FrameCachePtr cache = field ? anim->GetFieldCache() : anim->GetFrameCache();
  // The table is built on first use, or again after a failed allocation left none.
  if (!cache) {
    if (field) BuildFieldCache(anim);
    else RebuildFrameCache(anim);
    cache = field ? anim->GetFieldCache() : anim->GetFrameCache();
    if (!cache) return {};
  }
  const int32_t k = frame - in;
  // The field table has two rows per frame, with field 2 first: for k = 3, field 2 is row 6 and
  // field 1 is row 7. The frame table has one, so field 0 is row 3.
  const int32_t record = field == 0 ? k : field == 1 ? 2 * k + 1 : 2 * k;
  if (record < 0 || record >= cache->Count()) return {};  // a cache of another length
  return FrameValuesRef(std::move(cache), record);
}

bool CNode::GetParamValue(int32_t param, double* out, int32_t frame, int32_t field) {
  if (!out || param < 0 || param >= kAnimParamCount) return false;
  FrameValuesRef values = GetFrameValues(frame, field, false);
  if (!values) return false;
  *out = values[param];
  return true;
}

// Overrides one value in the cache without touching the keys, so the next evaluation of that
// parameter replaces it.
bool CNode::SetFrameValue(int32_t frame, int32_t field, int32_t param, double value) {
  if (param < 0 || param >= kAnimParamCount) return false;
  FrameValuesRef values = GetFrameValues(frame, field, false);
  if (!values) return false;
  if (values[param] == value) return true;
  CNodeAnimation* anim = m_active.load();
  if (!anim) anim = GetAnimation();
  if (!anim) return false;
  std::lock_guard edit(m_editLock);
  // The row is found by its place in whichever cache holds it.
  for (const bool fields : {false, true}) {
    FrameCachePtr cache = fields ? anim->GetFieldCache() : anim->GetFrameCache();
    if (!cache || cache->rows.empty()) continue;
    const FrameValues* first = cache->rows.data();
    if (values.get() < first || values.get() >= first + cache->rows.size()) continue;
    try {
      auto copy = std::make_shared<FrameCache>(*cache);
      // The position within the old table is the same in the copy. If another edit has published a
      // new table since the row was fetched, the row belongs to neither cache and the result is
      // false.
      copy->rows[size_t(values.get() - first)][param] = value;
      if (fields) anim->PublishFieldCache(std::move(copy));
      else anim->PublishFrameCache(std::move(copy));
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  return false;
}

// ---- key editing ----

bool CNode::SetKey(int32_t param, int32_t frame, double value, int32_t mode, bool create, CNodeAnimation* anim) {
  // Has to be noted before Resolve replaces the null pointer.
  const bool activeMeant = anim == nullptr;
  anim = Resolve(anim);
  if (!Owns(anim)) return false;
  if (SceneSettings::IsPlayoutMode() && m_editLevel != 0) return false;
  // When the caller means the active animation, the node must have the scene's active transition;
  // otherwise the key could land in an animation the scene is not showing.
  if (activeMeant && m_scene && !FindTransition(m_scene->CopyActiveTransitionName())) return false;
  const int32_t in = anim->GetInFrame();
  const int32_t offset = frame - in;
  if (offset < 0 || offset > anim->GetDuration() - 1) return false;
  if (m_element && !m_element->AcceptsParameter(param)) return false;

  std::lock_guard edit(m_editLock);
  // The first key set away from the in-frame marks the node as modified for good. Until then
  // firstEdit is passed as true, so a key at the in-frame of a fresh node counts as a first edit.
  if (frame != in) m_modified = true;
  const bool ok = anim->SetKey(param, offset, value, mode, create, !m_modified);
  if (ok) {
    INodeChannel* channel = GetChannel();
    // The document is marked as changed only if the channel is currently on this node's scene.
    if (channel && channel->GetCurrentScene() == m_scene)
      if (INodeDocument* doc = channel->GetDocument()) doc->SetModified();
    if (IsMacroRecording() && m_scene && m_scene->HasProxy())
      m_scene->RecordKeyFrame(m_name, param, offset, value, mode);
  }
  // A key that was set (also when a side effect reported failure) must show in the cache.
  if (ok || anim->GetKeyRecord(param, offset)) RefreshAfterEdit(anim, mode == ModeEaseOutIn ? -1 : param);
  // One track that is not flat is enough to make the node non-static. A flat one proves nothing
  // about the others, so the flag is not set to true here.
  if (CKeyTrack* track = anim->GetTrack(param); track && track->UpdateIsFlat() == 0) m_static = false;
  return ok;
}

bool CNode::KeyAllParameters(int32_t frame, int32_t easeLength, int32_t mode, bool create) {
  CNodeAnimation* anim = m_active.load();
  if (!anim) return false;
  if (!IsFrameInRange(frame)) return true;
  FrameValuesRef values = GetFrameValues(frame, 0, false);
  if (!values) return true;
  // Copied before the first key is set, so each parameter is keyed with its value from before this
  // call, whatever the earlier keys changed.
  const FrameValues snapshot = *values;
  std::vector<int32_t> ids;
  for (const auto& [id, track] : anim->Tracks())
    if (track) ids.push_back(id);
  std::lock_guard edit(m_editLock);
  const int32_t offset = frame - anim->GetInFrame();
  for (int32_t id : ids) {
    SetKey(id, frame, snapshot[id], mode, create);
    if (anim->SetKeyMode(offset, id, easeLength, ModeDefault, false)) RefreshAfterEdit(anim, id);
  }
  return true;
}

bool CNode::SetKeyInterpolation(int32_t frame, int32_t param, int32_t easeLength, int32_t mode, bool clearPrevious) {
  CNodeAnimation* anim = m_active.load();
  if (!anim) return false;
  std::lock_guard edit(m_editLock);
  if (!anim->SetKeyMode(frame - anim->GetInFrame(), param, easeLength, mode, clearPrevious)) return false;
  RefreshAfterEdit(anim, param);
  return true;
}

// Does not refresh the caches: the new key shows after RefreshKeyRange or another refresh. Frame
// and sourceFrame are scene frames, and both must lie within the animation.
bool CNode::SetKeyFrom(int32_t param, int32_t frame, double value, int32_t mode, bool create, int32_t sourceFrame,
                       const KeyFrame& source) {
  CNodeAnimation* anim = m_active.load();
  if (!anim || !IsFrameInRange(frame) || !IsFrameInRange(sourceFrame)) return false;
  if (m_element && !m_element->AcceptsParameter(param)) return false;
  std::lock_guard edit(m_editLock);
  const int32_t in = anim->GetInFrame();
  if (frame != in) m_modified = true;
  return anim->SetKeyFrom(param, frame - in, value, mode, create, !m_modified, sourceFrame - in, source);
}

bool CNode::GetKeyFrame(int32_t frame, int32_t param, int32_t* easeLength, int32_t* mode, int32_t* previousMode,
                        CNodeAnimation* anim) const {
  anim = Resolve(anim);
  if (!Owns(anim)) return false;
  return anim->GetKey(frame - anim->GetInFrame(), param, easeLength, mode, previousMode);
}

bool CNode::GetKeyAt(int32_t param, int32_t frame, double* value, int32_t* mode, CNodeAnimation* anim) const {
  anim = Resolve(anim);
  if (!Owns(anim)) return false;
  return anim->GetKeyValue(param, frame - anim->GetInFrame(), value, mode);
}

bool CNode::GetKeyRecord(int32_t param, int32_t frame, double* value, int32_t* mode, KeyFrame* out) const {
  CNodeAnimation* anim = m_active.load();
  if (!anim) return false;
  const KeyFrame* key = anim->GetKeyRecord(param, frame - anim->GetInFrame());
  if (!key) return false;
  if (value) *value = key->value;
  if (mode) *mode = key->mode;
  if (out) *out = *key;
  return true;
}

// Moves a key between two scene frames. The key at the in-frame stays put, except for AoE. Both
// neighbourhoods of the curve change, so the full table is rebuilt.
bool CNode::MoveKey(int32_t param, int32_t frame, int32_t newFrame) {
  CNodeAnimation* anim = m_active.load();
  if (!anim) return false;
  const int32_t in = anim->GetInFrame();
  const int32_t offset = frame - in;
  if (offset == 0 && param != AoE) return false;
  if (offset > anim->GetDuration() - 1) return false;
  std::lock_guard edit(m_editLock);
  if (!anim->MoveKey(param, offset, newFrame - in)) return false;
  RefreshAfterEdit(anim, -1);
  return true;
}

bool CNode::DeleteKey(int32_t param, int32_t frame, CNodeAnimation* anim) {
  anim = Resolve(anim);
  if (!Owns(anim)) return false;
  const int32_t offset = frame - anim->GetInFrame();
  // These three parameters may lose their key at the in-frame; others must keep it. With duration
  // 151 the offsets allowed are 0 to 150 for them and 1 to 150 otherwise.
  const bool startAllowed = param == Transparency || param == AoE || param == PlaybackEvent;
  if (offset < (startAllowed ? 0 : 1) || offset > anim->GetDuration() - 1) return false;
  std::lock_guard edit(m_editLock);
  const bool ok = anim->DeleteKey(param, offset);
  if (ok) RefreshAfterEdit(anim, param);
  return ok;
}

// Removes a key between the ends of any element, but a key on the first or last frame only from a
// control. Just the route through DeleteKey refreshes the caches.
bool CNode::RemoveKey(int32_t param, int32_t frame, bool viaDeleteKey) {
  CNodeAnimation* anim = m_active.load();
  if (!anim) return false;
  // Both ends are compared as offsets into the animation.
  const int32_t offset = frame - anim->GetInFrame();
  const int32_t last = anim->GetDuration() - 1;
  std::lock_guard edit(m_editLock);
  if (offset != 0 && offset != last) {
    if (viaDeleteKey) return DeleteKey(param, frame);
    if (offset > 0 && offset < last) return anim->DeleteKey(param, offset);
    return false;
  }
  if (m_element && m_element->GetKind() == KindControl) {
    CKeyTrack* track = anim->GetTrack(param);
    if (track && track->FindKey(offset)) {
      track->EraseKey(offset);
      return true;
    }
  }
  return false;
}

bool CNode::DeleteTrack(int32_t param, CNodeAnimation* anim) {
  anim = Resolve(anim);
  if (!Owns(anim)) return false;
  INodeChannel* channel = GetChannel();
  // The views are told while the track still exists, and only for a node without a parent. The
  // message carries the parameter in its upper 16 bits: parameter 5 gives 5 * 65536 + 20 = 327700.
  if (INodeDocument* doc = channel ? channel->GetDocument() : nullptr; doc && !m_parent)
    doc->NotifyViews(((param & 0xFFFF) << 16) | 20, this);
  std::lock_guard edit(m_editLock);
  // Erasing destroys the track, so pointers obtained from GetTrack for this parameter are no
  // longer valid.
  const bool erased = anim->Tracks().erase(param) > 0;
  RefreshAfterEdit(anim, -1);
  return erased;
}

CKeyTrack* CNode::ImportTrack(const CKeyTrack& track) {
  CNodeAnimation* anim = m_active.load();
  if (!anim) return nullptr;
  std::lock_guard edit(m_editLock);
  CKeyTrack* own = anim->ImportTrack(track);
  RefreshAfterEdit(anim, -1);
  return own;
}

// Shifts the whole curve of a parameter so that it passes through value at frame, keeping the
// movement between the keys. An edit in the "Default" animation is carried over to the node's
// other animations.
bool CNode::OffsetParameter(int32_t param, int32_t frame, double value, bool keyAtFrame) {
  CNodeAnimation* active = m_active.load();
  if (!active || param < 0 || param >= kAnimParamCount) return false;
  const int32_t offset = frame - active->GetInFrame();
  if (offset < 0 || offset > active->GetDuration() - 1) return false;
  FrameCachePtr cache = active->GetFrameCache();
  if (!cache || offset >= cache->Count()) return false;
  // Measured once, on the active animation: value 30 where the cache has 20 adds 10 to each key in
  // each target.
  const double delta = value - cache->rows[size_t(offset)][param];

  std::vector<CNodeAnimation*> targets;
  if (active->name == "Default") {
    // The lock covers only the collecting of pointers, not the editing that follows.
    std::lock_guard lock(m_lock);
    for (auto& [name, anim] : m_transitions) targets.push_back(anim.get());
  } else {
    targets.push_back(active);
  }
  std::lock_guard edit(m_editLock);
  bool handled = false;
  for (CNodeAnimation* anim : targets) {
    // The frame in this animation's own span: the same offset, or its in-frame when that lies outside.
    const int32_t local = offset <= anim->GetDuration() - 1 ? offset : 0;
    CKeyTrack* track = anim->GetTrack(param);
    if (!track) {
      // Without a track there is nothing to shift, so the parameter gets a key with the full value
      // instead of the difference.
      handled = SetKey(param, anim->GetInFrame() + local, value, ModeDefault, true, anim) || handled;
      continue;
    }
    for (auto& [f, key] : track->keys) {
      key.value += delta;
      // The handles hold absolute values, so they move with the key; otherwise the curve would
      // bend between the keys.
      key.outHandle.y += delta;
      key.inHandle.y += delta;
      if (param == Transparency) {
        // Limited to 0 to 100 for each key: 95 shifted by 10 becomes 100. Differences between keys
        // that hit a limit are lost, so shifting back does not restore them.
        key.value = std::clamp(key.value, 0.0, 100.0);
        key.outHandle.y = std::clamp(key.outHandle.y, 0.0, 100.0);
        key.inHandle.y = std::clamp(key.inHandle.y, 0.0, 100.0);
      }
    }
    if (keyAtFrame && !anim->GetKeyRecord(param, local))
      SetKey(param, anim->GetInFrame() + local, value, ModeDefault, true, anim);
    else
      RefreshAfterEdit(anim, param);
    handled = true;
  }
  return handled;
}

bool CNode::ScaleParameter(int32_t param, double factor) {
  CNodeAnimation* anim = m_active.load();
  CKeyTrack* track = anim ? anim->GetTrack(param) : nullptr;
  if (!track) return false;
  std::lock_guard edit(m_editLock);
  // Scales about zero, not about the value at some frame: keys of 10 and 40 with factor 0.5 become
  // 5 and 20.
  for (auto& [f, key] : track->keys) key.value *= factor;
  RefreshAfterEdit(anim, param);
  return true;
}

// Takes back the ease keys at a frame. Where the key remembers an earlier mode, that mode returns
// with ease length 0; where it has none (-1), the key is deleted, within the limits that DeleteKey
// sets for the first frame.
bool CNode::RevertEaseKeys(int32_t frame) {
  CNodeAnimation* anim = m_active.load();
  if (!anim) return false;
  std::lock_guard edit(m_editLock);
  const int32_t offset = frame - anim->GetInFrame();
  std::vector<int32_t> ids;
  for (const auto& [id, track] : anim->Tracks())
    if (track) ids.push_back(id);
  for (int32_t id : ids) {
    int32_t ease = 0, mode = 0, previous = 0;
    if (!anim->GetKey(offset, id, &ease, &mode, &previous) || !IsEaseMode(mode)) continue;
    if (previous == -1) {
      DeleteKey(id, frame);
    } else if (anim->SetKeyMode(offset, id, 0, previous, true)) {
      RefreshAfterEdit(anim, id);
    }
  }
  return true;
}

// A cheaper refresh after one key has changed: only the rows between the neighbouring keys are
// evaluated again. It falls back to a wider refresh when the cache is missing or of another
// length, or when there is no track.
bool CNode::RefreshKeyRange(int32_t param, int32_t frame, int32_t otherFrame) {
  CNodeAnimation* anim = m_active.load();
  if (!anim || !IsFrameInRange(frame) || !IsFrameInRange(otherFrame)) return false;
  const int32_t in = anim->GetInFrame();
  if (frame != in) m_modified = true;
  std::lock_guard edit(m_editLock);
  FrameCachePtr old = anim->GetFrameCache();
  const int32_t duration = anim->GetDuration();
  CKeyTrack* track = anim->GetTrack(param);
  if (!old || old->Count() != duration || !track) {
    RefreshAfterEdit(anim, -1);
    return true;
  }
  const int32_t offset = frame - in;
  // Without a later key the stretch runs to the last frame, without an earlier one from frame 0.
  // With keys at 0, 40 and 90, a change at 40 evaluates 0 to 90.
  int32_t next = anim->NextKeyFrame(param, offset);
  if (next < 0 || next > duration - 1) next = duration - 1;
  int32_t prev = anim->PrevKeyFrame(param, offset);
  if (prev < 0 || prev >= next) prev = 0;
  // The stretch between two keys is enough; without keys at both ends the whole column is redone.
  if (!track->FindKey(prev) || !track->FindKey(next)) {
    RefreshAfterEdit(anim, param);
    return true;
  }
  try {
    auto copy = std::make_shared<FrameCache>(*old);
    track->EvaluateRange(copy->rows.data(), prev, next, duration - 1);
    anim->PublishFrameCache(std::move(copy));
  } catch (const std::bad_alloc&) {
    anim->PublishFrameCache(nullptr);
  }
  if (anim->GetFieldCache()) BuildFieldCache(anim);
  return true;
}

void CNode::ReverseKeyFrames() {
  CNodeAnimation* anim = m_active.load();
  if (!anim) return;
  std::lock_guard edit(m_editLock);
  const int32_t last = anim->GetDuration() - 1;
  for (int32_t id = 0; id < kAnimParamCount; ++id)
    if (CKeyTrack* track = anim->GetTrack(id)) track->Reverse(last);
  // One full rebuild after all tracks are reversed, instead of one for each track.
  RefreshAfterEdit(anim, -1);
}

int32_t CNode::CountKeysAt(int32_t frame) const {
  CNodeAnimation* anim = m_active.load();
  if (!anim || !IsFrameInRange(frame)) return 0;
  return anim->CountKeysAt(frame - anim->GetInFrame());
}

int32_t CNode::NextParamWithKeyAt(int32_t param, int32_t frame) const {
  CNodeAnimation* anim = m_active.load();
  if (!anim) return 0;
  return anim->NextParamWithKeyAt(param, frame - anim->GetInFrame());
}

// ---- pauses ----

bool CNode::SetPause(int32_t frame, int32_t enabled, int32_t type, int32_t timeout) {
  // Switching a pause off writes only the PauseEnabled key; type and timeout keys already at the
  // frame remain. NextPauseKey searches the type keys, so it needs enabledOnly to pass over such
  // pauses.
  bool ok = SetKey(PauseEnabled, frame, double(enabled), ModeHold, true);
  if (enabled) {
    ok = SetKey(PauseType, frame, double(type), ModeHold, true) && ok;
    ok = SetKey(PauseTimeout, frame, double(timeout), ModeHold, true) && ok;
  }
  return ok;
}

bool CNode::GetPause(int32_t frame, int32_t* enabled, int32_t* type, int32_t* timeout) {
  if (!m_element || !m_element->IsActive()) return false;
  FrameValuesRef values = GetFrameValues(frame, 0, false);
  if (!values) return false;
  double e = values[PauseEnabled], t = values[PauseType], d = values[PauseTimeout];
  // Pause parameters evaluate only at their keys; the pause in effect is that of the last pause key at or
  // before the frame.
  CNodeAnimation* anim = m_active.load();
  CKeyTrack* track = anim ? anim->GetTrack(PauseEnabled) : nullptr;
  // A frame past the end counts as the last one, and a negative frame as the play position.
  const int32_t offset = std::min(anim ? anim->ResolveFrame(frame) - anim->GetInFrame() : 0,
                                  anim ? anim->GetDuration() - 1 : 0);
  // With pause keys at 50 and 90, frame 70 reports the pause at 50. Type and timeout start from 0
  // and are read at that key's frame, not at the frame asked for.
  if (const KeyFrame* key = track ? track->PrevKey(offset, true) : nullptr) {
    e = key->value;
    t = 0.0;
    d = 0.0;
    anim->GetKeyValue(PauseType, key->frame, &t, nullptr);
    anim->GetKeyValue(PauseTimeout, key->frame, &d, nullptr);
  }
  if (enabled) *enabled = int32_t(e);
  if (type) *type = int32_t(t);
  if (timeout) *timeout = int32_t(d);
  return true;
}

// ---- key searches ----

int32_t CNode::NextKey(int32_t frame) {
  CNodeAnimation* anim = m_active.load();
  if (!anim) return -1;
  const int32_t f = anim->NextKeyFrameAny(frame - anim->GetInFrame());
  return f < 0 ? -1 : f + anim->GetInFrame();
}

int32_t CNode::PrevKey(int32_t frame) {
  CNodeAnimation* anim = m_active.load();
  if (!anim) return -1;
  const int32_t f = anim->PrevKeyFrameAny(frame - anim->GetInFrame());
  return f < 0 ? -1 : f + anim->GetInFrame();
}

int32_t CNode::NextPauseKey(int32_t frame, int32_t type, bool enabledOnly) {
  CNodeAnimation* anim = m_active.load();
  if (!anim) return -1;
  const int32_t in = anim->GetInFrame();
  // Starts as enabled, so the test below passes when the caller does not care about the enabled
  // state.
  double enabled = 1.0;
  for (int32_t current = frame - in;;) {
    const int32_t k = anim->NextKeyFrame(PauseType, current);
    if (k < 0) return -1;
    // Type -1 accepts the next type key at once, without looking at PauseEnabled even if
    // enabledOnly is set.
    if (type == -1) return k + in;
    double kind = 0.0;
    anim->GetKeyValue(PauseType, k, &kind, nullptr);
    if (enabledOnly) anim->GetKeyValue(PauseEnabled, k, &enabled, nullptr);
    if (int32_t(kind) == type && enabled != 0.0) return k + in;
    current = k;
  }
}

int32_t CNode::PrevPauseKey(int32_t frame, int32_t type) {
  CNodeAnimation* anim = m_active.load();
  if (!anim) return -1;
  const int32_t in = anim->GetInFrame();
  for (int32_t current = frame - in;;) {
    const int32_t k = anim->PrevKeyFrame(PauseType, current);
    if (k < 0) return -1;
    double kind = 0.0;
    anim->GetKeyValue(PauseType, k, &kind, nullptr);
    if (type == -1 || int32_t(kind) == type) return k + in;
    current = k;
  }
}

// Counts from the in-frame, which is not itself included. With in-frame 100 and matching pauses at
// 120 and 180, n = 2 gives 180 and n = 3 gives -1. Disabled pauses count too.
int32_t CNode::NthPauseKey(int32_t n, int32_t type) {
  if (n < 1) return -1;
  int32_t frame = GetInFrame();
  for (int32_t i = 0; i < n && frame != -1; ++i) frame = NextPauseKey(frame, type, false);
  return frame;
}

// Applies only to a node without a parent that has an element with a motion path. The path is
// given its element before it is rebuilt, in the same order as in AllocFieldCache.
void CNode::RebuildMotionPath() {
  if (m_parent || !m_element) return;
  if (C3DMotionPath* path = m_element->GetMotionPath(false)) {
    path->SetElement(m_element);
    path->Rebuild();
  }
}

}  // namespace kesto
