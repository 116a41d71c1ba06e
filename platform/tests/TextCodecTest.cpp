/*
 * Checks conversion between UTF-16 and UTF-8 both ways and from Windows-1252 to UTF-16, including
 * the replacement of malformed input.
 */
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

TEST(TextCodec, Utf16AndUtf8RoundTripAndBadInputBecomesReplacement) {
  struct Case {
    std::u16string utf16;
    std::string utf8;
  };
  const Case cases[] = {
      {u"", ""},
      {u"Kesto", "Kesto"},
      {u"\u00E9\u05D0\u20AC", "\xC3\xA9\xD7\x90\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},  // a surrogate pair
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.utf8, Utf16ToUtf8(c.utf16));
    EXPECT_EQ(c.utf16, Utf8ToUtf16(c.utf8));
  }
  // The literal is split because the hex escape would otherwise take the letter b as another
  // digit.
  EXPECT_EQ("a\xEF\xBF\xBD" "b", Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}));  // lone surrogate
  EXPECT_EQ(u"\uFFFDz", Utf8ToUtf16("\xFFz"));
  EXPECT_EQ(u"\uFFFD\uFFFD", Utf8ToUtf16("\xE2\x82"));  // cut short: each byte replaced
}

TEST(TextCodec, Windows1252HighBytes) {
  // Byte 0x81 has no character in Windows-1252 and passes through as U+0081.
  EXPECT_EQ(u"\u20AC\u0081\u0178\u00E9", Cp1252ToUtf16("\x80\x81\x9F\xE9"));
}

}  // namespace
}  // namespace kesto
