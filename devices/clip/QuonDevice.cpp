#include "devices/clip/QuonDevice.h"

#include <atomic>

#include "devices/clip/ClipDevices.h"
#include "devices/clip/QuonHardware.h"

namespace kesto {

// Made on first use and kept to the end of the process: its shut-down is ShutdownClipDevices, run by the
// program's exit, so no destructor runs after the libraries it reaches have gone.
namespace {
std::atomic<CAllHardware*> g_made{nullptr};
}  // namespace

CAllHardware* BuiltInQuonDevice() {
  static CQuonHardware* device = [] {
    auto* made = new CQuonHardware();
    g_made.store(made);
    return made;
  }();
  return device;
}

CAllHardware* BuiltInQuonDeviceIfMade() { return g_made.load(); }

bool ReopenQuonDeviceIfClosed() {
  auto* quon = dynamic_cast<CQuonHardware*>(GetClipDevice(ClipDeviceKind::Quon));
  if (quon == nullptr || !quon->IsClosed()) return false;
  quon->Reopen(false);
  return true;
}

}  // namespace kesto
