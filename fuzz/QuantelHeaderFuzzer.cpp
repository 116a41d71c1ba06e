// A Quantel picture's header sidecar.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::ReadQuantelHeaderText(data, size);
  return 0;
}
