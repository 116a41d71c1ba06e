/*
 * Draws off screen through the EXT frame-buffer entry points, looked up by name at each use.
 * Create makes the frame buffer, attaches colour and depth storage and checks the result; Bind and
 * Unbind then enclose the drawing, and BindTexture lets a later pass sample the colour texture.
 * Creation and deletion run inside a scope that tries to supply a context when the thread has
 * none. The instances share one shader program, counted under a lock, which the last destructor
 * deletes. The vector helpers at the end touch no GL state.
 */
#include "gl_resources/shaders/FrameBufferObject.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "gl_resources/contexts/GLContext.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "gl_resources/shaders/ContextBorrowing.h"
#include "gl_resources/shaders/GLSLProgram.h"
#include "gl_resources/textures/PoolServices.h"
#include "render_device/GL.h"

namespace {

// Guards both g_removePremult and g_instances, so that making or deleting the program and changing
// the count happen as one step.
std::mutex g_programLock;
CGLSLProgram* g_removePremult = nullptr;
int g_instances = 0;
std::atomic<int> g_maxColorAttachments{1};

template <class Fn>
Fn FboEntry(const char* name) {
  return GLExtensions().Get<Fn>(name);
}

// Makes the given context (else the canvas context) current when the thread has none and may borrow
// it, and gives it back at the end.
class FboContextScope {
public:
  // A context that is already current is used as it is and left alone at the end. With a given
  // view only that view is tried; without one the canvas context is borrowed. On a thread that may
  // not borrow, the scope ends up not usable.
  explicit FboContextScope(CGLContext* view) {
    if (GL(-1)->GetCurrentContext() != nullptr) {
      m_usable = true;
      return;
    }
    if (view) {
      if (kesto::gl::MayBorrowCanvasContext() && view->MakeCurrent(true)) m_made = view;
      m_usable = m_made != nullptr;
      return;
    }
    if (kesto::gl::MayBorrowCanvasContext()) m_borrowed.emplace();
    // Asks again rather than trusting the borrow, which may not have been tried or may have
    // brought no context.
    m_usable = GL(-1)->GetCurrentContext() != nullptr;
  }
  // Undoes only a view this scope made current itself; a borrowed context goes back when the
  // optional member is destroyed, right after this body.
  ~FboContextScope() {
    if (m_made) m_made->MakeCurrent(false);
  }
  bool Usable() const { return m_usable; }

private:
  std::optional<kesto::gl::BorrowedContext> m_borrowed;
  CGLContext* m_made = nullptr;
  bool m_usable = false;
};

// Runs with g_programLock held by the caller. If the shader file fails to load, the program object
// stays set without a shader, so later instances do not try the file again and the error is not
// reported for each of them.
void MakeSharedProgram() {
  if (g_removePremult) return;
  g_removePremult = new CGLSLProgram();
  g_removePremult->SetName("Remove Alpha Premult");
  auto* shader = new CGLSLFragmentShader();
  if (!shader->LoadFile("Shaders\\RemovePremult.frag")) {
    delete shader;
    return;
  }
  if (g_removePremult->Attach(shader)) g_removePremult->Build();
}

}  // namespace

CFrameBufferObject::CFrameBufferObject() : m_textureTarget(GL_TEXTURE_2D) {
  g_maxColorAttachments = 1;
  std::lock_guard lock(g_programLock);
  MakeSharedProgram();
  ++g_instances;
}

CFrameBufferObject::~CFrameBufferObject() {
  Destroy();
  std::lock_guard lock(g_programLock);
  // With three instances the first two destructors return here at 2 and 1; the third reaches 0 and
  // deletes the program.
  if (--g_instances > 0) return;
  g_instances = 0;
  delete g_removePremult;
  g_removePremult = nullptr;
}

// The lock covers reading the pointer, not using the program: the result is good only while some
// instance is alive.
CGLSLProgram* CFrameBufferObject::SharedProgram() {
  std::lock_guard lock(g_programLock);
  return g_removePremult;
}

int CFrameBufferObject::LiveInstances() {
  std::lock_guard lock(g_programLock);
  return g_instances;
}

unsigned CFrameBufferObject::DepthFormatOf(int flags) {
  if (flags & kFboDepth16) return GL_DEPTH_COMPONENT16;
  if (flags & kFboDepth24) return GL_DEPTH_COMPONENT24;
  if (flags & kFboDepth32) return GL_DEPTH_COMPONENT32;
  return 0;
}

// Takes the largest count that is both flagged and supported, else 2 if the hardware has it. With
// both the 8 and 4 flags and a maximum of 4 the result is 4; with the 8 flag alone and the same
// maximum it is 2.
int CFrameBufferObject::SampleCountFor(int flags, int maxSamples) {
  if (!(flags & (kFboSamples2 | kFboSamples4 | kFboSamples8)) || maxSamples == 0) return 0;
  if ((flags & kFboSamples8) && maxSamples >= 8) return 8;
  if ((flags & kFboSamples4) && maxSamples >= 4) return 4;
  if (maxSamples >= 2) return 2;
  return maxSamples;
}

bool CFrameBufferObject::Create(int height, int width, int flags, bool renderToTexture) {
  if (!GLExtensions().framebufferObject || width <= 0 || height <= 0) return false;
  auto genFramebuffers = FboEntry<PFNGLGENFRAMEBUFFERSEXTPROC>("glGenFramebuffersEXT");
  auto bindFramebuffer = FboEntry<PFNGLBINDFRAMEBUFFEREXTPROC>("glBindFramebufferEXT");
  auto checkStatus = FboEntry<PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC>("glCheckFramebufferStatusEXT");
  if (!genFramebuffers || !bindFramebuffer || !checkStatus) return false;
  // Comes after the checks, so a refused call keeps the old objects. An incomplete result further
  // down returns false but keeps the new names until the next Destroy or Create.
  Destroy();
  m_width = width;
  m_height = height;
  m_textureTarget = (flags & kFboRectangle) ? GL_TEXTURE_RECTANGLE_NV : GL_TEXTURE_2D;

  FboContextScope scope(nullptr);
  GLint maxAttachments = 0;
  glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS_EXT, &maxAttachments);
  g_maxColorAttachments = maxAttachments;
  genFramebuffers(1, &m_framebuffer);
  bindFramebuffer(GL_FRAMEBUFFER_EXT, m_framebuffer);

  bool textureResult = true;
  // Must precede AttachColor, which attaches m_colorTexture by name.
  if ((flags & kFboColorTexture) || renderToTexture) textureResult = CreateColorTexture(nullptr);
  int samples = 0;
  // Samples are worked out for renderbuffers only; the colour texture is allocated by
  // glTexImage2D, which makes single-sample storage.
  if (!renderToTexture && FboEntry<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC>("glRenderbufferStorageMultisampleEXT") &&
      (flags & (kFboSamples2 | kFboSamples4 | kFboSamples8))) {
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES_EXT, &maxSamples);
    samples = SampleCountFor(flags, maxSamples);
  }
  AttachColor(renderToTexture, samples, maxAttachments);
  // Depth gets the same sample count as colour: GL treats a frame buffer whose renderbuffers
  // differ in samples as incomplete.
  AttachDepth(flags, !renderToTexture, samples);
  const bool complete = checkStatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
  bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  m_savedBinding = 0;
  if (kesto::gl::TextureLogging())
    kesto::gl::TextureLogIn("Effects", 1, "FrameBuffer object initialized (%d x %d)", width, height);
  // A requested colour texture that could not be made fails the call even when the colour target
  // is a renderbuffer and the frame buffer itself is complete.
  return textureResult && complete;
}

void CFrameBufferObject::AttachColor(bool renderToTexture, int samples, int maxAttachments) {
  if (renderToTexture) {
    auto texture2D = FboEntry<PFNGLFRAMEBUFFERTEXTURE2DEXTPROC>("glFramebufferTexture2DEXT");
    if (maxAttachments >= 1 && texture2D)
      texture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, m_textureTarget, m_colorTexture, 0);
    return;
  }
  auto gen = FboEntry<PFNGLGENRENDERBUFFERSEXTPROC>("glGenRenderbuffersEXT");
  auto bind = FboEntry<PFNGLBINDRENDERBUFFEREXTPROC>("glBindRenderbufferEXT");
  auto storage = FboEntry<PFNGLRENDERBUFFERSTORAGEEXTPROC>("glRenderbufferStorageEXT");
  auto storageMs = FboEntry<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC>("glRenderbufferStorageMultisampleEXT");
  auto attach = FboEntry<PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC>("glFramebufferRenderbufferEXT");
  if (!gen || !bind || !storage || !attach) return;
  gen(1, &m_colorBuffer);
  bind(GL_RENDERBUFFER_EXT, m_colorBuffer);
  if (samples != 0 && storageMs)
    storageMs(GL_RENDERBUFFER_EXT, samples, GL_RGBA, m_width, m_height);
  else
    storage(GL_RENDERBUFFER_EXT, GL_RGBA, m_width, m_height);
  if (maxAttachments >= 1) attach(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, m_colorBuffer);
}

void CFrameBufferObject::AttachDepth(int flags, bool multisampled, int samples) {
  const unsigned depth = DepthFormatOf(flags);
  const bool stencil = flags & (kFboStencil1 | kFboStencil4 | kFboStencil8 | kFboStencil16);
  if (depth == 0) return;  // a stencil flag alone adds nothing
  auto gen = FboEntry<PFNGLGENRENDERBUFFERSEXTPROC>("glGenRenderbuffersEXT");
  auto bind = FboEntry<PFNGLBINDRENDERBUFFEREXTPROC>("glBindRenderbufferEXT");
  auto storage = FboEntry<PFNGLRENDERBUFFERSTORAGEEXTPROC>("glRenderbufferStorageEXT");
  auto storageMs = FboEntry<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC>("glRenderbufferStorageMultisampleEXT");
  auto attach = FboEntry<PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC>("glFramebufferRenderbufferEXT");
  if (!gen || !bind || !storage || !attach) return;
  // With a stencil flag one packed renderbuffer holds both depth and stencil, 24 and 8 bits
  // whichever depth flag was given; the separate depth name then stays 0.
  unsigned& name = stencil ? m_packedBuffer : m_depthBuffer;
  const unsigned format = stencil ? GL_DEPTH24_STENCIL8_EXT : depth;
  gen(1, &name);
  bind(GL_RENDERBUFFER_EXT, name);
  if (multisampled && samples != 0 && storageMs)
    storageMs(GL_RENDERBUFFER_EXT, samples, format, m_width, m_height);
  else
    storage(GL_RENDERBUFFER_EXT, format, m_width, m_height);
  attach(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, name);
  // The same renderbuffer goes to the second attachment point as well; without this the stencil
  // bits would exist but not be used.
  if (stencil) attach(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, name);
  m_depthFormat = stencil ? GL_DEPTH_COMPONENT24 : depth;
}

bool CFrameBufferObject::CreateColorTexture(CGLContext* view) {
  FboContextScope scope(view);
  if (!scope.Usable()) return false;
  glEnable(m_textureTarget);
  glGenTextures(1, &m_colorTexture);
  if (m_colorTexture == 0) {
    glDisable(m_textureTarget);
    return false;
  }
  glBindTexture(m_textureTarget, m_colorTexture);
  // The null pointer allocates storage without filling it, so the texels are undefined until
  // something is drawn or copied there.
  glTexImage2D(m_textureTarget, 0, 4, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(m_textureTarget, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(m_textureTarget, GL_TEXTURE_WRAP_T, GL_CLAMP);
  // GL's default minifying filter for 2D textures wants mipmaps; with only level 0 present the
  // texture would be incomplete and could not be sampled.
  glTexParameteri(m_textureTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(m_textureTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glDisable(m_textureTarget);
  return true;
}

// Saves the current binding for Unbind, one level deep. With 3 bound and this object being 5, it
// saves 3 and binds 5, and Unbind returns to 3.
void CFrameBufferObject::Bind() {
  auto bind = FboEntry<PFNGLBINDFRAMEBUFFEREXTPROC>("glBindFramebufferEXT");
  if (m_framebuffer == 0 || !bind) return;
  GLint bound = 0;
  GL(-1)->GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  m_savedBinding = unsigned(bound);
  if (m_savedBinding != m_framebuffer) bind(GL_FRAMEBUFFER_EXT, m_framebuffer);
}

void CFrameBufferObject::Unbind() {
  // Back to the target bound before (a channel draws into a frame-buffer object of its own).
  const GLuint previous = m_savedBinding == m_framebuffer ? 0 : m_savedBinding;
  if (auto bind = FboEntry<PFNGLBINDFRAMEBUFFEREXTPROC>("glBindFramebufferEXT")) bind(GL_FRAMEBUFFER_EXT, previous);
}

// Leaves the texture target enabled until DisableTexture is called.
void CFrameBufferObject::BindTexture() {
  glEnable(m_textureTarget);
  glBindTexture(m_textureTarget, m_colorTexture);
}

void CFrameBufferObject::DisableTexture() { glDisable(m_textureTarget); }

bool CFrameBufferObject::HasSize(const VideoResolution& raster) const {
  return raster.width == m_width && raster.height == m_height;
}

bool CFrameBufferObject::UseRemovePremult(bool use) {
  CGLSLProgram* program = SharedProgram();
  return program && program->Use(use);
}

void CFrameBufferObject::Destroy() {
  // With nothing to delete no context is borrowed, as on the first Create of a new object or a
  // second Destroy.
  const bool any = m_framebuffer || m_colorBuffer || m_depthBuffer || m_packedBuffer || m_colorTexture;
  if (any) {
    FboContextScope scope(nullptr);
    // Without a context of the share group the names cannot be deleted; they are dropped all the same.
    if (scope.Usable()) {
      auto deleteRenderbuffers = FboEntry<PFNGLDELETERENDERBUFFERSEXTPROC>("glDeleteRenderbuffersEXT");
      auto deleteFramebuffers = FboEntry<PFNGLDELETEFRAMEBUFFERSEXTPROC>("glDeleteFramebuffersEXT");
      if (deleteRenderbuffers) {
        if (m_colorBuffer) deleteRenderbuffers(1, &m_colorBuffer);
        if (m_packedBuffer) deleteRenderbuffers(1, &m_packedBuffer);
        if (m_depthBuffer) deleteRenderbuffers(1, &m_depthBuffer);
      }
      if (m_framebuffer && deleteFramebuffers) deleteFramebuffers(1, &m_framebuffer);
      // glIsTexture passes over a name that the current context does not know as a texture.
      if (m_colorTexture && glIsTexture(m_colorTexture)) glDeleteTextures(1, &m_colorTexture);
    }
  }
  // Width and height are kept, so HasSize can still match after this; IsValid tells whether the
  // object exists.
  m_framebuffer = m_colorBuffer = m_depthBuffer = m_packedBuffer = m_colorTexture = 0;
  m_depthFormat = 0;
  m_savedBinding = 0;
}

// (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A zero vector stays as it is, which avoids
// dividing by 0.
void NormalizeUnlessUnit(float vector[3]) {
  const float length = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
  if (length == 0.0f || length == 1.0f) return;
  for (int n = 0; n < 3; ++n) vector[n] /= length;
}

// (4, 6, 8, 2) gives (2, 3, 4); with w = 0 the result is (4, 6, 8), not infinities.
void HomogeneousDivide(const float xyzw[4], float out[3]) {
  const float one = 1.0f;
  const bool unit = std::memcmp(&xyzw[3], &one, sizeof one) == 0;
  const float w = (xyzw[3] == 0.0f || unit) ? 1.0f : xyzw[3];
  for (int n = 0; n < 3; ++n) out[n] = unit || xyzw[3] == 0.0f ? xyzw[n] : xyzw[n] / w;
}

// Scales the direction to unit length, then multiplies it by the dot product: (3, 4, 0) along (0,
// 2, 0) gives n = (0, 1, 0), dot = 4 and (0, 4, 0). A zero direction gives zero.
void ProjectOntoDirection(float x, float y, float z, float dx, float dy, float dz, float out[3]) {
  float n[3] = {dx, dy, dz};
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (length == 0.0f) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  for (float& c : n) c /= length;
  const float dot = x * n[0] + y * n[1] + z * n[2];
  for (int k = 0; k < 3; ++k) out[k] = dot * n[k];
}
