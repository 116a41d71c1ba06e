/*
 * Builds and frees a GL frame buffer that draws into an RGBA8 texture, with a depth renderbuffer
 * when the flags ask for one. Create starts from a released object and keeps its GL names only if
 * the result is complete. Bind and Unbind record their state in m_bound, and Release, shared by
 * Create and the destructor, puts the fields back to empty.
 */
#include "canvas/CaptureTarget.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

namespace kesto {

CFrameBufferObject::~CFrameBufferObject() { Release(); }

// The deepest flag wins when several are set: 16 with 32, value 5, gives GL_DEPTH_COMPONENT32.
uint32_t CFrameBufferObject::DepthFormatOf(int32_t depthFlags) {
  if (depthFlags & kCaptureDepth32) return GL_DEPTH_COMPONENT32;
  if (depthFlags & kCaptureDepth24) return GL_DEPTH_COMPONENT24;
  if (depthFlags & kCaptureDepth16) return GL_DEPTH_COMPONENT16;
  return 0;
}

bool CFrameBufferObject::Create(SIZE size, int32_t depthFlags, int32_t) {
  Release();
  if (size.cx <= 0 || size.cy <= 0) return false;
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glGenFramebuffers(1, &m_framebuffer);
  if (m_framebuffer == 0) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  glGenTextures(1, &m_colour);
  glBindTexture(GL_TEXTURE_2D, m_colour);
  // The default minifying filter needs mipmaps; only level 0 is made here, so the texture would be
  // incomplete without this.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.cx, size.cy, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour, 0);
  m_depthFormat = DepthFormatOf(depthFlags);
  if (m_depthFormat != 0) {
    glGenRenderbuffers(1, &m_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, m_depthFormat, size.cx, size.cy);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
  }
  // The check looks at the bound frame buffer, so it must come before the caller's binding is
  // restored.
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
  if (!complete) {
    Release();
    return false;
  }
  m_width = size.cx;
  m_height = size.cy;
  return true;
}

bool CFrameBufferObject::Bind() {
  if (!m_framebuffer) return false;
  if (m_bound) return true;
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  m_bound = true;
  return true;
}

void CFrameBufferObject::Unbind() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  m_bound = false;
}

bool CFrameBufferObject::HasDepthFormat(int32_t depthFlags) const {
  // Without a depth buffer the answer is false even for flags 0, where both formats would be 0.
  return m_depthFormat != 0 && m_depthFormat == DepthFormatOf(depthFlags);
}

void CFrameBufferObject::Release() {
  if (m_bound) Unbind();
  if (m_depth) glDeleteRenderbuffers(1, &m_depth);
  if (m_colour) glDeleteTextures(1, &m_colour);
  if (m_framebuffer) glDeleteFramebuffers(1, &m_framebuffer);
  m_depth = m_colour = m_framebuffer = 0;
  m_depthFormat = 0;
  m_width = m_height = 0;
}

}  // namespace kesto
