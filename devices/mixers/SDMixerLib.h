#pragma once
// The binding of the SD video mixer board's library "SDMixerLib.dll" (libSDMixerLib.so in the
// program's library folder, opened by absolute path). It loads the library on first use, keeps its 14
// entry points and offers thin wrappers (0 for a missing entry) and the checked register operations the
// mixer users need. The main frame owns the one binding of the process (MainSDMixer below).

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/DynamicLibrary.h"

namespace kesto {

class CSDMixerLib {
public:
  static constexpr const char* kLibraryName = "SDMixerLib.dll";
  static constexpr int kBadArgument = 11;
  static constexpr uint32_t kControlRegister = 0;  // bits 0-2 outputs, bit 3 key capture
  static constexpr uint32_t kShapingRegister = 4;  // bit 3 video shaping
  static constexpr uint32_t kInputRegister12 = 44;
  static constexpr uint32_t kInputRegister34 = 48;
  static constexpr uint32_t kWriteEnableRegister = 64;
  static constexpr uint32_t kWriteEnableValue = 8;
  static constexpr uint32_t kStatusRegister = 84;  // bit 1 while an effect list is processed

  using CreateEffectsFn = int (*)(uint32_t* handle, const uint32_t* parameters);
  using AddEffectFn = int (*)(uint32_t handle, int32_t position);
  using AddFieldsFn = int (*)(uint32_t handle, int32_t first, int32_t count, const uint32_t* fields);
  using HandleFn = int (*)(uint32_t handle);
  using ResetFn = int (*)();
  using ReadRegisterFn = int (*)(uint32_t address, uint32_t* value);
  using WriteRegisterFn = int (*)(uint32_t address, uint32_t value);
  using TimeCodeFn = int (*)(uint32_t* value);
  using ScheduleFn = int (*)(uint32_t handle, uint32_t timecode);
  using CapabilityFn = int (*)(uint32_t* value);

  CSDMixerLib() = default;
  CSDMixerLib(const CSDMixerLib&) = delete;
  CSDMixerLib& operator=(const CSDMixerLib&) = delete;

  // True at once when loaded. False when the library is missing or lacks one of the six required
  // entries (create, add effect, add fields, send, delete, reset); then nothing stays loaded.
  bool Load();
  bool IsLoaded() const { return m_loaded; }
  const std::string& LoadError() const { return m_error; }

  int CreateEffects(uint32_t* handle, const uint32_t parameters[14]);
  int AddEffect(uint32_t handle, int32_t position);
  int AddFields(uint32_t handle, int32_t first, int32_t count, const uint32_t* fields);
  int SendEffects(uint32_t handle);
  int DeleteEffects(uint32_t handle);
  int ReadRegister(uint32_t address, uint32_t* value);

  int SetOutputEnable(int32_t output, bool on);
  int SetKeyCapture(bool on);
  int GetKeyCapture(bool* on);
  int SetVideoShaping(bool on);
  int GetVideoShaping(bool* on);
  // Input 1-4 to source 0-3. Without commit the new register value waits as that register's pending
  // value, and the next call on the same register starts from it; with commit it is written.
  int SetInputSource(int32_t input, int32_t source, bool commit);

  // The parameters most recently given to CreateEffects.
  const uint32_t* LastEffectParameters() const { return m_lastParameters; }
  bool HasReadEntry() const { return m_read != nullptr; }
  bool HasWriteEntry() const { return m_write != nullptr; }

private:
  void Clear();
  int Read(uint32_t address, uint32_t* value);  // missing entry: 0 and value 0
  int Write(uint32_t address, uint32_t value);  // missing entry: nothing written, 0
  int SetBit(uint32_t address, uint32_t bit, bool on, bool enableFirst);
  int GetBit(uint32_t address, uint32_t bit, bool* on);

  CreateEffectsFn m_createEffects = nullptr;
  AddEffectFn m_addEffect = nullptr;
  AddFieldsFn m_addFields = nullptr;
  HandleFn m_sendEffects = nullptr;
  HandleFn m_deleteEffects = nullptr;
  ResetFn m_reset = nullptr;
  ReadRegisterFn m_read = nullptr;
  WriteRegisterFn m_write = nullptr;
  TimeCodeFn m_timeCode = nullptr;
  ScheduleFn m_schedule = nullptr;
  HandleFn m_cancel = nullptr;
  HandleFn m_resume = nullptr;
  HandleFn m_pause = nullptr;
  CapabilityFn m_capability = nullptr;
  DynamicLibrary m_library;
  uint32_t m_lastParameters[14] = {};
  bool m_loaded = false;
  std::string m_error;
  std::mutex m_pendingLock;
  std::map<uint32_t, uint32_t> m_pending;  // register -> value not yet written
};

// The main frame's binding and its SD-mixer-present flag. Null (and not present) until the program
// sets one; every user does nothing without it.
void SetMainSDMixer(CSDMixerLib* mixer, bool present);
CSDMixerLib* MainSDMixer();
bool IsSDMixerPresent();

}  // namespace kesto
