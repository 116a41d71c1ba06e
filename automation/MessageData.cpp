/*
 * Converts a message's bytes to and from one block, a four-byte length followed by a zlib stream,
 * saves such a block to a file, and sorts files into kinds by their first word. Unpacking accepts
 * only what packing lays out: the length must match and the stream must fill the rest of the
 * block.
 */
#include "automation/MessageData.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "platform/SafeSave.h"

namespace kesto {

std::vector<uint8_t> PackMessageData(const uint8_t* bytes, size_t length) {
  if (length > kMaxMessageDataBytes || (length > 0 && bytes == nullptr)) return {};
  // Room for the stream: L x 1.15 + 12 bytes, never less than zlib's own bound.
  const auto room = std::max<uLongf>(uLongf(std::ceil(double(length) * 1.15)) + 12, compressBound(uLong(length)));
  std::vector<uint8_t> block(4 + room);
  uLongf written = room;
  if (compress2(block.data() + 4, &written, bytes, uLong(length), Z_DEFAULT_COMPRESSION) != Z_OK) return {};
  const auto stated = uint32_t(length);
  // Shifting fixes the byte order on any machine: length 0x00012345 is stored as 45 23 01 00.
  for (int i = 0; i < 4; ++i) block[size_t(i)] = uint8_t(stated >> (8 * i));
  // Cuts the unused room, since UnpackMessageData refuses a block with bytes left after the
  // stream.
  block.resize(4 + written);
  return block;
}

bool UnpackMessageData(const uint8_t* block, size_t size, std::vector<uint8_t>& out) {
  if (block == nullptr || size <= 4) return false;
  uint32_t stated = 0;
  for (int i = 0; i < 4; ++i) stated |= uint32_t(block[i]) << (8 * i);
  if (stated == 0 || stated > kMaxMessageDataBytes) return false;
  std::vector<uint8_t> bytes(stated);
  // Goes in as the room available and comes back as the bytes written; consumed works likewise for
  // the input.
  uLongf produced = stated;
  uLong consumed = uLong(size - 4);
  if (uncompress2(bytes.data(), &produced, block + 4, &consumed) != Z_OK) return false;
  // Exactly the stated length, from exactly the bytes given.
  if (produced != stated || consumed != uLong(size - 4)) return false;
  out.swap(bytes);
  return true;
}

bool WriteMessageDataFile(const std::string& path, const std::vector<uint8_t>& block, std::string& error) {
  if (block.size() < 4) {
    error = "no message data";
    return false;
  }
  return WriteFileSafely(path, std::string(block.begin(), block.end()), error);
}

int32_t MessageKindOf(int32_t firstWord) {
  // Unsigned, so that a negative word such as 0xC2020000 can match its label.
  switch (uint32_t(firstWord)) {
    case 0: return 0;
    case 0x1200: return 1;
    case 0x2700: return 2;
    case 0x4D27: return 3;
    case 0xC2020000u:
    case 0xC2040000u: return 4;
    case 15360: return 5;
    case 0x1234: return 6;
    case 0x525: return 7;
    case 0x42000000u: return 8;
    case 0x29A: return 9;
    default: return -1;
  }
}

}  // namespace kesto
