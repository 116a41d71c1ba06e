// The fixed-point resampler: sizes that grow, shrink or mix, the values it produces, and its refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gl_resources/textures/ResampleImage.h"

namespace {

struct Picture {
  int width, height, channels;
  std::vector<uint8_t> bytes;
  uint8_t At(int x, int y, int c) const { return bytes[(size_t(y) * width + x) * channels + c]; }
};

Picture Make(int width, int height, int channels, uint8_t (*value)(int x, int y, int c)) {
  Picture p{width, height, channels, std::vector<uint8_t>(size_t(width) * height * channels)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) p.bytes[(size_t(y) * width + x) * channels + c] = value(x, y, c);
  return p;
}

int32_t Resample(const Picture& source, Picture& destination) {
  return ResampleImage(destination.bytes.data(), destination.width, destination.height, source.bytes.data(),
                       source.width, source.height, source.channels);
}

Picture Blank(int width, int height, int channels, uint8_t fill = 0) {
  return Picture{width, height, channels, std::vector<uint8_t>(size_t(width) * height * channels, fill)};
}

TEST(ResampleImage, KeepsAPlainColourAtEverySize) {
  // The last columns too: a partner position past the last sample reads the last sample.
  struct Case {
    int sw, sh, dw, dh, channels;
  };
  const Case cases[] = {
      {64, 64, 128, 128, 4},  // both axes interpolate
      {128, 128, 64, 64, 4},  // both axes average
      {128, 64, 64, 128, 4},  // averaged across, interpolated down
      {4, 4, 4, 4, 3},
      {64, 128, 128, 64, 3},  // interpolated across, averaged down
      {100, 7, 2048, 2048, 4},
      {5000, 100, 2048, 128, 4},
  };
  for (const Case& c : cases) {
    const Picture source = Make(c.sw, c.sh, c.channels, [](int, int, int ch) { return uint8_t(40 + 50 * ch); });
    Picture out = Blank(c.dw, c.dh, c.channels, 7);
    ASSERT_EQ(Resample(source, out), kResampleDone) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x)
        for (int ch = 0; ch < c.channels; ++ch)
          ASSERT_EQ(out.At(x, y, ch), 40 + 50 * ch)
              << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << " at " << x << "," << y;
  }
}

TEST(ResampleImage, GrowingStartsOnTheFirstSampleAndInterpolatesBetweenNeighbours) {
  // Columns ramp by 4 per sample, rows by 2: every output is a blend of its two neighbours.
  const Picture source = Make(64, 64, 4, [](int x, int y, int c) { return uint8_t(c == 0 ? x * 4 : c == 1 ? y * 2 : 200); });
  Picture out = Blank(128, 128, 4);
  ASSERT_EQ(Resample(source, out), kResampleDone);
  for (int x = 0; x < 128; ++x) EXPECT_EQ(out.At(x, 0, 1), 0) << "first row comes from the first row only";
  for (int y = 0; y < 128; ++y) EXPECT_EQ(out.At(0, y, 0), 0) << "first column comes from the first column only";
  EXPECT_EQ(out.At(0, 0, 2), 200);
  // hstep 32510: column 1 samples 126/256 of the way to source column 1.
  EXPECT_EQ(out.At(1, 0, 0), 2);
  // Monotonic ramps stay monotonic and end within one step of the last sampled values.
  for (int x = 1; x < 128; ++x) EXPECT_GE(out.At(x, 5, 0), out.At(x - 1, 5, 0));
  EXPECT_NEAR(out.At(127, 0, 0), 63 * 4, 4);
  EXPECT_NEAR(out.At(0, 127, 1), 62 * 2, 2);  // the rectangle's last row is source row 62
}

TEST(ResampleImage, ShrinkingAveragesTheCoveredSamples) {
  // Alternating columns 0 and 200 average to 100 in pairs (hscale 512); rows are constant.
  const Picture source = Make(128, 128, 4, [](int x, int, int) { return uint8_t(x % 2 ? 200 : 0); });
  Picture out = Blank(64, 64, 4);
  ASSERT_EQ(Resample(source, out), kResampleDone);
  for (int x = 0; x < 64; ++x) EXPECT_EQ(out.At(x, 10, 0), 100) << x;
}

TEST(ResampleImage, SameSizeSpreadsThreeSourceRowsOverFour) {
  const uint8_t rows[4] = {0, 90, 180, 250};
  Picture source = Blank(4, 4, 3);
  for (int y = 0; y < 4; ++y)
    for (int i = 0; i < 4 * 3; ++i) source.bytes[size_t(y) * 12 + i] = rows[y];
  Picture out = Blank(4, 4, 3);
  ASSERT_EQ(Resample(source, out), kResampleDone);
  const uint8_t expected[4] = {0, 60, 120, 180};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out.At(x, y, 0), expected[y]) << x << "," << y;
}

TEST(ResampleImage, RefusesRectanglesOfFewerThanTwoSamplesWithoutWriting) {
  struct Case {
    int sw, sh, dw, dh;
  };
  const Case cases[] = {{4, 2, 8, 8}, {1, 8, 8, 8}, {8, 8, 1, 8}, {8, 8, 8, 1}, {0, 0, 8, 8}, {-3, 8, 8, 8}};
  for (const Case& c : cases) {
    const Picture source = Make(std::max(c.sw, 1), std::max(c.sh, 1), 4, [](int, int, int) { return uint8_t(9); });
    Picture out = Blank(std::max(c.dw, 1), std::max(c.dh, 1), 4, 0xAB);
    EXPECT_EQ(ResampleImage(out.bytes.data(), c.dw, c.dh, source.bytes.data(), c.sw, c.sh, 4), kResampleTooSmall)
        << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
    for (uint8_t b : out.bytes) ASSERT_EQ(b, 0xAB);
  }
}

TEST(ResampleImage, RefusesMissingBuffersAndChannelCounts) {
  std::vector<uint8_t> buffer(64 * 64 * 4);
  EXPECT_EQ(ResampleImage(nullptr, 8, 8, buffer.data(), 8, 8, 4), kResampleFailed);
  EXPECT_EQ(ResampleImage(buffer.data(), 8, 8, nullptr, 8, 8, 4), kResampleFailed);
  EXPECT_EQ(ResampleImage(buffer.data(), 8, 8, buffer.data() + 1024, 8, 8, 5), kResampleFailed);
  EXPECT_EQ(uint32_t(kResampleTooSmall), 0xA0013202u);
  EXPECT_EQ(uint32_t(kResampleAverageFault), 0xA0013405u);
  EXPECT_EQ(uint32_t(kResampleFailed), 0xA0013204u);
}

}  // namespace
