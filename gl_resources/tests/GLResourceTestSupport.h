#pragma once
// The extension table filled straight from the headless EGL context that the host-device fixture makes
// current (the WGL layer answers only for its own contexts), and emptied again when the fixture goes.

#include <EGL/egl.h>

#include "gl_resources/contexts/GLExtensions.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "render_device/testing/HostDeviceTest.h"

namespace kesto::testing {

inline kesto::PROC EglProcAddress(const char* name) { return reinterpret_cast<kesto::PROC>(eglGetProcAddress(name)); }

inline bool LoadEglExtensions() {
  SetGLExtensionSource({&EglProcAddress, nullptr});
  return LoadGLExtensions();
}

// A fixture member: the table's entry points and flags belong to the fixture's context, so a later test of
// the same process starts from the empty table with the default source, as one of its own process does
// (elements would otherwise build vertex buffers and make texture coordinates a test does not expect).
struct EglExtensionsReset {
  EglExtensionsReset() = default;
  EglExtensionsReset(const EglExtensionsReset&) = delete;
  EglExtensionsReset& operator=(const EglExtensionsReset&) = delete;
  ~EglExtensionsReset() { SetGLExtensionSource({}); }
};

// The object shader kinds registered for one test and taken out again after it: the kind table is the
// process's, and a later test finds only the kinds it registers itself.
struct RegisteredObjectShaderKinds {
  RegisteredObjectShaderKinds() { kesto::gl::RegisterObjectShaderKinds(); }
  RegisteredObjectShaderKinds(const RegisteredObjectShaderKinds&) = delete;
  RegisteredObjectShaderKinds& operator=(const RegisteredObjectShaderKinds&) = delete;
  ~RegisteredObjectShaderKinds() {
    for (int32_t kind = 1; kind <= 10; ++kind) kesto::gl::RegisterObjectEffectKind(kind, nullptr);
  }
};

}  // namespace kesto::testing
