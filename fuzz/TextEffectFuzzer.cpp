// A ".tfx" text effect file.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::ReadTextEffectFile(data, size);
  return 0;
}
