// The board device entries of the emulated "vlmgl" library. The emulated library keeps to the C
// convention and so exports no vlmGetVersion.
#include "outside/quon/BoardCore.h"

// Each entry hands its arguments to a function of quon_emulator::core, where the behaviour lives;
// the version text and the two timecode conversions answer a constant here. Context and animation
// handles go through as opaque pointers, so what one entry returns is what the later ones take.
// The three field-adding entries meet in one core function and differ there by the name they pass.
// The macro gives an entry an unmangled name and default visibility, so that it can be looked up
// by name at run time even if the library is built with hidden symbols.
#define KQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace core = quon_emulator::core;
using kesto::render::board::PlayRecord;

// The device parses this text: the board test expects "4.2.0 " as the version, with its trailing
// space, and 113 as the build number, so a new value must keep this form.
KQ_EXPORT const char* FileVersion() { return "4.2.0 Build 113"; }

KQ_EXPORT void* vlmCreateContext(int count, void** boards) { return core::CreateContext(count, boards); }
KQ_EXPORT void vlmDeleteContext(void* ctx) { core::DeleteContext(ctx); }
KQ_EXPORT int vlmMakeCurrent(void* ctx) { return core::MakeCurrent(ctx); }
KQ_EXPORT void __vlmSwapBuffers() { core::SwapBuffers(); }
KQ_EXPORT void vlmWaitForField(void* ctx, unsigned field) { core::WaitForField(ctx, field); }
KQ_EXPORT void vlmSelectBuffer(void* ctx, GLenum buffer) { core::SelectBuffer(ctx, buffer); }
KQ_EXPORT int vlmMixerControl(void* ctx, int a, int b, int c, int d) { return core::MixerControl(ctx, a, b, c, d); }
KQ_EXPORT int vlmChannelOutControl(void* ctx, int a, int b, int c) { return core::ChannelOutControl(ctx, a, b, c); }
KQ_EXPORT int vlmAlternateSource(void* ctx, int a, int b) { return core::AlternateSource(ctx, a, b); }
KQ_EXPORT int vlmEnableWipeBuffer(void* ctx, int a, int b) { return core::EnableWipeBuffer(ctx, a, b); }
KQ_EXPORT int vlmGetVideoType() { return core::GetVideoType(); }
KQ_EXPORT int vlmSetTimeCode(void* ctx, uint32_t packed) { return core::SetTimeCode(ctx, packed); }
KQ_EXPORT uint32_t vlmGetTimeCode(void* ctx) { return core::GetTimeCode(ctx); }
// Resolved by the device but never called: answer nothing useful.
KQ_EXPORT int vlmConvertFromTimeCode() { return 0; }
KQ_EXPORT int vlmConvertToTimeCode() { return 0; }
KQ_EXPORT void* vlmCreateAnimation(void* ctx, uint32_t value) { return core::CreateAnimation(ctx, value); }
KQ_EXPORT int vlmDeleteAnimation(void* ctx, void* anim) { return core::DeleteAnimation(ctx, anim); }
KQ_EXPORT void vlmDeleteAllAnimations(void* ctx) { core::DeleteAllAnimations(ctx); }
// A single field goes on as a list of one: the addresses of the two by-value parameters serve as
// one-element arrays, valid only until the call returns.
KQ_EXPORT int vlmAnimAddField(void* ctx, void* anim, unsigned count, void* records) {
  return core::AnimAddFields("vlmAnimAddField", ctx, anim, 1, &count, &records);
}
KQ_EXPORT int vlmAnimAddFields(void* ctx, void* anim, unsigned fieldCount, unsigned* counts, void** lists) {
  return core::AnimAddFields("vlmAnimAddFields", ctx, anim, fieldCount, counts, lists);
}
// The play record comes by value, so caller and library must agree on its size and layout; the
// test sees 52 bytes of it in the journal.
KQ_EXPORT int vlmAnimPlay(void* ctx, void* anim, PlayRecord record, const uint16_t* text) {
  return core::AnimPlay(ctx, anim, record, text);
}
KQ_EXPORT int vlmAnimFieldIncrement(void* ctx, void* anim, int step) { return core::AnimFieldIncrement(ctx, anim, step); }
KQ_EXPORT int vlmAnimAddEraseFrame(void* ctx, void* anim, int count, int* values) {
  return core::AnimAddEraseFrame(ctx, anim, count, values);
}
// Only the record and its size go on; the last two arguments are accepted and dropped.
KQ_EXPORT int vlmObelEscape(void* ctx, void* record, int size, void*, int) { return core::ObelEscape(ctx, record, size); }
KQ_EXPORT void vlmTexFreeMem() { core::TexFreeMem(); }
// The last argument is dropped, so the core can tell these fields from those of vlmAnimAddFields
// by the name alone.
KQ_EXPORT int vlmAnimAddVideoFields(void* ctx, void* anim, unsigned fieldCount, unsigned* counts, void** lists, void*) {
  return core::AnimAddFields("vlmAnimAddVideoFields", ctx, anim, fieldCount, counts, lists);
}
KQ_EXPORT void glVidTexImage2DVLM(int a, int b, int c, int d, int e) { core::VidTexImage2D(a, b, c, d, e); }
KQ_EXPORT void glVidTexStopStreamingVLM() { core::VidTexStopStreaming(); }
KQ_EXPORT void glVidTexGetPixelsVLM(int a, uint8_t b, void* pixels) { core::VidTexGetPixels(a, b, pixels); }
KQ_EXPORT int vlmGetMultiObelMode(void* ctx) { return core::GetMultiObelMode(ctx); }
KQ_EXPORT int vlmSetMultiObelMode(void* ctx, int mode) { return core::SetMultiObelMode(ctx, mode); }
KQ_EXPORT int vlmGetQuarvRegister(void* ctx, uint32_t reg, uint32_t* value) {
  return core::GetQuarvRegister(ctx, reg, value);
}
KQ_EXPORT int vlmSetQuarvRegister(void* ctx, uint32_t reg, uint32_t value, int flag) {
  return core::SetQuarvRegister(ctx, reg, value, flag);
}
KQ_EXPORT int32_t vlmGetObelSlot(void* board) { return core::GetObelSlot(board); }
KQ_EXPORT int vlmObelFeature(void* ctx, int feature) { return core::ObelFeature(ctx, feature); }
