// The window surface: a view's context made on a native X window of a test Xvfb draws into that window.

#include "canvas/FBView.h"
#include "gl_resources/contexts/GLSurface.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "platform/Wgl.h"
#include "render_device/ThreadDeviceState.h"

#include <GL/gl.h>

#include "platform/testing/XWindowFixture.h"

namespace kesto {
namespace {

// A window of the test's X server, drawn through a window surface.
class XViewWindow : public IViewWindow {
public:
  // The surface has to be given its size here, because ClientRect reports whatever size the
  // surface holds.
  XViewWindow(void* display, unsigned long window, int width, int height) : surface(display, window) {
    surface.Resize(width, height);
  }
  bool Exists() const override { return true; }
  RECT ClientRect() const override { return RECT{0, 0, surface.Size().cx, surface.Size().cy}; }
  void* AcquireDC() override { return surface.AcquireDC(); }
  void ReleaseDC(void* dc) override { surface.ReleaseDC(dc); }
  void Present() override { surface.Present(); }

  CXWindowSurface surface;
};

class FBViewXWindowTest : public testing::XWindowTest {
protected:
  // The context is let go before the base fixture tears down, and also when a failed ASSERT left
  // it current.
  void TearDown() override {
    kesto::wglMakeCurrent(nullptr, nullptr);
    kesto::render::ForgetThreadContext();
    XWindowTest::TearDown();
  }
};

TEST_F(FBViewXWindowTest, AViewOnAWindowSurfaceClearsTheWindow) {
  SetGLExtensionSource({});
  {
    // The inner block destroys the view and its surface before TearDown runs, while the X window
    // is still there.
    XViewWindow viewWindow(x, window, 64, 48);
    EXPECT_TRUE(viewWindow.surface.IsWindowSurface());
    CFBView view;
    ASSERT_EQ(view.OnCreate(&viewWindow), 0);
    view.OnSize(0, 64, 48);
    // Two colours in turn, so the second pass shows that a later frame replaces the earlier one.
    const unsigned long colours[] = {0xFF0000, 0x00FF00};
    for (unsigned long colour : colours) {
      ASSERT_TRUE(view.MakeCurrent());
      glClearColor(colour == 0xFF0000 ? 1.0f : 0.0f, colour == 0x00FF00 ? 1.0f : 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      ASSERT_TRUE(view.SwapBuffers());
      glFinish();
      view.ReleaseCurrent(false);
      // glFinish above completes the drawing and XSync waits until the server has handled its
      // requests. Without them the pixels could be read too early.
      XSync(x, False);
      EXPECT_EQ(PixelAt(10, 10), colour);
      EXPECT_EQ(PixelAt(60, 40), colour);
    }
    view.OnDestroy();
  }
}

}  // namespace
}  // namespace kesto
