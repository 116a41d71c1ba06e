#pragma once
// DDS pictures made in memory for the tests: a header and the surfaces the test hands in.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kesto::testing {

inline void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// fourCC empty: a plain 32-bit surface with R, G, B, A masks in byte order.
inline std::vector<uint8_t> DdsFile(uint32_t width, uint32_t height, const std::string& fourCC, uint32_t mipCount,
                                    const std::vector<uint8_t>& surfaces) {
  std::vector<uint8_t> b(128, 0);
  std::memcpy(b.data(), "DDS ", 4);
  PutWord(b, 4, 124);
  PutWord(b, 8, 0x1007 | (mipCount > 1 ? 0x20000 : 0));
  PutWord(b, 12, height);
  PutWord(b, 16, width);
  PutWord(b, 28, mipCount);
  PutWord(b, 76, 32);
  if (!fourCC.empty()) {
    PutWord(b, 80, 0x4);
    std::memcpy(&b[84], fourCC.data(), 4);
  } else {
    PutWord(b, 80, 0x41);
    PutWord(b, 88, 32);
    PutWord(b, 92, 0x000000FF);
    PutWord(b, 96, 0x0000FF00);
    PutWord(b, 100, 0x00FF0000);
    PutWord(b, 104, 0xFF000000);
  }
  b.insert(b.end(), surfaces.begin(), surfaces.end());
  return b;
}

// One DXT1 block of two 565 colours, every texel taking index `index`.
inline std::vector<uint8_t> Dxt1Block(uint16_t c0, uint16_t c1, uint8_t index) {
  const uint8_t bits = uint8_t(index | index << 2 | index << 4 | index << 6);
  return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), bits, bits, bits, bits};
}

}  // namespace kesto::testing
