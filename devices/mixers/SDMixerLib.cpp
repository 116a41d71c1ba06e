/*
 * Resolves the mixer library's entry points and builds register operations on top of them. Load
 * must succeed before the wrappers reach the board; until then they return 0, the same value the
 * code treats as success. Bit changes go through SetBit, which reads a register, alters one bit
 * and writes it back after a write to the enable register. Input routing uses its own path, where
 * new values can collect in a pending map under a lock until a commit sends them.
 */
#include "devices/mixers/SDMixerLib.h"

#include <atomic>
#include <cstring>

namespace kesto {

namespace {
std::atomic<CSDMixerLib*> g_mainMixer{nullptr};
std::atomic<bool> g_present{false};
}  // namespace

// Keeps a borrowed pointer, so the owner must set null here before destroying the binding. A null
// mixer forces the flag to false whatever was passed.
void SetMainSDMixer(CSDMixerLib* mixer, bool present) {
  g_mainMixer.store(mixer);
  g_present.store(mixer != nullptr && present);
}

CSDMixerLib* MainSDMixer() { return g_mainMixer.load(); }

// The flag and pointer are separate atomics and may change between the two loads, so a caller
// still has to test what MainSDMixer returns.
bool IsSDMixerPresent() { return g_present.load() && g_mainMixer.load() != nullptr; }

void CSDMixerLib::Clear() {
  m_createEffects = nullptr;
  m_addEffect = nullptr;
  m_addFields = nullptr;
  m_sendEffects = nullptr;
  m_deleteEffects = nullptr;
  m_reset = nullptr;
  m_read = nullptr;
  m_write = nullptr;
  m_timeCode = nullptr;
  m_schedule = nullptr;
  m_cancel = nullptr;
  m_resume = nullptr;
  m_pause = nullptr;
  m_capability = nullptr;
}

bool CSDMixerLib::Load() {
  if (m_loaded) return true;
  if (!m_library.Load(kLibraryName)) {
    m_error = m_library.Error();
    return false;
  }
  m_createEffects = m_library.Entry<CreateEffectsFn>("SDMixerCreateEffects");
  m_addEffect = m_library.Entry<AddEffectFn>("SDMixerAddEffect");
  m_addFields = m_library.Entry<AddFieldsFn>("SDMixerAddFields");
  m_sendEffects = m_library.Entry<HandleFn>("SDMixerSendEffects");
  m_deleteEffects = m_library.Entry<HandleFn>("SDMixerDeleteEffects");
  m_reset = m_library.Entry<ResetFn>("SDMixerReset");
  // Only these six decide whether loading succeeds. The eight looked up below may stay null, and
  // their wrappers cope with that.
  const bool required = m_createEffects && m_addEffect && m_addFields && m_sendEffects && m_deleteEffects && m_reset;
  if (!required) {
    m_error = m_library.Error();
    // The pointers are dropped before the unload, since they would otherwise point into a library
    // that is gone. m_loaded is still false, so a later Load tries again.
    Clear();
    m_library.Unload();
    return false;
  }
  m_read = m_library.Entry<ReadRegisterFn>("SDMixerReadRegister");
  m_write = m_library.Entry<WriteRegisterFn>("SDMixerWriteRegister");
  m_timeCode = m_library.Entry<TimeCodeFn>("SDMixerTimeCode");
  m_schedule = m_library.Entry<ScheduleFn>("SDMixerSchedule");
  m_cancel = m_library.Entry<HandleFn>("SDMixerCancel");
  m_resume = m_library.Entry<HandleFn>("SDMixerResume");
  m_pause = m_library.Entry<HandleFn>("SDMixerPause");
  m_capability = m_library.Entry<CapabilityFn>("SDMixerCapability");
  m_error.clear();
  m_loaded = true;
  return true;
}

int CSDMixerLib::CreateEffects(uint32_t* handle, const uint32_t parameters[14]) {
  // Recorded before the call, so LastEffectParameters also shows a set that the library refused or
  // never received. The size comes from the member because the array argument is really a pointer.
  if (parameters) std::memcpy(m_lastParameters, parameters, sizeof m_lastParameters);
  return m_createEffects ? m_createEffects(handle, parameters) : 0;
}

int CSDMixerLib::AddEffect(uint32_t handle, int32_t position) {
  return m_addEffect ? m_addEffect(handle, position) : 0;
}

int CSDMixerLib::AddFields(uint32_t handle, int32_t first, int32_t count, const uint32_t* fields) {
  return m_addFields ? m_addFields(handle, first, count, fields) : 0;
}

int CSDMixerLib::SendEffects(uint32_t handle) { return m_sendEffects ? m_sendEffects(handle) : 0; }

int CSDMixerLib::DeleteEffects(uint32_t handle) { return m_deleteEffects ? m_deleteEffects(handle) : 0; }

int CSDMixerLib::ReadRegister(uint32_t address, uint32_t* value) { return m_read ? m_read(address, value) : 0; }

// Unlike ReadRegister, this zeroes the result first, so callers have a defined value even without
// the entry. The pointer must not be null.
int CSDMixerLib::Read(uint32_t address, uint32_t* value) {
  *value = 0;
  return m_read ? m_read(address, value) : 0;
}

int CSDMixerLib::Write(uint32_t address, uint32_t value) { return m_write ? m_write(address, value) : 0; }

// Changes one bit and keeps the others: with 5 in the register, setting bit 3 writes 13.
// enableFirst chooses whether the enable write comes before the read or between the read and the
// write. A failing read returns its code and leaves the target register unwritten.
int CSDMixerLib::SetBit(uint32_t address, uint32_t bit, bool on, bool enableFirst) {
  uint32_t value = 0;
  if (enableFirst) Write(kWriteEnableRegister, kWriteEnableValue);
  if (const int code = Read(address, &value); code != 0) return code;
  value = on ? (value | (1u << bit)) : (value & ~(1u << bit));
  if (!enableFirst) Write(kWriteEnableRegister, kWriteEnableValue);
  return Write(address, value);
}

int CSDMixerLib::GetBit(uint32_t address, uint32_t bit, bool* on) {
  if (!on) return kBadArgument;
  uint32_t value = 0;
  const int code = Read(address, &value);
  *on = (value >> bit) & 1u;
  // The output is assigned even when the read failed, so it means something only if the code is 0.
  return code;
}

int CSDMixerLib::SetOutputEnable(int32_t output, bool on) {
  // The range check also protects bit 3 of this register, which is key capture.
  if (output < 0 || output > 2) return kBadArgument;
  return SetBit(kControlRegister, uint32_t(output), on, true);
}

int CSDMixerLib::SetKeyCapture(bool on) { return SetBit(kControlRegister, 3, on, false); }

int CSDMixerLib::GetKeyCapture(bool* on) { return GetBit(kControlRegister, 3, on); }

int CSDMixerLib::SetVideoShaping(bool on) { return SetBit(kShapingRegister, 3, on, false); }

int CSDMixerLib::GetVideoShaping(bool* on) { return GetBit(kShapingRegister, 3, on); }

int CSDMixerLib::SetInputSource(int32_t input, int32_t source, bool commit) {
  if (input < 1 || input > 4 || source < 0 || source > 3) return kBadArgument;
  const uint32_t address = input <= 2 ? kInputRegister12 : kInputRegister34;
  // Each register holds two inputs, the odd one in bits 0-1 and the even one in bits 2-3.
  const uint32_t shift = (input % 2) == 1 ? 0 : 2;
  std::lock_guard lock(m_pendingLock);
  uint32_t base = 0;
  int readCode = 0;
  // A pending value takes precedence over the board's, so successive calls build on each other. If
  // register 44 holds 0, input 1 to source 2 without commit leaves 2 pending; input 2 to source 1
  // with commit then writes 6.
  if (auto it = m_pending.find(address); it != m_pending.end()) {
    base = it->second;
  } else {
    readCode = Read(address, &base);
  }
  const uint32_t value = (base & ~(3u << shift)) | (uint32_t(source) << shift);
  if (!commit) {
    m_pending[address] = value;
    return readCode;
  }
  // The pending value is already part of the new one through base, so it is removed to keep the
  // loop from writing the older value as well.
  m_pending.erase(address);
  // Values still pending on the other register go out with this commit, each to its own register.
  for (const auto& [other, otherValue] : m_pending) {
    Write(kWriteEnableRegister, kWriteEnableValue);
    Write(other, otherValue);
  }
  m_pending.clear();
  Write(kWriteEnableRegister, kWriteEnableValue);
  return Write(address, value);
}

}  // namespace kesto
