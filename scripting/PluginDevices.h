#pragma once
// The plug-in clip devices as the clip devices find them by display name.

namespace kesto {

// Installs (on) or takes out the look-up of plug-in clip devices by plug-in name for FindClipDevice:
// the loaded plug-ins in list order.
void InstallPluginClipDevices(bool on);

}  // namespace kesto
