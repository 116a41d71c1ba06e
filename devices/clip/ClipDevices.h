#pragma once
// The program's clip devices by display name. One Quon, one Tavisk DDR, one Matrox and one audio device
// exist for the life of the process; a plug-in device belongs to the plug-in record that offers it.
// Callers hold the plain pointers these functions give and never free them. User-interface thread.

#include <cstdint>
#include <functional>
#include <string>

namespace kesto {

class CAllHardware;

// The display names.
constexpr const char* kQuonDeviceName = "Quon";
constexpr const char* kTaviskDDRDeviceName = "Tavisk DDR";
constexpr const char* kMatroxDeviceName = "Matrox";
constexpr const char* kAudioDeviceName = "Audio Hardware";
// The name the clip control panel keeps for the Matrox device; FindClipDevice does not know it (the
// automation entry that asks whether a device is connected turns it into "Matrox" first).
constexpr const char* kInternalClipPlayerName = "Internal Clip Player";

enum class ClipDeviceKind { Quon, TaviskDDR, Matrox, Audio };

// The process-wide device of a kind; null while its subsystem has placed none.
CAllHardware* GetClipDevice(ClipDeviceKind kind);
// Places the process-wide device of a kind (not owned; the subsystem that owns it keeps it for the
// life of the process). Null takes back the built-in one.
void SetClipDevice(ClipDeviceKind kind, CAllHardware* device);
inline CAllHardware* GetQuonDevice() { return GetClipDevice(ClipDeviceKind::Quon); }
inline CAllHardware* GetTaviskDDRDevice() { return GetClipDevice(ClipDeviceKind::TaviskDDR); }
inline CAllHardware* GetMatroxDevice() { return GetClipDevice(ClipDeviceKind::Matrox); }
inline CAllHardware* GetAudioDevice() { return GetClipDevice(ClipDeviceKind::Audio); }

// The device of a display name, compared exactly with "Quon", "Tavisk DDR", "Matrox" and "Audio
// Hardware" in that order, then with the loaded plug-ins' names in list order (null for a plug-in
// that offers no clip control). A name that matches nothing gives null and the log line "unknown clip
// device", never a stand-in device.
CAllHardware* FindClipDevice(const std::string& name);

// How FindClipDevice walks the loaded plug-ins: the device of the first plug-in named `name` (null for
// one without clip control), with `found` set; `found` left false when no plug-in has the name. The
// plug-in layer installs it (InstallPluginClipDevices, scripting/PluginDevices.h).
using ClipPluginLookup = std::function<CAllHardware*(const std::string& name, bool& found)>;
void SetClipPluginLookup(ClipPluginLookup lookup);

bool IsMatroxDeviceName(const std::string& name);
bool IsTaviskDDRDeviceName(const std::string& name);
bool IsAudioDeviceName(const std::string& name);
std::string GetQuonDeviceName();
std::string GetMatroxDeviceName();
std::string GetTaviskDDRDeviceName();
std::string GetAudioDeviceName();

// Stop (0) on the audio device.
void StopAudioDevice();

// Start-up, after the first scene document exists: starts the Matrox device when it is not running and
// opens the Quon device again when it is closed. The number of devices started (0-2).
int StartClipDevices();
// Shut-down of the devices that own threads or connections, Matrox, then Quon, then audio, each given
// timeoutMs; a device that fails or throws does not stop the rest. True when every one stopped in time.
bool ShutdownClipDevices(uint32_t timeoutMs = 10000);

}  // namespace kesto
