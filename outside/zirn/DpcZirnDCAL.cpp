// The exported entries of the emulated board library libDpcZirnDCAL.so.
#include "outside/zirn/ZirnAbi.h"
#include "outside/zirn/ZirnEmulator.h"

namespace e = zirn_emulator;

// C linkage keeps the entry names unmangled, so a lookup by plain name finds them, and default
// visibility exports them even from a build that hides its symbols.
#define ZIRN_EXPORT extern "C" __attribute__((visibility("default")))

ZIRN_EXPORT int DGetNumpcZIRN() { return e::NumBoards(); }
ZIRN_EXPORT int do_DBoot(int board, const char* path, int cw) { return e::Boot(board, path, cw); }
ZIRN_EXPORT int DClose(int board) { return e::Close(board); }
ZIRN_EXPORT int DGetZIRNType(int board) { return e::Type(board); }
ZIRN_EXPORT int DGetZIRNInfo(int board, uint8_t* status) { return e::Info(board, status); }
ZIRN_EXPORT int DWriteMemPCZIRNRT(int board, int count, const char* bytes) { return e::WriteMem(board, count, bytes); }
ZIRN_EXPORT int DPCZIRNMsg(int board) { return e::HasMessage(board); }
ZIRN_EXPORT int DReadStatPCZIRN(int board) { return e::MessageSize(board); }
ZIRN_EXPORT int DReadMemPCZIRN(int board, int size, char* buffer) { return e::ReadMem(board, size, buffer); }
ZIRN_EXPORT int DBreakPCZIRN(int board) { return e::Break(board); }
ZIRN_EXPORT int DGetZIRNBufPtr(int board, uintptr_t* value, int index) { return e::BufPtr(board, value, index); }
ZIRN_EXPORT void* DTranslateMemPtr(int board, uintptr_t address) { return e::Translate(board, address); }
ZIRN_EXPORT int DSetSSI(int board, int value) { return e::SetSsi(board, value); }
// The two trailing flags become one read flag. With a = 1 and b = 1 the output is copied into
// pixels; any other pair, such as 1 and 0, shows pixels on the output.
ZIRN_EXPORT int DBltPixels(int board, int x, int y, int lines, int width, const void* pixels, int a, int b) {
  return e::BltPixels(board, x, y, lines, width, pixels, a != 0 && b != 0 ? 1 : 0);
}
ZIRN_EXPORT int DVideoFieldAlloc(int count, uintptr_t* first, uintptr_t* second, int pal) {
  return e::FieldAlloc(count, first, second, pal);
}
ZIRN_EXPORT int DLockAndLoadFieldMemory(int board, int count, uintptr_t* fields, int pal, uint32_t** control,
                                        uintptr_t* lock) {
  return e::LockFields(board, count, fields, pal, control, lock);
}
// One argument carries two values: the board number in the upper 16 bits and the video standard in
// the lower 16, so 0x10001 means board 1 with pal 1.
ZIRN_EXPORT int DUnLockFieldMemory(int count, uintptr_t* fields, int boardAndPal, uintptr_t* lock) {
  return e::UnlockFields(count, fields, boardAndPal, lock);
}
ZIRN_EXPORT int DVideoFieldFree(int count, uintptr_t* fields) { return e::FreeFields(count, fields); }
ZIRN_EXPORT int DRegisterZIRNEvent(int board, const char* name, void* event, uintptr_t* registration) {
  return e::RegisterEvent(board, name, event, registration);
}
ZIRN_EXPORT int DRegisterGPIOCallBack(int board, ZirnGpioCallback callback) {
  return e::RegisterGpioCallback(board, callback);
}
// The journal notes whether a callback was given, as 1 or 0. The pointer itself is not kept.
ZIRN_EXPORT int DRegisterAPIALERTCallBack(int board, ZirnAlertCallback callback) {
  e::Record("DRegisterAPIALERTCallBack", board, {callback != nullptr});
  return 1;
}
// Journals the count and reports success; the bytes are left unread and their parameter unnamed.
ZIRN_EXPORT int DRespondPCZIRN(int board, int count, const char*) {
  e::Record("DRespondPCZIRN", board, {count});
  return 1;
}
// Journals count and pal and reports success without touching the field handles.
ZIRN_EXPORT int DLoadFieldMemory(int board, int count, uintptr_t*, int pal) {
  e::Record("DLoadFieldMemory", board, {count, pal});
  return 1;
}
