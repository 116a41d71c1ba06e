// The exported entries of the emulated squeezer library libSqueezerLib.so. The variants built beside it
// lack one entry, as an old or broken installation would.
#include "outside/squeezer/SqueezerEmulator.h"

namespace e = squeezer_emulator;

#define SQUEEZER_EXPORT extern "C" __attribute__((visibility("default")))
#define SQUEEZER_OTHER(name) \
  SQUEEZER_EXPORT int Squeezer##name() { return e::Other(#name); }

SQUEEZER_OTHER(CreateEffects)
SQUEEZER_OTHER(AddEffect)
SQUEEZER_OTHER(AddFields)
SQUEEZER_OTHER(SendEffects)
SQUEEZER_OTHER(DeleteEffects)
SQUEEZER_OTHER(Reset)
SQUEEZER_OTHER(ReadRegister)
SQUEEZER_OTHER(WriteRegister)
SQUEEZER_OTHER(GetInfo)
SQUEEZER_OTHER(RFXCancel)
#ifndef SQUEEZER_WITHOUT_RFXRESUME
SQUEEZER_OTHER(RFXResume)
#endif
SQUEEZER_OTHER(SetMode)
SQUEEZER_OTHER(Borders)
SQUEEZER_OTHER(GetTimecode)
SQUEEZER_OTHER(Resume)

SQUEEZER_EXPORT int SqueezerSendAField(e::EffectWords effect, int type, const e::SlotInfoWords* slots) {
  return e::SendAField(effect, type, slots);
}
SQUEEZER_EXPORT int SqueezerGetMode(int* mode) { return e::GetMode(mode); }
#ifndef SQUEEZER_WITHOUT_TIMECODE
SQUEEZER_EXPORT int SqueezerTimecode(int timecode) { return e::Timecode(timecode); }
#endif
SQUEEZER_EXPORT int SqueezerClipping() { return e::Clipping(); }
SQUEEZER_EXPORT int SqueezerCapability(int which) { return e::Capability(which); }
