/*
 * Builds a complete PNG in memory and then writes it out in one go. WriteRgbaPng reverses the row
 * order, compresses the rows with zlib and has PutChunk frame the header, data and end parts, with
 * numbers stored high byte first by PutBig.
 */
#include "platform/PngFile.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace kesto {
namespace {

void PutBig(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void PutChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  PutBig(png, uint32_t(data.size()));
  // The length counts the data alone, but the checksum covers type and data, so it starts after
  // the length.
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBig(png, uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

}  // namespace

bool WriteRgbaPng(const std::filesystem::path& file, const uint8_t* rgba, int32_t width, int32_t height) {
  if (!rgba || width <= 0 || height <= 0) return false;
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> raw;
  // Each row takes one more byte for its filter type: 2 by 3 pixels need (8 + 1) * 3 = 27 bytes.
  raw.reserve((row + 1) * size_t(height));
  for (int32_t y = height - 1; y >= 0; --y) {
    raw.push_back(0);  // filter type 0 for every row
    raw.insert(raw.end(), rgba + size_t(y) * row, rgba + size_t(y + 1) * row);
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) return false;
  // compressBound gave the worst case; compress2 has put the real size in packedSize.
  packed.resize(packedSize);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBig(header, uint32_t(width));
  PutBig(header, uint32_t(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
  // fclose comes first so that the file is closed even after a short write. Its result counts
  // because buffered bytes may fail only then.
  return std::fclose(out) == 0 && written;
}

}  // namespace kesto
