#pragma once
// The watch on the automated client: the process of the client that told the program it drives it. A
// thread waits on the process (a pidfd where the kernel has them, else a test every second) and, when
// it is gone, calls `gone` once and ends.

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace kesto {

// The name of a running process (its command name, at most 100 characters); empty when none runs.
std::string ProcessTitle(pid_t pid);
bool ProcessExists(pid_t pid);

class ClientWatch {
public:
  ClientWatch() = default;
  ~ClientWatch();
  ClientWatch(const ClientWatch&) = delete;
  ClientWatch& operator=(const ClientWatch&) = delete;

  // Starts watching; false when the process does not run (no thread then). `gone` runs on the
  // watch thread.
  bool Start(pid_t pid, std::function<void()> gone);
  // Ends the watch without calling `gone`.
  void Stop();
  bool IsWatching() const { return m_thread.joinable(); }
  pid_t Client() const { return m_pid; }
  // The watch thread's id as the system numbers threads; −1 without a thread.
  long ThreadId() const { return m_threadId.load(); }

private:
  void Run(int pidfd);

  pid_t m_pid = 0;
  int m_stopFd = -1;
  std::function<void()> m_gone;
  std::thread m_thread;
  std::atomic<long> m_threadId{-1};
};

}  // namespace kesto
