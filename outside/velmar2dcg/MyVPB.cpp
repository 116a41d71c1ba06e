/*
 * Writes and reads stills made of a 12-byte header and unpadded rows of three or four bytes a
 * pixel. SaveToDisk turns the caller's bottom-up rows over while writing and Load does not turn
 * them back, so a loaded picture is upside down against the buffer it was saved from.
 */
#include "outside/velmar2dcg/MyVPB.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr char kVpbMagic[4] = {'K', 'V', 'P', 'B'};
constexpr size_t kVpbHeader = 12;

struct VpbFileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

// The low byte goes first on any machine: 1920 (0x0780) is stored as 80 07.
void PutU16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v & 0xFF);
  at[1] = uint8_t(v >> 8);
}
uint16_t GetU16(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }

}  // namespace

int CMyVPB::SaveToDisk(const std::string& path, const uint8_t* pixels, bool alpha, uint16_t width, uint16_t height) {
  if (pixels == nullptr || width == 0 || height == 0 || path.empty()) return 1;
  std::unique_ptr<std::FILE, VpbFileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return 2;
  uint8_t header[kVpbHeader] = {};
  std::memcpy(header, kVpbMagic, 4);
  PutU16(header + 4, kVersion);
  PutU16(header + 6, width);
  PutU16(header + 8, height);
  header[10] = alpha ? 1 : 0;
  if (std::fwrite(header, 1, sizeof header, file.get()) != sizeof header) return 3;
  // Without alpha each fourth byte is dropped, so a row of 2 pixels takes 6 bytes instead of 8.
  const size_t channels = alpha ? 4 : 3;
  std::vector<uint8_t> row(size_t(width) * channels);
  for (int y = height - 1; y >= 0; --y) {  // the caller's rows are bottom-up; the file's top-down
    const uint8_t* in = pixels + size_t(y) * width * 4;
    for (size_t x = 0; x < width; ++x) std::memcpy(&row[x * channels], in + x * 4, channels);
    if (std::fwrite(row.data(), 1, row.size(), file.get()) != row.size()) return 3;
  }
  // The flush brings out write errors still held in the buffer; the closer ignores what fclose
  // returns.
  return std::fflush(file.get()) == 0 ? 0 : 3;
}

bool CMyVPB::Load(const std::string& path, int& width, int& height, bool& alpha, std::vector<uint8_t>& rgba) {
  std::unique_ptr<std::FILE, VpbFileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  uint8_t header[kVpbHeader];
  if (std::fread(header, 1, sizeof header, file.get()) != sizeof header || std::memcmp(header, kVpbMagic, 4) != 0 ||
      GetU16(header + 4) != kVersion)
    return false;
  width = GetU16(header + 6);
  height = GetU16(header + 8);
  alpha = header[10] != 0;
  if (width == 0 || height == 0) return false;
  const size_t channels = alpha ? 4 : 3;
  std::vector<uint8_t> data(size_t(width) * size_t(height) * channels);
  if (std::fread(data.data(), 1, data.size(), file.get()) != data.size()) return false;
  // Filling with 255 first makes pixels from a three-channel file opaque, as the copy below leaves
  // their alpha byte alone.
  rgba.assign(size_t(width) * size_t(height) * 4, 255);
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) std::memcpy(&rgba[i * 4], &data[i * channels], channels);
  return true;
}
