#pragma once
// Hot keys of macros: a 32-bit code of modifier flags (high word) and a virtual-key code (low byte),
// written in macro source and in the shot box as texts such as Ctrl+Shift+F5.

#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

constexpr uint32_t kHotKeyShift = 0x10000;
constexpr uint32_t kHotKeyCtrl = 0x20000;
constexpr uint32_t kHotKeyAlt = 0x40000;
constexpr uint32_t kHotKeyExtended = 0x80000;

// Fills the key-name table; the conversions fill it themselves when it is still empty.
void InitHotKeyNames();
// The name of one virtual key (empty when the key has none).
const std::string& HotKeyName(int virtualKey);
// Empty when the key has no name; "Num" before keypad keys, and before extended keys when asked.
std::string HotKeyToText(uint32_t code, bool withExtended);
// 0 when no key matches.
uint32_t TextToHotKey(std::string_view text);

}  // namespace kesto
