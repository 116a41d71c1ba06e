#include <memory>
#include <string>

#include "elements/3DObjectPrimitive.h"
#include "fuzz/FuzzInputs.h"
#include "fuzz/Readers.h"

namespace kesto::fuzz {

bool ReadModelFile(const uint8_t* data, size_t size) {
  if (size == 0) return false;
  static const char* const kExtensions[] = {".obj", ".3ds", ".3do"};
  const char* extension = kExtensions[data[0] % 3];
  // The OBJ reader looks for the material library beside the model: the input is the model alone.
  std::unique_ptr<CPrimitive> model(Create3DObjectPrimitive(WriteInput(data + 1, size - 1, extension), true, false));
  return model != nullptr;
}

}  // namespace kesto::fuzz
