/*
 * Checks how SampleBitmap stores and blends 32-bit pixels when it draws run-length coded coverage
 * masks. A case passes mask bytes, position, colour and clip rectangle to a draw call and reads
 * the result back through PixelAt. Masks are written out byte by byte or coded from raw rows by
 * the engine's compressor.
 */
#include <gtest/gtest.h>

#include <vector>

#include "outside/velmar2dcg/MyCharDraw.h"
#include "text2d/SampleBitmap.h"

namespace kesto {
namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr uint32_t kWhitePixel = 0x00FFFFFF;

// Blue sits in the low byte, the reverse of COLORREF: RGB(10, 20, 30) is 0x1E140A, but the stored
// pixel is 0x0A141E.
uint32_t Pixel(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(b) | (uint32_t(g) << 8) | (uint32_t(r) << 16); }

// A mask coded by the engine's own compressor from raw coverage rows.
std::vector<uint8_t> Coded(int width, const std::vector<std::vector<uint8_t>>& rows) {
  // Rows are joined without padding, so each must have exactly width bytes.
  std::vector<uint8_t> raw;
  for (const auto& row : rows) raw.insert(raw.end(), row.begin(), row.end());
  CVlm2dCGCharPByte mask(width, int(rows.size()), raw);
  mask.CompressData();
  return mask.m_bytes;
}

TEST(SampleBitmapTest, HeaderDescribesATopDownBitmap) {
  SampleBitmap bitmap(7, 5);
  const auto& h = bitmap.Header();
  // Reads a little-endian value; the top byte is cast to unsigned first, because shifting 128 or
  // more by 24 would overflow int.
  auto at32 = [&](size_t i) { return int32_t(h[i] | h[i + 1] << 8 | h[i + 2] << 16 | uint32_t(h[i + 3]) << 24); };
  EXPECT_EQ(at32(0), 40);
  EXPECT_EQ(at32(4), 7);
  // The minus sign marks rows stored from the top down.
  EXPECT_EQ(at32(8), -5);
  EXPECT_EQ(h[12], 1);
  EXPECT_EQ(h[14], 32);
  EXPECT_EQ(at32(20), 7 * 5 * 4);
  // After the 40 header bytes comes a table of 2-byte entries; entry 200 has 200 in its low byte.
  EXPECT_EQ(h[40 + 2 * 200], 200);
  EXPECT_EQ(bitmap.PixelAt(6, 4), 0u);
}

TEST(SampleBitmapTest, FillRowsStaysInsideTheBitmap) {
  SampleBitmap bitmap(3, 4);
  bitmap.FillRows(1, 10, RGB(1, 2, 3));  // runs past the last row: clamped
  EXPECT_EQ(bitmap.PixelAt(0, 0), 0u);
  EXPECT_EQ(bitmap.PixelAt(2, 1), Pixel(1, 2, 3));
  EXPECT_EQ(bitmap.PixelAt(2, 3), Pixel(1, 2, 3));
  bitmap.FillRows(4, 1, kWhite);  // outside: nothing
  // A negative start drops the whole call: rows -1 and 0 are asked for, yet row 0 stays 0.
  bitmap.FillRows(-1, 2, kWhite);
  EXPECT_EQ(bitmap.PixelAt(0, 0), 0u);
}

struct CoverageCase {
  const char* name;
  int coverage;
  int transparency;
  COLORREF colour;
  uint32_t expected;  // over a white pixel
};

TEST(SampleBitmapTest, CoverageColourAndTransparencyBlendAsSpecified) {
  // The shares of colour and background are each truncated before they are added: red at coverage
  // 128 gives 128 + 126 = 254, not 255.
  const CoverageCase cases[] = {
      {"full cover writes the colour", 255, 0, RGB(10, 20, 30), Pixel(10, 20, 30)},
      {"half black over white truncates to 126", 128, 0, 0, Pixel(126, 126, 126)},
      {"transparency 100 changes nothing", 255, 100, 0, kWhitePixel},
      {"transparency 100 at partial cover", 77, 100, RGB(0, 0, 255), kWhitePixel},
      {"half transparency of full cover", 255, 50, 0, Pixel(127, 127, 127)},
      {"red at half cover over white", 128, 0, RGB(255, 0, 0), Pixel(254, 126, 126)},  // 128 + 126
  };
  for (const CoverageCase& c : cases) {
    SCOPED_TRACE(c.name);
    SampleBitmap bitmap(4, 1);
    bitmap.FillRows(0, 1, kWhite);
    // A run of two pixels with the given coverage, then 0, 1 as the end mark; drawn at x = 1 it
    // covers columns 1 and 2.
    const std::vector<uint8_t> mask = {2, uint8_t(c.coverage), 0, 1};
    bitmap.DrawRuns(mask.data(), mask.size(), 2, 1, 0, c.colour, 0, 0, 4, 0, c.transparency, nullptr);
    EXPECT_EQ(bitmap.PixelAt(0, 0), kWhitePixel);
    EXPECT_EQ(bitmap.PixelAt(1, 0), c.expected);
    EXPECT_EQ(bitmap.PixelAt(2, 0), c.expected);
    EXPECT_EQ(bitmap.PixelAt(3, 0), kWhitePixel);
  }
}

TEST(SampleBitmapTest, ARunCutAtTheLeftClipStartsAtColumnZero) {
  SampleBitmap bitmap(12, 1);
  const std::vector<uint8_t> mask = {10, 255, 0, 1};
  // Ten pixels from x = -3 cover columns -3 to 6, so seven remain and column 7 stays untouched.
  bitmap.DrawRuns(mask.data(), mask.size(), 10, -3, 0, RGB(9, 9, 9), 0, 0, 12, 0, 0, nullptr);
  int written = 0;
  for (int x = 0; x < 12; ++x) written += bitmap.PixelAt(x, 0) == Pixel(9, 9, 9);
  EXPECT_EQ(written, 7);
  EXPECT_EQ(bitmap.PixelAt(6, 0), Pixel(9, 9, 9));
  EXPECT_EQ(bitmap.PixelAt(7, 0), 0u);
}

struct ClipCase {
  const char* name;
  // Right is exclusive and bottom inclusive: clipRight 3 ends at column 2, while clipBottom 1
  // still paints row 1.
  int x, y, clipLeft, clipTop, clipRight, clipBottom;
  std::vector<std::pair<int, int>> painted;  // (x, y) of the painted pixels, row-major
};

TEST(SampleBitmapTest, ClippingAtEveryEdge) {
  // A 3 × 3 mask of full cover drawn into a 5 × 5 bitmap.
  const std::vector<uint8_t> mask = Coded(3, {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}});
  // A negative clip top also moves the mask up by that amount: with y = 2 and top -2 it lands on
  // rows 0 to 2, and with y = 0 on rows -2 to 0, which leaves one. A negative clip left moves
  // nothing: from x = -2 only column 0 is left.
  const ClipCase cases[] = {
      {"inside", 1, 1, 0, 0, 5, 4, {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}},
      {"left clip", 1, 1, 2, 0, 5, 4, {{2, 1}, {3, 1}, {2, 2}, {3, 2}, {2, 3}, {3, 3}}},
      {"right clip", 1, 1, 0, 0, 3, 4, {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}}},
      {"right edge of the bitmap", 3, 0, 0, 0, 99, 4, {{3, 0}, {4, 0}, {3, 1}, {4, 1}, {3, 2}, {4, 2}}},
      {"top clip skips whole mask rows", 0, 0, 0, 2, 5, 4, {{0, 2}, {1, 2}, {2, 2}}},
      {"bottom clip", 0, 0, 0, 0, 5, 1, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
      {"bottom of the bitmap", 0, 3, 0, 0, 5, 99, {{0, 3}, {1, 3}, {2, 3}, {0, 4}, {1, 4}, {2, 4}}},
      {"negative clip top lifts the mask", 0, 2, 0, -2, 5, 4, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
      {"negative clip top skips rows above row 0", 0, 0, 0, -2, 5, 4, {{0, 0}, {1, 0}, {2, 0}}},
      {"negative clip left is column 0", -2, 0, -5, 0, 5, 0, {{0, 0}}},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    SampleBitmap bitmap(5, 5);
    bitmap.DrawRuns(mask.data(), mask.size(), 3, c.x, c.y, kWhite, c.clipLeft, c.clipTop, c.clipRight, c.clipBottom, 0,
                    nullptr);
    std::vector<std::pair<int, int>> painted;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x)
        if (bitmap.PixelAt(x, y) == kWhitePixel) painted.emplace_back(x, y);
    EXPECT_EQ(painted, c.painted);
  }
}

TEST(SampleBitmapTest, LiteralRunsPaddingAndDeltas) {
  SampleBitmap bitmap(8, 2);
  // Row 0: three literal bytes (one coverage 0, dropped) with their padding byte, a delta that moves
  // nothing, then a run of two. Row 1: a literal run of four.
  const std::vector<uint8_t> mask = {0, 3, 255, 0, 255, 0xEE, 0, 2, 9, 9, 2, 255, 0, 0, 0, 4, 255, 255, 255, 255, 0, 1};
  bitmap.DrawRuns(mask.data(), mask.size(), 8, 0, 0, kWhite, 0, 0, 8, 1, 0, nullptr);
  // The literals take columns 0 to 2 and the run 3 and 4. Neither the padding byte 0xEE nor the 9,
  // 9 after the delta code uses up a column.
  const uint32_t row0[8] = {kWhitePixel, 0, kWhitePixel, kWhitePixel, kWhitePixel, 0, 0, 0};
  const uint32_t row1[8] = {kWhitePixel, kWhitePixel, kWhitePixel, kWhitePixel, 0, 0, 0, 0};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(bitmap.PixelAt(x, 0), row0[x]) << x;
    EXPECT_EQ(bitmap.PixelAt(x, 1), row1[x]) << x;
  }
}

TEST(SampleBitmapTest, TexturesAreIndexedFromTheMaskCorner) {
  SampleBitmap bitmap(6, 3);
  bitmap.FillRows(0, 3, kWhite);
  // Texture 3 wide, 2 rows: pixel (i, r) = i + 10 r in blue.
  const uint32_t texture[6] = {1, 2, 3, 11, 12, 13};
  const std::vector<uint8_t> mask = Coded(3, {{255, 255, 255}, {0, 128, 255}});
  // The texture replaces the colour argument. The mask corner is at (2, 1), so pixel (4, 2) takes
  // column 2 of texture row 1, which is 13.
  bitmap.DrawRuns(mask.data(), mask.size(), 3, 2, 1, 0, 0, 0, 6, 2, 0, texture);
  EXPECT_EQ(bitmap.PixelAt(2, 1), 1u);
  EXPECT_EQ(bitmap.PixelAt(4, 1), 3u);
  EXPECT_EQ(bitmap.PixelAt(2, 2), kWhitePixel);  // coverage 0 untouched
  EXPECT_EQ(bitmap.PixelAt(4, 2), 13u);
  // Half cover of texture blue 12 over white: blue trunc(D × 12) + 126, green and red 126.
  const float d = SampleBitmap::Weight(128, 0);
  // Blue works out as 6 + 126 = 132.
  EXPECT_EQ(bitmap.PixelAt(3, 2), Pixel(126, 126, uint8_t(int(d * 12) + int((1 - d) * 255))));
}

TEST(SampleBitmapTest, FaceRunsAboveTheClipTopDrawNothing) {
  SampleBitmap bitmap(4, 4);
  const std::vector<uint8_t> mask = Coded(2, {{255, 255}, {255, 255}});
  // The mask's rows land on -3 and -2, both above the clip top of -1.
  bitmap.DrawFaceRuns(mask.data(), mask.size(), 2, 2, 0, -3, kWhite, 0, -1, 4, 3, 0, nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap.PixelAt(x, y), 0u);
  bitmap.DrawFaceRuns(mask.data(), mask.size(), 2, 2, 0, 1, kWhite, 0, 0, 4, 3, 0, nullptr);
  EXPECT_EQ(bitmap.PixelAt(0, 1), kWhitePixel);
  EXPECT_EQ(bitmap.PixelAt(1, 2), kWhitePixel);
}

TEST(SampleBitmapTest, TruncatedMasksStopWithoutReadingPastTheirBytes) {
  SampleBitmap bitmap(4, 2);
  // Cut in turn inside a literal run, after a run length, inside a delta and after an escape byte.
  const std::vector<uint8_t> cases[] = {{0, 9, 255}, {3}, {0, 2, 1}, {2, 255, 0}};
  for (const auto& mask : cases) bitmap.DrawRuns(mask.data(), mask.size(), 4, 0, 0, kWhite, 0, 0, 4, 1, 0, nullptr);
  SUCCEED();
}

}  // namespace
}  // namespace kesto
