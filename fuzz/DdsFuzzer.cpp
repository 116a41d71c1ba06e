// A DDS picture, as compressed images embedded in messages and DDS files are read, then decompressed.
#include <vector>

#include "elements/DDSTexture.h"
#include "platform/Archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesto;
  MemoryStream stream(std::vector<uint8_t>(data, data + size));
  try {
    CDDSTexture texture;
    if (texture.Load(stream)) texture.Decompress();
  } catch (const std::exception&) {
  }
  return 0;
}
