/*
 * Turns raw data from the translator into the program's terms: packed field records become
 * MorventFieldRecord values, and palette colours are picked out and reordered. The decoding
 * functions keep no state; the display area is one object shared by the whole process. A null
 * block gives an empty list, and a palette position out of range gives 0.
 */
#include "interchange/MorventTranslation.h"

#include <algorithm>
#include <cstring>

namespace kesto {
namespace {

// Built byte by byte, so neither alignment nor the host's byte order matters.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// 0x486 layout: four 16-bit edges, the number byte, a 17-byte name, the attribute word.
constexpr size_t kNumberAt = 8, kNameAt = 9, kNameSize = 17, kAttributeAt = 26;
static_assert(kAttributeAt + 4 == kMorventFieldRecordSize);
static_assert(kNameAt + kNameSize == kAttributeAt);

int Justification(unsigned code) {
  switch (code) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 1;
    default: return 0;
  }
}

}  // namespace

std::vector<MorventFieldRecord> DecodeMorventFieldRecords(const uint8_t* block, size_t blockSize, size_t count) {
  std::vector<MorventFieldRecord> out;
  if (!block) return out;
  // Only whole records count: 100 bytes with a count of 5 give 3 records.
  count = std::min(count, blockSize / kMorventFieldRecordSize);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = block + i * kMorventFieldRecordSize;
    MorventFieldRecord r;
    r.left = int16_t(Le16(p));
    r.right = int16_t(Le16(p + 2));
    r.top = int16_t(Le16(p + 4));
    r.bottom = int16_t(Le16(p + 6));
    r.fieldNumber = int(p[kNumberAt]) - 1;
    const char* name = reinterpret_cast<const char*>(p + kNameAt);
    // A name may fill all 17 bytes with no terminator, so the length is bounded.
    r.name.assign(name, strnlen(name, kNameSize));
    // For example, 0x8C45 gives row 5, code 1 (justification 2), slot 3 and colour 1.
    const uint32_t a = Le32(p + kAttributeAt);
    r.row = int(a & 0x3F);
    r.justification = Justification(a >> 6 & 0xF);
    r.slot = int(a >> 10 & 0x1F);
    r.colour = int(a >> 15 & 0xF);
    // Bits 19 to 23: second, attribute bit, first, third, fourth.
    r.options = uint8_t((a >> 21 & 1) | (a >> 19 & 1) << 1 | (a >> 22 & 1) << 2 | (a >> 23 & 1) << 3 | (a >> 20 & 1) << 4);
    out.push_back(std::move(r));
  }
  return out;
}

uint32_t ProgramColourOfMorvent(uint32_t v, uint8_t top) {
  const uint32_t b0 = v & 0xFF, b2 = v >> 16 & 0xFF, b3 = v >> 24 & 0xFF;
  // 0x11223344 with top 0xFF gives 0xFF221144; the 0x33 is dropped.
  return uint32_t(top) << 24 | b2 << 16 | b3 << 8 | b0;
}

int MorventEntryOfCalColour(int calColour) {
  static constexpr int kEntry[8] = {4, 6, 2, 3, 5, 1, 7, 0};
  return calColour >= 1 && calColour <= 8 ? kEntry[calColour - 1] : 0;
}

uint32_t MorventPaletteValue(const uint8_t* palette, int entry, int index) {
  if (!palette || entry < 0 || entry > 7 || index < 0 || index > 31) return 0;
  uint32_t value = 0;
  // Each entry takes 32 values of 4 bytes, so entry 2, index 1 lies at 4 + 256 + 4 = 264. The
  // length is not checked: the caller's palette must hold 1028 bytes.
  std::memcpy(&value, palette + 4 + size_t(entry) * 128 + size_t(index) * 4, sizeof value);
  return value;
}

MorventDisplayArea& ProgramMorventDisplayArea() {
  static MorventDisplayArea area;
  return area;
}

}  // namespace kesto
