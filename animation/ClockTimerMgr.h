#pragma once
// The clock render thread of a board channel. Once per frame, when the channel's play loop wakes it,
// it compiles every shown clock of its channels into one display list per output and hands the lists
// to the board as a field animation, so clocks change on air without the scene being played again.
// While a clock animates in or out the fields are streamed until the run ends.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "animation/BoardAnimation.h"
#include "animation/StreamAnimation.h"
#include "animation/ClockTimer.h"
#include "playout/ChannelHooks.h"

namespace kesto {

class CFrameBuffer;
class CNode;
class INodeChannel;

using ClockNodeList = std::vector<CNode*>;

// The clocks of one channel that the render thread draws. The user interface publishes a new list; the
// render thread takes it over at its next pass, so the interface never walks the list being drawn.
class CClockTimerList {
public:
  ~CClockTimerList();
  // Replaces the pending list (deleting the one it replaces).
  void Publish(std::unique_ptr<ClockNodeList> list);
  // Render thread: moves a pending list into the current one when the lock is free at once.
  void TakePending();
  // Takes the node out of both lists, waiting for a pass that draws it to end.
  void Remove(const CNode* node);
  // The node is in the current or the pending list (a lock of its own, never held while drawing).
  bool Holds(const CNode* node) const;

  std::mutex& Lock() { return m_lock; }
  ClockNodeList* Current() { return m_current.get(); }  // under Lock()

private:
  std::mutex m_lock;
  std::unique_ptr<ClockNodeList> m_current{std::make_unique<ClockNodeList>()};
  std::atomic<ClockNodeList*> m_pending{nullptr};
  mutable std::mutex m_membersLock;
  std::set<const CNode*> m_members;
};

// The clock list of a channel, made on first use and forgotten when its manager lets the channel go.
std::shared_ptr<CClockTimerList> ClockTimerListOf(CFrameBuffer* channel);
void ForgetClockTimerList(CFrameBuffer* channel);

class CClockTimerMgr;

// The channels a manager serves (not owned).
class CFBList {
public:
  explicit CFBList(CFrameBuffer* owner) : m_owner(owner) {}
  virtual ~CFBList() = default;
  virtual bool Contains(CFrameBuffer* channel) const;
  // Forgets every channel (the manager itself belongs to its channel, which deletes it).
  virtual void DetachAll();

  CFrameBuffer* Owner() const { return m_owner; }
  std::vector<CFrameBuffer*>& Entries() { return m_entries; }
  const std::vector<CFrameBuffer*>& Entries() const { return m_entries; }

private:
  CFrameBuffer* m_owner;
  std::vector<CFrameBuffer*> m_entries;
};

class CClockTimerMgr : public IClockManager {
public:
  static constexpr DWORD kStopLimitMs = 15000;

  explicit CClockTimerMgr(CFrameBuffer* channel);
  ~CClockTimerMgr() override;

  bool AddChannel(CFrameBuffer* channel);
  // When the last channel goes the thread is stopped.
  bool RemoveChannel(CFrameBuffer* channel);
  void Signal();
  void Hold(bool on, bool releaseAnimation);
  bool IsHeld() const { return m_holdCount.load() > 0; }
  void ReleaseBoardAnimation(bool lockContext);
  void StopAllTimers();
  int ChannelCount() const { return m_refCount.load(); }
  bool ThreadRunning() const;
  // The node's clock is drawn by this manager's thread for `channel`.
  bool Draws(const INodeChannel* channel, const CNode* node) const;
  // Passes that ran to the end (whatever they sent), for tests and benchmarks.
  int PassCount() const { return m_passes.load(); }
  // Runs one render pass on the calling thread (the benchmark), as the thread does on a wake.
  void RenderPass();
  // A clock of a scene one of the channels has on air changed without being drawn here yet: the next
  // pass takes over the on-air clocks of the channels.
  void RequestRefill(const CNode* node);
  // Publishes, for every channel, the clocks of the scene it has on air (none when it has none).
  void RefillOnAirClocks();

  // ---- IClockManager ----
  void RegisterChannel(CFrameBuffer* channel) override { AddChannel(channel); }
  void DetachChannel(CFrameBuffer* channel) override { RemoveChannel(channel); }
  bool Wake() override {
    Signal();
    return true;
  }
  void Lock(bool stopRendering) override { Hold(true, stopRendering); }
  void Unlock(bool wakeRendering) override { Hold(false, wakeRendering); }
  void SetHold(bool on) override { Hold(on, false); }
  // The channel's clock refresh: the on-air clocks are taken over at once.
  void RefreshDialog(bool) override { RefillOnAirClocks(); }

private:
  DWORD ThreadProc();
  void StopThread();
  std::vector<CFrameBuffer*> Channels() const;
  int OutputIndexOf(CFrameBuffer* channel) const;
  bool WaitPlayed(CAnimation& animation);

  mutable std::mutex m_channelsLock;
  CFBList m_channels;
  std::atomic<int> m_refCount{0};
  HANDLE m_thread = nullptr;
  HANDLE m_kill = nullptr;
  HANDLE m_render = nullptr;
  HANDLE m_mutex = nullptr;
  bool m_useOutputIndex = true;
  std::atomic<int> m_holdCount{0};
  std::unique_ptr<CVlmAnimation> m_boardAnim;
  std::atomic<int> m_passes{0};
  std::atomic<bool> m_refill{false};
  // The scene whose clocks were last published per channel (compared, never followed; under m_mutex).
  std::map<CFrameBuffer*, const void*> m_publishedScene;
  std::mutex m_refillLock;
};

// The output's last pass put a non-empty clock layer on it (outputs 1 and 2).
bool ClockLayerDrawnLast(int output);

// The clock host that hands clocks on a board channel with a render thread to that thread.
class ChannelClockHost : public IClockTimerHost {
public:
  bool HasRenderThread(const CClockTimer& clock) const override;
  void WakeRenderThread(CClockTimer& clock) override;
  void ClockGone(CClockTimer& clock) override;
};

// Installs the manager maker with the channels and the clock host; false undoes both.
void InstallClockRenderThread(bool on);

}  // namespace kesto
