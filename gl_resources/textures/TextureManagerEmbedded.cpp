// The embedded-images section of message files: the pictures a scene shows travel inside it, so a
// message read on another machine finds them in the pool.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "gl_resources/textures/PixelUpload.h"
#include "gl_resources/textures/PoolServices.h"
#include "gl_resources/textures/TextureManager.h"
#include "platform/Archive.h"
#include "render_device/GL.h"

using kesto::Archive;
using kesto::ArchiveException;
using kesto::gl::BorrowedContext;

namespace {

constexpr LONG kSectionVersion = 2;
// The smallest image record: a one-byte empty key, the two sizes, no pixels and the three closing
// integers of the first version.
constexpr uint64_t kSmallestRecord = 1 + 2 * 4 + 3 * 4;
// Sides of an embedded picture the pool accepts (what a picture file is ever read at, with room).
constexpr int32_t kMaxEmbeddedSide = 16384;

void BadFormat(const std::string& what) { throw ArchiveException(ArchiveException::badFormat, what); }

int32_t ReadInt(Archive& ar) {
  LONG value = 0;
  ar >> value;
  return value;
}

// Level 0 of the entry's texture read back as four bytes a pixel, when it is a texture of exactly
// width x height; else zeros.
std::vector<uint8_t> ReadBack(CGL* gl, const TextureDroplet& entry, int32_t width, int32_t height) {
  std::vector<uint8_t> block(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4, 0);
  const GLuint id = entry.textureId.load();
  if (block.empty() || id == 0 || !gl->IsTexture(id)) return block;
  const GLenum target = kesto::gl::TextureTarget(entry.flags);
  gl->Enable(target, nullptr);
  gl->BindTexture(target, id);
  GLint levelWidth = 0, levelHeight = 0;
  gl->GetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &levelWidth);
  gl->GetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &levelHeight);
  // Only a level of the block's own size is read: a larger one would overrun it.
  if (levelWidth == width && levelHeight == height) {
    gl->PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->GetTexImage(target, 0, (entry.flags & TEX_RGBA) ? GL_RGBA : GL_BGRA, GL_UNSIGNED_BYTE, block.data());
  }
  gl->Disable(target, nullptr);
  while (glGetError() != GL_NO_ERROR) {
  }
  return block;
}

}  // namespace

int32_t CTextureManager::CollectSceneImages(std::vector<std::string>& list, const IImageScene* scene,
                                            bool selectedOnly, int32_t elementTypeFilter) const {
  if (!scene) return int32_t(list.size());
  for (IImageScene::Node node = scene->GetNextNode(nullptr); node; node = scene->GetNextNode(node)) {
    if (selectedOnly && !scene->IsSelected(node) && !scene->IsAncestorSelected(node)) continue;
    const int32_t type = scene->GetElementType(node);
    if (type < 0 || (elementTypeFilter >= 0 && type != elementTypeFilter)) continue;
    scene->AddElementImageKeys(node, list);
  }
  if (!selectedOnly && scene->HasImageBackground()) scene->AddBackgroundImageKeys(list);
  // Each key once, in the order first added.
  std::vector<std::string> unique;
  for (std::string& key : list)
    if (std::find(unique.begin(), unique.end(), key) == unique.end()) unique.push_back(std::move(key));
  list = std::move(unique);
  return int32_t(list.size());
}

void CTextureManager::SerializeEmbeddedImages(Archive& ar, const IImageScene* scene, bool selectedOnly) {
  BorrowedContext borrow;
  if (!ar.IsStoring()) {
    Hold hold(m_lock);
    ReadEmbeddedImages(ar);
    return;
  }
  // The scene is walked before the pool is locked: its elements answer under their own locks.
  std::vector<std::string> list;
  CollectSceneImages(list, scene, selectedOnly);
  Hold hold(m_lock);
  for (auto& [key, entry] : m_pool) entry->flags &= ~TEX_EMBED_MARK;
  LONG count = 0;
  for (const std::string& key : list) {
    TextureDroplet* entry = Find(key);
    if (!entry || (entry->flags & TEX_EMBED_MARK)) continue;
    entry->flags |= TEX_EMBED_MARK;
    ++count;
  }
  ar << kSectionVersion << count;
  if (count == 0) return;
  for (auto& [key, entry] : m_pool)
    if (entry->flags & TEX_EMBED_MARK) WriteImageRecord(ar, key, *entry);
}

void CTextureManager::WriteImageRecord(Archive& ar, const std::string& key, TextureDroplet& entry) {
  CGL* gl = GL(-1);
  int32_t width = entry.width, height = entry.height;
  std::vector<uint8_t> block;
  if (entry.flags & TEX_KEEP_SIZE) {
    block = ReadBack(gl, entry, width, height);
  } else if (entry.pixels && entry.pixels->HoldsPicture()) {
    width = entry.pixels->width;
    height = entry.pixels->height;
    block = kesto::gl::FourChannelBytes(*entry.pixels);
  } else {
    block = ReadBack(gl, entry, width, height);
  }
  width = std::max(width, 0);
  height = std::max(height, 0);
  ar << key << LONG(width) << LONG(height);
  ar.Write(block.data(), block.size());
  ar << LONG(entry.flags) << LONG(entry.width) << LONG(entry.height) << LONG(entry.imageWidth)
     << LONG(entry.imageHeight) << LONG(entry.textureWidth) << LONG(entry.textureHeight);
}

void CTextureManager::ReadEmbeddedImages(Archive& ar) {
  // Every version but the first has the second's layout.
  const int32_t version = ReadInt(ar);
  const int32_t count = ReadInt(ar);
  if (count <= 0) return;
  if (uint64_t(count) > ar.Remaining() / kSmallestRecord) BadFormat("bad format: more embedded images than bytes");
  for (int32_t n = 0; n < count; ++n) {
    std::string key;
    ar >> key;
    const int32_t width = ReadInt(ar), height = ReadInt(ar);
    if (width < 0 || height < 0 || width > kMaxEmbeddedSide || height > kMaxEmbeddedSide)
      BadFormat("bad format: embedded image size");
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    if (bytes > ar.Remaining()) BadFormat("bad format: embedded image larger than the bytes left");
    auto copy = std::make_unique<TexPixels>();
    copy->width = width;
    copy->height = height;
    copy->channels = 4;
    copy->data.resize(size_t(bytes));
    ar.Read(copy->data.data(), copy->data.size());
    TexInfo info;
    info.flags = ReadInt(ar);
    info.width = ReadInt(ar);
    info.height = ReadInt(ar);
    if (version != 1) {
      info.imageWidth = ReadInt(ar);
      info.imageHeight = ReadInt(ar);
      info.textureWidth = ReadInt(ar);
      info.textureHeight = ReadInt(ar);
    } else {
      info.imageWidth = info.width;
      info.imageHeight = info.height;
    }
    if (key.empty() || Find(key)) continue;  // the pooled picture stays; this one is dropped
    auto entry = std::make_unique<TextureDroplet>(info.flags);
    static_cast<TexInfo&>(*entry) = info;
    entry->SetPixels(std::move(copy));
    m_pool[key] = std::move(entry);
    UploadTexture(key, info.flags, true);
  }
}
