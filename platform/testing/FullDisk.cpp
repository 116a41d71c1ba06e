/*
 * Runs a piece of work in a forked child whose disk is full and brings its result back through a
 * pipe. The child enters its own namespaces and mounts a tmpfs, or falls back to a file size
 * limit, then prepares, fills and works in that order. FileSizeLimit applies the same kind of
 * limit to the calling process for as long as the object lives.
 */
#include "platform/testing/FullDisk.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <vector>

namespace kesto::testing {
namespace {

bool WriteText(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  ::close(fd);
  return ok;
}

// A mount namespace of the child's own; a user namespace first when the child is not root.
bool EnterNamespaces() {
  // The ids are read before unshare, because inside a new user namespace they show as the overflow
  // id until the maps are written.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (uid == 0) return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  // The kernel refuses an unprivileged gid_map write until setgroups is denied. The maps make the
  // caller root inside: uid 1000 writes "0 1000 1", one id long.
  WriteText("/proc/self/setgroups", "deny");
  return WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") &&
         ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Writes a filler file until the file system refuses another byte.
void Fill(const std::filesystem::path& folder) {
  const int fd = ::open((folder / ".filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::vector<char> block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // Single bytes use up what is left after a whole block no longer fits.
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

}  // namespace

FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
  rlimit was{};
  ::getrlimit(RLIMIT_FSIZE, &was);
  m_current = was.rlim_cur;
  m_maximum = was.rlim_max;
  m_signal = ::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered; an unprivileged process could not raise the hard one again in
  // the destructor.
  rlimit limit{rlim_t(bytes), was.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit was{rlim_t(m_current), rlim_t(m_maximum)};
  ::setrlimit(RLIMIT_FSIZE, &was);
  ::signal(SIGXFSZ, m_signal);
}

FullDiskRun RunOnFullDisk(const std::filesystem::path& folder, const std::function<void()>& prepare,
                          const std::function<std::string()>& work) {
  FullDiskRun run;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return run;
  }
  if (child == 0) {
    ::close(pipeFds[0]);
    const bool mounted = EnterNamespaces() && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k,mode=0700") == 0;
    prepare();
    if (mounted) {
      Fill(folder);
    } else {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The first letter carries the mode: "Mok" arrives as mounted with output "ok".
    const std::string output = std::string(mounted ? "M" : "L") + work();
    ssize_t done = ::write(pipeFds[1], output.data(), output.size());
    (void)done;
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  run.started = true;
  char buffer[4096];
  std::string output;
  // The pipe is drained before waitpid, since a child blocked on a full pipe would never exit.
  for (;;) {
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, size_t(got));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.exited = WIFEXITED(status);
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (!output.empty()) {
    run.mounted = output[0] == 'M';
    run.output = output.substr(1);
  }
  return run;
}

}  // namespace kesto::testing
