#pragma once
// A desktop of the test's own for the program's real main window: an X server (Xvfb, 1920x1080) with
// openbox as its window manager, so that a maximised main window is laid out as on a station.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/WaitUntil.h"
#include "platform/testing/XServer.h"

// Last: X11's macros (True, None, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace kesto::testing {

class XDesktop {
public:
  ~XDesktop() {
    if (m_wm > 0) {
      kill(m_wm, SIGTERM);
      waitpid(m_wm, nullptr, 0);
    }
  }
  // Whether Xvfb and openbox are at hand.
  static bool Available() { return !FindProgram("Xvfb").empty() && !FindProgram("openbox").empty(); }

  // The X server and its window manager, up and announced.
  bool Start(std::string* error) {
    if (!m_server.Start(FindProgram("Xvfb"), error, "1920x1080x24")) return false;
    const std::string openbox = FindProgram("openbox");
    std::vector<std::string> variables = {"DISPLAY=" + m_server.Display()};
    for (char** entry = environ; *entry; ++entry)
      if (std::strncmp(*entry, "DISPLAY=", 8) != 0) variables.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = openbox;
    char* argv[] = {program.data(), nullptr};
    // A window manager that could not open the display yet is started again.
    const bool up = WaitUntil(
        [&] {
          int status = 0;
          if (m_wm > 0 && waitpid(m_wm, &status, WNOHANG) == m_wm) m_wm = 0;
          if (m_wm == 0 && posix_spawn(&m_wm, openbox.c_str(), nullptr, nullptr, argv, envp.data()) != 0) m_wm = 0;
          return WindowManagerUp();
        },
        std::chrono::seconds(20));
    if (!up) *error = "openbox did not come up on " + m_server.Display();
    return up;
  }
  const std::string& Display() const { return m_server.Display(); }

private:
  // Whether a window manager has announced itself on the display's root window.
  bool WindowManagerUp() const {
    ::Display* x = XOpenDisplay(m_server.Display().c_str());
    if (x == nullptr) return false;
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", True);
    bool up = false;
    if (check != None) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                             &data) == Success) {
        up = count == 1;
        if (data != nullptr) XFree(data);
      }
    }
    XCloseDisplay(x);
    return up;
  }

  XServer m_server;
  pid_t m_wm = 0;
};

}  // namespace kesto::testing
