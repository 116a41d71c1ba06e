// The IFF and CLP writers, read back by the test's own readers: the IFF's BMHD and its 24 interleaved
// bit planes, the clipboard file's format entry and its device-independent bitmap.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/KitPictureFiles.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty vector, which ReadIff and ReadClp refuse by their
// size checks.
std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Most significant byte first, as IFF stores numbers: 01 02 reads as 258. The checked at() throws
// on a short file instead of reading past the end.
uint32_t Big(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | b.at(at + size_t(i));
  return v;
}

// Least significant byte first, so the loop starts at the last byte: 50 C3 reads as 0xC350.
uint32_t Little(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b.at(at + size_t(i));
  return v;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first
};

// FORM ILBM: walks the chunks, takes BMHD's size and planes and decodes BODY's planes into RGB.
bool ReadIff(const std::vector<uint8_t>& b, Picture& picture) {
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "FORM" || std::string(b.begin() + 8, b.begin() + 12) != "ILBM")
    return false;
  // The FORM length leaves out the eight bytes of its own tag and length.
  if (Big(b, 4, 4) + 8 != b.size()) return false;
  size_t at = 12;
  // Stays 0 until a BMHD has been seen, so a BODY that comes first is refused by the plane check.
  int planes = 0;
  while (at + 8 <= b.size()) {
    const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
    const uint32_t size = Big(b, at + 4, 4);
    const size_t data = at + 8;
    if (id == "BMHD") {
      picture.width = int(Big(b, data, 2));
      picture.height = int(Big(b, data + 2, 2));
      planes = b.at(data + 8);
      if (b.at(data + 10) != 0) return false;  // compressed
    } else if (id == "BODY") {
      if (planes != 24) return false;
      // Each plane row is padded to whole 16-bit words: 19 pixels take two words, 4 bytes, so the
      // 19 x 5 picture has a BODY of 4 * 24 * 5 = 480 bytes.
      const size_t rowBytes = size_t((picture.width + 15) / 16) * 2;
      if (size != rowBytes * 24 * size_t(picture.height)) return false;
      picture.rgb.assign(size_t(picture.width) * size_t(picture.height) * 3, 0);
      for (int y = 0; y < picture.height; ++y)
        for (int plane = 0; plane < 24; ++plane)
          for (int x = 0; x < picture.width; ++x) {
            // The 24 planes of a row lie together before the next row begins. The leftmost pixel
            // is the top bit, and the planes run red, green, blue with the lowest bit first, so
            // plane 10 adds 4 to green.
            const uint8_t byte = b.at(data + (size_t(y) * 24 + size_t(plane)) * rowBytes + size_t(x / 8));
            if (byte & (0x80 >> (x % 8)))
              picture.rgb[(size_t(y) * size_t(picture.width) + size_t(x)) * 3 + size_t(plane / 8)] |=
                  uint8_t(1 << (plane % 8));
          }
      return true;
    }
    // Chunks start at even offsets, and the pad byte after an odd length is not counted in that
    // length.
    at = data + size + (size % 2);
  }
  return false;
}

// The clipboard file: the mark, one CF_DIB entry, its BITMAPINFOHEADER and bottom-up BGR rows.
bool ReadClp(const std::vector<uint8_t>& b, Picture& picture) {
  // Four bytes of file header and one 89-byte entry: format 2, length 4, offset 4 and a name of
  // 79.
  if (b.size() < 4 + 89 || Little(b, 0, 2) != 0xC350 || Little(b, 2, 2) != 1) return false;
  if (Little(b, 4, 2) != 8) return false;
  const uint32_t length = Little(b, 6, 4), offset = Little(b, 10, 4);
  // The bitmap must run exactly to the end of the file. The sum is widened to size_t first, so
  // large values can't wrap at 32 bits.
  if (size_t(offset) + length != b.size() || Little(b, offset, 4) != 40) return false;
  picture.width = int(Little(b, offset + 4, 4));
  picture.height = int(Little(b, offset + 8, 4));
  if (Little(b, offset + 14, 2) != 24 || Little(b, offset + 16, 4) != 0) return false;
  // Bitmap rows are padded to four bytes: 19 pixels make 57 bytes, stored as 60.
  const size_t stride = (size_t(picture.width) * 3 + 3) & ~size_t(3);
  const size_t pixels = offset + 40;
  // The loop below indexes b without bounds checks and relies on this exact size.
  if (pixels + stride * size_t(picture.height) != b.size()) return false;
  picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      // The last stored row is the top of the picture: for y = 0 of five rows the read starts 4 *
      // 60 = 240 bytes in.
      const size_t from = pixels + size_t(picture.height - 1 - y) * stride + size_t(x) * 3;
      uint8_t* to = &picture.rgb[(size_t(y) * size_t(picture.width) + size_t(x)) * 3];
      to[0] = b[from + 2];
      to[1] = b[from + 1];
      to[2] = b[from];
    }
  return true;
}

// The process id and test name in the folder keep parallel runs apart. The source picture is RGBA
// with the top row first; its alpha holds the column number.
class KitPictureFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("kesto-kit-pictures-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    // 19 x 5 (rows not a whole number of words or of 4 bytes): every pixel different.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        rgba.insert(rgba.end(), {uint8_t(x * 13), uint8_t(y * 50 + 1), uint8_t(255 - x * 7 - y), uint8_t(x)});
  }
  void TearDown() override { fs::remove_all(folder); }
  void ExpectSamePixels(const Picture& picture) {
    // The sizes are asserted first because the loop indexes picture.rgb by the fixture's own
    // dimensions. Alpha is not compared, since both readers return three channels.
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    for (size_t p = 0; p < size_t(kWidth) * kHeight; ++p)
      for (size_t c = 0; c < 3; ++c) ASSERT_EQ(picture.rgb[p * 3 + c], rgba[p * 4 + c]) << p << "/" << c;
  }
  static constexpr int kWidth = 19, kHeight = 5;
  fs::path folder;
  std::vector<uint8_t> rgba;
};

TEST_F(KitPictureFilesTest, IffHoldsTheTwentyFourBitPlanesOfEveryRow) {
  const fs::path file = folder / "still.iff";
  ASSERT_TRUE(WriteKitPicture("iff", file.string(), rgba.data(), kWidth, kHeight));
  Picture picture;
  ASSERT_TRUE(ReadIff(ReadAll(file), picture));
  ExpectSamePixels(picture);
}

TEST_F(KitPictureFilesTest, ClpHoldsOneDeviceIndependentBitmap) {
  const fs::path file = folder / "still.clp";
  ASSERT_TRUE(WriteKitPicture("clp", file.string(), rgba.data(), kWidth, kHeight));
  Picture picture;
  ASSERT_TRUE(ReadClp(ReadAll(file), picture));
  ExpectSamePixels(picture);
}

// Covers an unknown format, a zero width and a folder that was never created. The empty folder at
// the end shows that a refused write leaves no partial file behind.
TEST_F(KitPictureFilesTest, OtherFormatsAndFailedWritesLeaveNoFile) {
  EXPECT_TRUE(HasKitPictureWriter("iff"));
  EXPECT_TRUE(HasKitPictureWriter("clp"));
  EXPECT_FALSE(HasKitPictureWriter("301"));
  EXPECT_FALSE(WriteKitPicture("301", (folder / "still.301").string(), rgba.data(), kWidth, kHeight));
  EXPECT_FALSE(WriteKitPicture("iff", (folder / "empty.iff").string(), rgba.data(), 0, kHeight));
  EXPECT_FALSE(WriteKitPicture("clp", (folder / "gone" / "still.clp").string(), rgba.data(), kWidth, kHeight));
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace kesto
