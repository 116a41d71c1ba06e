// The property section of a message file.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::ReadPropertySection(data, size);
  return 0;
}
