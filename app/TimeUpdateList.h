#pragma once
// The windows that show the scene's current frame, and that frame. Moving the time in one window moves
// all the others. Windows register on the user-interface thread while the canvas's multimedia timer
// may walk the list during play, so walks take a copy under the lock and send without holding it.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageHub.h"

namespace kesto {

constexpr UINT kFrameChangeMessage = 0x806B;  // wParam playing, lParam frame
constexpr UINT kTimeNotifyMessage = 0x8070;   // wParam 0, lParam the data pointer
constexpr int kMaxAnimationMinutes = 30;

// The frame count of the longest animation at a frame rate (whole frames per second).
int MaxAnimationFrames(float framesPerSecond);
// "HH:MM:SS:FF" of a frame number at whole frames per second.
std::string FrameTimecodeText(int frame, int framesPerSecond);

class TimeUpdateList {
public:
  void Register(ReceiverId window);
  void Unregister(ReceiverId window);
  bool Contains(ReceiverId window) const;
  std::vector<ReceiverId> Windows() const;

  int CurrentFrame() const { return m_currentFrame.load(); }
  void SetCurrentFrame(int frame) { m_currentFrame.store(frame); }

  // Sends the frame change to every listed window but the source that is still a window; the last
  // reply.
  LRESULT SendFrameChange(ReceiverId source, bool playing, int frame) const;
  // Sends 0x8070 with the data to every listed window but the source.
  void Notify(ReceiverId source, void* data) const;
  // Posts 0x8070 with the system frame rate in its block to every listed window (from any thread).
  void NotifyFrameRate(float rate) const;

private:
  mutable std::mutex m_lock;
  std::vector<ReceiverId> m_windows;
  std::atomic<int> m_currentFrame{0};
};

}  // namespace kesto
