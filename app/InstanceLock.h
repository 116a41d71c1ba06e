#pragma once
// One running copy of the program per settings folder: the running copy holds an exclusive lock on
// "kesto.lock" there for its whole life. Another copy finds the lock taken and asks the operator.

#include <filesystem>
#include <string>

namespace kesto {

class InstanceLock {
public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock in the folder without waiting; false when another process holds it (or the file
  // cannot be made). The holder's process id is written into the file.
  bool TryAcquire(const std::filesystem::path& folder);
  // Tries for up to timeoutMs, checking every 50 ms.
  bool AcquireWithin(const std::filesystem::path& folder, int timeoutMs);
  void Release();
  bool IsHeld() const { return m_fd >= 0; }
  // After a failed attempt: true when another process holds the lock, false when the lock file could
  // not be made at all (then there is no test to make).
  bool WasBusy() const { return m_busy; }

  // The process id written by the holder, 0 when unknown.
  static long HolderPid(const std::filesystem::path& folder);
  static std::filesystem::path LockFile(const std::filesystem::path& folder);

private:
  int m_fd = -1;
  bool m_busy = false;
};

}  // namespace kesto
