#pragma once
// The buffer and multi-texture entry points a vertex buffer's draw needs beyond the device's.

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl_resources/contexts/GLExtensions.h"

namespace kesto {

struct VBOArrayEntries {
  PFNGLBINDBUFFERARBPROC bind = nullptr;
  PFNGLACTIVETEXTUREARBPROC active = nullptr;
  PFNGLCLIENTACTIVETEXTUREARBPROC clientActive = nullptr;
  bool Usable() const { return bind && active && clientActive; }

  // Looked up in the current context's extension table.
  static VBOArrayEntries Load() {
    const GLExtensionTable& table = GLExtensions();
    VBOArrayEntries e;
    e.bind = table.Get<PFNGLBINDBUFFERARBPROC>("glBindBufferARB");
    e.active = table.Get<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB");
    e.clientActive = table.Get<PFNGLCLIENTACTIVETEXTUREARBPROC>("glClientActiveTextureARB");
    return e;
  }
};

}  // namespace kesto
