#pragma once
// The entry points of the Leitch DDR board library (LtvDdr), as the program calls them and the emulated
// library exports them. Every entry returns a signed 32-bit status (negative: failure). A device handle
// is an opaque pointer-sized value; every host address inside a record is pointer-sized as well, so no
// pointer ever passes through 32 bits.

#include <cstdint>

extern "C" {

using LtvDevice = void*;
using LtvStatus = int32_t;

// One write into a graphics framestore (the thirteen words of the board's record; word 0 is the host
// address of the pixels).
struct LtvGfxWriteRecord {
  uintptr_t data = 0;       // word 0
  uint32_t size = 0;        // word 1: bytes at data
  uint32_t pixelType = 0;   // word 2
  uint32_t scan = 0;        // word 3: 1 interlaced raster, 2 the SD rasters; 0 for packed types
  uint32_t word4 = 0;       // 2 for types that are not packed
  uint32_t word5 = 0;
  uint32_t width = 0;       // word 6
  uint32_t height = 0;      // word 7: lines written
  uint32_t word8 = 0;
  uint32_t word9 = 0;
  uint32_t lineOffset = 0;  // word 10: first line in the board's graphics memory
  uint32_t word11 = 0;
  uint32_t flags = 0;       // word 12: 0x10 HD, 0x40 packed type, 2 a key write follows, 1 this is the key
};
constexpr uint32_t kLtvWriteHd = 0x10;
constexpr uint32_t kLtvWritePacked = 0x40;
constexpr uint32_t kLtvWriteKeyFollows = 2;
constexpr uint32_t kLtvWriteKey = 1;

// An image of the transcode call (eight words; word 5 the host address).
struct LtvImageDescriptor {
  uint32_t pixelType = 0;
  uint32_t scan = 0;
  uint32_t planeKind = 0;  // the source's scan, 2 for the fill, 1 for the key
  uint32_t width = 0;
  uint32_t height = 0;
  uintptr_t data = 0;
  uint32_t size = 0;  // written by the library: bytes it produced
  uint32_t word7 = 0;
};

// The transcode control record (nine words; words 0, 4 and 5 address the descriptors).
struct LtvTranscodeControl {
  const LtvImageDescriptor* source = nullptr;
  uintptr_t word1 = 0;
  uintptr_t word2 = 0;
  uintptr_t word3 = 0;
  LtvImageDescriptor* fill = nullptr;
  LtvImageDescriptor* key = nullptr;  // none: fill only
  uint32_t word6 = 0;
  uint32_t word7 = 0;
  uint32_t flags = 0;  // 1: studio-range fill
};
constexpr uint32_t kLtvTranscodeStudioRange = 1;

// The capture record (eleven words; word 9 the host address).
struct LtvCaptureRecord {
  uint32_t source = 0;
  uint32_t word1 = 0;
  uint32_t word2 = 0;
  uint32_t word3 = 0;
  uint32_t word4 = 0;
  uint32_t fieldOption = 0;
  uint32_t pixelType = 0;
  uint32_t scan = 0;
  uint32_t word8 = 0;
  uintptr_t data = 0;
  uint32_t flags = 0;
};

using LtvDdrQueryNumDevicesFn = LtvStatus (*)(uint32_t* count);
using LtvObjDereferenceFn = LtvStatus (*)(LtvDevice dev);
using LtvGfxGetFramestoreFn = LtvStatus (*)(LtvDevice dev, uint32_t channel, uint32_t* record /* >= 4 words */);
using LtvVideoGetStandardFn = LtvStatus (*)(LtvDevice dev, int32_t* standard);
using LtvDdrGetSystemInfoFn = LtvStatus (*)(LtvDevice dev, uint32_t* record);
using LtvDdrResetFn = LtvStatus (*)(LtvDevice dev, uint32_t parts);
using LtvVideoSetStandardFn = LtvStatus (*)(LtvDevice dev, int32_t standard);
using LtvMixSetSimpleMuxFn = LtvStatus (*)(LtvDevice dev, uint32_t bus, const uint32_t* source /* 2 words */);
using LtvMixSetMixEffectsFn = LtvStatus (*)(LtvDevice dev, const uint32_t* record);
using LtvDdrSetHdVideoMixerTypeFn = LtvStatus (*)(LtvDevice dev, uint32_t type);
using LtvVideoGetGenlockFn = LtvStatus (*)(LtvDevice dev, uint32_t* record);
using LtvVideoSetGenlockFn = LtvStatus (*)(LtvDevice dev, const uint32_t* record);
using LtvDdrQueryDeviceCapsFn = LtvStatus (*)(LtvDevice dev, uint32_t* caps /* 7 words */);
using LtvGfxSetFramestoreFn = LtvStatus (*)(LtvDevice dev, uint32_t channel, const uint32_t* record /* 5 words */);
using LtvGfxEraseFn = LtvStatus (*)(LtvDevice dev, uint32_t channel, uint32_t framestore);
using LtvVideoCaptureImageFn = LtvStatus (*)(LtvDevice dev, uint32_t input, LtvCaptureRecord* record);
using LtvMixGetSimpleMuxFn = LtvStatus (*)(LtvDevice dev, uint32_t bus, uint32_t* source /* 2 words */);
using LtvGfxWriteFn = LtvStatus (*)(LtvDevice dev, uint32_t channel, uint32_t framestore,
                                    const LtvGfxWriteRecord* record);
using LtvDdrWaitForTopOfFieldFn = LtvStatus (*)(LtvDevice dev, uint32_t flags);
using LtvVideoSetOutputFn = LtvStatus (*)(LtvDevice dev, uint32_t output, const uint32_t* record);
using LtvSdiGetAncPassThroughFn = LtvStatus (*)(LtvDevice dev, uint32_t* on);
using LtvSdiSetAncPassThroughFn = LtvStatus (*)(LtvDevice dev, uint32_t on);
using LtvDdrOpenDeviceFn = LtvStatus (*)(uint32_t index, LtvDevice* dev);
using LtvMixSetMixLayerFn = LtvStatus (*)(LtvDevice dev, uint32_t layer, const uint32_t* record);
using LtvGfxTransCodeImageFn = LtvStatus (*)(LtvTranscodeControl* control);
using LtvClockGetVbiCountFn = LtvStatus (*)(LtvDevice dev, uint64_t* count);
// The file version text of the library ("4.2 Build 17"), which the Windows build reads from the file's
// version block: up to size bytes with the terminating zero.
using LtvDdrGetFileVersionFn = LtvStatus (*)(char* text, uint32_t size);

}  // extern "C"
