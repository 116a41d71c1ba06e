#pragma once
// The AJA board kit ("ntv2kit.dll", libntv2kit.so in the program's library folder, loaded by name) and
// the kit objects the AJA back-end works through: CNTV2Status (a board by index: registers, DMA,
// AutoCirculate, interrupt waits), CNTV2VidProc (the video-processor registers) and CNTV2Card (the
// output channel's card object: formats, live input, capture). Without the kit every open fails, so
// there are no AJA boards.
//
// A kit object is used by one thread at a time; every thread that touches a board opens its own.

#include <cstdint>
#include <string>
#include <vector>

#include "outside/aja/Ntv2Abi.h"

namespace kesto {

struct Ntv2Entries {
  Ntv2OpenFn Open = nullptr;
  Ntv2CloseFn Close = nullptr;
  Ntv2ReadRegisterFn ReadRegister = nullptr;
  Ntv2WriteRegisterFn WriteRegister = nullptr;
  Ntv2GetNumFrameBuffersFn GetNumFrameBuffers = nullptr;
  Ntv2GetFrameSizeFn GetFrameSize = nullptr;
  Ntv2DmaWriteFn DmaWrite = nullptr;
  Ntv2DmaReadFn DmaRead = nullptr;
  Ntv2AutoCirculateFn AutoCirculate = nullptr;
  Ntv2WaitForVerticalInterruptFn WaitForVerticalInterrupt = nullptr;
  Ntv2SubscribeInterruptFn SubscribeInterrupt = nullptr;
  Ntv2GetVersionTextFn GetVersionText = nullptr;
  Ntv2GetVideoFormatFn GetVideoFormat = nullptr;
  Ntv2SetVideoFormatFn SetVideoFormat = nullptr;
  Ntv2SetLiveInputFn SetLiveInput = nullptr;
  Ntv2CaptureFn Capture = nullptr;
};

// Loads the kit once (true when it and every entry are there); later calls answer the first result
// until UnloadNtv2KitForTesting.
bool LoadNtv2Kit();
bool IsNtv2KitLoaded();
const Ntv2Entries& Ntv2();
void UnloadNtv2KitForTesting();

// Registers and fields the program uses.
namespace ntv2reg {
constexpr uint32_t kGlobalControl = 0;   // bits 0-2 rate, 7-9 standard, 10-11 reference
constexpr uint32_t kCh1Control = 1;      // bits 1-4 pixel format, 10 output control
constexpr uint32_t kCh1HostAccess = 2;
constexpr uint32_t kCh1Output = 3;       // the frame channel 1 shows
constexpr uint32_t kCh1Input = 4;
constexpr uint32_t kCh2Control = 5;
constexpr uint32_t kCh2HostAccess = 6;
constexpr uint32_t kCh2Output = 7;
constexpr uint32_t kCh2Input = 8;
constexpr uint32_t kVidProcControl = 9;
constexpr uint32_t kMixerSources = 10;
constexpr uint32_t kMixCoefficient = 11;
constexpr uint32_t kOutputTiming = 14;
constexpr uint32_t kStatus = 21;         // bit 23: field 1 now
constexpr uint32_t kBoardId = 50;
}  // namespace ntv2reg

constexpr uint32_t kXenaBoardIdentity = 0x10148300u;

class CNTV2Status {
public:
  CNTV2Status() = default;
  // Opens at once (board type 0).
  explicit CNTV2Status(uint32_t board, uint32_t boardType = kNtv2BoardTypeAny) { Open(board, boardType); }
  virtual ~CNTV2Status();
  CNTV2Status(const CNTV2Status&) = delete;
  CNTV2Status& operator=(const CNTV2Status&) = delete;

  bool Open(uint32_t board, uint32_t boardType = kNtv2BoardTypeAny);
  void Close();
  bool IsOpen() const { return m_handle != nullptr; }
  uint32_t BoardNumber() const { return m_board; }

  bool ReadRegister(uint32_t reg, uint32_t* value, uint32_t mask = 0xFFFFFFFFu, uint32_t shift = 0) const;
  // Read, modify, write of the field (mask in place, value below it).
  bool WriteRegister(uint32_t reg, uint32_t value, uint32_t mask = 0xFFFFFFFFu, uint32_t shift = 0);
  uint32_t GetNumFrameBuffers() const;
  bool GetFrameSize(uint32_t* width, uint32_t* height) const;
  bool DmaWriteFrame(uint32_t frame, const void* data, uint32_t bytes);
  bool DmaReadFrame(uint32_t frame, void* data, uint32_t bytes);
  bool AutoCirculate(Ntv2AutoCirculateArgs& args);
  bool WaitForVerticalInterrupt();
  bool SubscribeOutputVerticalEvent(bool on);
  std::string GetVersionText() const;

  // Channel 1 (0) and 2 (1) frame registers.
  bool SetOutputFrame(int channel, uint32_t frame);
  bool GetOutputFrame(int channel, uint32_t* frame) const;
  bool SetPCIAccessFrame(int channel, uint32_t frame);
  bool GetPCIAccessFrame(int channel, uint32_t* frame) const;
  bool GetInputFrame(int channel, uint32_t* frame) const;
  bool SetFrameBufferFormat(int channel, uint32_t format);
  bool GetFrameBufferFormat(int channel, uint32_t* format) const;
  // Waits until the current field is field 0: one interrupt, and one more when field 1 is on.
  void WaitForField0();

protected:
  Ntv2Handle m_handle = nullptr;
  uint32_t m_board = 0;
};

class CNTV2TestPattern : public CNTV2Status {
public:
  using CNTV2Status::CNTV2Status;
};

class CNTV2VidProc : public CNTV2TestPattern {
public:
  using CNTV2TestPattern::CNTV2TestPattern;
};

// The card object of an AJA output channel: formats, reference, frame registers, live input and
// capture into a host buffer of its own.
class CNTV2Card : public CNTV2Status {
public:
  explicit CNTV2Card(uint32_t board) : CNTV2Status(board, kNtv2BoardTypeCard) {}

  uint32_t GetBoardIdentity() const;
  bool GetVideoFormat(int32_t* format) const;
  bool SetVideoFormat(int32_t format);
  bool GetReference(uint32_t* reference) const;
  bool SetReference(uint32_t reference);
  bool SetLiveInput(bool on);
  // Capture mode 0: channel 1 input; 2: both inputs. The capture format value goes to the kit as is.
  void SetCaptureMode(uint32_t mode) { m_captureMode = mode; }
  void SetCaptureFormat(uint32_t format) { m_captureFormat = format; }
  void SetCaptureRemaining(bool on) { m_captureRemaining = on; }
  uint32_t GetCaptureMode() const { return m_captureMode; }
  // Captures into the capture buffer (the current raster); false when the kit fails.
  bool Capture();
  uint8_t* GetCaptureBuffer() { return m_capture.empty() ? nullptr : m_capture.data(); }
  uint32_t GetCaptureWidth() const { return m_captureWidth; }
  uint32_t GetCaptureHeight() const { return m_captureHeight; }
  uint32_t GetCapturePitch() const { return m_captureWidth * 4; }

private:
  uint32_t m_captureMode = 0;
  uint32_t m_captureFormat = 0;
  bool m_captureRemaining = true;
  std::vector<uint8_t> m_capture;
  uint32_t m_captureWidth = 0;
  uint32_t m_captureHeight = 0;
};

}  // namespace kesto
