// The board's own operations of the board device: outputs, registers, video type and settings,
// timecode, field animations and live video.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "outside/quon/BoardEntries.h"
#include "render_device/QuonGL.h"

using namespace kesto::render::board;

namespace {
// Cuts a handle down to the 32-bit word an escape record holds. The step through uintptr_t is
// needed because a pointer cannot be cast straight to a narrower integer; in a 64-bit build only
// the low 32 bits remain.
uint32_t Word(const void* handle) { return uint32_t(reinterpret_cast<uintptr_t>(handle)); }
}  // namespace

// ---- outputs and mixer ----

// Reports whether a board took the swap: a frame that reached no board is not on air.
bool CQuonGL::SwapBuffers(void* dc) {
  // The entry takes no arguments, so dc goes to the base class alone. The comma expression makes
  // the result true once the entry has been called, so it is no success code from the board.
  return Board<SwapBuffersFn, bool>("SwapBuffers", m_device[kVlmSwapBuffers], [&] { CGL::SwapBuffers(dc); },
                                    [&](SwapBuffersFn fn) { return fn(), true; });
}

void CQuonGL::WaitForField(unsigned field, void* ctx) {
  Board<WaitForFieldFn, void>("WaitForField", m_device[kVlmWaitForField], [&] { CGL::WaitForField(field, ctx); },
                              [&](WaitForFieldFn fn) { fn(ctx, field); });
}

bool CQuonGL::MixerControl(void* ctx, int a, int b, int c, int d) {
  // The first lambda runs the base class's version, the second the board's entry. The entry type
  // is named by hand beside the table index, and the two must be changed together. Any nonzero
  // answer is success here, unlike the video settings further down, which accept only 1.
  return Board<MixerControlFn, bool>("MixerControl", m_device[kVlmMixerControl],
                                     [&] { CGL::MixerControl(ctx, a, b, c, d); },
                                     [&](MixerControlFn fn) { return fn(ctx, a, b, c, d) != 0; });
}

bool CQuonGL::ChannelControl(void* ctx, int a, int b, int c) {
  return Board<ChannelOutControlFn, bool>("ChannelControl", m_device[kVlmChannelOutControl],
                                          [&] { CGL::ChannelControl(ctx, a, b, c); },
                                          [&](ChannelOutControlFn fn) { return fn(ctx, a, b, c) != 0; });
}

// Shares TwoIntControlFn with EnableWipeBuffer, so the compiler cannot notice if the two table
// indexes are exchanged.
bool CQuonGL::AlternateSource(void* ctx, int a, int b) {
  return Board<TwoIntControlFn, bool>("AlternateSource", m_device[kVlmAlternateSource],
                                      [&] { CGL::AlternateSource(ctx, a, b); },
                                      [&](TwoIntControlFn fn) { return fn(ctx, a, b) != 0; });
}

bool CQuonGL::EnableWipeBuffer(void* ctx, int a, int b) {
  return Board<TwoIntControlFn, bool>("EnableWipeBuffer", m_device[kVlmEnableWipeBuffer],
                                      [&] { CGL::EnableWipeBuffer(ctx, a, b); },
                                      [&](TwoIntControlFn fn) { return fn(ctx, a, b) != 0; });
}

// ---- graphics engine ----

bool CQuonGL::GetMultiObelMode(void* ctx) {
  // The answer is the mode itself, folded to a bool, so every nonzero mode reads as true. In
  // SetMultiObelMode the bool is the entry's success instead, and setting mode 0 can return true.
  return Board<GetMultiObelModeFn, bool>("GetMultiObelMode", m_device[kVlmGetMultiObelMode],
                                         [&] { CGL::GetMultiObelMode(ctx); },
                                         [&](GetMultiObelModeFn fn) { return fn(ctx) != 0; });
}

bool CQuonGL::SetMultiObelMode(void* ctx, int mode) {
  return Board<SetMultiObelModeFn, bool>("SetMultiObelMode", m_device[kVlmSetMultiObelMode],
                                         [&] { CGL::SetMultiObelMode(ctx, mode); },
                                         [&](SetMultiObelModeFn fn) { return fn(ctx, mode) != 0; });
}

bool CQuonGL::GetQuarvRegister(void* ctx, unsigned long reg, unsigned long* value) {
  // The entry works on 32-bit words while unsigned long may be wider, so the value passes through
  // a local word. A null value is handed on as null and the entry's answer still counts.
  return Board<GetQuarvRegisterFn, bool>("GetQuarvRegister", m_device[kVlmGetQuarvRegister],
                                         [&] { CGL::GetQuarvRegister(ctx, reg, value); },
                                         [&](GetQuarvRegisterFn fn) {
                                           // Seeded from the caller's value, so that if the entry
                                           // writes nothing, the copy back below returns the
                                           // caller's own low 32 bits and not garbage.
                                           uint32_t word = value ? uint32_t(*value) : 0;
                                           const bool ok = fn(ctx, uint32_t(reg), value ? &word : nullptr) != 0;
                                           if (value) *value = word;
                                           return ok;
                                         });
}

bool CQuonGL::SetQuarvRegister(void* ctx, unsigned long reg, unsigned long value, int flag) {
  return Board<SetQuarvRegisterFn, bool>("SetQuarvRegister", m_device[kVlmSetQuarvRegister],
                                         [&] { CGL::SetQuarvRegister(ctx, reg, value, flag); },
                                         [&](SetQuarvRegisterFn fn) {
                                           return fn(ctx, uint32_t(reg), uint32_t(value), flag) != 0;
                                         });
}

// Sends a batch of register writes as one escape record, and so takes the lock, calls the base
// class and logs by hand. The base class gets the call even when the arguments are refused below.
void CQuonGL::ScheduleQuarvWrite(unsigned long when, int count, tagRegData* writes) {
  BoardLock lock;
  CGL::ScheduleQuarvWrite(when, count, writes);
  // A negative count, or a null list with a positive count, sends nothing. A count of 0 is let
  // through even with a null list and sends the three header words alone.
  if (count >= 0 && (writes || count == 0)) {
    std::vector<uint32_t> record;
    record.reserve(size_t(2 * count + 3));
    // The header is the escape code, when and count; a register and value pair follows for each
    // write. Two writes make 3 + 2 * 2 = 7 words.
    record.insert(record.end(), {kEscapeScheduleWrite, uint32_t(when), uint32_t(count)});
    for (int i = 0; i < count; ++i) record.insert(record.end(), {writes[i].reg, writes[i].value});
    // The length is passed in bytes, 4 per word, so the 7 words of two writes give 28. Without an
    // escape entry nothing is sent.
    if (auto escape = reinterpret_cast<ObelEscapeFn>(m_device[kVlmObelEscape]))
      escape(CurrentContext(), record.data(), int(record.size() * 4), nullptr, 0);
  }
  TimeLog("ScheduleQuarvWrite");
}

int32_t CQuonGL::GetObelSlot(void* board) {
  // The void form of Board with a captured result leaves -1 standing when the entry is not called,
  // which keeps slot 0 distinct from no answer.
  int32_t slot = -1;
  Board<GetObelSlotFn, void>("GetObelSlot", m_device[kVlmGetObelSlot], [&] { CGL::GetObelSlot(board); },
                             [&](GetObelSlotFn fn) { slot = fn(board); });
  return slot;
}

// A board library without the feature query is taken to have the video input.
bool CQuonGL::HasVideoInput() {
  // Starts as true because the second lambda may not run; only an entry that answers 0 turns it
  // false.
  bool present = true;
  Board<ObelFeatureFn, void>("HasVideoInput", m_device[kVlmObelFeature], [&] { CGL::HasVideoInput(); },
                             [&](ObelFeatureFn fn) { present = fn(CurrentContext(), 1) != 0; });
  return present;
}

// ---- video type ----

int CQuonGL::GetVideoType() {
  // Asks the board on each call and refreshes m_videoType, which GetFrameRate, Interlaced and
  // SegmentFrame read. If the entry is not called, the earlier value is returned.
  Board<GetVideoTypeFn, void>("GetVideoType", m_device[kVlmGetVideoType], [&] { CGL::GetVideoType(); },
                              [&](GetVideoTypeFn fn) { m_videoType = fn(); });
  return m_videoType;
}

float CQuonGL::GetFrameRate() {
  // -1 marks a type not yet known, and only then is the board asked. A known type is reused, so a
  // change on the board goes unnoticed here until m_videoType is refreshed.
  if (m_videoType == -1) m_videoType = GetVideoType();
  if (m_videoType == 1) return 25.0f;
  if (m_videoType == 4) return 24.0f;
  // The remaining types, among them 0 and 3 and a type still at -1, get 29.97.
  return 29.97f;
}

// Interlaced and SegmentFrame read the stored type without asking the board, so GetVideoType or
// GetFrameRate should run first; while the type is -1 both answer false. Type 4, the 24 fps one,
// counts as segmented and not as interlaced.
bool CQuonGL::Interlaced() { return m_videoType == 0 || m_videoType == 1 || m_videoType == 3; }
bool CQuonGL::SegmentFrame() { return m_videoType == 4; }

// ---- video input and output settings: success is exactly 1 ----

bool CQuonGL::VideoSetter(const char* label, long index, int value) {
  // The base-class lambda is empty, here and in VideoGetter, because the methods made by
  // KQ_VIDEO_INT have already called the base class; filling it in would make that call twice.
  return Board<VideoSetIntFn, bool>(label, m_video[index], [] {}, [&](VideoSetIntFn fn) { return fn(value) == 1; });
}

bool CQuonGL::VideoGetter(const char* label, long index, int* value) {
  return Board<VideoGetIntFn, bool>(label, m_video[index], [] {}, [&](VideoGetIntFn fn) { return fn(value) == 1; });
}

// Makes a setter and a getter of the same name, told apart by int or int*. Each holds the lock
// from the base-class call through the board call, so that no other holder comes between the two.
// The getter refuses null before either call, which VideoGetter relies on, as it has no test of
// its own.
#define KQ_VIDEO_INT(Name, GetIndex, SetIndex)                                                        \
  bool CQuonGL::Name(int value) {                                                                     \
    BoardLock lock;                                                                                   \
    CGL::Name(value);                                                                                 \
    return VideoSetter(#Name, SetIndex, value);                                                       \
  }                                                                                                   \
  bool CQuonGL::Name(int* value) {                                                                    \
    if (!value) return false;                                                                         \
    BoardLock lock;                                                                                   \
    CGL::Name(value);                                                                                 \
    return VideoGetter(#Name, GetIndex, value);                                                       \
  }
KQ_VIDEO_INT(VideoStandard, kVidGetVideoStandard, kVidSetVideoStandard)
KQ_VIDEO_INT(ReferenceSelect, kVidGetReferenceSelect, kVidSetReferenceSelect)
KQ_VIDEO_INT(AnalogOutput, kVidGetAnalogOutput, kVidSetAnalogOutput)
KQ_VIDEO_INT(AnalogSync, kVidGetAnalogSync, kVidSetAnalogSync)
#undef KQ_VIDEO_INT

bool CQuonGL::VideoOutput(int output, int value) {
  return Board<VideoSetOutputFn, bool>("VideoOutput", m_video[kVidSetVideoOutput],
                                       [&] { CGL::VideoOutput(output, value); },
                                       [&](VideoSetOutputFn fn) { return fn(output, value) == 1; });
}

bool CQuonGL::VideoOutput(int output, int* value) {
  // Unlike the register getters below, this one refuses null outright, so neither the base class
  // nor the library sees it.
  if (!value) return false;
  return Board<VideoGetOutputFn, bool>("VideoOutput", m_video[kVidGetVideoOutput],
                                       [&] { CGL::VideoOutput(output, value); },
                                       [&](VideoGetOutputFn fn) { return fn(output, value) == 1; });
}

bool CQuonGL::SlotDelay(unsigned long slot, unsigned long delay) {
  return Board<VideoSetSlotDelayFn, bool>("SlotDelay", m_video[kVidSetSlotDelay], [&] { CGL::SlotDelay(slot, delay); },
                                          [&](VideoSetSlotDelayFn fn) { return fn(uint32_t(slot), uint32_t(delay)) == 1; });
}

bool CQuonGL::SlotDelay(unsigned long slot, unsigned long* delay) {
  if (!delay) return false;
  return Board<VideoGetSlotDelayFn, bool>("SlotDelay", m_video[kVidGetSlotDelay], [&] { CGL::SlotDelay(slot, delay); },
                                          [&](VideoGetSlotDelayFn fn) {
                                            // Carries the caller's delay in and the result out at
                                            // the entry's 32-bit width. It is copied back even
                                            // when the entry reports failure, so a false result
                                            // does not promise that *delay is untouched.
                                            uint32_t word = uint32_t(*delay);
                                            const bool ok = fn(uint32_t(slot), &word) == 1;
                                            *delay = word;
                                            return ok;
                                          });
}

// The register getters pass a null pointer on to the library, as the board expects of them.
#define KQ_VIDEO_WORD(Name, GetLabel, SetLabel, GetIndex, SetIndex)                                            \
  bool CQuonGL::Name(unsigned long* value) {                                                                   \
    return Board<VideoGetWordFn, bool>(GetLabel, m_video[GetIndex], [&] { CGL::Name(value); },                 \
                                       [&](VideoGetWordFn fn) {                                                \
                                         uint32_t word = value ? uint32_t(*value) : 0;                         \
                                         const bool ok = fn(value ? &word : nullptr) == 1;                     \
                                         if (value) *value = word;                                             \
                                         return ok;                                                            \
                                       });                                                                     \
  }                                                                                                            \
  bool CQuonGL::Name(unsigned long value, vlmBitop op) {                                                       \
    return Board<VideoSetWordFn, bool>(SetLabel, m_video[SetIndex], [&] { CGL::Name(value, op); },             \
                                       [&](VideoSetWordFn fn) { return fn(uint32_t(value), int(op)) == 1; });  \
  }
// Each line makes a getter that takes a pointer and a setter that takes a value and a vlmBitop.
// The getter copies the word back even when the entry does not answer 1, so callers must test the
// result first. The keyer and shaper methods below rest on the VideoIOCSR pair made here.
KQ_VIDEO_WORD(VideoIOCSR, "GetVideoIOCSR", "SetVideoIOCSR", kVidGetVideoIOCSR, kVidSetVideoIOCSR)
KQ_VIDEO_WORD(VideoIOHDelay, "VideoIOHDelay", "VideoIOHDelay", kVidGetVideoIOHDelay, kVidSetVideoIOHDelay)
KQ_VIDEO_WORD(VideoIOVDelay, "VideoIOVDelay", "VideoIOVDelay", kVidGetVideoIOVDelay, kVidSetVideoIOVDelay)
#undef KQ_VIDEO_WORD

#define KQ_VIDEO_ACTION(Name, Index)                                                                      \
  bool CQuonGL::Name() {                                                                                  \
    return Board<VideoActionFn, bool>(#Name, m_video[Index], [&] { CGL::Name(); },                        \
                                      [&](VideoActionFn fn) { return fn() == 1; });                       \
  }
KQ_VIDEO_ACTION(VideoIOTimecodeSync, kVidTimecodeSync)
KQ_VIDEO_ACTION(VideoIOReset, kVidReset)
KQ_VIDEO_ACTION(VideoIOSaveRegistry, kVidSaveRegistry)
#undef KQ_VIDEO_ACTION

#define KQ_VIDEO_FLAG(Name, Index)                                                                        \
  bool CQuonGL::Name() {                                                                                  \
    int flag = 0;                                                                                         \
    Board<VideoFlagFn, void>(#Name, m_video[Index], [&] { CGL::Name(); }, [&](VideoFlagFn fn) { fn(&flag); }); \
    return flag == 1;                                                                                     \
  }
KQ_VIDEO_FLAG(VideoIOIsHD, kVidIsHD)
KQ_VIDEO_FLAG(VideoIOIsSDRevC, kVidIsSDRevC)
#undef KQ_VIDEO_FLAG

bool CQuonGL::VideoIOGetRegister(unsigned long reg, unsigned long* value) {
  // Moves the value through a 32-bit word as GetQuarvRegister does, but needs an answer of exactly
  // 1 where that method takes any nonzero one.
  return Board<VideoGetRegisterFn, bool>("VideoIOGetRegister", m_video[kVidGetRegister],
                                         [&] { CGL::VideoIOGetRegister(reg, value); },
                                         [&](VideoGetRegisterFn fn) {
                                           uint32_t word = value ? uint32_t(*value) : 0;
                                           const bool ok = fn(uint32_t(reg), value ? &word : nullptr) == 1;
                                           if (value) *value = word;
                                           return ok;
                                         });
}

bool CQuonGL::VideoIOSetRegister(unsigned long reg, unsigned long value) {
  return Board<VideoSetRegisterFn, bool>("VideoIOSetRegister", m_video[kVidSetRegister],
                                         [&] { CGL::VideoIOSetRegister(reg, value); },
                                         [&](VideoSetRegisterFn fn) { return fn(uint32_t(reg), uint32_t(value)) == 1; });
}

// ---- keyer and shaper: read-modify-write of the control register under one hold of the lock ----

bool CQuonGL::ReadCsr(unsigned long* csr) { return VideoIOCSR(csr); }

// Each keyer has two bits in flags: a state bit (1 for keyer 1, 4 for keyer 2) and a leave-alone
// bit (2 and 8) that overrides it. With flags 9, keyer 1 is switched on and keyer 2 stays as it
// was; with flags 0 both go off. The lock spans the read and the write, so that a change made by
// another holder in between is not overwritten.
bool CQuonGL::VideoIOKeyerEnable(int flags) {
  BoardLock lock;
  CGL::VideoIOKeyerEnable(flags);
  unsigned long csr = 0;
  bool ok = ReadCsr(&csr);
  // After a failed read csr does not hold the register's real content, and writing it back would
  // disturb the unrelated bits, so nothing is written.
  if (ok) {
    // The cast makes ~ work at the width of csr, whatever type the constant has, so only the
    // constant's own bits are cleared.
    if (!(flags & 2)) csr = (flags & 1) ? (csr | kCsrKeyer1) : (csr & ~static_cast<unsigned long>(kCsrKeyer1));
    if (!(flags & 8)) csr = (flags & 4) ? (csr | kCsrKeyer2) : (csr & ~static_cast<unsigned long>(kCsrKeyer2));
    ok = VideoIOCSR(csr, vlmBitopSet);
  }
  TimeLog("VideoIOKeyerEnable");
  return ok;
}

// Returns 1 for keyer 1, 2 for keyer 2 and 3 for both; 0 can also mean that the read failed. This
// is not the encoding of the flags above: a result of 2 handed back as flags would leave keyer 1
// alone and switch keyer 2 off.
int CQuonGL::VideoIOKeyerEnable() {
  BoardLock lock;
  CGL::VideoIOKeyerEnable();
  unsigned long csr = 0;
  int result = 0;
  if (ReadCsr(&csr)) result = ((csr & kCsrKeyer1) ? 1 : 0) | ((csr & kCsrKeyer2) ? 2 : 0);
  TimeLog("VideoIOKeyerEnable");
  return result;
}

bool CQuonGL::VideoIOShaperEnable(bool on) {
  BoardLock lock;
  CGL::VideoIOShaperEnable(on);
  unsigned long csr = 0;
  bool ok = ReadCsr(&csr);
  // The whole word goes back with just the shaper bits changed. A false result can come from the
  // read or from the write, and after a failed read no write is tried.
  if (ok) ok = VideoIOCSR(on ? (csr | kCsrShaper) : (csr & ~static_cast<unsigned long>(kCsrShaper)), vlmBitopSet);
  TimeLog("VideoIOShaperEnable");
  return ok;
}

bool CQuonGL::VideoIOShaperEnable() {
  BoardLock lock;
  CGL::VideoIOShaperEnable();
  unsigned long csr = 0;
  // False covers both a shaper that is off and a read that failed.
  const bool on = ReadCsr(&csr) && (csr & kCsrShaper) != 0;
  TimeLog("VideoIOShaperEnable");
  return on;
}

// ---- timecode ----

bool CQuonGL::GetTimeCode(void* ctx, unsigned long* packed) {
  return Board<GetTimeCodeFn, bool>("GetTimeCode", m_device[kVlmGetTimeCode], [&] { CGL::GetTimeCode(ctx, packed); },
                                    [&](GetTimeCodeFn fn) {
                                      // No value from the entry is treated as a failure, so a
                                      // timecode of 0 still returns true. With a null packed the
                                      // call is made and its result dropped.
                                      const uint32_t tc = fn(ctx);
                                      if (packed) *packed = tc;
                                      return true;
                                    });
}

bool CQuonGL::GetTimeCode(void* ctx, unsigned char* h, unsigned char* m, unsigned char* s, unsigned char* f) {
  // Here ConvertFromTimeCode decides the result, so unlike the packed form this one can return
  // false after the board has answered.
  return Board<GetTimeCodeFn, bool>("GetTimeCode(h:m:s:f)", m_device[kVlmGetTimeCode],
                                    [&] { CGL::GetTimeCode(ctx, h, m, s, f); },
                                    [&](GetTimeCodeFn fn) { return ConvertFromTimeCode(fn(ctx), h, m, s, f); });
}

bool CQuonGL::SetTimeCode(void* ctx, unsigned long packed) {
  return Board<SetTimeCodeFn, bool>("SetTimeCode(long)", m_device[kVlmSetTimeCode],
                                    [&] { CGL::SetTimeCode(ctx, packed); },
                                    [&](SetTimeCodeFn fn) { return fn(ctx, uint32_t(packed)) != 0; });
}

// A timecode that reached no board is not set, whatever the conversion says.
bool CQuonGL::SetTimeCode(void* ctx, unsigned char h, unsigned char m, unsigned char s, unsigned char f) {
  return Board<SetTimeCodeFn, bool>("SetTimeCode(h:m:s:f)", m_device[kVlmSetTimeCode],
                                    [&] { CGL::SetTimeCode(ctx, h, m, s, f); },
                                    [&](SetTimeCodeFn fn) {
                                      unsigned long tc = 0;
                                      // The && skips the board call when the conversion fails, so
                                      // a refused time is not sent as whatever tc then holds.
                                      return ConvertToTimeCode(h, m, s, f, &tc) && fn(ctx, uint32_t(tc)) != 0;
                                    });
}

// ---- field animations ----

void* CQuonGL::CreateAnimation(void* ctx, unsigned long value) {
  return Board<CreateAnimationFn, void*>("CreateAnimation", m_device[kVlmCreateAnimation],
                                         [&] { CGL::CreateAnimation(ctx, value); },
                                         [&](CreateAnimationFn fn) { return fn(ctx, uint32_t(value)); });
}

bool CQuonGL::DeleteAnimation(void* ctx, void* anim) {
  // True says only that the entry was called; anything it returns is dropped. AnimFieldIncrement
  // and AnimAddEraseFrame report in the same way.
  return Board<DeleteAnimationFn, bool>("DeleteAnimation", m_device[kVlmDeleteAnimation],
                                        [&] { CGL::DeleteAnimation(ctx, anim); },
                                        [&](DeleteAnimationFn fn) { return fn(ctx, anim), true; });
}

void CQuonGL::DeleteAllAnimations(void* ctx) {
  Board<DeleteAllAnimationsFn, void>("DeleteAllAnimations", m_device[kVlmDeleteAllAnimations],
                                     [&] { CGL::DeleteAllAnimations(ctx); },
                                     [&](DeleteAllAnimationsFn fn) { fn(ctx); });
}

int CQuonGL::AnimAddField(void* ctx, void* anim, unsigned count, void* records) {
  return Board<AnimAddFieldFn, int>("AnimAddField", m_device[kVlmAnimAddField],
                                    [&] { CGL::AnimAddField(ctx, anim, count, records); },
                                    [&](AnimAddFieldFn fn) { return fn(ctx, anim, count, records); });
}

// Builds the record list that the other AnimAddField takes, one tag and address pair for each
// address, and returns that method's result. With tag 7 and addresses 16 and 32 the list is {7,
// 16}, {7, 32}. A null list with a nonzero count, or a failed allocation, gives 0 without the
// call.
int CQuonGL::AnimAddField(void* ctx, void* anim, unsigned count, unsigned* addresses, int tag) {
  if (count && !addresses) return 0;
  // nothrow turns a failed allocation into the null tested below. For count 0 one element is still
  // allocated, so the call gets a valid pointer. The array is freed on return, so the callee must
  // be done with it by then.
  std::unique_ptr<FieldRecord[]> records(new (std::nothrow) FieldRecord[count ? count : 1]);
  if (!records) return 0;
  for (unsigned i = 0; i < count; ++i) records[i] = {tag, addresses[i]};
  return AnimAddField(ctx, anim, count, static_cast<void*>(records.get()));
}

int CQuonGL::AnimAddFields(void* ctx, void* anim, unsigned fieldCount, unsigned* recordCounts, void** recordLists) {
  return Board<AnimAddFieldsFn, int>("AnimAddFields", m_device[kVlmAnimAddFields],
                                     [&] { CGL::AnimAddFields(ctx, anim, fieldCount, recordCounts, recordLists); },
                                     [&](AnimAddFieldsFn fn) { return fn(ctx, anim, fieldCount, recordCounts, recordLists); });
}

int CQuonGL::AnimAddVideoFields(void* ctx, void* anim, unsigned fieldCount, unsigned* recordCounts, void** recordLists,
                                void* extra) {
  return Board<AnimAddVideoFieldsFn, int>(
      "AnimAddVideoFields", m_device[kVlmAnimAddVideoFields],
      [&] { CGL::AnimAddVideoFields(ctx, anim, fieldCount, recordCounts, recordLists, extra); },
      [&](AnimAddVideoFieldsFn fn) { return fn(ctx, anim, fieldCount, recordCounts, recordLists, extra); });
}

bool CQuonGL::AnimPlay(void* ctx, void* anim, void* playRecord, const WCHAR* text) {
  if (!playRecord) return false;
  return Board<AnimPlayFn, bool>("AnimPlay", m_device[kVlmAnimPlay], [&] { CGL::AnimPlay(ctx, anim, playRecord, text); },
                                 [&](AnimPlayFn fn) {
                                   // The entry takes a PlayRecord while the caller has only an
                                   // untyped pointer. memcpy makes the typed copy whatever the
                                   // alignment of the source; playRecord must point to at least
                                   // sizeof(PlayRecord) readable bytes.
                                   PlayRecord record;
                                   std::memcpy(&record, playRecord, sizeof record);
                                   fn(ctx, anim, record, reinterpret_cast<const uint16_t*>(text));
                                   return true;
                                 });
}

bool CQuonGL::AnimFieldIncrement(void* ctx, void* anim, int step) {
  return Board<AnimFieldIncrementFn, bool>("AnimFieldIncrement", m_device[kVlmAnimFieldIncrement],
                                           [&] { CGL::AnimFieldIncrement(ctx, anim, step); },
                                           [&](AnimFieldIncrementFn fn) { return fn(ctx, anim, step), true; });
}

bool CQuonGL::AnimAddEraseFrame(void* ctx, void* anim) {
  return Board<AnimAddEraseFrameFn, bool>("AnimAddEraseFrame", m_device[kVlmAnimAddEraseFrame],
                                          [&] { CGL::AnimAddEraseFrame(ctx, anim); },
                                          [&](AnimAddEraseFrameFn fn) {
                                            int values[4] = {1, 2, 3, 4};
                                            return fn(ctx, anim, 4, values), true;
                                          });
}

void CQuonGL::AnimDeleteFields(void* ctx, void* anim) {
  Board<ObelEscapeFn, void>("AnimDeleteFields", m_device[kVlmObelEscape], [&] { CGL::AnimDeleteFields(ctx, anim); },
                            [&](ObelEscapeFn fn) {
                              // The request goes through the general escape entry as two words,
                              // the code and the handle. The length is again in bytes, here 8.
                              uint32_t record[2] = {kEscapeDeleteFields, Word(anim)};
                              fn(ctx, record, int(sizeof record), nullptr, 0);
                            });
}

// ---- live video ----

void CQuonGL::VidTexImage2DVLM(int a, int b, int c, int d, int e) {
  Board<VidTexImage2DFn, void>("VidTexImage2DVLM", m_device[kVlmVidTexImage2D],
                               [&] { CGL::VidTexImage2DVLM(a, b, c, d, e); },
                               [&](VidTexImage2DFn fn) { fn(a, b, c, d, e); });
}

void CQuonGL::VidTexGetPixelsVLM(int a, unsigned char b, void* pixels) {
  Board<VidTexGetPixelsFn, void>("VidTexGetPixelsVLM", m_device[kVlmVidTexGetPixels],
                                 [&] { CGL::VidTexGetPixelsVLM(a, b, pixels); },
                                 [&](VidTexGetPixelsFn fn) { fn(a, b, pixels); });
}

// Judges success by GetError after the stop call and not by what the entry returns, so the result
// can be true even when the library has no stop entry. The check stays under the same lock as the
// call, which keeps other holders from coming between them.
bool CQuonGL::VidTexStopStreamingVLM() {
  BoardLock lock;
  CGL::VidTexStopStreamingVLM();
  if (auto stop = reinterpret_cast<VidTexStopStreamingFn>(m_device[kVlmVidTexStopStreaming])) stop();
  const bool ok = GetError() == 0;
  TimeLog("VidTexStopStreamingVLM");
  return ok;
}
