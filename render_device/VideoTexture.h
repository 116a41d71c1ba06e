#pragma once
// Live-video textures: the board streams its video input into one texture per board context, and every
// handle created while that context is current shares it through a reference-counted record. The class
// also keeps the defaults for new live-video textures and the switches of the video input.

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "render_device/GL.h"

struct VideoTextureRecord {
  void* context = nullptr;
  GLuint texture = 0;
  std::atomic<long> references{0};
  int width = 512;
  int height = 512;
  bool linearFilter = true;
  bool polygonSmooth = false;
  bool obelShapeEnable = true;
  bool transparencyEnable = false;
};

// The process-wide map from board context to its record. Dravo builds it before the devices and
// destroys it after them; it frees its entries, never the records.
class CVideoTextureRegistry {
public:
  CVideoTextureRegistry();
  ~CVideoTextureRegistry();
  CVideoTextureRegistry(const CVideoTextureRegistry&) = delete;
  CVideoTextureRegistry& operator=(const CVideoTextureRegistry&) = delete;

  static CVideoTextureRegistry* Instance();
  // Creation and release of handles on several render threads go through this lock.
  std::recursive_mutex& Lock() { return m_lock; }
  VideoTextureRecord* Find(void* context);  // adds an empty entry for an unknown context
  void Enter(void* context, VideoTextureRecord* record);
  void Remove(void* context);

private:
  std::recursive_mutex m_lock;
  std::map<void*, VideoTextureRecord*> m_records;
};

class CVideoTexture {
public:
  CVideoTexture() = default;
  ~CVideoTexture();
  CVideoTexture(const CVideoTexture&) = delete;
  CVideoTexture& operator=(const CVideoTexture&) = delete;

  // Attaches the handle to the live-video texture of the current board context; null means GL(-1).
  bool Create(CGL* device = nullptr);
  // Gives up this handle's reference; the last one deletes the record and its texture. Null means GL(1).
  bool Destroy(CGL* device = nullptr);
  // Drops this handle's reference; the last one destroys the record.
  void Release();
  bool Attached() const { return m_record != nullptr; }
  // Keeps the handle on the live-video texture of the board's current context: a handle on another
  // context's texture lets it go first. False off the board device, without a current board context,
  // or where the board gives no live-video texture (a high-definition input).
  bool Attach(CGL* device);
  // The handle's texture on its board context (0 without one).
  GLuint Texture() const { return m_record ? m_record->texture : 0; }
  // Copies the live picture of the handle's texture into `pixels`: width x height, four bytes a pixel in
  // the board's order (blue, green, red, alpha), the first row the top of the picture. Only while the
  // handle's board context is current on `device`.
  bool ReadPixels(CGL* device, std::vector<uint8_t>* pixels, int* width, int* height) const;
  // Live video draws with polygon smoothing as the current board context's texture asks.
  static void ApplyPolygonSmooth(CGL* device);

  // The current board context's record, or the defaults where it has none.
  static unsigned TexID();
  static long RefCount();
  static int Width();
  static int Height();
  static bool LinearFilter();
  static bool PolygonSmooth();
  static bool ObelShapeEnable();
  static bool TransparencyEnable();

  // Defaults for new records; existing ones keep their values.
  static void Width(int value) { s_width = value; }
  static void Height(int value) { s_height = value; }
  static void LinearFilter(bool on) { s_linearFilter = on; }
  static void PolygonSmooth(bool on) { s_polygonSmooth = on; }
  static void ObelShapeEnable(bool on) { s_obelShapeEnable = on; }
  static void TransparencyEnable(bool on) { s_transparencyEnable = on; }

  // Switches of the video input, kept for the elements.
  static int Source() { return s_source; }
  static void Source(int value) { s_source = value; }
  static bool KeyEnable() { return s_keyEnable; }
  static void KeyEnable(bool on) { s_keyEnable = on; }
  static bool ShapeEnable() { return s_shapeEnable; }
  static void ShapeEnable(bool on) { s_shapeEnable = on; }

  // The board's video input/output control register names the input that feeds the live-video
  // texture in two bits; the source number goes there.
  static constexpr unsigned long kCsrSourceShift = 12;
  static constexpr unsigned long kCsrSourceMask = 0x3ul << kCsrSourceShift;
  // The control register with its source bits set to `source` (0 to 3; other values keep the bits).
  static unsigned long WithSource(unsigned long csr, int source);
  // Writes Source() into the control register of `device`, the other bits kept; false when the
  // register cannot be read or written.
  static bool SelectSource(CGL* device);

private:
  static VideoTextureRecord* CurrentRecord();
  static bool SetUp(CGL* device, VideoTextureRecord* record);

  VideoTextureRecord* m_record = nullptr;

  // Read and set from every render thread and the user-interface thread.
  static inline std::atomic<int> s_width{512};
  static inline std::atomic<int> s_height{512};
  static inline std::atomic<bool> s_linearFilter{true};
  static inline std::atomic<bool> s_polygonSmooth{false};
  static inline std::atomic<bool> s_obelShapeEnable{true};
  static inline std::atomic<bool> s_transparencyEnable{true};
  static inline std::atomic<int> s_source{0};
  static inline std::atomic<bool> s_keyEnable{false};
  static inline std::atomic<bool> s_shapeEnable{false};
};
