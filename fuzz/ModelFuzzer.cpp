// A 3D model file: OBJ, 3D Studio or the element's own record.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::ReadModelFile(data, size);
  return 0;
}
