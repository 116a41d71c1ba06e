// The 2D image element's record with its embedded pixels, compressed pictures and alpha frame.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::ReadImageRecord(data, size);
  return 0;
}
