#include "platform/KeyTable.h"

#include <utility>

#include "platform/KeyNames.h"

namespace kesto {

namespace {

// The toolkit's special keys (Qt::Key values from 0x01000000 on) and their virtual keys.
constexpr std::pair<uint32_t, uint32_t> kSpecialKeys[] = {
    {0x01000000, 0x1B},  // Escape
    {0x01000001, 0x09},  // Tab
    {0x01000002, 0x09},  // Backtab (Shift+Tab)
    {0x01000003, 0x08},  // Backspace
    {0x01000004, 0x0D},  // Return
    {0x01000005, 0x0D},  // Enter (the numeric pad's)
    {0x01000006, 0x2D},  // Insert
    {0x01000007, 0x2E},  // Delete
    {0x01000008, 0x13},  // Pause
    {0x01000009, 0x2C},  // Print
    {0x0100000B, 0x0C},  // Clear (the numeric pad's 5 without Num Lock)
    {0x01000010, 0x24},  // Home
    {0x01000011, 0x23},  // End
    {0x01000012, 0x25},  // Left
    {0x01000013, 0x26},  // Up
    {0x01000014, 0x27},  // Right
    {0x01000015, 0x28},  // Down
    {0x01000016, 0x21},  // Page Up
    {0x01000017, 0x22},  // Page Down
    {0x01000020, 0x10},  // Shift
    {0x01000021, 0x11},  // Control
    {0x01000022, 0x5B},  // Meta (the Windows key)
    {0x01000023, 0x12},  // Alt
    {0x01000024, 0x14},  // Caps Lock
    {0x01000025, 0x90},  // Num Lock
    {0x01000026, 0x91},  // Scroll Lock
    {0x01000055, 0x5D},  // Menu (the Apps key)
    {0x01001103, 0x12},  // AltGr
};

// Printable keys that are no letter or digit, by character, and their virtual keys (US layout).
constexpr std::pair<uint32_t, uint32_t> kPunctuation[] = {
    {' ', 0x20},  {';', 0xBA}, {':', 0xBA}, {'=', 0xBB}, {'+', 0xBB}, {',', 0xBC}, {'<', 0xBC},
    {'-', 0xBD},  {'_', 0xBD}, {'.', 0xBE}, {'>', 0xBE}, {'/', 0xBF}, {'?', 0xBF}, {'`', 0xC0},
    {'~', 0xC0},  {'[', 0xDB}, {'{', 0xDB}, {'\\', 0xDC}, {'|', 0xDC}, {']', 0xDD}, {'}', 0xDD},
    {'\'', 0xDE}, {'"', 0xDE}, {'!', '1'},  {'@', '2'},  {'#', '3'},  {'$', '4'},  {'%', '5'},
    {'^', '6'},   {'&', '7'},  {'*', '8'},  {'(', '9'},  {')', '0'},
};

// The numeric pad's keys that are no digit, by character.
constexpr std::pair<uint32_t, uint32_t> kKeypadOperators[] = {
    {'*', 0x6A}, {'+', 0x6B}, {'-', 0x6D}, {'.', 0x6E}, {',', 0x6E}, {'/', 0x6F}};

// Set-1 scan codes of the virtual keys of the main block (US layout).
constexpr std::pair<uint32_t, uint16_t> kScanCodes[] = {
    {0x1B, 0x01}, {'1', 0x02},  {'2', 0x03},  {'3', 0x04},  {'4', 0x05},  {'5', 0x06},  {'6', 0x07},
    {'7', 0x08},  {'8', 0x09},  {'9', 0x0A},  {'0', 0x0B},  {0xBD, 0x0C}, {0xBB, 0x0D}, {0x08, 0x0E},
    {0x09, 0x0F}, {'Q', 0x10},  {'W', 0x11},  {'E', 0x12},  {'R', 0x13},  {'T', 0x14},  {'Y', 0x15},
    {'U', 0x16},  {'I', 0x17},  {'O', 0x18},  {'P', 0x19},  {0xDB, 0x1A}, {0xDD, 0x1B}, {0x0D, 0x1C},
    {0x11, 0x1D}, {'A', 0x1E},  {'S', 0x1F},  {'D', 0x20},  {'F', 0x21},  {'G', 0x22},  {'H', 0x23},
    {'J', 0x24},  {'K', 0x25},  {'L', 0x26},  {0xBA, 0x27}, {0xDE, 0x28}, {0xC0, 0x29}, {0x10, 0x2A},
    {0xDC, 0x2B}, {'Z', 0x2C},  {'X', 0x2D},  {'C', 0x2E},  {'V', 0x2F},  {'B', 0x30},  {'N', 0x31},
    {'M', 0x32},  {0xBC, 0x33}, {0xBE, 0x34}, {0xBF, 0x35}, {0x6A, 0x37}, {0x12, 0x38}, {0x20, 0x39},
    {0x14, 0x3A}, {0x90, 0x45}, {0x91, 0x46}, {0x6D, 0x4A}, {0x6B, 0x4E}, {0x6E, 0x53}, {0x13, 0x45},
};

// The navigation keys: the numeric pad's plain codes, and the extended codes of the separate block.
constexpr std::pair<uint32_t, uint16_t> kNavigation[] = {
    {0x24, 0x47}, {0x26, 0x48}, {0x21, 0x49}, {0x25, 0x4B}, {0x0C, 0x4C}, {0x27, 0x4D},
    {0x23, 0x4F}, {0x28, 0x50}, {0x22, 0x51}, {0x2D, 0x52}, {0x2E, 0x53},
};

// The numeric pad's digits 0 to 9.
constexpr uint16_t kKeypadDigitScans[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};

}  // namespace

uint32_t VirtualKeyFromToolkitKey(uint32_t key, bool keypad) {
  if (keypad) {
    if (key >= '0' && key <= '9') return 0x60 + (key - '0');
    for (const auto& [ch, vk] : kKeypadOperators)
      if (ch == key) return vk;
  }
  if (key >= 'A' && key <= 'Z') return key;
  if (key >= 'a' && key <= 'z') return key - 'a' + 'A';
  if (key >= '0' && key <= '9') return key;
  if (key >= 0x01000030 && key <= 0x01000047) return 0x70 + (key - 0x01000030);  // F1 to F24
  for (const auto& [toolkit, vk] : kSpecialKeys)
    if (toolkit == key) return vk;
  for (const auto& [ch, vk] : kPunctuation)
    if (ch == key) return vk;
  return 0;
}

bool IsToolkitDeadKey(uint32_t key) { return key >= 0x01001250 && key <= 0x010012FF; }

uint16_t ScanWordFromVirtualKey(uint32_t virtualKey, bool keypad) {
  if (virtualKey >= 0x60 && virtualKey <= 0x69) return kKeypadDigitScans[virtualKey - 0x60];
  if (virtualKey == 0x6F) return uint16_t(0x35 | kExtendedKeyBit);  // the numeric pad's divide
  if (virtualKey == 0x0D && keypad) return uint16_t(0x1C | kExtendedKeyBit);
  if (virtualKey >= 0x70 && virtualKey <= 0x79) return uint16_t(0x3B + (virtualKey - 0x70));  // F1 to F10
  if (virtualKey == 0x7A) return 0x57;
  if (virtualKey == 0x7B) return 0x58;
  for (const auto& [vk, scan] : kNavigation)
    if (vk == virtualKey) return keypad ? scan : uint16_t(scan | kExtendedKeyBit);
  if (virtualKey == 0x5B) return uint16_t(0x5B | kExtendedKeyBit);
  if (virtualKey == 0x5D) return uint16_t(0x5D | kExtendedKeyBit);
  for (const auto& [vk, scan] : kScanCodes)
    if (vk == virtualKey) return scan;
  return 0;
}

uint32_t KeyMessageData(uint16_t scanWord, uint32_t repeat, bool wasDown, bool up) {
  uint32_t data = (repeat & 0xFFFFu) | (uint32_t(scanWord & 0xFF) << 16);
  if (scanWord & kExtendedKeyBit) data |= 1u << 24;
  if (wasDown) data |= 1u << 30;
  if (up) data |= 1u << 31;
  return data;
}

int32_t AltKeyCode(int32_t key) { return key >= 32 && key <= 125 ? key + 128 : -1; }

uint32_t MapCharToKeyCode(uint32_t ch) { return ch >= 33 && ch <= 125 ? uint32_t(AltKeyCode(int32_t(ch))) : ch; }

int32_t AltKeyForCode(uint32_t code) {
  if (code >= 256) return 0;
  for (int32_t key = 33; key <= 125; ++key)
    if (uint32_t(AltKeyCode(key)) == code) return key;
  return 0;
}

}  // namespace kesto
