#pragma once
// Conversions between the text encodings stored records use: UTF-16 (Unicode strings of message
// files), UTF-8 (our strings) and Windows-1252 (the byte strings older machines wrote).

#include <string>
#include <string_view>

namespace kesto {

// A lone surrogate becomes U+FFFD rather than ill-formed bytes.
std::string Utf16ToUtf8(std::u16string_view units);
// An ill-formed sequence becomes U+FFFD, one per byte that cannot start a character.
std::u16string Utf8ToUtf16(std::string_view bytes);
// The five bytes Windows-1252 leaves unassigned map to the C1 code points, as Windows does.
std::u16string Cp1252ToUtf16(std::string_view bytes);
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace kesto
