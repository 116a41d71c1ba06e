// A template data message, read and edited in place by the Zeltrin commands.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::ReadTemplateData(data, size);
  return 0;
}
