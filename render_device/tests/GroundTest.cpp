// The drawn area's boxes: whatever boxes are added, every pixel of each stays covered, by at most four
// boxes that do not meet, so a clear, put or read of the area reaches all that was drawn.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "render_device/Ground.h"

namespace kesto::render {
namespace {

constexpr int kSide = 64;

bool Covers(const Area& area, int x, int y) {
  for (int i = 0; i < area.count; ++i)
    if (x >= area.boxes[i][0] && x < area.boxes[i][2] && y >= area.boxes[i][1] && y < area.boxes[i][3]) return true;
  return false;
}

TEST(DrawnAreaBoxes, EveryAddedPixelStaysCoveredByAtMostFourBoxesApart) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> at(0, kSide - 1), size(1, 12);
  for (int round = 0; round < 200; ++round) {
    Area area;
    std::vector<std::vector<bool>> drawn(kSide, std::vector<bool>(kSide, false));
    for (int added = 0; added < 1 + round % 9; ++added) {
      const int x0 = at(random), y0 = at(random);
      const int x1 = std::min(kSide, x0 + size(random)), y1 = std::min(kSide, y0 + size(random));
      area.Add(x0, y0, x1, y1);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) drawn[y][x] = true;
    }
    ASSERT_LE(area.count, Area::kBoxes);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        if (drawn[y][x]) ASSERT_TRUE(Covers(area, x, y)) << "round " << round << ", pixel " << x << ", " << y;
    for (int i = 0; i < area.count; ++i)
      for (int j = i + 1; j < area.count; ++j) {
        const int* a = area.boxes[i];
        const int* b = area.boxes[j];
        EXPECT_FALSE(a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]) << "round " << round;
      }
  }
}

TEST(DrawnAreaBoxes, StripsApartStayApartAndOnesThatMeetBecomeOne) {
  const struct {
    std::vector<std::array<int, 4>> added;
    int boxes;
  } cases[] = {
      {{{0, 0, 1920, 80}, {1500, 1000, 1800, 1060}}, 2},  // a crawl along the bottom, a clock at the top
      {{{0, 0, 10, 10}, {10, 0, 20, 10}}, 1},             // side by side: one
      {{{0, 0, 10, 10}, {5, 5, 15, 15}, {30, 30, 40, 40}}, 2},
      {{{0, 0, 1, 1}, {10, 0, 11, 1}, {20, 0, 21, 1}, {30, 0, 31, 1}, {40, 0, 41, 1}}, 4},
      {{{5, 5, 5, 9}, {3, 3, 2, 8}}, 0},  // empty boxes add nothing
  };
  for (const auto& c : cases) {
    Area area;
    for (const auto& box : c.added) area.Add(box[0], box[1], box[2], box[3]);
    EXPECT_EQ(area.count, c.boxes);
  }
  Area off;
  off.Add(-4, -4, 30, 30);
  off.Clamp(20, 10);
  ASSERT_EQ(off.count, 1);
  EXPECT_EQ((std::array<int, 4>{off.boxes[0][0], off.boxes[0][1], off.boxes[0][2], off.boxes[0][3]}),
            (std::array<int, 4>{0, 0, 20, 10}));
}

}  // namespace
}  // namespace kesto::render
