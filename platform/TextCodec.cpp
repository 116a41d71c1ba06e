/*
 * Converts text between UTF-16, UTF-8 and Windows-1252; no state is kept, and each conversion
 * returns a new string. UTF-16 input is joined into code points that AppendUtf8 encodes, while
 * UTF-8 input is decoded in place and split into surrogate pairs where needed. No function here
 * reports an error to its caller.
 */
#include "platform/TextCodec.h"

namespace kesto {

namespace {

// Windows-1252 0x80..0x9F; the five unassigned bytes map to the C1 code points, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::u16string Cp1252ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    // Where plain char is signed, a byte such as 0x80 would be negative and miss the table.
    const auto b = static_cast<unsigned char>(c);
    // Outside 0x80 to 0x9F a byte equals its code point: 0x80 reads entry 0 and gives 0x20AC,
    // while 0xE9 stays 0x00E9.
    out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // 0x20AC takes this branch and becomes 0xE2, 0x82, 0xAC.
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// A lone surrogate cannot be said in UTF-8; it becomes U+FFFD rather than ill-formed bytes.
std::string Utf16ToUtf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      // Each half carries ten bits above 0x10000: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    uint32_t c = uint8_t(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A sequence cut short by the end of the text is refused here, before the loop below reads its
    // continuation bytes.
    if (extra < 0 || i + size_t(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    // Keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three continuation bytes.
    if (extra > 0) c &= (0x3F >> extra);
    bool bad = false;
    for (int k = 1; k <= extra; ++k) {
      uint8_t b = uint8_t(s[i + size_t(k)]);
      if ((b >> 6) != 2) bad = true;
      c = (c << 6) | (b & 0x3F);
    }
    i += size_t(extra) + 1;
    if (bad) {
      out.push_back(u'\uFFFD');
    } else if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return out;
}

}  // namespace kesto
