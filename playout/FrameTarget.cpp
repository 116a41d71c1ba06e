#include "playout/FrameTarget.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

namespace kesto {

bool CFrameTarget::Make(int32_t width, int32_t height) {
  Release();
  glGenFramebuffers(1, &m_framebuffer);
  glGenRenderbuffers(1, &m_colour);
  glGenRenderbuffers(1, &m_depthStencil);
  glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, m_depthStencil);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthStencil);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(m_previous));
  if (!complete) {
    Release();
    return false;
  }
  m_width = width;
  m_height = height;
  m_context = eglGetCurrentContext();
  return true;
}

bool CFrameTarget::Bind(int32_t width, int32_t height) {
  if (m_bound) Unbind();
  if (m_failed || width <= 0 || height <= 0) return false;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_previous);
  // A target made on another context is not this one's to use or delete.
  if (m_framebuffer && m_context != eglGetCurrentContext()) Forget();
  if (!m_framebuffer || width != m_width || height != m_height) {
    if (!Make(width, height)) {
      m_failed = true;
      return false;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  m_bound = true;
  return true;
}

void CFrameTarget::Unbind() {
  if (!m_bound) return;
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(m_previous));
  m_bound = false;
}

void CFrameTarget::Release() {
  if (m_framebuffer) glDeleteFramebuffers(1, &m_framebuffer);
  if (m_colour) glDeleteRenderbuffers(1, &m_colour);
  if (m_depthStencil) glDeleteRenderbuffers(1, &m_depthStencil);
  Forget();
}

void CFrameTarget::Forget() {
  m_framebuffer = m_colour = m_depthStencil = 0;
  m_width = m_height = 0;
  m_context = nullptr;
  m_bound = false;
}

}  // namespace kesto
