/*
 * Makes an OpenGL context that needs no window or display server, for drawing off screen and
 * reading pixels back. The constructor goes from display to config to context, and CreateTarget
 * then adds something to draw into: a pbuffer, or a frame buffer object when there is none. A step
 * that fails records its reason through Fail and ends the setup. GL calls and ReadPixel need the
 * context current on the calling thread.
 */
#include "platform/testing/EglContext.h"

#define EGL_EGLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>

namespace kesto::testing {

namespace {

EGLDisplay OpenSurfacelessDisplay() {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return EGL_NO_DISPLAY;
  return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

}  // namespace

// Each EGL object goes into its member as soon as it exists, so after an early return the
// destructor still finds what has to be released.
EglContext::EglContext(int width, int height) : m_width(width), m_height(height) {
  EGLDisplay display = OpenSurfacelessDisplay();
  if (display == EGL_NO_DISPLAY) {
    Fail("no surfaceless EGL display");
    return;
  }
  m_display = display;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    Fail("eglInitialize failed");
    return;
  }
  // Must precede eglCreateContext, which makes a context for the bound API; EGL's default is
  // OpenGL ES.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    Fail("desktop OpenGL is not available through EGL");
    return;
  }
  const EGLint configAttribs[] = {EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                  EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8,
                                  EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // A search without a match still succeeds, with a count of 0.
  if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
    Fail("no RGBA8 config with depth and stencil");
    return;
  }
  m_config = config;
  const EGLint contextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                   EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT) {
    Fail("eglCreateContext failed");
    return;
  }
  m_context = context;
  m_ok = CreateTarget();
}

bool EglContext::CreateTarget() {
  EGLint surfaceType = 0;
  eglGetConfigAttrib(m_display, m_config, EGL_SURFACE_TYPE, &surfaceType);
  if (surfaceType & EGL_PBUFFER_BIT) {
    const EGLint attribs[] = {EGL_WIDTH, m_width, EGL_HEIGHT, m_height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(m_display, m_config, attribs);
    if (surface != EGL_NO_SURFACE) m_surface = surface;
  }
  // Without a pbuffer the context becomes current with no surface at all. The GL calls below need
  // it current.
  if (!MakeCurrent()) return Fail("eglMakeCurrent failed");
  if (m_surface) return true;

  // No pbuffer on this platform: draw into a frame buffer object instead.
  glGenFramebuffers(1, &m_fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
  glGenRenderbuffers(1, &m_colour);
  glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, m_width, m_height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
  glGenRenderbuffers(1, &m_depth);
  glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, m_width, m_height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return Fail("frame buffer incomplete");
  // A context first made current without a surface starts with an empty viewport.
  glViewport(0, 0, m_width, m_height);
  return true;
}

bool EglContext::MakeCurrent() {
  EGLSurface surface = m_surface ? static_cast<EGLSurface>(m_surface) : EGL_NO_SURFACE;
  if (!eglMakeCurrent(m_display, surface, surface, static_cast<EGLContext>(m_context))) return false;
  if (m_fbo) glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
  return true;
}

void EglContext::ReleaseCurrent() { eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

// Packs red into the top byte and alpha into the lowest: opaque red (255, 0, 0, 255) gives
// 0xFF0000FF. As usual in GL, y counts from the bottom row.
unsigned EglContext::ReadPixel(int x, int y) const {
  unsigned char rgba[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return unsigned(rgba[0]) << 24 | unsigned(rgba[1]) << 16 | unsigned(rgba[2]) << 8 | rgba[3];
}

// Returns false so that callers can fail and return in one statement. eglGetError also resets the
// error; 0x3000 in the text means EGL itself reported none, as can happen with an incomplete frame
// buffer.
bool EglContext::Fail(const std::string& what) {
  m_error = what + " (EGL error 0x" + [] {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", unsigned(eglGetError()));
    return std::string(buf);
  }() + ")";
  m_ok = false;
  return false;
}

EglContext::~EglContext() {
  if (!m_display) return;
  // GL objects can be deleted only while their context is current. It is released afterwards,
  // because EGL puts off destroying a surface or context that is still current.
  if (m_context && MakeCurrent()) {
    if (m_fbo) glDeleteFramebuffers(1, &m_fbo);
    if (m_colour) glDeleteRenderbuffers(1, &m_colour);
    if (m_depth) glDeleteRenderbuffers(1, &m_depth);
  }
  ReleaseCurrent();
  if (m_surface) eglDestroySurface(m_display, m_surface);
  if (m_context) eglDestroyContext(m_display, m_context);
  // The display stays initialised: Mesa shares it across every context of the process.
}

}  // namespace kesto::testing
