/*
 * Gates, builds and delivers log lines, and shuts the log library down under a time limit.
 * WriteLog and FormatLog both end in CLogger::Write, which opens the library on the first line and
 * caches the channel's file name. One mutex guards the folder, the opening and that name; the
 * timer is per thread and needs no lock.
 */
#include "app/Logger.h"

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "app/LogLibrary.h"

// POSIX leaves this declaration to the program; it is handed on so that the editor inherits the
// environment.
extern char** environ;

namespace kesto {
namespace {

thread_local LogTimer* t_logTimer = nullptr;

long CurrentThreadId() { return long(::syscall(SYS_gettid)); }

// Starts the desktop's editor on the file without a shell, so the name is never interpreted.
bool OpenInEditor(const std::string& file) {
  const char* argv[] = {"xdg-open", file.c_str(), nullptr};
  pid_t pid = 0;
  // Success means that xdg-open was started, not that it managed to open the file.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
  // xdg-open hands the file over and returns at once; reap it so no zombie is left.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace

LogTimer* SwapThreadLogTimer(LogTimer* timer) {
  LogTimer* previous = t_logTimer;
  t_logTimer = timer;
  return previous;
}

LogTimer* GetThreadLogTimer() { return t_logTimer; }

CLogger::CLogger() : m_processId(int(::getpid())) {}

CLogger::~CLogger() = default;

void CLogger::SetConfigFolder(const std::string& folder) {
  std::lock_guard lock(m_lock);
  m_configFolder = folder;
}

std::string CLogger::GetConfigPath() const {
  std::lock_guard lock(m_lock);
  std::string path = m_configFolder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + kLogConfigName;
}

std::string CLogger::LinePrefix() const {
  char prefix[48];
  std::snprintf(prefix, sizeof prefix, "%d: %ld: ", m_processId, CurrentThreadId());
  return prefix;
}

// The process and thread prefix is added here and not in Write, so lines from FormatLog go out
// without it.
bool CLogger::WriteLog(std::string text, std::string category, int level) {
  if (!IsOn()) return false;
  return Write(m_source, category, LinePrefix() + text, level);
}

bool CLogger::Write(const std::string& source, const std::string& category, const std::string& text, int level) {
  if (!IsOn()) return false;
  LogLibrary& library = GetLogLibrary();
  try {
    if (!library.IsOpen()) {
      // Fetched before locking, because GetConfigPath takes the same non-recursive mutex and would
      // deadlock under it.
      std::string config = GetConfigPath();
      std::lock_guard lock(m_lock);
      // Asked again under the lock: another thread may have opened the library since the first
      // test.
      if (!library.IsOpen() && !library.Open(m_libraryName, config)) {
        std::fprintf(stderr, "Kesto logging: %s\n", library.GetLastError().c_str());
        return false;
      }
    }
    library.QuickLog(source, category, text, level, kLogChannel);
    std::lock_guard lock(m_lock);
    // Looked up until the library names a file, then kept; GetLogFile refreshes it on request.
    if (m_logFile.empty() && IsOn()) {
      std::string file;
      if (library.GetChannelFile(kLogChannel, &file)) m_logFile = file;
    }
  } catch (...) {
    return false;
  }
  return true;
}

std::string CLogger::GetLogFileName() const {
  std::lock_guard lock(m_lock);
  return m_logFile;
}

bool CLogger::GetLogFile(char* buffer, bool openInEditor) {
  if (!IsOn()) return false;
  std::string name;
  {
    std::lock_guard lock(m_lock);
    std::string file;
    // A failed or throwing lookup leaves the name cached earlier, which is then used.
    try {
      if (GetLogLibrary().GetChannelFile(kLogChannel, &file)) m_logFile = file;
    } catch (...) {
    }
    name = m_logFile;
  }
  if (name.empty()) return false;
  if (buffer != nullptr) {
    // 259 characters and the closing zero fill the 260 bytes the caller has to provide; a longer
    // name is cut.
    size_t count = std::min(name.size(), size_t(259));
    std::memcpy(buffer, name.data(), count);
    buffer[count] = '\0';
  }
  return openInEditor ? OpenInEditor(name) : true;
}

bool FormatLog(CLogger& logger, const char* category, const char* format, ...) {
  if (!logger.IsOn()) return false;
  LogTimer* timer = GetThreadLogTimer();
  double seconds = timer != nullptr ? timer->SplitSeconds() : 0.0;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (timer != nullptr) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " [%f secs]", seconds);
    // A text that fills the buffer loses its tail, never the suffix.
    size_t room = sizeof text - 1 - std::strlen(suffix);
    // For " [0.250000 secs]", 16 characters, room is 1024 - 1 - 16 = 1007.
    if (std::strlen(text) > room) text[room] = '\0';
    std::strcat(text, suffix);
  }
  bool written = logger.Write(logger.GetSource(), category, text, kLogRoutine);
  // Restarted after the write, so the next split leaves out the time spent logging this line.
  if (timer != nullptr) timer->Restart();
  return written;
}

bool ShutdownLoggingWithin(bool terminateOnHang, int timeoutMs) {
  struct State {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
  };
  auto state = std::make_shared<State>();
  std::thread worker;
  try {
    worker = std::thread([state] {
      // An exception leaving a thread ends the process, so it stops here and the shut-down counts
      // as finished.
      try {
        GetLogLibrary().Shutdown();
      } catch (...) {
      }
      std::lock_guard lock(state->lock);
      state->finished = true;
      state->done.notify_all();
    });
  } catch (const std::system_error&) {
    // Without a worker the library is shut down on the calling thread, and the time limit does not
    // apply.
    GetLogLibrary().Shutdown();
    return true;
  }
  std::unique_lock lock(state->lock);
  // The predicate covers a worker that finished before the wait began, as well as spurious
  // wake-ups.
  bool finished = state->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->finished; });
  lock.unlock();
  if (finished) {
    worker.join();
    return true;
  }
  // The hung thread keeps its shared state alive; it cannot be joined.
  worker.detach();
  // _exit skips static destructors and exit handlers, which might otherwise wait on the hung
  // library.
  if (terminateOnHang) ::_exit(kLogHangExitCode);
  return false;
}

bool ShutdownLogging(bool terminateOnHang) { return ShutdownLoggingWithin(terminateOnHang, kLogShutdownTimeoutMs); }

}  // namespace kesto
