// A message file read by path through the document's open path: the document record, the scene record,
// its nodes, elements, animations and embedded images.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::ReadMessageFile(data, size);
  return 0;
}
