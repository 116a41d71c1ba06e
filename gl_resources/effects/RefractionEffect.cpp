/*
 * Redraws an element through a shared shader program, with a copy of the pixels already drawn
 * bound as a texture. Initialize builds the program once and remakes the texture at the viewport
 * size; PreRenderPass holds the element back, and PostRenderPass copies the buffer, sets the
 * uniforms, draws the element and calls EndRender to switch the state off. Program and texture are
 * common to the effects and guarded by g_refractLock, while the correction has a lock of its own.
 * Initializing and drawing need a current OpenGL context.
 */
#include "gl_resources/effects/RefractionEffect.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "gl_resources/shaders/GLSLProgram.h"
#include "gl_resources/textures/PoolServices.h"
#include "platform/Archive.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"

namespace kesto::gl {

namespace {

CGLSLProgram* g_refractProgram = nullptr;
GLuint g_screenTexture = 0;
std::mutex g_refractLock;
std::atomic<int> g_copies{0};

SharedEffectResources g_refractShared([] {
  std::lock_guard lock(g_refractLock);
  if (g_refractProgram) g_refractProgram->Release();
  g_refractProgram = nullptr;
  if (g_screenTexture && glIsTexture(g_screenTexture)) glDeleteTextures(1, &g_screenTexture);
  g_screenTexture = 0;
});

// Takes over a freshly made shader: if its file does not load, the program never receives it, so
// it is released here.
bool AttachFile(CGLSLProgram* program, CGLSLShader* shader, const char* file) {
  if (!shader->LoadFile(file)) {
    shader->Release();
    return false;
  }
  return program->Attach(shader);
}

// In selection mode OpenGL writes no pixels, so PostRenderPass leaves out the copy and the shader
// and only draws for picking.
bool Selecting() {
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  return mode == GL_SELECT;
}

// The channel renders the field whose copy is left out: the first field when its video option 27 is
// on, else the second.
bool SkipsCopyOnThisField(const CPrimitive* target) {
  const INodeChannel* channel = target ? target->GetFrameBuffer() : nullptr;
  if (!channel) return false;
  const int32_t skipped = channel->GetVideoOption(27) ? 1 : 2;
  return channel->GetCurrentField() == skipped;
}

}  // namespace

// The id holds only until the next Initialize, even one called on another effect, which deletes
// the texture and makes a new one.
unsigned CRefractionEffect::ScreenTexture() {
  std::lock_guard lock(g_refractLock);
  return g_screenTexture;
}

int CRefractionEffect::CopyCount() { return g_copies.load(); }

CRefractionEffect::CRefractionEffect(CPrimitive* owner) : m_use(g_refractShared) {
  m_strName = "Refraction";
  m_nKind = kKind;
  m_pOwner = m_pTarget = owner;
  // The element's own textures are not applied while it refracts.
  if (owner) owner->texturesOn = 0;
}

CRefractionEffect::~CRefractionEffect() {
  if (m_pOwner) m_pOwner->texturesOn = 1;
}

float CRefractionEffect::Correction() const {
  std::lock_guard lock(m_lock);
  return m_fCorrection;
}

void CRefractionEffect::SetCorrection(float value) {
  std::lock_guard lock(m_lock);
  m_fCorrection = value;
}

bool CRefractionEffect::Initialize() {
  std::lock_guard lock(g_refractLock);
  if (!g_refractProgram) {
    auto* program = new CGLSLProgram();
    program->SetName("Refraction");
    // The chain stops at the first failure, so a later shader is not even allocated. The shared
    // pointer is set only after Build succeeds; otherwise it stays null and the next call tries
    // again.
    const bool ok = program->IsValid() && AttachFile(program, new CGLSLFragmentShader(), "Shaders\\Refract.frag") &&
                    AttachFile(program, new CGLSLVertexShader(), "Shaders\\Refract.vert") && program->Build();
    if (!ok) {
      program->Release();
      return false;
    }
    g_refractProgram = program;
  }
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The shared texture is made anew at the current viewport size; the previous one goes first.
  if (g_screenTexture && glIsTexture(g_screenTexture)) glDeleteTextures(1, &g_screenTexture);
  g_screenTexture = 0;
  glEnable(GL_TEXTURE_RECTANGLE);
  glGenTextures(1, &g_screenTexture);
  if (!g_screenTexture) {
    glDisable(GL_TEXTURE_RECTANGLE);
    return false;
  }
  glBindTexture(GL_TEXTURE_RECTANGLE, g_screenTexture);
  // Null pixels only reserve storage. A viewport of 0 by 0 is raised to 1 by 1, so the texture
  // still has a level that can be measured later.
  glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, std::max(1, viewport[2]), std::max(1, viewport[3]), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  glDisable(GL_TEXTURE_RECTANGLE);
  m_use.Count();
  return true;
}

void CRefractionEffect::PreRenderPass() { m_bDrawTarget = 0; }

void CRefractionEffect::EndRender() {
  std::lock_guard lock(g_refractLock);
  if (g_refractProgram) g_refractProgram->Use(false);
  glDisable(GL_TEXTURE_RECTANGLE);
}

void CRefractionEffect::PostRenderPass() {
  CPrimitive* target = m_pTarget;
  if (!target) return;
  if (!Selecting()) {
    CGLSLProgram* program = nullptr;
    GLuint texture = 0;
    {
      // Copied out so the lock is free during the draw; EndRender takes the same lock on this
      // thread and would otherwise deadlock.
      std::lock_guard lock(g_refractLock);
      program = g_refractProgram;
      texture = g_screenTexture;
    }
    if (program) program->Use(true);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint drawBuffer = GL_BACK, readBuffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    // Reading is pointed at the buffer being drawn, so the copy holds the pixels drawn so far; the
    // earlier read buffer is restored below.
    glReadBuffer(GLenum(drawBuffer));
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    if (texture && !SkipsCopyOnThisField(target)) {
      // With a 720 by 576 texture and a 1920 by 1080 viewport, 720 by 576 pixels are copied; a
      // larger request would be an OpenGL error and copy nothing.
      GLint tw = 0, th = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &tw);
      glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_HEIGHT, &th);
      // The copy stays within the texture made at the last Initialize.
      glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, 0, 0, std::min(viewport[2], tw), std::min(viewport[3], th));
      g_copies.fetch_add(1);
    }
    glReadBuffer(GLenum(readBuffer));
    if (program) {
      const float correction = Correction();
      if (CGLSLUniform* u = program->GetUniform("ICorrection")) u->SetFloats(&correction, 1);
      // Whole-number division: a viewport 720 wide gives an adjust of 28.
      const int unit = 0, adjust = viewport[2] / 25;
      if (CGLSLUniform* u = program->GetUniform("tex")) u->SetInts(&unit, 1);
      if (CGLSLUniform* u = program->GetUniform("adjust")) u->SetInts(&adjust, 1);
    }
  }
  // The element drawn again, with its pick name, inside its own effect walks.
  m_bDrawTarget = 1;
  CNode* node = target->GetNode();
  const int32_t frame = target->GetCurrentFrame(), field = target->GetCurrentField();
  // The reference keeps the frame values alive through RenderAt, which gets only the raw pointer.
  FrameValuesRef values = node ? node->GetFrameValues(frame, field, false) : FrameValuesRef();
  // Node 12 is picked as 4012, and an element without a node as 4000.
  glLoadName(GLuint((node ? node->GetId() : 0) + 4000));
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The editor may draw the selection of the element drawn here.
  target->showsSelectionBox = true;
  target->RenderAt(values ? values.get() : nullptr, frame, field);
  // Set again because RenderAt may leave another matrix mode, and the pop must match the push.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  EndRender();
}

void CRefractionEffect::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t(kRecordVersion) << Correction();
    return;
  }
  int32_t version = 0;
  float correction = 0;
  ar >> version;
  if (version > kRecordVersion) throw ArchiveException(ArchiveException::badSchema, "refraction record version");
  ar >> correction;
  SetCorrection(std::isfinite(correction) ? correction : 0.0f);
  // Loading therefore creates OpenGL objects and needs a current context.
  Initialize();
}

void CRefractDlg::Fill() {
  if (m_effect && m_effect->m_pOwner) SetValue(m_effect->Correction());
}

void CRefractDlg::SetValue(double value) {
  if (std::isfinite(value)) m_value = std::clamp(value, kMinimum, kMaximum);
}

// Writes m_value whatever it holds, so Fill must run first to start from the effect's own
// correction.
bool CRefractDlg::OnMessage(bool focusLossOrPaint) {
  if (focusLossOrPaint || !m_effect || !m_effect->m_pOwner) return false;
  m_effect->SetCorrection(float(m_value));
  if (ITexturePoolHost* host = GetTexturePoolHost()) host->InvalidateCanvas();
  return true;
}

// The factory only constructs; program and texture wait for Initialize, or for Serialize when
// loading.
void RegisterRefractionKind() {
  RegisterObjectEffectKind(CRefractionEffect::kKind,
                           [](CPrimitive* owner) -> CObjectEffect* { return new CRefractionEffect(owner); });
}

}  // namespace kesto::gl
