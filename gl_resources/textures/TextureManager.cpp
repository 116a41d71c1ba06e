/*
 * Pools GL textures by key and counts their holders. A retrieval looks the key up, and on a miss
 * LoadTexture resolves the file or takes the given picture, fills an entry's pixel copy and passes
 * it to UploadTexture. A hit has its texture checked instead and uploaded again from the copy if
 * GL has lost it. Releases count down and remove the entry when no reference is left, while
 * DrainPool empties everything at once. Names that could not be read are gathered in a
 * newline-separated list for the operator.
 */
#include "gl_resources/textures/TextureManager.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "gl_resources/contexts/ContextServices.h"
#include "gl_resources/textures/ImageFiles.h"
#include "gl_resources/textures/PixelUpload.h"
#include "gl_resources/textures/PoolServices.h"
#include "outside/velmar2dcg/Dib.h"
#include "outside/velmar2dcg/PixelFrame.h"
#include "platform/Prompt.h"
#include "render_device/FramePuts.h"
#include "render_device/GL.h"
#include "scene/Primitive.h"

using kesto::gl::BorrowedContext;
using kesto::gl::TextureLog;

namespace {

// Not owned: SetTextureManager only swaps the pointer and deletes nothing.
std::atomic<CTextureManager*> g_pool{nullptr};

int32_t ClampSide(int32_t side) {
  // std::clamp needs its upper bound to be no less than the lower one, so the maximum is raised to
  // the minimum if it was set below it. With 8 and 4096, a side of 3 becomes 8 and 5000 becomes
  // 4096.
  return std::clamp(side, MinImageSide.load(), std::max(MinImageSide.load(), MaxImageSide.load()));
}

void DrainGLErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

}  // namespace

CTextureManager* GetTextureManager() { return g_pool.load(); }
void SetTextureManager(CTextureManager* pool) { g_pool.store(pool); }

// The reader's policy is put in force for the whole process as soon as the pool exists.
CTextureManager::CTextureManager() { kesto::gl::InstallImagePolicy(); }

// Draining first detaches the entries, so their destructors have no GL work left when the map
// goes.
CTextureManager::~CTextureManager() { DrainPool(); }

// One picture can be pooled twice, once per pixel order: "logo" with TEX_RGBA stays "logo",
// without it the key is "logo<BGRA>".
std::string CTextureManager::MakeKey(const std::string& name, int32_t flags) {
  return (flags & TEX_RGBA) ? name : name + kBgraSuffix;
}

// Takes no lock itself: callers hold m_lock, and the pointer is good only while the entry stays in
// the map.
TextureDroplet* CTextureManager::Find(const std::string& key) const {
  auto it = m_pool.find(key);
  return it == m_pool.end() ? nullptr : it->second.get();
}

void CTextureManager::RemoveEntry(const std::string& key) { m_pool.erase(key); }

size_t CTextureManager::PoolSize() const {
  Hold hold(m_lock);
  return m_pool.size();
}

std::vector<std::string> CTextureManager::Keys() const {
  Hold hold(m_lock);
  std::vector<std::string> keys;
  keys.reserve(m_pool.size());
  for (const auto& [key, entry] : m_pool) keys.push_back(key);
  return keys;
}

namespace {

bool EveryAlphaIsFull(const TexPixels& copy) {
  // Pixels without an alpha channel count as opaque.
  if (copy.channels != 4) return true;
  const size_t bytes = size_t(copy.width) * size_t(copy.height) * 4;
  // Alpha is the fourth byte of a pixel in both RGBA and BGRA order, so the walk visits bytes 3,
  // 7, 11 and so on.
  for (size_t at = 3; at < bytes && at < copy.data.size(); at += 4)
    if (copy.data[at] != 0xFF) return false;
  return true;
}

// The render device puts a picture that lies pixel for pixel on the target by a copy of its texels: it
// hears of each texture uploaded at the picture's own size, whether every alpha is full, and, for one
// that fits the raster, has its copies made now rather than on air.
void NoteForPuts(const TexPixels& copy, GLuint id, GLenum target, int32_t width, int32_t height) {
  if (width != copy.width || height != copy.height) return;
  const kesto::SceneRaster raster = kesto::CPrimitive::KeptVideoFormat();
  const bool fits = target == GL_TEXTURE_2D && width <= raster.width && height <= raster.height;
  kesto::render::NoteTexture(id, width, height, EveryAlphaIsFull(copy), fits);
}

}  // namespace

void CTextureManager::ChooseTextureSize(int32_t width, int32_t height, int32_t& textureWidth,
                                        int32_t& textureHeight) {
  // A picture of the program's raster is shown pixel for pixel: resampled to a power of two, each
  // of its pixels would be a blend of its neighbours, and every frame would filter it again.
  const kesto::SceneRaster raster = kesto::CPrimitive::KeptVideoFormat();
  if (width == raster.width && height == raster.height) {
    textureWidth = width;
    textureHeight = height;
    return;
  }
  const SIZE size = kesto::gl::ComputeTextureSize(width, height, 1);
  textureWidth = size.cx;
  textureHeight = size.cy;
}

// ---- retrieval and release ----

TexData CTextureManager::RetrieveTexture(std::string name, int32_t flags, CDib* picture) {
  if (name.empty()) return {};
  Hold hold(m_lock);
  const std::string key = MakeKey(name, flags);
  TextureDroplet* entry = Find(key);
  const bool pooledBefore = entry != nullptr;
  if (!entry) {
    if (!LoadTexture(name, flags, picture) || !(entry = Find(key))) {
      // A failed load can leave an entry behind, for instance one whose upload failed. Its count
      // is 0, the release takes it to -1, and anything not above 0 is removed.
      ReleaseTexture(name, flags, false, false);
      return {};
    }
  }
  // An entry loaded just now has had its upload, so only one that was already pooled is checked.
  if (pooledBefore) {
    BorrowedContext borrow;
    CGL* gl = borrow.Device();
    const GLenum target = (flags & TEX_RECTANGLE) ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
    const GLuint id = entry->textureId.load();
    gl->Enable(target, nullptr);
    const bool valid = id != 0 && glIsTexture(id);
    gl->BindTexture(target, id);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &height);
    if (!valid || width == 0 || height == 0) {
      TextureLog(15, "NULL IMAGE %s (texid %d, %s) in RetrieveTexture (refs=%d)", name.c_str(), int(id),
                 valid ? "valid" : "invalid", int(entry->refCount.load()));
      // A new name is generated only when GL no longer knows the old one. A valid name whose level
      // 0 is empty is filled again under the same id. Holders read the name through the entry's
      // address, so they follow either way.
      UploadTexture(key, entry->flags, !valid);
    }
    gl->Disable(target, nullptr);
  }
  // The entry is shared, so one request without TEX_NO_MIPMAP turns mipmaps on for every holder.
  if (!(flags & TEX_NO_MIPMAP) && (entry->flags & TEX_NO_MIPMAP)) EnableMipmaps(entry);
  if (picture && picture->IsValid() && (picture->Width() != entry->width || picture->Height() != entry->height))
    picture->StretchDib(entry->width, entry->height);
  int32_t count = entry->refCount.load();
  // An entry reached only through uncounted retrievals stays at 0, and PurgeUnusedTextures will
  // drop it.
  if (!(flags & TEX_UNCOUNTED)) count = entry->refCount.fetch_add(1) + 1;
  NoteImageFound(name, true);
  TextureLog(1, "INCREASE refcount for %s to %d", key.c_str(), int(count));
  return entry->Handle();
}

// With pixelsOnly no reference is given up: at most the pixel copy and frame go, and the result is
// true for any pooled key.
bool CTextureManager::ReleaseTexture(std::string name, int32_t flags, bool pixelsOnly, bool borderUser) {
  Hold hold(m_lock);
  const std::string key = MakeKey(name, flags);
  TextureDroplet* entry = Find(key);
  if (!entry) return false;
  if (pixelsOnly) {
    // The copy is shared through the handles, so it is freed only when no more than one reference
    // exists.
    if ((flags & TEX_KEEP_SIZE) && entry->pixels && entry->refCount.load() <= 1) {
      entry->FreePixels();
      entry->SetPixelFrame(nullptr);
    }
    return true;
  }
  if (borderUser) entry->borderUsers.fetch_sub(1);
  // fetch_sub returns the value before the subtraction. From 2 the count becomes 1 and the entry
  // stays; from 1 it becomes 0 and the entry goes.
  const int32_t count = entry->refCount.fetch_sub(1) - 1;
  if (count > 0) {
    TextureLog(1, "DECREASE refcount for %s to %d", key.c_str(), int(count));
    return true;
  }
  // Read before the removal, because the log line below runs when the entry no longer exists.
  const int id = int(entry->textureId.load());
  entry->SafeDestroy();
  RemoveEntry(key);
  TextureLog(3, "%s removed from pool (texid = %d)", key.c_str(), id);
  return true;
}

TexInfo CTextureManager::GetTextureInfo(std::string name, int32_t flags) const {
  Hold hold(m_lock);
  const TextureDroplet* entry = Find(MakeKey(name, flags));
  // Slices the sizes and flags out of the entry, so the result outlives it; a key that is not
  // pooled gives zeros.
  return entry ? TexInfo(*entry) : TexInfo();
}

// The lock ends with the call, so the returned pointer holds only as long as nothing removes the
// entry.
TextureDroplet* CTextureManager::FindDroplet(std::string name, int32_t flags) const {
  Hold hold(m_lock);
  return name.empty() ? nullptr : Find(MakeKey(name, flags));
}

void CTextureManager::PurgeUnusedTextures() {
  Hold hold(m_lock);
  // The keys are gathered first because ForceRelease erases from m_pool, which would invalidate
  // the iterator of the loop.
  std::vector<std::string> unused;
  for (const auto& [key, entry] : m_pool)
    if (entry->refCount.load() == 0) unused.push_back(key);
  for (const std::string& key : unused) ForceRelease(key);
}

void CTextureManager::ForceRelease(std::string name) {
  Hold hold(m_lock);
  if (TextureDroplet* entry = Find(name)) {
    // A count of 1 makes the next release the last one, however many holders there were.
    entry->refCount.store(1);
    // TEX_RGBA makes MakeKey leave the name unchanged, so a full key that already ends in "<BGRA>"
    // is found here too.
    ReleaseTexture(name, TEX_RGBA, false, false);
  }
  if (TextureDroplet* entry = Find(name + kBgraSuffix)) {
    entry->refCount.store(1);
    ReleaseTexture(name, 0, false, false);
  }
}

void CTextureManager::DrainPool() {
  Hold hold(m_lock);
  // No context is borrowed here. An id that IsTexture does not confirm is logged and left alone.
  CGL* gl = GL(-1);
  for (auto& [key, entry] : m_pool) {
    entry->FreePixels();
    const GLuint id = entry->textureId.load();
    if (id != 0 && gl->IsTexture(id)) {
      gl->DeleteTextures(1, &id);
      TextureLog(3, "Deleting texid %d for %s in DrainPool", int(id), key.c_str());
      entry->textureId.store(0);
    } else if (id != 0) {
      TextureLog(7, "NOT deleting texid %d for %s in DrainPool", int(id), key.c_str());
    }
    // clear() below runs the entry destructors, and a detached entry skips the context borrowing
    // and deletion in Destroy.
    entry->DetachTexture();
  }
  m_pool.clear();
}

bool CTextureManager::EnableMipmaps(TextureDroplet* entry) {
  Hold hold(m_lock);
  // Rectangle textures cannot have mipmaps, so their flag stays untouched.
  if (!entry || (entry->flags & TEX_RECTANGLE)) return false;
  BorrowedContext borrow;
  CGL* gl = borrow.Device();
  const GLuint id = entry->textureId.load();
  if (id != 0 && gl->IsTexture(id)) {
    gl->Enable(GL_TEXTURE_2D, nullptr);
    gl->BindTexture(GL_TEXTURE_2D, id);
    // Generation is triggered by a change of level 0, so this must be set before the TexImage2D
    // call below.
    gl->TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
    GLint width = 0, height = 0;
    gl->GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    gl->GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    // Level 0 is given again from the pixel copy so the mipmaps are made from the picture; an entry
    // whose copy was dropped keeps its level 0 and gets its mipmaps at the next change of it.
    kesto::gl::LevelScratch scratch;
    const int32_t components = kesto::gl::TextureComponents(entry->flags);
    const uint8_t* level =
        entry->pixels ? kesto::gl::LevelZeroPixels(*entry->pixels, components, width, height, scratch) : nullptr;
    if (level) {
      kesto::gl::SetUnpackAlignment(components);
      gl->TexImage2D(GL_TEXTURE_2D, 0, components, width, height, 0, kesto::gl::PixelFormat(entry->flags),
                     GL_UNSIGNED_BYTE, level);
    }
    DrainGLErrors();
    gl->Disable(GL_TEXTURE_2D, nullptr);
  }
  // Cleared even without a live texture, so a later upload with the entry's flags generates
  // mipmaps.
  entry->flags &= ~TEX_NO_MIPMAP;
  return true;
}

// ---- loading and uploading ----

CTextureManager::ReadResult CTextureManager::ReadPicture(const std::string& path, int32_t requestFlags,
                                                         bool invertFlipForEngine, TextureDroplet& entry,
                                                         int32_t& usedFlags) {
  kesto::gl::InstallImagePolicy();
  Magick::Image image;
  const SIZE size = CDib::DibSize(path, SIZE{1, 1}, &image);
  if (size.cx <= 0 || size.cy <= 0) return ReadResult::noSize;
  // The unclamped size is recorded before the sides are limited, and it is set even if the
  // decoding below fails.
  entry.imageWidth = size.cx;
  entry.imageHeight = size.cy;
  // Each side is limited by itself: with bounds of 8 and 4096, a 5000 x 100 picture is read at
  // 4096 x 100 while imageWidth keeps 5000.
  const int32_t width = ClampSide(size.cx), height = ClampSide(size.cy);
  CDib dib;
  bool made = false;
  // If the size query left a picture in image, that one is converted; otherwise the file is read
  // by path.
  if (image.columns() != 0 || image.rows() != 0) {
    made = dib.CreateDibFromMagick(image, width, height, nullptr,
                                   (requestFlags & TEX_FLIPPED) ? CDib::mfRgba : CDib::mfRgbaFlipped);
  } else {
    if (invertFlipForEngine) {
      // Both sets of flags are flipped together, so the entry's record agrees with the flags
      // LoadTexture passes to the upload.
      entry.flags ^= TEX_FLIPPED;
      usedFlags ^= TEX_FLIPPED;
    }
    made = dib.CreateDibFromFile(path, width, height, nullptr, 0, true);
  }
  if (!made) return ReadResult::noPicture;
  int32_t bytesPerPixel = 0;
  std::unique_ptr<TexPixels> copy = CopyDibPixels(&dib, &bytesPerPixel);
  if (!copy) return ReadResult::noPicture;
  // Must come after the flip above, since usedFlags may have changed there.
  kesto::gl::ToEntryOrder(*copy, usedFlags);
  entry.SetPixels(std::move(copy));
  CPixelFrame* frame = entry.EnsurePixelFrame();
  if (frame && dib.GetPixelFrame()) frame->Assign(*dib.GetPixelFrame(), true);
  entry.width = width;
  entry.height = height;
  return ReadResult::read;
}

bool CTextureManager::LoadTexture(const std::string& name, int32_t flags, CDib* picture) {
  Hold hold(m_lock);
  const std::string key = MakeKey(name, flags);
  std::string path;
  if (!picture) {
    kesto::gl::ITexturePoolHost* host = kesto::gl::GetTexturePoolHost();
    // The path is settled before an entry is made, so a name that resolves to nothing leaves the
    // pool as it was. Without a host the name itself serves as the path.
    path = kesto::gl::SafeImagePath(host ? host->ResolveImagePath(name) : name);
    if (path.empty()) {
      NoteImageFound(name, false);
      CDib::M_sLastImageMagickErr.clear();
      return false;
    }
  }
  auto created = std::make_unique<TextureDroplet>(flags);
  TextureDroplet& entry = *created;
  // The entry is pooled before it has pixels because UploadTexture finds it by key. Moving the
  // pointer does not move the droplet, so the reference stays good.
  m_pool[key] = std::move(created);
  int32_t usedFlags = flags;
  if (picture) {
    entry.imageWidth = entry.width = picture->Width();
    // A DIB's height can be negative to mark its row order; the entry stores the plain size.
    entry.imageHeight = entry.height = std::abs(picture->Height());
    int32_t bytesPerPixel = 0;
    std::unique_ptr<TexPixels> copy = CopyDibPixels(picture, &bytesPerPixel);
    if (copy) kesto::gl::ToEntryOrder(*copy, flags);
    entry.SetPixels(std::move(copy));
  } else {
    const ReadResult result = ReadPicture(path, flags, true, entry, usedFlags);
    if (result == ReadResult::noSize) {
      // This destroys the droplet behind the entry reference, so nothing may use it from here on.
      RemoveEntry(key);
      return false;
    }
    if (result == ReadResult::noPicture) {
      NoteImageFound(name, false);
      RemoveEntry(key);
      return false;
    }
  }
  // The entry stays in the pool in this case, and RetrieveTexture removes it through its release.
  if (!entry.pixels) return false;
  // usedFlags rather than flags, because reading the file may have flipped TEX_FLIPPED.
  return UploadTexture(key, usedFlags, true);
}

bool CTextureManager::UploadTexture(const std::string& key, int32_t flags, bool newName) {
  const GLenum target = kesto::gl::TextureTarget(flags);
  const int32_t components = kesto::gl::TextureComponents(flags);
  const GLenum format = kesto::gl::PixelFormat(flags);
  Hold hold(m_lock);
  TextureDroplet* entry = Find(key);
  if (!entry) return false;
  BorrowedContext borrow;
  CGL* gl = borrow.Device();
  gl->Enable(target, nullptr);
  if (newName) {
    GLuint id = 0;
    gl->GenTextures(1, &id);
    // The release store pairs with the acquire load in GetTextureId, which drawing threads use
    // without the lock.
    entry->textureId.store(id, std::memory_order_release);
  }
  const GLuint id = entry->textureId.load();
  TexPixels* copy = entry->pixels;
  bool uploaded = false;
  if (id != 0 && copy && copy->HoldsPicture()) {
    gl->BindTexture(target, id);
    kesto::gl::SetUnpackAlignment(components);
    int32_t width = copy->width, height = copy->height;
    if (target == GL_TEXTURE_2D && !(flags & TEX_KEEP_SIZE)) {
      ChooseTextureSize(copy->width, copy->height, width, height);
      entry->textureWidth = width;
      entry->textureHeight = height;
    } else {
      // Zero says that the texture has the picture's own size, as rectangle and TEX_KEEP_SIZE
      // textures do.
      entry->textureWidth = entry->textureHeight = 0;
    }
    if (target == GL_TEXTURE_2D && !(flags & TEX_NO_MIPMAP)) gl->TexParameteri(target, GL_GENERATE_MIPMAP, 1);
    kesto::gl::LevelScratch scratch;
    const uint8_t* level = kesto::gl::LevelZeroPixels(*copy, components, width, height, scratch);
    gl->TexImage2D(target, 0, components, width, height, 0, format, GL_UNSIGNED_BYTE, level);
    DrainGLErrors();
    uploaded = true;
    // Reported after the upload, with the size really given to GL, so that resampled pictures can
    // be told from exact ones.
    NoteForPuts(*copy, id, target, width, height);
  }
  if (newName && !uploaded && id != 0) {
    // A name that never received an image is given back: the entry waits with texture id 0.
    gl->DeleteTextures(1, &id);
    entry->textureId.store(0);
  }
  // With an existing name the target is left enabled, and RetrieveTexture disables it after its
  // own re-upload.
  if (newName) gl->Disable(target, nullptr);
  const int copyWidth = copy ? copy->width : 0, copyHeight = copy ? copy->height : 0;
  if (uploaded)
    TextureLog(1, "UPLOAD %s to texid %d (%d x %d, flip=%d, tgt=%d)", key.c_str(), int(id), copyWidth, copyHeight,
               (flags & TEX_FLIPPED) ? 1 : 0, int(target));
  else
    TextureLog(7, "UPLOAD %s FAILED (texid %d, %d x %d)", key.c_str(), int(entry->textureId.load()), copyWidth,
               copyHeight);
  return uploaded;
}

// ---- missing images ----

namespace {

// Where `name` stands as a whole line of the list, from `from`; npos when it does not.
size_t FindLine(const std::string& list, const std::string& name, size_t from = 0) {
  // The newline pins the end of the match and the test below pins its start: "b.png" is not found
  // inside the line "ab.png".
  const std::string line = name + "\n";
  for (size_t at = list.find(line, from); at != std::string::npos; at = list.find(line, at + 1))
    if (at == 0 || list[at - 1] == '\n') return at;
  return std::string::npos;
}

}  // namespace

// A failure adds the name once, however often it is reported; a success takes out each line that
// equals it.
void CTextureManager::NoteImageFound(std::string name, bool found) {
  Hold hold(m_lock);
  const size_t at = FindLine(m_missingImages, name);
  if (!found) {
    if (at == std::string::npos) m_missingImages += name + "\n";
    return;
  }
  // After an erase the following text has moved up to pos, so the search resumes there. The extra
  // character erased is the newline.
  for (size_t pos = at; pos != std::string::npos; pos = FindLine(m_missingImages, name, pos))
    m_missingImages.erase(pos, name.size() + 1);
}

bool CTextureManager::ReportMissingImages(std::string messageName) {
  // The list is copied out: the play threads keep using the pool while the operator reads it.
  const std::string missing = MissingImages();
  if (missing.empty()) return false;
  // Each name is stored with one newline after it, so counting newlines counts the names.
  const long count = std::count(missing.begin(), missing.end(), '\n');
  const std::string text = "The following " + std::to_string(count) + " images for \"" + messageName +
                           "\" could not be located:\n\n" + missing;
  kesto::AskUser(text, "Kesto", kesto::MB_OK);
  return true;
}

std::string CTextureManager::MissingImages() const {
  Hold hold(m_lock);
  return m_missingImages;
}

void CTextureManager::ClearMissingImages() {
  Hold hold(m_lock);
  m_missingImages.clear();
}
