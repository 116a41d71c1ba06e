#pragma once
// The pixel work shared by the pool's uploads: target and format of an entry from its flags, the
// channel conversions between pictures, pixel copies and records, and the level-0 buffer of a texture.

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

struct TexPixels;

namespace kesto::gl {

GLenum TextureTarget(int32_t flags);   // GL_TEXTURE_RECTANGLE or GL_TEXTURE_2D
int32_t TextureComponents(int32_t flags);  // 3 with TEX_RGB, else 4
GLenum PixelFormat(int32_t flags);     // GL_RGB(A) with TEX_RGBA, else GL_BGR(A)

// A picture copy in the reader's order (R, G, B, A) brought into the entry's order: B and R swapped
// unless TEX_RGBA, alpha dropped with TEX_RGB.
void ToEntryOrder(TexPixels& copy, int32_t flags);

// The copy as four bytes a pixel (alpha 255 added to a three-channel copy); empty when the copy does
// not hold its picture.
std::vector<uint8_t> FourChannelBytes(const TexPixels& copy);

// An allocator that leaves the bytes a vector grows by as they are, for buffers written whole at once
// (a 2048 x 2048 level cleared first costs as much again as its resampling).
template <class T>
struct UnclearedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnclearedAllocator<U>;
  };
  UnclearedAllocator() = default;
  template <class U>
  UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
using LevelScratch = std::vector<uint8_t, UnclearedAllocator<uint8_t>>;

// The bytes to upload as a width x height texture of `components` channels: the copy itself when it
// fits as it is, else a converted or resampled buffer in `scratch`. Null when the copy does not hold
// its picture.
const uint8_t* LevelZeroPixels(const TexPixels& copy, int32_t components, int32_t width, int32_t height,
                               LevelScratch& scratch);

// Unpack alignment for rows of `components` bytes a pixel (three-byte rows are not padded).
void SetUnpackAlignment(int32_t components);

}  // namespace kesto::gl
