/*
 * Passes frames between threads through rings of slots: one semaphore counts the free slots,
 * another the filled ones, and a mutex guards the read and write indices. A producer calls
 * AcquireWrite, fills the slot and calls ReleaseWrite; a consumer calls AcquireRead and gives the
 * slot back with ReleaseRead. The indices move on at the acquire and a release names no slot, so
 * slots must be released in the order they were taken. On this base stand rings of pixel planes,
 * framestore ids and events. The pixel buffers use GL buffer objects where requested and
 * supported, otherwise mapped or external memory.
 */
#include "boards/leitch/RingBuffer.h"

#include <sys/mman.h>

#include <atomic>
#include <cstring>

#include "boards/leitch/LeitchRenderer.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "render_device/GL.h"

namespace kesto {
namespace {

constexpr uint32_t kGlPixelPackBuffer = 0x88EB;
constexpr uint32_t kGlPixelUnpackBuffer = 0x88EC;
constexpr uint32_t kGlDynamicDraw = 0x88E8;
constexpr uint32_t kGlDynamicRead = 0x88E9;
constexpr uint32_t kLeitchNoPlaneType = 19;

// -1: as the GL extension loader found it; 0 or 1: set by a test.
std::atomic<int> g_leitchPboOverride{-1};

bool InLeitchSet(int32_t standard, std::initializer_list<int32_t> set) {
  for (int32_t code : set)
    if (code == standard) return true;
  return false;
}

CGL* PixelDevice() { return GL(-1); }

}  // namespace

bool IsLeitch1080(int32_t s) { return InLeitchSet(s, {150, 159, 160, 223, 224, 225, 229, 230}); }
bool IsLeitch720(int32_t s) { return InLeitchSet(s, {323, 324, 325, 329, 330, 350, 359, 360}); }
bool IsLeitchHd(int32_t s) { return IsLeitch1080(s) || IsLeitch720(s); }
bool IsLeitchSd(int32_t s) { return InLeitchSet(s, {523, 524, 525, 529, 624, 625, 626}); }

// An unknown standard leaves 0 x 0, which the ring Create methods take as a refusal. The sets
// don't overlap, so at most one line applies: 525 gives 720 x 486, 625 gives 720 x 576.
void LeitchRaster(int32_t standard, int* width, int* height) {
  *width = *height = 0;
  if (IsLeitch1080(standard)) *width = 1920, *height = 1080;
  if (IsLeitch720(standard)) *width = 1280, *height = 720;
  if (InLeitchSet(standard, {523, 524, 525, 529})) *width = 720, *height = 486;
  if (InLeitchSet(standard, {624, 625, 626})) *width = 720, *height = 576;
}

int LeitchBytesPerPixel(uint32_t type) {
  switch (type) {
    case 0: case 17: case 22: return 4;
    case 1: return 3;
    case 2: case 3: case 4: case 16: case 21: case 64: case 513: return 2;
    case 23: return 6;
    case 128: case 129: return 8;
    case 260: case 261: case 512: return 1;
    default: return 0;
  }
}

bool IsLeitchPackedType(uint32_t type) {
  switch (type) {
    case 16: case 17: case 21: case 260: case 261: case 512: case 513: return true;
    default: return false;
  }
}

// Any code outside the SD set gives 1, unknown ones included, and CaptureImage takes its
// preview-bus path on that value.
uint32_t LeitchScan(int32_t standard) { return IsLeitchSd(standard) ? 2 : 1; }

// ---- CRingBuffer ----

class CRingBuffer::Lock {
public:
  // The mutex has to be recursive: Flush holds it while AcquireRead and SetIndices take it again
  // on the same thread.
  explicit Lock(HANDLE mutex) : m_mutex(mutex) { WaitForSingleObject(m_mutex, INFINITE); }
  ~Lock() { ReleaseMutex(m_mutex); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

private:
  HANDLE m_mutex;
};

CRingBuffer::CRingBuffer() : m_lock(CreateMutex(nullptr, FALSE, nullptr)) {}

CRingBuffer::~CRingBuffer() {
  // The semaphores go first because Reset only forgets their handles, and the mutex goes last
  // because Reset still locks it.
  CloseSemaphores();
  CRingBuffer::Reset();
  CloseHandle(m_lock);
}

void CRingBuffer::CloseSemaphores() {
  if (m_free) CloseHandle(m_free);
  if (m_filled) CloseHandle(m_filled);
  m_free = m_filled = nullptr;
}

// Starts with every slot free: a count of 4 gives 4 free and 0 filled. The indices aren't touched,
// so a ring that was in use must be closed first to bring them back to 0.
bool CRingBuffer::Create(unsigned count) {
  if (count == 0) return false;
  CloseSemaphores();
  m_filled = CreateSemaphore(nullptr, 0, LONG(count), nullptr);
  m_free = CreateSemaphore(nullptr, LONG(count), LONG(count), nullptr);
  m_count = count;
  return m_filled && m_free;
}

unsigned CRingBuffer::AcquireWrite(DWORD ms) {
  // The wait happens before the lock is taken; a writer blocked here while holding the lock would
  // keep a reader from ever freeing a slot. A timeout and a ring without semaphores both give
  // kNoSlot.
  if (!m_free || WaitForSingleObject(m_free, ms) != WAIT_OBJECT_0) return kNoSlot;
  Lock lock(m_lock);
  const unsigned index = m_write;
  m_write = (m_write + 1) % m_count;
  return index;
}

// A release on a ring whose slots are all free already leaves the count at its maximum; it still
// counts as done, so that UndoRead at the start of a ring steps both indices back to the last slot.
bool CRingBuffer::ReleaseRead() {
  if (!m_free) return false;
  ReleaseSemaphore(m_free, 1, nullptr);
  return true;
}

unsigned CRingBuffer::AcquireRead(DWORD ms) {
  if (!m_filled || WaitForSingleObject(m_filled, ms) != WAIT_OBJECT_0) return kNoSlot;
  m_filledCount.fetch_sub(1);
  Lock lock(m_lock);
  const unsigned index = m_read;
  m_read = (m_read + 1) % m_count;
  return index;
}

bool CRingBuffer::ReleaseWrite() {
  if (!m_filled) return false;
  // Counted before the semaphore is released, since a reader may wake at once and subtract. If the
  // semaphore is already at its maximum, the count is taken back.
  m_filledCount.fetch_add(1);
  if (ReleaseSemaphore(m_filled, 1, nullptr)) return true;
  m_filledCount.fetch_sub(1);
  return false;
}

bool CRingBuffer::UndoRead() {
  Lock lock(m_lock);
  if (!ReleaseRead()) return false;
  const auto back = [this](unsigned i) { return i == 0 ? m_count - 1 : i - 1; };
  // Must compare before m_read moves. With both indices at 0 in a ring of 4, both go to 3, so the
  // next write and the read after it meet in the same slot again.
  if (m_write == m_read) m_write = back(m_write);
  m_read = back(m_read);
  return true;
}

// Takes one slot off the free count and places the indices behind the given one, so that this slot
// is the one in use. For index 2 in an idle ring of 6, 5 slots stay free and the next write gets
// slot 3.
bool CRingBuffer::TryAcquireWriteAt(unsigned index) {
  if (AcquireWrite(0) == kNoSlot) return false;
  return SetPositionAfter(index);
}

bool CRingBuffer::SetPositionAfter(unsigned index) {
  if (m_count == 0) return false;
  return SetIndices((index + 1) % m_count);  // kNoSlot + 1 wraps to 0
}

// Turns filled slots back into free ones and rewinds both indices to the old read position. With
// read 1, write 3 and 2 filled of 4, two rounds leave 4 free and both indices at 1. Slots a thread
// still holds aren't recovered until it releases them.
bool CRingBuffer::Flush() {
  Lock lock(m_lock);
  const unsigned read = m_read;
  while (AcquireRead(0) != kNoSlot) ReleaseRead();
  return SetIndices(read);
}

// Equal indices are right only when no slot is waiting to be read, so callers drain or reset the
// ring first.
bool CRingBuffer::SetIndices(unsigned index) {
  Lock lock(m_lock);
  m_read = m_write = index;
  return true;
}

bool CRingBuffer::Close() {
  CloseSemaphores();
  Reset();
  return true;
}

// Drops the semaphore handles without closing them; CloseSemaphores has to run before it.
void CRingBuffer::Reset() {
  m_free = m_filled = nullptr;
  m_filledCount.store(0);
  SetIndices(0);
  m_flags = 0;
}

unsigned CRingBuffer::ReadIndex() const {
  Lock lock(m_lock);
  return m_read;
}

unsigned CRingBuffer::WriteIndex() const {
  Lock lock(m_lock);
  return m_write;
}

// ---- CPixelBuffer ----

bool CPixelBuffer::PixelBufferObjectsSupported() {
  const int forced = g_leitchPboOverride.load();
  return forced >= 0 ? forced == 1 : GLExtensions().pixelBuffer;
}

void CPixelBuffer::SetPixelBufferObjectsSupported(bool on) { g_leitchPboOverride.store(on ? 1 : 0); }

CPixelBuffer::~CPixelBuffer() { CPixelBuffer::Free(); }

// Gives back one slot by count, not this buffer's own number, so the order of release matters. A
// buffer without a ring returns false.
bool CPixelBuffer::ReleaseSlot() { return m_ring && m_ring->ReleaseRead(); }

bool CPixelBuffer::Allocate(size_t size, uint32_t flags) {
  // The force flag is stripped before the flags are stored, so a request that carries it never
  // matches and always allocates anew.
  if (size == m_size && flags == m_flags) return true;
  // For a buffer that held memory this also resets the ring, slot and frame number, so those must
  // be set again after a new allocation.
  Free();
  flags &= ~kPixelForceAllocate;
  uint32_t target = kGlPixelPackBuffer, usage = kGlDynamicRead;
  // When both the pack and the unpack flag are set, unpack decides the target.
  if (flags & kPixelUnpackBuffer) target = kGlPixelUnpackBuffer, usage = kGlDynamicDraw;
  CGL* gl = (flags & (kPixelPackBuffer | kPixelUnpackBuffer)) && PixelBufferObjectsSupported() ? PixelDevice() : nullptr;
  if (gl) {
    GLuint name = 0;
    gl->GenBuffers(1, &name);
    if (name != 0) {
      gl->BindBuffer(target, name);
      gl->BufferData(target, GLsizeiptr(size), nullptr, usage);
      gl->GetError();  // an allocation error shows at the first map
      m_name = name, m_target = target, m_flags = flags, m_size = size;
      return true;
    }
  }
  // Reached without GL support or when no name was generated. Clearing the two flags makes the
  // other methods treat the buffer as plain memory.
  flags &= ~(kPixelPackBuffer | kPixelUnpackBuffer);
  // External buffers get only their size and flags here; the memory comes from elsewhere and Free
  // won't unmap it. Otherwise the pages arrive zeroed, and a size of 0 fails.
  if (!(flags & kPixelExternal)) {
    void* memory = size ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) : nullptr;
    if (memory == MAP_FAILED || !memory) return false;
    m_data = memory;
  }
  m_flags = flags, m_size = size;
  return true;
}

bool CPixelBuffer::Free() {
  if (m_name != 0) {
    if (CGL* gl = PixelDevice()) {
      gl->BindBuffer(m_target, m_name);
      if (m_data) gl->UnmapBuffer(m_target);
      gl->BindBuffer(m_target, 0);
      gl->DeleteBuffers(1, &m_name);
    }
    Init();
    return true;
  }
  if (!m_data) return false;
  // Needs m_size as it was at the mapping, hence Init comes after it.
  if (!(m_flags & kPixelExternal)) munmap(m_data, m_size);
  Init();
  return true;
}

// A size of 0 copies the whole buffer, so the source must then hold m_size bytes. A GL buffer has
// to be mapped first, as m_data is null until then.
bool CPixelBuffer::CopyFrom(const void* source, size_t size) {
  if (!source || !m_data || size > m_size) return false;
  std::memcpy(m_data, source, size ? size : m_size);
  return true;
}

bool CPixelBuffer::Respecify(uint32_t usage) {
  CGL* gl = PixelDevice();
  if (!PixelBufferObjectsSupported() || !gl || m_name == 0) return false;
  gl->BindBuffer(m_target, m_name);
  // A null source gives the buffer new storage of the same size with undefined contents, which
  // lets the driver leave the old storage to a transfer still under way. The buffer stays bound.
  gl->BufferData(m_target, GLsizeiptr(m_size), nullptr, usage);
  return gl->GetError() == GL_NO_ERROR;
}

bool CPixelBuffer::Bind(bool on) {
  CGL* gl = PixelDevice();
  if (!IsGlBuffer() || !gl) return false;
  // Clears an earlier error so that the check below sees the one from this bind.
  gl->GetError();
  gl->BindBuffer(m_target, on ? m_name : 0);
  if (gl->GetError() != GL_NO_ERROR) return false;
  // GL can't transfer to or from a mapped buffer. Unmap restores the binding it finds, so the bind
  // just made survives it.
  Unmap();
  return true;
}

bool CPixelBuffer::IsGlBuffer() const {
  return PixelBufferObjectsSupported() && (m_flags & (kPixelPackBuffer | kPixelUnpackBuffer)) && m_name != 0;
}

bool CPixelBuffer::Map(uint32_t access) {
  CGL* gl = PixelDevice();
  if (!IsGlBuffer() || !gl) return false;
  // The map addresses whatever the target holds: make sure it is this buffer.
  gl->BindBuffer(m_target, m_name);
  // The pointer is valid until Unmap, and the buffer stays bound to its target afterwards.
  m_data = gl->MapBuffer(m_target, access);
  return m_data != nullptr;
}

// Also returns true for a GL buffer that wasn't mapped; false means that it is no GL buffer or
// that there is no device.
bool CPixelBuffer::Unmap() {
  CGL* gl = PixelDevice();
  if (!IsGlBuffer() || !gl) return false;
  if (m_data) {
    GLint bound = 0;
    gl->GetIntegerv(m_target == kGlPixelPackBuffer ? 0x88ED : 0x88EF, &bound);  // the binding of the target
    gl->BindBuffer(m_target, m_name);
    gl->UnmapBuffer(m_target);
    gl->BindBuffer(m_target, GLuint(bound));
    m_data = nullptr;
  }
  return true;
}

bool CPixelBuffer::SameFormat(const CPixelBuffer& other) const {
  return m_size == other.m_size && m_format == other.m_format && m_flags == other.m_flags;
}

// Only forgets the memory and the GL name, so both must be released before this runs.
void CPixelBuffer::Init() {
  m_ring = nullptr;
  m_slot = 0;
  m_format = 0x1908;
  m_target = kGlPixelPackBuffer;
  m_flags = 0;
  m_data = nullptr;
  m_name = 0;
  m_size = 0;
  m_frame = -1;
}

// ---- CLtvPixelBuffer ----

bool CLtvPixelBuffer::Allocate(size_t size, uint32_t flags) {
  // Cleared even when size and flags match and the existing memory is kept.
  held = CFrameReadback::Held{};
  if (!CPixelBuffer::Allocate(size, flags)) return false;
  m_allocated = size;
  return true;
}

void CLtvPixelBuffer::Init() {
  CPixelBuffer::Init();
  // Comes after the base call, which would otherwise leave its own format of 0x1908 in place.
  SetFormat(0);
  m_standard = 0;
  m_allocated = 0;
  held = CFrameReadback::Held{};
}

bool CLtvPixelBuffer::SameFormatAndStandard(const CLtvPixelBuffer& other) const {
  return SameFormat(other) && m_standard == other.m_standard;
}

// ---- CLtvPixelRingBuffer ----

CLtvPixelRingBuffer::~CLtvPixelRingBuffer() { FreePlanes(); }

void CLtvPixelRingBuffer::FreePlanes() {
  // An array put in with SetPlane is deleted here too, so it must come from new[] and belong to
  // the ring.
  for (CLtvPixelBuffer* plane : m_planes) delete[] plane;
  m_planes.clear();
  m_types.clear();
}

bool CLtvPixelRingBuffer::Close() {
  // Has to run before the resets, which clear the list of arrays without deleting them.
  FreePlanes();
  CRingBuffer::Close();
  Reset();
  return true;
}

void CLtvPixelRingBuffer::Reset() {
  CRingBuffer::Reset();
  m_standard = 0;
  m_planes.clear();
  m_types.clear();
  m_planeCount = 0;
}

bool CLtvPixelRingBuffer::Create(int32_t standard, uint32_t flags, unsigned depth,
                                 const std::vector<uint32_t>& planeTypes) {
  int width = 0, height = 0;
  LeitchRaster(standard, &width, &height);
  if (planeTypes.empty() || width == 0 || depth == 0) return false;
  if (!m_planes.empty()) {
    // An identical request keeps the buffers and just empties the ring. The stored flags never
    // contain the force flag, so a request with it rebuilds everything.
    if (standard == m_standard && flags == Flags() && depth == Count() && planeTypes == m_types) return Flush();
    Close();
  }
  m_types = planeTypes;
  if (!CRingBuffer::Create(depth)) {
    Close();
    return false;
  }
  flags &= ~kPixelForceAllocate;
  for (uint32_t type : planeTypes) {
    auto* plane = new CLtvPixelBuffer[depth];
    // Listed before its buffers are allocated, so that Close frees a half-built plane when an
    // allocation fails.
    m_planes.push_back(plane);
    m_planeCount = unsigned(m_planes.size());
    // For example, 1920 x 1080 at type 2 (2 bytes) gives 4147200 bytes for each buffer.
    const size_t bytes = size_t(width) * size_t(height) * size_t(LeitchBytesPerPixel(type));
    for (unsigned k = 0; k < depth; ++k) {
      if (!plane[k].Allocate(bytes, flags)) {
        SetFlags(flags);
        Close();
        return false;
      }
      plane[k].SetRing(this, k);
      plane[k].SetStandard(standard);
      plane[k].SetPixelType(type);
    }
  }
  m_standard = standard;
  m_planeCount = unsigned(m_planes.size());
  SetFlags(flags);
  return true;
}

bool CLtvPixelRingBuffer::Reallocate() {
  if (m_planes.empty()) return false;
  bool all = true;
  for (unsigned n = 0; n < Count(); ++n) {
    // Taking each slot as a writer makes sure nobody uses its memory during the exchange, and it
    // waits without limit for busy ones. In a ring of 4 with the write index at 2 the order is 2,
    // 3, 0, 1, which brings the index back to 2.
    const unsigned slot = AcquireWrite(INFINITE);
    if (slot == kNoSlot) return false;
    for (CLtvPixelBuffer* plane : m_planes) {
      CLtvPixelBuffer& buffer = plane[slot];
      // A new allocation starts from a blank buffer: keep what ties it to this ring.
      const uint32_t type = buffer.PixelType();
      const int32_t standard = buffer.Standard();
      // The allocation stands before the && so that one failure doesn't skip the remaining
      // buffers.
      all = buffer.Allocate(buffer.Size(), buffer.BufferFlags() | kPixelForceAllocate) && all;
      buffer.SetRing(this, slot);
      buffer.SetPixelType(type);
      buffer.SetStandard(standard);
    }
    // Hands the slot straight back as free, without a reader ever seeing it.
    ReleaseRead();
  }
  return all;
}

// A slot out of range, kNoSlot included, falls back to slot 0, while a bad plane gives null.
// Callers that must tell the difference ask IsValid first.
CLtvPixelBuffer* CLtvPixelRingBuffer::GetPlaneBuffer(unsigned slot, unsigned plane) const {
  if (plane >= m_planeCount || plane >= m_planes.size() || !m_planes[plane]) return nullptr;
  return &m_planes[plane][slot < Count() ? slot : 0];
}

uint32_t CLtvPixelRingBuffer::GetPlaneType(unsigned plane) const {
  return plane < m_types.size() ? m_types[plane] : kLeitchNoPlaneType;
}

CLtvPixelBuffer* CLtvPixelRingBuffer::GetPlane(unsigned plane) const {
  return plane < m_planes.size() ? m_planes[plane] : nullptr;
}

int32_t CLtvPixelRingBuffer::SetPlane(unsigned plane, CLtvPixelBuffer* array) {
  if (plane >= m_planes.size()) return kLtvPointer;
  // The previous array isn't deleted; whoever replaces it takes over its ownership. The list of
  // types stays as it was.
  m_planes[plane] = array;
  return kLtvOk;
}

bool CLtvPixelRingBuffer::IsValid(unsigned slot, unsigned plane) const {
  return slot < Count() && plane < m_planeCount && plane < m_planes.size() && m_planes[plane];
}

// ---- CGfxRingBuffer ----

CGfxRingBuffer::~CGfxRingBuffer() { m_buffers.clear(); }

bool CGfxRingBuffer::Close() {
  if (m_buffers.empty()) return false;
  m_buffers.clear();
  CRingBuffer::Close();
  Reset();
  return true;
}

void CGfxRingBuffer::Reset() {
  CRingBuffer::Reset();
  m_buffers.clear();
  m_current = nullptr;
}

bool CGfxRingBuffer::Create(int32_t standard, uint32_t flags) {
  int width = 0, height = 0;
  LeitchRaster(standard, &width, &height);
  if (height == 0) return false;
  const unsigned count = IsLeitchHd(standard) ? 8 : 6;
  const unsigned bank = count / 2;
  if (!m_buffers.empty()) {
    if (count == Count()) return Flush();
    Close();
  }
  if (!CRingBuffer::Create(count)) {
    // The buffer list is still empty here, so this class's own Close would return early and leave
    // a semaphore open.
    CRingBuffer::Close();
    return false;
  }
  m_buffers.resize(count);
  for (unsigned i = 0; i < count; ++i) {
    m_buffers[i].index = i;
    m_buffers[i].frameNumber = -1;
    // Two banks, the second one picture height further down. For standard 525 there are 6 buffers
    // in banks of 3, so index 4 gets position 1 and offset 486.
    m_buffers[i].framestoreId = MakeFramestoreId(0, i % bank, i < bank ? 0 : uint32_t(height));
  }
  SetFlags(flags & ~kPixelForceAllocate);
  return true;
}

void CGfxRingBuffer::SetOnAir(const uint32_t* id) {
  if (!id) return;
  unsigned found = kNoSlot;
  for (CGfxBuffer& buffer : m_buffers) {
    // The low byte is the graphics channel and is rewritten in every buffer; the bits above it
    // identify the framestore and are what the match compares.
    buffer.framestoreId = (buffer.framestoreId & ~0xFFu) | (*id & 0xFFu);
    if ((buffer.framestoreId >> 8) == (*id >> 8)) found = buffer.index;
  }
  CGfxBuffer* before = m_current;
  m_current = found != kNoSlot ? &m_buffers[found] : nullptr;
  // The first framestore on air takes a slot off the free count. Later calls only move the
  // indices, since that slot is already accounted for.
  if (before) {
    SetPositionAfter(found);
  } else {
    TryAcquireWriteAt(found);
  }
}

CGfxBuffer* CGfxRingBuffer::GetBuffer(unsigned index) const {
  if (index >= m_buffers.size()) return nullptr;
  return const_cast<CGfxBuffer*>(&m_buffers[index]);
}

int32_t CGfxRingBuffer::EraseAll() {
  if (!m_owner) return kLtvPointer;
  int32_t result = kLtvOk;
  for (const CGfxBuffer& buffer : m_buffers) {
    // The ids carry the channel of the last SetOnAir, so that channel's framestores are the ones
    // erased.
    const uint32_t id = buffer.framestoreId;
    result = m_owner->EraseFramestore(&id);
  }
  return result;
}

// ---- CEventRingBuffer ----

CEventRingBuffer::~CEventRingBuffer() { m_events.clear(); }

bool CEventRingBuffer::Close() {
  if (m_events.empty()) return false;
  m_events.clear();
  CRingBuffer::Close();
  Reset();
  return true;
}

void CEventRingBuffer::Reset() {
  CRingBuffer::Reset();
  m_events.clear();
}

bool CEventRingBuffer::Create(unsigned count) {
  if (count == 0) return false;
  if (!m_events.empty()) {
    if (count == Count()) return Flush();
    Close();
  }
  if (!CRingBuffer::Create(count)) {
    CRingBuffer::Close();
    return false;
  }
  // Replaces every event with a blank one, so pointers obtained from GetEvent earlier are no
  // longer valid.
  m_events.assign(count, CEventBuffer{});
  return true;
}

// kNoSlot lies beyond any size, so the result of a failed acquire can be passed in and gives null.
CEventBuffer* CEventRingBuffer::GetEvent(unsigned index) { return index < m_events.size() ? &m_events[index] : nullptr; }

}  // namespace kesto
