/*
 * Manages the life of one pool entry: its pixel copy, its border frame and its GL texture. The
 * owning pointers are private, and the inherited raw pointers mirror them through SetPixels and
 * SetPixelFrame. Border work runs in steps: PrepareAlphaBorder builds the frame, ApplyAlphaBorder
 * changes the pixel copy in memory, and UploadAlphaBorder then sends that copy to the existing
 * texture. Destroy borrows a context for the deletion, unless DetachTexture was called first.
 */
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <exception>

#include "gl_resources/textures/PixelUpload.h"
#include "gl_resources/textures/PoolServices.h"
#include "gl_resources/textures/TextureManager.h"
#include "outside/velmar2dcg/PixelFrame.h"
#include "render_device/GL.h"

using kesto::gl::BorrowedContext;
using kesto::gl::TextureLog;

bool TexPixels::HoldsPicture() const {
  if (width <= 0 || height <= 0 || channels <= 0) return false;
  // Dividing avoids overflow in the product. A 4 x 2 picture with 4 channels needs 32 bytes: 32 /
  // 4 / 4 gives 2 rows, while 31 bytes give only 1 and fail.
  return data.size() / size_t(channels) / size_t(width) >= size_t(height);
}

TextureDroplet::TextureDroplet(int32_t entryFlags) {
  flags = entryFlags;
  // Besides giving access to the name, a non-null pointer tells Destroy that the texture is still
  // its to delete.
  textureIdPtr = &textureId;
}

TextureDroplet::~TextureDroplet() { SafeDestroy(); }

void TextureDroplet::SetPixels(std::unique_ptr<TexPixels> copy) {
  m_ownedPixels = std::move(copy);
  pixels = m_ownedPixels.get();
}

void TextureDroplet::RefillPixels(std::unique_ptr<TexPixels> fresh) {
  if (!fresh) return;
  if (!m_ownedPixels) {
    SetPixels(std::move(fresh));
    return;
  }
  *m_ownedPixels = std::move(*fresh);
}

std::unique_ptr<TexPixels> TextureDroplet::TakePixels() {
  // The raw pointer is cleared because ownership leaves the entry with the return.
  pixels = nullptr;
  return std::move(m_ownedPixels);
}

void TextureDroplet::FreePixels() { SetPixels(nullptr); }

void TextureDroplet::SetPixelFrame(std::unique_ptr<CPixelFrame> frame) {
  m_ownedFrame = std::move(frame);
  pixelFrame = m_ownedFrame.get();
}

CPixelFrame* TextureDroplet::EnsurePixelFrame() {
  if (!m_ownedFrame) SetPixelFrame(std::make_unique<CPixelFrame>());
  return m_ownedFrame.get();
}

TexData TextureDroplet::Handle() const {
  TexData handle;
  handle.pixels = pixels;
  handle.textureIdPtr = &textureId;
  return handle;
}

// Destroy skips its whole GL part afterwards, so no context is borrowed; textureId itself is left
// as it is.
void TextureDroplet::DetachTexture() { textureIdPtr = nullptr; }

void TextureDroplet::Destroy() {
  if (textureIdPtr) {
    BorrowedContext borrow;
    const GLuint id = textureId.load();
    if (id != 0 && borrow.Device()->IsTexture(id)) {
      borrow.Device()->DeleteTextures(1, &id);
      TextureLog(3, "Deleting texid %d in Destroy", int(id));
    }
    textureIdPtr = nullptr;
  }
  FreePixels();
  SetPixelFrame(nullptr);
}

void TextureDroplet::SafeDestroy() {
  try {
    Destroy();
  } catch (...) {
    kesto::gl::TextureLogIn("Main", 1, "Caught exception in TextureDroplet Destroy");
  }
}

namespace {

// The border frame works on 32-bit pixels, so only four-channel copies carry a border.
bool BorderCopy(const TexPixels* copy) { return copy && copy->channels == 4 && copy->HoldsPicture(); }

}  // namespace

bool TextureDroplet::PrepareAlphaBorder() {
  CPixelFrame* frame = EnsurePixelFrame();
  if (!frame || !BorderCopy(pixels)) return false;
  // Only the size is compared: a frame that already matches is used as it stands.
  if (frame->HasPixels() && frame->Width() == pixels->width && frame->Height() == pixels->height) return true;
  TextureLog(3, "ALPHA BORDER needed for texid %d (%d x %d)", int(textureId.load()), pixels->width,
             pixels->height);
  frame->Create(pixels->data.data(), pixels->width, pixels->height);
  return true;
}

bool TextureDroplet::ApplyAlphaBorder(bool toggle, CPixelFrame* callerFrame) {
  if (!BorderCopy(pixels)) return false;
  // While border users are counted, the border is applied only if the flag is already set.
  if (borderUsers.load() > 0 && !(flags & TEX_ALPHA_BORDER)) return false;
  // A caller's frame without pixels counts as none, and the entry's own frame takes its place.
  CPixelFrame* frame = callerFrame && callerFrame->HasPixels() ? callerFrame : nullptr;
  if (!frame) {
    if (!m_ownedFrame || !m_ownedFrame->HasPixels()) PrepareAlphaBorder();
    frame = m_ownedFrame.get();
  }
  if (!frame) return false;
  if (frame->Width() != pixels->width || frame->Height() != pixels->height) {
    TextureLog(7, "ALPHA BORDER wrong size (%d x %d) for texid %d (%d x %d)", frame->Width(), frame->Height(),
               int(textureId.load()), pixels->width, pixels->height);
    frame->Create(pixels->data.data(), pixels->width, pixels->height);
  }
  if (!frame->HasPixels()) return false;
  // The frame nails 32-bit words; the copy is bytes, so it goes through an aligned word buffer.
  const size_t count = size_t(pixels->width) * size_t(pixels->height);
  std::vector<uint32_t> words(count);
  // BorderCopy has established four channels and enough data, so count * 4 bytes can be read and
  // later written back.
  std::memcpy(words.data(), pixels->data.data(), count * 4);
  frame->NailTo(words.data(), pixels->width);
  std::memcpy(pixels->data.data(), words.data(), count * 4);
  // The flag is flipped, not set: a second toggling call clears it again.
  if (toggle) flags ^= TEX_ALPHA_BORDER;
  return true;
}

bool TextureDroplet::UploadAlphaBorder() {
  BorrowedContext borrow;
  CGL* gl = borrow.Device();
  const GLuint id = textureId.load();
  if (!pixels || id == 0 || !gl->IsTexture(id)) return false;
  const GLenum target = kesto::gl::TextureTarget(flags);
  const int32_t components = kesto::gl::TextureComponents(flags);
  gl->Enable(target, nullptr);
  gl->BindTexture(target, id);
  if (target == GL_TEXTURE_2D) {
    gl->TexParameteri(target, GL_GENERATE_MIPMAP, 1);
    gl->TexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    gl->TexParameteri(target, GL_TEXTURE_MAX_LEVEL, 1000);
  }
  // The size comes from the texture, not from the copy, so the new level keeps the dimensions the
  // texture already has.
  GLint width = 0, height = 0;
  gl->GetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
  gl->GetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &height);
  kesto::gl::LevelScratch scratch;
  const uint8_t* level = kesto::gl::LevelZeroPixels(*pixels, components, width, height, scratch);
  if (level) {
    // Rows of three-byte pixels need not end on GL's default four-byte boundary: a width of 5
    // gives 15 bytes.
    kesto::gl::SetUnpackAlignment(components);
    gl->TexImage2D(target, 0, components, width, height, 0, kesto::gl::PixelFormat(flags), GL_UNSIGNED_BYTE, level);
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  gl->Disable(target, nullptr);
  return level != nullptr;
}
