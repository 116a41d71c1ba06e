#pragma once
// Windows scan-code words (the high word of a keystroke's lParam: the set-1 scan code in the low byte,
// 0x100 for an extended key) and the key names the US keyboard layout gives them ("F5", "Page Up").

#include <cstdint>
#include <string>

namespace kesto {

constexpr uint16_t kExtendedKeyBit = 0x100;

// The key's name, or an empty text for a code without one.
std::string GetKeyNameText(uint16_t scanWord);
// The scan-code word of a Linux input (evdev) key code, as X11 gives it less 8; 0 when it has none.
uint16_t ScanWordFromEvdev(int code);
// The plain scan code the system maps a virtual key to (no extended bit); 0 for a key without one.
uint16_t ScanCodeFromVirtualKey(int virtualKey);

}  // namespace kesto
