/*
 * Routes key presses from an application-wide filter to the scenes of the channels. Two atomic
 * pointers hold all the shared state: the host that owns the filter, and the source that lists
 * channels and scenes. Either may be set first, since whichever comes second makes the host switch
 * its filter on. The procedure reduces a fresh press to a key word plus modifiers and offers it to
 * the collected scenes.
 */
#include "scene/KeyboardHook.h"

#include <atomic>

#include "platform/InputState.h"
#include "platform/KeyNames.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {
std::atomic<IKeyboardHookHost*> g_host{nullptr};
std::atomic<IHotKeyChannels*> g_channels{nullptr};
}  // namespace

void SetKeyboardHookHost(IKeyboardHookHost* host) {
  g_host.store(host);
  // A host that comes after the channel manager switches its filter on at once.
  if (host != nullptr && g_channels.load() != nullptr) host->InstallKeyboardHook();
}

void InstallKeyboardHook(IHotKeyChannels* channels) {
  if (channels == nullptr) return;
  // The swap makes the new source current even while the filter is on, so a second manager takes
  // over without a second install.
  IHotKeyChannels* previous = g_channels.exchange(channels);
  if (previous != nullptr) return;  // the filter is on already
  if (IKeyboardHookHost* host = g_host.load()) host->InstallKeyboardHook();
}

void RemoveKeyboardHook(IHotKeyChannels* channels) {
  IHotKeyChannels* expected = channels;
  // The pointer is cleared only if it still equals the caller's, so a manager that was already
  // replaced cannot switch off its successor's hook.
  if (channels == nullptr || !g_channels.compare_exchange_strong(expected, nullptr)) return;
  if (IKeyboardHookHost* host = g_host.load()) host->RemoveKeyboardHook();
}

bool IsKeyboardHookInstalled() { return g_channels.load() != nullptr; }

int32_t KeyboardHookProc(int32_t code, uint32_t virtualKey, uint32_t keyData, const HeldModifiers* held) {
  IHotKeyChannels* channels = g_channels.load();
  if (channels == nullptr || (code != kHookAction && code != kHookNoRemove)) return 0;
  if (virtualKey == VK_SHIFT || virtualKey == VK_CONTROL || virtualKey == VK_MENU) return 0;
  // A fresh press only: neither a repeat of a key held down nor a release.
  if (keyData >= kKeyPreviousDown) return 0;
  const bool ctrl = held ? held->ctrl : IsKeyDown(VK_CONTROL);
  const bool alt = held ? held->alt : IsKeyDown(VK_MENU);
  const bool shift = held ? held->shift : IsKeyDown(VK_SHIFT);
  uint32_t key = keyData >> 16;
  if ((key & 0xFF) == 0 && code != kHookNoRemove) key |= ScanCodeFromVirtualKey(int(virtualKey));
  bool handled = false;
  std::vector<CSceneGraph*> scenes;
  const int32_t highest = channels->GetHighestChannelNumber();
  for (int32_t number = 1; number <= highest; ++number) {
    scenes.clear();
    if (!channels->CollectHotKeyScenes(number, scenes)) continue;
    // The |= still calls HotKey after an earlier scene took the key, so one press can fire
    // transitions in several scenes.
    for (CSceneGraph* scene : scenes)
      if (scene != nullptr) handled |= scene->HotKey(key, ctrl, alt, shift);
  }
  return handled ? 1 : 0;
}

}  // namespace kesto
