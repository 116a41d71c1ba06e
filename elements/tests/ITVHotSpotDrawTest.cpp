// Interactive-TV overlay shapes drawn through the host device into a headless context, in a y-down
// pixel projection over the canvas as the canvas sets it.

#include <gtest/gtest.h>

#include <vector>

#include "elements/ITVElement.h"
#include "platform/PngFile.h"
#include "render_device/testing/HostDeviceTest.h"

namespace kesto::testing {
namespace {

class ITVHotSpotDraw : public HostDeviceTest {
protected:
  int Width() const override { return 80; }
  int Height() const override { return 60; }
  void SetUp() override {
    HostDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    host->MatrixMode(GL_PROJECTION);
    host->LoadIdentity();
    host->Ortho(0, Width(), Height(), 0, -1, 1);
    host->MatrixMode(GL_MODELVIEW);
    host->ClearColor(0, 0, 0, 1);
    host->Clear(GL_COLOR_BUFFER_BIT);
  }
  // Whether the colour lies within a pixel of the point.
  bool Near(int x, int y, unsigned rgb) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (Rgb(x + dx, y + dy) == rgb) return true;
    return false;
  }
  // 0xRRGGBB of a pixel counted from the top left.
  unsigned Rgb(int x, int y) {
    host->Finish();
    return Gl().ReadPixel(x, Height() - 1 - y) >> 8;
  }
  void Save(const char* name) {
    std::vector<uint8_t> rgba(size_t(Width()) * Height() * 4);
    host->Finish();
    glReadPixels(0, 0, Width(), Height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    WriteRgbaPng(std::filesystem::path(::testing::TempDir()) / name, rgba.data(), Width(), Height());
  }
  CITVElementList list;
};

TEST_F(ITVHotSpotDraw, RelativeShapesSpanTheCanvasWithYUpwards) {
  auto whole = std::make_unique<CITVElementRectDouble>();
  whole->centreX = 0.5;
  whole->centreY = 0.5;
  whole->halfSize = 0.5;
  whole->colour = RGB(0, 0, 255);
  auto diagonal = std::make_unique<CITVElementLineDouble>();
  diagonal->x2 = 1.0;
  diagonal->y2 = 1.0;
  diagonal->colour = RGB(255, 255, 0);
  list.AddHead(std::move(diagonal));
  list.AddHead(std::move(whole));  // the head is drawn first
  list.DrawAll(host, Width(), Height());
  Save("itv-relative.png");
  EXPECT_EQ(Rgb(1, 1), 0x0000FFu) << "the rectangle does not reach the top left";
  EXPECT_EQ(Rgb(Width() - 2, Height() - 2), 0x0000FFu) << "the rectangle does not reach the bottom right";
  // The line runs from the bottom left corner up to the top right one.
  EXPECT_TRUE(Near(Width() / 2, Height() / 2, 0xFFFF00u));
  EXPECT_TRUE(Near(Width() / 4, Height() * 3 / 4, 0xFFFF00u));
  EXPECT_FALSE(Near(Width() / 4, Height() / 4, 0xFFFF00u));
}

TEST_F(ITVHotSpotDraw, PixelShapesKeepTheirCornersAndColourBytes) {
  auto spot = std::make_unique<CITVElementRect>();
  spot->left = 10;
  spot->top = 10;
  spot->right = 30;
  spot->bottom = 20;
  spot->colour = RGB(255, 0, 0);
  list.AddHead(std::move(spot));
  list.DrawAll(host, Width(), Height());
  EXPECT_EQ(Rgb(20, 15), 0xFF0000u);
  EXPECT_EQ(Rgb(35, 15), 0x000000u);
  EXPECT_EQ(Rgb(20, 25), 0x000000u);
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0u);
}

}  // namespace
}  // namespace kesto::testing
