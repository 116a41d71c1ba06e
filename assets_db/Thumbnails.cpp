/*
 * Turns picture files into small opaque bitmaps and converts those to and from BMP bytes. A file
 * goes first through ReadPicture, which uses Magick++, and on failure through CDib's own reader;
 * MakeThumbnail then scales the result, while LoadPictureOverBackground blends it for display.
 * Magick++ exceptions are caught in here and become a false result, with their text left in the
 * static CDib::M_sLastImageMagickErr. That string and CDib::m_bNoPreMult are shared by all
 * callers.
 */
#include "assets_db/Thumbnails.h"

#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace kesto {
namespace {

// Magick++ must be initialised before its first use, and once is enough. The functions that may be
// the first to touch it call this; ToMagick and Resize rely on an earlier read having done so.
void InitMagick() {
  static std::once_flag once;
  std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

// Names reach the imaging library only as existing regular files: never as its pseudo-formats or
// commands.
bool IsPictureFile(const std::string& path) {
  // The error_code overload makes an unreadable path answer false instead of throwing. ReadPicture
  // calls this outside its try block, so an exception would escape to the caller.
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Straight (not premultiplied) RGBA of a Magick picture.
bool FromMagick(Magick::Image& img, CDib* out, bool opaque) {
  const int w = int(img.columns()), h = int(img.rows());
  std::vector<uint8_t> pixels(size_t(w) * h * 4);
  img.write(0, 0, w, h, "RGBA", Magick::CharPixel, pixels.data());
  // Alpha sits at bytes 3, 7, 11 and so on. Setting it to 255 drops the transparency without
  // blending, so the colours stay as they were.
  if (opaque || !img.matte())
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  return out->CreateDibFromPixels(w, h, pixels.data(), 32, nullptr, CDib::pfRgb);
}

Magick::Image ToMagick(const CDib& dib) {
  Magick::Image img(size_t(dib.Width()), size_t(dib.Height()), "RGBA", Magick::CharPixel, dib.Pixels());
  img.matte(true);
  return img;
}

// The imaging library's own read of a picture file, alpha kept.
bool ReadPicture(const std::string& path, CDib* out) {
  if (!IsPictureFile(path)) return false;
  InitMagick();
  try {
    Magick::Image img;
    img.read(path);
    return FromMagick(img, out, false);
  } catch (const std::exception& e) {
    CDib::M_sLastImageMagickErr = e.what();
    out->Destroy();
    return false;
  }
}

// Scales with the first of four filters that works.
bool Resize(Magick::Image& img, int width, int height) {
  // A filter that throws or gives the wrong size hands over to the next one, which works on the
  // same img. When all four fail, the last exception's text remains for the caller.
  for (Magick::FilterTypes filter :
       {Magick::LanczosFilter, Magick::TriangleFilter, Magick::CubicFilter, Magick::PointFilter}) {
    try {
      img.filterType(filter);
      Magick::Geometry size{size_t(width), size_t(height)};
      // Here true means that the proportions are not kept: Magick++ would otherwise fit the
      // picture inside the box, and a side could miss the size tested below.
      size.aspect(true);
      img.resize(size);
      if (int(img.columns()) == width && int(img.rows()) == height) return true;
    } catch (const std::exception& e) {
      CDib::M_sLastImageMagickErr = e.what();
    }
  }
  return false;
}

// Weighted mean with rounding; the 127 is half the divisor. Colour 200 over 240 at alpha 128 gives
// (25600 + 30480 + 127) / 255 = 220. Alpha 255 returns the colour exactly and alpha 0 the
// background.
uint8_t Blend(uint8_t colour, uint8_t back, uint8_t alpha) {
  return uint8_t((colour * alpha + back * (255 - alpha) + 127) / 255);
}

void OverBackground(CDib* image, CDib* background) {
  const int w = image->Width(), h = image->Height();
  // A background of the right size is used with whatever pixels it holds; only a new one is
  // filled.
  if (background->Width() != w || background->Height() != h) {
    background->Create(w, h);
    uint8_t* p = background->Pixels();
    for (size_t i = 0; i < size_t(w) * h; ++i, p += 4) {
      p[0] = GetRValue(kButtonFaceColor);
      p[1] = GetGValue(kButtonFaceColor);
      p[2] = GetBValue(kButtonFaceColor);
      p[3] = 255;
    }
  }
  uint8_t* d = image->Pixels();
  const uint8_t* b = background->Pixels();
  for (size_t i = 0; i < size_t(w) * h; ++i, d += 4, b += 4) {
    // The three colours must be blended before the next line overwrites the alpha they depend on.
    for (int c = 0; c < 3; ++c) d[c] = Blend(d[c], b[c], d[3]);
    d[3] = 255;
  }
}

// The fallback reader splits a picture with alpha into its colour and its alpha (grey) pictures.
bool SplitByCDib(const std::string& path, CDib* image, CDib* alpha) {
  // The flag is static and affects other CDib reads, so its old value is put back before the
  // result is even looked at.
  const bool straight = CDib::m_bNoPreMult;
  CDib::m_bNoPreMult = true;
  CDib read;
  const bool ok = IsPictureFile(path) && read.CreateDibFromFile(path, 0, 0, nullptr, 3, true);
  CDib::m_bNoPreMult = straight;
  if (!ok) return false;
  *image = read;
  const int w = read.Width(), h = read.Height();
  bool hasAlpha = false;
  for (size_t i = 3; i < size_t(w) * h * 4; i += 4) hasAlpha |= read.Pixels()[i] != 255;
  // A fully opaque picture leaves `alpha` as the caller passed it, which after
  // ReleasePictureImages is empty.
  if (!hasAlpha) return true;
  alpha->Create(w, h);
  const uint8_t* s = read.Pixels();
  uint8_t* a = alpha->Pixels();
  uint8_t* c = image->Pixels();
  // A pixel (10, 20, 30, 128) becomes (10, 20, 30, 255) in the image and (128, 128, 128, 255) in
  // the alpha picture.
  for (size_t i = 0; i < size_t(w) * h; ++i, s += 4, a += 4, c += 4) {
    a[0] = a[1] = a[2] = s[3];
    a[3] = 255;
    c[3] = 255;
  }
  return true;
}

void PutLe16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}
void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}
// The bytes are widened before shifting, since a top byte of 128 or more shifted by 24 would
// overflow an int.
uint32_t GetLe32(const std::vector<uint8_t>& in, size_t at) {
  return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 | uint32_t(in[at + 3]) << 24;
}

}  // namespace

bool MakeThumbnail(CDib* out, const std::string& path, int side) {
  CDib picture;
  if (!ReadPicture(path, &picture)) {
    // The loader empties the path it is given when it fails, so it gets a copy.
    std::string tried = path;
    CDib alpha, background;
    std::optional<COLORREF> brush;
    LoadPictureOverBackground(tried, &picture, &alpha, &background, &brush);
  }
  if (!picture.IsValid() || side <= 0) return false;
  const int w = picture.Width(), h = picture.Height();
  // A double keeps side / m from becoming an integer division, which would give 0 for large
  // pictures. 640 x 480 at side 80 becomes 80 x 60; for 1000 x 5 the height rounds to 0 and is
  // raised to 1.
  const double m = std::max(w, h);
  const int width = std::max(1, int(std::lround(side / m * w)));
  const int height = std::max(1, int(std::lround(side / m * h)));
  try {
    Magick::Image img = ToMagick(picture);
    if (!Resize(img, width, height)) return false;
    return FromMagick(img, out, true);
  } catch (const std::exception& e) {
    CDib::M_sLastImageMagickErr = e.what();
    return false;
  }
}

void LoadPictureOverBackground(std::string& path, CDib* image, CDib* alpha, CDib* background,
                               std::optional<COLORREF>* brush) {
  ReleasePictureImages(image, alpha, brush);
  bool ok = false;
  if (!path.empty()) {
    // Clears old text so that a message found after a failed load belongs to this one; the failure
    // path below leaves it in place.
    DropLastImageError();
    const SIZE size = CDib::DibSize(path, SIZE{0, 0});
    if (ReadPicture(path, image)) {
      OverBackground(image, background);
      ok = true;
    } else if (size.cx > 0 && size.cy > 0) {
      ok = SplitByCDib(path, image, alpha);
    }
  }
  if (ok) return;
  ReleasePictureImages(image, alpha, brush);
  *brush = kButtonFaceColor;
  path.clear();
}

void ReleasePictureImages(CDib* image, CDib* alpha, std::optional<COLORREF>* brush) {
  brush->reset();
  image->Destroy();
  alpha->Destroy();
}

bool SaveThumbnailBytes(std::vector<uint8_t>& bytes, const CDib& thumbnail) {
  if (!thumbnail.IsValid()) return false;
  const int w = thumbnail.Width(), h = thumbnail.Height();
  // BMP rows are padded to a multiple of 4 bytes: 78 pixels need 234, stored as 236. With the 54
  // header bytes an 80 x 80 thumbnail takes 19254, and 104 x 104 is the largest square that fits.
  const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  const size_t total = 54 + stride * h;
  if (total > kMaxThumbnailBytes) return false;
  // Zero filling supplies the row padding and the header fields not set below, among them
  // compression 0, meaning none.
  std::vector<uint8_t> file(total, 0);
  file[0] = 'B';
  file[1] = 'M';
  PutLe32(file, 2, uint32_t(total));
  PutLe32(file, 10, 54);
  PutLe32(file, 14, 40);
  PutLe32(file, 18, uint32_t(w));
  PutLe32(file, 22, uint32_t(h));
  PutLe16(file, 26, 1);
  PutLe16(file, 28, 24);
  PutLe32(file, 34, uint32_t(stride * h));
  PutLe32(file, 38, 2835);  // 72 dots an inch
  PutLe32(file, 42, 2835);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = thumbnail.Pixels() + size_t(h - 1 - y) * w * 4;  // rows bottom-up
    uint8_t* d = &file[54 + size_t(y) * stride];
    for (int x = 0; x < w; ++x, s += 4, d += 3) {
      // BMP stores blue, green, red, so the order is reversed and the alpha left out.
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  bytes = std::move(file);
  return true;
}

bool LoadThumbnailBytes(const std::vector<uint8_t>& bytes, CDib* thumbnail) {
  // The length test comes first because the checks after it read bytes 0 to 5.
  if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  if (GetLe32(bytes, 2) != bytes.size() || bytes.size() > kMaxThumbnailBytes) return false;
  InitMagick();
  try {
    Magick::Blob blob(bytes.data(), bytes.size());
    Magick::Image img;
    img.magick("BMP");
    img.read(blob);
    CDib read;
    if (!FromMagick(img, &read, true)) return false;
    return ImageToBitmap(read, thumbnail);
  } catch (const std::exception& e) {
    CDib::M_sLastImageMagickErr = e.what();
    return false;
  }
}

bool ImageToBitmap(const CDib& image, CDib* out) {
  if (!image.IsValid()) return false;
  *out = image;
  return true;
}

void DropLastImageError() { CDib::M_sLastImageMagickErr.clear(); }

}  // namespace kesto
