#pragma once
// The animation of one node in one transition: a key track per animated parameter, the span on the
// timeline, and the caches of evaluated values that the play thread reads.
//
// Keys, tracks and the editing operations belong to the user-interface thread. The play thread reads only
// the timing words (atomic) and the published caches.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "scene/FrameCache.h"
#include "scene/InstanceSerial.h"
#include "scene/KeyTrack.h"

namespace kesto {

class Archive;
class CNode;
class C3DMotionPath;

// The longest animation the program makes: 30 minutes at 60 frames a second. Each frame of an animation
// takes a cached row of values, so a longer one read from a file is a broken record.
constexpr int32_t kMaxAnimationFrames = 30 * 60 * 60;

class CNodeAnimation {
public:
  using TrackMap = std::map<int32_t, std::unique_ptr<CKeyTrack>>;

  CNodeAnimation();
  explicit CNodeAnimation(const std::string& name);
  CNodeAnimation(const CNodeAnimation& src);
  CNodeAnimation& operator=(const CNodeAnimation&) = delete;
  ~CNodeAnimation();

  CNodeAnimation& CopyFrom(const CNodeAnimation& src);

  // Key editing; frames are relative to the animation's frame 0.
  bool SetKey(int32_t param, int32_t frame, double value, int32_t mode, bool create, bool firstEdit);
  bool SetKeyFrom(int32_t param, int32_t frame, double value, int32_t mode, bool create, bool firstEdit,
                  int32_t sourceFrame, const KeyFrame& source);
  bool SetKeyMode(int32_t frame, int32_t param, int32_t easeLength, int32_t mode, bool clearPrevious);
  bool ResetTangents(CKeyTrack& track, int32_t frame);
  bool DeleteKey(int32_t param, int32_t frame);
  bool MoveKey(int32_t param, int32_t fromFrame, int32_t toFrame);
  bool SetLength(int32_t lastFrame, int32_t anchor, const FrameValues* valuesAtAnchor);
  void SetLastFrame(int32_t lastFrame, bool scaleKeys, bool ignoreControlKey);
  bool ClearTracks();
  bool RemoveTrack(CKeyTrack* track);
  CKeyTrack* ImportTrack(const CKeyTrack& src);
  bool SaveSnapshot();
  bool RestoreSnapshot();
  void UpdateIsStatic();
  // Gives the PlaybackEvent key at frame its chain of events (owned from now on); an existing chain is
  // deleted. A null chain clears the key's events. False without a key there.
  bool AttachEvents(int32_t frame, CPlaybackEvent* chain);
  CPlaybackEvent* GetEvents(int32_t frame) const;

  // The animation record. Writing: window = {start, span} (-1 entries are replaced: start 0, span the
  // duration) and the result is `more`. Reading: the result is the record's more flag.
  bool Serialize(Archive& ar, int32_t window[2], bool more, bool keepName);

  // Key queries.
  bool GetKey(int32_t frame, int32_t param, int32_t* easeLength, int32_t* mode, int32_t* previousMode) const;
  bool GetKeyValue(int32_t param, int32_t frame, double* value, int32_t* mode) const;
  const KeyFrame* GetKeyRecord(int32_t param, int32_t frame) const;
  int32_t GetFirstKeyFrame(int32_t param) const;
  int32_t NextKeyFrame(int32_t param, int32_t frame) const;
  int32_t PrevKeyFrame(int32_t param, int32_t frame) const;
  int32_t NextKeyFrameAny(int32_t frame) const;
  int32_t PrevKeyFrameAny(int32_t frame) const;
  int32_t NextParamWithKeyAt(int32_t afterParam, int32_t frame) const;
  int32_t CountKeysAt(int32_t frame) const;
  int32_t FindLargestValueFrame(int32_t param) const;

  CKeyTrack* GetTrack(int32_t param) const;
  CKeyTrack* FindOrCreateTrack(int32_t param);
  const TrackMap& Tracks() const { return m_tracks; }
  TrackMap& Tracks() { return m_tracks; }

  // Playback position.
  int32_t ResolveFrame(int32_t frame) const { return frame >= 0 ? frame : m_playFrame.load(); }
  void ResetPlayback(int32_t frame = 0);
  // One frame on: true while running or held, false at the end.
  bool AdvanceFrame();
  bool IsFinished(bool honourHold) const;
  bool StepRepeat(double target, int32_t lag, int32_t leaderFrame);
  int32_t GetLastFrame() const { return m_inFrame.load() + m_duration.load() - 1; }
  void SetPlayFrame(int32_t frame) { m_playFrame.store(frame); }
  bool GetNextTransition(std::string& out) const;

  // End trigger: 0 none, 1 wait for the operator, 2 delay (arg frames), 3 wait for GPI input arg, 4 hold,
  // 5 pulse GPI output arg. Setting one tells the node's scene to show its pause status.
  bool SetEndTrigger(int32_t mode, int32_t arg);
  // True when the trigger has ended now (mode and released flag cleared).
  bool PollEndTrigger(int32_t frame, int32_t field);
  int32_t GetEndTriggerMode() const { return m_endTriggerMode.load(); }
  int32_t GetEndTriggerArg() const { return endTriggerArg.load(); }
  void ReleaseEndTrigger() { endTriggerReleased.store(true); }
  bool IsEndTriggerReleased() const { return endTriggerReleased.load(); }

  // Timing, read by the play thread.
  int32_t GetDuration() const { return m_duration.load(); }
  void SetDuration(int32_t frames) { m_duration.store(frames); }
  int32_t GetInFrame() const { return m_inFrame.load(); }
  void SetInFrameValue(int32_t frame) { m_inFrame.store(frame); }
  bool GetHoldLastFrame() const { return m_holdLastFrame.load(); }
  void SetHoldLastFrame(bool hold) { m_holdLastFrame.store(hold); }
  bool GetLoop() const { return m_loop.load(); }
  void SetLoop(bool loop) { m_loop.store(loop); }
  int32_t GetPlayFrame() const { return m_playFrame.load(); }

  // Caches.
  FrameCachePtr GetFrameCache() const { return m_frameCache.load(); }
  FrameCachePtr GetFieldCache() const { return m_fieldCache.load(); }
  void PublishFrameCache(FrameCachePtr cache) { m_frameCache.store(std::move(cache)); }
  void PublishFieldCache(FrameCachePtr cache) { m_fieldCache.store(std::move(cache)); }
  void DropCaches();

  C3DMotionPath* GetMotionPath() const { return m_motionPath.get(); }
  void SetMotionPath(C3DMotionPath* path);  // takes ownership

  CNode* node = nullptr;
  int32_t isStatic = 1;
  int32_t savedDuration = 0;
  std::string name;
  std::string nextTransition;
  int32_t savedInFrame = -1;
  // Written by the user-interface thread, read by the play thread.
  std::atomic<int32_t> endTriggerArg{0};
  double repeatCount = 0.0;
  int32_t recordVersion = 0;
  std::atomic<bool> endTriggerReleased{false};
  // Tells this animation from a later one at the same address (a copy gets its own).
  InstanceSerial serial;

private:
  bool EndTrigger();
  KeyFrame* PlaceKey(int32_t param, int32_t frame, double value, int32_t mode, bool create, bool firstEdit,
                     CKeyTrack*& track, double& oldValue, bool& isNew);
  void FollowValueChange(CKeyTrack& track, KeyFrame& key, int32_t frame, double delta, int32_t prevFrame);
  void RescaleTrack(CKeyTrack& track, int32_t oldLength, int32_t newLength, int32_t anchor);
  bool ApplyParamSideEffects(int32_t param, int32_t frame, double value);
  void AddDefaultKeys();
  void ReadTracks(Archive& ar, int32_t version);
  bool ReadTail(Archive& ar, int32_t version, bool keepName);

  TrackMap m_tracks;
  std::atomic<int32_t> m_duration{151};
  std::atomic<int32_t> m_inFrame{0};
  std::atomic<int32_t> m_playFrame{-1};
  std::atomic<int32_t> m_endTriggerMode{0};
  std::atomic<bool> m_holdLastFrame{true};
  std::atomic<bool> m_loop{false};
  FrameCacheSlot m_frameCache;
  FrameCacheSlot m_fieldCache;
  std::unique_ptr<C3DMotionPath> m_motionPath;
};

}  // namespace kesto
