// The characters on the keys of another keyboard layout, from its xkb keymap.
#include <gtest/gtest.h>

#include "platform/KeyboardLayout.h"

namespace kesto {
namespace {

TEST(KeyboardLayout, TheKeysOfAAndAGiveTheLayoutsCharacters) {
  struct Case {
    const char* layout;
    int32_t character, expected;
  } cases[] = {
      {"ru", 'A', 0x0424},  // Ф
      {"ru", 'a', 0x0444},  // ф
      {"de", 'y', 'z'},
      {"de", 'Z', 'Y'},
      {"fr", 'q', 'a'},
      {"us", 'A', 'A'},
      {"ru", 0x0424, -1},         // no US key gives it
      {"no-such-layout", 'A', -1},
      {"ru", 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CharacterOnKey(c.layout, c.character), c.expected) << c.layout << " " << c.character;
}

TEST(KeyboardLayout, LanguagesNameTheirLayouts) {
  EXPECT_EQ(LayoutForLanguage("ru"), "ru");
  EXPECT_EQ(LayoutForLanguage("en"), "us");
  EXPECT_EQ(LayoutForLanguage(""), "us");
  EXPECT_EQ(LayoutForLanguage("ja"), "jp");
}

}  // namespace
}  // namespace kesto
