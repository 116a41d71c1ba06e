#pragma once
// What a followed target holds outside the area drawn on it since (render_device/DrawnArea.h): a
// clear's colour, or a picture put over the whole target; and the area itself, as a few boxes. Without
// GL's headers, for those who only keep one.

#include <algorithm>
#include <cstdint>

namespace kesto::render {

// `picture` names the texels the device put (none: the colour), with the target pixel its first one
// lies on.
struct Ground {
  float colour[4] = {0, 0, 0, 0};
  uint64_t picture = 0;
  int32_t x = 0, y = 0;
  bool operator==(const Ground&) const = default;
};

// Pixels of a target as up to four boxes (x0, y0, x1, y1), none overlapping: a crawl along the bottom
// and a clock at the top stay two strips instead of one box over the whole raster. A fifth box joins
// the one it adds least to.
struct Area {
  static constexpr int kBoxes = 4;
  int32_t count = 0;
  int32_t boxes[kBoxes][4] = {};

  bool Empty() const { return count == 0; }
  void Add(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (x1 <= x0 || y1 <= y0) return;
    int32_t box[4] = {x0, y0, x1, y1};
    // A box meeting others takes them in, until it meets none.
    for (bool merged = true; merged;) {
      merged = false;
      for (int32_t i = 0; i < count; ++i) {
        if (!Meet(boxes[i], box)) continue;
        Join(box, boxes[i]);
        Remove(i);
        merged = true;
        break;
      }
    }
    if (count == kBoxes) {
      int32_t best = 0;
      int64_t least = INT64_MAX;
      for (int32_t i = 0; i < count; ++i) {
        int32_t joined[4] = {box[0], box[1], box[2], box[3]};
        Join(joined, boxes[i]);
        const int64_t grows = Size(joined) - Size(boxes[i]);
        if (grows < least) least = grows, best = i;
      }
      Join(box, boxes[best]);
      Remove(best);
      return Add(box[0], box[1], box[2], box[3]);
    }
    std::copy(box, box + 4, boxes[count++]);
  }
  void Add(const Area& other) {
    for (int32_t i = 0; i < other.count; ++i) Add(other.boxes[i][0], other.boxes[i][1], other.boxes[i][2], other.boxes[i][3]);
  }
  // Each box cut to [0, x1) x [0, y1).
  void Clamp(int32_t x1, int32_t y1) {
    Area cut;
    for (int32_t i = 0; i < count; ++i)
      cut.Add(std::clamp(boxes[i][0], 0, x1), std::clamp(boxes[i][1], 0, y1), std::clamp(boxes[i][2], 0, x1),
              std::clamp(boxes[i][3], 0, y1));
    *this = cut;
  }

private:
  static bool Meet(const int32_t a[4], const int32_t b[4]) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
  }
  static void Join(int32_t into[4], const int32_t b[4]) {
    into[0] = std::min(into[0], b[0]), into[1] = std::min(into[1], b[1]);
    into[2] = std::max(into[2], b[2]), into[3] = std::max(into[3], b[3]);
  }
  static int64_t Size(const int32_t b[4]) { return int64_t(b[2] - b[0]) * int64_t(b[3] - b[1]); }
  void Remove(int32_t i) {
    for (int32_t j = i + 1; j < count; ++j) std::copy(boxes[j], boxes[j] + 4, boxes[j - 1]);
    --count;
  }
};

}  // namespace kesto::render
