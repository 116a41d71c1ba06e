// RTF text into a text window, as automation and templates hand it over.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::ReadRtfText(data, size);
  return 0;
}
