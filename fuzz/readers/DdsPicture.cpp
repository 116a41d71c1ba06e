/*
 * Loads a DDS texture from memory and decompresses it; true needs both steps, and a failed load
 * skips the second.
 */
#include <vector>

#include "elements/DDSTexture.h"
#include "fuzz/Readers.h"
#include "platform/Archive.h"

namespace kesto::fuzz {

bool ReadDdsPicture(const uint8_t* data, size_t size) {
  MemoryStream stream(std::vector<uint8_t>(data, data + size));
  CDDSTexture texture;
  try {
    return texture.Load(stream) && texture.Decompress();
  } catch (const ArchiveException&) {
    return false;
  }
}

}  // namespace kesto::fuzz
