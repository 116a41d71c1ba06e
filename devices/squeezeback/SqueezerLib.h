#pragma once
// The binding of the squeezeback hardware's library "SqueezerLib.dll" (libSqueezerLib.so in the
// program's library folder, opened by absolute path), the records that cross into it, and the process's
// one binding, which the program installs at start and every squeezeback manager uses.

#include <cstdint>
#include <cstring>

#include "platform/DynamicLibrary.h"

namespace kesto {

// One slot's picture for one field: visible, width, height, x, y, four clip words, three zero words.
// Sizes and positions are float bits or whole numbers as the squeezer asks.
struct SqueezeFieldParams {
  uint32_t w[12] = {};
};
static_assert(sizeof(SqueezeFieldParams) == 48);

// The whole effect, 27 little-endian words as the library takes them by value.
struct SqueezeEffect {
  SqueezeFieldParams slot[2];
  uint32_t pixelClip = 0;  // clip words in pixels
  uint32_t slotOrder = 0;  // 1: slot 1 lies later in the drawing order
  uint32_t wait = 0;
};
static_assert(sizeof(SqueezeEffect) == 108);

struct SqueezeSlotInfo {
  uint32_t on = 0;
  uint32_t value = 0;  // float bits, passed through
  uint32_t option = 0;
};
static_assert(sizeof(SqueezeSlotInfo) == 12);

class CSqueezerLib {
public:
  static constexpr const char* kLibraryName = "SqueezerLib.dll";

  using SendAFieldFn = int (*)(SqueezeEffect effect, int type, const SqueezeSlotInfo* slotInfo);
  using GetModeFn = int (*)(int* mode);
  using TimecodeFn = int (*)(int timecode);
  using ClippingFn = int (*)();
  using CapabilityFn = int (*)(int which);
  using OtherFn = void (*)();

  CSqueezerLib() = default;
  ~CSqueezerLib() { Unload(); }
  CSqueezerLib(const CSqueezerLib&) = delete;
  CSqueezerLib& operator=(const CSqueezerLib&) = delete;

  // 1 at once when loaded; 0 when the library is missing or lacks one of the nine required entries
  // (then nothing stays loaded).
  int Load();
  void Unload();
  bool IsLoaded() const { return m_loaded != 0; }

  int SendAField(const SqueezeEffect& effect, int type, const SqueezeSlotInfo slotInfo[2]);  // 0 when missing
  int GetMode(int* mode);                                                                    // -2 when missing
  int Timecode(int timecode);                                                                // -2 when missing
  bool HasTimecode() const { return m_timecode != nullptr; }
  bool Clipping();
  bool Capability();  // sizes as floats

private:
  void Clear();

  // The twenty entries, in the library's order; the fifteen the program never calls are kept untyped.
  OtherFn m_createEffects = nullptr, m_addEffect = nullptr, m_addFields = nullptr, m_sendEffects = nullptr,
          m_deleteEffects = nullptr, m_reset = nullptr, m_readRegister = nullptr, m_writeRegister = nullptr,
          m_getInfo = nullptr;
  SendAFieldFn m_sendAField = nullptr;
  OtherFn m_rfxCancel = nullptr, m_rfxResume = nullptr, m_setMode = nullptr;
  GetModeFn m_getMode = nullptr;
  TimecodeFn m_timecode = nullptr;
  ClippingFn m_clipping = nullptr;
  OtherFn m_borders = nullptr;
  CapabilityFn m_capability = nullptr;
  OtherFn m_getTimecode = nullptr, m_resume = nullptr;
  DynamicLibrary m_library;
  int32_t m_loaded = 0;
};

// The process's binding: none when the library is absent. The program installs it at start (loading
// it once) and takes it away at the end.
void InstallSqueezerLib(bool on);
CSqueezerLib* MainSqueezer();

inline uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
inline float BitsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace kesto
