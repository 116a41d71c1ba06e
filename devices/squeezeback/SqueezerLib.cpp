/*
 * Binds the squeezer library's functions by name at run time and forwards the calls the program
 * makes to them. InstallSqueezerLib creates the process's one binding and publishes it for
 * MainSqueezer once Load has succeeded. Load either finds the required entries or leaves nothing
 * bound; an absent optional entry gives a fixed fallback result when its method is called.
 */
#include "devices/squeezeback/SqueezerLib.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace kesto {
namespace {
std::mutex g_lock;
std::unique_ptr<CSqueezerLib> g_binding;
// Points at the object g_binding owns, or at nothing, so MainSqueezer can read it without taking
// g_lock.
std::atomic<CSqueezerLib*> g_main{nullptr};
}  // namespace

void InstallSqueezerLib(bool on) {
  std::lock_guard lock(g_lock);
  // The pointer is withdrawn before the object is destroyed. A pointer handed out earlier ends
  // with the reset, so its holders must have stopped using it by then.
  g_main.store(nullptr);
  g_binding.reset();
  if (!on) return;
  auto binding = std::make_unique<CSqueezerLib>();
  // Without a complete library the binding is freed at once and the program runs without squeezer.
  if (!binding->Load()) return;
  g_binding = std::move(binding);
  g_main.store(g_binding.get());
}

CSqueezerLib* MainSqueezer() { return g_main.load(); }

// Entry addresses are invalid once the library is unloaded, so this goes together with each
// unload.
void CSqueezerLib::Clear() {
  for (OtherFn* entry : {&m_createEffects, &m_addEffect, &m_addFields, &m_sendEffects, &m_deleteEffects, &m_reset,
                         &m_readRegister, &m_writeRegister, &m_getInfo, &m_rfxCancel, &m_rfxResume, &m_setMode,
                         &m_borders, &m_getTimecode, &m_resume})
    *entry = nullptr;
  m_sendAField = nullptr;
  m_getMode = nullptr;
  m_timecode = nullptr;
  m_clipping = nullptr;
  m_capability = nullptr;
  m_loaded = 0;
}

int CSqueezerLib::Load() {
  // Makes repeated calls cheap, so the manager can call Load before each send.
  if (m_loaded) return 1;
  if (!m_library.Load(kLibraryName)) return 0;
  auto other = [this](const char* name) { return m_library.Entry<OtherFn>(name); };
  m_createEffects = other("SqueezerCreateEffects");
  m_addEffect = other("SqueezerAddEffect");
  m_addFields = other("SqueezerAddFields");
  m_sendEffects = other("SqueezerSendEffects");
  m_deleteEffects = other("SqueezerDeleteEffects");
  m_reset = other("SqueezerReset");
  m_readRegister = other("SqueezerReadRegister");
  m_writeRegister = other("SqueezerWriteRegister");
  m_getInfo = other("SqueezerGetInfo");
  m_sendAField = m_library.Entry<SendAFieldFn>("SqueezerSendAField");
  m_rfxCancel = other("SqueezerRFXCancel");
  m_rfxResume = other("SqueezerRFXResume");
  m_setMode = other("SqueezerSetMode");
  m_getMode = m_library.Entry<GetModeFn>("SqueezerGetMode");
  m_timecode = m_library.Entry<TimecodeFn>("SqueezerTimecode");
  m_clipping = m_library.Entry<ClippingFn>("SqueezerClipping");
  m_borders = other("SqueezerBorders");
  m_capability = m_library.Entry<CapabilityFn>("SqueezerCapability");
  m_getTimecode = other("SqueezerGetTimecode");
  m_resume = other("SqueezerResume");
  // The entries for mode, timecode, clipping and capability are not among these; their methods
  // test for null instead.
  const bool required = m_createEffects && m_addEffect && m_addFields && m_sendEffects && m_deleteEffects &&
                        m_reset && m_sendAField && m_getInfo && m_rfxResume;
  if (!required) {
    // m_loaded is still 0 here, so a later Load tries again from the start.
    m_library.Unload();
    Clear();
    return 0;
  }
  m_loaded = 1;
  return 1;
}

void CSqueezerLib::Unload() {
  // Also lets the destructor run harmlessly after a failed Load, which has already unloaded.
  if (!m_loaded) return;
  m_library.Unload();
  Clear();
}

int CSqueezerLib::SendAField(const SqueezeEffect& effect, int type, const SqueezeSlotInfo slotInfo[2]) {
  // A missing entry gives 0, which Send takes as success and does not report. The effect is copied
  // here, as the library takes it by value.
  return m_sendAField ? m_sendAField(effect, type, slotInfo) : 0;
}

int CSqueezerLib::GetMode(int* mode) { return m_getMode ? m_getMode(mode) : -2; }

int CSqueezerLib::Timecode(int timecode) { return m_timecode ? m_timecode(timecode) : -2; }

bool CSqueezerLib::Clipping() { return m_clipping && m_clipping() != 0; }

bool CSqueezerLib::Capability() { return m_capability && m_capability(1) != 0; }

}  // namespace kesto
