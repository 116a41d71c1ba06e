// The plug-in clip devices as FindClipDevice reaches them: the loaded plug-ins walked in list order.
#include "scripting/PluginDevices.h"

#include "devices/clip/ClipDevices.h"
#include "devices/clip/PluginHardware.h"
#include "scripting/KestoPlugin.h"

namespace kesto {

void InstallPluginClipDevices(bool on) {
  if (!on) {
    SetClipPluginLookup(nullptr);
    return;
  }
  SetClipPluginLookup([](const std::string& name, bool& found) -> CAllHardware* {
    for (CKestoPlugin* plugin = NextPlugin(nullptr); plugin != nullptr; plugin = NextPlugin(plugin)) {
      if (plugin->GetName() != name) continue;
      found = true;
      auto* device = dynamic_cast<CPluginHardware*>(plugin->GetHardware());
      if (device != nullptr) device->SetPluginName(plugin->GetName());
      return device;
    }
    return nullptr;
  });
}

}  // namespace kesto
