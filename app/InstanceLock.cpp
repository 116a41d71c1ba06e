/*
 * Guards a settings folder with an exclusive flock on a file inside it, held through the open
 * descriptor in m_fd. TryAcquire makes one attempt and records in m_busy why it failed,
 * AcquireWithin repeats it against a deadline, and Release or the destructor gives the lock up.
 */
#include "app/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace kesto {

InstanceLock::~InstanceLock() { Release(); }

std::filesystem::path InstanceLock::LockFile(const std::filesystem::path& folder) { return folder / "kesto.lock"; }

bool InstanceLock::TryAcquire(const std::filesystem::path& folder) {
  if (IsHeld()) return true;
  m_busy = false;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // Close-on-exec keeps the descriptor out of programs started from here; an inherited copy would
  // hold the lock on after this process has ended.
  int fd = ::open(LockFile(folder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close, which may change it.
    m_busy = errno == EWOULDBLOCK;
    ::close(fd);
    return false;
  }
  std::string pid = std::to_string(::getpid()) + "\n";
  // The old content goes only once the lock is held, so a failed attempt leaves the holder's
  // process id readable.
  if (::ftruncate(fd, 0) == 0) {
    ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    (void)written;
  }
  m_fd = fd;
  return true;
}

bool InstanceLock::AcquireWithin(const std::filesystem::path& folder, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!TryAcquire(folder)) {
    // The deadline is tested after an attempt, so even a timeout of 0 tries once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void InstanceLock::Release() {
  if (m_fd < 0) return;
  ::flock(m_fd, LOCK_UN);
  ::close(m_fd);
  m_fd = -1;
}

// Release leaves the file in place, so the number may belong to a process that has already let go;
// it means something only after a busy attempt.
long InstanceLock::HolderPid(const std::filesystem::path& folder) {
  std::ifstream in(LockFile(folder));
  long pid = 0;
  if (!(in >> pid)) return 0;
  return pid;
}

}  // namespace kesto
