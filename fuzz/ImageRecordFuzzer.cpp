// The 2D image element's record with its embedded pixels, compressed pictures and alpha frame.
#include <vector>

#include "elements/2DObjectPrimitive.h"
#include "platform/Archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesto;
  C2DObjectPrimitive image;
  MemoryStream stream(std::vector<uint8_t>(data, data + size));
  try {
    Archive ar(stream, Archive::load);
    image.Serialize(ar);
  } catch (const std::exception&) {
  }
  return 0;
}
