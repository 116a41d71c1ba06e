#pragma once
// What the canvas takes from the translator's messages: the template field records of 0x486 (30 bytes
// each, little-endian as the translator lays them out in memory) and the colours of a translated
// palette in the program's form.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

inline constexpr size_t kMorventFieldRecordSize = 30;

struct MorventFieldRecord {
  int16_t left = 0, right = 0, top = 0, bottom = 0;
  int fieldNumber = 0;      // the stored byte minus 1
  std::string name;
  int row = 0;
  int justification = 0;    // the field's own code: 2, 4, 1 or 0
  int slot = 0;             // Morvent font slot
  int colour = 0;           // Morvent colour index
  uint8_t options = 0;      // first option in bit 0 ... fourth in bit 3, the attribute bit in bit 4
  int Width() const { return right - left + 1; }
};

// The records of a 0x486 block: as many as the count gives and the block holds whole.
std::vector<MorventFieldRecord> DecodeMorventFieldRecords(const uint8_t* block, size_t blockSize, size_t count);

// A Morvent palette value in the program's colour form: byte 0 stays, bytes 1 and 3 exchange places,
// the top byte becomes `top`.
uint32_t ProgramColourOfMorvent(uint32_t value, uint8_t top);

// The Morvent palette entry the program's CAL colour i (1 to 8) takes from a translated palette.
int MorventEntryOfCalColour(int calColour);

// Value `index` (1 the face colour, 2 the edge colour) of palette entry 0..7 of a palette with its
// 4-byte lead; 0 outside the entries.
uint32_t MorventPaletteValue(const uint8_t* palette, int entry, int index);

// The area of the output a translated message was made for, kept for the export.
struct MorventDisplayArea {
  double left = 0, top = 0, width = 0, height = 0;
};
MorventDisplayArea& ProgramMorventDisplayArea();

}  // namespace kesto
