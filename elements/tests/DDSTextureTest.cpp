/*
 * Checks the reading of DDS pictures from files that DdsBytes.h builds in memory. Each file goes
 * through a MemoryStream into Load; compressed ones then need Decompress before single pixels can
 * be compared. The cases cover the DXT1 palette, DXT5 alpha, a second mip level, plain surfaces
 * and files that must be refused.
 */
#include "elements/DDSTexture.h"

#include <gtest/gtest.h>

#include "DdsBytes.h"
#include "platform/Archive.h"

namespace kesto::testing {
namespace {

// Reads four bytes per pixel from rows without padding, so a compressed surface has to be
// decompressed first. The bytes are joined by hand, red lowest, which gives the same 0xAABBGGRR
// value on any host.
uint32_t Pixel(CDDSTexture& dds, int level, int x, int y) {
  CDDSurface* s = dds.Surface(0, level);
  const uint8_t* p = s->Bytes().data() + (size_t(y) * s->Width() + x) * 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct BlockCase {
  const char* what;
  uint16_t c0, c1;
  uint8_t index;
  uint32_t rgba;  // 0xAABBGGRR
};

class Dxt1Blocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(Dxt1Blocks, DecodeToTheirPaletteEntry) {
  const BlockCase& c = GetParam();
  // A 4 by 4 picture is exactly one block, and its texels share one index, so the two opposite
  // corners checked below must have the same colour.
  MemoryStream file(DdsFile(4, 4, "DXT1", 1, Dxt1Block(c.c0, c.c1, c.index)));
  CDDSTexture dds;
  ASSERT_TRUE(dds.Load(file));
  EXPECT_TRUE(dds.IsCompressed());
  ASSERT_TRUE(dds.Decompress());
  EXPECT_EQ(Pixel(dds, 0, 0, 0), c.rgba);
  EXPECT_EQ(Pixel(dds, 0, 3, 3), c.rgba);
}

// The order of the two colours selects the palette: 0xF800 before 0x001F gives four colours, the
// reverse gives three plus transparent. That is why "half" is the plain mean, 255 / 2 = 127 or
// 0x7F, in red and blue.
INSTANTIATE_TEST_SUITE_P(
    Palette, Dxt1Blocks,
    ::testing::Values(BlockCase{"red", 0xF800, 0x001F, 0, 0xFF0000FF}, BlockCase{"blue", 0xF800, 0x001F, 1, 0xFFFF0000},
                      // two thirds red, one third blue: (2 x 255 + 0) / 3 = 170, (0 + 255) / 3 = 85
                      BlockCase{"two thirds", 0xF800, 0x001F, 2, 0xFF5500AA},
                      // c0 <= c1 gives three colours and transparent black
                      BlockCase{"transparent", 0x001F, 0xF800, 3, 0x00000000},
                      BlockCase{"half", 0x001F, 0xF800, 2, 0xFF7F007F}),
    [](const auto& info) {
      // Test names may not contain spaces, so "two thirds" becomes "two_thirds".
      std::string n = info.param.what;
      for (char& ch : n) if (ch == ' ') ch = '_';
      return n;
    });

TEST(DDSTexture, Dxt5AlphaAndMipLevels) {
  // 8 x 8 with two levels: level 0 of four blocks, level 1 (4 x 4) of one.
  std::vector<uint8_t> surfaces;
  auto dxt5 = [&](uint8_t a0, uint8_t a1, uint8_t alphaIndex) {
    uint64_t bits = 0;
    // Sixteen indices of three bits fill 48 bits, which go out below as six bytes, lowest first.
    // With the two end values and the 8-byte colour block, each block takes 16 bytes.
    for (int i = 0; i < 16; ++i) bits |= uint64_t(alphaIndex) << (3 * i);
    surfaces.push_back(a0);
    surfaces.push_back(a1);
    for (int i = 0; i < 6; ++i) surfaces.push_back(uint8_t(bits >> (8 * i)));
    const auto colour = Dxt1Block(0x07E0, 0x0000, 0);  // green
    surfaces.insert(surfaces.end(), colour.begin(), colour.end());
  };
  for (int i = 0; i < 4; ++i) dxt5(255, 0, 0);
  dxt5(200, 100, 2);  // a0 > a1: (6 x 200 + 100) / 7 = 185
  MemoryStream file(DdsFile(8, 8, "DXT5", 2, surfaces));
  CDDSTexture dds;
  ASSERT_TRUE(dds.Load(file));
  ASSERT_EQ(dds.LevelCount(), 2);
  EXPECT_EQ(dds.Surface(0, 1)->Width(), 4);
  ASSERT_TRUE(dds.Decompress());
  EXPECT_EQ(Pixel(dds, 0, 7, 7), 0xFF00FF00u);
  EXPECT_EQ(Pixel(dds, 1, 0, 0) >> 24, 185u);
  // Nothing may remain: both levels, five blocks or 80 bytes, belong to the picture.
  EXPECT_EQ(file.Remaining(), 0u);
}

TEST(DDSTexture, PlainSurfaceThroughItsMasks) {
  MemoryStream file(DdsFile(1, 1, "", 1, {0x11, 0x22, 0x33, 0x44}));
  CDDSTexture dds;
  ASSERT_TRUE(dds.Load(file));
  EXPECT_FALSE(dds.IsCompressed());
  EXPECT_EQ(Pixel(dds, 0, 0, 0), 0x44332211u);
}

TEST(DDSTexture, RefusesWhatIsNoWholePicture) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> wrongSignature = DdsFile(4, 4, "DXT1", 1, Dxt1Block(0, 0, 0));
  wrongSignature[0] = 'X';
  // Four blocks of 8 bytes would be 32, but just 8 are there.
  std::vector<uint8_t> cut = DdsFile(8, 8, "DXT1", 1, Dxt1Block(0, 0, 0));  // needs four blocks
  std::vector<uint8_t> huge = DdsFile(16384, 16384, "DXT5", 1, {});
  // Sixteen bytes are enough for one block of this format, so the refusal comes from the format
  // code and not from missing data.
  std::vector<uint8_t> unknown = DdsFile(4, 4, "ATI2", 1, std::vector<uint8_t>(16));
  for (const Case& c : {Case{"signature", wrongSignature}, Case{"cut short", cut}, Case{"huge", huge},
                        Case{"format", unknown}, Case{"empty", {}}}) {
    MemoryStream file(c.bytes);
    CDDSTexture dds;
    EXPECT_FALSE(dds.Load(file)) << c.what;
    // A failed load must not leave a partly built picture behind.
    EXPECT_EQ(dds.ImageCount(), 0) << c.what;
  }
}

}  // namespace
}  // namespace kesto::testing
