#include "gl_resources/effects/Glow2DWnd.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "gl_resources/contexts/GLExtensions.h"
#include "gl_resources/shaders/FrameBufferObject.h"
#include "gl_resources/shaders/GLSLProgram.h"
#include "platform/Archive.h"
#include "scene/AnimParam.h"
#include "scene/DrawingServices.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto::gl {

namespace {

CGLSLProgram* g_edgeProgram = nullptr;
std::mutex g_edgeLock;
std::atomic<int> g_edgePasses{0};

void ReleaseEdgeProgram() {
  std::lock_guard lock(g_edgeLock);
  if (g_edgeProgram) g_edgeProgram->Release();
  g_edgeProgram = nullptr;
}

SharedEffectResources g_edgeShared(&ReleaseEdgeProgram);

void BindFramebuffer(int framebuffer) {
  if (auto bind = GLExtensions().Get<PFNGLBINDFRAMEBUFFEREXTPROC>("glBindFramebufferEXT")) bind(GL_FRAMEBUFFER_EXT, GLuint(framebuffer));
}

int BoundFramebuffer() {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  return bound;
}

bool Selecting() {
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  return mode == GL_SELECT;
}

void Quad(double w, double h) {
  glBegin(GL_QUADS);
  glTexCoord2d(0, 0);
  glVertex2d(0, 0);
  glTexCoord2d(0, h);
  glVertex2d(0, h);
  glTexCoord2d(w, h);
  glVertex2d(w, h);
  glTexCoord2d(w, 0);
  glVertex2d(w, 0);
  glEnd();
}

bool SnapshotRendering(const CPrimitive* target) {
  auto* scene = target ? dynamic_cast<CSceneGraph*>(target->GetSceneGraph()) : nullptr;
  return scene && scene->GetSnapshotSource() != nullptr;
}

}  // namespace

CGlow2DWnd::CGlow2DWnd(CPrimitive* owner) : m_use(g_edgeShared) {
  m_strName = "Edge - Border";
  m_nKind = kKind;
  m_pOwner = m_pTarget = owner;
}

CGlow2DWnd::~CGlow2DWnd() {
  delete m_pBlurA;
  delete m_pBlurB;
  delete m_pWindowTarget;
  if (m_nTextTexture) glDeleteTextures(1, &m_nTextTexture);
}

int CGlow2DWnd::BlurPassCount() { return g_edgePasses.load(); }

bool CGlow2DWnd::Initialize() {
  if (!m_pBlurA) m_pBlurA = new CFrameBufferObject();
  if (!m_pBlurB) m_pBlurB = new CFrameBufferObject();
  if (!m_pWindowTarget) m_pWindowTarget = new CFrameBufferObject();
  {
    std::lock_guard lock(g_edgeLock);
    if (!g_edgeProgram) {
      auto* program = new CGLSLProgram();
      program->SetName("Edge - Border");
      auto* shader = new CGLSLFragmentShader();
      if (!shader->LoadFile("Shaders\\Blur2DText.frag")) {
        shader->Release();
        program->Release();
        return false;
      }
      if (!program->Attach(shader) || !program->Build()) {
        program->Release();
        return false;
      }
      program->Use(true);
      if (CGLSLUniform* sampler = program->GetUniform("sourceTex")) {
        const int unit = 0;
        sampler->SetInts(&unit, 1);
      }
      program->Use(false);
      g_edgeProgram = program;
    }
  }
  m_use.Count();
  return true;
}

void CGlow2DWnd::Resize(double width, double height) {
  // Stored sizes are bounded before they size buffers.
  width = std::clamp(width, 0.0, kMaxSide);
  height = std::clamp(height, 0.0, kMaxSide);
  const int w = int(width), h = int(height);
  if (w > 0 && h > 0) {
    if (m_pBlurA) m_pBlurA->Create(h, w, kFboRectangle | kFboColorTexture, true);
    if (m_pBlurB) m_pBlurB->Create(h, w, kFboRectangle | kFboColorTexture, true);
  }
  if (m_nTextTexture) glDeleteTextures(1, &m_nTextTexture);
  m_nTextTexture = 0;
  glGenTextures(1, &m_nTextTexture);
  if (w > 0 && h > 0) {
    glBindTexture(GL_TEXTURE_RECTANGLE, m_nTextTexture);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  }
  // The window draws itself into a buffer of the view's size.
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int vw = viewport[0] + viewport[2], vh = viewport[1] + viewport[3];
  if (m_pWindowTarget && vw > 0 && vh > 0 && (m_pWindowTarget->GetWidth() != vw || m_pWindowTarget->GetHeight() != vh))
    m_pWindowTarget->Create(vh, vw, 0, false);
  m_dWidth = width;
  m_dHeight = height;
}

bool CGlow2DWnd::AreaOf(float* left, float* bottom, double* width, double* height) const {
  auto* window = dynamic_cast<ITextWindowDraw*>(m_pTarget);
  if (!window) return false;
  float l = 0, r = 0, t = 0, b = 0;
  window->GetScreenRect(&l, &r, &t, &b);
  *left = std::min(l, r);
  *bottom = std::min(t, b);
  *width = std::fabs(double(r) - double(l));
  *height = std::fabs(double(b) - double(t));
  return *width >= 1.0 && *height >= 1.0;
}

void CGlow2DWnd::BeginRender() {
  m_redirected = false;
  auto* window = dynamic_cast<ITextWindowDraw*>(m_pTarget);
  if (!m_pWindowTarget || !window || Selecting()) return;
  float left = 0, bottom = 0;
  double w = 0, h = 0;
  if (!AreaOf(&left, &bottom, &w, &h)) return;
  if (w != m_dWidth || h != m_dHeight || !m_nTextTexture) Resize(w, h);
  if (!m_pWindowTarget->IsValid() || !m_pBlurA->IsValid() || !m_pBlurB->IsValid()) return;
  m_savedFramebuffer = BoundFramebuffer();
  if (!SnapshotRendering(m_pTarget)) m_pWindowTarget->Bind();
  glClearColor(m_clrFace[0], m_clrFace[1], m_clrFace[2], 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 0);
  m_savedFilter = window->IsTextureFilterEnabled();
  window->SetTextureFilterEnabled(false);
  m_redirected = true;
}

void CGlow2DWnd::EndRender() {
  auto* window = dynamic_cast<ITextWindowDraw*>(m_pTarget);
  if (!m_redirected || !window) return;
  m_redirected = false;
  float left = 0, bottom = 0;
  double w = 0, h = 0;
  AreaOf(&left, &bottom, &w, &h);
  const int iw = int(std::min(w, m_dWidth)), ih = int(std::min(h, m_dHeight));
  glBindTexture(GL_TEXTURE_RECTANGLE, m_nTextTexture);
  glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, int(left), int(bottom), iw, ih);
  m_pBlurA->BindTexture();
  glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, int(left), int(bottom), iw, ih);
  m_pBlurA->DisableTexture();
  glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  if (!SnapshotRendering(m_pTarget)) BindFramebuffer(m_savedFramebuffer);
  window->SetTextureFilterEnabled(m_savedFilter);
  RenderPass();
}

void CGlow2DWnd::RenderPass() {
  CPrimitive* target = m_pTarget;
  CGLSLProgram* program = nullptr;
  {
    std::lock_guard lock(g_edgeLock);
    program = g_edgeProgram;
  }
  if (!target || !program || !m_pBlurA || !m_pBlurB || !m_pBlurA->IsValid() || !m_pBlurB->IsValid()) return;
  float left = 0, bottom = 0;
  double w = 0, h = 0;
  if (!AreaOf(&left, &bottom, &w, &h)) return;
  w = std::min(w, m_dWidth);
  h = std::min(h, m_dHeight);
  auto* scene = dynamic_cast<CSceneGraph*>(target->GetSceneGraph());
  const bool altBlend = !scene || scene->IsAltBlendMode(false);
  const int outFramebuffer = BoundFramebuffer();

  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glViewport(0, 0, GLsizei(w), GLsizei(h));
  glClearColor(1, 1, 1, 0);

  // The border: ping-pong blur passes starting from the copy of the window in A.
  const int steps = std::clamp(m_nBlurSteps, 0, kMaxBlurSteps);
  program->Use(true);
  if (CGLSLUniform* strength = program->GetUniform("Strength")) strength->SetFloats(&m_fStrength, 1);
  glDisable(GL_BLEND);
  for (int i = 0; i < steps; ++i) {
    CFrameBufferObject* into = (i % 2 == 0) ? m_pBlurB : m_pBlurA;
    CFrameBufferObject* from = (i % 2 == 0) ? m_pBlurA : m_pBlurB;
    into->Bind();
    from->BindTexture();
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    Quad(w, h);
    from->DisableTexture();
    into->Unbind();
    g_edgePasses.fetch_add(1);
  }
  program->Use(false);
  glEnable(GL_BLEND);
  glClearColor(0, 0, 0, 0);

  // Compose the border and the sharp text into the other buffer.
  CFrameBufferObject* result = (steps % 2 == 0) ? m_pBlurA : m_pBlurB;
  CFrameBufferObject* composed = result == m_pBlurA ? m_pBlurB : m_pBlurA;
  composed->Bind();
  glClear(GL_COLOR_BUFFER_BIT);
  auto textLayer = [&] {
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, m_nTextTexture);
    glColor4f(m_clrFace[0], m_clrFace[1], m_clrFace[2], 1.0f);
    Quad(w, h);
    glDisable(GL_TEXTURE_RECTANGLE);
  };
  auto borderLayer = [&] {
    result->BindTexture();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(-m_fOffsetX, -m_fOffsetY, 0.0f);
    const double corners[4][2] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
    glBegin(GL_QUADS);
    for (int c = 0; c < 4; ++c) {
      glColor4fv(m_clrEdge[c]);
      glTexCoord2d(corners[c][0], corners[c][1]);
      glVertex2d(corners[c][0], corners[c][1]);
    }
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    result->DisableTexture();
  };
  if (altBlend) {
    textLayer();
    borderLayer();
  } else {
    borderLayer();
    textLayer();
  }
  composed->Unbind();
  BindFramebuffer(outFramebuffer);

  // The result where the window is, in window coordinates of the bound viewport.
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  double alpha = 1.0;
  if (CNode* node = target->GetNode()) {
    FrameValuesRef values = node->GetFrameValues(target->GetCurrentFrame(), target->GetCurrentField(), false);
    if (values) alpha = 1.0 - values[Transparency] * 0.01;
  }
  glColor4d(1, 1, 1, std::clamp(alpha, 0.0, 1.0));
  composed->BindTexture();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBegin(GL_QUADS);
  glTexCoord2d(0, 0);
  glVertex2d(left, bottom);
  glTexCoord2d(0, h);
  glVertex2d(left, bottom + h);
  glTexCoord2d(w, h);
  glVertex2d(left + w, bottom + h);
  glTexCoord2d(w, 0);
  glVertex2d(left + w, bottom);
  glEnd();
  composed->DisableTexture();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

void CGlow2DWnd::Serialize(Archive& ar) {
  // The record keeps the bottom-right colour before the top-right one.
  static constexpr int kStoredOrder[4] = {BottomLeft, TopLeft, BottomRight, TopRight};
  if (ar.IsStoring()) {
    ar << int32_t(kRecordVersion) << int32_t(m_bSolidEdge ? 1 : 0);
    for (int corner : kStoredOrder)
      for (float c : m_clrEdge[corner]) ar << c;
    for (float c : m_clrFace) ar << c;
    ar << m_fStrength << m_nBlurSteps << m_fOffsetX << m_fOffsetY << m_dWidth << m_dHeight;
    return;
  }
  int32_t version = 0, solid = 0;
  ar >> version;
  if (version > kRecordVersion) throw ArchiveException(ArchiveException::badSchema, "edge border record version");
  ar >> solid;
  m_bSolidEdge = solid == 1;
  for (int corner : kStoredOrder)
    for (float& c : m_clrEdge[corner]) ar >> c;
  for (float& c : m_clrFace) ar >> c;
  ar >> m_fStrength >> m_nBlurSteps >> m_fOffsetX >> m_fOffsetY >> m_dWidth >> m_dHeight;
  m_nBlurSteps = std::clamp(m_nBlurSteps, 0, kMaxBlurSteps);
  if (!std::isfinite(m_dWidth)) m_dWidth = 0;
  if (!std::isfinite(m_dHeight)) m_dHeight = 0;
  if (Initialize()) Resize(m_dWidth, m_dHeight);
}

void RegisterEdgeBorderKind() {
  RegisterObjectEffectKind(CGlow2DWnd::kKind, [](CPrimitive* owner) -> CObjectEffect* { return new CGlow2DWnd(owner); });
}

}  // namespace kesto::gl
