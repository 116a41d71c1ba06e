/*
 * Watches one process from a thread of its own and reports its end through a callback. Start
 * checks the process, opens an eventfd for stopping and, where it can, a pidfd, then leaves both
 * to Run's poll loop. Stop wakes that loop through the eventfd and joins the thread before closing
 * the descriptor.
 */
#include "app/ClientWatch.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace kesto {

namespace {

constexpr int kCheckPeriodMs = 1000;

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return int(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

bool ProcessExists(pid_t pid) {
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and only tests the target; EPERM still proves that the process
  // exists.
  if (::kill(pid, 0) == 0) return true;
  return errno == EPERM;
}

std::string ProcessTitle(pid_t pid) {
  if (!ProcessExists(pid)) return {};
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string title;
  std::getline(comm, title);
  if (title.size() > 100) title.resize(100);
  return title;
}

ClientWatch::~ClientWatch() { Stop(); }

bool ClientWatch::Start(pid_t pid, std::function<void()> gone) {
  // An earlier watch must end first, since assigning to a joinable std::thread terminates the
  // program.
  Stop();
  if (!ProcessExists(pid)) return false;
  m_stopFd = ::eventfd(0, EFD_CLOEXEC);
  if (m_stopFd < 0) return false;
  m_pid = pid;
  m_gone = std::move(gone);
  const int pidfd = OpenPidFd(pid);
  m_thread = std::thread([this, pidfd] { Run(pidfd); });
  return true;
}

// The callback must not call this: it runs on the watch thread, which cannot join itself.
void ClientWatch::Stop() {
  if (m_thread.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(m_stopFd, &one, sizeof one);
    m_thread.join();
  }
  if (m_stopFd >= 0) ::close(m_stopFd);
  m_stopFd = -1;
  m_threadId = -1;
}

void ClientWatch::Run(int pidfd) {
  m_threadId = long(::syscall(SYS_gettid));
  pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {pidfd, POLLIN, 0}};
  const nfds_t count = pidfd >= 0 ? 2 : 1;
  bool gone = false;
  for (;;) {
    // The pidfd turns readable when the process ends; without one the process is tested each period.
    const int ready = ::poll(fds, count, kCheckPeriodMs);
    if (ready < 0 && errno == EINTR) continue;
    // Testing the stop first lets it win when the process ends in the same wakeup.
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) break;
    if ((count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) || !ProcessExists(m_pid)) {
      gone = true;
      break;
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  if (gone && m_gone) m_gone();
}

}  // namespace kesto
