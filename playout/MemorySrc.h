#pragma once
// The frame memory source of a board back-end: a pool of free frame slots and a queue of rendered
// frames. The play thread fills free slots and queues them; the back-end's output side takes them in
// order, shows them and gives the slots back. Slots are made once per frame count and reused; only slot
// pointers move between the pool and the queue.
//
// Threads: the pool lock guards the pool, the queue lock the queue, so producer and consumer do not
// block each other; SetFrameCount and GetFrameCount take the pool lock first, then the queue lock.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Sync.h"
#include "playout/FrameReadback.h"

namespace kesto {

class CFrameBuffer;

// One frame slot: width x (height + 4) 32-bit pixels.
struct CCaptureFrameItem {
  explicit CCaptureFrameItem(int32_t pixelCount) : size(pixelCount), pixels(size_t(pixelCount)) {}
  int32_t size = 0;
  int32_t frame = -1;  // -1 while free
  std::vector<uint32_t> pixels;
  // What the pixels hold, for the channel that reads frames into them (see CFrameReadback): a slot
  // taken from the pool forgets it unless that channel asks to keep it.
  CFrameReadback::Held held;
};

// Window message of a frame change: wParam the frame, lParam the channel.
constexpr UINT kMsgGoToFrame = 1609;

// A question shown on behalf of a thread (such as a worker's "Animation Ready. Continue?"), registered
// for the thread while it is open so that CMemorySrc::CloseThreadDialogs can cancel it from another
// thread. The cancel call must end the question as its Escape key would.
class CThreadDialog {
public:
  explicit CThreadDialog(std::function<void()> cancel);  // for the calling thread
  ~CThreadDialog();
  CThreadDialog(const CThreadDialog&) = delete;
  CThreadDialog& operator=(const CThreadDialog&) = delete;

private:
  uint64_t m_id = 0;
};

class CMemorySrc {
public:
  CMemorySrc(int32_t videoStandard, CFrameBuffer* channel, int32_t frameCount);
  virtual ~CMemorySrc();
  CMemorySrc(const CMemorySrc&) = delete;
  CMemorySrc& operator=(const CMemorySrc&) = delete;

  bool SetFrameCount(int32_t count);
  int32_t GetFrameCount() const;
  // The frames take the size of the standard from now on: the free and queued slots are made again,
  // and a slot of the old size given back later is made again too. False for an unknown standard.
  bool SetVideoStandard(int32_t videoStandard);
  // The first free slot (the caller owns it until it queues or returns it); none when the pool is empty.
  // Unless `keepHeld`, what its pixels held is forgotten (the caller may write them as it likes).
  std::unique_ptr<CCaptureFrameItem> GetFreeFrame(bool keepHeld = false);
  // A free slot, waiting on the free event (waitMs at a time) until one comes back; none once aborted().
  std::unique_ptr<CCaptureFrameItem> WaitForFreeFrame(DWORD waitMs, const std::function<bool()>& aborted,
                                                      bool keepHeld = false);
  void QueueFrame(std::unique_ptr<CCaptureFrameItem> slot);
  // The oldest queued frame; none when the queue is empty (reported late when asked). The consumer
  // reads its pixels and gives the slot back as it took it: the channel reads into it again only what
  // changed since.
  std::unique_ptr<CCaptureFrameItem> TakeFrame(bool reportLate);
  void ReturnFrame(std::unique_ptr<CCaptureFrameItem> slot);

  HANDLE GetFreeEvent() const { return m_freeEvent; }
  int32_t GetWidth() const { return m_width.load(); }
  int32_t GetHeight() const { return m_height.load(); }
  int32_t GetLastFrame() const;
  // The frame number goes back to -1 (no frame taken yet).
  void ResetLastFrame();
  void SetReport(bool on) { m_report.store(on); }

  // Cancels every question open on the thread (a kernel thread id).
  static void CloseThreadDialogs(DWORD threadId);

private:
  void ReportTake(const CCaptureFrameItem* frame, bool reportLate);

  HANDLE m_freeEvent = nullptr;
  std::atomic<bool> m_report{true};
  CFrameBuffer* m_channel = nullptr;
  std::deque<std::unique_ptr<CCaptureFrameItem>> m_queue;
  std::deque<std::unique_ptr<CCaptureFrameItem>> m_pool;
  int32_t m_lastFrame = -1;  // guarded by the queue lock
  std::atomic<int32_t> m_width{0};  // read by the consumer while the slots are made again
  std::atomic<int32_t> m_height{0};
  mutable std::mutex m_poolLock;
  mutable std::mutex m_queueLock;
};

}  // namespace kesto
