#pragma once
// Whole messages as one block of bytes, as scripts and plug-ins move them between programs: the
// message serialized as it is written to a message file, compressed with zlib and preceded by its
// uncompressed length (32-bit little-endian). And the kind numbers of message files by their first
// word.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

// A block's stated length above this is refused before anything is allocated for it.
constexpr uint32_t kMaxMessageDataBytes = uint32_t(256) << 20;

// The block of the bytes; empty when they do not compress (or are more than the cap).
std::vector<uint8_t> PackMessageData(const uint8_t* bytes, size_t length);
// The bytes of a block. False, with `out` left as it was, for a block shorter than its header, a
// stated length of 0 or above the cap, or a stream that is cut, damaged, followed by more bytes or
// does not give exactly the stated length.
bool UnpackMessageData(const uint8_t* block, size_t size, std::vector<uint8_t>& out);

// Writes the block to the path through a temporary file beside it, renamed over the path only once
// the length and the stream are both written; false (the path untouched) with the reason otherwise.
bool WriteMessageDataFile(const std::string& path, const std::vector<uint8_t>& block, std::string& error);

// The kind of a message file from its first word (the value the main frame's kind test gives):
// 0 scene message, 1 clock and timer settings (0x1200), 2 mixer settings (0x2700), 3 macro message
// (0x4D27), 4 template data (0xC2020000, 0xC2040000), 5 compound file (15360), 6 old settings
// (0x1234), 7 empty message (0x525), 8 board effects (0x42000000), 9 scene tree (0x29A); -1 for any
// other value, a file that cannot be opened (-1) or a short file (-2).
int32_t MessageKindOf(int32_t firstWord);

}  // namespace kesto
