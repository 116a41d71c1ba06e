#pragma once
// The single pool of GL textures. Elements ask it for the texture of an image by name; each key is read
// from disk and uploaded once, shared by every holder and reference counted. Handles (TexData) point
// into their entry and stay valid until their holder releases the name.
//
// The canvas (interface thread) and the play threads use the pool at once: every operation holds the
// pool's lock over its tables and entries. The lock is taken last: play threads come here holding their
// channel's render lock and a scene's edit lock, so nothing under it calls out to a scene or waits for a
// person (the scene walk of embedded images and the prompts run outside it), and its GL calls never wait
// for another thread (a context busy elsewhere is refused, not waited for). Texture names are published
// atomically so drawing threads may read them while another thread re-uploads.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDib;
class CPixelFrame;

namespace kesto {
class Archive;
}

// Pool flags: passed by callers, kept in TexInfo::flags and written into message files.
enum TexFlags : int32_t {
  TEX_RGBA = 0x1,          // pixels in RGBA order; without it BGRA and the key carries "<BGRA>"
  TEX_FLIPPED = 0x2,       // rows run opposite to the texture's rows
  TEX_EMBED_MARK = 0x4,    // chosen for the embedded images of a message being written
  TEX_RGB = 0x10,          // three channels: 3 bytes per uploaded pixel
  TEX_RECTANGLE = 0x20,    // GL_TEXTURE_RECTANGLE with the picture's own size, no mipmaps
  TEX_KEEP_SIZE = 0x40,    // the picture's own size; allows dropping the pixel copy
  TEX_NO_MIPMAP = 0x80,    // upload without mipmap generation
  TEX_ALPHA_BORDER = 0x100,
  TEX_UNCOUNTED = 0xD000,  // any of these bits: retrieval counts no reference
};

// Bounds of the size at which picture files are read (set once at start-up).
inline std::atomic<int32_t> MinImageSide{8};
inline std::atomic<int32_t> MaxImageSide{4096};

// The suffix of keys whose pixels are in BGRA order.
inline constexpr const char* kBgraSuffix = "<BGRA>";

// The pixel copy of an entry: rows one after another, `channels` bytes per pixel (4, or 3 for TEX_RGB
// entries). Embedded and inherited pixels always have 4.
struct TexPixels {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 4;
  std::vector<uint8_t> data;

  // True when `data` holds at least width x height x channels bytes.
  bool HoldsPicture() const;
};

// Sizes and flags of an entry, copied by value.
struct TexInfo {
  virtual ~TexInfo() = default;
  int32_t width = 0;          // the picture as uploaded (after clamping)
  int32_t height = 0;
  int32_t textureWidth = 0;   // the GL texture when it differs from the picture; 0 when it keeps it
  int32_t textureHeight = 0;
  int32_t imageWidth = 0;     // the picture in its file, before clamping
  int32_t imageHeight = 0;
  int32_t flags = 0;

  TexInfo() = default;
  TexInfo(const TexInfo&) = default;
  TexInfo& operator=(const TexInfo&) = default;
};

// A non-owning handle on an entry, copied by value. Empty (all null) when there is no texture.
struct TexData {
  virtual ~TexData() = default;
  TexPixels* pixels = nullptr;
  // The entry's texture name: a holder always sees the current name after a re-upload.
  const std::atomic<uint32_t>* textureIdPtr = nullptr;
  CPixelFrame* pixelFrame = nullptr;  // always null in handles from the pool

  TexData() = default;
  TexData(const TexData&) = default;
  TexData& operator=(const TexData&) = default;

  bool IsEmpty() const { return textureIdPtr == nullptr && pixels == nullptr; }
  uint32_t GetTextureId() const { return textureIdPtr ? textureIdPtr->load(std::memory_order_acquire) : 0; }
};

// One pool entry. Its TexData base owns the pixel copy and the pixel frame (change them only through
// SetPixels / FreePixels / SetPixelFrame so the handle fields stay in step).
class TextureDroplet : public TexData, public TexInfo {
public:
  explicit TextureDroplet(int32_t flags = 0);
  ~TextureDroplet() override;
  TextureDroplet(const TextureDroplet&) = delete;
  TextureDroplet& operator=(const TextureDroplet&) = delete;

  std::atomic<uint32_t> textureId{0};
  std::atomic<int32_t> refCount{0};
  std::atomic<int32_t> borderUsers{0};  // elements showing the texture with its alpha border

  void SetPixels(std::unique_ptr<TexPixels> copy);
  // Moves a fresh picture into the pixel record holders already point at, so their handles stay valid;
  // without a record the fresh one becomes it. A null picture changes nothing.
  void RefillPixels(std::unique_ptr<TexPixels> fresh);
  std::unique_ptr<TexPixels> TakePixels();
  void FreePixels();
  void SetPixelFrame(std::unique_ptr<CPixelFrame> frame);
  CPixelFrame* EnsurePixelFrame();

  // Deletes the texture (borrowing a context when none is current) and frees the pixel copy and frame.
  // A second call does nothing.
  void Destroy();
  // Destroy, with anything thrown logged and swallowed.
  void SafeDestroy();

  // The alpha border of 2D images.
  bool PrepareAlphaBorder();
  bool ApplyAlphaBorder(bool toggle, CPixelFrame* callerFrame);
  bool UploadAlphaBorder();

  // The handle a holder gets: the pixel copy and the address of the texture name.
  TexData Handle() const;
  // Forgets the texture without deleting it (the pool drains with whatever context is current).
  void DetachTexture();

private:
  std::unique_ptr<TexPixels> m_ownedPixels;
  std::unique_ptr<CPixelFrame> m_ownedFrame;
};

// What the embedded-images writer asks of a scene (implemented over the scene graph by its owner).
// Nodes are opaque handles to the pool.
class IImageScene {
public:
  using Node = const void*;
  virtual ~IImageScene() = default;
  // The next node in priority order (null gives the first), or null at the end.
  virtual Node GetNextNode(Node previous) const = 0;
  virtual bool IsSelected(Node node) const = 0;
  virtual bool IsAncestorSelected(Node node) const = 0;
  // The element type id of the node's element; -1 when the node has none.
  virtual int32_t GetElementType(Node node) const = 0;
  // The node's element appends the pool keys of its pictures not yet in `keys`.
  virtual void AddElementImageKeys(Node node, std::vector<std::string>& keys) const = 0;
  // The background element, when the scene has one whose image flag is set, appends its keys.
  virtual bool HasImageBackground() const = 0;
  virtual void AddBackgroundImageKeys(std::vector<std::string>& keys) const = 0;
};

class CTextureManager {
public:
  CTextureManager();
  virtual ~CTextureManager();
  CTextureManager(const CTextureManager&) = delete;
  CTextureManager& operator=(const CTextureManager&) = delete;

  // The key of a name: the name itself with TEX_RGBA, else the name followed by "<BGRA>".
  static std::string MakeKey(const std::string& name, int32_t flags);

  // Finds or loads the entry, checks its texture and counts a reference (unless TEX_UNCOUNTED).
  // `picture`, when given, is used instead of reading the file.
  TexData RetrieveTexture(std::string name, int32_t flags, CDib* picture = nullptr);
  // Drops a reference (at zero destroys the entry); false when the key is not pooled.
  bool ReleaseTexture(std::string name, int32_t flags, bool pixelsOnly = false, bool borderUser = false);
  TexInfo GetTextureInfo(std::string name, int32_t flags) const;
  TextureDroplet* FindDroplet(std::string name, int32_t flags) const;
  bool EnableMipmaps(TextureDroplet* entry);
  void PurgeUnusedTextures();
  void ForceRelease(std::string name);
  void DrainPool();

  // Missing images of a message being read.
  void NoteImageFound(std::string name, bool found);
  bool ReportMissingImages(std::string messageName);
  void ClearMissingImages();
  std::string MissingImages() const;

  // The embedded-images section of message files.
  void SerializeEmbeddedImages(kesto::Archive& ar, const IImageScene* scene, bool selectedOnly);
  int32_t CollectSceneImages(std::vector<std::string>& list, const IImageScene* scene, bool selectedOnly,
                             int32_t elementTypeFilter = -1) const;

  // Pictures that do not come from a first read of a file. `pixels` passes to the pool only when the
  // call accepts it (it is left with the caller otherwise).
  bool InheritImage(std::string name, std::unique_ptr<TexPixels>& pixels, int32_t flags, uint32_t oldId,
                    int32_t width, int32_t height, bool reverseRows);
  bool AddMovieTexture(std::string name, int32_t flags, std::unique_ptr<TexPixels>& pixels, float width,
                       float height, float bitsPerPixel);
  // Re-reads a pooled file in place (after it changed or its flip was toggled): the entry's pixel record
  // keeps its address, so holders see the new picture and its size through their handles.
  bool LoadImageInfo(std::string path, int32_t flags);

  // Uploads the entry's pixel copy; a new texture name with `newName`.
  bool UploadTexture(const std::string& key, int32_t flags, bool newName);
  // Power-of-two texture size of a picture: 32 to 2048 per side; a picture of the program's raster
  // keeps its own size.
  static void ChooseTextureSize(int32_t width, int32_t height, int32_t& textureWidth, int32_t& textureHeight);

  // Read-only view for tests and diagnostics: the number of entries and the keys in order.
  size_t PoolSize() const;
  std::vector<std::string> Keys() const;

private:
  bool LoadTexture(const std::string& name, int32_t flags, CDib* picture);
  // LoadImageInfo under the lock: unchanged when the key is not pooled or its file does not open.
  enum class ReloadResult { unchanged, unread, uploaded, notUploaded };
  ReloadResult ReloadImage(const std::string& path, int32_t flags);
  TextureDroplet* Find(const std::string& key) const;
  void RemoveEntry(const std::string& key);
  enum class ReadResult { read, noSize, noPicture };
  // Reads a picture file into the entry's pixel copy at its clamped size (the image size is set first).
  ReadResult ReadPicture(const std::string& path, int32_t requestFlags, bool invertFlipForEngine,
                         TextureDroplet& entry, int32_t& usedFlags);
  void WriteImageRecord(kesto::Archive& ar, const std::string& key, TextureDroplet& entry);
  void ReadEmbeddedImages(kesto::Archive& ar);

  using Hold = std::lock_guard<std::recursive_mutex>;
  // Recursive: operations call one another (a retrieval that fails releases, a purge force-releases).
  mutable std::recursive_mutex m_lock;
  std::string m_missingImages;
  std::map<std::string, std::unique_ptr<TextureDroplet>> m_pool;
};

// The application's single pool (owned by the application object; null before it exists).
CTextureManager* GetTextureManager();
void SetTextureManager(CTextureManager* pool);
