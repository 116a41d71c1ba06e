#pragma once
// Takes the frames a memory channel queues, as a board would, and remembers their numbers (and, when
// asked, the pixels of the last one).

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "playout/FrameBufferMemory.h"

namespace kesto::testing {

class FrameConsumer {
public:
  ~FrameConsumer() { Stop(); }
  void Start(CFrameBufferMemory* channel, bool keepLastPixels = false) {
    m_channel = channel;
    m_keepLast = keepLastPixels;
    m_running.store(true);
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
  // The last frame's pixels kept, RGBA bytes as the channel read them (bottom row first).
  std::vector<uint8_t> Last() {
    std::lock_guard lock(m_lock);
    return m_last;
  }
  // From now on a number is folded from every frame's pixels (of the first `keepThrough` after a
  // Reset): two plays that give the same frames give the same numbers.
  void HashEveryFrame(bool on) { m_hashEvery.store(on); }
  std::vector<uint64_t> Hashes() {
    std::lock_guard lock(m_lock);
    return m_hashes;
  }
  // Forgets the frames taken; with `keepThrough` the pixels kept are those of that many frames at the
  // most, so that the frame they show does not depend on how late the caller looks.
  void Reset(size_t keepThrough = SIZE_MAX) {
    std::lock_guard lock(m_lock);
    m_frames.clear();
    m_last.clear();
    m_hashes.clear();
    m_keepThrough = keepThrough;
  }

private:
  void Run() {
    while (m_running.load()) {
      CMemorySrc* source = m_channel->GetMemorySource();
      auto slot = source ? source->TakeFrame(false) : nullptr;
      if (!slot) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      {
        std::lock_guard lock(m_lock);
        m_frames.push_back(slot->frame);
        const size_t bytes = std::min(size_t(source->GetWidth()) * source->GetHeight() * 4, slot->pixels.size() * 4);
        if (m_keepLast && m_frames.size() <= m_keepThrough) {
          m_last.resize(bytes);
          std::memcpy(m_last.data(), slot->pixels.data(), bytes);
        }
        if (m_hashEvery.load() && m_frames.size() <= m_keepThrough) m_hashes.push_back(Hash(slot->pixels.data(), bytes / 4));
      }
      source->ReturnFrame(std::move(slot));
    }
  }

  static uint64_t Hash(const uint32_t* pixels, size_t count) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < count; ++i) h = (h ^ pixels[i]) * 1099511628211ull;
    return h;
  }

  CFrameBufferMemory* m_channel = nullptr;
  bool m_keepLast = false;
  std::atomic<bool> m_hashEvery{false};
  std::vector<uint64_t> m_hashes;
  size_t m_keepThrough = SIZE_MAX;
  std::atomic<bool> m_running{true};
  std::mutex m_lock;
  std::vector<int32_t> m_frames;
  std::vector<uint8_t> m_last;
  std::thread m_thread;
};

}  // namespace kesto::testing
