// Zeltrin command lines as a serial line or telnet connection delivers them.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::ReadZeltrinLines(data, size);
  return 0;
}
