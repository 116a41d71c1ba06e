// Hot-key codes and their texts, both ways.

#include "scripting/HotKeyText.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

// Modifier words come out as Ctrl, Shift, Alt, however the flags were combined. An extended key
// gets its "Num" name only when withExtended is true.
TEST(HotKeyTextTest, CodesGiveTheirTexts) {
  InitHotKeyNames();
  const struct {
    uint32_t code;
    bool withExtended;
    const char* text;
  } cases[] = {
      {kHotKeyCtrl | kHotKeyShift | 116, false, "Ctrl+Shift+F5"},
      {kHotKeyAlt | kHotKeyShift | kHotKeyCtrl | 'A', false, "Ctrl+Shift+Alt+A"},
      {kHotKeyCtrl | 101, false, "Ctrl+Num5"},
      {107, false, "Num+"},
      {kHotKeyExtended | 33, true, "NumPgUp"},
      {kHotKeyExtended | 33, false, "PgUp"},
      {8, false, "BkSp"},
      {135, false, "F24"},
      {kHotKeyCtrl | 186, false, "Ctrl+;"},
      {kHotKeyCtrl | 7, false, ""},  // no name: no modifier words either
  };
  for (const auto& c : cases) EXPECT_EQ(HotKeyToText(c.code, c.withExtended), c.text) << c.text;
}

// Reading accepts modifiers in any order or case, repeated ones, and blanks around the parts. A
// text without a known key gives 0, and so does "NumPgUp", although HotKeyToText can produce it.
TEST(HotKeyTextTest, TextsGiveTheirCodes) {
  const struct {
    const char* text;
    uint32_t code;
  } cases[] = {
      {"Ctrl+Shift+F5", kHotKeyCtrl | kHotKeyShift | 116},
      {"Shift+Ctrl+A", kHotKeyCtrl | kHotKeyShift | 'A'},
      {"alt+ALT+x", kHotKeyAlt | 'X'},
      {"Ctrl+Num5", kHotKeyCtrl | 101},
      {"ctrl+num5", kHotKeyCtrl | 101},
      {"Num/", kHotKeyExtended | 111},
      {"PgUp", kHotKeyExtended | 33},
      {"Del", kHotKeyExtended | 46},
      {" Ctrl + F5 \r\n", kHotKeyCtrl | 116},
      {"Enter", 13},
      {"NumPgUp", 0},
      {"Ctrl+Shift+", 0},
      {"Ctrl+Banana", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToHotKey(c.text), c.code) << c.text;
  // What the shot box writes back for a text in another order.
  EXPECT_EQ(HotKeyToText(TextToHotKey("Shift+Ctrl+A"), false), "Ctrl+Shift+A");
}

TEST(HotKeyTextTest, EveryNamedKeyComesBackFromItsText) {
  for (uint32_t key = 8; key < 256; ++key) {
    const std::string text = HotKeyToText(kHotKeyCtrl | key, false);
    // Codes without a name give an empty text and have nothing to read back.
    if (text.empty()) continue;
    // A text such as "PgUp" reads back with the extended flag, which the code built here did not
    // have. The mask leaves that flag out of the comparison and keeps the key and Ctrl.
    EXPECT_EQ(TextToHotKey(text) & 0x7FFFF, kHotKeyCtrl | key) << text;
  }
}

}  // namespace
}  // namespace kesto
