// A playlist file opened as a document.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::ReadPlayList(data, size);
  return 0;
}
