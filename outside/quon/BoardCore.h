/*
 * Declares the free functions behind a device library and a video library, which share one
 * namespace but address their targets differently. On the device side CreateContext and
 * CreateAnimation hand out untyped pointers, and the context and animation calls take them back.
 * The video side takes no context: its calls pick a target by setting, table and index, or flag
 * number, and results come back through pointers.
 */
#pragma once
// The emulated board's entry behaviour, one function per library entry; the libraries export thin C
// wrappers over these.

#include <cstdint>

#include "outside/quon/BoardEntries.h"

namespace quon_emulator::core {

using kesto::render::board::PlayRecord;

// Device library.
void* CreateContext(int count, void** boards);
void DeleteContext(void* ctx);
int MakeCurrent(void* ctx);
void SwapBuffers();
void WaitForField(void* ctx, unsigned field);
void SelectBuffer(void* ctx, unsigned buffer);
int MixerControl(void* ctx, int a, int b, int c, int d);
int ChannelOutControl(void* ctx, int a, int b, int c);
int AlternateSource(void* ctx, int a, int b);
int EnableWipeBuffer(void* ctx, int a, int b);
int GetVideoType();
int SetTimeCode(void* ctx, uint32_t packed);
uint32_t GetTimeCode(void* ctx);
void* CreateAnimation(void* ctx, uint32_t value);
// Contexts and animations are both void*, so swapping the two arguments still compiles; the
// context comes first throughout.
int DeleteAnimation(void* ctx, void* anim);
void DeleteAllAnimations(void* ctx);
int AnimAddFields(const char* call, void* ctx, void* anim, unsigned fieldCount, const unsigned* recordCounts,
                  void* const* lists);
// The record is a reference, so a caller holding a pointer has to rule out null before the call.
int AnimPlay(void* ctx, void* anim, const PlayRecord& record, const uint16_t* text);
int AnimFieldIncrement(void* ctx, void* anim, int step);
int AnimAddEraseFrame(void* ctx, void* anim, int count, const int* values);
int ObelEscape(void* ctx, const void* record, int size);
void TexFreeMem();
void VidTexImage2D(int a, int b, int c, int d, int e);
void VidTexStopStreaming();
void VidTexGetPixels(int a, uint8_t b, void* pixels);
int GetMultiObelMode(void* ctx);
int SetMultiObelMode(void* ctx, int mode);
int GetQuarvRegister(void* ctx, uint32_t reg, uint32_t* value);
int SetQuarvRegister(void* ctx, uint32_t reg, uint32_t value, int flag);
int32_t GetObelSlot(void* board);
int ObelFeature(void* ctx, int feature);

// Video library.
enum VideoSetting { kStandard, kReference, kAnalogOutput, kAnalogSync, kHDelay, kVDelay, kCsr, kSettingCount };
// Valid settings run from kStandard (0) to kCsr (6); kSettingCount (7) is their number, not a
// setting.
int GetSetting(const char* call, VideoSetting which, int64_t* value);
int SetSetting(const char* call, VideoSetting which, int64_t value, int op);
int GetIndexed(const char* call, int table, uint32_t index, int64_t* value);  // 0 outputs, 1 slot delays, 2 registers
int SetIndexed(const char* call, int table, uint32_t index, int64_t value);
// The name is the sole argument, so it alone tells one action from another.
int VideoAction(const char* call);
int VideoFlag(const char* call, int which, int* flag);  // 0 high definition, 1 SD revision C

}  // namespace quon_emulator::core
