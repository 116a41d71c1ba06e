/*
 * Keeps one entry per board, at index board less one, and compares and overwrites it under one
 * lock. Asking also records, so two questions about an unchanged clip give false, then true.
 */
#include "media/clip/CuedClips.h"

#include "devices/clip/ClipControl.h"
#include "devices/clip/ClipDevices.h"
#include "media/clip/ClipPrimitive.h"

namespace kesto {

CCuedClips& CCuedClips::Instance() {
  static CCuedClips record;
  return record;
}

bool CCuedClips::IsAlreadyCued(CClipPrimitive& clip) {
  CClipData* record = clip.GetClipRecord();
  const int32_t board = record->GetActiveBoard();
  if (board < 1 || board > kChannels) return false;
  const std::string file = record->GetAviFile();
  std::lock_guard lock(m_lock);
  Entry& entry = m_entries[board - 1];
  const bool same = entry.used && entry.file == file && entry.inPoint == record->InPoint &&
                    entry.outPoint == record->OutPoint;
  // Written on a mismatch too, so the entry describes the clip asked about last.
  entry.used = true;
  entry.file = file;
  entry.inPoint = record->InPoint;
  entry.outPoint = record->OutPoint;
  return same;
}

void CCuedClips::Forget(int32_t board) {
  // Without a player this falls back to board 1; a port outside 1 to 8 is dropped by the range
  // check below.
  if (board <= 0) {
    CAllHardware* player = GetMatroxDevice();
    board = player ? player->GetActivePort(0) : 1;
  }
  if (board < 1 || board > kChannels) return;
  std::lock_guard lock(m_lock);
  m_entries[board - 1] = Entry{};
}

void CCuedClips::ForgetAll() {
  std::lock_guard lock(m_lock);
  for (Entry& entry : m_entries) entry = Entry{};
}

bool CCuedClips::IsRecorded(int32_t board) {
  if (board < 1 || board > kChannels) return false;
  std::lock_guard lock(m_lock);
  return m_entries[board - 1].used;
}

}  // namespace kesto
