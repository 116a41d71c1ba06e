/*
 * Turns a pixel function into a picture file: the image policy is installed first, then the pixels
 * are packed as RGBA rows and written with Magick++.
 */
#include "gl_resources/tests/TexturePoolSupport.h"

#include <Magick++.h>

namespace kesto::testing {

void WritePicture(const std::string& path, int width, int height, const PixelFn& pixel) {
  ASSERT_TRUE(kesto::gl::InstallImagePolicy());
  std::vector<uint8_t> bytes(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixel(x, y);
      // The lowest byte is red: 0xFF2040C0 is stored as C0, 40, 20, FF.
      for (int c = 0; c < 4; ++c) bytes[(size_t(y) * width + x) * 4 + c] = uint8_t(p >> (8 * c));
    }
  Magick::Image image(size_t(width), size_t(height), "RGBA", Magick::CharPixel, bytes.data());
  image.write(path);
}

}  // namespace kesto::testing
