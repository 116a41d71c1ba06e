// Window contexts over off-screen surfaces standing in for view windows.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "ContextTestSupport.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "gl_resources/contexts/WinGLContext.h"
#include "render_device/GL.h"

namespace {

using kesto::testing::FakeContextView;

VideoResolution Raster(int width, int height) {
  VideoResolution raster;
  raster.width = width;
  raster.height = height;
  return raster;
}

// Reads the viewport back from GL, so the checks below see the state that reached the driver and
// not only what the context returned. It needs a current context.
std::array<GLint, 4> CurrentViewport() {
  std::array<GLint, 4> v{};
  glGetIntegerv(GL_VIEWPORT, v.data());
  return v;
}

// A failed discovery in SetUp is fatal, so the test body is skipped, but TearDown still runs and
// releases whatever was set up.
class WinGLContextTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(kesto::testing::DiscoverReal()); }
  void TearDown() override { kesto::testing::ReleaseEverything(); }
};

// The view is half the raster on both axes (360/720 and 243/486), so the expected numbers are
// halves. The second case keeps the unrounded size, 100.5 x 50.5, in the return value while GL
// gets 101 x 51.
TEST_F(WinGLContextTest, ViewportIsScaledFromTheRasterToTheDrawRectangle) {
  struct Case {
    int x, y, width, height;
    std::array<GLint, 4> expected;
    float scaledWidth, scaledHeight;
  };
  const Case cases[] = {
      {0, 0, 720, 486, {0, 0, 360, 243}, 360, 243},
      {100, 50, 201, 101, {50, 25, 101, 51}, 100.5f, 50.5f},
  };
  FakeContextView view(360, 243);
  CWinGLContext context(Raster(720, 486), &view, nullptr);
  ASSERT_NE(context.GetContextHandle(), nullptr);
  ASSERT_TRUE(context.MakeCurrent(true));
  // With the window context current, the lookup by -1 has to find the same device as index 2.
  EXPECT_EQ(GL(-1), GL(2));
  for (const Case& c : cases) {
    const ViewportSize size = context.Viewport(c.x, c.y, c.width, c.height);
    EXPECT_FLOAT_EQ(size.width, c.scaledWidth);
    EXPECT_FLOAT_EQ(size.height, c.scaledHeight);
    EXPECT_EQ(CurrentViewport(), c.expected) << c.x << "," << c.y << " " << c.width << "x" << c.height;
  }

  // Origin and size rounded halves away from zero.
  const float origin[2] = {101, 51};
  const float size[2] = {201, 101};
  // The origin 101, 51 halves to 50.5, 25.5 and becomes 51, 26; the size 201 x 101 halves to 100.5
  // x 50.5 and becomes 101 x 51.
  context.MapViewport(origin, size);
  EXPECT_EQ(CurrentViewport(), (std::array<GLint, 4>{51, 26, 101, 51}));

  // The rectangle variant gives the window rectangle with y downwards.
  double x = 100, y = 50, width = 201, height = 101;
  // The four doubles are overwritten with the scaled, unrounded values, while the returned
  // rectangle is built from the rounded viewport: right is 50 + 101, and GL's bottom edge 25 turns
  // into 243 - 25 = 218, with the top 51 rows above it at 167.
  const RECT rect = context.MapRectToViewport(&x, &y, &width, &height);
  EXPECT_DOUBLE_EQ(x, 50);
  EXPECT_DOUBLE_EQ(width, 100.5);
  EXPECT_EQ(CurrentViewport(), (std::array<GLint, 4>{50, 25, 101, 51}));
  EXPECT_EQ(rect.left, 50);
  EXPECT_EQ(rect.right, 151);
  EXPECT_EQ(rect.bottom, 243 - 25);
  EXPECT_EQ(rect.top, 243 - 51 - 25);
}

TEST_F(WinGLContextTest, ChannelViewportSetsTheDrawRectangle) {
  FakeContextView view(720, 486);
  view.hasChannel = true;
  // The channel rectangle takes the place of the 720 x 486 view, so the two axes scale
  // differently: 180/720 is a quarter across and 243/486 a half down.
  view.channelRect = {0, 0, 180, 243};
  CWinGLContext context(Raster(720, 486), &view, nullptr);
  ASSERT_TRUE(context.MakeCurrent(true));
  context.Viewport(0, 0, 720, 486);
  EXPECT_EQ(CurrentViewport(), (std::array<GLint, 4>{0, 0, 180, 243}));
}

TEST_F(WinGLContextTest, DestroyedWindowStopsTheContext) {
  FakeContextView view(64, 64);
  {
    CWinGLContext context(Raster(64, 64), &view, nullptr);
    ASSERT_TRUE(context.MakeCurrent(true));
    // Released while the window still lives, so that the next MakeCurrent(true) has to bind anew
    // and can notice that the window is gone.
    ASSERT_TRUE(context.MakeCurrent(false));
    view.alive = false;
    EXPECT_FALSE(context.MakeCurrent(true));
    const ViewportSize size = context.Viewport(0, 0, 64, 64);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
    double x = 1, y = 1, w = 2, h = 2;
    const RECT rect = context.MapRectToViewport(&x, &y, &w, &h);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(context.GetDeviceHandle(), nullptr);
    EXPECT_FALSE(context.Clear());
    EXPECT_FALSE(context.SwapBuffers());
  }
  // Checked outside the inner scope because the context's destructor has to run first.
  EXPECT_EQ(view.released, 0) << "a gone window's DC is not released";
}

TEST_F(WinGLContextTest, ClearsTheViewAndReportsItsFormat) {
  FakeContextView view(32, 16);
  // Held by pointer so that reset() can destroy the context in mid-test and the release count and
  // class-wide state can be checked afterwards.
  auto context = std::make_unique<CWinGLContext>(Raster(32, 16), &view, nullptr);
  ASSERT_NE(context->GetContextHandle(), nullptr);
  EXPECT_EQ(context->HasAlpha(), context->Descriptor().cAlphaBits != 0);
  EXPECT_GT(context->PixelFormat(), 0);
  EXPECT_FALSE(context->IsBoardContext());
  EXPECT_FALSE(context->LockContext()) << "the window device has no lock";
  EXPECT_EQ(context->GetBaseValue(), 30);
  EXPECT_GE(context->GetMaxTextureUnits(), 1);
  EXPECT_FALSE(context->IsCurrent()) << "the query restores the earlier state";

  ASSERT_TRUE(context->MakeCurrent(true));
  EXPECT_TRUE(context->IsCurrent());
  ASSERT_TRUE(context->ClearToColor({0, 1, 0, 1}));
  uint32_t pixel = 0;
  // Column 31, row 15 is the far corner of the 32 x 16 view, so the clear has to reach the whole
  // surface.
  glReadPixels(31, 15, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
  // The mask leaves alpha out, as the chosen format may store none. The bytes arrive as R, G, B,
  // A, which puts green in bits 8 to 15 of a little-endian word.
  EXPECT_EQ(pixel & 0x00FFFFFFu, 0x0000FF00u);
  context.reset();
  EXPECT_EQ(view.released, 1);
  EXPECT_EQ(CWinGLContext::WindowContextCount(), 0);
  EXPECT_EQ(CWinGLContext::SharingRoot(), nullptr);
}

TEST_F(WinGLContextTest, CallerDeviceContextUsesABitmapFormat) {
  void* dc = kesto::CreateMemoryDC(24, 24);
  ASSERT_NE(dc, nullptr);
  {
    CWinGLContext context(Raster(24, 24), nullptr, dc);
    ASSERT_NE(context.GetContextHandle(), nullptr);
    EXPECT_TRUE(context.Descriptor().dwFlags & kesto::PFD_DRAW_TO_BITMAP);
    EXPECT_FALSE(context.IsMultisample());
    ASSERT_TRUE(context.MakeCurrent(true));
    EXPECT_EQ(context.GetDeviceHandle(), dc);
  }
  // The test made this DC and releases it itself, after the inner scope has destroyed the context
  // that draws on it.
  kesto::ReleaseDC(dc);
}

// Construction without a DC still gives an object that can be queried; it holds no handle and is
// not counted among the window contexts.
TEST_F(WinGLContextTest, ContextWithoutADeviceContextHasNoHandle) {
  FakeContextView view(0, 0);
  view.alive = false;
  CWinGLContext context(Raster(720, 486), &view, nullptr);
  EXPECT_EQ(context.GetContextHandle(), nullptr);
  EXPECT_FALSE(context.IsValid(0));
  EXPECT_EQ(CWinGLContext::WindowContextCount(), 0);
}

}  // namespace
