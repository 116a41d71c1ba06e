// A ".efx" effect file read onto an animated text window.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::ReadEffectFile(data, size);
  return 0;
}
