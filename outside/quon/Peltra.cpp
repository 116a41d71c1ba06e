// The video input and output entries of the emulated "Peltra" library. Every entry answers 1 for
// success, as the board's video library does.
#include "outside/quon/BoardCore.h"

// Exposes the video library's C functions as thin calls into the shared core, passing each entry's
// own name along. Plain settings go through GetSetting and SetSetting with a VideoSetting key,
// while outputs, slot delays and registers go through GetIndexed and SetIndexed with a table
// number and an index. The core hands values back as 64-bit integers, which the getters narrow to
// the caller's type. Nothing is stored here.
#define KQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace core = quon_emulator::core;

namespace {
// value may be null: the core is still called, with a null pointer, and its result returned. v
// starts at 0, so the caller reads 0 if the core writes nothing.
int GetInt(const char* call, core::VideoSetting which, int* value) {
  int64_t v = 0;
  const int ok = core::GetSetting(call, which, value ? &v : nullptr);
  if (value) *value = int(v);
  return ok;
}
// Kept apart from GetInt so that words with the top bit set stay positive: 0x80000000 arrives as
// 2147483648 and is stored unchanged.
int GetWord(const char* call, core::VideoSetting which, uint32_t* value) {
  int64_t v = 0;
  const int ok = core::GetSetting(call, which, value ? &v : nullptr);
  if (value) *value = uint32_t(v);
  return ok;
}
// table picks the set of values: 1 for slot delays and 2 for registers. Table 0, the outputs, is
// read by vlmGetVideoOutput.
int GetIndexedWord(const char* call, int table, uint32_t index, uint32_t* value) {
  int64_t v = 0;
  const int ok = core::GetIndexed(call, table, index, value ? &v : nullptr);
  if (value) *value = uint32_t(v);
  return ok;
}
}  // namespace

KQ_EXPORT const char* FileVersion() { return "2.1.0 Build 7"; }

KQ_EXPORT int vlmGetVideoStandard(int* v) { return GetInt("vlmGetVideoStandard", core::kStandard, v); }
KQ_EXPORT int vlmSetVideoStandard(int v) { return core::SetSetting("vlmSetVideoStandard", core::kStandard, v, 0); }
KQ_EXPORT int vlmGetReferenceSelect(int* v) { return GetInt("vlmGetReferenceSelect", core::kReference, v); }
KQ_EXPORT int vlmSetReferenceSelect(int v) { return core::SetSetting("vlmSetReferenceSelect", core::kReference, v, 0); }
KQ_EXPORT int vlmGetAnalogOutput(int* v) { return GetInt("vlmGetAnalogOutput", core::kAnalogOutput, v); }
KQ_EXPORT int vlmSetAnalogOutput(int v) { return core::SetSetting("vlmSetAnalogOutput", core::kAnalogOutput, v, 0); }
KQ_EXPORT int vlmGetAnalogSync(int* v) { return GetInt("vlmGetAnalogSync", core::kAnalogSync, v); }
KQ_EXPORT int vlmSetAnalogSync(int v) { return core::SetSetting("vlmSetAnalogSync", core::kAnalogSync, v, 0); }
KQ_EXPORT int vlmGetVideoOutput(int output, int* v) {
  int64_t value = 0;
  // Written out because the result is a signed int. A negative output wraps in the cast, so -1
  // asks for index 4294967295.
  const int ok = core::GetIndexed("vlmGetVideoOutput", 0, uint32_t(output), v ? &value : nullptr);
  if (v) *v = int(value);
  return ok;
}
KQ_EXPORT int vlmSetVideoOutput(int output, int v) { return core::SetIndexed("vlmSetVideoOutput", 0, uint32_t(output), v); }
KQ_EXPORT int vlmGetSlotDelay(uint32_t slot, uint32_t* d) { return GetIndexedWord("vlmGetSlotDelay", 1, slot, d); }
KQ_EXPORT int vlmSetSlotDelay(uint32_t slot, uint32_t d) { return core::SetIndexed("vlmSetSlotDelay", 1, slot, d); }
KQ_EXPORT int vlmGetVideoIOHDelay(uint32_t* v) { return GetWord("vlmGetVideoIOHDelay", core::kHDelay, v); }
// op travels to the core with the value; the setters without such a parameter pass 0.
KQ_EXPORT int vlmSetVideoIOHDelay(uint32_t v, int op) { return core::SetSetting("vlmSetVideoIOHDelay", core::kHDelay, v, op); }
KQ_EXPORT int vlmGetVideoIOVDelay(uint32_t* v) { return GetWord("vlmGetVideoIOVDelay", core::kVDelay, v); }
KQ_EXPORT int vlmSetVideoIOVDelay(uint32_t v, int op) { return core::SetSetting("vlmSetVideoIOVDelay", core::kVDelay, v, op); }
KQ_EXPORT int vlmSetVideoIOCSR(uint32_t v, int op) { return core::SetSetting("vlmSetVideoIOCSR", core::kCsr, v, op); }
KQ_EXPORT int vlmGetVideoIOCSR(uint32_t* v) { return GetWord("vlmGetVideoIOCSR", core::kCsr, v); }
// The name is all the core receives, so it alone tells the three actions apart.
KQ_EXPORT int vlmVideoIOTimecodeSync() { return core::VideoAction("vlmVideoIOTimecodeSync"); }
KQ_EXPORT int vlmVideoIOIsHD(int* flag) { return core::VideoFlag("vlmVideoIOIsHD", 0, flag); }
KQ_EXPORT int vlmVideoIOReset() { return core::VideoAction("vlmVideoIOReset"); }
KQ_EXPORT int vlmVideoIOSaveRegistry() { return core::VideoAction("vlmVideoIOSaveRegistry"); }
// The number selects the flag: 0 for vlmVideoIOIsHD, 1 here. The pointer is passed on untested.
KQ_EXPORT int vlmVideoIOIsSDRevC(int* flag) { return core::VideoFlag("vlmVideoIOIsSDRevC", 1, flag); }
KQ_EXPORT int vlmGetRegister(uint32_t reg, uint32_t* v) { return GetIndexedWord("vlmGetRegister", 2, reg, v); }
KQ_EXPORT int vlmSetRegister(uint32_t reg, uint32_t v) { return core::SetIndexed("vlmSetRegister", 2, reg, v); }
