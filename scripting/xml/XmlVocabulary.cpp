/*
 * Turns an update document's element names and attribute values into plain C++ values. The
 * attribute readers share one path: look the name up, convert the raw UTF-16 text, and write the
 * output only when there is a value, so a caller can put its default there first. The number
 * converters report no failure, so text without a number becomes 0; only a boolean can be
 * unreadable. No state is kept between calls.
 */
#include "scripting/xml/XmlVocabulary.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace kesto {

namespace {

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

bool IsXmlElement(const vlm::CElement& element, std::u16string_view name) {
  const std::u16string& own = element.Name();
  if (own.size() != name.size()) return false;
  for (size_t i = 0; i < own.size(); ++i) {
    if (LowerAscii(own[i]) != LowerAscii(name[i])) return false;
  }
  return true;
}

const std::u16string* FindXmlAttribute(const vlm::CElement& element, std::u16string_view name) {
  const auto& attributes = element.Attributes();
  const auto at = attributes.find(std::u16string(name));
  return at == attributes.end() ? nullptr : &at->second;
}

int32_t XmlInteger(std::u16string_view value) {
  size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == u'+' || value[i] == u'-')) negative = value[i++] == u'-';
  // Out-of-range values saturate, as the runtime's reader does.
  int64_t number = 0;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
    // Holding the running value at 2^32 keeps a long run of digits from overflowing the int64, yet
    // leaves it outside the int32 range for the clamp: "-9999999999" stops at 4294967296 and ends
    // as -2147483648.
    number = std::min<int64_t>(number * 10 + (value[i] - u'0'), int64_t(1) << 32);
  }
  if (negative) number = -number;
  number = std::clamp<int64_t>(number, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  return int32_t(number);
}

double XmlReal(std::u16string_view value) {
  const std::string text = Utf16ToUtf8(value);
  size_t i = 0;
  while (i < text.size() && IsBlank(char16_t(text[i]))) ++i;
  // from_chars accepts a minus but neither white space nor a plus, so both are skipped before it.
  if (i < text.size() && text[i] == '+') ++i;
  double number = 0;
  const auto result = std::from_chars(text.data() + i, text.data() + text.size(), number);
  // Text after the number is ignored, so "12.5px" gives 12.5, while a number beyond the range of
  // double sets the error code and gives 0.
  return result.ec == std::errc() ? number : 0.0;
}

std::optional<bool> XmlBoolean(std::u16string_view value) {
  // Only the value is lowered, so the words passed in must already be lower case.
  const auto is = [&](std::u16string_view word) {
    if (value.size() != word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      if (LowerAscii(value[i]) != word[i]) return false;
    }
    return true;
  };
  if (is(u"true")) return true;
  if (is(u"false")) return false;
  return std::nullopt;
}

uint32_t XmlColour(std::u16string_view value) {
  if (value.size() == 10 && (value[1] == u'x' || value[1] == u'X')) {
    // The hex digits up to the first other character, as the runtime's reader takes them.
    uint32_t number = 0;
    for (char16_t c : value.substr(2)) {
      const int digit = HexDigit(c);
      if (digit < 0) break;
      number = number * 16 + uint32_t(digit);
    }
    return number;
  }
  // Other lengths are read as integers: "0xFF" gives 0, since the digits stop at the x, and "-1"
  // wraps to 0xFFFFFFFF.
  return uint32_t(XmlInteger(value));
}

std::vector<std::string> SplitXmlParams(std::string_view value) {
  std::vector<std::string> names;
  std::string name;
  for (char c : value) {
    if (c == '\t' || c == '\n' || c == ' ' || c == ',') {
      // Skipping the empty name lets "a, b" give two names although two separators meet; the clear
      // is needed because a moved-from string has no certain content.
      if (!name.empty()) names.push_back(std::move(name));
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty()) names.push_back(std::move(name));
  return names;
}

bool ReadXmlInteger(const vlm::CElement& element, std::u16string_view name, int32_t* value) {
  const std::u16string* raw = FindXmlAttribute(element, name);
  // An attribute that is present but holds no digits still counts: the output becomes 0 and the
  // answer is true.
  if (raw) *value = XmlInteger(*raw);
  return raw != nullptr;
}

bool ReadXmlReal(const vlm::CElement& element, std::u16string_view name, double* value) {
  const std::u16string* raw = FindXmlAttribute(element, name);
  if (raw) *value = XmlReal(*raw);
  return raw != nullptr;
}

bool ReadXmlBoolean(const vlm::CElement& element, std::u16string_view name, bool* value) {
  const std::u16string* raw = FindXmlAttribute(element, name);
  // Unlike the other readers, a present but unreadable value such as "1" is treated as absent, so
  // the caller's value stands.
  const std::optional<bool> read = raw ? XmlBoolean(*raw) : std::nullopt;
  if (read) *value = *read;
  return read.has_value();
}

bool ReadXmlString(const vlm::CElement& element, std::u16string_view name, std::string* value) {
  const std::u16string* raw = FindXmlAttribute(element, name);
  if (raw) *value = Utf16ToUtf8(*raw);
  return raw != nullptr;
}

bool ReadXmlColour(const vlm::CElement& element, std::u16string_view name, uint32_t* value) {
  const std::u16string* raw = FindXmlAttribute(element, name);
  if (raw) *value = XmlColour(*raw);
  return raw != nullptr;
}

}  // namespace kesto
