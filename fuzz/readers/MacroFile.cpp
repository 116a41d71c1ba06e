/*
 * Reads a script document from all but the first byte, which picks the extension: odd gives .kmx,
 * even .kst.
 */
#include <string>

#include "fuzz/FuzzInputs.h"
#include "fuzz/Readers.h"
#include "scripting/ScriptEditorDoc.h"

namespace kesto::fuzz {

bool ReadMacroFile(const uint8_t* data, size_t size) {
  if (size == 0) return false;
  const std::string path = WriteInput(data + 1, size - 1, (data[0] & 1) != 0 ? ".kmx" : ".kst");
  CScriptEditorDoc document;
  std::string error;
  return document.Read(path, error) == 0;
}

}  // namespace kesto::fuzz
