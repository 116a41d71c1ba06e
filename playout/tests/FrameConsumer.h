#pragma once
// Takes the frames a memory channel queues, as a board would, and remembers their numbers.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "playout/FrameBufferMemory.h"

namespace kesto::testing {

class FrameConsumer {
public:
  ~FrameConsumer() { Stop(); }
  void Start(CFrameBufferMemory* channel) {
    m_channel = channel;
    m_thread = std::thread([this] { Run(); });
  }
  void Stop() {
    m_running.store(false);
    if (m_thread.joinable()) m_thread.join();
  }
  std::vector<int32_t> Frames() {
    std::lock_guard lock(m_lock);
    return m_frames;
  }
  size_t Count() {
    std::lock_guard lock(m_lock);
    return m_frames.size();
  }

private:
  void Run() {
    while (m_running.load()) {
      auto slot = m_channel->GetMemorySource()->TakeFrame(false);
      if (!slot) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      {
        std::lock_guard lock(m_lock);
        m_frames.push_back(slot->frame);
      }
      m_channel->GetMemorySource()->ReturnFrame(std::move(slot));
    }
  }

  CFrameBufferMemory* m_channel = nullptr;
  std::atomic<bool> m_running{true};
  std::mutex m_lock;
  std::vector<int32_t> m_frames;
  std::thread m_thread;
};

}  // namespace kesto::testing
