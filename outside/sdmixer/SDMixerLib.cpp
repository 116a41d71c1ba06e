// The exported entries of the emulated SD mixer library libSDMixerLib.so. The variants built beside it
// each lack one entry, as an old or broken installation would.
#include <cstdint>

#include "outside/sdmixer/SDMixerEmulator.h"

namespace e = sdmixer_emulator;

// C linkage keeps each name unmangled, so a program that looks an entry up by its plain name finds
// it, and default visibility exports it even from a build that hides symbols.
#define SDMIXER_EXPORT extern "C" __attribute__((visibility("default")))

// Forwards its arguments untouched and hands back the emulator's code as is, like the entries
// below, so injected failures reach the caller unchanged.
SDMIXER_EXPORT int SDMixerCreateEffects(uint32_t* handle, const uint32_t* parameters) {
  return e::CreateEffects(handle, parameters);
}
SDMIXER_EXPORT int SDMixerAddEffect(uint32_t handle, int32_t position) { return e::AddEffect(handle, position); }
SDMIXER_EXPORT int SDMixerAddFields(uint32_t handle, int32_t first, int32_t count, const uint32_t* fields) {
  return e::AddFields(handle, first, count, fields);
}
SDMIXER_EXPORT int SDMixerSendEffects(uint32_t handle) { return e::SendEffects(handle); }
#ifndef SDMIXER_WITHOUT_DELETE
// With SDMIXER_WITHOUT_DELETE defined the symbol does not exist at all, so looking it up fails
// while the other entries still resolve.
SDMIXER_EXPORT int SDMixerDeleteEffects(uint32_t handle) { return e::DeleteEffects(handle); }
#endif
SDMIXER_EXPORT int SDMixerReset() { return e::ResetBoard(); }
#ifndef SDMIXER_WITHOUT_READ
SDMIXER_EXPORT int SDMixerReadRegister(uint32_t address, uint32_t* value) { return e::ReadRegister(address, value); }
#endif
#ifndef SDMIXER_WITHOUT_WRITE
// Leaving this out removes only the exported name; e::WriteRegister itself does not depend on the
// macro.
SDMIXER_EXPORT int SDMixerWriteRegister(uint32_t address, uint32_t value) { return e::WriteRegister(address, value); }
#endif
SDMIXER_EXPORT int SDMixerTimeCode(uint32_t* value) { return e::TimeCode(value); }
SDMIXER_EXPORT int SDMixerSchedule(uint32_t handle, uint32_t timecode) { return e::Schedule(handle, timecode); }
SDMIXER_EXPORT int SDMixerCancel(uint32_t handle) { return e::Cancel(handle); }
SDMIXER_EXPORT int SDMixerResume(uint32_t handle) { return e::Resume(handle); }
SDMIXER_EXPORT int SDMixerPause(uint32_t handle) { return e::Pause(handle); }
SDMIXER_EXPORT int SDMixerCapability(uint32_t* value) { return e::Capability(value); }
