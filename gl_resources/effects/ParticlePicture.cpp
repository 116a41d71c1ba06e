#include "gl_resources/effects/ParticlePicture.h"

#include <algorithm>
#include <cmath>

namespace kesto::gl {

namespace {

constexpr size_t kHeaderSize = 18;

// The sparkle's brightness (0-1) at a pixel: a small bright core, a soft halo, long horizontal and
// vertical rays and shorter diagonal ones, all thinning towards their tips.
double Sparkle(int x, int y) {
  const double cx = (kParticlePictureWidth - 1) / 2.0, cy = (kParticlePictureHeight - 1) / 2.0;
  const double px = x - cx, py = y - cy;
  const double u = px / cx, v = py / cy;  // -1 to 1 across the picture
  const double r = std::hypot(u, v);
  const double core = std::exp(-(r / 0.07) * (r / 0.07));
  const double halo = 0.45 * std::exp(-(r / 0.28) * (r / 0.28));
  auto ray = [](double along, double across, double length, double width) {
    const double t = std::fabs(along) / length;
    if (t >= 1.0) return 0.0;
    const double w = width * (1.0 - t) + 0.6;  // pixels either side, narrowing to the tip
    return (1.0 - t) * (1.0 - t) * std::exp(-(across / w) * (across / w));
  };
  const double diagonalAlong = (px + py) / std::sqrt(2.0), diagonalAcross = (px - py) / std::sqrt(2.0);
  const double rays = ray(px, py, cx, 5.0) + ray(py, px, cy, 5.0) + 0.55 * ray(diagonalAlong, diagonalAcross, 0.55 * cy, 3.0) +
                      0.55 * ray(diagonalAcross, diagonalAlong, 0.55 * cy, 3.0);
  return std::clamp(core + halo + rays, 0.0, 1.0);
}

std::vector<uint8_t> MakePicture() {
  const int w = kParticlePictureWidth, h = kParticlePictureHeight;
  std::vector<uint8_t> file(kHeaderSize + size_t(w) * size_t(h) * 4, 0);
  file[2] = 2;  // uncompressed true colour
  file[12] = uint8_t(w & 0xFF);
  file[13] = uint8_t(w >> 8);
  file[14] = uint8_t(h & 0xFF);
  file[15] = uint8_t(h >> 8);
  file[16] = 32;
  file[17] = 8;  // eight alpha bits, rows from the bottom up
  for (int row = 0; row < h; ++row) {
    const int y = h - 1 - row;
    for (int x = 0; x < w; ++x) {
      const double s = Sparkle(x, y);
      uint8_t* p = &file[kHeaderSize + (size_t(row) * size_t(w) + size_t(x)) * 4];
      // White at the middle, a faint blue-white towards the ends of the rays; the shape is in the alpha.
      const uint8_t tint = uint8_t(std::lround(215.0 + 40.0 * s));
      p[0] = 255;
      p[1] = tint;
      p[2] = tint;
      p[3] = uint8_t(std::lround(255.0 * s));
    }
  }
  return file;
}

}  // namespace

const std::vector<uint8_t>& ParticleResourcePicture() {
  static const std::vector<uint8_t> picture = MakePicture();
  return picture;
}

bool ReadTarga32(const uint8_t* bytes, size_t size, int* width, int* height, std::vector<uint8_t>* bgra) {
  if (!bytes || size < kHeaderSize || !width || !height || !bgra) return false;
  const size_t idLength = bytes[0];
  const uint8_t colourMapType = bytes[1], imageType = bytes[2];
  const int w = bytes[12] | (bytes[13] << 8), h = bytes[14] | (bytes[15] << 8);
  const uint8_t depth = bytes[16], descriptor = bytes[17];
  if (colourMapType != 0 || imageType != 2 || depth != 32 || w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
  const size_t rowBytes = size_t(w) * 4;
  const size_t start = kHeaderSize + idLength;
  if (size < start || (size - start) / rowBytes < size_t(h)) return false;
  const bool topDown = (descriptor & 0x20) != 0, rightToLeft = (descriptor & 0x10) != 0;
  bgra->assign(rowBytes * size_t(h), 0);
  for (int row = 0; row < h; ++row) {
    const uint8_t* source = bytes + start + size_t(row) * rowBytes;
    uint8_t* target = bgra->data() + size_t(topDown ? row : h - 1 - row) * rowBytes;
    if (!rightToLeft) {
      std::copy(source, source + rowBytes, target);
    } else {
      for (int x = 0; x < w; ++x) std::copy_n(source + size_t(x) * 4, 4, target + size_t(w - 1 - x) * 4);
    }
  }
  *width = w;
  *height = h;
  return true;
}

}  // namespace kesto::gl
