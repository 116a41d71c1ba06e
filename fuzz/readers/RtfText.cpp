#include <string>

#include "fuzz/Readers.h"
#include "text2d/Window2D.h"

namespace kesto::fuzz {

bool ReadRtfText(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // the reader stops at a NUL
  CWindow2D window;
  return SUCCEEDED(window.ReadRtf(text.c_str()));
}

}  // namespace kesto::fuzz
