/*
 * Hands frames from the caller to one writer thread through a bounded queue. Offer copies the
 * pixels and queues them; Run takes them oldest first, skips repeats, writes the rest and counts
 * the successes. One mutex guards the shared state, and one condition variable serves both sides:
 * Run sleeps on it for work or the stop flag, Flush for an empty queue with no frame in hand.
 */
#include "playout/FrameFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <cstring>

#include "platform/PngFile.h"

namespace kesto {

namespace {

// The highest number of the "frame-NNNNNN.png" files in the folder, 0 for none.
int32_t LastFrameFileNumber(const std::filesystem::path& folder) {
  std::error_code error;
  int32_t last = 0;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 15 || name.compare(0, 6, "frame-") != 0 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
    const std::string digits = name.substr(6, name.size() - 10);
    // At most nine digits, so the value fits int32_t and std::stol cannot throw:
    // "frame-000012.png" yields 12.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    last = std::max(last, int32_t(std::stol(digits)));
  }
  return last;
}

}  // namespace

FrameFileWriter::FrameFileWriter(std::filesystem::path folder)
    : m_folder(std::move(folder)), m_firstNumber(LastFrameFileNumber(m_folder)) {
  m_thread = std::thread([this] { Run(); });
}

FrameFileWriter::~FrameFileWriter() {
  {
    std::lock_guard lock(m_lock);
    // Set under the lock, so Run cannot miss it between testing its condition and going to sleep.
    m_stopping = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

bool FrameFileWriter::Offer(int32_t number, const uint8_t* rgba, int32_t width, int32_t height) {
  if (rgba == nullptr || width <= 0 || height <= 0) return false;
  {
    std::lock_guard lock(m_lock);
    // Tested before the copy, so a frame dropped here costs no copying.
    if (m_pending.size() >= kMaxPending) return false;
  }
  Frame frame;
  frame.number = number;
  frame.width = width;
  frame.height = height;
  frame.rgba.assign(rgba, rgba + size_t(width) * size_t(height) * 4);
  {
    std::lock_guard lock(m_lock);
    m_pending.push_back(std::move(frame));
  }
  m_changed.notify_all();
  return true;
}

void FrameFileWriter::Flush() {
  std::unique_lock lock(m_lock);
  m_changed.wait(lock, [this] { return m_pending.empty() && !m_busy; });
}

int64_t FrameFileWriter::Written() const {
  std::lock_guard lock(m_lock);
  return m_written;
}

void FrameFileWriter::Run() {
  std::unique_lock lock(m_lock);
  for (;;) {
    m_changed.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
    if (m_pending.empty()) return;  // stopping, and nothing left to write
    Frame frame = std::move(m_pending.front());
    m_pending.pop_front();
    // Set under the same lock as the pop, so Flush never takes an empty queue for finished work
    // while this frame is unwritten.
    m_busy = true;
    lock.unlock();
    const bool same = frame.width == m_last.width && frame.height == m_last.height && frame.rgba == m_last.rgba;
    bool wrote = false;
    if (!same) {
      std::error_code error;
      std::filesystem::create_directories(m_folder, error);
      char name[32];
      // With 12 as the folder's highest number, frame 1 becomes "frame-000013.png".
      std::snprintf(name, sizeof name, "frame-%06d.png", m_firstNumber + frame.number);
      wrote = WriteRgbaPng(m_folder / name, frame.rgba.data(), frame.width, frame.height);
      m_last = std::move(frame);
    }
    lock.lock();
    if (wrote) ++m_written;
    m_busy = false;
    m_changed.notify_all();
  }
}

}  // namespace kesto
