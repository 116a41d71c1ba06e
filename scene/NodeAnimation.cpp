/*
 * Holds one animation's keys: a map from parameter id to a CKeyTrack, which itself maps frames,
 * counted from the in-frame, to KeyFrame records. SetKey and SetKeyFrom both go through PlaceKey,
 * which may first lengthen the animation and create the track; they differ in how they treat the
 * curve handles afterwards. Changes of length pass through SetLength, which either cuts the tracks
 * or has RescaleTrack rebuild them. Editing takes no lock here and leaves the published caches
 * alone, so the caller must hold the node's edit lock and refresh the caches once it is done.
 */
#include "scene/NodeAnimation.h"

#include <cmath>
#include <limits>

#include "platform/InputState.h"
#include "scene/MotionPath.h"
#include "scene/Node.h"
#include "scene/ObjectEffect.h"
#include "scene/PlaybackEvent.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {
bool ValidParam(int32_t param) { return param >= 0 && param < kAnimParamCount; }
}  // namespace

// ---- construction ----

CNodeAnimation::CNodeAnimation() {
  m_duration.store(SceneSettings::DefaultAnimLength());
  AddDefaultKeys();
}

CNodeAnimation::CNodeAnimation(const std::string& n) : name(n) {
  m_duration.store(SceneSettings::DefaultAnimLength());
  m_playFrame.store(0);
  AddDefaultKeys();
}

// The constructors store the duration before calling this, because PlaceKey measures even frame 0
// against it.
void CNodeAnimation::AddDefaultKeys() {
  for (int32_t id : {38, 42, 39, 43, 40, 44, 41, 45}) SetKey(id, 0, 1.0, ModeDefault, true, false);
}

// The copy keeps the keys, motion path, name, loop and hold settings, but starts unattached: no
// node, no caches, in-frame 0 and play frame -1. isStatic is worked out on the source, so copying
// updates the source's flag as well.
CNodeAnimation::CNodeAnimation(const CNodeAnimation& src) {
  CopyFrom(src);
  auto& source = const_cast<CNodeAnimation&>(src);
  source.UpdateIsStatic();
  isStatic = source.isStatic;
  node = nullptr;
  DropCaches();
  m_endTriggerMode.store(0);
  endTriggerArg = 0;
  endTriggerReleased = false;
  repeatCount = 0.0;
  savedDuration = 0;
  m_playFrame.store(-1);
  savedInFrame = -1;
  m_inFrame.store(0);
}

CNodeAnimation::~CNodeAnimation() {
  DropCaches();
  m_tracks.clear();
}

CNodeAnimation& CNodeAnimation::CopyFrom(const CNodeAnimation& src) {
  // Without this test, copying an animation onto itself would clear the very tracks it is about to
  // read.
  if (&src == this) return *this;
  m_motionPath.reset(src.m_motionPath ? src.m_motionPath->Clone() : nullptr);
  m_duration.store(src.GetDuration());
  m_inFrame.store(src.GetInFrame());
  m_tracks.clear();
  // Taken from the duration stored above, so that store has to come before the tracks are copied.
  const int32_t last = GetDuration() - 1;
  for (const auto& [id, track] : src.m_tracks) {
    if (!track || m_tracks.count(id)) continue;
    auto copy = std::make_unique<CKeyTrack>(*track, last, false);
    m_tracks[id] = std::move(copy);
  }
  name = src.name;
  m_loop.store(src.GetLoop());
  m_holdLastFrame.store(src.GetHoldLastFrame());
  return *this;
}

void CNodeAnimation::DropCaches() {
  m_frameCache.store(nullptr);
  m_fieldCache.store(nullptr);
}

// Takes ownership of path and deletes the one held before; null just removes it. Do not pass the
// path already held, since reset would delete it and keep the dangling pointer.
void CNodeAnimation::SetMotionPath(C3DMotionPath* path) { m_motionPath.reset(path); }

void CNodeAnimation::ResetPlayback(int32_t frame) {
  m_playFrame.store(frame);
  repeatCount = 0.0;
  m_endTriggerMode.store(0);
  endTriggerArg = 0;
}

// ---- tracks ----

CKeyTrack* CNodeAnimation::GetTrack(int32_t param) const {
  auto it = m_tracks.find(param);
  return it == m_tracks.end() ? nullptr : it->second.get();
}

CKeyTrack* CNodeAnimation::FindOrCreateTrack(int32_t param) {
  // Indexing makes an empty slot for an unknown parameter, which is filled at once, so the pointer
  // returned is never null. It stays valid until the track is erased or replaced in the map.
  auto& slot = m_tracks[param];
  if (!slot) slot = std::make_unique<CKeyTrack>(param, false);
  return slot.get();
}

// ---- key editing ----

KeyFrame* CNodeAnimation::PlaceKey(int32_t param, int32_t frame, double value, int32_t mode, bool create,
                                   bool firstEdit, CKeyTrack*& track, double& oldValue, bool& isNew) {
  // Only these checks fail without any effect. Further down, a null result can follow after the
  // animation has been lengthened or an empty track created, for instance when create is false and
  // the frame has no key.
  if (!ValidParam(param) || frame < 0) return nullptr;
  // Keying past the end lengthens the animation; Ctrl held keeps the keys where they are.
  if (frame > GetDuration() - 1) SetLength(frame, IsKeyDown(VK_CONTROL) ? -1 : 0, nullptr);
  track = FindOrCreateTrack(param);
  bool addOnly = false;
  // Mode -2 asks for a key only where none exists. The new key is then given a default mode and
  // keeps -2 in previousMode as its mark. SetLength uses this to pin values at its anchor.
  if (mode == -2) {
    if (track->FindKey(frame)) return nullptr;
    mode = ModeDefault;
    addOnly = true;
  }
  track->ForceHoldMode(mode, false);

  const int32_t last = GetDuration() - 1;
  if (firstEdit && track->keys.size() == 2 && frame == 0 && last > 0) {
    // A fresh element keyed only at its start and end stays still until keyed elsewhere.
    auto [it, inserted] = track->keys.try_emplace(last);
    // The second key need not sit on the last frame. With keys at 0 and 20 and a last frame of 49,
    // try_emplace adds a third key at 49, whose frame field still has to be filled in.
    KeyFrame& end = it->second;
    if (inserted) end.frame = last;
    end.value = value;
    if (mode != ModeDefault) {
      // previousMode keeps the last mode that was not an ease, so setting one ease over another
      // still leaves the mode from before both.
      if (!IsEaseMode(end.mode)) end.previousMode = end.mode;
      end.mode = mode;
    }
  }

  KeyFrame* key = track->FindKey(frame);
  if (!create && !key) return nullptr;
  isNew = key == nullptr;
  // SetKey derives its delta from this. The 0.0 reported for a new key does no harm, because
  // handles are shifted only when create is false, and then the key already existed.
  oldValue = key ? key->value : 0.0;
  if (isNew) {
    KeyFrame fresh;
    fresh.frame = frame;
    fresh.value = value;
    fresh.previousMode = addOnly ? -2 : -1;
    if (mode == ModeDefault) {
      // Without a stated mode, a new key continues the curve it is placed in by taking the
      // preceding key's mode. If there is no earlier key, or that key is an ease, the default
      // setting applies.
      const KeyFrame* prev = track->PrevKey(frame, false);
      fresh.mode = prev && !IsEaseMode(prev->mode) ? prev->mode : SceneSettings::DefaultInterpolation();
    } else {
      fresh.mode = mode;
    }
    key = &track->keys.emplace(frame, fresh).first->second;
  } else {
    key->value = value;
    if (param == PlaybackEvent && value == 0.0 && key->events) {
      // An event key set to nothing lets its events go.
      track->DeleteEventChain(key->events);
      key->events = nullptr;
    }
    if (mode != ModeDefault) {
      if (!IsEaseMode(key->mode)) key->previousMode = key->mode;
      key->mode = mode;
      // An ease set this way gets length 30; SetKeyMode is the way to give another length.
      key->easeLength = IsEaseMode(mode) ? 30 : 0;
    }
  }
  return key;
}

// Handles hold absolute values, not offsets from their key, so they must move along when the key's
// value changes. If the last key goes from 10 to 15 after a smooth key, an in-handle at 8 moves to
// 13. Only a smooth key at frame 0 and a last key after a smooth one are adjusted; elsewhere the
// handles stay put.
void CNodeAnimation::FollowValueChange(CKeyTrack& track, KeyFrame& key, int32_t frame, double delta, int32_t prevFrame) {
  if (key.mode == ModeSmooth && frame == 0) {
    key.outHandle.y += delta;
    key.ResetInHandle();
    return;
  }
  const KeyFrame* prev = prevFrame >= 0 ? track.FindKey(prevFrame) : nullptr;
  if (prev && prev->mode == ModeSmooth && frame == GetDuration() - 1) {
    key.inHandle.y += delta;
    key.outHandle = {kAutoHandle, 0.0};
  }
}

// False usually means that no key was placed. For EffectPct it can also come from
// ApplyParamSideEffects finding no key after frame 0, and by then the key is already in the track.
bool CNodeAnimation::SetKey(int32_t param, int32_t frame, double value, int32_t mode, bool create, bool firstEdit) {
  CKeyTrack* track = nullptr;
  double oldValue = 0.0;
  bool isNew = false;
  KeyFrame* key = PlaceKey(param, frame, value, mode, create, firstEdit, track, oldValue, isNew);
  if (!key) return false;
  const double delta = value - oldValue;
  const int32_t last = GetDuration() - 1;

  // Every mode except ModeSmooth, ModeDefault included, gives up the curve to the right of the
  // key: its out-handle and the next key's in-handle.
  if (mode != ModeSmooth) {
    key->ResetOutHandle();
    KeyFrame* next = track->NextKey(frame, false);
    if (next && next->frame >= 0 && next->frame <= last) next->ResetInHandle();
  }
  KeyFrame* prev = track->PrevKey(frame, false);
  // The in-handle shapes the segment coming from the previous key, so it is kept only when that
  // key is smooth.
  if (!prev || prev->mode != ModeSmooth) key->ResetInHandle();
  if (!create) FollowValueChange(*track, *key, frame, delta, prev ? prev->frame : -1);
  return ApplyParamSideEffects(param, frame, value);
}

// Passes a changed key on to the element's effects. Only EffectPct and AoE have anything to pass
// on; an animation without a node or element counts as success.
bool CNodeAnimation::ApplyParamSideEffects(int32_t param, int32_t frame, double value) {
  (void)frame;
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element) return true;
  if (param == EffectPct) {
    IImageEffect* effect = element->GetImageEffect();
    if (!effect) return true;
    // The track exists, because PlaceKey has just found or created it. The effect runs from the
    // last key but one to the last key, shifted by the in-frame: keys at 0, 10 and 40 with
    // in-frame 100 give 110 to 140, and keys at 0 and 25 give 100 to 125.
    CKeyTrack* track = GetTrack(EffectPct);
    KeyFrame* k1 = track->NextKey(0, false);
    if (!k1) return false;
    const int32_t firstFrame = k1->frame;
    KeyFrame* kLast = track->LastKey();
    int32_t lastFrame = track->keys.rbegin()->first;
    int32_t prevFrame = 0;
    if (lastFrame != firstFrame) {
      KeyFrame* kPrev = track->PrevKey(lastFrame, false);
      prevFrame = kPrev ? kPrev->frame : 0;
    }
    (void)kLast;
    const int32_t in = GetInFrame();
    effect->SetStartFrame(in + prevFrame);
    effect->SetEndFrame(in + lastFrame);
    effect->DeleteDisplayLists();
    if (IApplicationHooks* app = GetApplicationHooks()) app->ShowImageEffect(effect);
  } else if (param == AoE) {
    // For this parameter the key's value, cut to a whole number, selects which object effect to
    // update.
    if (CObjectEffect* effect = element->GetObjectEffect(int32_t(value))) effect->UpdateKeyFrames(true);
  }
  return true;
}

// Places a key and carries over the source key's hand-set handles, moved by the same distance as
// the key. A source at frame 10 with value 2 and out-handle (14, 3), placed at frame 25 with value
// 7, gives a handle at (29, 8). Unlike SetKey, it neither resets the neighbours' handles nor
// updates the element's effects.
bool CNodeAnimation::SetKeyFrom(int32_t param, int32_t frame, double value, int32_t mode, bool create, bool firstEdit,
                                int32_t sourceFrame, const KeyFrame& source) {
  CKeyTrack* track = nullptr;
  double oldValue = 0.0;
  bool isNew = false;
  KeyFrame* key = PlaceKey(param, frame, value, mode, create, firstEdit, track, oldValue, isNew);
  if (!key) return false;
  const double delta = value - source.value;
  if (create) {
    const double shift = double(frame - sourceFrame);
    if (!source.outHandle.IsAuto()) {
      key->outHandle = {source.outHandle.x + shift, source.outHandle.y + delta};
      key->autoTangent = source.autoTangent;
    }
    if (!source.inHandle.IsAuto()) key->inHandle = {source.inHandle.x + shift, source.inHandle.y + delta};
  } else {
    FollowValueChange(*track, *key, frame, delta, PrevKeyFrame(param, frame));
  }
  return true;
}

// Changes how an existing key interpolates, never its value. With ModeDefault only the ease length
// changes, and clearPrevious counts only when the mode really changes.
bool CNodeAnimation::SetKeyMode(int32_t frame, int32_t param, int32_t easeLength, int32_t mode, bool clearPrevious) {
  if (frame < 0 || frame > GetDuration() - 1) return false;
  CKeyTrack* track = GetTrack(param);
  if (!track) return false;
  KeyFrame* key = track->FindKey(frame);
  if (!key) return false;
  if (mode == ModeSmooth && key->mode != ModeSmooth) {
    ResetTangents(*track, frame);
    key = track->FindKey(frame);
  }
  if (mode != ModeDefault && mode != key->mode) {
    if (!IsEaseMode(key->mode)) key->previousMode = key->mode;
    key->mode = mode;
    if (clearPrevious) key->previousMode = -1;
  }
  key->easeLength = easeLength;
  return true;
}

// Resets both handles of the key and the neighbouring handles that face it. A smooth neighbour is
// left alone, so its own tangents survive.
bool CNodeAnimation::ResetTangents(CKeyTrack& track, int32_t frame) {
  KeyFrame* key = track.FindKey(frame);
  if (!key) return false;
  if (KeyFrame* prev = track.PrevKey(frame, false); prev && prev->mode != ModeSmooth) prev->ResetOutHandle();
  key->ResetOutHandle();
  key->ResetInHandle();
  if (KeyFrame* next = track.NextKey(frame, false); next && next->mode != ModeSmooth) {
    next->ResetInHandle();
    next->autoTangent = 1;
  }
  return true;
}

bool CNodeAnimation::DeleteKey(int32_t param, int32_t frame) {
  // Apart from these three parameters, a key at frame 0 cannot be deleted, so a track that has a
  // starting value keeps it. MoveKey therefore cannot move such a key either.
  if (frame == 0 && param != Transparency && param != AoE && param != PlaybackEvent) return false;
  if (frame > GetDuration() - 1) return false;
  CKeyTrack* track = GetTrack(param);
  if (!track || !track->FindKey(frame)) return false;
  track->EraseKey(frame);
  return true;
}

// A move is a delete followed by a set, so only the value and the events travel; mode and ease
// length are chosen anew by PlaceKey or stay those of a key already at toFrame. toFrame must not
// be negative, because that is refused only after the old key has gone.
bool CNodeAnimation::MoveKey(int32_t param, int32_t fromFrame, int32_t toFrame) {
  double value = 0.0;
  if (!GetKeyValue(param, fromFrame, &value, nullptr)) return false;
  CKeyTrack* track = GetTrack(param);
  // Events travel with their key: take them off before the old key goes.
  CPlaybackEvent* events = nullptr;
  if (param == PlaybackEvent) {
    KeyFrame* key = track->FindKey(fromFrame);
    events = key->events;
    key->events = nullptr;
  }
  if (!DeleteKey(param, fromFrame)) {
    // The delete was refused, so the key is still in place and gets its chain back.
    if (events) track->FindKey(fromFrame)->events = events;
    return false;
  }
  if (!SetKey(param, toFrame, value, ModeDefault, true, false)) {
    track->DeleteEventChain(events);
    return false;
  }
  if (events) AttachEvents(toFrame, events);
  return true;
}

bool CNodeAnimation::AttachEvents(int32_t frame, CPlaybackEvent* chain) {
  CKeyTrack* track = GetTrack(PlaybackEvent);
  KeyFrame* key = track ? track->FindKey(frame) : nullptr;
  if (!key) return false;
  if (key->events != chain) track->DeleteEventChain(key->events);
  key->events = chain;
  key->value = chain ? 1.0 : 0.0;
  return true;
}

CPlaybackEvent* CNodeAnimation::GetEvents(int32_t frame) const {
  const CKeyTrack* track = GetTrack(PlaybackEvent);
  const KeyFrame* key = track ? track->FindKey(frame) : nullptr;
  return key ? key->events : nullptr;
}

// Keys up to the anchor stay where they are; later ones are spread in proportion over the new
// length. With length 100 cut to 60 around anchor 20, the ratio is 40/80, so a key at 60 moves to
// 40.
void CNodeAnimation::RescaleTrack(CKeyTrack& track, int32_t oldLength, int32_t newLength, int32_t anchor) {
  const double ratio = oldLength - anchor > 0 ? double(newLength - anchor) / double(oldLength - anchor) : 1.0;
  auto mapX = [&](double x) {
    // An x at or below kAutoHandle marks an automatic handle and is not a frame, so it must pass
    // through unscaled.
    if (x <= kAutoHandle) return x;
    if (anchor == 0) return x * ratio;
    return x > anchor ? anchor + (x - anchor) * ratio : x;
  };
  const KeyFrame* anchorKey = track.FindKey(anchor);
  const KeyFrame anchorCopy = anchorKey ? *anchorKey : KeyFrame{};
  const bool hasAnchorKey = anchorKey != nullptr;
  const bool owns = !track.eventsNotOwned && track.param == PlaybackEvent;

  CKeyTrack::KeyMap fresh;
  int32_t prevMode = -100;
  const int32_t lastFrame = track.keys.empty() ? -1 : track.keys.rbegin()->first;
  for (auto& [f, k] : track.keys) {
    int32_t g;
    // The old last key is sent straight to the new last frame, because scaling can miss it:
    // growing from 50 to 100 frames would take 49 to 98, not 99.
    if (f <= anchor) g = f;
    else if (f == oldLength - 1) g = newLength - 1;
    else g = int32_t(std::trunc((f - anchor) * ratio + anchor));
    KeyFrame nk = k;
    const int32_t modeBefore = prevMode;
    prevMode = k.mode;
    // When shortening, a later key can be truncated onto the anchor. The anchor's own key then
    // wins, and the arriving key is dropped along with the events it owns.
    if (g == anchor && f != anchor && hasAnchorKey) {
      fresh[anchor] = anchorCopy;
      if (owns) DeletePlaybackEventChain(nk.events);
      continue;
    }
    // This looks at the previous key's mode as it was before rescaling. The final key has no
    // segment after it, so it does not stay smooth here, and its in-handle is worked out afresh.
    if (modeBefore == ModeSmooth && f == lastFrame) {
      if (nk.mode == ModeSmooth) nk.mode = ModeLinear;
      nk.ResetInHandle();
      nk.autoTangent = 1;
    }
    if (nk.mode == ModeSmooth) {
      nk.outHandle.x = mapX(nk.outHandle.x);
      nk.inHandle.x = mapX(nk.inHandle.x);
      for (auto& p : nk.outArrow) p.x = mapX(p.x);
      for (auto& p : nk.inArrow) p.x = mapX(p.x);
    }
    nk.frame = g;
    // Two keys can land on one frame: at ratio 0.5, frames 20 and 21 both become 10. The later key
    // wins, so the earlier one's events must be freed before it is overwritten.
    auto existing = fresh.find(g);
    if (existing != fresh.end() && owns && existing->second.events != nk.events)
      DeletePlaybackEventChain(existing->second.events);
    fresh[g] = nk;
  }
  // The chains now live in fresh; the old map must not free them.
  for (auto& [f, k] : track.keys) k.events = nullptr;
  // The old records end up in fresh and die on return, so KeyFrame pointers taken before a length
  // change are no longer valid. That is why PlaceKey looks up its key only after calling
  // SetLength.
  track.keys.swap(fresh);
}

// Takes the new last frame, not the length: 120 makes an animation of 121 frames. A negative
// anchor keeps keys on their frames and cuts those past the end; any other anchor rescales what
// follows it.
bool CNodeAnimation::SetLength(int32_t lastFrame, int32_t anchor, const FrameValues* valuesAtAnchor) {
  const int32_t newLength = lastFrame + 1;
  const int32_t oldLength = GetDuration();
  if (newLength == oldLength) return true;
  if (newLength < 1) return false;
  if (anchor < 0) {
    if (newLength < oldLength)
      for (auto& [id, track] : m_tracks)
        if (track) track->DropKeysFrom(newLength);
    m_duration.store(newLength);
    return true;
  }
  for (auto& [id, track] : m_tracks)
    if (track) RescaleTrack(*track, oldLength, newLength, anchor);
  // Must be stored before the SetKey calls below, which compare the anchor with the duration.
  // Against the old one, an anchor past the old end would set off another length change.
  m_duration.store(newLength);
  if (valuesAtAnchor && anchor < newLength) {
    for (int32_t id = 0; id < kAnimParamCount; ++id) {
      CKeyTrack* track = GetTrack(id);
      // Mode -2 leaves a key already at the anchor untouched. Tracks that do not change need no
      // key to hold their value there.
      if (track && track->UpdateIsFlat() == 0) SetKey(id, anchor, (*valuesAtAnchor)[id], -2, true, false);
    }
  }
  return true;
}

// Ctrl held turns scaling into plain cutting, unless the caller asks for the key to be ignored.
void CNodeAnimation::SetLastFrame(int32_t lastFrame, bool scaleKeys, bool ignoreControlKey) {
  const bool rescale = scaleKeys && (ignoreControlKey || !IsKeyDown(VK_CONTROL));
  SetLength(lastFrame, rescale ? 0 : -1, nullptr);
}

// The track objects stay in the map, so pointers from GetTrack remain valid.
bool CNodeAnimation::ClearTracks() {
  for (auto& [id, track] : m_tracks)
    if (track) track->Clear();
  return true;
}

// On success the track is deleted, and the caller's pointer with it.
bool CNodeAnimation::RemoveTrack(CKeyTrack* track) {
  if (!track) return false;
  auto it = m_tracks.find(track->param);
  if (it == m_tracks.end() || it->second.get() != track) {
    // Not ours: nothing to erase, and we must not delete what we do not own.
    return false;
  }
  m_tracks.erase(it);
  return true;
}

// An existing track object is reused and only its keys are replaced, so pointers to it stay valid.
// The returned track still belongs to this animation.
CKeyTrack* CNodeAnimation::ImportTrack(const CKeyTrack& src) {
  const int32_t last = GetDuration() - 1;
  if (CKeyTrack* own = GetTrack(src.param)) {
    own->CopyKeys(src, last);
    return own;
  }
  auto track = std::make_unique<CKeyTrack>(src, last, false);
  CKeyTrack* result = track.get();
  m_tracks[src.param] = std::move(track);
  return result;
}

bool CNodeAnimation::SaveSnapshot() {
  savedDuration = GetDuration();
  bool ok = true;
  // The call stands before ok, so one failing track does not keep the rest from being saved.
  for (auto& [id, track] : m_tracks)
    if (track) ok = track->SaveSnapshot() && ok;
  return ok;
}

// Needs an earlier SaveSnapshot: a copied animation starts with savedDuration 0, which would
// become its duration.
bool CNodeAnimation::RestoreSnapshot() {
  m_duration.store(savedDuration);
  bool ok = true;
  for (auto& [id, track] : m_tracks)
    if (track) ok = track->RestoreSnapshot() && ok;
  return ok;
}

// Static means an in-frame of 0 and every track flat. Checking stops at the first track that is
// not, so the later ones do not have their flat state refreshed.
void CNodeAnimation::UpdateIsStatic() {
  bool still = GetInFrame() == 0;
  for (auto& [id, track] : m_tracks)
    if (still && track && track->UpdateIsFlat() != 1) still = false;
  isStatic = still ? 1 : 0;
}

// ---- queries ----

bool CNodeAnimation::GetKey(int32_t frame, int32_t param, int32_t* easeLength, int32_t* mode, int32_t* previousMode) const {
  if (frame < 0 || frame > GetDuration() - 1) return false;
  const CKeyTrack* track = GetTrack(param);
  const KeyFrame* key = track ? track->FindKey(frame) : nullptr;
  if (!key) return false;
  if (easeLength) *easeLength = key->easeLength;
  if (mode) *mode = key->mode;
  if (previousMode) *previousMode = key->previousMode;
  return true;
}

bool CNodeAnimation::GetKeyValue(int32_t param, int32_t frame, double* value, int32_t* mode) const {
  const KeyFrame* key = GetKeyRecord(param, frame);
  if (!key) return false;
  if (value) *value = key->value;
  if (mode) *mode = key->mode;
  return true;
}

const KeyFrame* CNodeAnimation::GetKeyRecord(int32_t param, int32_t frame) const {
  const CKeyTrack* track = GetTrack(param);
  return track ? track->FindKey(frame) : nullptr;
}

int32_t CNodeAnimation::GetFirstKeyFrame(int32_t param) const {
  const CKeyTrack* track = GetTrack(param);
  return track && !track->keys.empty() ? track->keys.begin()->first : -1;
}

int32_t CNodeAnimation::NextKeyFrame(int32_t param, int32_t frame) const {
  CKeyTrack* track = GetTrack(param);
  const KeyFrame* key = track ? track->NextKey(frame, false) : nullptr;
  return key ? key->frame : -1;
}

int32_t CNodeAnimation::PrevKeyFrame(int32_t param, int32_t frame) const {
  CKeyTrack* track = GetTrack(param);
  const KeyFrame* key = track ? track->PrevKey(frame, false) : nullptr;
  return key ? key->frame : -1;
}

int32_t CNodeAnimation::NextKeyFrameAny(int32_t frame) const {
  int32_t best = -1;
  for (int32_t id = 0; id < kAnimParamCount; ++id) {
    int32_t f = NextKeyFrame(id, frame);
    // Since -1 stands for no key, it must not win the comparison: results 30, -1 and 12 give 12.
    // PrevKeyFrameAny can use a plain maximum, where -1 loses to any real frame.
    if (f >= 0 && (best < 0 || f < best)) best = f;
  }
  return best;
}

int32_t CNodeAnimation::PrevKeyFrameAny(int32_t frame) const {
  int32_t best = -1;
  for (int32_t id = 0; id < kAnimParamCount; ++id) best = std::max(best, PrevKeyFrame(id, frame));
  return best;
}

// Looks strictly past afterParam in id order, so a caller can start with -1 and feed each result
// back in until -1 comes back.
int32_t CNodeAnimation::NextParamWithKeyAt(int32_t afterParam, int32_t frame) const {
  for (auto it = m_tracks.upper_bound(afterParam); it != m_tracks.end(); ++it)
    if (it->second && it->second->FindKey(frame)) return it->first;
  return -1;
}

// A track holds at most one key per frame, so this is the number of parameters keyed there.
int32_t CNodeAnimation::CountKeysAt(int32_t frame) const {
  int32_t n = 0;
  for (const auto& [id, track] : m_tracks)
    if (track && track->FindKey(frame)) ++n;
  return n;
}

int32_t CNodeAnimation::FindLargestValueFrame(int32_t param) const {
  const CKeyTrack* track = GetTrack(param);
  if (!track) return -1;
  double best = std::numeric_limits<double>::min();
  int32_t frame = -1;
  for (const auto& [f, key] : track->keys)
    if (key.value > best) { best = key.value; frame = f; }
  return frame;
}

}  // namespace kesto
