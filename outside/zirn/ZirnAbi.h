#pragma once
// The entry points of the Zirn board library (DpcZirnDCAL), as the program calls them and the emulated
// library exports them. Boards are numbered from 0; every call about one board takes its number first.
// Board addresses, field handles, lock and registration handles are pointer-sized values, so a host
// pointer never passes through 32 bits. Strings and buffers are 8-bit.

#include <cstdint>

extern "C" {

// Size of the status record DGetZIRNInfo fills: the 16-bit word at byte 4 is non-zero while the board
// is busy, the one at byte 6 the line count of its video standard.
constexpr int kZirnStatusBytes = 1024;

// Indices of DGetZIRNBufPtr.
constexpr int kZirnBufFlipbookWord = 3;   // host pointer of the flipbook hand-over word
constexpr int kZirnBufTransferState = 4;  // 1 while the board works through a transfer
constexpr int kZirnBufVersion = 17;       // board address of the firmware version number

using DGetNumpcZIRNFn = int (*)();
using do_DBootFn = int (*)(int board, const char* firmwarePath, int cwSwitch);
using DCloseFn = int (*)(int board);
using DGetZIRNTypeFn = int (*)(int board);
using DGetZIRNInfoFn = int (*)(int board, uint8_t* status);
using DWriteMemPCZIRNRTFn = int (*)(int board, int count, const char* bytes);
using DPCZIRNMsgFn = int (*)(int board);
using DReadStatPCZIRNFn = int (*)(int board);
using DReadMemPCZIRNFn = int (*)(int board, int size, char* buffer);
using DBreakPCZIRNFn = int (*)(int board);
using DGetZIRNBufPtrFn = int (*)(int board, uintptr_t* value, int index);
using DTranslateMemPtrFn = void* (*)(int board, uintptr_t address);
using DSetSSIFn = int (*)(int board, int value);
using DBltPixelsFn = int (*)(int board, int x, int y, int lines, int width, const void* pixels, int a, int b);
using DVideoFieldAllocFn = int (*)(int count, uintptr_t* first, uintptr_t* second, int pal);
using DLockAndLoadFieldMemoryFn = int (*)(int board, int count, uintptr_t* fields, int pal, uint32_t** control,
                                          uintptr_t* lock);
using DUnLockFieldMemoryFn = int (*)(int count, uintptr_t* fields, int boardAndPal, uintptr_t* lock);
using DVideoFieldFreeFn = int (*)(int count, uintptr_t* fields);
// The event is a handle of the program's kernel objects; the library sets it on every field.
using DRegisterZIRNEventFn = int (*)(int board, const char* name, void* event, uintptr_t* registration);
using ZirnGpioCallback = void (*)(int board, int gpi, int state);
using DRegisterGPIOCallBackFn = int (*)(int board, ZirnGpioCallback callback);
using ZirnAlertCallback = void (*)(int board, int code);
using DRegisterAPIALERTCallBackFn = int (*)(int board, ZirnAlertCallback callback);
using DRespondPCZIRNFn = int (*)(int board, int count, const char* bytes);
using DLoadFieldMemoryFn = int (*)(int board, int count, uintptr_t* fields, int pal);

}  // extern "C"
