/*
 * Finds clip devices by kind or display name and starts or shuts them down as a group. A device
 * placed with SetClipDevice takes precedence over the built-in one of its kind, and names that
 * match no built-in kind go to the installed plug-in lookup. The placed pointers are atomics,
 * while the lookup function is guarded by its own mutex.
 */
#include "devices/clip/ClipDevices.h"

#include <array>
#include <atomic>
#include <exception>
#include <mutex>

#include "devices/clip/AudioHardware.h"
#include "devices/clip/ClipControl.h"
#include "devices/clip/MatroxHardware.h"
#include "devices/clip/QuonDevice.h"
#include "devices/clip/TaviskDDRHardware.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {
// Indexed by the value of ClipDeviceKind, so the size must grow with that enum. Null means the
// built-in device is used.
std::array<std::atomic<CAllHardware*>, 4> g_placed{};
std::mutex g_lookupLock;
ClipPluginLookup g_pluginLookup;

CAllHardware* BuiltIn(ClipDeviceKind kind) {
  if (kind == ClipDeviceKind::Quon) return BuiltInQuonDevice();
  if (kind == ClipDeviceKind::TaviskDDR) return BuiltInTaviskDDRDevice();
  if (kind == ClipDeviceKind::Audio) return BuiltInAudioDevice();
  if (kind == ClipDeviceKind::Matrox) return BuiltInMatroxDevice();
  return nullptr;
}

// One device's shut-down in its own guard.
bool GuardedShutdown(CAllHardware* device, uint32_t timeoutMs, const char* name) {
  // A missing device has nothing to stop and must not turn the overall result false.
  if (device == nullptr) return true;
  try {
    return device->Shutdown(timeoutMs);
  } catch (const std::exception& error) {
    SceneLog("Clip Devices", "%s shut-down failed: %s", name, error.what());
  } catch (...) {
    SceneLog("Clip Devices", "%s shut-down failed", name);
  }
  return false;
}
}  // namespace

CAllHardware* GetClipDevice(ClipDeviceKind kind) {
  CAllHardware* placed = g_placed[static_cast<size_t>(kind)].load();
  return placed != nullptr ? placed : BuiltIn(kind);
}

void SetClipPluginLookup(ClipPluginLookup lookup) {
  std::lock_guard<std::mutex> lock(g_lookupLock);
  g_pluginLookup = std::move(lookup);
}

void SetClipDevice(ClipDeviceKind kind, CAllHardware* device) { g_placed[static_cast<size_t>(kind)].store(device); }

CAllHardware* FindClipDevice(const std::string& name) {
  if (name == kQuonDeviceName) return GetQuonDevice();
  if (name == kTaviskDDRDeviceName) return GetTaviskDDRDevice();
  if (name == kMatroxDeviceName) return GetMatroxDevice();
  if (name == kAudioDeviceName) return GetAudioDevice();
  ClipPluginLookup lookup;
  {
    std::lock_guard<std::mutex> lock(g_lookupLock);
    // Copied so that the plug-in code runs without the lock; a lookup that installed another one
    // would otherwise deadlock.
    lookup = g_pluginLookup;
  }
  if (lookup) {
    bool found = false;
    CAllHardware* device = lookup(name, found);
    // The flag decides, not the pointer: a plug-in without clip control gives a null device but is
    // still a known name, so nothing is logged.
    if (found) return device;
  }
  SceneLog("Clip Devices", "unknown clip device \"%s\"", name.c_str());
  return nullptr;
}

bool IsMatroxDeviceName(const std::string& name) { return name == kMatroxDeviceName; }
bool IsTaviskDDRDeviceName(const std::string& name) { return name == kTaviskDDRDeviceName; }
bool IsAudioDeviceName(const std::string& name) { return name == kAudioDeviceName; }
std::string GetQuonDeviceName() { return kQuonDeviceName; }
std::string GetMatroxDeviceName() { return kMatroxDeviceName; }
std::string GetTaviskDDRDeviceName() { return kTaviskDDRDeviceName; }
std::string GetAudioDeviceName() { return kAudioDeviceName; }

void StopAudioDevice() {
  if (CAllHardware* audio = GetAudioDevice()) audio->Stop(0);
}

int StartClipDevices() {
  int started = 0;
  if (CAllHardware* matrox = GetMatroxDevice(); matrox != nullptr && !matrox->IsConnected(0)) {
    matrox->Start(0);
    ++started;
  }
  if (ReopenQuonDeviceIfClosed()) ++started;
  return started;
}

// The results are gathered in separate variables because chaining the calls with && would skip the
// later devices after a failure. Each device gets the full time-out, so with the default of 10000
// the waits can add up to about 30 seconds.
bool ShutdownClipDevices(uint32_t timeoutMs) {
  bool matrox = GuardedShutdown(GetMatroxDevice(), timeoutMs, kMatroxDeviceName);
  // A Quon device never used is not made just to be shut down.
  CAllHardware* placedQuon = g_placed[size_t(ClipDeviceKind::Quon)].load();
  bool quon = GuardedShutdown(placedQuon != nullptr ? placedQuon : BuiltInQuonDeviceIfMade(), timeoutMs, kQuonDeviceName);
  bool audio = GuardedShutdown(GetAudioDevice(), timeoutMs, kAudioDeviceName);
  return matrox && quon && audio;
}

}  // namespace kesto
