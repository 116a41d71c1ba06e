/*
 * Looks up key names and scan codes in constant tables, with no state and no required order of
 * calls. GetKeyNameText takes a scan-code word, such as ScanWordFromEvdev returns, and tries the
 * extended names before the main block. ScanCodeFromVirtualKey searches the main names backwards
 * for letters, digits and F1 to F12, so a changed spelling in that table can also change the scan
 * code it finds.
 */
#include "platform/KeyNames.h"

#include <array>
#include <utility>

namespace kesto {
namespace {

// Names of the main block by set-1 scan code (index), as GetKeyNameText gives them.
constexpr std::array<const char*, 0x59> kMainNames = {
    "", "Esc", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "Backspace", "Tab",
    "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "Enter", "Ctrl", "A", "S",
    "D", "F", "G", "H", "J", "K", "L", ";", "'", "`", "Shift", "\\", "Z", "X", "C", "V",
    "B", "N", "M", ",", ".", "/", "Right Shift", "Num *", "Alt", "Space", "Caps Lock", "F1", "F2", "F3",
    "F4", "F5", "F6", "F7", "F8", "F9", "F10", "Pause", "Scroll Lock", "Num 7", "Num 8", "Num 9", "Num -", "Num 4", "Num 5", "Num 6",
    "Num +", "Num 1", "Num 2", "Num 3", "Num 0", "Num Del", "Sys Req", "", "\\", "F11", "F12"};

constexpr std::pair<uint8_t, const char*> kExtendedNames[] = {
    {0x1C, "Num Enter"}, {0x1D, "Right Ctrl"}, {0x35, "Num /"}, {0x37, "Prnt Scrn"}, {0x38, "Right Alt"},
    {0x45, "Num Lock"},  {0x46, "Break"},      {0x47, "Home"},  {0x48, "Up"},        {0x49, "Page Up"},
    {0x4B, "Left"},      {0x4D, "Right"},      {0x4F, "End"},   {0x50, "Down"},      {0x51, "Page Down"},
    {0x52, "Insert"},    {0x53, "Delete"},     {0x5B, "Left Windows"}, {0x5C, "Right Windows"},
    {0x5D, "Application"}};

// Linux key codes above the set-1 block and the extended scan codes they stand for.
constexpr std::pair<int, uint8_t> kEvdevExtended[] = {
    {96, 0x1C},  {97, 0x1D},  {98, 0x35},  {99, 0x37},  {100, 0x38}, {102, 0x47}, {103, 0x48},
    {104, 0x49}, {105, 0x4B}, {106, 0x4D}, {107, 0x4F}, {108, 0x50}, {109, 0x51}, {110, 0x52},
    {111, 0x53}, {119, 0x45}, {125, 0x5B}, {126, 0x5C}, {127, 0x5D}};

}  // namespace

std::string GetKeyNameText(uint16_t scanWord) {
  const uint8_t code = uint8_t(scanWord & 0xFF);
  if (scanWord & kExtendedKeyBit) {
    for (const auto& [scan, name] : kExtendedNames)
      if (scan == code) return name;
  }
  // An extended code that is not in the list above ends up here too: 0x11E has no entry there and
  // gives "A".
  return code < kMainNames.size() ? kMainNames[code] : "";
}

uint16_t ScanWordFromEvdev(int code) {
  // Must stay ahead of the table, where 119 would give 0x145, named "Num Lock", while 0x45 is
  // named "Pause".
  if (code == 119) return 0x45;  // Pause: the plain code, as the keyboard hook sees it
  for (const auto& [evdev, scan] : kEvdevExtended)
    if (evdev == code) return uint16_t(scan | kExtendedKeyBit);
  // In this range the evdev code is already the set-1 code: 30 is 0x1E, the "A" key.
  if (code >= 1 && code <= 0x58) return uint16_t(code);
  return 0;
}

uint16_t ScanCodeFromVirtualKey(int virtualKey) {
  // Letters and digits carry their character as virtual key; F1 to F12 are 0x70 to 0x7B.
  std::string name;
  if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z')) name = char(virtualKey);
  if (virtualKey >= 0x70 && virtualKey <= 0x7B) name = "F" + std::to_string(virtualKey - 0x6F);
  if (!name.empty()) {
    // Starts at 1 because index 0 stands for no key. Virtual key 0x74 gives 0x74 - 0x6F = 5, so
    // "F5", found at index 0x3F.
    for (size_t code = 1; code < kMainNames.size(); ++code)
      if (name == kMainNames[code]) return uint16_t(code);
    return 0;
  }
  // The navigation keys get the codes they share with the numeric pad: 0x2E gives 0x53, which is
  // named "Num Del" until the caller adds the extended bit and gets "Delete".
  constexpr std::pair<int, uint8_t> kOthers[] = {
      {0x08, 0x0E}, {0x09, 0x0F}, {0x0D, 0x1C}, {0x10, 0x2A}, {0x11, 0x1D}, {0x12, 0x38}, {0x13, 0x45},
      {0x14, 0x3A}, {0x1B, 0x01}, {0x20, 0x39}, {0x21, 0x49}, {0x22, 0x51}, {0x23, 0x4F}, {0x24, 0x47},
      {0x25, 0x4B}, {0x26, 0x48}, {0x27, 0x4D}, {0x28, 0x50}, {0x2D, 0x52}, {0x2E, 0x53}, {0x90, 0x45},
      {0x91, 0x46}};
  for (const auto& [key, scan] : kOthers)
    if (key == virtualKey) return scan;
  return 0;
}

}  // namespace kesto
