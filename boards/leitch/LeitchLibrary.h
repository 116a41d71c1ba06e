#pragma once
// The process-wide binding of the Leitch DDR board library ("LtvDdr.dll", libLtvDdr.so in the
// program's library folder, opened by absolute path): its module and one pointer per entry point,
// all empty until the library is loaded. The table is filled once and kept for the rest of the run,
// so the entries are read without a lock.

#include <cstdint>
#include <string>

#include "outside/leitch/LeitchAbi.h"
#include "platform/Sync.h"

namespace kesto {

struct LeitchEntries {
  LtvDdrQueryNumDevicesFn QueryNumDevices = nullptr;
  LtvObjDereferenceFn ObjDereference = nullptr;
  LtvGfxGetFramestoreFn GfxGetFramestore = nullptr;
  LtvVideoGetStandardFn VideoGetStandard = nullptr;
  LtvDdrGetSystemInfoFn GetSystemInfo = nullptr;
  LtvDdrResetFn DdrReset = nullptr;
  LtvVideoSetStandardFn VideoSetStandard = nullptr;
  LtvMixSetSimpleMuxFn MixSetSimpleMux = nullptr;
  LtvMixSetMixEffectsFn MixSetMixEffects = nullptr;
  LtvDdrSetHdVideoMixerTypeFn SetHdVideoMixerType = nullptr;
  LtvVideoGetGenlockFn VideoGetGenlock = nullptr;
  LtvVideoSetGenlockFn VideoSetGenlock = nullptr;
  LtvDdrQueryDeviceCapsFn QueryDeviceCaps = nullptr;
  LtvGfxSetFramestoreFn GfxSetFramestore = nullptr;
  LtvGfxEraseFn GfxErase = nullptr;
  LtvVideoCaptureImageFn VideoCaptureImage = nullptr;
  LtvMixGetSimpleMuxFn MixGetSimpleMux = nullptr;
  LtvGfxWriteFn GfxWrite = nullptr;
  LtvDdrWaitForTopOfFieldFn WaitForTopOfField = nullptr;
  LtvVideoSetOutputFn VideoSetOutput = nullptr;
  LtvSdiGetAncPassThroughFn SdiGetAncPassThrough = nullptr;  // optional
  LtvSdiSetAncPassThroughFn SdiSetAncPassThrough = nullptr;  // optional
  LtvDdrOpenDeviceFn OpenDevice = nullptr;                   // "LtvDdrOpenDevice62", else "LtvDdrOpenDevice"
  LtvMixSetMixLayerFn MixSetMixLayer = nullptr;              // "LtvMixSetMixLayer61", else "LtvMixSetMixLayer"
  LtvGfxTransCodeImageFn TransCodeImage = nullptr;
  LtvClockGetVbiCountFn ClockGetVbiCount = nullptr;  // optional
  LtvDdrGetFileVersionFn GetFileVersion = nullptr;   // optional: the file's version text
};

// The status of a system error code (0x80070000 with its low 16 bits).
constexpr int32_t StatusFromSystemError(uint32_t error) { return int32_t(0x80070000u | (error & 0xFFFFu)); }

// 0 when loaded (now or before); otherwise a failure status, the library unloaded again.
int32_t LoadLeitchLibrary();
bool IsLeitchLibraryLoaded();
const LeitchEntries& Leitch();
std::string LeitchLibraryPath();

// The library's device count; E_NOTIMPL without the entry. The first failure shows the operator
// "Error loading LtvDdr.dll\nCannot query number of devices", once per run.
int32_t QueryLeitchDeviceCount(uint32_t* count);
// Loads the library and counts the devices; 0 when either fails.
int CountLeitchDevices();
int32_t LeitchGetFramestore(LtvDevice dev, uint32_t channel, uint32_t* record);
int32_t LeitchSetFramestore(LtvDevice dev, uint32_t channel, const uint32_t* record);
bool HasAncPassThrough();

// Events: E_HANDLE without a handle; a wait gives 0 when signalled, E_ABORT on time-out.
int32_t SetEventState(HANDLE event, bool on);
int32_t WaitEventState(HANDLE event, DWORD ms);

// Test support: forgets the binding and the once-only warning (the next load starts afresh).
void UnloadLeitchLibraryForTesting();

}  // namespace kesto
