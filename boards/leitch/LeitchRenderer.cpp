/*
 * Plays frames out through a Leitch DDR board and shows stills on it. Worker threads pass frames
 * along rings: input, then for HD a transcode into fill and key, then the board's framestores,
 * then a display pass that switches framestores by field and feeds an event ring for the callback.
 * Open gets the device handles and workers, Configure builds the rings and resumes the workers,
 * SignalStart lets the display begin, and Close ends it all. A pass holds m_passLock shared and
 * ring changes take it exclusively; m_stop ends passes, m_abort frees a blocked producer.
 */
#include "boards/leitch/LeitchRenderer.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "boards/leitch/LeitchBoards.h"
#include "platform/Worker.h"

namespace kesto {
namespace {

// Longest single wait on a ring, so a waiting thread looks at its stop or abort event about every
// 16 ms.
constexpr DWORD kLeitchStepMs = 16;
constexpr DWORD kLeitchStopLimitMs = 5000;
// PostEvent drops events when the ring is full, so the event ring keeps this minimum even when the
// pixel rings are only two deep.
constexpr unsigned kLeitchMinEventDepth = 30;
constexpr uint32_t kFillNormal = 513, kFillAlternative = 16;
constexpr uint32_t kKeyNormal = 512, kKeyAlternative = 261;
constexpr uint32_t kInputRendered = 0, kInputTranscoded = 17;
constexpr uint32_t kLeitchSetFramestoreNow = 0x80000000u;
constexpr unsigned kLeitchFramestoresPerBank = 4;

// The device each thread uses, per renderer (by its slot number).
thread_local std::vector<std::pair<uint64_t, LtvDevice>> t_devices;
// Starts at 1 because slot 0 marks a renderer that is not open.
std::atomic<uint64_t> g_nextSlot{1};

LtvDevice LeitchThreadDevice(uint64_t slot) {
  for (const auto& [owner, dev] : t_devices)
    if (owner == slot) return dev;
  return nullptr;
}

void RaiseLeitchProcessPriority() {
  // The high priority class where the system allows it (a best effort without the privilege).
  errno = 0;
  // getpriority can return -1 as a real value, so only errno, cleared beforehand, tells an error
  // apart. A process already at -10 or a stronger priority is left as it is.
  const int now = getpriority(PRIO_PROCESS, 0);
  if (errno == 0 && now > -10) setpriority(PRIO_PROCESS, 0, -10);
}

}  // namespace

CLeitchRenderer::CLeitchRenderer(ILeitchRendererOwner* owner) : m_owner(owner) {}

// Can block for up to kLeitchStopLimitMs while Close waits for the workers.
CLeitchRenderer::~CLeitchRenderer() { Close(); }

// ---- handles ----

LtvDevice CLeitchRenderer::GetDeviceHandle(int32_t n) const {
  return n >= 0 && size_t(n) < m_handles.size() ? m_handles[size_t(n)] : nullptr;
}

// A thread that never called SetThreadDevice falls back to handle 0. This lets the same
// WriteFramestore run on the write worker with its own handle and on a caller's thread with the
// first one.
LtvDevice CLeitchRenderer::CurrentDeviceHandle() const {
  if (m_slot != 0)
    if (LtvDevice dev = LeitchThreadDevice(m_slot)) return dev;
  return GetDeviceHandle(0);
}

// Does nothing before Open has given the renderer a slot. A second call on the same thread
// replaces its entry, so a thread holds at most one per renderer.
void CLeitchRenderer::SetThreadDevice(LtvDevice dev) {
  if (m_slot == 0) return;
  for (auto& entry : t_devices)
    if (entry.first == m_slot) {
      entry.second = dev;
      return;
    }
  t_devices.emplace_back(m_slot, dev);
}

// A failure part way leaves the handles opened so far in m_handles, and Close releases them. A
// negative count is treated as zero. With two or more handles the write worker gets one of its
// own.
int32_t CLeitchRenderer::Open(int32_t deviceIndex, int32_t handleCount) {
  if (!Leitch().OpenDevice) return kLtvNotImplemented;
  m_handles.assign(size_t(std::max(handleCount, 0)), nullptr);
  for (LtvDevice& dev : m_handles) {
    const int32_t status = Leitch().OpenDevice(uint32_t(deviceIndex), &dev);
    if (status < 0) return status;
  }
  m_deviceIndex = deviceIndex;
  if (m_slot == 0) m_slot = g_nextSlot.fetch_add(1);
  SetThreadDevice(GetDeviceHandle(0));
  // Without an owner there are no workers and no events, so a later playout Configure fails where
  // it clears m_stop; stills still work.
  if (m_owner) CreateWorkers();
  // Blanks the framestore now on air, which also builds the still ring. The result is that of
  // WriteFramestore, so success is a non-negative value and not always 0.
  return EraseFramestore(nullptr);
}

int32_t CLeitchRenderer::Close() {
  // The workers must end first: they use the rings and the device handles released below.
  StopWorkers(kLeitchStopLimitMs);
  const int32_t status = ReleaseRings();
  delete[] m_lastFrame;
  m_lastFrame = nullptr;
  for (LtvDevice dev : m_handles)
    if (dev && Leitch().ObjDereference) Leitch().ObjDereference(dev);
  m_handles.clear();
  if (m_slot != 0) {
    // Only the calling thread's list can be reached here. Entries left in other threads no longer
    // match, since the next Open draws a fresh slot number.
    std::erase_if(t_devices, [this](const auto& entry) { return entry.first == m_slot; });
    m_slot = 0;
  }
  m_callback.store(nullptr);
  m_user.store(nullptr);
  return status;
}

int32_t CLeitchRenderer::SelectNextGraphicsChannel() {
  LtvDevice dev = CurrentDeviceHandle();
  if (!Leitch().QueryDeviceCaps) return kLtvNotImplemented;
  if (!dev) return kLtvHandle;
  uint32_t caps[7] = {};
  const int32_t status = Leitch().QueryDeviceCaps(dev, caps);
  if (status < 0) return status;
  if (caps[3] == 0) return kLtvFail;  // a board without graphics channels
  // Steps round the board's channels: with two of them, 0 goes to 1 and 1 back to 0. The rings are
  // then dropped, so playout needs a new Configure before it can use the new channel.
  m_graphicsChannel = (m_graphicsChannel + 1) % caps[3];
  ReleaseRings();
  return status;
}

// Returns the exclusive lock on the rings. If a pass is running, it raises m_stop and then waits
// for the passes to let go; *stopped tells the caller that the event has to be cleared again.
// Never call it from inside a pass, which would wait for itself.
std::unique_lock<std::shared_mutex> CLeitchRenderer::HoldRings(bool* stopped) {
  *stopped = false;
  std::unique_lock rings(m_passLock, std::try_to_lock);
  if (rings.owns_lock()) return rings;
  // A pass is running over the rings: it ends at the stop before they change.
  if (m_stop) SetEvent(m_stop);
  *stopped = m_stop != nullptr;
  rings.lock();
  return rings;
}

int32_t CLeitchRenderer::ReleaseRings() {
  bool stopped = false;
  auto rings = HoldRings(&stopped);
  // Cleared only if HoldRings had to raise it; otherwise the event keeps the state it had.
  // m_lastFrame is not a ring and outlives this call.
  if (stopped) ResetEvent(m_stop);
  m_still.reset();
  m_input.reset();
  m_transcode.reset();
  m_graphics.reset();
  m_events.reset();
  return kLtvOk;
}

// ---- configuration ----

int32_t CLeitchRenderer::OnAirFramestore(uint32_t* id) {
  LtvDevice dev = CurrentDeviceHandle();
  if (!Leitch().GfxGetFramestore) return kLtvNotImplemented;
  if (!dev) return kLtvHandle;
  uint32_t record[8] = {};
  const int32_t status = LeitchGetFramestore(dev, m_graphicsChannel, record);
  if (status < 0) return status;
  // An index or offset the ring cannot hold names no framestore of it.
  if (record[0] >= kLeitchFramestoresPerBank || record[3] > 0xFFFF) {
    *id = 0xFFFFFF00u | (m_graphicsChannel & 0xFF);
    return status;
  }
  *id = MakeFramestoreId(m_graphicsChannel, record[0], record[3]);
  return status;
}

// Sets up either playout or stills; playout wins if both flags are set, and neither gives
// kLtvInvalidArg. A standard of 0 means the one the board runs at present.
int32_t CLeitchRenderer::Configure(const LeitchConfig& config) {
  int32_t standard = config.standard;
  if (standard == 0) {
    LtvDevice dev = CurrentDeviceHandle();
    if (!Leitch().VideoGetStandard) return kLtvNotImplemented;
    if (!dev) return kLtvHandle;
    const int32_t status = Leitch().VideoGetStandard(dev, &standard);
    if (status < 0) return status;
  }
  const bool hd = IsLeitchHd(standard);
  uint32_t flags = config.flags;
  unsigned depth = config.depth;
  uint32_t inputType = kInputRendered, fillType = kFillNormal, keyType = kKeyNormal;
  // The owner's options change the pixel types for HD only; SD keeps the defaults chosen above.
  if (hd && m_owner) {
    if (m_owner->IsOptionSet(37)) inputType = kInputTranscoded;
    if (m_owner->IsOptionSet(35)) fillType = kFillAlternative;
    if (m_owner->IsOptionSet(36)) keyType = kKeyAlternative;
    if (!m_owner->IsOptionSet(38)) flags |= kPixelPackBuffer;
  }
  if (flags & kLeitchPlayout) {
    bool stopped = false;
    // Held until all rings are rebuilt, so that no worker can start a pass over a mixture of old
    // and new ones. An early return releases it through the destructor.
    auto rings = HoldRings(&stopped);
    if ((flags & (kPixelPackBuffer | kPixelUnpackBuffer)) && hd && CPixelBuffer::PixelBufferObjectsSupported()) {
      // Pixel buffer objects fix the depth at 2, whatever the caller asked for. Without HD or
      // support for them, both flags are removed and the requested depth stands.
      depth = 2;
      flags |= kPixelForceAllocate;
    } else {
      flags &= ~(kPixelPackBuffer | kPixelUnpackBuffer);
    }
    const uint32_t ringFlags = flags & ~(kLeitchPlayout | kLeitchStill);
    if (!m_input) m_input = std::make_unique<CLtvPixelRingBuffer>();
    if (!m_input->Create(standard, ringFlags, depth, {inputType})) return kLtvFail;
    // HD frames need a second ring with a fill and a key plane. SD frames go from the input ring
    // straight to the framestores, so a transcode ring left from an earlier HD setup is removed.
    if (hd) {
      if (!m_transcode) m_transcode = std::make_unique<CLtvPixelRingBuffer>();
      if (!m_transcode->Create(standard, 0, depth, {fillType, keyType})) return kLtvFail;
    } else {
      m_transcode.reset();
    }
    if (!m_graphics) m_graphics = std::make_unique<CGfxRingBuffer>(this);
    if (!m_graphics->Create(standard, 0)) return kLtvFail;
    uint32_t id = 0;
    // Tells the new ring which framestore the board is showing. If the board cannot be asked,
    // setup goes on without it.
    if (OnAirFramestore(&id) >= 0) m_graphics->SetOnAir(&id);
    if (m_erasePending.load()) {
      const int32_t saved = m_owner ? m_owner->GetVerticalAdjust() : 0;
      if (m_owner) m_owner->SetBaseVerticalAdjust(0);
      // The flag stays set if the erase fails, so the next playout Configure tries again.
      m_erasePending.store(m_graphics->EraseAll() < 0);
      if (m_owner) m_owner->SetBaseVerticalAdjust(saved);
    }
    if (!m_events) m_events = std::make_unique<CEventRingBuffer>();
    if (!m_events->Create(std::max(depth, kLeitchMinEventDepth))) return kLtvFail;
    // Must come before the workers are resumed: HoldRings may have raised the stop, and a pass
    // that finds it set ends at once.
    if (const int32_t status = SetEventState(m_stop, false); status < 0) return status;
    rings.unlock();
    // The early workers fill their rings ahead of time, while the display pass waits for
    // SignalStart. SD has no transcode ring, so that worker stays asleep.
    for (WorkerKind kind : {kTranscodeWorker, kWriteWorker, kDisplayWorker, kEventWorker}) {
      if (kind == kTranscodeWorker && !m_transcode) continue;
      if (const int32_t status = ResumeWorker(kind); status < 0) return status;
    }
    return kLtvOk;
  }
  if (flags & kLeitchStill) {
    if (!m_still) m_still = std::make_unique<CLtvPixelRingBuffer>();
    // Plane 0 takes the rendered still and plane 1 is handed to m_lastFrame by KeepLastFrame. HD
    // adds planes 2 and 3 for the transcoded fill and key that ShowStill uses.
    std::vector<uint32_t> planes = {inputType, inputType};
    if (hd) planes.insert(planes.end(), {fillType, keyType});
    if (!m_still->Create(standard, 0, std::max(depth, 1u), planes)) return kLtvFail;
    KeepLastFrame();
    return kLtvOk;
  }
  return kLtvInvalidArg;
}

// ---- stills ----

int32_t CLeitchRenderer::EnsureStillRing() {
  if (m_still) return kLtvOk;
  const int32_t status = Configure(LeitchConfig{kLeitchStill, 1, 0});
  return status < 0 || !m_still ? kLtvPointer : kLtvOk;
}

CLtvPixelBuffer* CLeitchRenderer::GetStillFrame() {
  if (EnsureStillRing() < 0) return nullptr;
  return m_still->GetPlaneBuffer(0, 0);
}

// Moves plane 1 out of the still ring. If the present last frame has the same format it is kept,
// picture included, and the new plane is freed; otherwise the plane replaces it. Either way the
// ring's entry is cleared, because the memory now has another owner or is gone.
int32_t CLeitchRenderer::KeepLastFrame() {
  if (!m_still) return kLtvPointer;
  CLtvPixelBuffer* plane = m_still->GetPlane(1);
  if (!plane) return kLtvPointer;
  if (m_lastFrame && m_lastFrame->SameFormatAndStandard(*plane)) {
    delete[] plane;
  } else {
    delete[] m_lastFrame;
    m_lastFrame = plane;
  }
  m_still->SetPlane(1, nullptr);
  return kLtvOk;
}

int32_t CLeitchRenderer::SetMixEffect(bool on) {
  if (!Leitch().MixSetMixEffects) return kLtvNotImplemented;
  LtvDevice dev = CurrentDeviceHandle();
  if (!dev) return kLtvHandle;
  uint32_t record[15] = {};
  record[0] = on ? 0 : 3;
  record[5] = 3;
  record[9] = 7;
  record[11] = 13;
  const int32_t status = Leitch().MixSetMixEffects(dev, record);
  if (status < 0) std::fprintf(stderr, "Error: %X setting Mix Effect\n", unsigned(status));
  // Holds the caller for 100 ms after the board call, on failure too.
  Sleep(100);
  return status;
}

// Checks the argument, then the library entry, then the device, with a separate status for each.
// The setters below and GetVideoStandard keep the same order.
int32_t CLeitchRenderer::GetGenlock(uint32_t* record) {
  if (!record) return kLtvPointer;
  if (!Leitch().VideoGetGenlock) return kLtvNotImplemented;
  LtvDevice dev = CurrentDeviceHandle();
  if (!dev) return kLtvHandle;
  return Leitch().VideoGetGenlock(dev, record);
}

int32_t CLeitchRenderer::SetGenlock(const uint32_t* record) {
  if (!record) return kLtvPointer;
  if (!Leitch().VideoSetGenlock) return kLtvNotImplemented;
  LtvDevice dev = CurrentDeviceHandle();
  if (!dev) return kLtvHandle;
  return Leitch().VideoSetGenlock(dev, record);
}

int32_t CLeitchRenderer::SetAncPassThrough(const uint32_t* record) {
  if (!record) return kLtvPointer;
  if (!Leitch().SdiSetAncPassThrough) return kLtvNotImplemented;
  LtvDevice dev = CurrentDeviceHandle();
  if (!dev) return kLtvHandle;
  return Leitch().SdiSetAncPassThrough(dev, record[0]);
}

// Gives 0 on failure as well, so 0 does not prove that the board has no inputs.
uint32_t CLeitchRenderer::GetVideoInputCount() {
  if (!Leitch().QueryDeviceCaps) return 0;
  LtvDevice dev = CurrentDeviceHandle();
  uint32_t caps[7] = {};
  if (!dev || Leitch().QueryDeviceCaps(dev, caps) < 0) return 0;
  return caps[2];
}

int32_t CLeitchRenderer::GetVideoStandard(int32_t* standard) {
  if (!standard) return kLtvPointer;
  if (!Leitch().VideoGetStandard) return kLtvNotImplemented;
  LtvDevice dev = CurrentDeviceHandle();
  if (!dev) return kLtvHandle;
  return Leitch().VideoGetStandard(dev, standard);
}

int32_t CLeitchRenderer::GetFrameRate(double* rate) {
  if (!rate) return kLtvPointer;
  int32_t standard = 0;
  const int32_t status = GetVideoStandard(&standard);
  if (status < 0) return status;
  *rate = LeitchFrameRateOf(standard);
  return status;
}

// Writes straight into the framestore on air, with no ring or field wait. HD transcodes first,
// into the fill and key planes of the buffer's own slot, so the buffer should come from the still
// ring. The result is negative if a step before the write fails, else the 1 or 0 of
// WriteFramestore.
int32_t CLeitchRenderer::ShowStill(CLtvPixelBuffer* buffer, bool keepCopy) {
  if (!m_still || !buffer) return kLtvPointer;
  uint32_t id = 0;
  if (const int32_t status = OnAirFramestore(&id); status < 0) return status;
  int32_t result = 0;
  if (IsLeitchHd(m_still->Standard())) {
    CLtvPixelBuffer* fill = m_still->GetPlaneBuffer(buffer->Slot(), 2);
    CLtvPixelBuffer* key = m_still->GetPlaneBuffer(buffer->Slot(), 3);
    result = Transcode(buffer, fill, key);
    if (result >= 0) result = WriteFramestore(fill, key, &id);
  } else {
    result = WriteFramestore(buffer, nullptr, &id);
  }
  // The copy is made whether or not the board took the picture, and is cut to the smaller of the
  // two buffers.
  if (keepCopy && m_lastFrame && m_lastFrame->Data() && buffer->Data())
    m_lastFrame->CopyFrom(buffer->Data(), std::min(buffer->Size(), m_lastFrame->Size()));
  return result;
}

int32_t CLeitchRenderer::EraseFramestore(const uint32_t* framestoreId) {
  // The target is settled before any memory is cleared, so a failed query leaves the still and the
  // last frame untouched.
  uint32_t id = 0;
  if (framestoreId) {
    id = *framestoreId;
  } else if (const int32_t status = OnAirFramestore(&id); status < 0) {
    return status;
  }
  CLtvPixelBuffer* still = GetStillFrame();
  if (!still || !still->Data()) return kLtvPointer;
  std::memset(still->Data(), 0, still->Size());
  if (m_lastFrame && m_lastFrame->Data()) std::memset(m_lastFrame->Data(), 0, m_lastFrame->Size());
  return WriteFramestore(still, nullptr, &id);
}

// ---- frames in and out ----

int32_t CLeitchRenderer::WriteFramestore(CLtvPixelBuffer* fill, CLtvPixelBuffer* key, const uint32_t* framestoreId) {
  if (!fill) return kLtvPointer;
  uint32_t id = 0;
  if (framestoreId) {
    id = *framestoreId;
  } else if (const int32_t status = OnAirFramestore(&id); status < 0) {
    return status;
  }
  if (!Leitch().GfxWrite) return kLtvNotImplemented;
  LtvDevice dev = CurrentDeviceHandle();
  if (!dev) return kLtvHandle;
  int width = 0, height = 0;
  LeitchRaster(fill->Standard(), &width, &height);
  const int32_t adjust = m_owner ? m_owner->GetVerticalAdjust() : 0;
  const bool hd = IsLeitchHd(fill->Standard());
  auto write = [&](CLtvPixelBuffer* plane, uint32_t extra) {
    const uint32_t type = plane->PixelType();
    const size_t bpp = size_t(LeitchBytesPerPixel(type));
    const bool packed = IsLeitchPackedType(type);
    LtvGfxWriteRecord r;
    r.data = reinterpret_cast<uintptr_t>(plane->Data());
    r.size = uint32_t(plane->Size());
    r.pixelType = type;
    if (!packed) r.scan = LeitchScan(fill->Standard()), r.word4 = 2;
    r.width = uint32_t(width);
    // The adjust shortens the picture in either direction: 1080 lines with an adjust of 8 or -8
    // leave 1072. An adjust larger than the raster gives 0 lines, not a wrapped unsigned number.
    r.height = uint32_t(std::max(0, height - std::abs(adjust)));
    // The id holds the channel in its low byte, the index in the next and the line offset in the
    // upper 16 bits: 0x00100201 is channel 1, index 2, offset 16.
    r.lineOffset = id >> 16;
    r.flags = (hd ? kLtvWriteHd : 0) | (packed ? kLtvWritePacked : 0) | extra;
    // A positive adjust moves the target down. SD must also skip the same lines in memory: 2 lines
    // of 720 pixels at 4 bytes skip 5760 bytes. HD data is not moved, because Transcode has
    // already skipped them in its source and writes its output from the start of the buffer.
    if (adjust > 0) {
      r.lineOffset += uint32_t(adjust);
      if (!hd) {
        const size_t skip = size_t(adjust) * bpp * size_t(width);
        r.data += skip;
        r.size = r.size > skip ? uint32_t(r.size - skip) : 0;
      }
    }
    return Leitch().GfxWrite(dev, id & 0xFF, (id >> 8) & 0xFF, &r);
  };
  // The fill goes first and announces the key. The key is sent even if the fill was refused, and
  // either refusal makes the result 0.
  bool all = write(fill, key ? kLtvWriteKeyFollows : 0) >= 0;
  if (key) all = write(key, kLtvWriteKey | (key ? 0 : 0)) >= 0 && all;
  return all ? 1 : 0;
}

// Splits one rendered frame into a fill and, if the key buffer has data, a key. Both output
// descriptors start as copies of the source, so they share its size after the vertical adjust.
int32_t CLeitchRenderer::Transcode(CLtvPixelBuffer* source, CLtvPixelBuffer* fill, CLtvPixelBuffer* key) {
  if (!source || !fill || !source->Data() || !fill->Data()) return kLtvPointer;
  if (!CurrentDeviceHandle()) return kLtvHandle;
  if (!Leitch().TransCodeImage) return kLtvNotImplemented;
  int width = 0, height = 0;
  LeitchRaster(source->Standard(), &width, &height);
  const int32_t adjust = m_owner ? m_owner->GetVerticalAdjust() : 0;
  const uint32_t scan = LeitchScan(source->Standard());
  LtvImageDescriptor src;
  src.pixelType = source->PixelType();
  src.scan = scan;
  src.planeKind = scan;
  src.width = uint32_t(width);
  src.height = uint32_t(std::max(0, height - std::abs(adjust)));
  src.data = reinterpret_cast<uintptr_t>(source->Data());
  if (adjust > 0) src.data += size_t(adjust) * size_t(LeitchBytesPerPixel(src.pixelType)) * size_t(width);
  LtvImageDescriptor fillImage = src, keyImage = src;
  fillImage.pixelType = fill->PixelType(), fillImage.scan = scan, fillImage.planeKind = 2;
  fillImage.data = reinterpret_cast<uintptr_t>(fill->Data());
  LtvTranscodeControl control;
  control.source = &src;
  control.fill = &fillImage;
  if (key && key->Data()) {
    keyImage.pixelType = key->PixelType(), keyImage.scan = scan, keyImage.planeKind = 1;
    keyImage.data = reinterpret_cast<uintptr_t>(key->Data());
    control.key = &keyImage;
  }
  // Studio range is the default and also applies without an owner; option 34 turns it off.
  control.flags = m_owner && m_owner->IsOptionSet(34) ? 0 : kLtvTranscodeStudioRange;
  const int32_t status = Leitch().TransCodeImage(&control);
  // The sizes the library reports never exceed what the buffers hold.
  fill->SetSize(std::min<size_t>(fillImage.size, fill->AllocatedSize()));
  // The number travels with the picture so that DisplayPass can report it. It is copied even when
  // the transcode fails, which keeps the frame count in step.
  fill->SetFrameNumber(source->FrameNumber());
  if (control.key) {
    key->SetSize(std::min<size_t>(keyImage.size, key->AllocatedSize()));
    key->SetFrameNumber(source->FrameNumber());
  }
  return status;
}

// Blocks until a slot is free or m_abort is set; m_stop does not end this wait. A buffer obtained
// here holds the ring's write slot until SubmitFrame releases it.
CLtvPixelBuffer* CLeitchRenderer::AcquireInputFrame() {
  if (!m_input) return nullptr;
  for (;;) {
    const unsigned slot = m_input->AcquireWrite(kLeitchStepMs);
    if (slot != kNoSlot) return m_input->GetPlaneBuffer(slot, 0);
    if (!m_abort || WaitForSingleObject(m_abort, 0) != WAIT_TIMEOUT) return nullptr;
  }
}

int32_t CLeitchRenderer::SubmitFrame(CLtvPixelBuffer* buffer, bool keepCopy) {
  if (!m_input || !buffer) return kLtvPointer;
  m_input->ReleaseWrite();
  if (keepCopy) {
    // The kept copy lives in m_lastFrame, which exists only after a still setup, so one is made on
    // first need.
    if (!m_lastFrame) EnsureStillRing();
    if (m_lastFrame && buffer->Data()) m_lastFrame->CopyFrom(buffer->Data(), std::min(buffer->Size(), m_lastFrame->Size()));
  }
  return kLtvOk;
}

// The end mark takes an input slot of its own and follows the last frame through the rings, so
// frames already queued are still shown. Like AcquireInputFrame, it waits for a slot until m_abort
// is set.
int32_t CLeitchRenderer::QueueEndOfStream() {
  if (!m_input) return kLtvPointer;
  for (;;) {
    const unsigned slot = m_input->AcquireWrite(kLeitchStepMs);
    if (slot != kNoSlot) {
      CLtvPixelBuffer* buffer = m_input->GetPlaneBuffer(slot, 0);
      if (!buffer) return kLtvPointer;
      buffer->SetFrameNumber(kEndOfStream);
      m_input->ReleaseWrite();
      return kLtvOk;
    }
    if (!m_abort || WaitForSingleObject(m_abort, 0) != WAIT_TIMEOUT) return kLtvPointer;
  }
}

// ---- events and busy bits ----

int32_t CLeitchRenderer::SetStop(bool on) { return SetEventState(m_stop, on); }
// The event resets itself, so one signal starts one display pass. A start given before the pass
// waits for it is kept.
int32_t CLeitchRenderer::SignalStart() { return SetEventState(m_start, true); }
int32_t CLeitchRenderer::SetAbort(bool on) { return SetEventState(m_abort, on); }

LeitchFrameCallback CLeitchRenderer::SetFrameCallback(LeitchFrameCallback callback, void* user) {
  // Stored before the callback, so that EventPass, which loads the callback first, does not pair a
  // new callback with the old pointer.
  m_user.store(user);
  return m_callback.exchange(callback);
}

void CLeitchRenderer::SetBusy(uint32_t bit, bool on) {
  std::lock_guard lock(m_flagLock);
  m_busy = on ? (m_busy | bit) : (m_busy & ~bit);
}

// Polls the busy bits in steps: a limit of 40 ms sleeps 16, 16 and 8 ms, then gives kLtvAbort. A
// limit of 0 tests once, and INFINITE is never counted down.
int32_t CLeitchRenderer::WaitUntilIdle(DWORD timeoutMs) {
  DWORD remaining = timeoutMs;
  for (;;) {
    {
      std::lock_guard lock(m_flagLock);
      if (m_busy == 0) return kLtvOk;
    }
    if (remaining == 0) return kLtvAbort;
    const DWORD step = std::min(kLeitchStepMs, remaining);
    Sleep(step);
    if (remaining != INFINITE) remaining -= step;
  }
}

// ---- workers ----

int32_t CLeitchRenderer::CreateWorkers() {
  RaiseLeitchProcessPriority();
  int32_t status = kLtvOk;
  const int priorities[kWorkerCount] = {THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL,
                                        THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_TIME_CRITICAL};
  // Start resets itself because one pass consumes it. Stop and abort are manual, since several
  // threads must see them and they stay set until cleared.
  if (!m_start) m_start = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (!m_stop) m_stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (!m_abort) m_abort = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (!m_start || !m_stop || !m_abort) status = StatusFromSystemError(GetLastError());
  for (int k = 0; k < kWorkerCount; ++k) {
    if (m_workers[k].load()) continue;
    if (!m_resume[k]) m_resume[k] = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    const auto kind = WorkerKind(k);
    // The thread waits for its first resume before it reads its own handle field.
    HANDLE thread = CreateWorkerThread([this, kind] { return WorkerMain(kind); }, true, priorities[k]);
    if (!thread) {
      status = StatusFromSystemError(GetLastError());
      // One thread that cannot be made does not hold back the others; the last error is returned,
      // and a later call tries again for the empty fields.
      continue;
    }
    m_workers[k].store(thread);
    ResumeThread(thread);
  }
  return status;
}

// One signal gives one pass. The event resets itself, and a signal that arrives during a pass is
// kept and starts another afterwards.
int32_t CLeitchRenderer::ResumeWorker(WorkerKind kind) {
  if (!m_workers[kind].load() || !m_resume[kind]) return kLtvHandle;
  return SetEventState(m_resume[kind], true);
}

int32_t CLeitchRenderer::StopWorkers(DWORD timeoutMs) {
  HANDLE threads[kWorkerCount];
  // The fields are emptied before the workers are woken, because WorkerMain leaves its loop only
  // when it wakes and finds its field empty.
  for (int k = 0; k < kWorkerCount; ++k) threads[k] = m_workers[k].exchange(nullptr);
  if (m_abort) SetEvent(m_abort);
  if (m_stop) SetEvent(m_stop);
  int32_t status = kLtvOk;
  std::vector<HANDLE> running;
  for (int k = 0; k < kWorkerCount; ++k) {
    if (!threads[k]) continue;
    SetEvent(m_resume[k]);  // a waiting worker wakes, finds its field empty and ends
    running.push_back(threads[k]);
  }
  if (!running.empty() && WaitForMultipleObjects(DWORD(running.size()), running.data(), TRUE, timeoutMs) != WAIT_OBJECT_0)
    status = kLtvAbort;
  for (HANDLE thread : running) CloseHandle(thread);
  // After a time-out the events stay open, since a worker that is still running may be waiting on
  // them.
  if (status == kLtvOk) {
    for (HANDLE& resume : m_resume) {
      if (resume) CloseHandle(resume);
      resume = nullptr;
    }
  }
  for (HANDLE* event : {&m_start, &m_stop, &m_abort}) {
    if (*event && status == kLtvOk) CloseHandle(*event);
    if (status == kLtvOk) *event = nullptr;
  }
  return status;
}

bool CLeitchRenderer::Stopped() const {
  // A failed wait counts as a stop.
  return !m_stop || WaitForSingleObject(m_stop, 0) != WAIT_TIMEOUT;
}

DWORD CLeitchRenderer::WorkerMain(WorkerKind kind) {
  LtvDevice dev = GetDeviceHandle(0);
  // With a second handle the write worker does not share the first one with the display worker.
  if (kind == kWriteWorker && m_handles.size() >= 2) dev = GetDeviceHandle(1);
  SetThreadDevice(dev);
  static constexpr uint32_t kBits[kWorkerCount] = {kBusyTranscode, kBusyWrite, kBusyDisplay, kBusyEvent};
  for (;;) {
    WaitForSingleObject(m_resume[kind], INFINITE);
    if (!m_workers[kind].load()) break;
    std::shared_lock rings(m_passLock);  // the rings stay as they are while a pass runs
    SetBusy(kBits[kind], true);
    switch (kind) {
      case kTranscodeWorker: TranscodePass(); break;
      case kWriteWorker: WritePass(); break;
      case kDisplayWorker: DisplayPass(); break;
      default: EventPass(); break;
    }
    SetBusy(kBits[kind], false);
  }
  return 0;
}

// Tries for a slot before it looks at the stop, so a ready slot is handed out even after a stop.
// kNoSlot therefore means both that nothing was ready and that the pass must end.
unsigned CLeitchRenderer::AcquireUntilStopped(CRingBuffer& ring, bool write) {
  for (;;) {
    const unsigned slot = write ? ring.AcquireWrite(kLeitchStepMs) : ring.AcquireRead(kLeitchStepMs);
    if (slot != kNoSlot) return slot;
    if (Stopped()) return kNoSlot;
  }
}

void CLeitchRenderer::TranscodePass() {
  CLtvPixelRingBuffer* input = m_input.get();
  CLtvPixelRingBuffer* output = m_transcode.get();
  if (!input || !output) return;
  while (!Stopped()) {
    const unsigned in = AcquireUntilStopped(*input, false);
    if (in == kNoSlot) return;
    const unsigned out = AcquireUntilStopped(*output, true);
    if (out == kNoSlot) {
      // The input slot is already held here and must not stay open when the pass ends.
      input->ReleaseRead();
      return;
    }
    CLtvPixelBuffer* source = input->GetPlaneBuffer(in, 0);
    CLtvPixelBuffer* fill = output->GetPlaneBuffer(out, 0);
    CLtvPixelBuffer* key = output->GetPlaneBuffer(out, 1);
    bool end = false;
    if (source && source->Data() && source->FrameNumber() != kEndOfStream) {
      Transcode(source, fill, key);
    } else {
      // Both planes get the mark, and WritePass reads it from the fill. A source without data ends
      // the stream in the same way.
      if (fill) fill->SetFrameNumber(kEndOfStream);
      if (key) key->SetFrameNumber(kEndOfStream);
      end = true;
    }
    // The output is published first; the source slot goes back to the producer only after its
    // pixels are no longer needed.
    output->ReleaseWrite();
    input->ReleaseRead();
    if (end) return;
  }
}

void CLeitchRenderer::WritePass() {
  CLtvPixelRingBuffer* source = m_input && IsLeitchHd(m_input->Standard()) ? m_transcode.get() : m_input.get();
  CGfxRingBuffer* graphics = m_graphics.get();
  if (!source || !graphics) return;
  // Only the transcode ring carries a key plane; SD frames are written with the fill alone.
  const bool twoPlanes = source->PlaneCount() >= 2;
  while (!Stopped()) {
    const unsigned in = AcquireUntilStopped(*source, false);
    if (in == kNoSlot) return;
    const unsigned out = AcquireUntilStopped(*graphics, true);
    if (out == kNoSlot) {
      source->ReleaseRead();
      return;
    }
    CLtvPixelBuffer* fill = source->GetPlaneBuffer(in, 0);
    CLtvPixelBuffer* key = twoPlanes ? source->GetPlaneBuffer(in, 1) : nullptr;
    CGfxBuffer* framestore = graphics->GetBuffer(out);
    const int32_t frame = fill ? fill->FrameNumber() : kEndOfStream;
    if (frame != kEndOfStream && framestore) WriteFramestore(fill, key, &framestore->framestoreId);
    // At the end of the stream no pixels are written, but the entry still gets the mark, so
    // DisplayPass meets it after the last real frame.
    if (framestore) framestore->frameNumber = frame;
    graphics->ReleaseWrite();
    source->ReleaseRead();
    if (frame == kEndOfStream) return;
  }
}

void CLeitchRenderer::PostEvent(int32_t frame, int32_t kind) {
  CEventRingBuffer* events = m_events.get();
  if (!events) return;
  // Does not wait, because the display pass calls this between fields and must not miss the next
  // one.
  const unsigned slot = events->AcquireWrite(0);
  if (slot == kNoSlot) return;  // a full ring drops the event
  if (CEventBuffer* event = events->GetEvent(slot)) {
    event->frameNumber = frame;
    event->kind = kind;
  }
  events->ReleaseWrite();
}

// Hands each framestore to the board one field ahead and counts it as on air when a later field
// begins. The queue models that delay: an entry pushed in one field is taken out in the next, or
// two fields later for 720-line standards.
void CLeitchRenderer::DisplayPass() {
  CGfxRingBuffer* graphics = m_graphics.get();
  LtvDevice dev = CurrentDeviceHandle();
  const LeitchEntries& lib = Leitch();
  if (!graphics || !dev || !lib.WaitForTopOfField) return;
  const bool is720 = m_input && IsLeitch720(m_input->Standard());
  std::deque<CGfxBuffer*> queue;  // an empty entry is a field without a new framestore
  bool finished = false;
  HANDLE waits[2] = {m_stop, m_start};
  // If stop and start are both set, the lower index wins, so a stopped pass never begins.
  if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
  CGfxBuffer* onAir = graphics->GetCurrent();
  // A negative number keeps the picture left from before this pass out of the late and on-air
  // reports.
  if (onAir) onAir->frameNumber = -1;
  uint64_t previousVbi = 0;
  for (;;) {
    // A failed wait is no field: nothing goes on air, nothing is reported.
    if (lib.WaitForTopOfField(dev, 0) < 0) {
      if (Stopped()) break;
      continue;
    }
    if (lib.ClockGetVbiCount) {
      uint64_t count = 0;
      if (lib.ClockGetVbiCount(dev, &count) >= 0) {
        // More than two counts since the last pass through the loop means that fields were missed:
        // after 100, a count of 102 is accepted and 103 reports the frame as late.
        if (previousVbi > 0 && count > previousVbi + 2 && onAir && onAir->frameNumber >= 0)
          PostEvent(onAir->frameNumber, kFrameLate);
        previousVbi = count;
      }
    }
    CGfxBuffer* shown = nullptr;
    if (!queue.empty()) {
      shown = queue.front();
      queue.pop_front();
    }
    if (shown) {
      // Matches one AcquireRead from an earlier field. Entries still queued when the pass ends are
      // given back by the loop at the bottom instead.
      graphics->ReleaseRead();
      graphics->SetCurrent(shown);
      onAir = shown;
      if (shown->frameNumber >= 0) PostEvent(shown->frameNumber, kFrameOnAir);
    } else if (finished) {
      // The queue has run dry after the last frame. The stop also ends EventPass, which gets no
      // end mark from here.
      SetEvent(m_stop);
      break;
    }
    if (Stopped()) break;
    if (finished) continue;
    CGfxBuffer* entry = nullptr;
    const unsigned slot = graphics->AcquireRead(0);
    CGfxBuffer* ready = slot != kNoSlot ? graphics->GetBuffer(slot) : nullptr;
    if (slot != kNoSlot && !ready) graphics->UndoRead();  // an index the ring does not hold
    if (!ready) {
      // No new framestore is ready, so the old picture stays for another field and is reported
      // late; an empty entry keeps the queue in step.
      if (onAir && onAir->frameNumber >= 0) PostEvent(onAir->frameNumber, kFrameLate);
    } else if (ready->frameNumber == kEndOfStream) {
      // The end mark is no picture and will never be shown, so its read is taken back at once.
      graphics->UndoRead();
      finished = true;
    } else {
      const uint32_t id = ready->framestoreId;
      const uint32_t record[5] = {(id >> 8) & 0xFF, 0, 0, id >> 16, kLeitchSetFramestoreNow};
      LeitchSetFramestore(dev, id & 0xFF, record);
      entry = ready;
    }
    // The extra empty entry adds the second field of delay. It is pushed only when the queue is
    // empty, so the delay is not added again for every frame.
    if (is720 && queue.empty()) queue.push_back(nullptr);
    queue.push_back(entry);
  }
  // These framestores were acquired but never counted as shown, so each read is undone once.
  for (CGfxBuffer* entry : queue)
    if (entry) graphics->UndoRead();
}

void CLeitchRenderer::EventPass() {
  CEventRingBuffer* events = m_events.get();
  if (!events) return;
  while (!Stopped()) {
    const unsigned slot = AcquireUntilStopped(*events, false);
    if (slot == kNoSlot) return;
    CEventBuffer* event = events->GetEvent(slot);
    const int32_t frame = event ? event->frameNumber : -1;
    const int32_t kind = event ? event->kind : 0;
    // The values are copied out first, so the display pass can reuse the slot while the callback
    // runs.
    events->ReleaseRead();
    if (frame < 0 || frame == kEndOfStream) return;
    // Runs on the event worker with the rings held shared. The callback must not call Configure,
    // SelectNextGraphicsChannel or Close, which wait for this pass to end.
    if (LeitchFrameCallback callback = m_callback.load()) callback(frame, kind, m_user.load());
  }
}

}  // namespace kesto
