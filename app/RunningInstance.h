#pragma once
// Finding another running copy of the program through the process table: a process of the same user
// whose program file's name contains ours and whose settings folder is ours. Such a copy can be
// waited for through a process descriptor.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kesto {

// The settings folder a process runs with: its KESTO_CONFIG_DIR, else its XDG_CONFIG_HOME or HOME
// with "Velmar/Kesto" (the rule the settings store follows). Empty when its environment is unreadable.
std::filesystem::path SettingsFolderOfProcess(pid_t pid);

// The first other process of this user running a program whose lower-cased file name contains
// `programName` (lower-cased) with the settings folder `settings`.
std::optional<pid_t> FindRunningInstance(const std::string& programName, const std::filesystem::path& settings);

// A handle to wait for another process to end.
class ProcessWatch {
public:
  explicit ProcessWatch(pid_t pid);
  ~ProcessWatch();
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;

  bool CanWait() const { return m_fd >= 0; }
  // True when the process ended within the time (or cannot be waited for and is gone).
  bool WaitForEnd(int timeoutMs);
  bool IsRunning() const;

private:
  pid_t m_pid;
  int m_fd = -1;
};

}  // namespace kesto
