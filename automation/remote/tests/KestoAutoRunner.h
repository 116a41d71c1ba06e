#pragma once
// kesto-auto run as a second process for the tests: its output and error texts kept, its exit code,
// and the test's own loop (the program's user-interface thread) turned while it runs.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/WaitUntil.h"

extern char** environ;

namespace kesto::testing {

class KestoAutoRun {
public:
  // Starts kesto-auto with the arguments (the test's environment, so its socket).
  // `program` runs in its place when given (a shell that calls kesto-auto); args then start with its name.
  explicit KestoAutoRun(const std::vector<std::string>& args, const std::string& program = {}) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::string path = program.empty() ? std::string(KESTO_AUTO_PROGRAM) : program;
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    if (program.empty()) argv.push_back(path.data());
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    m_out = out[0];
    m_err = err[0];
    ::fcntl(m_out, F_SETFL, O_NONBLOCK);
    ::fcntl(m_err, F_SETFL, O_NONBLOCK);
  }
  ~KestoAutoRun() {
    if (m_pid > 0 && m_code < 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) ::close(m_out);
    if (m_err >= 0) ::close(m_err);
  }
  KestoAutoRun(const KestoAutoRun&) = delete;
  KestoAutoRun& operator=(const KestoAutoRun&) = delete;

  bool Started() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }

  // Reads what has come; true once the process has ended (its code kept).
  bool Poll() {
    Drain(m_out, m_output);
    Drain(m_err, m_error);
    if (m_code >= 0 || m_pid <= 0) return true;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    Drain(m_out, m_output);
    Drain(m_err, m_error);
    m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  // Turns `pump` until `done` holds or the time is out (scaled in the sanitizer builds); false on the time-out.
  bool RunUntil(const std::function<bool()>& done, const std::function<void()>& pump, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + ScaledBound(std::chrono::seconds(seconds));
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pump();
    }
    return true;
  }
  // Waits for the end; the exit code (-1 after the time-out, the process then killed).
  int Wait(const std::function<void()>& pump, int seconds = 60) {
    if (!RunUntil([this] { return Poll(); }, pump, seconds)) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
      m_code = 128 + SIGKILL;
      return -1;
    }
    return m_code;
  }
  const std::string& Output() const { return m_output; }
  const std::string& Error() const { return m_error; }

private:
  static void Drain(int fd, std::string& into) {
    if (fd < 0) return;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return;
      into.append(buffer, size_t(n));
    }
  }

  pid_t m_pid = -1;
  int m_out = -1;
  int m_err = -1;
  int m_code = -1;
  std::string m_output;
  std::string m_error;
};

}  // namespace kesto::testing
