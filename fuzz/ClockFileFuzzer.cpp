// A clock and timer file recalled into the canvas scene.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::ReadClockFile(data, size);
  return 0;
}
