// A clock's text on the canvas through EGL: the scene's draw brings the text up to date and shows the
// same pixels a text window with that text shows.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <memory>

#include "animation/ClockTimer.h"
#include "render_device/testing/HostDeviceTest.h"
#include "scene/AnimParam.h"
#include "text2d/tests/TextWindowSupport.h"

namespace kesto {
namespace {

// The raster, the viewport and the projection all use this size, so one unit of the projection is
// one pixel.
constexpr int kClockTargetWidth = 240, kClockTargetHeight = 80;

class ClockCanvas : public testing::HostDeviceTest {
protected:
  int Width() const override { return kClockTargetWidth; }
  int Height() const override { return kClockTargetHeight; }
  void SetUp() override {
    HostDeviceTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so this one has to stop
    // by itself before it touches the video format.
    if (HasFatalFailure()) return;
    CPrimitive().GetVideoFormat(&saved);
    // Starts from the saved format, so only the size and the aspect ratio differ from it. The
    // format is kept outside the fixture and would carry over into later tests if TearDown did not
    // put the saved one back.
    SceneRaster raster = saved;
    raster.width = kClockTargetWidth;
    raster.height = kClockTargetHeight;
    raster.aspectNum = raster.aspectDen = 1;
    CPrimitive::KeepVideoFormat(raster);
  }
  void TearDown() override {
    CPrimitive::KeepVideoFormat(saved);
    HostDeviceTest::TearDown();
  }

  // Draws the element once on a cleared target and counts the lit pixels.
  int DrawAndCount(CPrimitive& element, CWindow2D& window) {
    FrameValues v{};
    // The values start at zero, and a zero scale would shrink the text to nothing.
    v[XScale] = v[YScale] = v[ZScale] = 1;
    v[XPosition] = 10;
    v[YPosition] = 10;
    host->Viewport(0, 0, Width(), Height());
    host->ClearColor(0, 0, 0, 0);
    host->Clear(GL_COLOR_BUFFER_BIT);
    host->MatrixMode(GL_PROJECTION);
    host->LoadIdentity();
    // Bottom is the height and top is 0, so y grows downwards. The read-back starts at the bottom
    // row, which makes no difference to a count.
    host->Ortho(0, Width(), Height(), 0, -10, 10);
    host->MatrixMode(GL_MODELVIEW);
    host->LoadIdentity();
    window.SetFrameValues(&v);
    element.Draw(&v, nullptr, 0);
    host->Finish();
    std::vector<uint8_t> pixels(size_t(Width()) * Height() * 4);
    ::glReadPixels(0, 0, Width(), Height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int lit = 0;
    // Plus binds tighter than the comparison, so each pixel adds 0 or 1. Alpha is left out: (0, 0,
    // 1, 0) counts as lit, (0, 0, 0, 255) does not.
    for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0;
    return lit;
  }

  SceneRaster saved;
};

TEST_F(ClockCanvas, TimerTextDrawsLikeItsText) {
  CClockTimer clock(nullptr, CWindow2D::kTimerUp);
  LOGFONTA font{};
  font.lfHeight = -30;
  font.lfWeight = 400;
  std::strcpy(font.lfFaceName, "Arial");
  clock.Engine().m_DefaultFont = font;
  clock.Engine().m_DefaultEff.m_NumEdges = 0;
  clock.Engine().m_DefaultEff.m_FaceColor = 0xFFFFFF;
  ASSERT_TRUE(clock.CreateEngineWindow(nullptr, 200, 50));
  EXPECT_EQ(clock.GetFormatText(), "mm:ss");  // a new timer's default
  ASSERT_EQ(clock.SetFormat("ss"), 0);
  // The reset text is read through the format, so the format is set first: under "ss" this is 42
  // seconds.
  ASSERT_EQ(clock.SetResetText("42"), 0);
  clock.Value()->Reset();

  const int clockInk = DrawAndCount(clock, clock);
  auto reference = testing::MakeTextWindow(CWindow2D::kTimerUp, 200, 50, u"42");
  const int referenceInk = DrawAndCount(*reference, *reference);
  // Without this check two blank canvases would pass the comparison below with 0 equal to 0.
  EXPECT_GT(clockInk, 50);
  EXPECT_EQ(clockInk, referenceInk);

  // Another value shows other pixels.
  ASSERT_EQ(clock.SetResetText("11"), 0);
  clock.Value()->Reset();
  EXPECT_NE(DrawAndCount(clock, clock), clockInk);
}

}  // namespace
}  // namespace kesto
