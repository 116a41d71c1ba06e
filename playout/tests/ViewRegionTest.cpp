// The view region record: the handles of the inner border of a split canvas, the grid step and its
// bright lines, the point test on the border, the view names and the camera pose of each view.

#include <gtest/gtest.h>

#include "playout/ViewRegion.h"

namespace kesto {
namespace {

TEST(ViewRegionTest, OnlyInnerBorderHandlesCount) {
  ViewRegion region;
  region.SetRect(0, 0, 200, 100);  // the bottom-left viewport of a split canvas
  struct Case {
    int32_t x, y;
    int32_t handle;
    int32_t cursor;
  } cases[] = {
      {100, 100, 1, 7},  // top edge
      {199, 99, 2, 5},   // top-right corner
      {200, 50, 3, 6},   // right edge
      {1, 99, 0, -1},    // top-left: the outer border
      {100, 0, 5, -1},   // bottom
      {0, 50, 7, -1},    // left
      {100, 50, -1, -1}, // inside, away from the border
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x * 1000 + c.y);
    EXPECT_EQ(region.HitTestHandle(c.x, c.y), c.cursor);
    EXPECT_EQ(region.handleIndex, c.handle);
  }
  // The top-right viewport answers on its left and bottom edges.
  ViewRegion topRight;
  topRight.SetRect(200, 100, 200, 100);
  EXPECT_EQ(topRight.HitTestHandle(200, 150), 6);
  EXPECT_EQ(topRight.HitTestHandle(300, 100), 7);
  EXPECT_EQ(topRight.HitTestHandle(201, 101), 5);
  EXPECT_EQ(topRight.HitTestHandle(399, 150), -1);
}

TEST(ViewRegionTest, GridStepAndBrightLines) {
  ViewRegion region;
  region.gridSetting = -9;
  EXPECT_EQ(region.GridStep(), 9);
  const auto lines = region.GridLines(100.0);
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) EXPECT_EQ(line.bright, int64_t(line.at) % 45 == 0) << line.at;
  EXPECT_EQ(lines.size(), 22u);  // 9 to 99 on each side
  region.gridSetting = -2;
  EXPECT_EQ(region.GridStep(), 1);
  region.gridSetting = 4;
  EXPECT_EQ(region.GridStep(), 1);
}

TEST(ViewRegionTest, ContainsPointOnItsBorder) {
  ViewRegion region;
  region.SetRect(10, 20, 100, 50);
  EXPECT_TRUE(region.ContainsPoint(10, 20, false, 0));
  EXPECT_TRUE(region.ContainsPoint(110, 70, false, 0));
  EXPECT_FALSE(region.ContainsPoint(111, 70, false, 0));
  // From the top of a 200-pixel client area, y 130 is 70 from the bottom.
  EXPECT_TRUE(region.ContainsPoint(50, 130, true, 200));
  EXPECT_FALSE(region.ContainsPoint(50, 129, true, 200));
  const RECT window = region.ToWindowRect(200);
  EXPECT_EQ(window.top, 130);
  EXPECT_EQ(window.bottom, 180);
}

TEST(ViewRegionTest, NamesResetAndPoses) {
  ViewRegion region;
  const char* names[] = {"Front", "Top", "User", "Left", "Camera", "User"};
  for (int32_t kind = 0; kind < 6; ++kind) {
    region.kind = kind == 5 ? 7 : kind;
    EXPECT_STREQ(region.GetViewName(), names[kind]);
  }
  region.kind = ViewRegion::kTop;
  region.viewRotation = {1, 2, 3};
  region.Reset(true);
  EXPECT_FLOAT_EQ(region.zoom, 12.5f);
  EXPECT_FLOAT_EQ(region.focus, 0.5f);
  EXPECT_EQ(region.viewRotation[0], 0.0);
  // Top: rotated 90 degrees about x, then moved 2 back (which the turn makes 2 up).
  EXPECT_NEAR(region.modelView[6], 1.0, 1e-9);
  EXPECT_NEAR(region.modelView[14], 0.0, 1e-9);
  EXPECT_NEAR(region.modelView[13], 2.0, 1e-9);
  region.Reset(false);
  EXPECT_FLOAT_EQ(region.zoom, 0.0f);

  region.zoom = 5.0f;
  region.viewRotation = {0, 0, 10};
  const auto top = region.AdjustCameraPose(std::array<double, 6>{1, 2, 3, 0, 0, 0});
  ASSERT_TRUE(top.has_value());
  EXPECT_DOUBLE_EQ((*top)[1], 2.0 - 5.0 + 2.0);
  EXPECT_DOUBLE_EQ((*top)[2], 1.0);
  EXPECT_DOUBLE_EQ((*top)[3], 90.0);
  EXPECT_DOUBLE_EQ((*top)[5], 10.0);
  region.kind = ViewRegion::kFront;
  const auto front = region.AdjustCameraPose(std::array<double, 6>{1, 2, 3, 0, 0, 0});
  EXPECT_DOUBLE_EQ((*front)[2], -2.0);
  EXPECT_FALSE(region.AdjustCameraPose(std::nullopt).has_value());
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

TEST(ViewRegionTest, ZoomScalesAboutTheDefault) {
  struct Case {
    float zoom;
    double scale;
  } cases[] = {{12.5f, 1.0}, {6.25f, 2.0}, {25.0f, 0.5}, {0.0f, 1.0}, {-3.0f, 1.0}};
  ViewRegion region;
  for (const Case& c : cases) {
    region.zoom = c.zoom;
    EXPECT_DOUBLE_EQ(region.ZoomScale(), c.scale) << c.zoom;
  }
}

}  // namespace
}  // namespace kesto
