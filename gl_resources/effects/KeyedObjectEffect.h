#pragma once
// The key records of the keyed object effects (glow, particles, edge rays, sketch): one record per key
// frame, each with a twin key on the owner node's effect-key track whose value is the effect's index.
// Records keep the owner's frames; the track counts from the node's in-frame, and the conversion is
// made here only (TrackToRecordFrame and its inverse). The records sit behind a small lock because the
// properties window edits them while a play thread draws.

#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"
#include "scene/KeyTrack.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/ObjectEffect.h"
#include "scene/Primitive.h"

namespace kesto::gl {

// The node's in-frame: record frames are track frames plus this.
inline int32_t EffectTrackOrigin(const CPrimitive* owner) {
  const CNode* node = owner ? owner->GetNode() : nullptr;
  return node ? node->GetInFrame() : 0;
}

// The frames (track-relative) and values of the node's effect-key track, in frame order.
std::vector<std::pair<int32_t, double>> EffectTrackKeys(const CPrimitive* owner);

// A channel of a key record counts as set when its value is above the unset value -999.
inline bool IsKeyChannelSet(double value) { return value > -999.0; }

// One channel of the key records at frame c: from the last record at or before c that sets it (the
// earliest record setting it when none is before c) towards the next one after that sets it, with a
// record at frame 0 counting from the node's in-frame. A record that does not set the channel never lends
// its unset value; false (the member keeps its value) when no record sets it.
template <class Record, class Get>
bool EvaluateKeyChannel(const std::map<int32_t, Record>& keys, int32_t c, int32_t inFrame, Get get, double* out) {
  const Record* prev = nullptr;
  const Record* next = nullptr;
  for (const auto& [frame, key] : keys) {
    if (!IsKeyChannelSet(get(key))) continue;
    if (!prev || frame <= c) {
      prev = &key;
      continue;
    }
    next = &key;
    break;
  }
  if (!prev) return false;
  double value = get(*prev);
  if (next && next->frame != prev->frame) {
    const int32_t s = prev->frame == 0 ? inFrame : prev->frame;
    value += (get(*next) - get(*prev)) / double(next->frame - prev->frame) * double(c - s);
  }
  *out = value;
  return true;
}

// `Record` has an int32_t `frame` member.
template <class Record>
class CKeyedObjectEffect : public CObjectEffect {
public:
  void UpdateKeyFrames(bool dropStale) override {
    const std::vector<std::pair<int32_t, double>> keys = EffectTrackKeys(m_pOwner);
    const int32_t origin = EffectTrackOrigin(m_pOwner);
    const int32_t index = GetEffectIndex();
    std::lock_guard lock(m_recordLock);
    m_nFirstKeyFrame = keys.empty() ? -1 : TrackToRecordFrame(keys.front().first, origin);
    auto record = m_records.begin();
    for (const auto& [offset, value] : keys) {
      if (record == m_records.end()) break;
      // Keys of the other effects on the track pair with none of this effect's records.
      if (int32_t(std::trunc(value)) != index) continue;
      const int32_t c = TrackToRecordFrame(offset, origin);
      if (c == record->first) {
        ++record;
        continue;
      }
      Record moved = record->second;
      moved.frame = c;
      record = m_records.erase(record);
      m_records[c] = moved;
      if (c < m_nFirstKeyFrame) m_nFirstKeyFrame = c;
      if (record == m_records.end()) break;
    }
    if (dropStale) m_records.erase(record, m_records.end());
  }

  int32_t NextKeyFrame() override {
    const int32_t current = CurrentFrame();
    std::lock_guard lock(m_recordLock);
    auto after = m_records.upper_bound(current);
    return after == m_records.end() ? -1 : after->first;
  }

  int32_t PreviousKeyFrame() override {
    const int32_t current = CurrentFrame();
    std::lock_guard lock(m_recordLock);
    if (m_records.empty()) return -1;
    auto at = m_records.lower_bound(current);
    return at == m_records.begin() ? m_records.begin()->first : std::prev(at)->first;
  }

  // Sets the record at the owner's current frame and its twin key on the effect-key track.
  bool SetKeyAtCurrentFrame(Record record) {
    const int32_t frame = CurrentFrame();
    record.frame = frame;
    {
      std::lock_guard lock(m_recordLock);
      m_records[frame] = record;
    }
    CNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
    // The node takes the owner's frame and stores it from its in-frame.
    return node && node->SetKey(AoE, frame, double(GetEffectIndex()), ModeLinear, true);
  }

  // Removes the record at a frame of the owner and its track key.
  bool DeleteKeyAt(int32_t frame) {
    {
      std::lock_guard lock(m_recordLock);
      if (m_records.erase(frame) == 0) return false;
    }
    if (CNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr) node->DeleteKey(AoE, frame);
    return true;
  }

  // A copy for the drawing thread and the dialogs.
  std::map<int32_t, Record> Records() const {
    std::lock_guard lock(m_recordLock);
    return m_records;
  }
  void SetRecords(std::map<int32_t, Record> records) {
    std::lock_guard lock(m_recordLock);
    m_records = std::move(records);
  }

  static int32_t TrackToRecordFrame(int32_t trackFrame, int32_t origin) { return trackFrame + origin; }
  static int32_t RecordToTrackFrame(int32_t recordFrame, int32_t origin) { return recordFrame - origin; }

protected:
  int32_t CurrentFrame() const { return m_pOwner ? m_pOwner->GetCurrentFrame() : 0; }

  mutable std::mutex m_recordLock;
  std::map<int32_t, Record> m_records;
};

}  // namespace kesto::gl
