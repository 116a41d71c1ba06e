/*
 * Moves frame slots round a loop: GetFreeFrame takes one from the pool, QueueFrame puts it in the
 * queue, TakeFrame hands out the oldest, and ReturnFrame makes it free again and pulses the event
 * that WaitForFreeFrame waits on. While a slot is out, its holder owns it and neither container
 * counts it. TakeFrame also drives ReportTake, which tracks the last frame number and reports
 * frame changes and late frames. Beside this, a process-wide table of open dialogs lets one thread
 * cancel another's questions.
 */
#include "playout/MemorySrc.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <vector>

#include "platform/Worker.h"

#include "playout/ChannelHooks.h"
#include "playout/ChannelRaster.h"
#include "playout/FrameBuffer.h"

namespace kesto {

namespace {

struct OpenDialog {
  DWORD thread = 0;
  std::function<void()> cancel;
};

std::mutex g_dialogLock;
std::map<uint64_t, OpenDialog> g_dialogs;  // guarded by g_dialogLock
uint64_t g_nextDialog = 1;                 // guarded by g_dialogLock

}  // namespace

CThreadDialog::CThreadDialog(std::function<void()> cancel) {
  std::lock_guard lock(g_dialogLock);
  m_id = g_nextDialog++;
  g_dialogs[m_id] = OpenDialog{GetCurrentThreadId(), std::move(cancel)};
}

CThreadDialog::~CThreadDialog() {
  std::lock_guard lock(g_dialogLock);
  g_dialogs.erase(m_id);
}

void CMemorySrc::CloseThreadDialogs(DWORD threadId) {
  // Holds copies, because a cancel that closes its dialog erases the table's entry while the call
  // may still be running.
  std::vector<std::function<void()>> cancels;
  {
    std::lock_guard lock(g_dialogLock);
    for (const auto& [id, dialog] : g_dialogs)
      if (dialog.thread == threadId && dialog.cancel) cancels.push_back(dialog.cancel);
  }
  // Called outside the lock: a cancel may close its dialog, which unregisters it.
  for (const auto& cancel : cancels) cancel();
}

CMemorySrc::CMemorySrc(int32_t videoStandard, CFrameBuffer* channel, int32_t frameCount) : m_channel(channel) {
  m_freeEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  SIZE size;
  // An unknown standard leaves the size at 0 x 0; SetFrameCount then refuses a count above 0 and
  // the pool stays empty.
  if (GetVideoStandardSize(videoStandard, &size)) {
    m_width.store(size.cx);
    m_height.store(size.cy);
  }
  if (frameCount > 0) SetFrameCount(frameCount);
}

CMemorySrc::~CMemorySrc() {
  SetFrameCount(0);
  CloseHandle(m_freeEvent);
}

// Reaches the count by reusing queued frames, oldest first, before allocating; what is left in the
// queue is dropped. With 2 free, 3 queued and a count of 4, two queued slots become free and the
// third is discarded. If memory runs out the pool stays smaller and the result is still true, so
// GetFrameCount tells what was obtained.
bool CMemorySrc::SetFrameCount(int32_t count) {
  if (count < 0) count = 0;
  std::lock_guard<std::mutex> poolLock(m_poolLock);
  std::lock_guard<std::mutex> queueLock(m_queueLock);
  if ((m_width == 0 || m_height == 0) && count != 0) return false;
  while (int32_t(m_pool.size()) < count) {
    if (!m_queue.empty()) {
      std::unique_ptr<CCaptureFrameItem> slot = std::move(m_queue.front());
      m_queue.pop_front();
      slot->frame = -1;
      m_pool.push_back(std::move(slot));
      continue;
    }
    try {
      m_pool.push_back(std::make_unique<CCaptureFrameItem>(m_width.load() * (m_height.load() + 4)));
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  while (int32_t(m_pool.size()) > count) m_pool.pop_front();
  m_queue.clear();
  return true;
}

bool CMemorySrc::SetVideoStandard(int32_t videoStandard) {
  SIZE size;
  if (!GetVideoStandardSize(videoStandard, &size)) return false;
  {
    std::lock_guard<std::mutex> poolLock(m_poolLock);
    std::lock_guard<std::mutex> queueLock(m_queueLock);
    // Queued frames are counted too but come back as free slots, their pictures lost: 3 free and 2
    // queued give 5 free. The old slots go before the new ones are made, so both sizes need not
    // fit in memory together.
    const size_t count = m_pool.size() + m_queue.size();
    m_width.store(size.cx);
    m_height.store(size.cy);
    m_queue.clear();
    m_pool.clear();
    for (size_t i = 0; i < count; ++i) {
      try {
        m_pool.push_back(std::make_unique<CCaptureFrameItem>(size.cx * (size.cy + 4)));
      } catch (const std::bad_alloc&) {
        break;
      }
    }
  }
  PulseEvent(m_freeEvent);
  return true;
}

int32_t CMemorySrc::GetFrameCount() const {
  std::lock_guard<std::mutex> poolLock(m_poolLock);
  std::lock_guard<std::mutex> queueLock(m_queueLock);
  return int32_t(m_pool.size() + m_queue.size());
}

std::unique_ptr<CCaptureFrameItem> CMemorySrc::WaitForFreeFrame(DWORD waitMs, const std::function<bool()>& aborted,
                                                                 bool keepHeld) {
  std::unique_ptr<CCaptureFrameItem> slot = GetFreeFrame(keepHeld);
  while (!slot) {
    if (aborted()) return nullptr;
    // PulseEvent wakes only a thread already waiting, so a slot returned between the failed try
    // and this wait is found when waitMs runs out.
    WaitForSingleObject(m_freeEvent, waitMs);
    slot = GetFreeFrame(keepHeld);
  }
  return slot;
}

std::unique_ptr<CCaptureFrameItem> CMemorySrc::GetFreeFrame(bool keepHeld) {
  std::lock_guard<std::mutex> lock(m_poolLock);
  if (m_pool.empty()) return nullptr;
  std::unique_ptr<CCaptureFrameItem> slot = std::move(m_pool.front());
  m_pool.pop_front();
  if (!keepHeld) slot->held = CFrameReadback::Held{};
  return slot;
}

void CMemorySrc::QueueFrame(std::unique_ptr<CCaptureFrameItem> slot) {
  if (!slot) return;
  std::lock_guard<std::mutex> lock(m_queueLock);
  m_queue.push_back(std::move(slot));
}

std::unique_ptr<CCaptureFrameItem> CMemorySrc::TakeFrame(bool reportLate) {
  std::unique_ptr<CCaptureFrameItem> frame;
  {
    // This lock must end before ReportTake, which takes the same non-recursive mutex through
    // GetLastFrame.
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (!m_queue.empty()) {
      frame = std::move(m_queue.front());
      m_queue.pop_front();
    }
  }
  ReportTake(frame.get(), reportLate);
  return frame;
}

void CMemorySrc::ReportTake(const CCaptureFrameItem* frame, bool reportLate) {
  const int32_t last = GetLastFrame();
  if (!m_report.load()) {
    if (frame) {
      std::lock_guard<std::mutex> lock(m_queueLock);
      m_lastFrame = frame->frame;
    }
    return;
  }
  IChannelMainFrame* mainFrame = m_channel ? m_channel->GetChannelMainFrame() : nullptr;
  if (!mainFrame) mainFrame = ChannelServices::ApplicationMainFrame();
  const int32_t number = m_channel ? m_channel->GetNumber() : 0;
  if (!frame) {
    if (!reportLate) return;
    if (!mainFrame) {
      char text[80];
      std::snprintf(text, sizeof text, "FRAMEBUFFER %d FellBehind at %d\n", number, last);
      ChannelServices::DebugOutput(text);
    } else if (!mainFrame->ShowsStreamError(number)) {
      // After a frame shown the report names the frame that was due: the last one shown may be
      // frame 0, whose report would clear the error instead of showing it.
      mainFrame->ReportStreamError(last < 0 ? last : last + 1, number);
    }
    return;
  }
  // Taking the same frame number again announces nothing. Otherwise the number announced is the
  // previous one: taking 42 after 41 sends 41, and only then is 42 stored.
  if (frame->frame == last) return;
  // The frame before has been on air: the channel goes to it (its triggers fire), through the main
  // frame's message where there is one, else here.
  if (mainFrame && mainFrame->Receiver()) PostMessage(mainFrame->Receiver(), kMsgGoToFrame, WPARAM(last), number);
  else if (m_channel && last >= 0) m_channel->GoToFrame(last);
  std::lock_guard<std::mutex> lock(m_queueLock);
  m_lastFrame = frame->frame;
}

void CMemorySrc::ReturnFrame(std::unique_ptr<CCaptureFrameItem> slot) {
  if (!slot) return;
  slot->frame = -1;
  {
    // Held across both the size check and the push: SetVideoStandard changes the size under this
    // lock, so a slot of the old size cannot slip in between. At 1920 x 1080 a slot has 1920 x
    // 1084 = 2,081,280 pixels.
    std::lock_guard<std::mutex> lock(m_poolLock);
    // A slot taken before the size changed comes back in the size of now.
    const int32_t pixels = m_width.load() * (m_height.load() + 4);
    if (slot->size != pixels) {
      try {
        slot = std::make_unique<CCaptureFrameItem>(pixels);
      } catch (const std::bad_alloc&) {
        // The old slot is freed with nothing in its place, so the source goes on with one slot
        // fewer.
        return;
      }
    }
    m_pool.push_back(std::move(slot));
  }
  PulseEvent(m_freeEvent);
}

int32_t CMemorySrc::GetLastFrame() const {
  std::lock_guard<std::mutex> lock(m_queueLock);
  return m_lastFrame;
}

void CMemorySrc::ResetLastFrame() {
  std::lock_guard<std::mutex> lock(m_queueLock);
  m_lastFrame = -1;
}

}  // namespace kesto
