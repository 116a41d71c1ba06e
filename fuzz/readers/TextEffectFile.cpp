#include "fuzz/FuzzInputs.h"
#include "fuzz/Readers.h"
#include "text2d/AdvncdTextFX.h"

namespace kesto::fuzz {

bool ReadTextEffectFile(const uint8_t* data, size_t size) {
  TextEffectRecord in, out;
  CAdvncdTextFX effects(&in, &out);
  const bool read = effects.SerializeFile(WriteInput(data, size, ".tfx"), true);
  TextEffectFile::ForgetFolder();
  if (!read) return false;
  // What the dialog and the text window ask of a recalled pair.
  int32_t width = 0, height = 0;
  effects.GetBlurSize(width, height);
  effects.HasRowScope();
  effects.HasTemplateScope();
  return true;
}

}  // namespace kesto::fuzz
