/*
 * Builds, binds and tears down an OpenGL framebuffer object with one RGBA8 colour attachment and
 * one combined depth and stencil renderbuffer. Create puts the previous framebuffer binding back
 * before it returns, so drawing into the target needs a Bind first and an Unbind afterwards.
 * Create also records the current context, and Release compares against it to decide between
 * deleting the names and merely dropping them.
 */
#include "playout/FrameTarget.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/Wgl.h"
#include "render_device/FramePuts.h"

namespace kesto {

CFrameTarget::~CFrameTarget() { Release(); }

bool CFrameTarget::Create(int32_t width, int32_t height, EColour colour) {
  Release();
  if (width <= 0 || height <= 0) return false;
  // Read after Release, so the binding put back below is not a framebuffer that Release has just
  // deleted.
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glGenFramebuffers(1, &m_framebuffer);
  if (!m_framebuffer) return false;
  // Its depth buffer holds nothing yet, whatever an earlier target of the name held.
  kesto::render::NoteTargetMade(m_framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  m_colourIsTexture = colour == EColour::Texture;
  if (m_colourIsTexture)
    AttachColourTexture(width, height);
  else
    AttachColourRenderbuffer(width, height);
  glGenRenderbuffers(1, &m_depth);
  glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depth);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
  if (!complete) {
    Release();
    return false;
  }
  m_width = width;
  m_height = height;
  m_context = wglGetCurrentContext();
  return true;
}

void CFrameTarget::AttachColourTexture(int32_t width, int32_t height) {
  glGenTextures(1, &m_colour);
  glBindTexture(GL_TEXTURE_2D, m_colour);
  // The default minifying filter wants mipmaps; with level 0 alone the texture would be incomplete
  // and could not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour, 0);
}

void CFrameTarget::AttachColourRenderbuffer(int32_t width, int32_t height) {
  glGenRenderbuffers(1, &m_colour);
  glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
}

bool CFrameTarget::Bind() {
  if (!m_framebuffer) return false;
  // A second Bind must not save the binding again: it would record this target as its own
  // predecessor, and Unbind would then leave it bound. One Unbind therefore ends any number of
  // Binds.
  if (m_bound) return true;
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  m_previous = previous;
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  m_bound = true;
  return true;
}

void CFrameTarget::Unbind() {
  if (!m_bound) return;
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(m_previous));
  m_bound = false;
}

void CFrameTarget::Abandon() {
  m_framebuffer = m_colour = m_depth = 0;
  m_width = m_height = 0;
  m_context = nullptr;
  m_bound = false;
}

void CFrameTarget::Release() {
  if (!m_framebuffer && !m_colour && !m_depth) return;
  // The names belong to the context that made them; elsewhere they would name other objects, so they
  // are left to go with their context.
  if (!m_context || wglGetCurrentContext() != m_context) {
    Abandon();
    return;
  }
  // Deleting a bound framebuffer makes OpenGL fall back to binding 0, so the earlier target is put
  // back first.
  Unbind();
  if (m_depth) glDeleteRenderbuffers(1, &m_depth);
  // Textures and renderbuffers have separate name spaces, so the flag set in Create must pick the
  // matching delete call; the same number may name an unrelated object of the other kind.
  if (m_colour && m_colourIsTexture) glDeleteTextures(1, &m_colour);
  if (m_colour && !m_colourIsTexture) glDeleteRenderbuffers(1, &m_colour);
  if (m_framebuffer) glDeleteFramebuffers(1, &m_framebuffer);
  Abandon();
}

}  // namespace kesto
