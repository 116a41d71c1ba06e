#pragma once
// The key table: the toolkit's key codes (Qt's Qt::Key numbers, which are fixed by the toolkit's
// interface) turned into the Windows virtual-key codes the system's key handling works with, and the
// set-1 scan-code words a US keyboard gives those keys. The toolkit itself stays out of this layer: its
// key numbers arrive as plain integers.

#include <cstdint>

namespace kesto {

// The virtual key of a toolkit key; `keypad` says the key is on the numeric pad. 0 for a key without
// one (dead keys among them).
uint32_t VirtualKeyFromToolkitKey(uint32_t key, bool keypad);
// A dead key of the toolkit (a composing accent): it types nothing by itself.
bool IsToolkitDeadKey(uint32_t key);
// The scan-code word of a virtual key on a US keyboard (0x100 for the extended keys); `keypad` picks
// the numeric pad's keys for the digits, the navigation keys and Enter. 0 when it has none.
uint16_t ScanWordFromVirtualKey(uint32_t virtualKey, bool keypad);
// The key data of a key message: the repeat count in the low word, the scan-code word's byte in bits
// 16 to 23, the extended bit 24, bit 30 for a key already down and bit 31 for a key going up.
uint32_t KeyMessageData(uint16_t scanWord, uint32_t repeat, bool wasDown, bool up);

// The Alt-key table: the character Alt with a printable key types is that key's character in the upper
// half of the character set (the key's code + 128), so the keys 32 to 125 reach the codes 160 to 253,
// each by one key. -1 for any other key.
int32_t AltKeyCode(int32_t key);
// The translation of typed characters (translation mode): the characters 33 to 125 become their Alt
// codes, every other character stays as it is.
uint32_t MapCharToKeyCode(uint32_t ch);
// The first printable key (33 to 125, searched upward) whose Alt code is the code; 0 for none.
int32_t AltKeyForCode(uint32_t code);

}  // namespace kesto
