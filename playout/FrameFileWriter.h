#pragma once
// A channel's output frames as numbered PNG files ("frame-000001.png", ...), written on a thread of
// the writer's own so the play thread only hands a copy over. A frame the same as the last one written
// (a still on air) writes no file; while the disk falls behind, frames beyond the pending bound are
// dropped rather than hold the play up. Files go on from the highest number the folder holds, so a
// new start never writes over the frames of an earlier one.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace kesto {

class FrameFileWriter {
public:
  static constexpr size_t kMaxPending = 8;

  explicit FrameFileWriter(std::filesystem::path folder);
  // Writes what is still pending, then ends its thread.
  ~FrameFileWriter();
  FrameFileWriter(const FrameFileWriter&) = delete;
  FrameFileWriter& operator=(const FrameFileWriter&) = delete;

  const std::filesystem::path& Folder() const { return m_folder; }
  // A copy of the frame (RGBA rows, the bottom row first) for the file numbered `number` past the
  // folder's last file at the start; false when it
  // was dropped because kMaxPending frames wait already.
  bool Offer(int32_t number, const uint8_t* rgba, int32_t width, int32_t height);
  // Waits until every frame offered so far is written or passed over.
  void Flush();
  int64_t Written() const;

private:
  struct Frame {
    int32_t number = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
  };
  void Run();

  std::filesystem::path m_folder;
  int32_t m_firstNumber = 0;  // the highest file number in the folder when the writer was made
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<Frame> m_pending;  // guarded by m_lock
  bool m_busy = false;          // a frame is being written; guarded by m_lock
  bool m_stopping = false;      // guarded by m_lock
  int64_t m_written = 0;        // guarded by m_lock
  Frame m_last;                 // the last frame written; the writer thread's own
  std::thread m_thread;
};

}  // namespace kesto
