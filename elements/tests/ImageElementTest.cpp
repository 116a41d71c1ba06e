/*
 * Exercises the image element apart from its stored records: initial pixel aspect, texture sizing,
 * the padded pixel block, clipboard transfer, numbered attributes, LOD passes and the upload of
 * its own texture. Tests fill an element through its public fields or BuildPixelFrame and then
 * read those fields back. Host, clipboard and prompt are replaced through global pointers to
 * objects on the test's stack, so each has to be installed before the element uses it and taken
 * out before the object goes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ImageTestSupport.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/Clipboard.h"
#include "scene/tests/SceneGraphFakes.h"

namespace kesto::testing {
namespace {

// One row of the table below. The text in what becomes part of the test's name, so it has to be
// unique and limited to letters, digits and underscores.
struct AspectCase {
  const char* what;
  bool mainFrame;
  int32_t mode;
  double preference;
  double expected;
};

class InitialPixelAspect : public ::testing::TestWithParam<AspectCase> {};

TEST_P(InitialPixelAspect, FollowsImportModeAndPreference) {
  const AspectCase& c = GetParam();
  SceneServicesGuard services;
  TestImageHost host;
  host.mainFrame = c.mainFrame;
  host.mode = c.mode;
  host.preference = c.preference;
  // The host has to be in place before the image is constructed, since the test reads the aspect
  // the element starts with.
  HostScope scope(&host);
  C2DObjectPrimitive image;
  EXPECT_DOUBLE_EQ(image.GetPixelAspect(), c.expected);
  EXPECT_EQ(image.GetTypeId(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, InitialPixelAspect,
    ::testing::Values(AspectCase{"square_pixels_preference", true, 0, 1.0, 0.9},
                      AspectCase{"import_mode_1", true, 1, 0.9, 1.0},
                      AspectCase{"preference_0_9", true, 0, 0.9, 0.9},
                      AspectCase{"preference_1_2", true, 0, 1.2, 1.2},
                      AspectCase{"no_main_frame", false, 1, 1.2, 0.9}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ImageElement, FitTextureSizeRoundsUpToPowersOfTwoWithinLimits) {
  struct Case {
    float w, h;
    bool exact;
    int32_t tw, th;
  };
  // Sides go up to the next power of two between 32 and 2048: 100 becomes 128, 64 stays, 1 and 10
  // are lifted to 32, and 3000 is capped at 2048. An exact fit skips both rules and just cuts the
  // fraction, so 20.7 becomes 20.
  for (Case c : {Case{20, 100, false, 32, 128}, Case{3000, 10, false, 2048, 32}, Case{1, 1, false, 32, 32},
                 Case{64, 65, false, 64, 128}, Case{20.7f, 100.2f, true, 20, 100}}) {
    int32_t tw = 0, th = 0;
    C2DObjectPrimitive::FitTextureSize(tw, th, c.w, c.h, c.exact);
    EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(th, c.th) << c.w << "x" << c.h;
  }
}

TEST(ImageElement, HandedOverPictureGetsAPaddedBlockAndExtents) {
  SceneServicesGuard services;
  C2DObjectPrimitive image;
  // Red is in the low byte and alpha in the high one: the left ten columns are opaque red, the
  // right ten half-transparent blue.
  const CDib picture = MakePicture(20, 100, [](int x, int) { return x < 10 ? 0xFF0000FFu : 0x80FF0000u; });
  ASSERT_TRUE(image.BuildPixelFrame(picture, 20, 100, 32, 128, nullptr, nullptr, 0, false));
  ASSERT_NE(image.block, nullptr);
  EXPECT_EQ(image.block->width, 32);
  EXPECT_EQ(image.block->height, 128);
  // The extents are the share of the block the picture covers: 20 / 32 = 0.625 and 100 / 128 =
  // 0.78125.
  EXPECT_DOUBLE_EQ(image.extentS, 0.625);
  EXPECT_DOUBLE_EQ(image.extentT, 0.78125);
  EXPECT_EQ(image.bytesPerPixel, 4);
  EXPECT_EQ(image.ImageFileExists(), 2);
  // Under the default final name the block is R, G, B, A; the padding stays clear.
  const uint8_t* first = image.block->data.data();
  EXPECT_EQ(first[0], 0xFF);
  EXPECT_EQ(first[2], 0x00);
  const uint8_t* right = first + 15 * 4;
  EXPECT_EQ(right[2], 0xFF);
  EXPECT_EQ(right[3], 0x80);
  EXPECT_EQ(first[25 * 4 + 3], 0) << "padding";
}

// A packed 24-bit DIB of w x h, bottom-up, each pixel the colour of its row (B, G, R on file).
std::vector<uint8_t> Dib24(int w, int h) {
  // DIB rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
  const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> dib(40 + stride * h, 0);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&dib[at], &v, 4); };
  // The 40-byte header: its own size at 0, width at 4, height at 8, planes at 12 and bits per
  // pixel at 14. A positive height means bottom-up rows. What isn't set stays zero.
  put(0, 40);
  put(4, uint32_t(w));
  put(8, uint32_t(h));
  dib[12] = 1;
  dib[14] = 24;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = &dib[40 + stride * size_t(h - 1 - y)];
    for (int x = 0; x < w; ++x) row[x * 3 + 2] = uint8_t(y);  // red = top-down row number
  }
  return dib;
}

TEST(ImageElement, PastedDibIsShrunkToTheLargestSide) {
  SceneServicesGuard services;
  MemoryClipboard clipboard;
  SetClipboard(&clipboard);
  clipboard.SetData(CF_DIB, Dib24(3000, 1000));
  C2DObjectPrimitive image;
  ASSERT_TRUE(image.PasteFromClipboard());
  // The sides are limited separately: 3000 is cut to 2048 while 1000 stays, so the proportions are
  // not kept. The block then rounds 1000 up to 1024.
  EXPECT_EQ(image.imageWidth, 2048);
  EXPECT_EQ(image.imageHeight, 1000);
  ASSERT_NE(image.block, nullptr);
  EXPECT_EQ(image.block->width, 2048);
  EXPECT_EQ(image.block->height, 1024);
  EXPECT_EQ(image.finalName, 0);
  SetClipboard(nullptr);
}

TEST(ImageElement, PasteRefusesDibsThatDoNotHoldTheirRows) {
  MemoryClipboard clipboard;
  SetClipboard(&clipboard);
  C2DObjectPrimitive image;
  EXPECT_FALSE(image.PasteFromClipboard()) << "nothing on the clipboard";
  // A whole 40 x 40 DIB has 40 + 40 * 120 = 4840 bytes; taking 10 off leaves the last stored row
  // incomplete.
  std::vector<uint8_t> cut = Dib24(40, 40);
  cut.resize(cut.size() - 10);
  std::vector<uint8_t> huge = Dib24(4, 4);
  // Three times this width no longer fits in 32 bits, so a row size computed in that range would
  // wrap. The 12-byte case below is shorter than the header itself.
  const uint32_t big = 0x7FFFFFFF;
  std::memcpy(&huge[4], &big, 4);
  for (const auto& bytes : {cut, huge, std::vector<uint8_t>(12, 0)}) {
    clipboard.SetData(CF_DIB, bytes);
    EXPECT_FALSE(image.PasteFromClipboard());
  }
  SetClipboard(nullptr);
}

TEST(ImageElement, CopiedDibHasPaddedRowsBottomUp) {
  SceneServicesGuard services;
  MemoryClipboard clipboard;
  SetClipboard(&clipboard);
  C2DObjectPrimitive image;
  const CDib picture = MakePicture(5, 3, [](int x, int y) { return 0xFF000000u | uint32_t(y * 10 + x); });
  ASSERT_TRUE(image.BuildPixelFrame(picture, 5, 3, 32, 32, nullptr, nullptr, 0, true));
  image.CopyImageToClipboard();
  const auto dib = clipboard.GetData(CF_DIB);
  ASSERT_TRUE(dib.has_value());
  // 40 header bytes plus 3 rows of 16.
  ASSERT_EQ(dib->size(), 88u);
  uint32_t word = 0;
  std::memcpy(&word, dib->data() + 20, 4);
  EXPECT_EQ(word, 48u) << "image size: 3 rows of 16 bytes";
  EXPECT_EQ((*dib)[14], 24);
  // The last DIB row is the picture's first: its pixel (4, 0) has red 4; B, G, R on file.
  EXPECT_EQ((*dib)[40 + 2 * 16 + 4 * 3 + 2], 4);
  // The first DIB row is the picture's row 2, so pixel (1, 2) has red 2 * 10 + 1 = 21.
  EXPECT_EQ((*dib)[40 + 0 * 16 + 1 * 3 + 2], 21);
  SetClipboard(nullptr);
}

TEST(ImageElement, AttributeFourteenTellsEffectImages) {
  struct Case {
    const char* name;
    int32_t part;
    bool handled;
    int32_t value;
  };
  // The same effect name is answered for part 1 and refused for part 2; an empty name is refused
  // even for part 0.
  for (Case c : {Case{"Logo", 0, true, 1}, Case{"Blur ImgEffect.7", 1, true, 3}, Case{"Blur ImgEffect.7", 2, false, 0},
                 Case{"", 0, false, 0}}) {
    C2DObjectPrimitive image;
    image.SetImageName(c.name);
    int32_t v = 0;
    EXPECT_EQ(image.GetIntValue(14, c.part, &v), c.handled) << c.name;
    if (c.handled) {
      EXPECT_EQ(v, c.value) << c.name;
    }
  }
  C2DObjectPrimitive image;
  image.SetImageName("x ImgEffect.Wave");
  std::string text;
  // Text attribute 22 is what follows the "ImgEffect." marker in the name; a name without the
  // marker has no such text.
  ASSERT_TRUE(image.GetTextValue(22, 0, &text));
  EXPECT_EQ(text, "Wave");
  image.SetImageName("plain");
  EXPECT_FALSE(image.GetTextValue(22, 0, &text));
}

TEST(ImageElement, MemoryEstimateAndEquality) {
  SceneServicesGuard services;
  C2DObjectPrimitive a, b;
  a.imageWidth = 10;
  a.imageHeight = 10;
  a.bytesPerPixel = 4;
  a.imagePath = "pic.png";
  a.SetImageName("pic");
  // 400 is the picture, 10 * 10 * 4 bytes; 3 and 7 are the lengths of the name and the path.
  EXPECT_EQ(a.GetMemoryEstimate(), 400 + 844 + 3 + 7 + 16);
  EXPECT_TRUE(a.DiffersFrom(b));
  b.imageWidth = 10;
  b.imageHeight = 10;
  b.bytesPerPixel = 4;
  b.imagePath = "pic.png";
  // b has no name while a is called "pic", so the name doesn't count as a difference.
  EXPECT_FALSE(a.DiffersFrom(b));
  b.SetPixelAspect(1.25);
  EXPECT_TRUE(a.DiffersFrom(b));
}

TEST(ImageElement, ColourAttributeKeepsBytes) {
  C2DObjectPrimitive image;
  // RGB puts red in the lowest byte, and a double holds the packed value exactly. Green has to
  // survive as 128 / 255 in a float and come back as 128.
  ASSERT_TRUE(image.SetDoubleValue(10, 0, double(RGB(255, 128, 0))));
  EXPECT_FLOAT_EQ(image.red, 1.0f);
  EXPECT_FLOAT_EQ(image.green, 128.0f / 255.0f);
  double packed = 0;
  ASSERT_TRUE(image.GetDoubleValue(10, 0, &packed));
  EXPECT_EQ(uint32_t(packed), RGB(255, 128, 0));
}

TEST(ImageElement, EmptyPathOpensNothing) {
  C2DObjectPrimitive image;
  image.imagePath = "kept";
  // The refusal has to come before the path is stored, or the earlier one would be lost.
  EXPECT_FALSE(image.OpenImage("", true));
  EXPECT_EQ(image.imagePath, "kept");
}

TEST(ImageElement, LodPassesBlendNeighbouringLevels) {
  struct Case {
    const char* what;
    double bias, opacity;
    bool mipmaps, alt;
    std::vector<LodPass> expected;
  };
  // With bias 1.5 the second pass gets 0.5 * 0.8 = 0.4 and the first 0.4 / 0.6 = 0.667. Blended
  // over the first, the second leaves it 0.667 * 0.6 = 0.4, so both levels weigh the same and
  // together reach the opacity of 0.8. The alternative blend lists the passes the other way round,
  // and a whole bias still yields two, one with alpha 0.
  const double a = 0.8;
  for (const Case& c : {
           Case{"no bias", 0.0, 1.0, true, false, {{0, 1.0, 0.0, -1}}},
           Case{"no mipmaps", 1.5, 1.0, false, false, {{0, 1.0, 0.0, -1}}},
           Case{"1.5 default blend", 1.5, a, true, false, {{0, 0.5 * a / (1 - 0.5 * a), 1.0, 2}, {1, 0.5 * a, 2.0, 3}}},
           Case{"whole bias alt blend", 2.0, 1.0, true, true, {{1, 0.0, 3.0, 4}, {0, 1.0, 2.0, 3}}},
       }) {
    const std::vector<LodPass> got = ComputeLodPasses(c.bias, c.mipmaps, c.opacity, c.alt);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].levelOffset, c.expected[i].levelOffset) << c.what;
      EXPECT_NEAR(got[i].alpha, c.expected[i].alpha, 1e-12) << c.what;
      EXPECT_DOUBLE_EQ(got[i].lodBias, c.expected[i].lodBias) << c.what;
      EXPECT_EQ(got[i].level, c.expected[i].level) << c.what;
    }
  }
}

TEST(ImageElement, MaskElementsIgnoreTheAlphaBorderCommand) {
  C2DObjectPrimitive image;
  // With flagG set the command must leave both border fields as they are, off at 1 and on at 0.
  image.flagG = true;
  image.ToggleAlphaBorder();
  EXPECT_EQ(image.alphaBorderOff, 1);
  EXPECT_EQ(image.alphaBorderOn, 0);
}

}  // namespace
}  // namespace kesto::testing

#include <thread>

#include "platform/Prompt.h"
#include "render_device/GL.h"

namespace kesto::testing {
namespace {

TEST(ImageElement, TwentyFourBitPicturesAreWidenedForTheBoardWithoutAPrompt) {
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  C2DObjectPrimitive image;
  auto rgb = std::make_unique<TexPixels>();
  rgb->width = 2;
  rgb->height = 1;
  rgb->channels = 3;
  rgb->data = {1, 2, 3, 4, 5, 6};
  // ownBlock owns the pixels and block merely points at them, so block is set after the move, from
  // the new owner.
  image.ownBlock = std::move(rgb);
  image.block = image.ownBlock.get();
  image.bytesPerPixel = 3;
  image.imageWidth = 2;
  image.imageHeight = 1;
  // A fresh thread selects the board device for itself only.
  std::thread board([&] {
    GL(1);
    image.UploadOwnTexture(false);
  });
  // Joining first makes the thread's changes to the image visible here, so the checks below don't
  // race with the upload.
  board.join();
  SetPrompt(nullptr);
  EXPECT_TRUE(prompt.Asked().empty());
  EXPECT_EQ(image.bytesPerPixel, 4);
  ASSERT_NE(image.block, nullptr);
  EXPECT_EQ(image.block->channels, 4);
  // Each three-byte pixel gains an opaque alpha of 255.
  EXPECT_EQ(image.block->data, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
}

}  // namespace
}  // namespace kesto::testing
