// Video standards, supported rasters, the rasters a channel answers with and without scenes, and the
// field-line copy.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ChannelFakes.h"
#include "playout/ChannelRaster.h"
#include "playout/FrameBuffer.h"

namespace kesto::channel_testing {
namespace {

struct StandardCase {
  int32_t standard;
  SceneRaster raster;
};

class VideoStandard : public ::testing::TestWithParam<StandardCase> {};

// Asks for one standard in two ways, the full raster and the size alone, which have to agree. The
// size must also pass as a supported output raster.
TEST_P(VideoStandard, HasItsSizeShapeAndRate) {
  const StandardCase& c = GetParam();
  SceneRaster raster;
  ASSERT_TRUE(GetVideoStandardRaster(c.standard, &raster));
  EXPECT_TRUE(raster == c.raster);
  SIZE size;
  ASSERT_TRUE(CFrameBuffer::GetVideoStandardSize(c.standard, &size));
  EXPECT_EQ(size.cx, c.raster.width);
  EXPECT_EQ(size.cy, c.raster.height);
  EXPECT_TRUE(CFrameBuffer::IsSupportedRaster(c.raster.width, c.raster.height));
}

// The third and fourth numbers are the pixel aspect as a fraction: 9/10 is 0.9 for standard 0,
// 1067/1000 is 1.067 for standard 1, and 1/1 is square.
INSTANTIATE_TEST_SUITE_P(Standards, VideoStandard,
                         ::testing::Values(StandardCase{0, {720, 486, 9, 10, 0, 0, 29.97f}},
                                           StandardCase{1, {720, 576, 1067, 1000, 0, 0, 25.0f}},
                                           StandardCase{2, {1920, 1080, 1, 1, 0, 0, 29.97f}},
                                           StandardCase{3, {1280, 720, 1, 1, 0, 0, 59.94f}}));

TEST(VideoStandards, OtherValuesHaveNoRaster) {
  // Takes the values just outside 0 to 3 and one far off. The outputs start with known non-zero
  // values, so a write on failure would show.
  for (int32_t standard : {-1, 4, 100}) {
    SceneRaster raster{1, 2, 3, 4, 5, 6, 7.0f};
    EXPECT_FALSE(GetVideoStandardRaster(standard, &raster));
    EXPECT_EQ(raster.width, 1);
    SIZE size{9, 9};
    EXPECT_FALSE(CFrameBuffer::GetVideoStandardSize(standard, &size));
    EXPECT_EQ(size.cx, 9);
  }
  // Standard 0 is valid, so the null pointer alone makes this fail.
  EXPECT_FALSE(CFrameBuffer::GetVideoStandardSize(0, nullptr));
}

struct SizeCase {
  int32_t width, height;
  bool supported;
};

class SupportedRaster : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SupportedRaster, IsOneOfTheFourOutputSizes) {
  EXPECT_EQ(CFrameBuffer::IsSupportedRaster(GetParam().width, GetParam().height), GetParam().supported);
}

// 720x720 and 486x720 use numbers found in supported sizes, but not as a pair in that order, so
// width and height have to match together. 720x480 misses 720x486 by six lines.
INSTANTIATE_TEST_SUITE_P(Sizes, SupportedRaster,
                         ::testing::Values(SizeCase{720, 720, false}, SizeCase{1280, 720, true},
                                           SizeCase{486, 720, false}, SizeCase{1920, 1080, true},
                                           SizeCase{720, 480, false}, SizeCase{0, 0, false}));

class ChannelRaster : public ::testing::Test {
protected:
  FakeManager manager;
};

// The fifth and sixth values, 7 and 8, read back as 0, while size, aspect and rate are kept. The
// aspect is 16/15, about 1.067.
TEST_F(ChannelRaster, WithoutSceneFallsBackToTheChannelRasterThenStandardZero) {
  CFrameBuffer channel(&manager);
  EXPECT_TRUE(channel.GetRaster() == (SceneRaster{720, 486, 9, 10, 0, 0, 29.97f}));
  channel.SetRaster(SceneRaster{1024, 576, 16, 15, 7, 8, 50.0f});
  EXPECT_TRUE(channel.GetRaster() == (SceneRaster{1024, 576, 16, 15, 0, 0, 50.0f}));
  EXPECT_FLOAT_EQ(channel.GetChannelPixelAspect(), 16.0f / 15.0f);
}

// With no scene and no main frame the answer is the static raster, whose size is 0x0. Once the
// manager has a main frame, its 640x480 canvas resolution is used. Setting a scene raster fails
// here, as there is no current scene to take it.
TEST_F(ChannelRaster, SceneRasterFallsBackToTheCanvasResolutionThenTheStaticRaster) {
  CFrameBuffer channel(&manager);
  EXPECT_TRUE(channel.GetSceneRaster() == FallbackSceneRaster());
  EXPECT_TRUE(FallbackSceneRaster() == (SceneRaster{0, 0, 1, 1, 0, 0, 29.97f}));
  EXPECT_FALSE(channel.SetCurrentSceneRaster(SceneRaster{}));
  FakeMainFrame frame;
  manager.frame = &frame;
  EXPECT_TRUE(channel.GetSceneRaster() == frame.canvasResolution);
}

// SetCurrentSceneRaster changes what GetSceneRaster answers and leaves GetRaster at the 64 pixels
// the scene was made with.
TEST_F(ChannelRaster, SceneRastersComeFromTheCurrentScene) {
  CFrameBuffer channel(&manager);
  PutQuadScene(channel, 0xFFFFFF);
  const SceneRaster output{1280, 720, 1, 1, 0, 0, 59.94f};
  EXPECT_TRUE(channel.SetCurrentSceneRaster(output));
  EXPECT_TRUE(channel.GetSceneRaster() == output);
  EXPECT_EQ(channel.GetRaster().width, 64);  // the record's scene raster
}

// Unlike SetCurrentSceneRaster, SetRaster changes both answers when the channel has a scene.
TEST_F(ChannelRaster, ARasterSetOnASceneReadsBackAsTheSceneAndOutputRaster) {
  CFrameBuffer channel(&manager);
  PutQuadScene(channel, 0xFFFFFF);
  const SceneRaster raster{1280, 720, 1, 1, 0, 0, 59.94f};
  channel.SetRaster(raster);
  EXPECT_TRUE(channel.GetRaster() == raster);
  EXPECT_TRUE(channel.GetSceneRaster() == raster);
  // The scene's next activation copies its scene raster into its output raster: the raster stays.
  EXPECT_TRUE(channel.GetCurrentScene()->GetRaster(2) == raster);
  EXPECT_FLOAT_EQ(channel.GetChannelPixelAspect(), 1.0f);
}

// No standard has been set on this channel, so there is no size to give.
TEST_F(ChannelRaster, StandardSizeNeedsAStandard) {
  CFrameBuffer channel(&manager);
  SIZE size;
  EXPECT_FALSE(channel.GetStandardSize(&size));
}

TEST(FieldLines, CopiesEverySecondLinePacked) {
  constexpr int kHeight = 6;
  // CopyFieldLines is given no line width; it works in lines of 720 pixels at 4 bytes, 2880 bytes
  // each.
  constexpr size_t kLine = 720 * 4;
  std::vector<uint8_t> source(kLine * kHeight);
  // Line numbers start at 1, so a 0 left in the destination means a line was not written.
  for (int line = 0; line < kHeight; ++line) std::fill_n(source.begin() + long(line * kLine), kLine, uint8_t(line + 1));
  std::vector<uint8_t> destination(kLine * 3, 0);
  // Field 1 starts at the second line: from lines marked 1 to 6 it takes 2, 4 and 6 and puts them
  // at byte offsets 0, 2880 and 5760.
  ASSERT_TRUE(CopyFieldLines(destination.data(), source.data(), 1, kHeight));
  EXPECT_EQ(destination[0], 2);
  EXPECT_EQ(destination[kLine], 4);
  EXPECT_EQ(destination[2 * kLine + kLine - 1], 6);
  EXPECT_FALSE(CopyFieldLines(nullptr, source.data(), 0, kHeight));
  EXPECT_FALSE(CopyFieldLines(destination.data(), source.data(), 0, 0));
}

TEST(FieldLines, ChannelNeedsItsOutputSize) {
  std::unique_ptr<CFrameBuffer> channel = CFrameBuffer::CreateObject();
  // One byte each: the call has to refuse before it copies anything, or it would run past both.
  uint8_t a = 0, b = 0;
  EXPECT_FALSE(channel->CopyFieldLines(&a, &b, 0));
}

TEST(FieldStipples, AlternateFullAndEmptyLines) {
  const uint8_t* full = FieldStipple(true);
  // The two patterns complement each other row by row: the first fills even rows, the second odd
  // rows, in 32 rows of 4 bytes.
  const uint8_t* empty = FieldStipple(false);
  for (int row = 0; row < 32; ++row) {
    const uint8_t expected = row % 2 == 0 ? 0xFF : 0x00;
    for (int byte = 0; byte < 4; ++byte) {
      EXPECT_EQ(full[row * 4 + byte], expected);
      // The complement is taken as an int, so ~0xFF is -256; the cast brings it back to the byte
      // 0x00.
      EXPECT_EQ(empty[row * 4 + byte], uint8_t(~expected));
    }
  }
}

}  // namespace
}  // namespace kesto::channel_testing
