#pragma once
// A reader of DDS pictures: plain 24/32-bit surfaces and DXT1, DXT3 and DXT5 blocks, with their mipmap
// levels. Old image records carry such a picture inline, so the reader works on any byte source and checks
// every size against the bytes that remain before it allocates.

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kesto {

class ArchiveStream;

// One mip level of one image.
class CDDSurface {
public:
  enum Format { Plain32 = 0, Plain24 = 1, DXT1 = 2, DXT3 = 3, DXT5 = 4 };

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  Format GetFormat() const { return m_format; }
  bool IsCompressed() const { return m_format == DXT1 || m_format == DXT3 || m_format == DXT5; }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  // The surface's pixel buffer; the caller owns it and the surface is left empty.
  std::vector<uint8_t> TakePixels();

private:
  friend class CDDSTexture;
  int m_width = 0;
  int m_height = 0;
  Format m_format = Plain32;
  std::vector<uint8_t> m_bytes;  // plain surfaces: rows of R, G, B(, A) top-down
};

class CDDSTexture {
public:
  // Reads "DDS ", the header and every surface from the source's current position. False (nothing kept)
  // for another signature, an unsupported format, or sizes that the remaining bytes cannot hold.
  bool Load(ArchiveStream& source, int flags = 0);
  bool Load(const std::string& path, int flags = 0);
  // Decodes DXT surfaces to 32-bit R, G, B, A and widens 24-bit ones; true when every surface is plain.
  bool Decompress();
  // Loads level 0 and, unless the target is a rectangle texture, the further levels into the bound
  // texture; compressed levels through the compressed-texture entry point.
  bool UploadLevels(int image, GLenum target) const;
  void Clear();

  int ImageCount() const { return int(m_images.size()); }
  int LevelCount() const { return m_images.empty() ? 0 : int(m_images[0].size()); }
  CDDSurface* Surface(int image, int level);
  bool IsCompressed() const;

private:
  std::vector<std::vector<CDDSurface>> m_images;  // image -> levels
};

// Size in bytes of one level of a format (blocks of 4 x 4 for DXT).
uint64_t DdsLevelBytes(CDDSurface::Format format, int width, int height);

}  // namespace kesto
