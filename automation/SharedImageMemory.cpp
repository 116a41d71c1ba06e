/*
 * Publishes rendered frames to another process through a POSIX shared mapping and two named
 * semaphores. Open creates all three objects or none. For each frame BeginFrame takes the lock and
 * writes the size, the caller fills in the pixels, and CompleteFrame or AbandonFrame gives the
 * lock back. WriteFrame runs that sequence for a finished buffer. A successful BeginFrame needs
 * exactly one of the two endings, because a second post would lift the lock's count above one.
 */
#include "automation/SharedImageMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace kesto {

// "//cam" and "cam" both give "/cam"; "a/b" and "//" give nothing.
std::optional<std::string> SharedMemoryName(const std::string& name) {
  size_t first = name.find_first_not_of('/');
  if (first == std::string::npos) return std::nullopt;
  std::string rest = name.substr(first);
  if (rest.find('/') != std::string::npos || rest.find('\0') != std::string::npos) return std::nullopt;
  // With the slash and ".frames" the longest name has 208 characters, within Linux's limit for
  // names.
  if (rest.size() > 200) return std::nullopt;
  return "/" + rest;
}

std::string SharedFrameCounterName(const std::string& shmName) { return shmName + ".frames"; }
std::string SharedFrameLockName(const std::string& shmName) { return shmName + ".lock"; }

bool SharedImageMemory::Open(const std::string& name, size_t size) {
  Close();
  std::optional<std::string> safe = SharedMemoryName(name);
  if (!safe || size < kSharedImageHeader) return false;
  // A stale object of that name (left by a crashed run) is replaced, never shared.
  shm_unlink(safe->c_str());
  const int fd = shm_open(safe->c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  if (fd < 0) return false;
  void* view = MAP_FAILED;
  if (ftruncate(fd, off_t(size)) == 0) view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  const std::string counterName = SharedFrameCounterName(*safe);
  sem_unlink(counterName.c_str());
  const std::string lockName = SharedFrameLockName(*safe);
  sem_unlink(lockName.c_str());
  sem_t* counter = view == MAP_FAILED ? SEM_FAILED : sem_open(counterName.c_str(), O_CREAT | O_EXCL, 0600, 0);
  sem_t* lock = counter == SEM_FAILED ? SEM_FAILED : sem_open(lockName.c_str(), O_CREAT | O_EXCL, 0600, 1);
  // The lock is created last, so on failure it is never open and only the counter and the mapping
  // need undoing.
  if (view == MAP_FAILED || counter == SEM_FAILED || lock == SEM_FAILED) {
    if (counter != SEM_FAILED) {
      sem_close(counter);
      sem_unlink(counterName.c_str());
    }
    if (view != MAP_FAILED) munmap(view, size);
    shm_unlink(safe->c_str());
    return false;
  }
  std::memset(view, 0, kSharedImageHeader);
  m_view = view;
  m_size = size;
  m_name = *safe;
  m_counter = counter;
  m_lock = lock;
  m_frames = 0;
  return true;
}

// The semaphore names are derived from m_name, so it is cleared last. A second call finds null
// pointers and does nothing.
void SharedImageMemory::Close() {
  if (m_counter != nullptr) {
    sem_close(m_counter);
    sem_unlink(SharedFrameCounterName(m_name).c_str());
    m_counter = nullptr;
  }
  if (m_lock != nullptr) {
    sem_close(m_lock);
    sem_unlink(SharedFrameLockName(m_name).c_str());
    m_lock = nullptr;
  }
  if (m_view != nullptr) {
    munmap(m_view, m_size);
    shm_unlink(m_name.c_str());
    m_view = nullptr;
  }
  m_size = 0;
  m_name.clear();
}

bool SharedImageMemory::Fits(int32_t width, int32_t height) const {
  if (m_view == nullptr || width < 0 || height < 0) return false;
  // Computed in 64 bits: 1920 x 1080 needs 8294408 bytes, and even the largest int32 sizes do not
  // wrap.
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4 + kSharedImageHeader;
  return bytes <= m_size;
}

uint8_t* SharedImageMemory::BeginFrame(int32_t width, int32_t height) {
  if (!Fits(width, height) || m_lock == nullptr) return nullptr;
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  // sem_timedwait takes an absolute time with nanoseconds below one second, so 950 ms plus 100 ms
  // carries into 1 s and 50 ms.
  deadline.tv_nsec += 100 * 1000 * 1000;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  // A signal restarts the wait with the same deadline, so interruptions do not lengthen it.
  while (sem_timedwait(m_lock, &deadline) != 0) {
    if (errno != EINTR) return nullptr;
  }
  std::memcpy(View(), &width, 4);
  std::memcpy(View() + 4, &height, 4);
  return View() + kSharedImageHeader;
}

void SharedImageMemory::CompleteFrame() {
  ++m_frames;
  // The lock is released before the count rises, so a reader woken by the counter does not find
  // this frame's lock still held.
  if (m_lock != nullptr) sem_post(m_lock);
  if (m_counter != nullptr) sem_post(m_counter);
}

void SharedImageMemory::AbandonFrame() {
  if (m_lock != nullptr) sem_post(m_lock);
}

bool SharedImageMemory::WriteFrame(int32_t width, int32_t height, const uint8_t* bgra) {
  uint8_t* pixels = BeginFrame(width, height);
  if (pixels == nullptr) return false;
  // Null pixels still publish a frame: the new size over whatever bytes the mapping held.
  if (bgra != nullptr) std::memcpy(pixels, bgra, size_t(width) * size_t(height) * 4);
  CompleteFrame();
  return true;
}

}  // namespace kesto
