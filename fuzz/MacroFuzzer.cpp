// A macro document: a plain ".kmx" file or a macro message.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::ReadMacroFile(data, size);
  return 0;
}
