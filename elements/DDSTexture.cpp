// Reads DDS images into chains of mip levels and hands them to OpenGL. Load checks the 128-byte
// header, then reads level by level, keeping DXT blocks as stored and reordering plain pixels to
// R, G, B and A through the header's masks. UploadLevels accepts either form, while Decompress
// turns every level into 32-bit pixels in place. The macro must stand before the GL headers so
// that glext.h declares its functions.
#define GL_GLEXT_PROTOTYPES 1
#include "elements/DDSTexture.h"

#include <GL/glext.h>

#include <cstring>

#include "platform/Archive.h"

namespace kesto {

namespace {

constexpr uint32_t kFourCC = 0x4;
constexpr uint32_t kRgb = 0x40;
constexpr uint32_t kAlphaPixels = 0x1;
constexpr uint32_t kCubemap = 0x200;
constexpr int kMaxSide = 16384;

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct Header {
  uint32_t height = 0, width = 0, mipCount = 0, pfFlags = 0, fourCC = 0, bitCount = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // R, G, B, A
  uint32_t caps2 = 0;
};

bool ParseHeader(const uint8_t* b, Header& h) {
  if (std::memcmp(b, "DDS ", 4) != 0 || Word(b + 4) != 124 || Word(b + 76) != 32) return false;
  h.height = Word(b + 12);
  h.width = Word(b + 16);
  h.mipCount = Word(b + 28);
  h.pfFlags = Word(b + 80);
  h.fourCC = Word(b + 84);
  h.bitCount = Word(b + 88);
  for (int i = 0; i < 4; ++i) h.masks[i] = Word(b + 92 + 4 * i);
  h.caps2 = Word(b + 112);
  return true;
}

// The block-code flag wins when both flags are set. An unknown code or bit depth returns false and
// leaves f unset.
bool FormatOf(const Header& h, CDDSurface::Format& f) {
  if (h.pfFlags & kFourCC) {
    if (h.fourCC == FourCC('D', 'X', 'T', '1')) f = CDDSurface::DXT1;
    else if (h.fourCC == FourCC('D', 'X', 'T', '3')) f = CDDSurface::DXT3;
    else if (h.fourCC == FourCC('D', 'X', 'T', '5')) f = CDDSurface::DXT5;
    else return false;
    return true;
  }
  if (!(h.pfFlags & kRgb)) return false;
  if (h.bitCount == 32) f = CDDSurface::Plain32;
  else if (h.bitCount == 24) f = CDDSurface::Plain24;
  else return false;
  return true;
}

// A channel of a plain pixel through its mask, widened to 8 bits.
uint8_t Channel(uint32_t pixel, uint32_t mask, uint8_t absent) {
  if (!mask) return absent;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  // The shifted mask is also the channel's largest value: pixel 0x8000 with mask 0xF800 gives
  // shift 11, maximum 31 and 16 * 255 / 31 = 131.
  const uint32_t max = mask >> shift;
  return uint8_t(((pixel & mask) >> shift) * 255u / max);
}

void Expand565(uint16_t v, uint8_t out[4]) {
  const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  // The top bits are repeated in the empty low ones so that full scale stays full: 31 becomes 248
  // | 7 = 255, and 16 becomes 128 | 4 = 132.
  out[0] = uint8_t(r << 3 | r >> 2);
  out[1] = uint8_t(g << 2 | g >> 4);
  out[2] = uint8_t(b << 3 | b >> 2);
  out[3] = 255;
}

// The colour half of a block into 16 R, G, B, A pixels; DXT1 alone knows the three-colour mode.
void DecodeColours(const uint8_t* block, bool dxt1, uint8_t px[16][4]) {
  const uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
  uint8_t pal[4][4];
  Expand565(c0, pal[0]);
  Expand565(c1, pal[1]);
  for (int c = 0; c < 3; ++c) {
    // The order of the end colours selects the mode: c0 > c1 gives two blends at thirds, otherwise
    // DXT1 has one midpoint and a transparent black. The other formats ignore the order.
    if (!dxt1 || c0 > c1) {
      pal[2][c] = uint8_t((2 * pal[0][c] + pal[1][c]) / 3);
      pal[3][c] = uint8_t((pal[0][c] + 2 * pal[1][c]) / 3);
    } else {
      pal[2][c] = uint8_t((pal[0][c] + pal[1][c]) / 2);
      pal[3][c] = 0;
    }
  }
  pal[2][3] = 255;
  pal[3][3] = (!dxt1 || c0 > c1) ? 255 : 0;
  const uint32_t bits = Word(block + 4);
  for (int i = 0; i < 16; ++i) std::memcpy(px[i], pal[(bits >> (2 * i)) & 3], 4);
}

void DecodeExplicitAlpha(const uint8_t* block, uint8_t px[16][4]) {
  for (int i = 0; i < 16; ++i) {
    // Even pixels take the low half of a byte, odd ones the high half. Times 17 spreads 0 to 15
    // over 0 to 255, so 8 gives 136.
    const uint8_t nibble = (block[i / 2] >> (4 * (i & 1))) & 0xF;
    px[i][3] = uint8_t(nibble * 17);
  }
}

void DecodeInterpolatedAlpha(const uint8_t* block, uint8_t px[16][4]) {
  const uint32_t a0 = block[0], a1 = block[1];
  uint8_t pal[8] = {uint8_t(a0), uint8_t(a1)};
  // With a0 > a1 there are six steps between the ends: 70 and 0 give 60, 50 and so on down to 10.
  // Otherwise there are four, 0 and 50 giving 10 to 40, and the last two entries are fixed at 0
  // and 255.
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) pal[i + 1] = uint8_t((a0 * (7 - i) + a1 * i) / 7);
  } else {
    for (int i = 1; i < 5; ++i) pal[i + 1] = uint8_t((a0 * (5 - i) + a1 * i) / 5);
    pal[6] = 0;
    pal[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) px[i][3] = pal[(bits >> (3 * i)) & 7];
}

std::vector<uint8_t> DecodeDxt(const CDDSurface& s) {
  const int w = s.Width(), h = s.Height();
  std::vector<uint8_t> out(size_t(w) * h * 4);
  const int bw = (w + 3) / 4, bh = (h + 3) / 4;
  const size_t blockBytes = s.GetFormat() == CDDSurface::DXT1 ? 8 : 16;
  const uint8_t* src = s.Bytes().data();
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx, src += blockBytes) {
      uint8_t px[16][4];
      if (s.GetFormat() == CDDSurface::DXT1) {
        DecodeColours(src, true, px);
      } else {
        // The alpha half comes first in these blocks. Colours are decoded before it because
        // DecodeColours also writes an alpha, which the next step replaces.
        DecodeColours(src + 8, false, px);
        if (s.GetFormat() == CDDSurface::DXT3) DecodeExplicitAlpha(src, px);
        else DecodeInterpolatedAlpha(src, px);
      }
      for (int i = 0; i < 16; ++i) {
        const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
        // Blocks may reach past the edge: an image 5 wide has two blocks per row, and three
        // columns of the second are dropped.
        if (x < w && y < h) std::memcpy(&out[(size_t(y) * w + x) * 4], px[i], 4);
      }
    }
  }
  return out;
}

GLenum CompressedFormat(CDDSurface::Format f) {
  switch (f) {
    case CDDSurface::DXT1: return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case CDDSurface::DXT3: return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    default: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  }
}

}  // namespace

uint64_t DdsLevelBytes(CDDSurface::Format format, int width, int height) {
  const uint64_t w = uint64_t(width > 0 ? width : 1), h = uint64_t(height > 0 ? height : 1);
  switch (format) {
    // Partial blocks count as whole: 5 by 5 in DXT1 takes 2 * 2 * 8 = 32 bytes, and 1 by 1 still
    // takes 8.
    case CDDSurface::DXT1: return ((w + 3) / 4) * ((h + 3) / 4) * 8;
    case CDDSurface::DXT3:
    case CDDSurface::DXT5: return ((w + 3) / 4) * ((h + 3) / 4) * 16;
    case CDDSurface::Plain24: return w * h * 3;
    default: return w * h * 4;
  }
}

// Moves the bytes out without copying. The surface keeps its size and format but holds no pixels
// afterwards.
std::vector<uint8_t> CDDSurface::TakePixels() {
  std::vector<uint8_t> out;
  out.swap(m_bytes);
  return out;
}

bool CDDSTexture::Load(ArchiveStream& source, int) {
  Clear();
  uint8_t raw[128];
  if (source.Remaining() < sizeof raw || source.Read(raw, sizeof raw) != sizeof raw) return false;
  Header h;
  CDDSurface::Format format;
  if (!ParseHeader(raw, h) || !FormatOf(h, format) || (h.caps2 & kCubemap)) return false;
  if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide) return false;
  // A count of 0 or 1 means the base level alone. Fifteen levels suffice for the largest side, as
  // 16384 halves to 1 in 14 steps.
  const int levels = h.mipCount > 1 ? int(h.mipCount < 15 ? h.mipCount : 15) : 1;
  std::vector<CDDSurface> surfaces;
  int w = int(h.width), ht = int(h.height);
  for (int level = 0; level < levels; ++level) {
    const uint64_t bytes = DdsLevelBytes(format, w, ht);
    // Checked before the buffer is sized, so a header promising more than the stream holds
    // allocates nothing for that level.
    if (bytes > source.Remaining()) return false;
    CDDSurface s;
    s.m_width = w;
    s.m_height = ht;
    s.m_format = format;
    s.m_bytes.resize(size_t(bytes));
    if (source.Read(s.m_bytes.data(), s.m_bytes.size()) != s.m_bytes.size()) return false;
    if (!s.IsCompressed()) {
      // Plain pixels through the header's masks into R, G, B(, A).
      const int in = format == CDDSurface::Plain24 ? 3 : 4;
      std::vector<uint8_t> px(size_t(w) * ht * in);
      for (size_t i = 0; i < size_t(w) * ht; ++i) {
        uint32_t p = 0;
        std::memcpy(&p, &s.m_bytes[i * in], size_t(in));
        px[i * in + 0] = Channel(p, h.masks[0], 0);
        px[i * in + 1] = Channel(p, h.masks[1], 0);
        px[i * in + 2] = Channel(p, h.masks[2], 0);
        // Without the alpha flag the mask is replaced by 0, so the pixel becomes opaque whatever
        // its spare bits hold.
        if (in == 4) px[i * in + 3] = Channel(p, (h.pfFlags & kAlphaPixels) ? h.masks[3] : 0, 255);
      }
      s.m_bytes.swap(px);
    }
    surfaces.push_back(std::move(s));
    w = w > 1 ? w / 2 : 1;
    ht = ht > 1 ? ht / 2 : 1;
  }
  // Stored only once every level is read, so a failed load leaves no partial image.
  m_images.push_back(std::move(surfaces));
  return true;
}

bool CDDSTexture::Load(const std::string& path, int flags) {
  try {
    FileStream file(path, FileStream::read);
    return Load(file, flags);
  } catch (const ArchiveException&) {
    // Opening the file can throw before the inner Load has cleared anything, so the old images are
    // dropped here.
    Clear();
    return false;
  }
}

bool CDDSTexture::Decompress() {
  if (m_images.empty()) return false;
  for (auto& image : m_images) {
    for (auto& s : image) {
      if (s.IsCompressed()) {
        // DecodeDxt works from the surface's current format and bytes, so the format may change
        // only afterwards, below.
        s.m_bytes = DecodeDxt(s);
      } else if (s.m_format == CDDSurface::Plain24) {
        std::vector<uint8_t> px(size_t(s.m_width) * s.m_height * 4);
        for (size_t i = 0; i < size_t(s.m_width) * s.m_height; ++i) {
          std::memcpy(&px[i * 4], &s.m_bytes[i * 3], 3);
          px[i * 4 + 3] = 255;
        }
        s.m_bytes.swap(px);
      }
      s.m_format = CDDSurface::Plain32;
    }
  }
  return true;
}

bool CDDSTexture::UploadLevels(int image, GLenum target) const {
  if (image < 0 || image >= int(m_images.size())) return false;
  const auto& levels = m_images[size_t(image)];
  // Rectangle textures have no mipmaps, so only the base level is sent.
  const int count = target == GL_TEXTURE_RECTANGLE ? 1 : int(levels.size());
  for (int level = 0; level < count; ++level) {
    const CDDSurface& s = levels[size_t(level)];
    if (s.IsCompressed()) {
      glCompressedTexImage2D(target, level, CompressedFormat(s.m_format), s.m_width, s.m_height, 0,
                             GLsizei(s.m_bytes.size()), s.m_bytes.data());
    } else {
      const bool rgb = s.m_format == CDDSurface::Plain24;
      glTexImage2D(target, level, rgb ? GL_RGB : GL_RGBA, s.m_width, s.m_height, 0, rgb ? GL_RGB : GL_RGBA,
                   GL_UNSIGNED_BYTE, s.m_bytes.data());
    }
  }
  return glGetError() == GL_NO_ERROR;
}

void CDDSTexture::Clear() { m_images.clear(); }

// The pointer leads into the stored levels and is invalid after the next Load or Clear.
CDDSurface* CDDSTexture::Surface(int image, int level) {
  if (image < 0 || image >= int(m_images.size())) return nullptr;
  auto& levels = m_images[size_t(image)];
  if (level < 0 || level >= int(levels.size())) return nullptr;
  return &levels[size_t(level)];
}

bool CDDSTexture::IsCompressed() const {
  for (const auto& image : m_images)
    for (const auto& s : image)
      if (s.IsCompressed()) return true;
  return false;
}

}  // namespace kesto
