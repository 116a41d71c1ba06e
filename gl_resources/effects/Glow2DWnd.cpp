/*
 * Gives a text window a blurred, coloured border by drawing the window off-screen first.
 * BeginRender redirects the window into a buffer, the window draws itself, and EndRender copies
 * its rectangle into two textures before calling RenderPass. RenderPass blurs one copy by passing
 * it back and forth between two buffers, lays the sharp copy and the border over each other and
 * draws the result as one quad where the window belongs. Initialize has to succeed before this
 * works, and Resize keeps the textures at the window's size. All effects of this kind share one
 * shader program, guarded by a lock.
 */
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
#include "gl_resources/effects/EdgeBorderWindow.h"
#include "platform/Archive.h"
#include "render_device/GL.h"
#include "scene/AnimParam.h"
#include "scene/DrawingServices.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto::gl {

namespace {

// Built by the first Initialize that succeeds and then used by every effect of this kind;
// g_edgeLock guards the pointer.
CGLSLProgram* g_edgeProgram = nullptr;
std::mutex g_edgeLock;
std::atomic<int> g_edgePasses{0};

// Handed to the shared resource record below as its release function. Setting the pointer to null
// makes the next Initialize build the program again.
void ReleaseEdgeProgram() {
  std::lock_guard lock(g_edgeLock);
  if (g_edgeProgram) g_edgeProgram->Release();
  g_edgeProgram = nullptr;
}

SharedEffectResources g_edgeShared(&ReleaseEdgeProgram);

// Does nothing when the driver does not offer the entry point.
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

// Texture coordinates equal the vertex coordinates because rectangle textures are addressed in
// texels, not 0 to 1. Under the glOrtho(0, w, 0, h) of RenderPass one texel lands on one pixel.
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

// The device of the pbuffer context is the thread's device: drawing goes to an output off-screen.
bool OffScreenDevice() {
  CGL* pbuffer = GL(4);
  return pbuffer && pbuffer == GL(-1);
}

std::atomic<EdgeBorderWindowLookup> g_windowLookup{nullptr};

// While a snapshot is rendered, BeginRender and EndRender leave the frame buffer binding alone, so
// both must ask this same question.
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

// Deleting the texture needs a current GL context that owns or shares it. The owner's program
// pointer is cleared only if this effect was counted as a user of the shared program.
CGlow2DWnd::~CGlow2DWnd() {
  delete m_pBlurA;
  delete m_pBlurB;
  delete m_pWindowTarget;
  if (m_nTextTexture) glDeleteTextures(1, &m_nTextTexture);
  if (m_pOwner && m_use.Counted()) m_pOwner->shaderProgram = nullptr;
}

void SetEdgeBorderWindowLookup(EdgeBorderWindowLookup lookup) { g_windowLookup.store(lookup); }

IEdgeBorderWindow* EdgeBorderWindowOf(CPrimitive* element) {
  if (!element) return nullptr;
  if (auto* own = dynamic_cast<IEdgeBorderWindow*>(element)) return own;
  EdgeBorderWindowLookup lookup = g_windowLookup.load();
  return lookup ? lookup(element) : nullptr;
}

int CGlow2DWnd::BlurPassCount() { return g_edgePasses.load(); }

// May be called again: the buffers are made only when absent and the program only when no effect
// has built it yet. When the shader does not load or build, it returns false without counting this
// effect as a user, and a later call tries again.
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
      // A uniform can only be set while its program is in use. The sampler reads texture unit 0,
      // and as that never changes it is set once here.
      program->Use(true);
      if (CGLSLUniform* sampler = program->GetUniform("sourceTex")) {
        const int unit = 0;
        sampler->SetInts(&unit, 1);
      }
      program->Use(false);
      g_edgeProgram = program;
    }
    if (m_pOwner) m_pOwner->shaderProgram = g_edgeProgram;
  }
  m_use.Count();
  return true;
}

// Remakes the blur buffers and the sharp-text texture for a window size, and the redirect buffer
// only when the canvas size has changed. The previous contents are lost, so this has to run before
// the window draws, as BeginRender does.
void CGlow2DWnd::Resize(double width, double height) {
  // Stored sizes are bounded before they size buffers.
  width = std::clamp(width, 0.0, kMaxSide);
  height = std::clamp(height, 0.0, kMaxSide);
  // Fractions are cut off for the textures, so 100.7 gives 100 texels, while the members keep
  // 100.7 for BeginRender to compare with.
  const int w = int(width), h = int(height);
  if (w > 0 && h > 0) {
    // Create takes the height before the width.
    if (m_pBlurA) m_pBlurA->Create(h, w, kFboRectangle | kFboColorTexture, true);
    if (m_pBlurB) m_pBlurB->Create(h, w, kFboRectangle | kFboColorTexture, true);
  }
  if (m_nTextTexture) glDeleteTextures(1, &m_nTextTexture);
  m_nTextTexture = 0;
  glGenTextures(1, &m_nTextTexture);
  if (w > 0 && h > 0) {
    glBindTexture(GL_TEXTURE_RECTANGLE, m_nTextTexture);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Nearest filtering keeps the text copy sharp, as it is drawn texel for pixel.
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  }
  // The window draws itself into a buffer of the canvas view's size (the bound viewport's extent when
  // the window cannot tell it).
  int vw = 0, vh = 0;
  IEdgeBorderWindow* window = EdgeBorderWindowOf(m_pTarget);
  if (!window || !window->GetCanvasViewSize(&vw, &vh) || vw <= 0 || vh <= 0) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The offset is added so that the buffer reaches from its origin to the far edge of the
    // viewport: a viewport at (100, 50) of 640 by 480 needs 740 by 530.
    vw = viewport[0] + viewport[2];
    vh = viewport[1] + viewport[3];
  }
  vw = std::min(vw, int(kMaxSide));
  vh = std::min(vh, int(kMaxSide));
  if (m_pWindowTarget && vw > 0 && vh > 0 && (m_pWindowTarget->GetWidth() != vw || m_pWindowTarget->GetHeight() != vh))
    m_pWindowTarget->Create(vh, vw, 0, false);
  m_dWidth = width;
  m_dHeight = height;
}

// Puts the window's rectangle in order whichever way round its edges come: left 300 and right 100
// give a left of 100 and a width of 200. Returns false for a side under one pixel, though the
// outputs are then still written; without a window they are left untouched.
bool CGlow2DWnd::AreaOf(float* left, float* bottom, double* width, double* height) const {
  IEdgeBorderWindow* window = EdgeBorderWindowOf(m_pTarget);
  if (!window) return false;
  double l = 0, lo = 0, r = 0, up = 0;
  window->GetCanvasRect(&l, &lo, &r, &up);
  *left = float(std::min(l, r));
  *bottom = float(std::min(lo, up));
  *width = std::fabs(r - l);
  *height = std::fabs(up - lo);
  return *width >= 1.0 && *height >= 1.0;
}

void CGlow2DWnd::BeginRender() {
  // Cleared first, so that each early return below makes the matching EndRender do nothing.
  m_redirected = false;
  IEdgeBorderWindow* window = EdgeBorderWindowOf(m_pTarget);
  // Only a text window in a scene graph is redirected; the selection pass draws it as it is.
  if (!m_pWindowTarget || !window || !m_pTarget->GetSceneGraph() || Selecting()) return;
  float left = 0, bottom = 0;
  double w = 0, h = 0;
  if (!AreaOf(&left, &bottom, &w, &h)) return;
  // A missing texture also leads here, which covers the first draw of an effect that was never
  // loaded from an archive.
  if (w != m_dWidth || h != m_dHeight || !m_nTextTexture) Resize(w, h);
  // The blur buffers need no null test, since Initialize creates them before the window buffer
  // tested above.
  if (!m_pWindowTarget->IsValid() || !m_pBlurA->IsValid() || !m_pBlurB->IsValid()) return;
  // The viewport record of this pass: where the result goes back afterwards.
  glGetDoublev(GL_PROJECTION_MATRIX, m_recordProjection);
  glGetDoublev(GL_MODELVIEW_MATRIX, m_recordModelview);
  glGetIntegerv(GL_VIEWPORT, m_recordViewport);
  // Stays set from now on and tells RenderPass that the recorded matrices hold real values.
  m_redirectedOnce = true;
  // Read before the redirect, so that EndRender can go back to it.
  m_savedFramebuffer = BoundFramebuffer();
  if (!SnapshotRendering(m_pTarget)) m_pWindowTarget->Bind();
  float face[3];
  EditSettings([&] { std::copy(m_clrFace, m_clrFace + 3, face); });
  // Empty pixels get the face colour with zero alpha, so the soft edges of the text blend towards
  // that colour and not towards black.
  glClearColor(face[0], face[1], face[2], 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 0);
  // A window placed in 3D draws unrotated into the buffer; the result is turned with it afterwards.
  m_placed3D = window->Is3DPlacement();
  if (m_placed3D) window->SetDrawUnrotated(true);
  // The filter, the decorations and the unrotated state are changed for this one draw; EndRender
  // sets them again.
  window->SetTextureFilterEnabled(false);
  window->SetDecorations(false);
  m_redirected = true;
}

// The order matters: the copies read from the frame buffer the window has just drawn into, so they
// come before the old one is bound again, and RenderPass comes last because it draws into
// whichever buffer is bound by then.
void CGlow2DWnd::EndRender() {
  IEdgeBorderWindow* window = EdgeBorderWindowOf(m_pTarget);
  if (!m_redirected || !window) return;
  m_redirected = false;
  float left = 0, bottom = 0;
  double w = 0, h = 0;
  AreaOf(&left, &bottom, &w, &h);
  // Never copies more than the textures hold, in case the window reports a larger rectangle than
  // it did in BeginRender.
  const int iw = int(std::min(w, m_dWidth)), ih = int(std::min(h, m_dHeight));
  glBindTexture(GL_TEXTURE_RECTANGLE, m_nTextTexture);
  glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, int(left), int(bottom), iw, ih);
  // A second copy is needed because the blur passes overwrite this buffer, while the sharp text
  // has to survive for the final composition.
  m_pBlurA->BindTexture();
  glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, int(left), int(bottom), iw, ih);
  m_pBlurA->DisableTexture();
  glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  if (!SnapshotRendering(m_pTarget)) BindFramebuffer(m_savedFramebuffer);
  // Filtering on for a window in 3D placement, off for a flat one.
  window->SetTextureFilterEnabled(m_placed3D);
  window->SetDecorations(true);
  window->SetViewportModelview(false);
  if (m_placed3D) {
    window->SetDrawUnrotated(false);
    // The decorations are drawn under the matrices that were in force before the redirect, not
    // those left by the window's own drawing.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(m_recordProjection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(m_recordModelview);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE);
    CNode* node = m_pTarget->GetNode();
    const int32_t frame = m_pTarget->GetCurrentFrame();
    FrameValuesRef values = node ? node->GetFrameValues(frame, m_pTarget->GetCurrentField(), false) : FrameValuesRef();
    window->ComputeRenderOffset(values ? values.get() : nullptr, frame);
    window->DrawCanvasDecorations();
  }
  RenderPass();
}

namespace {

// m = a * b, column-major.
void Multiply(const double a[16], const double b[16], double m[16]) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
      m[c * 4 + r] = sum;
    }
}

// The output must be a different array from the input, as each row reads all four input values.
void Transform(const double m[16], const double in[4], double out[4]) {
  for (int r = 0; r < 4; ++r) out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
}

// Gauss-Jordan inverse; false for a singular matrix.
bool Invert(const double m[16], double out[16]) {
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m[c * 4 + r];
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  for (int c = 0; c < 4; ++c) {
    // Taking the largest entry of the column as pivot avoids dividing by zero or by a tiny number
    // when a better row exists.
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    if (std::fabs(a[pivot][c]) < 1e-300) return false;
    std::swap(a[c], a[pivot]);
    // Copied first, because the loop changes a[c][c] to 1 on its way; f below is copied for the
    // same reason.
    const double d = a[c][c];
    for (double& v : a[c]) v /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = a[r][c + 4];
  return true;
}

// Object coordinates to window coordinates, as the fixed pipeline maps them.
bool Project(const double p[3], const double model[16], const double proj[16], const int vp[4], double win[3]) {
  double mvp[16];
  Multiply(proj, model, mvp);
  const double in[4] = {p[0], p[1], p[2], 1.0};
  double c[4];
  Transform(mvp, in, c);
  if (c[3] == 0.0) return false;
  win[0] = vp[0] + vp[2] * (c[0] / c[3] + 1.0) / 2.0;
  win[1] = vp[1] + vp[3] * (c[1] / c[3] + 1.0) / 2.0;
  win[2] = (c[2] / c[3] + 1.0) / 2.0;
  return true;
}

// The reverse of Project: (320, 240, 0.5) in that viewport goes back to normalised (0, 0, 0) and
// then through the inverted matrices. Returns false for a matrix that cannot be inverted or an
// empty viewport, with p unchanged.
bool UnProject(const double win[3], const double model[16], const double proj[16], const int vp[4], double p[3]) {
  double mvp[16], inverse[16];
  Multiply(proj, model, mvp);
  if (!Invert(mvp, inverse) || vp[2] == 0 || vp[3] == 0) return false;
  const double in[4] = {(win[0] - vp[0]) / vp[2] * 2.0 - 1.0, (win[1] - vp[1]) / vp[3] * 2.0 - 1.0, win[2] * 2.0 - 1.0,
                        1.0};
  double o[4];
  Transform(inverse, in, o);
  if (o[3] == 0.0) return false;
  for (int i = 0; i < 3; ++i) p[i] = o[i] / o[3];
  return true;
}

}  // namespace

// Runs in three steps: blur the border, compose border and text, place the result. It draws into
// the frame buffer bound on entry and gives back the matrices and the pushed state at the end.
void CGlow2DWnd::RenderPass() {
  CPrimitive* target = m_pTarget;
  CGLSLProgram* program = nullptr;
  {
    std::lock_guard lock(g_edgeLock);
    // The lock covers only the copy of the pointer, not the drawing.
    program = g_edgeProgram;
  }
  IEdgeBorderWindow* window = EdgeBorderWindowOf(target);
  if (!target || !window || !program || !m_pBlurA || !m_pBlurB || !m_pBlurA->IsValid() || !m_pBlurB->IsValid()) return;
  float left = 0, bottom = 0;
  double w = 0, h = 0;
  if (!AreaOf(&left, &bottom, &w, &h)) return;
  // The textures were made for the recorded size, so a larger rectangle is cut to it.
  w = std::min(w, m_dWidth);
  h = std::min(h, m_dHeight);
  auto* scene = dynamic_cast<CSceneGraph*>(target->GetSceneGraph());
  const bool altBlend = !scene || scene->IsAltBlendMode(false);
  const int outFramebuffer = BoundFramebuffer();
  // This frame's settings, copied at once so a panel edit never lands half-way.
  float edge[4][4], face[3], borderStrength = 0, offsetX = 0, offsetY = 0;
  int32_t blurSteps = 0;
  EditSettings([&] {
    std::copy(&m_clrEdge[0][0], &m_clrEdge[0][0] + 16, &edge[0][0]);
    std::copy(m_clrFace, m_clrFace + 3, face);
    borderStrength = m_fStrength;
    blurSteps = m_nBlurSteps;
    offsetX = m_fOffsetX;
    offsetY = m_fOffsetY;
  });

  GLint viewport[4];
  // Read before the viewport is set to the buffer size; the placement below needs the original
  // one.
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLdouble entryProjection[16], entryModelview[16];
  glGetDoublev(GL_PROJECTION_MATRIX, entryProjection);
  glGetDoublev(GL_MODELVIEW_MATRIX, entryModelview);
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit is one pixel, with the origin at the lower left as in the textures.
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
  const int steps = std::clamp(blurSteps, 0, kMaxBlurSteps);
  program->Use(true);
  if (CGLSLUniform* strength = program->GetUniform("Strength")) strength->SetFloats(&borderStrength, 1);
  // With blending off, a pass replaces colour and alpha with the shader's output instead of mixing
  // them with the cleared buffer.
  glDisable(GL_BLEND);
  for (int i = 0; i < steps; ++i) {
    // Even passes read A and write B, odd ones the reverse, because a buffer cannot be read and
    // written in the same pass. Three steps go A to B, B to A, A to B.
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
    glColor4f(face[0], face[1], face[2], 1.0f);
    Quad(w, h);
    glDisable(GL_TEXTURE_RECTANGLE);
  };
  auto borderLayer = [&] {
    result->BindTexture();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    // Moving the texture coordinates back moves the picture forward: with an offset of 5, the
    // pixel at x = 20 reads texel 15, so the border shifts 5 pixels to the right.
    glTranslatef(-offsetX, -offsetY, 0.0f);
    const double corners[4][2] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
    glBegin(GL_QUADS);
    for (int c = 0; c < 4; ++c) {
      // The four edge colours are taken in the order lower left, upper left, upper right, lower
      // right, and blend across the quad.
      glColor4fv(edge[c]);
      glTexCoord2d(corners[c][0], corners[c][1]);
      glVertex2d(corners[c][0], corners[c][1]);
    }
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    result->DisableTexture();
  };
  // The layer drawn second lies on top: the border in the alternative blend mode, which also
  // applies without a scene graph, otherwise the text.
  if (altBlend) {
    textLayer();
    borderLayer();
  } else {
    borderLayer();
    textLayer();
  }
  composed->Unbind();
  BindFramebuffer(outFramebuffer);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

  // Placement: the window's rectangle un-projected at the depth of (0, 0, -2) under the viewport
  // record's matrices; a window in 3D placement then goes through its own transform.
  const double* recordProjection = m_redirectedOnce ? m_recordProjection : entryProjection;
  const double* recordModelview = m_redirectedOnce ? m_recordModelview : entryModelview;
  const int32_t frame = target->GetCurrentFrame();
  const int32_t field = target->GetCurrentField();
  CNode* node = target->GetNode();
  FrameValuesRef values = node ? node->GetFrameValues(frame, field, false) : FrameValuesRef();
  const bool placed3D = window->Is3DPlacement() && values;
  double rl = left, rlo = bottom, rr = left + w, rup = bottom + h;
  if (placed3D) {
    // A copy, so the node's own values stay as they are. The rectangle is asked for as if the
    // window stood at (0, 0, -2), because its real position comes in with the transform further
    // down.
    FrameValues at = *values;
    at[XPosition] = 0;
    at[YPosition] = 0;
    at[ZPosition] = -2;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(recordProjection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(recordModelview);
    window->GetCanvasRectFor(&at, frame, &rl, &rlo, &rr, &rup);
    // The corners are listed below as lower left, upper left, upper right, lower right, which
    // needs the rectangle in ascending order.
    if (rr < rl) std::swap(rl, rr);
    if (rup < rlo) std::swap(rlo, rup);
  }
  const double origin[3] = {0, 0, -2};
  // Under identity and an orthographic range of -1 to 1, for example, the point at z = -2 projects
  // to a depth of 1.5, so 0.5 is used instead.
  double depth[3] = {0, 0, 0.5};
  // A reference point outside the depth range would place the picture where nothing is drawn.
  if (!Project(origin, recordModelview, recordProjection, viewport, depth) || !(depth[2] > 0.0 && depth[2] < 1.0))
    depth[2] = 0.5;
  const double windowCorners[4][2] = {{rl, rlo}, {rl, rup}, {rr, rup}, {rr, rlo}};
  double corners[4][3];
  bool placed = true;
  for (int c = 0; c < 4; ++c) {
    const double win[3] = {windowCorners[c][0], windowCorners[c][1], depth[2]};
    // UnProject stands first in the condition so that it runs for each corner, even after one has
    // failed.
    placed = UnProject(win, recordModelview, recordProjection, viewport, corners[c]) && placed;
  }
  const double* drawModelview = recordModelview;
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (placed && placed3D) {
    // On the off-screen device the window's transform for the frame is applied first (it saves the
    // element's modelview); on the canvas the modelview of the window's own draw stands.
    if (OffScreenDevice()) {
      glMatrixMode(GL_MODELVIEW);
      glLoadMatrixd(recordModelview);
      window->ApplyFrameTransform(values.get(), frame, field);
    }
    const double z = (*values)[ZPosition];
    // Takes the z of the corners out again: with z = -50 it adds 50, so (x, y, -50) becomes (x, y,
    // 0). The element's modelview, applied after it, then turns and moves the picture in the
    // window's own plane.
    const double back[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -z, 1};
    double m[16];
    Multiply(target->modelview, back, m);
    for (auto& corner : corners) {
      const double in[4] = {corner[0], corner[1], z, 1.0};
      double out[4];
      Transform(m, in, out);
      for (int i = 0; i < 3; ++i) corner[i] = out[3] != 0.0 ? out[i] / out[3] : out[i];
    }
    // The corners have already been through the modelview, so applying another one would transform
    // them twice.
    drawModelview = identity;
  }
  // The matrix in this branch is static because drawModelview still points to it after the block
  // has ended.
  if (!placed) {
    // A record that cannot be inverted: the rectangle in window coordinates.
    static const double flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int c = 0; c < 4; ++c) {
      corners[c][0] = windowCorners[c][0];
      corners[c][1] = windowCorners[c][1];
      corners[c][2] = 0;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1, 1);
    drawModelview = flat;
  } else {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(recordProjection);
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(drawModelview);

  double alpha = 1.0;
  // Transparency is a percentage: 25 gives an alpha of 0.75. The clamp below handles values
  // outside 0 to 100.
  if (values) alpha = 1.0 - values[Transparency] * 0.01;
  glColor4d(1, 1, 1, std::clamp(alpha, 0.0, 1.0));
  composed->BindTexture();
  // Modulate multiplies the composed picture by the colour set above, which is how the
  // transparency reaches both text and border.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // The same corner order as corners[], in texels, so the picture is neither turned nor mirrored.
  const double texCoords[4][2] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
  glBegin(GL_QUADS);
  for (int c = 0; c < 4; ++c) {
    glTexCoord2d(texCoords[c][0], texCoords[c][1]);
    glVertex3dv(corners[c]);
  }
  glEnd();
  composed->DisableTexture();
  glDisable(GL_TEXTURE_2D);
  // The matrices loaded for the placement replaced only the top of each stack, so one pop per
  // stack brings back those from entry.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

// Reading and writing must keep the same order of fields. A record with a higher version than this
// code knows is refused, as its layout cannot be relied on.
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
  // A stored step count sets how many passes run per draw, so it is bounded here as well as in
  // RenderPass.
  m_nBlurSteps = std::clamp(m_nBlurSteps, 0, kMaxBlurSteps);
  // Resize cannot catch a NaN, since std::clamp passes it through unchanged and converting it to
  // an integer is undefined. It becomes 0 here, as does infinity.
  if (!std::isfinite(m_dWidth)) m_dWidth = 0;
  if (!std::isfinite(m_dHeight)) m_dHeight = 0;
  // Initialize must come first, because Resize only sizes buffers that exist. Loading therefore
  // needs a current GL context.
  if (Initialize()) Resize(m_dWidth, m_dHeight);
}

void RegisterEdgeBorderKind() {
  RegisterObjectEffectKind(CGlow2DWnd::kKind, [](CPrimitive* owner) -> CObjectEffect* { return new CGlow2DWnd(owner); });
}

}  // namespace kesto::gl
