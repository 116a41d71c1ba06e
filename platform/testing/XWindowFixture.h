#pragma once
// GoogleTest fixture: an Xvfb of the test's own with one mapped 64x48 window on it. The test is skipped,
// with the reason, where Xvfb is missing or will not start. Include this header last: Xlib's macros
// (None, Bool, Status) would break headers that follow it.

#include <gtest/gtest.h>

#include <string>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/testing/XServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kesto::testing {

// The X11 side of the GL driver (Mesa's GLX and xcb code) keeps a few small blocks until the process
// ends. The leak checker's fast unwinder stops in the driver's frames, so the driver suppressions cannot
// name them (with fast_unwind_on_malloc=0 every one of them is a driver block the suppressions cover):
// the allocations of a window test are not tracked.
class XWindowTest : public ::testing::Test {
protected:
#if defined(__SANITIZE_ADDRESS__)
  XWindowTest() { __lsan_disable(); }
  ~XWindowTest() override { __lsan_enable(); }
#endif
  void SetUp() override {
    const std::string program = FindProgram("Xvfb");
    if (program.empty()) GTEST_SKIP() << "Xvfb is not installed; the window-context test needs an X server";
    std::string error;
    if (!m_server.Start(program, &error)) GTEST_SKIP() << error;
    x = XOpenDisplay(m_server.Display().c_str());
    if (!x) GTEST_SKIP() << "cannot open X display " << m_server.Display();
    window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 64, 48, 0, 0, 0);
    XMapWindow(x, window);
    XSync(x, False);
  }
  void TearDown() override {
    if (!x) return;
    XDestroyWindow(x, window);
    XCloseDisplay(x);
  }

  // The window's pixel as the X server holds it, 0xRRGGBB; all ones when it cannot be read.
  unsigned long PixelAt(int px, int py) const {
    XImage* image = XGetImage(x, window, px, py, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }

  ::Display* x = nullptr;
  Window window = 0;

private:
  XServer m_server;
};

}  // namespace kesto::testing
