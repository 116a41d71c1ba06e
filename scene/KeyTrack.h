#pragma once
// One parameter's keys, ordered by frame, and their evaluation into a column of frame-value rows.
//
// Rows: one per frame, or for field rendering (interlaced) two per frame, row 2f for frame f and row
// 2f + 1 for frame f + 1/2.

#include <cstdint>
#include <map>
#include <memory>

#include "scene/KeyFrame.h"

namespace kesto {

class Archive;
class CNodeAnimation;

class CKeyTrack {
public:
  using KeyMap = std::map<int32_t, KeyFrame>;

  explicit CKeyTrack(int32_t param = 0, bool eventsNotOwned = false);
  // A copy of src's keys up to lastFrame (see CopyKeys). A copy that owns its events gets chains of its
  // own; one that does not shares the source's.
  CKeyTrack(const CKeyTrack& src, int32_t lastFrame, bool eventsNotOwned);
  CKeyTrack(const CKeyTrack&) = delete;
  CKeyTrack& operator=(const CKeyTrack&) = delete;
  virtual ~CKeyTrack();

  // Keys.
  void CopyKeys(const CKeyTrack& src, int32_t lastFrame);
  KeyFrame* FindKey(int32_t frame);
  const KeyFrame* FindKey(int32_t frame) const;
  KeyFrame* NextKey(int32_t frame, bool inclusive);
  KeyFrame* PrevKey(int32_t frame, bool inclusive);
  KeyFrame* FirstKey();
  KeyFrame* LastKey();
  // Erases one key, deleting its event chain when the track owns events.
  void EraseKey(int32_t frame);
  // Erases every key (owned chains deleted).
  void Clear();
  // Drops keys at frames >= frame.
  void DropKeysFrom(int32_t frame);
  void DeleteEventChain(CPlaybackEvent* chain) const;

  // The key-track record. window = {start, span}, already resolved (no -1), used when writing; owner is
  // given to events read.
  void Serialize(Archive& ar, const int32_t window[2], CNodeAnimation* owner);

  int32_t UpdateIsFlat();
  bool ForceHoldMode(int32_t& mode, bool always) const;
  bool SaveSnapshot();
  // Swaps the keys with the snapshot and deletes it; false without a snapshot.
  bool RestoreSnapshot();
  bool HasSnapshot() const { return snapshot != nullptr; }

  // Reverse in time over frames 0..last: the whole operation the node's reverse runs on each track.
  void Reverse(int32_t last);
  // Its steps, for callers that run them one by one.
  void PrepareReverse();
  void NormaliseEnds();
  void ShiftModesBack();
  void MirrorHandles();
  void ReverseFrom(const CKeyTrack& copy, int32_t last);
  void EnsureStartKey();
  void NormaliseHandles();

  // Evaluation. rows must hold g(lastFrame) + 1 records.
  void Evaluate(FrameValues* rows, int32_t lastFrame, bool interlaced);
  void EvaluateRange(FrameValues* rows, int32_t fromKey, int32_t toKey, int32_t lastFrame);
  void EvaluateSegment(FrameValues* rows, int32_t from, int32_t to, double y0, double y1, int32_t mode,
                       bool interlaced);
  void EvaluateLinearSegment(FrameValues* rows, int32_t from, int32_t to, double y0, double y1, bool interlaced);
  void EvaluateColourSegment(FrameValues* rows, int32_t from, int32_t to, double y0, double y1, bool interlaced);
  void EvaluateEaseSegment(FrameValues* rows, int32_t from, int32_t to, double y0, double y1, bool interlaced);
  void EvaluateSmoothSegment(FrameValues* rows, int32_t from, int32_t to, double y0, double y1, bool interlaced);
  void SampleSpline(FrameValues* rows, int32_t from, int32_t to, double y0, double y1, KeyPoint h1, KeyPoint h2,
                    bool interlaced, bool parametric);

  KeyMap keys;
  int32_t param = 0;
  int32_t isFlat = 1;
  std::unique_ptr<KeyMap> snapshot;
  bool eventsNotOwned = false;

private:
  bool OwnsEvents() const { return !eventsNotOwned && param == PlaybackEvent; }
  void CloneChains(KeyMap& map) const;
  void FreeChains(KeyMap& map) const;
  void WriteRecord(Archive& ar, const int32_t window[2]);
  void ReadRecord(Archive& ar, CNodeAnimation* owner);
};

}  // namespace kesto
