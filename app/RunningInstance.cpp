/*
 * Searches /proc for another process of the same user with a matching program name and the same
 * settings folder, and watches a process until it ends. The search applies the cheap tests first,
 * on process number, owner and file name, and reads a candidate's environment only after those
 * pass. ProcessWatch works separately from the search: it takes a process id and holds a
 * descriptor that becomes readable when that process ends.
 */
#include "app/RunningInstance.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>

namespace kesto {
namespace {

std::string Lower(std::string text) {
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
  // above 127 would give where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// Reads the NUL-separated NAME=value entries. Each is cut at its first "=", so A=b=c gives A the
// value b=c, and entries without one are dropped. An unreadable file gives an empty map.
std::map<std::string, std::string> EnvironmentOf(pid_t pid) {
  std::map<std::string, std::string> values;
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  if (!in) return values;
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    std::string entry = all.substr(start, end - start);
    if (size_t equals = entry.find('='); equals != std::string::npos) values[entry.substr(0, equals)] = entry.substr(equals + 1);
    start = end + 1;
  }
  return values;
}

// Resolves symbolic links and dot parts so that two spellings of one folder compare equal. The
// folder need not exist; if resolving fails, only the text of the path is tidied.
std::filesystem::path Normal(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, error);
  return error ? folder.lexically_normal() : canonical;
}

}  // namespace

std::filesystem::path SettingsFolderOfProcess(pid_t pid) {
  std::map<std::string, std::string> env = EnvironmentOf(pid);
  if (env.empty()) return {};
  auto value = [&](const char* name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
  // A variable set to an empty string counts as unset, so the search falls through to the next
  // one.
  if (std::string dir = value("KESTO_CONFIG_DIR"); !dir.empty()) return dir;
  if (std::string xdg = value("XDG_CONFIG_HOME"); !xdg.empty()) return std::filesystem::path(xdg) / "Velmar" / "Kesto";
  if (std::string home = value("HOME"); !home.empty()) return std::filesystem::path(home) / ".config" / "Velmar" / "Kesto";
  return {};
}

std::optional<pid_t> FindRunningInstance(const std::string& programName, const std::filesystem::path& settings) {
  const std::string wanted = Lower(programName);
  // Every file name ends with the empty string, so an empty name would match any program.
  if (wanted.empty()) return std::nullopt;
  const std::filesystem::path ours = Normal(settings);
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  std::optional<pid_t> found;
  const pid_t self = ::getpid();
  const uid_t user = ::getuid();
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Only entries that are wholly a positive number are processes; names such as "self" or
    // "meminfo" are passed over, as is this process.
    if (end == entry->d_name || *end != '\0' || pid <= 0 || pid == self) continue;
    std::string base = "/proc/" + std::string(entry->d_name);
    struct stat info{};
    if (::stat(base.c_str(), &info) != 0 || info.st_uid != user) continue;
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink(base + "/exe", error);
    if (error) continue;  // gone, a zombie or a kernel thread
    std::string name = Lower(exe.filename().string());
    // The name ends with the program's ("old-kesto"); a tool named after it ("kesto-auto") is no copy.
    if (!name.ends_with(wanted)) continue;
    std::filesystem::path theirs = SettingsFolderOfProcess(pid_t(pid));
    // An unknown folder is no match: without it the process cannot be shown to share our settings.
    if (theirs.empty() || Normal(theirs) != ours) continue;
    found = pid_t(pid);
    // Leaving the loop instead of returning lets closedir release the directory handle.
    break;
  }
  ::closedir(proc);
  return found;
}

ProcessWatch::ProcessWatch(pid_t pid) : m_pid(pid) {
#ifdef SYS_pidfd_open
  // The descriptor stays tied to this process even if its number is later reused. A failed call
  // gives -1, which CanWait reports as unable to wait.
  m_fd = int(::syscall(SYS_pidfd_open, pid, 0));
#endif
}

ProcessWatch::~ProcessWatch() {
  if (m_fd >= 0) ::close(m_fd);
}

// The exe link cannot be read once the process is gone or is a zombie, so a finished process that
// its parent has not yet reaped counts as ended.
bool ProcessWatch::IsRunning() const {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + std::to_string(m_pid) + "/exe", error);
  return !error;
}

bool ProcessWatch::WaitForEnd(int timeoutMs) {
  // Without a descriptor there is no waiting: the answer is the state at this moment, whatever the
  // timeout.
  if (m_fd < 0) return !IsRunning();
  pollfd wait{m_fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&wait, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  // Zero means the time ran out with the process still running; a negative timeout makes poll wait
  // without limit.
  return ready > 0;
}

}  // namespace kesto
