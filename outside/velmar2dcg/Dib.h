#pragma once
// CDib: a picture in plain memory, 8 bits per channel, rows top-down, each pixel R, G, B, A. Pictures
// come from pixel buffers, from files (read with Magick++), or from a colour ramp.

#include <cstdint>
#include <string>
#include <vector>

#include "outside/velmar2dcg/Effpar.h"
#include "platform/WinTypes.h"

namespace Magick {
class Image;
}

class CPixelFrame;

class CDib {
public:
  // Flags of CreateDibFromPixels.
  enum PixelFlags { pfBottomUp = 1, pfRgb = 2 };
  // Format codes of CreateDibFromMagick.
  enum MagickFormat { mfRgba = 2, mfRgbaFlipped = 6, mfRgbaOpaque = 7 };
  static constexpr int kMaxSide = 16384;

  CDib() = default;

  // A blank picture (transparent black).
  bool Create(int width, int height);
  // From a pixel buffer of 8, 24 or 32 bits per pixel; 24 and 32 are B, G, R(, A) as Windows keeps them,
  // or R, G, B(, A) with pfRgb. The device context is not used here.
  bool CreateDibFromPixels(int width, int height, const void* pixels, int bitsPerPixel, void* dc, int flags);
  // Reads a picture file; a width and height above 0 scale it to that size. False with
  // M_sLastImageMagickErr set when the file cannot be read.
  bool CreateDibFromFile(const std::string& path, int width, int height, void* dc, int flags, bool keepAlpha);
  bool CreateDibFromMagick(const Magick::Image& image, int width, int height, void* dc, int format);
  // A colour ramp of that size drawn from twelve anchors in the given drawing case.
  bool CreateDibFromAnchor(int width, int height, const AnchorInformation& anchors, int drawingCase);
  // Scales this picture to a new size (bilinear).
  bool StretchDib(int width, int height);
  void Destroy();

  // The size of a picture file without keeping its pixels (read into `image` when Magick++ can). The
  // fallback size is returned for a file that cannot be read, with M_sLastImageMagickErr set.
  static SIZE DibSize(const std::string& path, SIZE fallback, Magick::Image* image = nullptr);
  // True for a file that holds more than one layer or frame.
  static bool MultipleLayerFile(const std::string& path);

  // R and B swapped in place (Qt's ARGB32 in memory is B, G, R, A).
  void SwapPixelStorageForQT();

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  bool IsValid() const { return m_width > 0 && m_height > 0; }
  const uint8_t* Pixels() const { return m_pixels.data(); }
  uint8_t* Pixels() { return m_pixels.data(); }
  uint32_t PixelAt(int x, int y) const;  // 0xAABBGGRR
  CPixelFrame* GetPixelFrame() const { return m_pFrame; }
  void SetPixelFrame(CPixelFrame* frame) { m_pFrame = frame; }

  static bool m_bNoPreMult;     // keep colours straight, not multiplied by alpha
  static bool m_bMergeLayers;   // flatten layered files into one picture
  static std::string M_sLastImageMagickErr;

private:
  int m_width = 0;
  int m_height = 0;
  std::vector<uint8_t> m_pixels;
  CPixelFrame* m_pFrame = nullptr;  // not owned
};
