#pragma once
// The extension table filled straight from the headless EGL context that the host-device fixture makes
// current (the WGL layer answers only for its own contexts).

#include <EGL/egl.h>

#include "gl_resources/contexts/GLExtensions.h"
#include "render_device/testing/HostDeviceTest.h"

namespace kesto::testing {

inline kesto::PROC EglProcAddress(const char* name) { return reinterpret_cast<kesto::PROC>(eglGetProcAddress(name)); }

inline bool LoadEglExtensions() {
  SetGLExtensionSource({&EglProcAddress, nullptr});
  return LoadGLExtensions();
}

}  // namespace kesto::testing
