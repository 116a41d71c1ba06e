// The board set-up of a Leitch renderer: the video standard with the mixer and output routing of its
// set, outputs, the system text, the library version, and the captures of the video input and of
// framestores. Set-up runs on the user-interface thread with that thread's own device handle.

#include <atomic>
#include <cstdio>
#include <cstring>

#include "boards/leitch/LeitchBoards.h"
#include "boards/leitch/LeitchLibrary.h"
#include "boards/leitch/LeitchRenderer.h"
#include "platform/Sync.h"

namespace kesto {
namespace {

// Every layer record is zeroed at this length before it is filled, so a word the set-up code
// doesn't name goes to the board as 0 unless an earlier layer of the same function left a value
// there.
constexpr int kMixLayerWords = 20;
constexpr uint32_t kCaptureOneField = 4;
constexpr uint32_t kCaptureKeyFollows = 8;
constexpr uint32_t kCaptureFillOnly = 16;

// Writes a failed set-up step to the error stream; true when the step failed.
bool Failed(int32_t status, const char* message) {
  // Statuses of 0 and above count as success. The message is used as the format string itself, so
  // it must hold exactly one conversion that takes an unsigned value, as the %X in the messages
  // below does.
  if (status >= 0) return false;
  std::fprintf(stderr, message, unsigned(status));
  return true;
}

std::atomic<DWORD> g_settleMs{1000};

// The 525-line standards (523, 524, 525, 529).
bool Is525LineSet(int32_t standard) { return standard / 10 == 52; }

}  // namespace

void CLeitchRenderer::SetSettleTimeForTesting(DWORD milliseconds) { g_settleMs.store(milliseconds); }

// Layers count from 0 here and from 1 in the error messages: layer 2 is the one reported as "Mix
// Layer 3".
int32_t CLeitchRenderer::SetMixLayer(uint32_t layer, const uint32_t* record) {
  if (!Leitch().MixSetMixLayer) return kLtvNotImplemented;
  LtvDevice dev = CurrentDeviceHandle();
  if (!dev) return kLtvHandle;
  return Leitch().MixSetMixLayer(dev, layer, record);
}

int32_t CLeitchRenderer::SetRouting(uint32_t bus, uint32_t source, uint32_t second) {
  if (!Leitch().MixSetSimpleMux) return kLtvNotImplemented;
  LtvDevice dev = CurrentDeviceHandle();
  if (!dev) return kLtvHandle;
  const uint32_t mux[2] = {source, second};
  return Leitch().MixSetSimpleMux(dev, bus, mux);
}

// The order matters: standard, reset, settling time, and only then the mixer and routing. A
// failure to set the standard returns before the mixer is touched, so the set-up of the previous
// standard stays in place.
int32_t CLeitchRenderer::SetVideoStandard(int32_t standard) {
  if (!Leitch().VideoSetStandard) return kLtvNotImplemented;
  LtvDevice dev = CurrentDeviceHandle();
  if (!dev) return kLtvHandle;
  if (const int32_t status = Leitch().VideoSetStandard(dev, standard); status < 0) return status;
  if (Leitch().DdrReset) Leitch().DdrReset(dev, 0xFFF);
  Sleep(g_settleMs.load());
  // -1 has to become the real standard before the choice below. IsLeitchHd(-1) is false, so an HD
  // board would otherwise get the SD mixer.
  if (standard == -1)
    if (const int32_t status = GetVideoStandard(&standard); status < 0) return status;
  return IsLeitchHd(standard) ? SetUpHdMixer() : SetUpSdMixer();
}

// Works from the top layer down: layer 2 off, graphics on layer 1, video clip on layer 0, then the
// routing. The first failing step ends the set-up and leaves the earlier steps in force.
int32_t CLeitchRenderer::SetUpHdMixer() {
  LtvDevice dev = CurrentDeviceHandle();
  if (!dev) return kLtvHandle;
  if (Leitch().SetHdVideoMixerType) Leitch().SetHdVideoMixerType(dev, 1);
  uint32_t layer[kMixLayerWords] = {};
  int32_t status = SetMixLayer(2, layer);
  if (Failed(status, "Error: %X disabling Mix Layer 3\n")) return status;
  layer[0] = 4, layer[1] = 1, layer[3] = 4, layer[9] = 128, layer[19] = 5;
  status = SetMixLayer(1, layer);
  if (status < 0) {
    // Boards without the keyed graphics mode take the plain one.
    layer[0] = 1;
    // The second attempt differs only in word 0 (1 instead of 4). Its status replaces the first
    // one, so an error is reported only when both modes are refused.
    status = SetMixLayer(1, layer);
  }
  if (Failed(status, "Error: %X setting Mix Layer 2 to Graphics 0\n")) return status;
  // The record still holds the values of layer 1. Words 1 and 3 are cleared for that reason, while
  // word 9 (128) and word 19 (5) carry over on purpose of the reuse and reach layer 0 as well.
  layer[0] = 1, layer[1] = 0, layer[3] = 0, layer[4] = 1, layer[7] = 16, layer[8] = 15;
  status = SetMixLayer(0, layer);
  if (Failed(status, "Error: %X setting Mix Layer 1 to Video Clip\n")) return status;
  if (status = SetMixEffect(false); status < 0) return status;
  struct Route {
    uint32_t bus, source;
    const char* message;
  };
  static constexpr Route kRoutes[] = {
      {0, 14, "Error: %X setting routing for preview bus\n"},
      {4, 9, "Error: %X setting routing for SDI Out 0\n"},
      {3, 8, "Error: %X setting routing for SDI Out 1\n"},
      {2, 8, "Error: %X setting routing for Downconverter\n"},
  };
  // Stops at the first bus that fails, so the buses further down the table keep their old source.
  for (const Route& r : kRoutes) {
    status = SetRouting(r.bus, r.source, 0);
    if (Failed(status, r.message)) return status;
  }
  Sleep(100);
  return kLtvOk;
}

// Unlike the HD set-up this one switches the mix effect off first and builds the layers from the
// bottom up, with layer 2 disabled last.
int32_t CLeitchRenderer::SetUpSdMixer() {
  if (const int32_t status = SetMixEffect(false); status < 0) return status;
  uint32_t layer[kMixLayerWords] = {};
  layer[0] = 1, layer[4] = 1, layer[5] = 10, layer[7] = 16, layer[8] = 15, layer[9] = 128, layer[19] = 5;
  int32_t status = SetMixLayer(0, layer);
  if (Failed(status, "Error: %X setting Mix Layer 1 to Video Clip\n")) return status;
  // Again the record is reused: words 4, 7 and 8 of the video layer go back to 0, word 5 changes
  // from 10 to 11, and words 9 and 19 stay at 128 and 5.
  layer[0] = 4, layer[1] = 1, layer[3] = 4, layer[4] = 0, layer[5] = 11, layer[7] = 0, layer[8] = 0;
  status = SetMixLayer(1, layer);
  if (status < 0) {
    layer[0] = 1;
    status = SetMixLayer(1, layer);
  }
  if (Failed(status, "Error: %X setting Mix Layer 2 to Graphics 0\n")) return status;
  // A separate zero record is needed here because the shared one still holds the graphics
  // settings.
  const uint32_t off[kMixLayerWords] = {};
  status = SetMixLayer(2, off);
  if (Failed(status, "Error: %X disabling Mix Layer 3\n")) return status;
  struct Route {
    uint32_t bus, source, second;
    const char* message;
  };
  static constexpr Route kRoutes[] = {
      {8, 11, 1, "Error: %X setting routing for program bus\n"},
      {9, 14, 0, "Error: %X setting routing for preview bus\n"},
      {13, 9, 0, "Error: %X setting routing for SDI Out 1\n"},
      {12, 8, 0, "Error: %X setting routing for SDI Out 0\n"},
      {14, 8, 0, "Error: %X setting routing for Downconverter\n"},
  };
  for (const Route& r : kRoutes) {
    status = SetRouting(r.bus, r.source, r.second);
    if (Failed(status, r.message)) return status;
  }
  return kLtvOk;
}

// Word 0 of the record carries the state, 2 for on and 0 for off; the other two words stay 0.
int32_t CLeitchRenderer::SetOutputEnable(uint32_t output, bool on) {
  if (!Leitch().VideoSetOutput) return kLtvNotImplemented;
  LtvDevice dev = CurrentDeviceHandle();
  if (!dev) return kLtvHandle;
  const uint32_t record[3] = {on ? 2u : 0u, 0, 0};
  return Leitch().VideoSetOutput(dev, output, record);
}

int32_t CLeitchRenderer::GetSystemInfoText(std::string* text) {
  if (!text) return kLtvPointer;
  if (!Leitch().GetSystemInfo) return kLtvNotImplemented;
  LtvDevice dev = CurrentDeviceHandle();
  if (!dev) return kLtvHandle;
  // 37 bytes as the board writes them, in whole words.
  uint32_t record[10] = {};
  const int32_t status = Leitch().GetSystemInfo(dev, record);
  if (status < 0) return status;
  // The text starts at byte 16 of the 40-byte record. At most 20 bytes are read, up to byte 35, so
  // a text without a terminator still ends inside the record.
  const char* bytes = reinterpret_cast<const char*>(record) + 16;
  *text = std::string(bytes, strnlen(bytes, 20));
  return status;
}

// Needs no device handle, as it loads the library itself and can run before a board is opened. A
// version without " Build " is returned unchanged.
int32_t CLeitchRenderer::GetLibraryVersion(std::string* text) {
  if (!text) return kLtvPointer;
  if (LoadLeitchLibrary() < 0 || !Leitch().GetFileVersion) return kLtvNotImplemented;
  char buffer[256] = {};
  const int32_t status = Leitch().GetFileVersion(buffer, sizeof buffer);
  if (status < 0) return status;
  std::string version = buffer;
  if (const size_t at = version.find(" Build "); at != std::string::npos) version.replace(at, 7, ".");
  *text = version;
  return kLtvOk;
}

// The adjustment is put back on the way out whatever the erase returned, so no early return may be
// added in between. A negative status, also the one for a missing graphics ring, leaves the erase
// marked as pending.
int32_t CLeitchRenderer::EraseAllFramestores() {
  const int32_t saved = m_owner ? m_owner->GetVerticalAdjust() : 0;
  if (m_owner) m_owner->SetBaseVerticalAdjust(0);
  int32_t status = kLtvPointer;
  if (m_graphics) status = m_graphics->EraseAll();
  if (status < 0) m_erasePending.store(true);
  if (m_owner) m_owner->SetBaseVerticalAdjust(saved);
  return status;
}

CLtvPixelBuffer* CLeitchRenderer::GetLastFrame(bool capture) {
  // Remembered so that a store made during this call is noticed: it has no picture yet and is
  // captured even when the caller didn't ask for it.
  CLtvPixelBuffer* before = m_lastFrame;
  if (EnsureStillRing() < 0) return nullptr;
  if (!m_lastFrame) KeepLastFrame();
  if ((capture || m_lastFrame != before) && m_lastFrame) CaptureFramestore(m_lastFrame, nullptr, nullptr);
  return m_lastFrame;
}

// ---- captures ----

void CLeitchRenderer::DescribeCaptureBuffer(LtvCaptureRecord* record, CLtvPixelBuffer* buffer) {
  // Sets only the words that depend on the plane. For a key pass the callers then replace just the
  // pixel type and the address, so fill and key must share one standard. The address is passed as
  // a number, so the buffer has to stay mapped until the capture is over.
  record->pixelType = buffer->PixelType();
  record->scan = LeitchScan(buffer->Standard());
  record->word8 = 2;
  record->data = reinterpret_cast<uintptr_t>(buffer->Data());
}

// The returned buffer belongs to the renderer, and the next capture into the still buffer
// overwrites it.
CLtvPixelBuffer* CLeitchRenderer::CaptureInput(uint32_t flags) {
  CLtvPixelBuffer* still = GetStillFrame();
  if (!still) return nullptr;
  return CaptureVideo(still, nullptr, flags) >= 0 ? still : nullptr;
}

int32_t CLeitchRenderer::CaptureFramestore(CLtvPixelBuffer* buffer, CLtvPixelBuffer* key, const uint32_t* framestoreId) {
  if (!buffer || !buffer->Data()) return kLtvPointer;
  uint32_t channel = 0;
  if (framestoreId) {
    channel = *framestoreId & 0xFF;
  } else {
    uint32_t id = 0;
    if (const int32_t status = OnAirFramestore(&id); status < 0) return status;
    channel = m_graphicsChannel;
  }
  LtvCaptureRecord record;
  record.source = 1, record.word1 = channel, record.word2 = 4, record.word3 = channel;
  DescribeCaptureBuffer(&record, buffer);
  if (!key || !key->Data()) return CaptureImage(&record);
  // Fill and key take two captures with one record: the first announces the key with flag 8, the
  // second points at the key plane with that flag cleared.
  record.flags |= kCaptureKeyFollows;
  CaptureImage(&record);
  record.pixelType = key->PixelType();
  record.data = reinterpret_cast<uintptr_t>(key->Data());
  record.flags &= ~kCaptureKeyFollows;
  return CaptureImage(&record);
}

int32_t CLeitchRenderer::CaptureVideo(CLtvPixelBuffer* buffer, CLtvPixelBuffer* key, uint32_t flags) {
  if (!buffer || !buffer->Data()) return kLtvPointer;
  LtvCaptureRecord record;
  record.source = 3, record.word1 = 0, record.word2 = 3, record.word3 = 1;
  // The field choice depends on the line count: 525 / 10 is 52 and gives 2, while 625 / 10 is 62
  // and gives 1.
  if (flags & kCaptureOneField) record.fieldOption = Is525LineSet(buffer->Standard()) ? 2 : 1;
  DescribeCaptureBuffer(&record, buffer);
  record.flags = flags;
  if (!key || !key->Data()) return CaptureImage(&record);
  // The fill pass must announce the key and can't be fill only. With flags 20 (one field, fill
  // only) it runs with 12, and the key pass goes back to 20.
  record.flags = (flags | kCaptureKeyFollows) & ~kCaptureFillOnly;
  CaptureImage(&record);
  record.pixelType = key->PixelType();
  record.data = reinterpret_cast<uintptr_t>(key->Data());
  record.flags = flags;
  return CaptureImage(&record);
}

int32_t CLeitchRenderer::CaptureImage(LtvCaptureRecord* record) {
  if (!record) return kLtvPointer;
  if (!Leitch().VideoCaptureImage) return kLtvNotImplemented;
  LtvDevice dev = CurrentDeviceHandle();
  if (!dev) return kLtvHandle;
  // Scan 2, the SD standards, is captured straight from the source named in the record.
  if (record->scan != 1) return Leitch().VideoCaptureImage(dev, 0, record);
  // HD captures go through the preview bus: route the source there for the time of the capture.
  uint32_t saved[2] = {};
  if (Leitch().MixGetSimpleMux) Leitch().MixGetSimpleMux(dev, 0, saved);
  SetRouting(0, record->word2, record->word3);
  const uint32_t word2 = record->word2, word3 = record->word3;
  // During the capture the record names source 9 instead of its own. The original words come back
  // afterwards because a key pass uses the same record again and must route the same source.
  record->word2 = 9, record->word3 = 0;
  Leitch().VideoCaptureImage(dev, 0, record);
  record->word2 = word2, record->word3 = word3;
  return SetRouting(0, saved[0], saved[1]);
}

}  // namespace kesto
