#pragma once
// An X server of the test's own (Xvfb) for the few tests that need a real X window. It picks its own
// display number (-displayfd), so parallel runs never collide; it is stopped when the object goes.

#include <sys/types.h>

#include <string>
#include <vector>

namespace kesto::testing {

// The full path of a program on PATH, or empty.
std::string FindProgram(const char* name);

class XServer {
public:
  XServer() = default;
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Starts `program` (Xvfb) with one screen (320x240x24 unless given) and waits until it accepts
  // connections.
  bool Start(const std::string& program, std::string* error, const char* screen = "320x240x24");
  const std::string& Display() const { return m_display; }

private:
  pid_t m_pid = 0;
  std::string m_display;
};

// Runs this test program again (posix_spawn, never a bare fork of a threaded one) on `display` under
// Qt's xcb platform, with `variables` ("NAME=value") set over the inherited environment, running only
// the tests of `gtestFilter`. Answers the child's exit code, or -1 when it could not start or did not exit.
int RunSelfOnDisplay(const std::string& display, const std::string& gtestFilter,
                     std::vector<std::string> variables);

}  // namespace kesto::testing
