/*
 * Prepares picture bytes for texture uploads. Entry flags choose the target, the format and the
 * channel count, and ToEntryOrder rearranges a copy in place to match them. LevelZeroPixels then
 * hands out the bytes for a given size, converting channels first and resampling only when the
 * size differs.
 */
#include "gl_resources/textures/PixelUpload.h"

#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <utility>

#include "gl_resources/textures/ResampleImage.h"
#include "gl_resources/textures/TextureManager.h"
#include "render_device/GL.h"

namespace kesto::gl {

GLenum TextureTarget(int32_t flags) { return (flags & TEX_RECTANGLE) ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D; }

int32_t TextureComponents(int32_t flags) { return (flags & TEX_RGB) ? 3 : 4; }

GLenum PixelFormat(int32_t flags) {
  const bool rgb = flags & TEX_RGB;
  if (flags & TEX_RGBA) return rgb ? GL_RGB : GL_RGBA;
  return rgb ? GL_BGR : GL_BGRA;
}

// The swap has to come before the packing, since it steps over four-byte pixels. Packing can run
// in place from the front because the write position i * 3 never passes the read position i * 4. A
// copy that is not four-channel is left alone, but a second call on one that still has four
// channels swaps B and R back unless TEX_RGBA is set.
void ToEntryOrder(TexPixels& copy, int32_t flags) {
  if (copy.channels != 4 || !copy.HoldsPicture()) return;
  const size_t count = size_t(copy.width) * size_t(copy.height);
  uint8_t* p = copy.data.data();
  if (!(flags & TEX_RGBA))
    for (size_t i = 0; i < count; ++i) std::swap(p[i * 4], p[i * 4 + 2]);
  if (!(flags & TEX_RGB)) return;
  for (size_t i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) p[i * 3 + c] = p[i * 4 + c];
  copy.data.resize(count * 3);
  copy.data.shrink_to_fit();
  copy.channels = 3;
}

namespace {

// The copy with `components` channels per pixel (alpha dropped or made opaque).
template <class Bytes>
bool ConvertChannels(const TexPixels& copy, int32_t components, Bytes& out) {
  const size_t count = size_t(copy.width) * size_t(copy.height);
  // Filling with 255 first is what makes an added alpha opaque, as the loop writes only the
  // channels both layouts have.
  out.assign(count * size_t(components), 255);
  const uint8_t* s = copy.data.data();
  const int from = copy.channels;
  const int shared = from < components ? from : components;
  for (size_t i = 0; i < count; ++i)
    for (int c = 0; c < shared; ++c) out[i * components + c] = s[i * from + c];
  return true;
}

}  // namespace

std::vector<uint8_t> FourChannelBytes(const TexPixels& copy) {
  if (!copy.HoldsPicture()) return {};
  if (copy.channels == 4)
    return std::vector<uint8_t>(copy.data.begin(), copy.data.begin() + size_t(copy.width) * copy.height * 4);
  std::vector<uint8_t> out;
  ConvertChannels(copy, 4, out);
  return out;
}

// The result points into either the copy or the scratch buffer, so both must stay unchanged until
// the upload has read it.
const uint8_t* LevelZeroPixels(const TexPixels& copy, int32_t components, int32_t width, int32_t height,
                               LevelScratch& scratch) {
  if (!copy.HoldsPicture() || width <= 0 || height <= 0) return nullptr;
  LevelScratch converted;
  const uint8_t* source = copy.data.data();
  if (copy.channels != components) {
    ConvertChannels(copy, components, converted);
    source = converted.data();
  }
  if (width == copy.width && height == copy.height) {
    if (source == copy.data.data()) return source;
    // The converted buffer dies with this call, so it is moved into the caller's scratch before
    // its address is returned.
    scratch = std::move(converted);
    return scratch.data();
  }
  // Not cleared: the resampler, or GLU where it gives up, writes every byte.
  scratch.resize(size_t(width) * size_t(height) * size_t(components));
  const int32_t result =
      ResampleImage(scratch.data(), width, height, source, copy.width, copy.height, components);
  if (result != kResampleDone) {
    // Pictures too small for the resampler (a single row or column) are scaled by GLU instead.
    const GLenum layout = components == 4 ? GL_RGBA : components == 3 ? GL_RGB : GL_LUMINANCE;
    const GLint alignment = components == 4 ? 4 : 1;
    // GLU takes its row lengths from the pixel store state: a three-channel row of 5 pixels is 15
    // bytes, which an alignment of 4 would read as 16.
    GL(-1)->PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    GL(-1)->PixelStorei(GL_PACK_ALIGNMENT, alignment);
    const GLint scaled = gluScaleImage(layout, copy.width, copy.height, GL_UNSIGNED_BYTE, source, width, height,
                                       GL_UNSIGNED_BYTE, scratch.data());
    // Only the pack side goes back to GL's default of 4; the unpack alignment stays as these
    // components need it.
    GL(-1)->PixelStorei(GL_PACK_ALIGNMENT, 4);
    // The scratch was never cleared, so without this a failed scaling would upload leftover
    // memory.
    if (scaled != 0) std::fill(scratch.begin(), scratch.end(), uint8_t(0));  // nothing wrote it
  }
  return scratch.data();
}

void SetUnpackAlignment(int32_t components) {
  GL(-1)->PixelStorei(GL_UNPACK_ALIGNMENT, components == 4 ? 4 : 1);
}

}  // namespace kesto::gl
