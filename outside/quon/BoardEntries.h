#pragma once
// The signatures of the board library entries the board device calls, shared with whatever stands in
// for the board. Registers, timecodes and record words are 32-bit on the board.

#include <GL/gl.h>

#include <cstdint>

namespace kesto::render::board {

// The 52 bytes the caller of a field animation fills; passed by value to the play entry.
struct PlayRecord {
  uint32_t word[13];
};
static_assert(sizeof(PlayRecord) == 52);

// One field record of an animation: a tag and a board memory address.
struct FieldRecord {
  int32_t tag;
  uint32_t address;
};
static_assert(sizeof(FieldRecord) == 8);

using CreateContextFn = void* (*)(int count, void** boards);
using DeleteContextFn = void (*)(void* ctx);
using MakeCurrentFn = int (*)(void* ctx);
using SwapBuffersFn = void (*)();
using WaitForFieldFn = void (*)(void* ctx, unsigned field);
using SelectBufferFn = void (*)(void* ctx, GLenum buffer);
using MixerControlFn = int (*)(void* ctx, int a, int b, int c, int d);
using ChannelOutControlFn = int (*)(void* ctx, int a, int b, int c);
using TwoIntControlFn = int (*)(void* ctx, int a, int b);
using GetVideoTypeFn = int (*)();
using SetTimeCodeFn = int (*)(void* ctx, uint32_t packed);
using GetTimeCodeFn = uint32_t (*)(void* ctx);
using CreateAnimationFn = void* (*)(void* ctx, uint32_t value);
using DeleteAnimationFn = int (*)(void* ctx, void* anim);
using DeleteAllAnimationsFn = void (*)(void* ctx);
using AnimAddFieldFn = int (*)(void* ctx, void* anim, unsigned count, void* records);
using AnimAddFieldsFn = int (*)(void* ctx, void* anim, unsigned fieldCount, unsigned* recordCounts, void** lists);
using AnimPlayFn = int (*)(void* ctx, void* anim, PlayRecord record, const uint16_t* text);
using AnimFieldIncrementFn = int (*)(void* ctx, void* anim, int step);
using AnimAddEraseFrameFn = int (*)(void* ctx, void* anim, int count, int* values);
using ObelEscapeFn = int (*)(void* ctx, void* record, int size, void* reply, int replySize);
using TexFreeMemFn = void (*)();
using AnimAddVideoFieldsFn = int (*)(void* ctx, void* anim, unsigned fieldCount, unsigned* recordCounts, void** lists,
                                     void* extra);
using VidTexImage2DFn = void (*)(int a, int b, int c, int d, int e);
using VidTexStopStreamingFn = void (*)();
using VidTexGetPixelsFn = void (*)(int a, uint8_t b, void* pixels);
using GetMultiObelModeFn = int (*)(void* ctx);
using SetMultiObelModeFn = int (*)(void* ctx, int mode);
using GetQuarvRegisterFn = int (*)(void* ctx, uint32_t reg, uint32_t* value);
using SetQuarvRegisterFn = int (*)(void* ctx, uint32_t reg, uint32_t value, int flag);
using GetObelSlotFn = int32_t (*)(void* board);
using ObelFeatureFn = int (*)(void* ctx, int feature);

// The video library.
using VideoGetIntFn = int (*)(int* value);
using VideoSetIntFn = int (*)(int value);
using VideoGetOutputFn = int (*)(int output, int* value);
using VideoSetOutputFn = int (*)(int output, int value);
using VideoGetSlotDelayFn = int (*)(uint32_t slot, uint32_t* delay);
using VideoSetSlotDelayFn = int (*)(uint32_t slot, uint32_t delay);
using VideoGetWordFn = int (*)(uint32_t* value);
using VideoSetWordFn = int (*)(uint32_t value, int op);
using VideoActionFn = int (*)();
using VideoFlagFn = int (*)(int* flag);
using VideoGetRegisterFn = int (*)(uint32_t reg, uint32_t* value);
using VideoSetRegisterFn = int (*)(uint32_t reg, uint32_t value);

// Escape commands of the graphics engine.
constexpr uint32_t kEscapeDeleteFields = 1;
constexpr uint32_t kEscapeScheduleWrite = 4;

// Video control register bits.
constexpr uint32_t kCsrKeyer1 = 0x8;
constexpr uint32_t kCsrKeyer2 = 0x40000000;
constexpr uint32_t kCsrShaper = 0x10 | 0x80;

}  // namespace kesto::render::board
