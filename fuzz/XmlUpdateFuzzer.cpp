// An XML scene update document: first byte odd a file, else the text itself; read into its element
// tree and its update records, then written back.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::ReadXmlUpdate(data, size);
  return 0;
}
