// The exported entries of the emulated AJA board kit libntv2kit.so.
#include "outside/aja/Ntv2Abi.h"
#include "outside/aja/Ntv2Emulator.h"

namespace e = ntv2_emulator;

// Gives an entry C linkage, so its symbol is the plain name with no C++ mangling and can be looked
// up by that name, and keeps it visible even when the library is built with hidden symbols by
// default.
#define NTV2_EXPORT extern "C" __attribute__((visibility("default")))

// Ntv2Handle has to stay a plain void*: a pointer to it goes to a void** here without a cast, and
// another pointer type would not convert.
NTV2_EXPORT Ntv2Status NTV2Open(uint32_t board, uint32_t boardType, Ntv2Handle* handle) {
  return e::Open(board, boardType, handle);
}
NTV2_EXPORT Ntv2Status NTV2Close(Ntv2Handle handle) { return e::Close(handle); }
NTV2_EXPORT Ntv2Status NTV2ReadRegister(Ntv2Handle handle, uint32_t reg, uint32_t* value) {
  return e::ReadRegister(handle, reg, value);
}
NTV2_EXPORT Ntv2Status NTV2WriteRegister(Ntv2Handle handle, uint32_t reg, uint32_t value) {
  return e::WriteRegister(handle, reg, value);
}
NTV2_EXPORT Ntv2Status NTV2GetNumFrameBuffers(Ntv2Handle handle, uint32_t* count) {
  return e::GetNumFrameBuffers(handle, count);
}
NTV2_EXPORT Ntv2Status NTV2GetFrameSize(Ntv2Handle handle, uint32_t* width, uint32_t* height) {
  return e::GetFrameSize(handle, width, height);
}
NTV2_EXPORT Ntv2Status NTV2DmaWrite(Ntv2Handle handle, uint32_t frame, const void* data, uint32_t bytes) {
  return e::DmaWrite(handle, frame, data, bytes);
}
NTV2_EXPORT Ntv2Status NTV2DmaRead(Ntv2Handle handle, uint32_t frame, void* data, uint32_t bytes) {
  return e::DmaRead(handle, frame, data, bytes);
}
// The typed record becomes a void* at this call, so the compiler no longer checks that the
// emulator reads it as an Ntv2AutoCirculateArgs.
NTV2_EXPORT Ntv2Status NTV2AutoCirculate(Ntv2Handle handle, Ntv2AutoCirculateArgs* args) {
  return e::AutoCirculateCommand(handle, args);
}
NTV2_EXPORT Ntv2Status NTV2WaitForVerticalInterrupt(Ntv2Handle handle, uint32_t channel) {
  return e::WaitForVerticalInterrupt(handle, channel);
}
NTV2_EXPORT Ntv2Status NTV2SubscribeInterrupt(Ntv2Handle handle, uint32_t on) { return e::SubscribeInterrupt(handle, on); }
NTV2_EXPORT Ntv2Status NTV2GetVersionText(Ntv2Handle handle, char* text, uint32_t size) {
  return e::GetVersionText(handle, text, size);
}
NTV2_EXPORT Ntv2Status NTV2GetVideoFormat(Ntv2Handle handle, int32_t* format) { return e::GetVideoFormat(handle, format); }
NTV2_EXPORT Ntv2Status NTV2SetVideoFormat(Ntv2Handle handle, int32_t format) { return e::SetVideoFormat(handle, format); }
NTV2_EXPORT Ntv2Status NTV2SetLiveInput(Ntv2Handle handle, uint32_t on) { return e::SetLiveInput(handle, on); }
// Mode, format and remaining share one type, as do width, height and pitch, so two arguments
// swapped here would still compile; keep to the order of the emulator's declaration.
NTV2_EXPORT Ntv2Status NTV2Capture(Ntv2Handle handle, uint32_t mode, uint32_t format, uint32_t remaining, void* buffer,
                                   uint32_t width, uint32_t height, uint32_t pitch) {
  return e::Capture(handle, mode, format, remaining, buffer, width, height, pitch);
}
