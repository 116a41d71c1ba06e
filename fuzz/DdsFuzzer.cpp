// A DDS picture, as compressed images embedded in messages and DDS files are read, then decompressed.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::ReadDdsPicture(data, size);
  return 0;
}
