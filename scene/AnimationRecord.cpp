// The animation and key-track records as stored after each node in a scene record.
#include <algorithm>
#include <vector>

#include "platform/Archive.h"
#include "scene/MotionPath.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/PlaybackEvent.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

// These versions are the ones written; the readers also accept older ones. Animation version 3
// brought the in-frame, names and flags, and version 4 the motion path. Track version 2 brought
// the handles, and version 3 the previous mode and ease length.
constexpr int32_t kAnimationVersion = 4;
constexpr int32_t kTrackVersion = 3;

PlaybackEventCreator g_eventCreator = nullptr;
MotionPathCreator g_pathCreator = nullptr;

[[noreturn]] void BadFormat(const char* what) { throw ArchiveException(ArchiveException::badFormat, what); }

int32_t ReadInt(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

double ReadDouble(Archive& ar) {
  double v = 0.0;
  ar >> v;
  return v;
}

// Smallest bytes a key record of this version can take: frame, value, mode, handles, previousMode, ease.
uint64_t MinKeyBytes(int32_t version) {
  // The sums are 16, 48 and 56 bytes. They hold for event keys too, because an empty chain is just
  // its 8-byte 0.0 end mark in the value's place.
  if (version <= 1) return 4 + 8 + 4;
  if (version == 2) return 4 + 8 + 4 + 32;
  return 4 + 8 + 4 + 32 + 8;
}

// Each event is preceded by 1.0 and its type id, and 0.0 ends the list. A null chain therefore
// writes only the 0.0.
void WriteChain(Archive& ar, const CPlaybackEvent* chain) {
  for (const CPlaybackEvent* e = chain; e; e = e->next) {
    ar << 1.0 << LONG(e->GetTypeId());
    const_cast<CPlaybackEvent*>(e)->Serialize(ar);
  }
  ar << 0.0;
}

CPlaybackEvent* ReadChain(Archive& ar, CNodeAnimation* owner) {
  CPlaybackEvent* first = nullptr;
  CPlaybackEvent* last = nullptr;
  try {
    while (ReadDouble(ar) != 0.0) {
      const int32_t type = ReadInt(ar);
      CPlaybackEvent* e = CreatePlaybackEvent(type, owner);
      if (!e) throw ArchiveException(ArchiveException::badIndex, "unknown playback event type");
      (last ? last->next : first) = e;
      last = e;
      e->Serialize(ar);
    }
  } catch (...) {
    DeletePlaybackEventChain(first);
    throw;
  }
  return first;
}

// Frame and value are passed apart from the attributes so that a synthesized key can borrow the
// mode, handles and ease of a real one.
void WriteKey(Archive& ar, int32_t param, int32_t frame, double value, const KeyFrame& attrs,
              const CPlaybackEvent* chain) {
  ar << LONG(frame);
  if (param == PlaybackEvent) WriteChain(ar, chain);
  else ar << value;
  ar << LONG(attrs.mode) << attrs.outHandle.x << attrs.outHandle.y << attrs.inHandle.x << attrs.inHandle.y
     << LONG(attrs.previousMode) << LONG(attrs.easeLength);
}

}  // namespace

void SetPlaybackEventCreator(PlaybackEventCreator creator) { g_eventCreator = creator; }

// Returns null until a creator is registered; ReadChain reports that as an unknown event type.
CPlaybackEvent* CreatePlaybackEvent(int32_t typeId, CNodeAnimation* owner) {
  return g_eventCreator ? g_eventCreator(typeId, owner) : nullptr;
}

void SetMotionPathCreator(MotionPathCreator creator) { g_pathCreator = creator; }

C3DMotionPath* CreateMotionPath() { return g_pathCreator ? g_pathCreator() : nullptr; }

void C3DMotionPath::Serialize(Archive& ar) {
  if (ar.IsStoring()) return;  // a bare path has nothing to write (HasRecord is false)
  BadFormat("motion path record without a path reader");
}

// ---- key track ----

void CKeyTrack::Serialize(Archive& ar, const int32_t window[2], CNodeAnimation* owner) {
  if (ar.IsStoring()) WriteRecord(ar, window);
  else ReadRecord(ar, owner);
}

// Writes the keys inside the window with frames relative to its start, and adds up to two
// synthesized keys to stand in for keys that are cut off. The window is a start and a length: {10,
// 40} covers frames 10 to 50, both included.
void CKeyTrack::WriteRecord(Archive& ar, const int32_t window[2]) {
  const int32_t start = window[0];
  const int32_t end = window[0] + window[1];
  const auto keyCount = static_cast<int64_t>(keys.size());
  int64_t inside = 0;
  for (const auto& [frame, key] : keys)
    if (frame >= start && frame <= end) ++inside;
  const bool hasStart = keys.count(start) != 0;
  const bool before = !keys.empty() && keys.begin()->first < start && !hasStart;

  // The count goes into the record ahead of the keys, so which synthesized keys are due has to be
  // settled first. Keys at 5, 20 and 80 with window {10, 40} have one key inside; no key at 50
  // adds a closing one, and the key before 10 adds a start one, giving 3.
  int64_t count = inside;
  bool startDue = false;
  bool closeDue = false;
  if (keyCount > 0 && inside == 0) {
    // A track whose keys all lie outside the window still gets a key at frame 0, so its value
    // there is not lost.
    count = 1;
    startDue = true;
  }
  if (count != keyCount && keys.count(end) == 0) {
    closeDue = true;
    ++count;
  }
  if (!startDue && count != keyCount && before) {
    startDue = true;
    ++count;
  }

  ar << LONG(kTrackVersion) << LONG(count);
  // The synthesized keys follow these in the record even when their frames are earlier; the reader
  // files keys by frame, so the order does not matter to the map.
  for (const auto& [frame, key] : keys)
    if (frame >= start && frame <= end) WriteKey(ar, param, frame - start, key.value, key, key.events);
  if (!startDue && !closeDue) return;

  // Synthesized keys take the track's evaluated value and the attributes of the next key after the window.
  const int32_t lastFrame = std::max(end, keys.rbegin()->first);
  // Rows are indexed by frame number from 0, so the buffer needs one more row than the last frame.
  std::vector<FrameValues> rows(static_cast<size_t>(lastFrame) + 1);
  Evaluate(rows.data(), lastFrame, false);
  // The first key past the window lends its attributes; when there is none, the track's last key
  // does.
  auto ref = keys.upper_bound(end);
  const KeyFrame& attrs = ref != keys.end() ? ref->second : keys.rbegin()->second;
  auto valueAt = [&](int32_t f) { return f >= 0 && f <= lastFrame ? rows[f][param] : 0.0; };
  // A synthesized event key carries no events: they fire only at their own frames.
  if (startDue) WriteKey(ar, param, 0, param == PlaybackEvent ? 0.0 : valueAt(start), attrs, nullptr);
  // The closing key lies one frame before the window's end. Window {10, 40} stores it at frame 39
  // with the value of frame 49.
  if (closeDue)
    WriteKey(ar, param, end - 1 - start, param == PlaybackEvent ? 0.0 : valueAt(end - 1), attrs, nullptr);
}

// Merges the stored keys into the track. Event chains are read in place of values, and fields
// absent from older versions get defaults.
void CKeyTrack::ReadRecord(Archive& ar, CNodeAnimation* owner) {
  const int32_t version = ReadInt(ar);
  const int32_t keyCount = ReadInt(ar);
  // Checked before the loop so that a broken count is refused at once. With 560 bytes left, a
  // version 3 record can hold at most 10 keys.
  if (keyCount < 0 || static_cast<uint64_t>(keyCount) > ar.Remaining() / MinKeyBytes(version))
    BadFormat("key count larger than the record");
  if (keyCount > 1) isFlat = 0;

  int32_t firstFrame = 0;
  double values[2] = {0.0, 0.0};
  for (int32_t i = 0; i < keyCount; ++i) {
    const int32_t frame = ReadInt(ar);
    // Saving evaluates every frame up to the last key: a key far outside any animation is a broken record.
    if (frame < -kMaxAnimationFrames || frame > kMaxAnimationFrames) BadFormat("key frame out of range");
    double value = 0.0;
    CPlaybackEvent* chain = nullptr;
    if (param == PlaybackEvent) {
      chain = ReadChain(ar, owner);
      // An event key has no number of its own: its value is 1 when it carries events and 0 when
      // its chain is empty.
      value = chain ? 1.0 : 0.0;
    } else {
      value = ReadDouble(ar);
      if (!BoundKeyValue(param, value)) BadFormat("key value is not a number");
    }
    // A frame that is already keyed is overwritten, and its old event chain is freed first if the
    // track owns its events.
    auto [it, isNew] = keys.try_emplace(frame);
    KeyFrame& key = it->second;
    if (!isNew && OwnsEvents()) DeletePlaybackEventChain(key.events);
    key.frame = frame;
    key.value = value;
    key.events = chain;
    key.mode = ReadInt(ar);
    if (version >= 2) {
      for (double* handle : {&key.outHandle.x, &key.outHandle.y, &key.inHandle.x, &key.inHandle.y}) {
        *handle = ReadDouble(ar);
        // Id -1 selects the general limit of a million, whatever parameter the track holds.
        if (!BoundKeyValue(-1, *handle)) BadFormat("key handle is not a number");
      }
    } else {
      key.ResetOutHandle();
      key.ResetInHandle();
    }
    key.previousMode = -1;
    key.easeLength = 0;
    key.parametric = version <= 2 ? 1 : 0;
    if (version >= 3) {
      const int32_t previousMode = ReadInt(ar);
      const int32_t easeLength = ReadInt(ar);
      // Modes end at 6, so a larger value marks the key as parametric and both numbers are
      // dropped. They are read beforehand in any case, to keep the archive in step.
      if (previousMode > 6) {
        key.parametric = 1;
      } else {
        key.previousMode = previousMode;
        key.easeLength = easeLength;
      }
    }
    if (i == 0) firstFrame = frame;
    if (i < 2) values[i] = value;
  }
  // Two equal keys count as flat only if the first is at frame 0: value 5 at frames 0 and 40 is
  // flat, at 10 and 40 it is not.
  if (isFlat == 0 && keyCount == 2 && firstFrame == 0 && values[0] == values[1]) isFlat = 1;
}

// ---- animation ----

bool CNodeAnimation::Serialize(Archive& ar, int32_t window[2], bool more, bool keepName) {
  // Loading and storing must keep the same field order: duration, tracks, then the tail that
  // ReadTail takes apart. The result tells whether another animation record follows.
  if (ar.IsLoading()) {
    const int32_t version = ReadInt(ar);
    const int32_t duration = ReadInt(ar);
    if (duration < 0) throw ArchiveException(ArchiveException::badSchema, "negative animation duration");
    if (duration > kMaxAnimationFrames) BadFormat("animation longer than 30 minutes");
    SetDuration(duration);
    ReadTracks(ar, version);
    const bool follows = ReadTail(ar, version, keepName);
    recordVersion = version;
    return follows;
  }

  // -1 stands for the default start or length. The resolved numbers are written back into the
  // caller's array.
  if (window[0] == -1) window[0] = 0;
  if (window[1] == -1) window[1] = GetDuration();
  const int32_t resolved[2] = {window[0], window[1]};
  // The stored duration is cut to the window: a length of 40 from a 100-frame animation stores 41,
  // while the full length of 100 stores 100.
  ar << LONG(kAnimationVersion) << LONG(std::min(GetDuration(), window[1] + 1)) << LONG(m_tracks.size());
  for (const auto& [id, track] : m_tracks) {
    ar << LONG(id);
    if (track) track->Serialize(ar, resolved, this);
    else ar << LONG(4) << LONG(0);
  }
  ar << LONG(GetInFrame()) << name << nextTransition << LONG(GetHoldLastFrame() ? 1 : 0)
     << LONG(GetLoop() ? 1 : 0) << LONG(more ? 1 : 0);
  const bool hasPath = m_motionPath && m_motionPath->HasRecord();
  ar << LONG(hasPath ? 1 : 0);
  if (hasPath) m_motionPath->Serialize(ar);
  return more;
}

void CNodeAnimation::ReadTracks(Archive& ar, int32_t version) {
  const int32_t trackCount = ReadInt(ar);
  // Each entry holds at least its id and an empty track record.
  if (trackCount < 0 || static_cast<uint64_t>(trackCount) > ar.Remaining() / 12)
    BadFormat("track count larger than the record");
  const int32_t noWindow[2] = {0, 0};
  for (int32_t i = 0; i < trackCount; ++i) {
    int32_t id = ReadInt(ar);
    // In records before version 2, id 18 is read as EffectPct, which is 17 in the enum.
    if (version < 2 && id == 18) id = 17;
    if (id < 0 || id >= kAnimParamCount) BadFormat("unknown animation parameter");
    auto& slot = m_tracks[id];
    // An id that is already present keeps its track, and the stored keys are merged into it.
    if (!slot) slot = std::make_unique<CKeyTrack>(id, false);
    CKeyTrack* track = slot.get();
    track->Serialize(ar, noWindow, this);
    // A track that is not flat changes over time, so its node can no longer count as static. The
    // check below passes that on to this animation and the scene.
    if (track->UpdateIsFlat() == 0 && node) node->ClearStatic();
    if (isStatic && node && !node->UpdateStatic()) {
      isStatic = 0;
      if (node->GetScene()) node->GetScene()->ClearStaticScene();
    }
    // Must stay the last step of the loop body: erasing destroys the track that `track` and `slot`
    // refer to.
    if (track->keys.empty()) m_tracks.erase(id);
  }
}

bool CNodeAnimation::ReadTail(Archive& ar, int32_t version, bool keepName) {
  if (version >= 3) {
    const int32_t in = ReadInt(ar);
    if (in < -kMaxAnimationFrames || in > kMaxAnimationFrames) BadFormat("in-frame out of range");
    SetInFrameValue(in);
    std::string stored;
    ar >> stored;
    // Transitions are found by name; a nameless one could never be told from the start of a list.
    if (stored.empty()) BadFormat("element animation without a transition name");
    // The stored name is read and checked even when the present one is kept, because its bytes
    // have to be consumed.
    if (!keepName) name = stored;
    ar >> nextTransition;
    bool hold = ReadInt(ar) != 0;
    CPrimitive* element = node ? node->GetPrimitive() : nullptr;
    // A control element never holds its last frame, whatever the record says.
    if (element && element->GetKind() == KindControl) hold = false;
    SetHoldLastFrame(hold);
    SetLoop(ReadInt(ar) != 0);
  } else {
    // Older records end after the tracks, so the in-frame comes from the node and the name from
    // the scene, or "Default" without one.
    SetInFrameValue(node ? node->GetPendingInFrame() : 0);
    if (!keepName) {
      INodeScene* scene = node ? node->GetScene() : nullptr;
      name = scene ? scene->GetDefaultTransitionName() : "Default";
    }
    nextTransition.clear();
    SetHoldLastFrame(false);
  }
  // The version test comes first on purpose: reading the flag from an older record would swallow
  // the start of whatever follows it.
  const bool more = version >= 3 && ReadInt(ar) != 0;
  if (version < 4 || ReadInt(ar) == 0) return more;
  // The pointer owns the path until it has been read completely, so an exception in between frees
  // it. Only then is it handed to the animation.
  std::unique_ptr<C3DMotionPath> path(CreateMotionPath());
  if (!path) BadFormat("motion path record without a path reader");
  path->SetElement(node ? node->GetPrimitive() : nullptr);
  path->Serialize(ar);
  SetMotionPath(path.release());
  return more;
}

}  // namespace kesto
