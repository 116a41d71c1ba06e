#pragma once
// Shared image memory: a named POSIX shared-memory object that hands rendered frames to another
// process. Layout: a 32-bit width, a 32-bit height, then width x height pixels of 4 bytes (blue,
// green, red, alpha), rows as read back (bottom row first). Beside the mapping a named semaphore of
// the same name (name + ".frames") counts completed frames: the writer posts it once a frame is wholly
// in place. A second one (name + ".lock", a binary lock) is held by the writer while it writes a
// frame, so a reader that waits on the counter and takes the lock for its copy never takes a torn
// frame.
//
// The caller's name is made safe: exactly one leading "/" and no other "/" (a name holding one is
// refused), at most 200 characters. The object is created with mode 0600, sized, mapped; it is
// unmapped and unlinked (with its semaphore) when the owner goes or opens another.

#include <semaphore.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kesto {

// The byte size of the header before the pixels.
constexpr size_t kSharedImageHeader = 8;
// The smallest mapping size.
constexpr size_t kSharedImageMinimum = 1920000;

// The shared-memory name for a caller's name: "/" + name without leading slashes; none when the name
// is empty or holds another "/" or a NUL.
std::optional<std::string> SharedMemoryName(const std::string& name);
// The semaphore's name beside the mapping.
std::string SharedFrameCounterName(const std::string& shmName);
std::string SharedFrameLockName(const std::string& shmName);

class SharedImageMemory {
public:
  SharedImageMemory() = default;
  ~SharedImageMemory() { Close(); }
  SharedImageMemory(const SharedImageMemory&) = delete;
  SharedImageMemory& operator=(const SharedImageMemory&) = delete;

  // Releases an earlier mapping, then creates a new one of `size` bytes. False on any failure (nothing
  // is left behind).
  bool Open(const std::string& name, size_t size);
  void Close();
  bool IsOpen() const { return m_view != nullptr; }
  size_t Size() const { return m_size; }
  const std::string& Name() const { return m_name; }
  uint8_t* View() const { return static_cast<uint8_t*>(m_view); }

  // Room for the header and width x height x 4 bytes.
  bool Fits(int32_t width, int32_t height) const;
  // Writes the header and the pixels (width x height x 4 bytes, bottom row first) and counts the
  // frame. False, writing nothing, when they do not fit.
  bool WriteFrame(int32_t width, int32_t height, const uint8_t* bgra);
  // Takes the frame lock (waiting at most 100 ms for a reader's copy) and writes the header; where the
  // frame's pixels go, null when they do not fit or the lock stayed taken. CompleteFrame releases the
  // lock and counts the frame; AbandonFrame only releases it.
  uint8_t* BeginFrame(int32_t width, int32_t height);
  void CompleteFrame();
  void AbandonFrame();
  uint64_t FramesWritten() const { return m_frames; }

private:
  void* m_view = nullptr;
  size_t m_size = 0;
  std::string m_name;
  sem_t* m_counter = nullptr;
  sem_t* m_lock = nullptr;
  uint64_t m_frames = 0;
};

}  // namespace kesto
