#pragma once
// The flat entry points of the AJA board kit (libntv2kit.so), as the program calls them and the
// emulated kit exports them. Every entry returns a signed 32-bit status: 0 done, negative failed. A
// board handle is an opaque pointer-sized value; host addresses inside records are pointer-sized.

#include <cstdint>

extern "C" {

using Ntv2Handle = void*;
using Ntv2Status = int32_t;

constexpr Ntv2Status kNtv2Ok = 0;
constexpr Ntv2Status kNtv2Failed = -1;
constexpr Ntv2Status kNtv2BadHandle = -2;
constexpr Ntv2Status kNtv2BadArgument = -3;
constexpr Ntv2Status kNtv2Busy = -4;

// Board types of the open entry (0: any board, 4: the card object of the output channel).
constexpr uint32_t kNtv2BoardTypeAny = 0;
constexpr uint32_t kNtv2BoardTypeCard = 4;

// The AutoCirculate commands.
enum Ntv2AutoCirculateCommand : uint32_t {
  kNtv2AcInit = 0,
  kNtv2AcStart = 1,
  kNtv2AcStop = 2,
  kNtv2AcStatus = 4,
  kNtv2AcTransfer = 8,
};

// The AutoCirculate transfer record (72 bytes).
struct Ntv2TransferRecord {
  uint32_t channel = 0;
  uint32_t reserved0 = 0;
  uintptr_t videoBuffer = 0;
  uint32_t videoSize = 0;
  uint32_t dmaOffset = 0;
  uintptr_t audioBuffer = 0;
  uint32_t audioSize = 0;
  uint32_t audioFirstSample = 0;
  uint32_t audioChannels = 0;
  uint32_t repeatCount = 0;
  int32_t desiredFrame = -1;
  uint32_t pixelFormat = 0;
  uint32_t reserved[4] = {};
};
static_assert(sizeof(void*) != 8 || sizeof(Ntv2TransferRecord) == 72, "the kit's transfer record is 72 bytes");

// What the status and transfer commands report.
struct Ntv2AutoCirculateStatus {
  uint32_t running = 0;
  int32_t activeFrame = -1;
  uint32_t framesProcessed = 0;
  uint32_t framesDropped = 0;
  uint32_t bufferLevel = 0;
  int32_t firstFrame = 0;
  int32_t lastFrame = 0;
};

struct Ntv2AutoCirculateArgs {
  uint32_t command = 0;
  uint32_t channel = 0;
  int32_t firstFrame = 0;           // init
  int32_t lastFrame = 0;            // init
  uint32_t withAudio = 0;           // init
  Ntv2TransferRecord* transfer = nullptr;  // transfer
  Ntv2AutoCirculateStatus* status = nullptr;  // status and transfer (may be none)
};

using Ntv2OpenFn = Ntv2Status (*)(uint32_t board, uint32_t boardType, Ntv2Handle* handle);
using Ntv2CloseFn = Ntv2Status (*)(Ntv2Handle handle);
using Ntv2ReadRegisterFn = Ntv2Status (*)(Ntv2Handle handle, uint32_t reg, uint32_t* value);
using Ntv2WriteRegisterFn = Ntv2Status (*)(Ntv2Handle handle, uint32_t reg, uint32_t value);
using Ntv2GetNumFrameBuffersFn = Ntv2Status (*)(Ntv2Handle handle, uint32_t* count);
// The raster of the board's current format.
using Ntv2GetFrameSizeFn = Ntv2Status (*)(Ntv2Handle handle, uint32_t* width, uint32_t* height);
using Ntv2DmaWriteFn = Ntv2Status (*)(Ntv2Handle handle, uint32_t frame, const void* data, uint32_t bytes);
using Ntv2DmaReadFn = Ntv2Status (*)(Ntv2Handle handle, uint32_t frame, void* data, uint32_t bytes);
using Ntv2AutoCirculateFn = Ntv2Status (*)(Ntv2Handle handle, Ntv2AutoCirculateArgs* args);
// Returns after the board's next output vertical interrupt (one field of an interlaced format).
using Ntv2WaitForVerticalInterruptFn = Ntv2Status (*)(Ntv2Handle handle, uint32_t channel);
using Ntv2SubscribeInterruptFn = Ntv2Status (*)(Ntv2Handle handle, uint32_t on);
// The version text of the board (up to size bytes with the terminating zero).
using Ntv2GetVersionTextFn = Ntv2Status (*)(Ntv2Handle handle, char* text, uint32_t size);
using Ntv2GetVideoFormatFn = Ntv2Status (*)(Ntv2Handle handle, int32_t* format);
using Ntv2SetVideoFormatFn = Ntv2Status (*)(Ntv2Handle handle, int32_t format);
// Live input on: the processor registers and the reference are saved and the input goes to the
// output; off: they are restored.
using Ntv2SetLiveInputFn = Ntv2Status (*)(Ntv2Handle handle, uint32_t on);
// Captures the video input into the host buffer (pitch bytes a row). mode 0: channel 1 input, 2: both
// inputs (fill and key); remaining: keep capturing into the input frames afterwards.
using Ntv2CaptureFn = Ntv2Status (*)(Ntv2Handle handle, uint32_t mode, uint32_t format, uint32_t remaining,
                                     void* buffer, uint32_t width, uint32_t height, uint32_t pitch);

}  // extern "C"
