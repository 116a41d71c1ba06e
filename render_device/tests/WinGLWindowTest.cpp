// The window device on a real X window of an Xvfb the test starts itself. Skipped where Xvfb is missing.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/Wgl.h"
#include "render_device/ThreadDeviceState.h"
#include "render_device/WinGL.h"

// Last: it brings Xlib, whose macros would break the headers above.
#include "platform/testing/XWindowFixture.h"

namespace {

// The X11 side of the GL driver keeps a few small blocks until the process ends, allocated from code the
// leak checker cannot unwind through (so no suppression names them): its allocations are not tracked here.
class WinGLWindowTest : public kesto::testing::XWindowTest {
protected:
#if defined(__SANITIZE_ADDRESS__)
  void SetUp() override {
    __lsan_disable();
    XWindowTest::SetUp();
  }
  void TearDown() override {
    XWindowTest::TearDown();
    __lsan_enable();
  }
#endif
};

TEST_F(WinGLWindowTest, WindowContextDrawsSwapsAndReadsBack) {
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
  EXPECT_EQ(PixelAt(10, 24), 0xFF0000ul);
  EXPECT_EQ(PixelAt(50, 24), 0x0000FFul);

  EXPECT_TRUE(gl->MakeCurrent(nullptr, nullptr));
  EXPECT_EQ(gl->GetCurrentContext(), nullptr);
  EXPECT_TRUE(gl->DeleteContext(context));
  EXPECT_TRUE(kesto::ReleaseDC(dc));
  EXPECT_TRUE(kesto::CloseDisplay(x));
}

}  // namespace
