#pragma once
// The per-thread record behind GL(): the kind of host context the thread works in, the device it
// selected last, and the board context it treats as current.

#include <cstdint>

#include "render_device/GL.h"

class CLocalMatrix;
class CContextData;
class CContextMap;

struct ThreadDeviceState {
  _ContextType type = kWindowDevice;  // only 2, 4 and 5 are ever stored
  CGL* device = nullptr;
  void* quonContext = nullptr;
  void* lastQuonContext = nullptr;
  CLocalMatrix* quonLocalMatrix = nullptr;
  CContextData* quonContextData = nullptr;

  // The host device's record of the context current on this thread (null: none), so drawing calls find
  // it without a lock or a window-system call. Valid for the device whose map it names until the thread
  // makes another context current (ForgetThreadContext) or any context record is deleted (generation).
  const CContextMap* hostMap = nullptr;
  void* hostContext = nullptr;
  CContextData* hostContextData = nullptr;
  uint64_t hostGeneration = 0;
};

namespace kesto::render {

// Initial-exec: Dravo is linked at start-up, so the record is reached without a call.
extern thread_local constinit ThreadDeviceState t_deviceState __attribute__((tls_model("initial-exec")));

inline ThreadDeviceState& CurrentThreadState() { return t_deviceState; }

// The devices GL() hands out; the dual device installs its members when it is built.
struct DeviceSet {
  CGL* board = nullptr;
  CGL* window = nullptr;
  CGL* dual = nullptr;
  CGL* pbuffer = nullptr;
  CGL* dvi = nullptr;
};
void InstallDevices(const DeviceSet& devices);
const DeviceSet& InstalledDevices();

// Every make-current of a host or board context calls this on its thread, so the next drawing call
// looks up the record of the newly current context.
inline void ForgetThreadContext() {
  ThreadDeviceState& state = t_deviceState;
  state.hostMap = nullptr;
  state.hostContext = nullptr;
  state.hostContextData = nullptr;
}

}  // namespace kesto::render
