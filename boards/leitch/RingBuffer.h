#pragma once
// Fixed rings of preallocated slots between one producer and one consumer thread: the ring base
// (two counting semaphores for free and filled slots, a re-entrant lock over the two indices), pixel
// buffers in host memory or as GL pack/unpack buffer objects, and the three rings the Leitch renderer
// builds on them: pictures with one or more planes per slot, the board's graphics framestores, and
// frame events.
//
// GL buffers are made and used through the calling thread's current render device (GL(-1)); those
// calls must run on a thread whose render context is current.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Sync.h"
#include "playout/FrameReadback.h"

namespace kesto {

class CLeitchRenderer;

// Status codes of the Windows kind that the board code answers.
constexpr int32_t kLtvOk = 0;
constexpr int32_t kLtvNotImplemented = int32_t(0x80004001u);
constexpr int32_t kLtvPointer = int32_t(0x80004003u);
constexpr int32_t kLtvAbort = int32_t(0x80004004u);
constexpr int32_t kLtvFail = int32_t(0x80004005u);
constexpr int32_t kLtvHandle = int32_t(0x80070006u);
constexpr int32_t kLtvInvalidArg = int32_t(0x80070057u);

// The frame number of the end-of-stream marker.
constexpr int32_t kEndOfStream = 2147483647;
// The slot answer of a failed acquire.
constexpr unsigned kNoSlot = 0xFFFFFFFFu;

// Pixel buffer flags.
constexpr uint32_t kPixelForceAllocate = 1;  // never stored
constexpr uint32_t kPixelPackBuffer = 2;
constexpr uint32_t kPixelUnpackBuffer = 4;
constexpr uint32_t kPixelExternal = 32;  // the memory belongs to someone else

// The board's video standard sets and pixel types.
bool IsLeitch1080(int32_t standard);
bool IsLeitch720(int32_t standard);
bool IsLeitchHd(int32_t standard);
bool IsLeitchSd(int32_t standard);  // the 525- and 625-line sets
// Width and height of the standard's raster; 0 x 0 for a code outside the four sets.
void LeitchRaster(int32_t standard, int* width, int* height);
int LeitchBytesPerPixel(uint32_t pixelType);
bool IsLeitchPackedType(uint32_t pixelType);
// The scan word of the board's records: 2 for the SD sets, 1 otherwise.
uint32_t LeitchScan(int32_t standard);

class CRingBuffer {
public:
  CRingBuffer();
  virtual ~CRingBuffer();
  CRingBuffer(const CRingBuffer&) = delete;
  CRingBuffer& operator=(const CRingBuffer&) = delete;

  bool Create(unsigned count);

  // The slot index, or kNoSlot on time-out, failure or without semaphores.
  virtual unsigned AcquireWrite(DWORD ms);
  virtual bool ReleaseRead();
  virtual unsigned AcquireRead(DWORD ms);
  virtual bool ReleaseWrite();
  // Gives back the slot just read so that it becomes the next one written.
  virtual bool UndoRead();
  // Takes a free slot (0 ms) and positions the ring after `index`; the slot stays held.
  virtual bool TryAcquireWriteAt(unsigned index);
  virtual bool SetPositionAfter(unsigned index);
  // Frees every filled slot; the read index stays.
  virtual bool Flush();
  virtual bool SetIndices(unsigned index);
  virtual bool Close();
  virtual void Reset();

  unsigned Count() const { return m_count; }
  unsigned ReadIndex() const;
  unsigned WriteIndex() const;
  uint32_t Flags() const { return m_flags; }
  // Slots written and not yet taken by the reader (for waits in tests and diagnostics).
  int Filled() const { return m_filledCount.load(); }
  bool IsCreated() const { return m_free != nullptr; }

protected:
  void CloseSemaphores();
  void SetFlags(uint32_t flags) { m_flags = flags; }

private:
  class Lock;
  HANDLE m_free = nullptr;
  HANDLE m_filled = nullptr;
  HANDLE m_lock = nullptr;  // a re-entrant mutex
  unsigned m_count = 0;
  unsigned m_read = 0;
  unsigned m_write = 0;
  uint32_t m_flags = 0;
  std::atomic<int> m_filledCount{0};
};

class CPixelBuffer {
public:
  CPixelBuffer() = default;
  virtual ~CPixelBuffer();
  CPixelBuffer(const CPixelBuffer&) = delete;
  CPixelBuffer& operator=(const CPixelBuffer&) = delete;

  virtual bool ReleaseSlot();
  virtual bool Allocate(size_t size, uint32_t flags);
  virtual bool Free();
  virtual bool CopyFrom(const void* source, size_t size);
  virtual bool Respecify(uint32_t usage);
  virtual bool Bind(bool on);
  virtual bool IsGlBuffer() const;
  virtual bool Map(uint32_t access);
  virtual bool Unmap();
  virtual bool SameFormat(const CPixelBuffer& other) const;
  virtual void Init();

  void SetRing(CRingBuffer* ring, unsigned slot) { m_ring = ring, m_slot = slot; }
  CRingBuffer* Ring() const { return m_ring; }
  unsigned Slot() const { return m_slot; }
  uint32_t Format() const { return m_format; }
  void SetFormat(uint32_t format) { m_format = format; }
  uint32_t Target() const { return m_target; }
  uint32_t BufferFlags() const { return m_flags; }
  void* Data() const { return m_data; }
  uint32_t GlName() const { return m_name; }
  size_t Size() const { return m_size; }
  void SetSize(size_t size) { m_size = size; }
  int32_t FrameNumber() const { return m_frame; }
  void SetFrameNumber(int32_t frame) { m_frame = frame; }
  // Memory that belongs to someone else (flag 32 buffers).
  void SetExternalData(void* data, size_t size) { m_data = data, m_size = size; }

  static bool PixelBufferObjectsSupported();
  // Tests switch the capability on or off (the GL extension loader sets it in the program).
  static void SetPixelBufferObjectsSupported(bool on);

private:
  CRingBuffer* m_ring = nullptr;
  unsigned m_slot = 0;
  uint32_t m_format = 0x1908;  // GL_RGBA
  uint32_t m_target = 0x88EB;  // GL_PIXEL_PACK_BUFFER
  uint32_t m_flags = 0;
  void* m_data = nullptr;
  uint32_t m_name = 0;
  size_t m_size = 0;
  int32_t m_frame = -1;
};

// A plane buffer of a picture ring: the format is the board's pixel type.
class CLtvPixelBuffer : public CPixelBuffer {
public:
  CLtvPixelBuffer() { SetFormat(0); }
  bool Allocate(size_t size, uint32_t flags) override;
  void Init() override;
  bool SameFormatAndStandard(const CLtvPixelBuffer& other) const;

  bool CopyFrom(const void* source, size_t size) override {
    held = CFrameReadback::Held{};
    return CPixelBuffer::CopyFrom(source, size);
  }
  uint32_t PixelType() const { return Format(); }
  void SetPixelType(uint32_t type) { SetFormat(type); }
  // What the pixels hold for the play thread's reads (CFrameReadback::Held): forgotten whenever the
  // buffer is allocated, initialised or copied into; a writer of its own makes it unknown.
  CFrameReadback::Held held;
  int32_t Standard() const { return m_standard; }
  void SetStandard(int32_t standard) { m_standard = standard; }
  size_t AllocatedSize() const { return m_allocated; }

private:
  int32_t m_standard = 0;
  size_t m_allocated = 0;
};

class CLtvPixelRingBuffer : public CRingBuffer {
public:
  ~CLtvPixelRingBuffer() override;
  bool Close() override;
  void Reset() override;
  bool Create(int32_t standard, uint32_t flags, unsigned depth, const std::vector<uint32_t>& planeTypes);
  bool Reallocate();
  CLtvPixelBuffer* GetPlaneBuffer(unsigned slot, unsigned plane) const;
  uint32_t GetPlaneType(unsigned plane) const;  // 19 when out of range
  CLtvPixelBuffer* GetPlane(unsigned plane) const;
  // Replaces a plane's array (neither freed nor copied; the ring owns what it holds).
  int32_t SetPlane(unsigned plane, CLtvPixelBuffer* array);
  bool IsValid(unsigned slot, unsigned plane) const;

  int32_t Standard() const { return m_standard; }
  unsigned PlaneCount() const { return m_planeCount; }

private:
  void FreePlanes();
  std::vector<uint32_t> m_types;
  int32_t m_standard = 0;
  std::vector<CLtvPixelBuffer*> m_planes;  // arrays of Count() buffers, owned
  unsigned m_planeCount = 0;
};

struct GfxBuffer {
  // Byte 0 graphics channel, byte 1 framestore index, bits 16-31 line offset.
  uint32_t framestoreId = 0;
  int32_t frameNumber = -1;
  unsigned index = 0;
};

class CGfxBuffer : public GfxBuffer {
public:
  virtual ~CGfxBuffer() = default;
};

class CGfxRingBuffer : public CRingBuffer {
public:
  explicit CGfxRingBuffer(CLeitchRenderer* owner = nullptr) : m_owner(owner) {}
  ~CGfxRingBuffer() override;
  bool Close() override;
  void Reset() override;
  bool Create(int32_t standard, uint32_t flags);
  void SetOnAir(const uint32_t* framestoreId);
  CGfxBuffer* GetBuffer(unsigned index) const;
  void SetCurrent(CGfxBuffer* buffer) { m_current = buffer; }
  CGfxBuffer* GetCurrent() const { return m_current; }
  int32_t EraseAll();

private:
  CLeitchRenderer* m_owner;
  std::vector<CGfxBuffer> m_buffers;
  CGfxBuffer* m_current = nullptr;
};

struct CEventBuffer {
  int32_t frameNumber = -1;
  int32_t kind = 0;  // 1 on air, 2 late
};

class CEventRingBuffer : public CRingBuffer {
public:
  ~CEventRingBuffer() override;
  bool Close() override;
  void Reset() override;
  bool Create(unsigned count);
  CEventBuffer* GetEvent(unsigned index);

private:
  std::vector<CEventBuffer> m_events;
};

// Packs a framestore id.
inline uint32_t MakeFramestoreId(uint32_t channel, uint32_t index, uint32_t lineOffset) {
  return (channel & 0xFF) | ((index & 0xFF) << 8) | (lineOffset << 16);
}

}  // namespace kesto
