// The exported entries of the emulated board library libLtvDdr.so. The build makes variants that lack
// entries (LEITCH_WITHOUT_TRANSCODE, LEITCH_WITHOUT_OPEN, LEITCH_WITHOUT_VBI) or export only the older
// names of the open-device and mix-layer entries (LEITCH_OLD_NAMES), as older library releases do.
#include "outside/leitch/LeitchAbi.h"
#include "outside/leitch/LeitchEmulator.h"

namespace e = leitch_emulator;

// C linkage keeps each name unmangled, so a program that looks entries up by plain name finds
// them; it also means two entries cannot share a name with different parameters. The visibility
// attribute keeps them exported even if the build hides symbols by default.
#define LTV_EXPORT extern "C" __attribute__((visibility("default")))

LTV_EXPORT LtvStatus LtvDdrQueryNumDevices(uint32_t* count) { return e::QueryNumDevices(count); }
LTV_EXPORT LtvStatus LtvObjDereference(LtvDevice dev) { return e::Dereference(dev); }
LTV_EXPORT LtvStatus LtvGfxGetFramestore(LtvDevice dev, uint32_t channel, uint32_t* record) {
  return e::GetFramestore(dev, channel, record);
}
LTV_EXPORT LtvStatus LtvVideoGetStandard(LtvDevice dev, int32_t* standard) { return e::GetStandard(dev, standard); }
LTV_EXPORT LtvStatus LtvDdrGetSystemInfo(LtvDevice dev, uint32_t* record) { return e::SystemInfo(dev, record); }
// The null record and the count of 0 go together: the parts value travels as an argument, so there
// are no record words to copy.
LTV_EXPORT LtvStatus LtvDdrReset(LtvDevice dev, uint32_t parts) {
  return e::Journaled("LtvDdrReset", dev, {parts}, nullptr, 0);
}
LTV_EXPORT LtvStatus LtvVideoSetStandard(LtvDevice dev, int32_t standard) { return e::SetStandard(dev, standard); }
LTV_EXPORT LtvStatus LtvMixSetSimpleMux(LtvDevice dev, uint32_t bus, const uint32_t* source) {
  return e::SetSimpleMux(dev, bus, source);
}
// The record must hold at least 8 words (32 bytes), since that many are kept in the journal.
LTV_EXPORT LtvStatus LtvMixSetMixEffects(LtvDevice dev, const uint32_t* record) {
  return e::Journaled("LtvMixSetMixEffects", dev, {}, record, 8);
}
LTV_EXPORT LtvStatus LtvDdrSetHdVideoMixerType(LtvDevice dev, uint32_t type) {
  return e::Journaled("LtvDdrSetHdVideoMixerType", dev, {type}, nullptr, 0);
}
LTV_EXPORT LtvStatus LtvVideoGetGenlock(LtvDevice dev, uint32_t* record) { return e::GetGenlock(dev, record); }
LTV_EXPORT LtvStatus LtvVideoSetGenlock(LtvDevice dev, const uint32_t* record) { return e::SetGenlock(dev, record); }
LTV_EXPORT LtvStatus LtvDdrQueryDeviceCaps(LtvDevice dev, uint32_t* caps) { return e::QueryDeviceCaps(dev, caps); }
LTV_EXPORT LtvStatus LtvGfxSetFramestore(LtvDevice dev, uint32_t channel, const uint32_t* record) {
  return e::SetFramestore(dev, channel, record);
}
// Channel comes before framestore in the journalled arguments, and a test comparing them depends
// on that order.
LTV_EXPORT LtvStatus LtvGfxErase(LtvDevice dev, uint32_t channel, uint32_t framestore) {
  return e::Journaled("LtvGfxErase", dev, {channel, framestore}, nullptr, 0);
}
// The typed record becomes a plain void pointer in the emulator call, so this signature is the
// last place where the compiler checks its type. LtvGfxWrite does the same with its record.
LTV_EXPORT LtvStatus LtvVideoCaptureImage(LtvDevice dev, uint32_t input, LtvCaptureRecord* record) {
  return e::Capture(dev, input, record);
}
LTV_EXPORT LtvStatus LtvMixGetSimpleMux(LtvDevice dev, uint32_t bus, uint32_t* source) {
  return e::GetSimpleMux(dev, bus, source);
}
LTV_EXPORT LtvStatus LtvGfxWrite(LtvDevice dev, uint32_t channel, uint32_t framestore, const LtvGfxWriteRecord* record) {
  return e::GfxWrite(dev, channel, framestore, record);
}
LTV_EXPORT LtvStatus LtvDdrWaitForTopOfField(LtvDevice dev, uint32_t flags) { return e::WaitForTopOfField(dev, flags); }
LTV_EXPORT LtvStatus LtvVideoSetOutput(LtvDevice dev, uint32_t output, const uint32_t* record) {
  // The output record is three words: the mode and two reserved.
  return e::Journaled("LtvVideoSetOutput", dev, {output}, record, 3);
}
// The answer is 0 whatever LtvSdiSetAncPassThrough was given. It is stored before the device is
// checked, so a refused handle still leaves 0 in the caller's variable; a null pointer is skipped.
LTV_EXPORT LtvStatus LtvSdiGetAncPassThrough(LtvDevice dev, uint32_t* on) {
  if (on) *on = 0;
  return e::Journaled("LtvSdiGetAncPassThrough", dev, {}, nullptr, 0);
}
LTV_EXPORT LtvStatus LtvSdiSetAncPassThrough(LtvDevice dev, uint32_t on) {
  return e::Journaled("LtvSdiSetAncPassThrough", dev, {on}, nullptr, 0);
}
LTV_EXPORT LtvStatus LtvDdrGetFileVersion(char* text, uint32_t size) { return e::FileVersion(text, size); }

#ifndef LEITCH_WITHOUT_OPEN
#ifdef LEITCH_OLD_NAMES
// A build exports either this name or LtvDdrOpenDevice62, not both, so a caller that supports both
// kinds of library has to look for each. LEITCH_WITHOUT_OPEN removes both, whatever
// LEITCH_OLD_NAMES says.
LTV_EXPORT LtvStatus LtvDdrOpenDevice(uint32_t index, LtvDevice* dev) { return e::OpenDevice(index, dev); }
#else
LTV_EXPORT LtvStatus LtvDdrOpenDevice62(uint32_t index, LtvDevice* dev) { return e::OpenDevice(index, dev); }
#endif
#endif

#ifdef LEITCH_OLD_NAMES
// The name passed down is the one exported in this build, so the emulator can tell the two
// variants apart; keep the string equal to the function name when renaming.
LTV_EXPORT LtvStatus LtvMixSetMixLayer(LtvDevice dev, uint32_t layer, const uint32_t* record) {
  return e::SetMixLayer("LtvMixSetMixLayer", dev, layer, record);
}
#else
LTV_EXPORT LtvStatus LtvMixSetMixLayer61(LtvDevice dev, uint32_t layer, const uint32_t* record) {
  return e::SetMixLayer("LtvMixSetMixLayer61", dev, layer, record);
}
#endif

#ifndef LEITCH_WITHOUT_TRANSCODE
// Takes no device, as the work is between memory images: the control points to the source, fill
// and key descriptors.
LTV_EXPORT LtvStatus LtvGfxTransCodeImage61(LtvTranscodeControl* control) { return e::TransCode(control); }
#endif

#ifndef LEITCH_WITHOUT_VBI
// Leaving this entry out does not affect LtvDdrWaitForTopOfField, which every variant exports.
LTV_EXPORT LtvStatus LtvClockGetVbiCount(LtvDevice dev, uint64_t* count) { return e::GetVbiCount(dev, count); }
#endif
