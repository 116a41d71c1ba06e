// Pictures that enter the pool other than by a first read of a file: an element's own pixels, a
// movie's frame buffer, and a fresh read of a pooled file.
#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "gl_resources/textures/ImageFiles.h"
#include "gl_resources/textures/PoolServices.h"
#include "gl_resources/textures/TextureManager.h"
#include "outside/velmar2dcg/PixelFrame.h"
#include "platform/Prompt.h"
#include "render_device/GL.h"

using kesto::gl::BorrowedContext;
using kesto::gl::TextureLog;

namespace {

// The first `height` rows of `width` pixels of a four-byte picture, in order or last row first.
std::unique_ptr<TexPixels> CropRows(const TexPixels& given, int32_t width, int32_t height, bool reverseRows) {
  auto copy = std::make_unique<TexPixels>();
  copy->width = width;
  copy->height = height;
  copy->channels = 4;
  copy->data.resize(size_t(width) * size_t(height) * 4);
  const size_t rowBytes = size_t(width) * 4, sourceRow = size_t(given.width) * 4;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t from = reverseRows ? height - 1 - y : y;
    std::memcpy(copy->data.data() + size_t(y) * rowBytes, given.data.data() + size_t(from) * sourceRow, rowBytes);
  }
  return copy;
}

bool OpensForReading(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return file.is_open();
}

}  // namespace

bool CTextureManager::InheritImage(std::string name, std::unique_ptr<TexPixels>& pixels, int32_t flags,
                                   uint32_t oldId, int32_t width, int32_t height, bool reverseRows) {
  if (!pixels || pixels->data.empty() || name.empty()) return false;
  // The rows taken must lie inside the given picture of four bytes a pixel.
  if (width <= 0 || height <= 0 || width > pixels->width || height > pixels->height || pixels->channels != 4 ||
      !pixels->HoldsPicture())
    return false;
  const std::string key = MakeKey(name, flags);
  Hold hold(m_lock);
  if (Find(key)) {
    pixels.reset();
    return true;
  }
  std::unique_ptr<TexPixels> copy;
  if (width == pixels->width && height == pixels->height && !reverseRows) {
    copy = std::move(pixels);
  } else {
    copy = CropRows(*pixels, width, height, reverseRows);
    pixels.reset();
  }
  const int32_t stored = reverseRows ? flags : (flags | TEX_FLIPPED);
  auto entry = std::make_unique<TextureDroplet>(stored);
  entry->width = entry->imageWidth = width;
  entry->height = entry->imageHeight = height;
  entry->SetPixels(std::move(copy));
  m_pool[key] = std::move(entry);
  const bool uploaded = UploadTexture(key, stored, true);
  BorrowedContext borrow;
  const GLuint old = oldId;
  if (old != 0 && borrow.Device()->IsTexture(old)) {
    borrow.Device()->DeleteTextures(1, &old);
    TextureLog(3, "Deleting existing texid %d in InheritImage", int(old));
  }
  return uploaded;
}

bool CTextureManager::AddMovieTexture(std::string name, int32_t flags, std::unique_ptr<TexPixels>& pixels,
                                      float width, float height, float /*bitsPerPixel*/) {
  if (!pixels || name.empty()) return false;
  const std::string key = MakeKey(name, flags);
  Hold hold(m_lock);
  if (Find(key)) return false;
  auto entry = std::make_unique<TextureDroplet>(flags);
  entry->width = int32_t(std::ceil(width));
  entry->height = int32_t(std::ceil(height));
  entry->SetPixels(std::move(pixels));
  m_pool[key] = std::move(entry);
  return UploadTexture(key, flags, true);
}

bool CTextureManager::LoadImageInfo(std::string path, int32_t flags) {
  // The prompt and the canvas come after the lock is given back: neither may keep the play threads waiting.
  const ReloadResult result = ReloadImage(path, flags);
  if (result == ReloadResult::unread) {
    kesto::AskUser("Error loading image: " + path, "Kesto", kesto::MB_OK);
    return false;
  }
  if (result == ReloadResult::unchanged) return false;
  if (kesto::gl::ITexturePoolHost* host = kesto::gl::GetTexturePoolHost()) host->InvalidateCanvas();
  return result == ReloadResult::uploaded;
}

CTextureManager::ReloadResult CTextureManager::ReloadImage(const std::string& path, int32_t flags) {
  Hold hold(m_lock);
  const std::string key = MakeKey(path, flags);
  TextureDroplet* entry = Find(key);
  if (!entry) return ReloadResult::unchanged;
  kesto::gl::ITexturePoolHost* host = kesto::gl::GetTexturePoolHost();
  const std::string file = kesto::gl::SafeImagePath(host ? host->ResolveImagePath(path) : path);
  const std::string plainFile = file.substr(0, file.find('['));
  if (file.empty() || !OpensForReading(plainFile)) return ReloadResult::unchanged;
  // The new picture is read beside the entry first, so a failed read leaves its pixels as they were.
  TextureDroplet reread(flags);
  int32_t usedFlags = flags;
  const ReadResult result = ReadPicture(file, flags, false, reread, usedFlags);
  if (result != ReadResult::noSize) {
    entry->imageWidth = reread.imageWidth;
    entry->imageHeight = reread.imageHeight;
  }
  if (result != ReadResult::read) return ReloadResult::unread;
  BorrowedContext borrow(true);
  // Elements borrow the entry's pixel record between retrieval and release: it is refilled, never freed.
  entry->RefillPixels(reread.TakePixels());
  entry->width = reread.width;
  entry->height = reread.height;
  const bool uploaded = UploadTexture(key, flags, false);
  if (uploaded) {
    entry->flags = flags;
    if (flags & TEX_ALPHA_BORDER) {
      entry->SetPixelFrame(nullptr);
      entry->ApplyAlphaBorder(false, nullptr);
      entry->UploadAlphaBorder();
    }
  }
  return uploaded ? ReloadResult::uploaded : ReloadResult::notUploaded;
}
