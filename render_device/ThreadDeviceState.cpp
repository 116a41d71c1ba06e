/*
 * Keeps the installed device set and one state record per thread; GL() turns a type number into a
 * device and stores it as the thread's selection.
 */
#include "render_device/ThreadDeviceState.h"

namespace kesto::render {

thread_local constinit ThreadDeviceState t_deviceState __attribute__((tls_model("initial-exec")));

namespace {
constinit DeviceSet g_devices;
}

void InstallDevices(const DeviceSet& devices) { g_devices = devices; }

const DeviceSet& InstalledDevices() { return g_devices; }

}  // namespace kesto::render

CGL* GL(_ContextType type) {
  using namespace kesto::render;
  ThreadDeviceState& state = t_deviceState;
  int32_t value = type;
  if (value == -1) value = state.type;
  switch (static_cast<uint32_t>(value)) {
    case 0:
      // Type 0 keeps an earlier selection and takes the window device only when the thread has
      // none yet.
      if (!state.device) state.device = g_devices.window;
      return state.device;
    case 1:
      return state.device = g_devices.board;
    case 2:
      return state.device = g_devices.window;
    case 3:
      return state.device = g_devices.dual;
    case 4:
      return state.device = g_devices.pbuffer;
    case 5:
      return state.device = g_devices.dvi;
    default:
      return state.device;
  }
}
