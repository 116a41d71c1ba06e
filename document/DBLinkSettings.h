#pragma once
// The packed settings word of a database link: four byte fields in one word, the lowest the Enabled
// field. Every element that keeps a link, and every object or dialog that edits one, packs and
// unpacks it through these two.

#include <cstdint>

namespace kesto {

// The arguments name the fields, not the byte order: enabled goes to bits 0-7, reserved to 8-15,
// decimal places to 16-23 and numeric to 24-31, as every other writer of a stored link lays them out.
int32_t PackDBLinkSettings(uint8_t enabled, uint8_t numeric, uint8_t decimalPlaces, uint8_t reserved);
// Any of the outputs may be null.
void UnpackDBLinkSettings(int32_t packed, uint8_t* enabled, uint8_t* numeric, uint8_t* decimalPlaces,
                          uint8_t* reserved);

// The four fields by name, lowest byte first: a writer changes only its own fields and carries the
// reserved byte unchanged.
struct DBLinkSettings {
  uint8_t enabled = 0;        // bits 0-7: values are fetched only when non-zero
  uint8_t reserved = 0;       // bits 8-15
  uint8_t decimalPlaces = 0;  // bits 16-23: 0 to 10
  uint8_t numeric = 0;        // bits 24-31: 1 shows the value as a number

  static DBLinkSettings FromWord(int32_t word) {
    DBLinkSettings s;
    UnpackDBLinkSettings(word, &s.enabled, &s.numeric, &s.decimalPlaces, &s.reserved);
    return s;
  }
  int32_t Word() const { return PackDBLinkSettings(enabled, numeric, decimalPlaces, reserved); }
  bool operator==(const DBLinkSettings&) const = default;
};

}  // namespace kesto
