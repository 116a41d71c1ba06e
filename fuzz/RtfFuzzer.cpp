// RTF text into a text window, as automation and templates hand it over.
#include <string>

#include "text2d/Window2D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesto;
  const std::string text(reinterpret_cast<const char*>(data), size);  // the reader stops at a NUL
  CWindow2D window;
  window.ReadRtf(text.c_str());
  return 0;
}
