/*
 * Turns frame numbers into limits and timecode text, and passes frame and rate changes on to the
 * registered windows through the message hub. The sending methods go through the copy that
 * Windows() returns, so a receiver may register or unregister inside its handler without
 * deadlocking on m_lock. A window removed during such a walk can still be in the copy, so
 * HasReceiver is asked before each message.
 */
#include "app/TimeUpdateList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kesto {

int MaxAnimationFrames(float framesPerSecond) {
  int whole = int(std::lround(framesPerSecond));
  // A rate that rounds to zero or below counts as 30. For 29.97 the rounded rate is 30, which
  // gives 30 * 60 * 30 = 54000 frames.
  if (whole <= 0) whole = 30;
  return kMaxAnimationMinutes * 60 * whole;
}

std::string FrameTimecodeText(int frame, int framesPerSecond) {
  if (framesPerSecond <= 0) framesPerSecond = 30;
  if (frame < 0) frame = 0;
  int frames = frame % framesPerSecond;
  int seconds = frame / framesPerSecond;
  char text[32];
  // Frame 3725 at 30 per second is 124 seconds and 5 frames, so the text is "00:02:04:05".
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60, frames);
  return text;
}

void TimeUpdateList::Register(ReceiverId window) {
  std::lock_guard lock(m_lock);
  // Duplicates are kept: a window registered twice gets each message twice and needs two
  // Unregister calls.
  m_windows.push_back(window);
}

void TimeUpdateList::Unregister(ReceiverId window) {
  std::lock_guard lock(m_lock);
  auto it = std::find(m_windows.begin(), m_windows.end(), window);
  if (it != m_windows.end()) m_windows.erase(it);
}

bool TimeUpdateList::Contains(ReceiverId window) const {
  std::lock_guard lock(m_lock);
  return std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end();
}

std::vector<ReceiverId> TimeUpdateList::Windows() const {
  std::lock_guard lock(m_lock);
  return m_windows;
}

// The frame is only passed on, not stored; CurrentFrame changes through SetCurrentFrame alone.
LRESULT TimeUpdateList::SendFrameChange(ReceiverId source, bool playing, int frame) const {
  MessageHub* hub = GetMessageHub();
  if (hub == nullptr) return 0;
  LRESULT result = 0;
  for (ReceiverId window : Windows()) {
    if (window == source || !hub->HasReceiver(window)) continue;
    result = hub->Send(window, kFrameChangeMessage, WPARAM(playing ? 1 : 0), LPARAM(frame));
  }
  return result;
}

void TimeUpdateList::Notify(ReceiverId source, void* data) const {
  MessageHub* hub = GetMessageHub();
  if (hub == nullptr) return;
  for (ReceiverId window : Windows()) {
    if (window == source || !hub->HasReceiver(window)) continue;
    hub->Send(window, kTimeNotifyMessage, 0, reinterpret_cast<LPARAM>(data));
  }
}

void TimeUpdateList::NotifyFrameRate(float rate) const {
  MessageHub* hub = GetMessageHub();
  if (hub == nullptr) return;
  for (ReceiverId window : Windows()) {
    if (!hub->HasReceiver(window)) continue;
    // A posted message can be handled after this call has returned, so each window gets its own
    // heap copy of the rate.
    hub->Post(window, kTimeNotifyMessage, 0, 0, ParamBlock(std::make_unique<float>(rate)));
  }
}

}  // namespace kesto
