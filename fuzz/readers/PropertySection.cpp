/*
 * Loads properties from the input as a .kst file; a refusal and an ArchiveException both come out
 * as false.
 */
#include "fuzz/FuzzInputs.h"
#include "fuzz/Readers.h"
#include "platform/Archive.h"
#include "scripting/PropertyManager.h"

namespace kesto::fuzz {

bool ReadPropertySection(const uint8_t* data, size_t size) {
  CPropertyManager properties;
  try {
    return properties.LoadFromFile(WriteInput(data, size, ".kst"));
  } catch (const ArchiveException&) {
    return false;
  }
}

}  // namespace kesto::fuzz
