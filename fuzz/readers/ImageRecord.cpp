/*
 * Deserializes an image primitive from memory; getting through without an ArchiveException counts
 * as success, even if bytes are left over.
 */
#include <vector>

#include "elements/2DObjectPrimitive.h"
#include "fuzz/Readers.h"
#include "platform/Archive.h"

namespace kesto::fuzz {

bool ReadImageRecord(const uint8_t* data, size_t size) {
  C2DObjectPrimitive image;
  MemoryStream stream(std::vector<uint8_t>(data, data + size));
  try {
    Archive ar(stream, Archive::load);
    image.Serialize(ar);
  } catch (const ArchiveException&) {
    return false;
  }
  return true;
}

}  // namespace kesto::fuzz
