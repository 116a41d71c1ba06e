#pragma once
// The packed settings word of a database link: four byte fields in one word, the lowest the Enabled
// field. Every element that keeps a link, and every object or dialog that edits one, packs and
// unpacks it through these two.

#include <cstdint>

namespace kesto {

int32_t PackDBLinkSettings(uint8_t enabled, uint8_t b, uint8_t c, uint8_t d);
// Any of the outputs may be null.
void UnpackDBLinkSettings(int32_t packed, uint8_t* enabled, uint8_t* b, uint8_t* c, uint8_t* d);

}  // namespace kesto
