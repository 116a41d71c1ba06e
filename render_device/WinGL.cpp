#include "render_device/WinGL.h"

#include <EGL/egl.h>

void* CWinGL::CurrentContext() {
  EGLContext context = eglGetCurrentContext();
  return context == EGL_NO_CONTEXT ? nullptr : context;
}
