#pragma once
// A folder whose disk is full, for tests of what a save does when nothing more can be written. The
// work runs in a child process: there a small tmpfs is mounted over the folder (in mount and user
// namespaces of the child's own, so nothing outside it sees the mount) and filled to the last block.
// Where namespaces are not allowed the child instead limits the size of the files it writes
// (RLIMIT_FSIZE, with SIGXFSZ ignored), so writes that grow a file fail the same way.
#include <filesystem>
#include <functional>
#include <string>

namespace kesto::testing {

struct FullDiskRun {
  bool started = false;   // false: the child could not be made
  bool exited = false;    // the child ended by itself (not by a signal)
  int signal = 0;         // the signal that ended it
  bool mounted = false;   // a full tmpfs, rather than the file size limit
  std::string output;     // what the work returned
};

// The disk as full as a file of `bytes` bytes leaves it, in this process while it lives: every write
// that grows a file past that size fails (RLIMIT_FSIZE, SIGXFSZ ignored), as a write to a full disk
// does. For a save whose first part must fit and whose last part must not.
class FileSizeLimit {
public:
  explicit FileSizeLimit(unsigned long long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  unsigned long long m_current = 0, m_maximum = 0;
  void (*m_signal)(int) = nullptr;
};

// Runs `prepare` (the disk has room) and then, with the disk full, `work` in a child process; `folder`
// must exist and be empty. The child's output is what `work` returns.
FullDiskRun RunOnFullDisk(const std::filesystem::path& folder, const std::function<void()>& prepare,
                          const std::function<std::string()>& work);

}  // namespace kesto::testing
