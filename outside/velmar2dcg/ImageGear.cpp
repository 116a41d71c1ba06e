/*
 * Copies the last error text that CDib recorded into the caller's buffer, cut to fit and
 * zero-terminated; code and path are ignored.
 */
#include "outside/velmar2dcg/ImageGear.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "outside/velmar2dcg/Dib.h"

int ImageGearError(int /*code*/, const char* /*path*/, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const std::string& text = CDib::M_sLastImageMagickErr;
  const int n = std::min(int(text.size()), size - 1);
  std::memcpy(buffer, text.data(), size_t(n));
  buffer[n] = '\0';
  return n;
}
