// A macro's text run by the script engine: classes, code given as text, For Each over a collection.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::RunScriptText(data, size);
  return 0;
}
