#pragma once
// The transport of an output channel: a periodic timer that paces the channel's frame loops, and a
// queue of commands (pause for some ticks, go to a frame) that the loops consume frame by frame.
//
// The timer thread consumes commands while the interface thread queues them, so the list has its
// own lock; frame, delay and last frame are single atomics read by the channel's loops.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "platform/MessageHub.h"
#include "platform/Timer.h"
#include "playout/ChannelHooks.h"

namespace kesto {

class CFrameBuffer;

// Window messages of the transport bar.
constexpr UINT kMsgTransportFrame = 0x806B;      // lParam: the frame
constexpr UINT kMsgTransportFrameRate = 0x8070;  // block: the rate as a float

struct TransportCmd {
  int32_t frame = 0;  // the transport frame at which it applies
  int32_t kind = 0;   // kTransportPause or kTransportGoTo
  int32_t value = 0;  // pause: ticks to wait (-1: no status text); go-to: the target frame
};
constexpr int32_t kTransportPause = 1;
constexpr int32_t kTransportGoTo = 2;

// Commands in frame order; those of the same frame in the order they were queued.
class CTransportCmdList {
public:
  virtual ~CTransportCmdList() = default;
  virtual void Clear();
  // The first command of the frame; false when there is none.
  virtual bool Find(int32_t frame, TransportCmd* command) const;
  void Append(const TransportCmd& command);
  // Find, and remove what was found.
  bool Take(int32_t frame, TransportCmd* command);
  size_t Count() const;

private:
  mutable std::mutex m_lock;
  std::list<TransportCmd> m_commands;
};

class CTransportMgr : public IChannelTransport {
public:
  explicit CTransportMgr(CFrameBuffer* channel);
  ~CTransportMgr() override;
  CTransportMgr(const CTransportMgr&) = delete;
  CTransportMgr& operator=(const CTransportMgr&) = delete;

  void Reset();
  // Starts the periodic timer: with useCallback it runs TimerProc, else it sets the render event.
  // False without a render event or when the timer cannot start.
  bool Start(DWORD periodMs, int32_t delay, bool useCallback);
  bool StopTimer();
  bool QueuePause(int32_t frame, int32_t ticks);
  // Appends a go-to command.
  void QueueGoTo(int32_t frame, int32_t target) override;
  bool ClearPause();
  bool Step();
  void SignalFrame();
  void PostFrame();
  int32_t WaitNextFrame(DWORD milliseconds);
  bool WaitRenderTimer(DWORD milliseconds);
  // One tick of the timer on the timer's thread.
  void TimerProc();

  void SetRenderEvent(HANDLE event) { m_renderEvent.store(event); }
  HANDLE GetRenderEvent() const { return m_renderEvent.load(); }
  int32_t GetFrame() const { return m_frame.load(); }
  int32_t GetDelay() const { return m_delay.load(); }
  int32_t GetLastFrame() const { return m_lastFrame.load(); }
  bool TimerRunning() const { return m_timer.Running(); }
  CTransportCmdList* Commands() const { return m_commands.get(); }

  // ---- IChannelTransport ----
  void SetFrameTarget(int32_t frame) override { m_frame.store(frame); }
  int32_t GetFrameTarget() const override { return m_frame.load(); }
  bool IsRunning() const override { return TimerRunning(); }
  void Signal() override { Announce(); }
  void PostFrameToBar(int32_t frame) override { PostToBar(frame); }
  int32_t WaitFrame(DWORD milliseconds) override { return WaitNextFrame(milliseconds); }
  bool StartTimer(DWORD periodMs, int32_t delay, bool useCallback) override {
    return Start(periodMs, delay, useCallback);
  }
  bool Stop() override { return StopTimer(); }
  bool Pause(int32_t frame, int32_t ticks) override { return QueuePause(frame, ticks); }
  bool ClearDelay() override { return ClearPause(); }
  bool StepFrame() override { return Step(); }
  void GoTo(int32_t frame) override {
    m_frame.store(frame);
    Reset();
  }
  void SetTickEvent(HANDLE event) override { SetRenderEvent(event); }

private:
  void Announce();
  void PostToBar(int32_t frame);
  void KillTimer();

  std::unique_ptr<CTransportCmdList> m_commands;
  CFrameBuffer* m_channel;
  std::atomic<int32_t> m_frame{0};
  std::atomic<int32_t> m_delay{0};
  PeriodicTimer m_timer;
  std::atomic<HANDLE> m_renderEvent{nullptr};
  HANDLE m_nextFrameEvent = nullptr;
  std::atomic<int32_t> m_lastFrame{-1};
};

// The transport bar the transports post their frames to: the last one created, 0 when none.
void SetTransportBar(ReceiverId bar);
ReceiverId TransportBar();

// The maker the program hands to ChannelServices::SetTransportMaker.
std::unique_ptr<IChannelTransport> MakeChannelTransport(CFrameBuffer* channel);

}  // namespace kesto
