/*
 * Sets up or takes down the process-wide SD mixer binding, board mixer and error poster under one
 * lock, so repeated calls work on a single binding.
 */
#include "devices/mixers/MixerServices.h"

#include <memory>
#include <mutex>

#include "devices/mixers/ObelEffect.h"
#include "devices/mixers/ObelMixer.h"
#include "devices/mixers/SDMixerLib.h"

namespace kesto {
namespace {
std::mutex g_lock;
std::unique_ptr<CSDMixerLib> g_binding;
}  // namespace

void InstallMixerServices(bool on, MixerErrorPoster poster) {
  std::lock_guard lock(g_lock);
  if (!on) {
    CObelEffect::SetErrorPoster(nullptr);
    InstallObelMixer(false);
    // The registered pointer is cleared before the binding behind it is destroyed.
    SetMainSDMixer(nullptr, false);
    g_binding.reset();
    return;
  }
  if (!g_binding) g_binding = std::make_unique<CSDMixerLib>();
  // Without the library the mixer users do nothing.
  const bool present = g_binding->Load();
  SetMainSDMixer(g_binding.get(), present);
  InstallObelMixer(true);
  CObelEffect::SetErrorPoster(poster);
}

}  // namespace kesto
