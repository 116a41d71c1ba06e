/*
 * Binds the AJA kit's functions at run time and gives each open board an object to call them
 * through. Opening a board loads the library on first need, fills one shared table of entry points
 * and keeps the handle the kit returns. After that the object's methods check the handle, call
 * through the table without the load lock, and turn the kit's status into a bool or an empty
 * result. The channel, format and reference accessors are built on the masked register read and
 * write.
 */
#include "boards/aja/Ntv2Kit.h"

#include <atomic>
#include <mutex>

#include "platform/DynamicLibrary.h"
#include "platform/Logger.h"
#include "playout/ChannelHooks.h"

namespace kesto {
namespace {

constexpr const char* kNtv2KitName = "ntv2kit.dll";

// The lock serialises loading and unloading; loaded is atomic because IsNtv2KitLoaded reads it
// without the lock. tried keeps a failed load from being repeated.
struct Ntv2Binding {
  std::mutex lock;
  DynamicLibrary library;
  Ntv2Entries entries;
  std::atomic<bool> loaded{false};
  bool tried = false;
};

Ntv2Binding& Ntv2B() {
  static Ntv2Binding binding;
  return binding;
}

template <class Entry>
bool Ntv2Resolve(DynamicLibrary& library, Entry& entry, const char* name) {
  entry = library.Entry<Entry>(name);
  return entry != nullptr;
}

// Stops at the first missing entry and leaves e partly filled, so the caller passes a local table
// and copies it once all entries are found.
bool Ntv2ResolveAll(DynamicLibrary& l, Ntv2Entries& e) {
  return Ntv2Resolve(l, e.Open, "NTV2Open") && Ntv2Resolve(l, e.Close, "NTV2Close") &&
         Ntv2Resolve(l, e.ReadRegister, "NTV2ReadRegister") && Ntv2Resolve(l, e.WriteRegister, "NTV2WriteRegister") &&
         Ntv2Resolve(l, e.GetNumFrameBuffers, "NTV2GetNumFrameBuffers") &&
         Ntv2Resolve(l, e.GetFrameSize, "NTV2GetFrameSize") && Ntv2Resolve(l, e.DmaWrite, "NTV2DmaWrite") &&
         Ntv2Resolve(l, e.DmaRead, "NTV2DmaRead") && Ntv2Resolve(l, e.AutoCirculate, "NTV2AutoCirculate") &&
         Ntv2Resolve(l, e.WaitForVerticalInterrupt, "NTV2WaitForVerticalInterrupt") &&
         Ntv2Resolve(l, e.SubscribeInterrupt, "NTV2SubscribeInterrupt") &&
         Ntv2Resolve(l, e.GetVersionText, "NTV2GetVersionText") &&
         Ntv2Resolve(l, e.GetVideoFormat, "NTV2GetVideoFormat") &&
         Ntv2Resolve(l, e.SetVideoFormat, "NTV2SetVideoFormat") && Ntv2Resolve(l, e.SetLiveInput, "NTV2SetLiveInput") &&
         Ntv2Resolve(l, e.Capture, "NTV2Capture");
}

}  // namespace

bool LoadNtv2Kit() {
  Ntv2Binding& b = Ntv2B();
  std::lock_guard guard(b.lock);
  if (b.loaded.load() || b.tried) return b.loaded.load();
  b.tried = true;
  if (!b.library.Load(kNtv2KitName)) {
    if (ChannelServices::IsLogging())
      ChannelServices::Log("SplashScreen", LOG_LEVEL_ROUTINE, "No AJA kit: %s", b.library.Error().c_str());
    return false;
  }
  Ntv2Entries entries;
  if (!Ntv2ResolveAll(b.library, entries)) {
    if (ChannelServices::IsLogging())
      ChannelServices::Log("SplashScreen", LOG_LEVEL_ERROR, "One or more functions not found in %s",
                           b.library.Path().c_str());
    b.library.Unload();
    return false;
  }
  b.entries = entries;
  // Set after the table is copied, so a thread that reads true also finds the entries filled.
  b.loaded.store(true);
  return true;
}

bool IsNtv2KitLoaded() { return Ntv2B().loaded.load(); }

const Ntv2Entries& Ntv2() { return Ntv2B().entries; }

// Close the kit objects first: one left open keeps its handle, and apart from Close its methods
// test that handle and not the table, whose entries are null from here on.
void UnloadNtv2KitForTesting() {
  Ntv2Binding& b = Ntv2B();
  std::lock_guard guard(b.lock);
  b.loaded.store(false);
  b.tried = false;
  b.entries = Ntv2Entries{};
  b.library.Unload();
}

// ---- CNTV2Status ----

CNTV2Status::~CNTV2Status() { Close(); }

// Drops a board opened earlier before trying the new one, so a failed open leaves the object
// closed, with m_board already set to the number asked for.
bool CNTV2Status::Open(uint32_t board, uint32_t boardType) {
  Close();
  m_board = board;
  if (!LoadNtv2Kit()) return false;
  Ntv2Handle handle = nullptr;
  if (Ntv2().Open(board, boardType, &handle) != kNtv2Ok) return false;
  m_handle = handle;
  return true;
}

void CNTV2Status::Close() {
  if (m_handle && IsNtv2KitLoaded()) Ntv2().Close(m_handle);
  m_handle = nullptr;
}

// Leaves *value untouched on failure. With mask 0x1E and shift 1, a raw 0x0C gives 0x0C >> 1 = 6.
bool CNTV2Status::ReadRegister(uint32_t reg, uint32_t* value, uint32_t mask, uint32_t shift) const {
  if (!m_handle || !value) return false;
  uint32_t raw = 0;
  if (Ntv2().ReadRegister(m_handle, reg, &raw) != kNtv2Ok) return false;
  *value = (raw & mask) >> shift;
  return true;
}

// A full mask skips the read, as no old bits survive. Otherwise the other bits are kept: raw 0x401
// with value 6, mask 0x1E and shift 1 becomes 0x401 | 0x0C = 0x40D. Value bits outside the mask
// are dropped.
bool CNTV2Status::WriteRegister(uint32_t reg, uint32_t value, uint32_t mask, uint32_t shift) {
  if (!m_handle) return false;
  uint32_t raw = 0;
  if (mask != 0xFFFFFFFFu && Ntv2().ReadRegister(m_handle, reg, &raw) != kNtv2Ok) return false;
  raw = (raw & ~mask) | ((value << shift) & mask);
  return Ntv2().WriteRegister(m_handle, reg, raw) == kNtv2Ok;
}

uint32_t CNTV2Status::GetNumFrameBuffers() const {
  uint32_t count = 0;
  if (!m_handle || Ntv2().GetNumFrameBuffers(m_handle, &count) != kNtv2Ok) return 0;
  return count;
}

bool CNTV2Status::GetFrameSize(uint32_t* width, uint32_t* height) const {
  return m_handle && Ntv2().GetFrameSize(m_handle, width, height) == kNtv2Ok;
}

bool CNTV2Status::DmaWriteFrame(uint32_t frame, const void* data, uint32_t bytes) {
  return m_handle && Ntv2().DmaWrite(m_handle, frame, data, bytes) == kNtv2Ok;
}

bool CNTV2Status::DmaReadFrame(uint32_t frame, void* data, uint32_t bytes) {
  return m_handle && Ntv2().DmaRead(m_handle, frame, data, bytes) == kNtv2Ok;
}

bool CNTV2Status::AutoCirculate(Ntv2AutoCirculateArgs& args) {
  return m_handle && Ntv2().AutoCirculate(m_handle, &args) == kNtv2Ok;
}

bool CNTV2Status::WaitForVerticalInterrupt() {
  return m_handle && Ntv2().WaitForVerticalInterrupt(m_handle, 0) == kNtv2Ok;
}

bool CNTV2Status::SubscribeOutputVerticalEvent(bool on) {
  return m_handle && Ntv2().SubscribeInterrupt(m_handle, on ? 1 : 0) == kNtv2Ok;
}

std::string CNTV2Status::GetVersionText() const {
  if (!m_handle) return {};
  char text[256] = {};
  if (Ntv2().GetVersionText(m_handle, text, sizeof text) != kNtv2Ok) return {};
  return text;
}

// Channel 0 picks the first channel's register and any other number the second's, as in the
// accessors below.
bool CNTV2Status::SetOutputFrame(int channel, uint32_t frame) {
  return WriteRegister(channel == 0 ? ntv2reg::kCh1Output : ntv2reg::kCh2Output, frame);
}

bool CNTV2Status::GetOutputFrame(int channel, uint32_t* frame) const {
  return ReadRegister(channel == 0 ? ntv2reg::kCh1Output : ntv2reg::kCh2Output, frame);
}

bool CNTV2Status::SetPCIAccessFrame(int channel, uint32_t frame) {
  return WriteRegister(channel == 0 ? ntv2reg::kCh1HostAccess : ntv2reg::kCh2HostAccess, frame);
}

bool CNTV2Status::GetPCIAccessFrame(int channel, uint32_t* frame) const {
  return ReadRegister(channel == 0 ? ntv2reg::kCh1HostAccess : ntv2reg::kCh2HostAccess, frame);
}

bool CNTV2Status::GetInputFrame(int channel, uint32_t* frame) const {
  return ReadRegister(channel == 0 ? ntv2reg::kCh1Input : ntv2reg::kCh2Input, frame);
}

bool CNTV2Status::SetFrameBufferFormat(int channel, uint32_t format) {
  return WriteRegister(channel == 0 ? ntv2reg::kCh1Control : ntv2reg::kCh2Control, format, 0x1Eu, 1);
}

bool CNTV2Status::GetFrameBufferFormat(int channel, uint32_t* format) const {
  return ReadRegister(channel == 0 ? ntv2reg::kCh1Control : ntv2reg::kCh2Control, format, 0x1Eu, 1);
}

void CNTV2Status::WaitForField0() {
  // Waiting first means the field bit is read just after an interrupt; if that read fails, there
  // is no second wait.
  WaitForVerticalInterrupt();
  uint32_t field = 0;
  if (ReadRegister(ntv2reg::kStatus, &field, 1u << 23, 23) && field != 0) WaitForVerticalInterrupt();
}

// ---- CNTV2Card ----

uint32_t CNTV2Card::GetBoardIdentity() const {
  // Stays 0 when the register can't be read, since ReadRegister then writes no result.
  uint32_t id = 0;
  ReadRegister(ntv2reg::kBoardId, &id);
  return id;
}

bool CNTV2Card::GetVideoFormat(int32_t* format) const {
  return m_handle && format && Ntv2().GetVideoFormat(m_handle, format) == kNtv2Ok;
}

bool CNTV2Card::SetVideoFormat(int32_t format) { return m_handle && Ntv2().SetVideoFormat(m_handle, format) == kNtv2Ok; }

bool CNTV2Card::GetReference(uint32_t* reference) const {
  return ReadRegister(ntv2reg::kGlobalControl, reference, 3u << 10, 10);
}

bool CNTV2Card::SetReference(uint32_t reference) {
  return WriteRegister(ntv2reg::kGlobalControl, reference, 3u << 10, 10);
}

bool CNTV2Card::SetLiveInput(bool on) { return m_handle && Ntv2().SetLiveInput(m_handle, on ? 1 : 0) == kNtv2Ok; }

bool CNTV2Card::Capture() {
  uint32_t width = 0, height = 0;
  if (!GetFrameSize(&width, &height)) return false;
  // GetFrameSize has already failed for a closed board, so the kit call below has a handle. The
  // width is stored first because GetCapturePitch is computed from it: 1280 gives 5120 bytes a
  // row. Refilling the buffer may move it, so pointers from an earlier capture must not be kept.
  m_captureWidth = width;
  m_captureHeight = height;
  m_capture.assign(size_t(width) * size_t(height) * 4, 0);
  return Ntv2().Capture(m_handle, m_captureMode, m_captureFormat, m_captureRemaining ? 1 : 0, m_capture.data(), width,
                        height, GetCapturePitch()) == kNtv2Ok;
}

}  // namespace kesto
