// The window device on a real X window of an Xvfb the test starts itself. Skipped where Xvfb is missing.

#include <GL/gl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/Wgl.h"
#include "render_device/ThreadDeviceState.h"
#include "render_device/WinGL.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// An Xvfb on a display number it picks itself (-displayfd), so parallel runs never collide.
class XServer {
public:
  bool Start(const std::string& program, std::string* error) {
    int ready[2];
    if (pipe(ready) != 0) return Fail("pipe failed", error);
    const std::string fd = std::to_string(ready[1]);
    const char* argv[] = {program.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "320x240x24",
                          "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (spawned != 0) {
      m_pid = 0;
      close(ready[0]);
      return Fail("Xvfb could not be started", error);
    }
    std::string number;
    pollfd waiting{ready[0], POLLIN, 0};
    char c = 0;
    while (poll(&waiting, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) return Fail("Xvfb did not report a display", error);
    m_display = ":" + number;
    return true;
  }
  const std::string& Display() const { return m_display; }
  ~XServer() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }

private:
  static bool Fail(const char* what, std::string* error) {
    *error = what;
    return false;
  }
  pid_t m_pid = 0;
  std::string m_display;
};

unsigned long PixelAt(::Display* x, Window window, int px, int py) {
  XImage* image = XGetImage(x, window, px, py, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

TEST(WinGLWindowTest, WindowContextDrawsSwapsAndReadsBack) {
  const std::string program = FindProgram("Xvfb");
  if (program.empty()) GTEST_SKIP() << "Xvfb is not installed; the window-context test needs an X server";
  XServer server;
  std::string error;
  if (!server.Start(program, &error)) GTEST_SKIP() << error;
  ::Display* x = XOpenDisplay(server.Display().c_str());
  if (!x) GTEST_SKIP() << "cannot open X display " << server.Display();
  const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 64, 48, 0, 0, 0);
  XMapWindow(x, window);
  XSync(x, False);

  // The caller prepares the window's DC with its pixel format, as a window context does.
  kesto::HDC dc = kesto::CreateWindowDC(x, window);
  ASSERT_NE(dc, nullptr);
  kesto::PIXELFORMATDESCRIPTOR wanted;
  wanted.nSize = sizeof wanted;
  wanted.nVersion = 1;
  wanted.dwFlags = kesto::PFD_DRAW_TO_WINDOW | kesto::PFD_SUPPORT_OPENGL | kesto::PFD_DOUBLEBUFFER;
  wanted.cColorBits = 24;
  wanted.cAlphaBits = 8;
  wanted.cDepthBits = 32;
  wanted.cStencilBits = 8;
  const int format = kesto::ChoosePixelFormat(dc, &wanted);
  ASSERT_GT(format, 0);
  ASSERT_TRUE(kesto::SetPixelFormat(dc, format, &wanted));

  auto* gl = static_cast<CWinGL*>(GL(2));
  void* devices[] = {dc};
  void* context = gl->CreateContext(1, devices);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(gl->MakeCurrent(context, dc));
  EXPECT_EQ(gl->GetCurrentContext(), context);
  EXPECT_EQ(gl->GetCurrentDevice(), dc);
  EXPECT_EQ(GL(-1), gl);

  // Red left half on blue, presented, then read from the X server's copy of the window.
  gl->Viewport(0, 0, 64, 48);
  gl->ClearColor(0, 0, 1, 1);
  gl->Clear(GL_COLOR_BUFFER_BIT);
  gl->Color3f(1, 0, 0);
  gl->Recti(-1, -1, 0, 1);
  EXPECT_TRUE(gl->SwapBuffers(dc));
  gl->Finish();
  XSync(x, False);
  EXPECT_EQ(PixelAt(x, window, 10, 24), 0xFF0000ul);
  EXPECT_EQ(PixelAt(x, window, 50, 24), 0x0000FFul);

  EXPECT_TRUE(gl->MakeCurrent(nullptr, nullptr));
  EXPECT_EQ(gl->GetCurrentContext(), nullptr);
  EXPECT_TRUE(gl->DeleteContext(context));
  EXPECT_TRUE(kesto::ReleaseDC(dc));
  EXPECT_TRUE(kesto::CloseDisplay(x));
  XDestroyWindow(x, window);
  XCloseDisplay(x);
}

}  // namespace
