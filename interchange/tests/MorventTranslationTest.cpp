// The translator's template field records decoded little-endian and bounded by their block, and the
// palette colours in the program's form.
#include "interchange/MorventTranslation.h"

#include <gtest/gtest.h>

#include <cstring>

#include "interchange/MorventMessageFile.h"

namespace kesto {
namespace {

// Writes the low byte first and does not grow the buffer, so b must already hold at + 2 bytes.
void Le16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Le32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Builds one 30-byte record: left at 0, right at 2, two fixed words at 4 and 6 (40, 70), the
// number at 8, the name in bytes 9 to 25 and the attributes in 26 to 29.
std::vector<uint8_t> Record(int16_t left, int16_t right, uint8_t number, const char* name, uint32_t attributes) {
  std::vector<uint8_t> r(30, 0);
  Le16(r, 0, uint16_t(left));
  Le16(r, 2, uint16_t(right));
  Le16(r, 4, 40);
  Le16(r, 6, 70);
  r[8] = number;
  // The cap of 17 stops a long name from running into the attributes at 26. A name of exactly 17
  // characters leaves no zero behind it, which the second record below relies on.
  std::memcpy(&r[9], name, std::min<size_t>(std::strlen(name), 17));
  Le32(r, 26, attributes);
  return r;
}

TEST(MorventTranslation, FieldRecordsDecodeEveryBitField) {
  // The low bits give row 3, code 1 at bit 6 gives justification 2, 17 at bit 10 the slot and 6 at
  // bit 15 the colour. Bits 19 and 23 are option flags.
  std::vector<uint8_t> block = Record(-5, 94, 4, "Name", 3 | 1u << 6 | 17u << 10 | 6u << 15 | 1u << 19 | 1u << 23);
  const std::vector<uint8_t> second = Record(10, 19, 0, "seventeen-chars-x", 3u << 6 | 1u << 20 | 1u << 21 | 1u << 22);
  block.insert(block.end(), second.begin(), second.end());
  const auto records = DecodeMorventFieldRecords(block.data(), block.size(), 2);
  ASSERT_EQ(records.size(), 2u);
  const MorventFieldRecord& a = records[0];
  EXPECT_EQ(a.left, -5);
  // Both edges count: 94 - (-5) + 1 = 100.
  EXPECT_EQ(a.Width(), 100);
  EXPECT_EQ(a.bottom, 70);
  // The decoded number is one less than the stored byte, so 4 gives 3 and 0 gives -1.
  EXPECT_EQ(a.fieldNumber, 3);
  EXPECT_EQ(a.name, "Name");
  EXPECT_EQ(a.row, 3);
  EXPECT_EQ(a.justification, 2);
  EXPECT_EQ(a.slot, 17);
  EXPECT_EQ(a.colour, 6);
  EXPECT_EQ(a.options, 0b01010);  // second and fourth
  const MorventFieldRecord& b = records[1];
  EXPECT_EQ(b.fieldNumber, -1);
  EXPECT_EQ(b.name, "seventeen-chars-x");
  EXPECT_EQ(b.justification, 1);
  EXPECT_EQ(b.options, 0b10101);  // first, third and the attribute bit

  const struct {
    unsigned code;
    int justification;
  } codes[] = {{0, 0}, {1, 2}, {2, 4}, {3, 1}, {9, 0}};
  // Codes are mapped, not copied. Code 9 is binary 1001: reading just three bits would see 1 and
  // give 2 instead of the fallback 0.
  for (const auto& c : codes) {
    const std::vector<uint8_t> r = Record(0, 1, 1, "", c.code << 6);
    EXPECT_EQ(DecodeMorventFieldRecords(r.data(), r.size(), 1)[0].justification, c.justification) << c.code;
  }
}

TEST(MorventTranslation, CountIsBoundedByTheBlock) {
  const std::vector<uint8_t> block = Record(0, 1, 1, "a", 0);
  EXPECT_EQ(DecodeMorventFieldRecords(block.data(), block.size(), 1000).size(), 1u);
  // One byte short of a full record yields nothing, not a partly filled entry.
  EXPECT_EQ(DecodeMorventFieldRecords(block.data(), 29, 1).size(), 0u);
  EXPECT_EQ(DecodeMorventFieldRecords(nullptr, 30, 1).size(), 0u);
}

TEST(MorventTranslation, PaletteColoursInTheProgramsForm) {
  // The second argument becomes the top byte. Of the word, 0x22, 0x11 and 0x44 are kept in that
  // order and 0x33 is dropped.
  EXPECT_EQ(ProgramColourOfMorvent(0x11223344, 0), 0x00221144u);
  EXPECT_EQ(ProgramColourOfMorvent(0x11223344, 255), 0xFF221144u);
  // The inverse of the export's byte order: a program colour written and taken back is itself.
  EXPECT_EQ(ProgramColourOfMorvent(MorventColourWord(0xAABBCCDD), 0xAA), 0xAABBCCDDu);
  const int entries[] = {4, 6, 2, 3, 5, 1, 7, 0};
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(MorventEntryOfCalColour(i), entries[i - 1]) << i;
}

}  // namespace
}  // namespace kesto
