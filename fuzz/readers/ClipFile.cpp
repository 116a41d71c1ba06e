/*
 * Loads the input as a .ccf clip and counts an archive exception as a refusal.
 */
#include "fuzz/FuzzInputs.h"
#include "fuzz/Readers.h"
#include "media/ClipData.h"
#include "media/ClipFileView.h"
#include "platform/Archive.h"

namespace kesto::fuzz {

bool ReadClipFile(const uint8_t* data, size_t size) {
  CClipData clip;
  try {
    // The qualifier reaches the outer loader, whose name this function hides.
    kesto::ReadClipFile(WriteInput(data, size, ".ccf"), clip);
  } catch (const ArchiveException&) {
    return false;
  }
  return true;
}

}  // namespace kesto::fuzz
