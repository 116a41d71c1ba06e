// The window side of the WGL layer, on an X server of its own (Xvfb). Skipped where Xvfb is missing.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/Wgl.h"

// Last: it brings Xlib, whose macros would break the headers above.
#include "platform/testing/XWindowFixture.h"

namespace {

using namespace kesto;

class WglWindowTest : public kesto::testing::XWindowTest {};

TEST_F(WglWindowTest, WindowContextDrawsSwapsAndReadsBack) {
  // A window that does not exist is refused, without Xlib ending the process over the X error.
  EXPECT_EQ(nullptr, CreateWindowDC(x, window + 0x1000));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  HDC dc = CreateWindowDC(x, window);
  ASSERT_NE(nullptr, dc);
  PIXELFORMATDESCRIPTOR wanted;
  wanted.nSize = sizeof wanted;
  wanted.nVersion = 1;
  wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  wanted.cColorBits = 24;
  wanted.cAlphaBits = 8;
  wanted.cDepthBits = 32;
  wanted.cStencilBits = 8;
  const int format = ChoosePixelFormat(dc, &wanted);
  ASSERT_GT(format, 0);
  PIXELFORMATDESCRIPTOR described;
  ASSERT_GT(DescribePixelFormat(dc, format, sizeof described, &described), 0);
  EXPECT_EQ(PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER, described.dwFlags & (PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER));
  EXPECT_EQ(8, described.cStencilBits);
  ASSERT_TRUE(SetPixelFormat(dc, format, &described));
  // The window keeps one DC and its format, as a window of an own-DC class does.
  HDC again = CreateWindowDC(x, window);
  EXPECT_EQ(dc, again);
  EXPECT_EQ(format, GetPixelFormat(again));
  EXPECT_TRUE(ReleaseDC(again));
  EXPECT_EQ(format, GetPixelFormat(dc));
  HGLRC context = wglCreateContext(dc);
  ASSERT_NE(nullptr, context);
  ASSERT_TRUE(wglMakeCurrent(dc, context));

  // Red left half on blue, presented, then read from the X server's copy of the window.
  glViewport(0, 0, 64, 48);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 0, 0);
  glRectf(-1, -1, 0, 1);
  EXPECT_TRUE(SwapBuffers(dc));
  glFinish();
  XSync(x, False);
  EXPECT_EQ(0xFF0000ul, PixelAt(10, 24));
  EXPECT_EQ(0x0000FFul, PixelAt(50, 24));

  // A pbuffer made from the window's DC shares with the window context; one on the surfaceless
  // display does not.
  const int pbufferAttributes[] = {WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_COLOR_BITS_ARB, 24, WGL_ALPHA_BITS_ARB, 8, 0};
  int pbufferFormat = 0;
  UINT count = 0;
  ASSERT_TRUE(wglChoosePixelFormatARB(dc, pbufferAttributes, nullptr, 1, &pbufferFormat, &count));
  ASSERT_EQ(1u, count);
  HPBUFFERARB pbuffer = wglCreatePbufferARB(dc, pbufferFormat, 16, 16, nullptr);
  ASSERT_NE(nullptr, pbuffer);
  HGLRC pbufferContext = wglCreateContext(wglGetPbufferDCARB(pbuffer));
  HDC memory = CreateMemoryDC(8, 8);
  ASSERT_TRUE(SetPixelFormat(memory, 1, nullptr));
  HGLRC elsewhere = wglCreateContext(memory);
  EXPECT_TRUE(wglShareLists(context, pbufferContext));
  EXPECT_FALSE(wglShareLists(context, elsewhere));
  EXPECT_FALSE(wglMakeCurrent(memory, context));  // a DC of another display

  wglMakeCurrent(nullptr, nullptr);
  EXPECT_TRUE(wglDeleteContext(elsewhere));
  EXPECT_TRUE(ReleaseDC(memory));
  EXPECT_TRUE(wglDeleteContext(pbufferContext));
  EXPECT_TRUE(wglDestroyPbufferARB(pbuffer));
  EXPECT_TRUE(wglDeleteContext(context));
  EXPECT_FALSE(CloseDisplay(x));  // the window DC still uses it
  EXPECT_TRUE(ReleaseDC(dc));
  EXPECT_TRUE(CloseDisplay(x));
}

}  // namespace
