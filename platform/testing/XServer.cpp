/*
 * Starts an X server for a test and reruns the test program against a display. Start passes the
 * server the write end of a pipe and reads the display number from the other end; the destructor
 * terminates and reaps the server. RunSelfOnDisplay builds a new environment, spawns the running
 * executable with a test filter and waits for its exit code.
 */
#include "platform/testing/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

extern char** environ;

namespace kesto::testing {

namespace {

bool Fail(const char* what, std::string* error) {
  *error = what;
  return false;
}

}  // namespace

std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    // With no colon left, find gives npos and min turns it into the length. For "/usr/bin:/bin"
    // the ends are 8 and 13, and start then becomes 14, which ends the loop.
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

bool XServer::Start(const std::string& program, std::string* error, const char* screen) {
  int ready[2];
  if (pipe(ready) != 0) return Fail("pipe failed", error);
  const std::string fd = std::to_string(ready[1]);
  const char* argv[] = {program.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen,
                        "-nolisten", "tcp", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Without this close the parent would hold the pipe open itself, and a server that gave up would
  // not show as end of file.
  close(ready[1]);
  if (spawned != 0) {
    m_pid = 0;
    close(ready[0]);
    return Fail("Xvfb could not be started", error);
  }
  // Xvfb writes the display number once it accepts connections; an end of file means it gave up.
  std::string number;
  pollfd waiting{ready[0], POLLIN, 0};
  char c = 0;
  while (poll(&waiting, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  // m_pid stays set here, so the destructor still ends a server that runs but reported nothing.
  if (number.empty()) return Fail("Xvfb did not report a display", error);
  m_display = ":" + number;
  return true;
}

XServer::~XServer() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  waitpid(m_pid, nullptr, 0);
}

int RunSelfOnDisplay(const std::string& display, const std::string& gtestFilter,
                     std::vector<std::string> variables) {
  variables.push_back("DISPLAY=" + display);
  variables.push_back("QT_QPA_PLATFORM=xcb");
  const auto isSet = [&variables](const std::string& name) {
    // The '=' is part of the comparison, so a set "DISPLAY=:5" does not hide an inherited
    // "DISPLAYS=1".
    return std::any_of(variables.begin(), variables.end(),
                       [&name](const std::string& v) { return v.compare(0, name.size() + 1, name + "=") == 0; });
  };
  for (char** entry = environ; *entry; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    if (!isSet(name)) variables.push_back(variable);
  }
  std::vector<char*> envp;
  // The pointers are taken only once the vector has stopped growing, as push_back may move the
  // strings.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=" + gtestFilter;
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace kesto::testing
