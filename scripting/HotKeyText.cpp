/*
 * Converts hot-key codes to text and back through one table of key names indexed by virtual-key
 * code. Parsing strips the modifier words and compares the rest with the text that the other
 * direction makes for each key, so a name changed in the table changes for both. The table is
 * filled on the first lookup unless that was done before.
 */
#include "scripting/HotKeyText.h"

#include <array>
#include <cctype>

namespace kesto {
namespace {

std::array<std::string, 256> g_names;
bool g_namesFilled = false;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool StartsIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// 96 to 105 are the keypad digits, 106 to 111 its operators.
bool IsKeypadKey(int key) { return key >= 96 && key <= 111; }

// The names a US keyboard layout gives the keys the table below leaves open. The modifier keys keep
// no name: alone they are no hot key, and "Ctrl" written without its key means none.
void FillUsLayoutNames() {
  const struct {
    int key;
    const char* name;
  } names[] = {
      {3, "Break"},       {12, "Clear"},       {19, "Pause"},      {20, "CapsLock"},    {44, "PrtSc"},  {91, "LWin"},   {92, "RWin"},
      {93, "Apps"},       {144, "NumLock"},    {145, "ScrollLock"},
      {186, ";"},         {187, "="},          {188, ","},     {189, "-"},     {190, "."},
      {191, "/"},         {192, "`"},          {219, "["},     {220, "\\"},    {221, "]"},
      {222, "'"},
  };
  for (const auto& entry : names) g_names[size_t(entry.key)] = entry.name;
}

}  // namespace

void InitHotKeyNames() {
  for (std::string& name : g_names) name.clear();
  g_names[8] = "BkSp";
  g_names[9] = "Tab";
  g_names[13] = "Enter";
  g_names[27] = "Esc";
  const char* const moves[] = {"Space", "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right", "Down"};
  // The names go to the codes 32 to 40 in order; "Left" is entry 5 and so key 37.
  for (int i = 0; i < 9; ++i) g_names[size_t(32 + i)] = moves[i];
  g_names[45] = "Ins";
  g_names[46] = "Del";
  for (int key = '0'; key <= '9'; ++key) g_names[size_t(key)] = std::string(1, char(key));
  for (int key = 'A'; key <= 'Z'; ++key) g_names[size_t(key)] = std::string(1, char(key));
  // The keypad digits get the same bare names as the digit row. The "Num" that HotKeyToText puts
  // in front tells them apart: key 49 reads "1", key 97 "Num1".
  for (int key = 96; key <= 105; ++key) g_names[size_t(key)] = std::string(1, char('0' + key - 96));
  const char keypadOperators[] = {'*', '+', ',', '-', '.', '/'};
  for (int key = 106; key <= 111; ++key) g_names[size_t(key)] = std::string(1, keypadOperators[key - 106]);
  // Key 112 becomes F1, key 116 is 116 - 111 = F5, and 135 is F24.
  for (int key = 112; key <= 135; ++key) g_names[size_t(key)] = "F" + std::to_string(key - 111);
  FillUsLayoutNames();
  g_namesFilled = true;
}

const std::string& HotKeyName(int virtualKey) {
  if (!g_namesFilled) InitHotKeyNames();
  // The mask keeps the index within the table and lets a code with flags be passed: 0x20074 looks
  // up 0x74, which is 116, "F5".
  return g_names[size_t(virtualKey & 0xFF)];
}

// The modifiers come out in a fixed order, whatever order they were typed in: 0x30074 gives
// "Ctrl+Shift+F5".
std::string HotKeyToText(uint32_t code, bool withExtended) {
  const int key = int(code & 0xFF);
  const std::string& name = HotKeyName(key);
  if (name.empty()) return {};
  std::string text;
  if (code & kHotKeyCtrl) text += "Ctrl+";
  if (code & kHotKeyShift) text += "Shift+";
  if (code & kHotKeyAlt) text += "Alt+";
  if (IsKeypadKey(key) || (withExtended && (code & kHotKeyExtended))) text += "Num";
  return text + name;
}

// White space is dropped wherever it stands and no more than 254 characters are read. "ctrl +
// shift + f5" becomes "ctrl+shift+f5", loses its two modifiers and matches key 116, giving
// 0x30074.
uint32_t TextToHotKey(std::string_view text) {
  std::string rest;
  for (size_t i = 0; i < text.size() && i < 254; ++i) {
    const char c = text[i];
    if (c != '\t' && c != '\r' && c != '\n' && c != ' ') rest += c;
  }
  if (rest.empty()) return 0;
  uint32_t modifiers = 0;
  std::string_view remainder = rest;
  // Passes repeat until one strips nothing, so the modifiers may come in any order. For
  // "Alt+Ctrl+X" the first pass takes "Alt+" and the second "Ctrl+".
  for (bool stripped = true; stripped;) {
    stripped = false;
    const struct {
      const char* word;
      uint32_t flag;
    } words[] = {{"Ctrl+", kHotKeyCtrl}, {"Shift+", kHotKeyShift}, {"Alt+", kHotKeyAlt}};
    for (const auto& word : words) {
      if (!StartsIgnoringCase(remainder, word.word)) continue;
      modifiers |= word.flag;
      remainder.remove_prefix(std::string_view(word.word).size());
      stripped = true;
    }
  }
  if (remainder.empty()) return 0;
  for (int key = 8; key <= 255; ++key) {
    // The code tried here has no flags, so "Num" stands before keypad keys alone: "Num5" matches
    // key 101. A key without a name gives an empty text, which cannot equal the remainder.
    if (!EqualsIgnoringCase(HotKeyToText(uint32_t(key), true), remainder)) continue;
    // The keys that sit on the extended part of the keyboard keep that flag.
    const bool extended = (key >= 33 && key <= 40) || key == 45 || key == 46 || key == 111;
    // "Del" is key 46, so it gives 0x8002E even when the text names no modifier.
    return (extended ? modifiers | kHotKeyExtended : modifiers) | uint32_t(key);
  }
  return 0;
}

}  // namespace kesto
