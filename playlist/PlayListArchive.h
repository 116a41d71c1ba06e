#pragma once
// Text lines in a playlist archive: the characters of a string and a line feed. A reader takes the
// characters up to the line feed; a carriage return also ends the line and the byte after it goes with
// it. A line longer than the bound is the archive's bad-format error, and a line that cannot be read
// to its end the bad-schema error.

#include <cstddef>
#include <string>

namespace kesto {

class Archive;

constexpr size_t kPlayListTextLineLimit = 4096;

void WritePlayListTextLine(Archive& ar, const std::string& text);
// False at the end of the stream before any character.
bool ReadPlayListTextLine(Archive& ar, std::string* text, size_t limit = kPlayListTextLineLimit);
// Reads a line that must be there (bad schema otherwise).
std::string RequirePlayListTextLine(Archive& ar, size_t limit = kPlayListTextLineLimit);

}  // namespace kesto
