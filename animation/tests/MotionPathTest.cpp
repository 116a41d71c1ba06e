// The motion path: timing, the point index of a character, the fades (clamped), the matrix calls of a
// placement as the render device logs them, and the path guide's pixels through EGL.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "animation/MotionPath.h"
#include "render_device/GL.h"
#include "render_device/testing/HostDeviceTest.h"

namespace kesto {
namespace {

// A straight path of `points` points along x (a cubic y = 0 from 0).
CFxData Line(float length) {
  CFxData d;
  // Points lie 0.1 apart, so a length of 19.95 gives the 200 points from 0 to 19.9. The lengths
  // used in these tests end half a step past the last point, which keeps rounding from changing
  // the count.
  d.AddQuadraticOp(0, 0, 0, 0, length);
  return d;
}

TEST(MotionPath, SetupTimesTheRunOverTheDuration) {
  CMotionPath path(nullptr, 150);
  ASSERT_EQ(path.Compile(Line(19.95f)), kCompileOk);
  ASSERT_EQ(path.PointCount(), 200);
  path.Setup(30, false, RECT{0, 0, 0, 0});
  // 150 / 30 = 5.
  EXPECT_FLOAT_EQ(path.m_speed, 5.0f);  // an empty rectangle: duration / frame rate
  // Field timing halves the speed and doubles the duration once, however many frames are set up.
  for (int frame = 0; frame < 3; ++frame) {
    path.Setup(30, true, RECT{0, 0, 0, 0});
    EXPECT_FLOAT_EQ(path.m_speed, 2.5f) << frame;
    // Setup runs again for each frame, so the doubling must start from the original duration and
    // not from the last result. Otherwise the second round would give 600.
    EXPECT_FLOAT_EQ(path.m_duration, 300.0f) << frame;
  }
  path.Setup(30, false, RECT{0, 0, 0, 0});
  // Turning field timing off brings the original duration back.
  EXPECT_FLOAT_EQ(path.m_duration, 150.0f);
  // Width 100 plus 200 points of 0.1: the text moves 120 units over the duration.
  CMotionPath timed(nullptr, 150);
  timed.Compile(Line(19.95f));
  timed.Setup(30, false, RECT{0, 0, 100, 30});
  // (100 + 200 * 0.1) / 150 = 0.8 units a frame.
  EXPECT_NEAR(timed.m_speed, 120.0 / 150.0, 1e-5);
}

TEST(MotionPath, FadesAreClampedBetweenZeroAndOne) {
  CMotionPath path(nullptr, 150);
  path.Compile(Line(9.95f));
  ASSERT_EQ(path.PointCount(), 100);
  struct Case {
    int fadeIn, fadeOut, index;
    float transparency;
  };
  // With 100 points the last index is 99, and the fade out is (99 - index) / fadeOut: index 95
  // over 10 points gives 0.4, and index 0 over 200 gives 0.495. The fade in is index / fadeIn, so
  // 5 of 10 gives 0.5. A length of 0 means no fade, and index 150, past the end, would be negative
  // and is held at 0.
  for (const Case& c : {Case{0, 10, 95, 0.4f}, Case{0, 10, 90, 0.9f}, Case{0, 10, 99, 0.0f}, Case{0, 10, 89, 1.0f},
                        Case{0, 0, 99, 1.0f}, Case{10, 0, 5, 0.5f}, Case{10, 0, 0, 0.0f}, Case{10, 10, 50, 1.0f},
                        Case{0, 10, 150, 0.0f}, Case{0, 200, 0, 0.495f}}) {
    path.m_fadeIn = c.fadeIn;
    path.m_fadeOut = c.fadeOut;
    EXPECT_NEAR(path.TransparencyAt(c.index), c.transparency, 1e-5)
        << "in " << c.fadeIn << " out " << c.fadeOut << " index " << c.index;
  }
}

// The base device logs every call into a memory stream it owns.
class LoggedDevice {
public:
  LoggedDevice() {
    m_stream = open_memstream(&m_buffer, &m_size);
    device.Log(m_stream);
    device.EnableLogging(true);
  }
  ~LoggedDevice() {
    // This has to come before the free: closing the stream still writes to the buffer and may move
    // it. The buffer itself belongs to the caller of open_memstream.
    device.Log(nullptr);  // the device closes the stream it was given
    std::free(m_buffer);
  }
  std::string Text() {
    // The buffer pointer and size are only up to date after a flush.
    std::fflush(m_stream);
    return std::string(m_buffer, m_size);
  }
  CGL device;

private:
  FILE* m_stream = nullptr;
  char* m_buffer = nullptr;
  size_t m_size = 0;
};

TEST(MotionPath, PlacementSetsColourAndMatrix) {
  CFxData d;
  d.AddNodeOp(0, 0, 0, 0, 0);
  d.m_defaultJoin = CFxOp::kJoinStraight;
  d.AddNodeOp(0, 20, 0, 0, 0);  // straight up: heading 90
  CMotionPath path(nullptr, 150);
  path.Compile(d);
  ASSERT_GT(path.PointCount(), 150);
  // At speed 1 the time equals the distance travelled, so the index is simply (time - centre) /
  // 0.1. With both fades at 0 the colour stays fully opaque.
  path.m_speed = 1.0f;
  path.m_fadeIn = 0;
  path.m_fadeOut = 0;
  const RECT cell{10, 0, 30, 30};  // centre 20
  EXPECT_FALSE(path.PlaceCharacter(nullptr, 100, cell));
  {
    LoggedDevice log;
    // The index would be (0 - 20) / 0.1, which lies before the path.
    EXPECT_FALSE(path.PlaceCharacter(&log.device, 0, cell)) << "at time 0 a character with a positive centre waits";
    // A refused character must leave the matrix stack alone, so the caller has nothing to pop.
    EXPECT_EQ(log.Text().find("PushMatrix"), std::string::npos);
  }
  {
    LoggedDevice log;
    // Index (35 - 20) / 0.1 = 150.
    ASSERT_TRUE(path.PlaceCharacter(&log.device, 35, cell));
    float x = 0, y = 0, z = 0, h = 0;
    ASSERT_TRUE(path.GetPoint(150, &x, &y, &z, &h, nullptr, nullptr, nullptr, nullptr));
    char expected[256];
    // The point and heading come from GetPoint and are printed with %g, so only the order and form
    // of the calls is fixed here. The log ends without a PopMatrix: after a successful placement
    // the pushed matrix is still in force for drawing the character.
    std::snprintf(expected, sizeof expected,
                  "Color4f (1, 1, 1, 1)\nPushMatrix ()\nTranslatef (%g, %g, %g)\nRotatef (%g, 0, 0, 1)\nTranslatef (-20, -25, 0)\n",
                  x, y, z, h + 180.0f);
    EXPECT_EQ(log.Text(), expected);
    EXPECT_NEAR(h, 90, 1e-3);
  }
  {
    LoggedDevice log;
    // The extra 0.05 is half a step, so the index comes out as the point count plus a half and is
    // cut down to the first one past the end, clear of rounding.
    const float pastEnd = float(path.PointCount()) * 0.1f + 20.0f + 0.05f;
    EXPECT_FALSE(path.PlaceCharacter(&log.device, pastEnd, cell)) << "index equal to the point count";
    EXPECT_EQ(log.Text().find("PushMatrix"), std::string::npos);
  }
}

TEST(MotionPath, GetPointIsBoundedAndReportsThePlane) {
  CMotionPath path(nullptr, 150);
  path.Compile(Line(0.95f));
  int32_t plane = -1;
  float x = -1;
  EXPECT_FALSE(path.GetPoint(-1, &x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &plane));
  EXPECT_FALSE(path.GetPoint(path.PointCount(), &x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &plane));
  // A refused index leaves the outputs untouched, so the starting value is still there.
  EXPECT_EQ(plane, -1);
  float w7 = 0;
  // Outputs that are not wanted may be null.
  EXPECT_TRUE(path.GetPoint(3, &x, nullptr, nullptr, nullptr, nullptr, nullptr, &w7, &plane));
  EXPECT_EQ(plane, 0);
  EXPECT_NEAR(x, 0.3, 1e-4);
  EXPECT_FLOAT_EQ(w7, 1.0f);
}

class PathGuide : public testing::HostDeviceTest {
protected:
  int Width() const override { return 64; }
  int Height() const override { return 64; }
};

TEST_F(PathGuide, DrawsAThinWhiteLineAlongThePath) {
  CFxData d;
  d.AddArcOp(32, 32, 20, 1, 0, 0, 360);
  CMotionPath path(nullptr, 150);
  path.Compile(d);
  host->ClearColor(0, 0, 0, 0);
  host->Clear(GL_COLOR_BUFFER_BIT);
  host->MatrixMode(GL_PROJECTION);
  host->LoadIdentity();
  // Top is 0 and bottom is 64, so y grows downwards as in the path's coordinates.
  host->Ortho(0, 64, 64, 0, -10, 10);
  host->MatrixMode(GL_MODELVIEW);
  host->LoadIdentity();
  // Red, green and blue all differ, so a guide drawn in the current colour would not pass as
  // white, and a colour that is not restored shows up.
  host->Color4f(0.5f, 0.25f, 0.125f, 1);
  path.DrawPath(host);
  GLfloat colour[4] = {0, 0, 0, 0};
  host->GetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[1], 0.25f) << "the colour comes back";
  // Drawing has to be complete before the pixels are read straight from GL.
  host->Finish();
  std::vector<uint8_t> pixels(64 * 64 * 4);
  ::glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  int lit = 0, off = 0;
  for (int row = 0; row < 64; ++row)
    for (int col = 0; col < 64; ++col) {
      const uint8_t* p = &pixels[size_t(row * 64 + col) * 4];
      // Dark pixels, such as the background and faint edges of the line, are not judged.
      if (p[0] < 100) continue;
      ++lit;
      EXPECT_EQ(p[0], p[2]) << "white";
      // GL returns the bottom row first while y grows downwards, hence 63 - row. The halves take
      // the pixel's centre.
      const double r = std::hypot(col + 0.5 - 32, (63 - row) + 0.5 - 32);
      if (std::fabs(r - 20) > 2.5) ++off;
    }
  // The circle is about 126 pixels round. This lower bound keeps an empty picture from passing the
  // check below it.
  EXPECT_GT(lit, 80);
  EXPECT_EQ(off, 0);
}

}  // namespace
}  // namespace kesto
