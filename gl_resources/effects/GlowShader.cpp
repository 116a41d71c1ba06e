/*
 * Draws a coloured glow around a scene element. BeginRender notes the modelview matrix, the
 * element draws itself, and EndRender decides whether RenderPass runs; that redraws the element
 * into a small buffer, blurs it back and forth between two buffers and adds the result onto the
 * picture. Buffers and programs are shared by all glows and built by Initialize under g_glowLock;
 * RenderPass draws nothing until they all exist. SetKeyFrame stores settings as keys, and
 * EvaluateKeyFrames writes the values for the current frame back into the members.
 */
#include "gl_resources/effects/GlowShader.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "gl_resources/contexts/GLExtensions.h"
#include "gl_resources/shaders/FrameBufferObject.h"
#include "gl_resources/shaders/GLSLProgram.h"
#include "platform/Archive.h"
#include "scene/DrawingServices.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/SceneObjectFactory.h"
#include "scene/SceneServices.h"

namespace kesto::gl {

namespace {

// The resources every glow shares: the two 256 x 256 buffers and the three programs.
struct GlowResources {
  CFrameBufferObject* bufferA = nullptr;
  CFrameBufferObject* bufferB = nullptr;
  CGLSLProgram* specular = nullptr;
  CGLSLProgram* blur = nullptr;
  CGLSLProgram* composite = nullptr;
};

GlowResources g_glow;
// Guards the pointers in g_glow while they are built, released or copied out. RenderPass holds it
// just long enough to copy them, not while it draws.
std::mutex g_glowLock;

void ReleaseGlowResources() {
  std::lock_guard lock(g_glowLock);
  delete g_glow.bufferA;
  delete g_glow.bufferB;
  for (CGLSLProgram* program : {g_glow.specular, g_glow.blur, g_glow.composite})
    if (program) program->Release();
  // Nulls every pointer, so a later Initialize builds the set again instead of using deleted
  // objects.
  g_glow = {};
}

SharedEffectResources g_glowShared(&ReleaseGlowResources);

bool AttachFile(CGLSLProgram* program, CGLSLShader* shader, const char* file) {
  if (!shader->LoadFile(file)) {
    // The program has not taken the shader yet at this point, so it must be released here or it
    // would leak.
    shader->Release();
    return false;
  }
  return program->Attach(shader);  // the program owns the shader from here
}

// A program of one fragment shader file and, optionally, a vertex shader file; null on any failure.
CGLSLProgram* BuildProgram(const char* name, const char* fragmentFile, const char* vertexFile) {
  auto* program = new CGLSLProgram();
  program->SetName(name);
  // The && chain stops at the first failure, so no shader is created for an invalid program.
  // Whatever step fails, the single Release below drops the program.
  bool ok = program->IsValid() && AttachFile(program, new CGLSLFragmentShader(), fragmentFile);
  if (ok && vertexFile) ok = AttachFile(program, new CGLSLVertexShader(), vertexFile);
  ok = ok && program->Build();
  if (!ok) {
    program->Release();
    return nullptr;
  }
  return program;
}

void SetInt(CGLSLProgram* program, const char* name, int value) {
  // A uniform the program does not have is passed over; GLSL compilers may remove ones that are
  // not used. Callers switch the program on first, since classic GL sets uniforms on the program
  // in use.
  if (CGLSLUniform* uniform = program->GetUniform(name)) uniform->SetInts(&value, 1);
}

void SetFloat(CGLSLProgram* program, const char* name, float value) {
  if (CGLSLUniform* uniform = program->GetUniform(name)) uniform->SetFloats(&value, 1);
}

void UseProgramHandle(GLint handle) {
  if (auto use = GLExtensions().Get<PFNGLUSEPROGRAMOBJECTARBPROC>("glUseProgramObjectARB")) use(GLhandleARB(handle));
}

void ActiveUnit0() {
  if (auto active = GLExtensions().Get<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB")) active(GL_TEXTURE0);
}

void BindFramebuffer(GLint framebuffer) {
  if (auto bind = GLExtensions().Get<PFNGLBINDFRAMEBUFFEREXTPROC>("glBindFramebufferEXT")) bind(GL_FRAMEBUFFER_EXT, GLuint(framebuffer));
}

// Each blur pass lays the blurred picture over the glow colour the buffer was cleared to, keeping its
// alpha as it is: the scene's own blend function would square the alpha on every pass and fade the
// glow out long before the last one.
void BlendOverGlowColour() {
  // For a source alpha of 0.5 over the cleared alpha of 0, the GL_ONE factor keeps 0.5, where
  // GL_SRC_ALPHA would store 0.25. Without the separate function the fallback copies the source
  // outright, which also keeps its alpha.
  if (auto blend = GLExtensions().Get<PFNGLBLENDFUNCSEPARATEPROC>("glBlendFuncSeparateEXT"))
    blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  else glBlendFunc(GL_ONE, GL_ZERO);
}

void BlendAddWeighted() {
  // Adds the glow to what is there, scaled by its alpha: 0.6 at alpha 0.5 over 0.2 gives 0.5. The
  // picture is brightened and not replaced.
  if (auto blend = GLExtensions().Get<PFNGLBLENDFUNCSEPARATEPROC>("glBlendFuncSeparateEXT")) blend(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE);
  else glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

CFrameBufferObject* MakeGlowBuffer() {
  auto* buffer = new CFrameBufferObject();
  // The depth part is needed because the source pass draws the target's own geometry here, and its
  // nearer faces must hide the farther ones.
  if (buffer->Create(CGLGlowShader::kBufferSide, CGLGlowShader::kBufferSide, kFboDepth24 | kFboColorTexture, true))
    return buffer;
  delete buffer;
  return nullptr;
}

}  // namespace

std::atomic<int> CGLGlowShader::s_blurPasses{0};
std::atomic<int> CGLGlowShader::s_composites{0};

CGLGlowShader::CGLGlowShader(CPrimitive* owner) : m_use(g_glowShared) {
  m_strName = "Glow";
  m_nKind = kKind;
  m_pOwner = m_pTarget = owner;
  // Starts at the frame the effect was created on; SetKeyFrame can later move it to an earlier
  // one, and RenderPass draws nothing before it.
  m_nFirstKeyFrame = owner ? owner->GetCurrentFrame() : 0;
}

CGLGlowShader::~CGLGlowShader() {
  // Each record's twin key goes from the owner node's effect-key track.
  if (m_pOwner && m_pOwner->GetNode())
    for (const auto& [frame, key] : Records()) m_pOwner->GetNode()->DeleteKey(AoE, frame);
  SetRecords({});
}

namespace {

// The near-plane distance of the scene's camera element, 0.01 without one.
double CameraNearDistance(const CPrimitive* target) {
  auto* scene = target ? dynamic_cast<CSceneGraph*>(target->GetSceneGraph()) : nullptr;
  auto* camera = scene ? dynamic_cast<ICameraElement*>(scene->GetCameraElement()) : nullptr;
  return camera ? double(camera->GetNearPlane()) : 0.01;
}

// A 3D template's characters: the elements of its child nodes.
std::vector<CPrimitive*> TemplateCharacters(const CPrimitive* element) {
  std::vector<CPrimitive*> characters;
  CNode* node = element ? element->GetNode() : nullptr;
  if (!node) return characters;
  for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child))
    if (CPrimitive* character = child->GetPrimitive()) characters.push_back(character);
  return characters;
}

// A rectangle in window coordinates, empty until a point widens it.
struct ScreenRect {
  // The bounds start inside out, so the first point replaces all four: a point at x = 40 makes
  // both minX and maxX 40.
  double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
};

// Widens the rectangle by the element's bounding box projected to the window, through the modelview
// matrix its last draw saved; false when a corner of the box is not in front of the near distance.
bool AddScreenBox(const CPrimitive& element, const GLdouble projection[16], const GLint viewport[4], double nearDistance,
                  ScreenRect& rect) {
  const float* b = element.localBounds;
  const double* m = element.modelview;
  bool inFront = true;
  for (int i = 0; i < 8; ++i) {
    // The three bits of i pick one end of each axis. For i = 5 (binary 101) the corner is b[1],
    // b[2], b[5], so eight rounds visit all eight corners.
    const double p[4] = {b[(i & 1) ? 1 : 0], b[(i & 2) ? 3 : 2], b[(i & 4) ? 5 : 4], 1.0};
    double e[4];
    // The matrices are column-major, as OpenGL returns them, so row r is read at r, 4 + r, 8 + r
    // and 12 + r.
    for (int r = 0; r < 4; ++r) e[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
    // Written as a negated "less than" so that a NaN also counts as not in front. The rectangle is
    // still widened, so callers must check the result before using it.
    if (!(e[2] < nearDistance)) inFront = false;
    double clip[4];
    for (int r = 0; r < 4; ++r)
      clip[r] = projection[r] * e[0] + projection[4 + r] * e[1] + projection[8 + r] * e[2] + projection[12 + r];
    const double cw = clip[3] != 0.0 ? clip[3] : 1.0;
    // Maps -1..1 to window pixels: with a viewport starting at 0 and 800 wide, 0.5 becomes 800 *
    // 1.5 / 2 = 600.
    const double wx = viewport[0] + viewport[2] * (clip[0] / cw + 1.0) / 2.0;
    const double wy = viewport[1] + viewport[3] * (clip[1] / cw + 1.0) / 2.0;
    rect.minX = std::min(rect.minX, wx);
    rect.maxX = std::max(rect.maxX, wx);
    rect.minY = std::min(rect.minY, wy);
    rect.maxY = std::max(rect.maxY, wy);
  }
  return inFront;
}

ITemplateDraw* AsTemplate(CPrimitive* element) {
  return element && element->GetTypeId() == Type3DTemplate ? dynamic_cast<ITemplateDraw*>(element) : nullptr;
}

}  // namespace

void CGLGlowShader::ShareGleamWithTemplate() {
  if (ITemplateDraw* templ = AsTemplate(m_pTarget)) templ->SetGleam(m_bGleam != 0);
}

int CGLGlowShader::SharedUsers() { return g_glowShared.Users(); }

bool CGLGlowShader::Initialize() {
  {
    std::lock_guard lock(g_glowLock);
    // Each resource is built only while its pointer is null, so a call after a partial failure
    // carries on with what is still lacking, and later glows reuse the set.
    if (!g_glow.bufferA && !(g_glow.bufferA = MakeGlowBuffer())) return false;
    if (!g_glow.bufferB && !(g_glow.bufferB = MakeGlowBuffer())) return false;
    if (!g_glow.specular &&
        !(g_glow.specular = BuildProgram("Glow Specular", "Shaders\\SpecularFilter.frag", "Shaders\\FFVertex.vert")))
      return false;
    if (!g_glow.blur) {
      if (!(g_glow.blur = BuildProgram("Glow Blur", "Shaders\\Blur.frag", nullptr))) return false;
      g_glow.blur->Use(true);
      // Set once here because a program keeps its uniform values. Unit 0 matches ActiveUnit0,
      // which RenderPass calls before binding the picture.
      SetInt(g_glow.blur, "sourceTex", 0);
      g_glow.blur->Use(false);
    }
    if (!g_glow.composite) {
      if (!(g_glow.composite = BuildProgram("Glow Composite", "Shaders\\GlowFragMult.frag", nullptr))) return false;
      g_glow.composite->Use(true);
      SetInt(g_glow.composite, "sourceTex", 0);
      g_glow.composite->Use(false);
    }
  }
  // Reached only when the whole set exists, so a failed Initialize is not counted as a user.
  m_use.Count();
  return true;
}

void CGLGlowShader::BeginRender() {
  m_drawnTarget = m_pTarget;
  // Taken before the target applies its own transform. RenderPass loads it again before redrawing,
  // since otherwise that transform would be applied twice.
  glGetDoublev(GL_MODELVIEW_MATRIX, m_drawStart);
}

void CGLGlowShader::EndRender() {
  CPrimitive* target = m_pTarget;
  if (!target) return;
  // A template's glow is drawn once, for the template itself, not for each of its characters.
  if (target != m_pOwner && m_pOwner && m_pOwner->GetTypeId() == Type3DTemplate) return;
  const CNode* node = target->GetNode();
  // The glow is drawn for an element without a node, for one whose node has no children, and for a
  // template even though it has children. Other parents get none of their own.
  if ((node && node->GetChildCount() == 0) || !node || target->GetTypeId() == Type3DTemplate) RenderPass();
}

void CGLGlowShader::EvaluateKeyFrames() {
  if (!m_pOwner) return;
  // Works on a copy of the keys. The results go into the live members, so the callers wrap this in
  // EditSettings; a channel that gives no value leaves its member unchanged.
  const std::map<int32_t, GlowKey> keys = Records();
  if (keys.empty()) return;
  const int32_t c = m_pOwner->GetCurrentFrame();
  const int32_t inFrame = EffectTrackOrigin(m_pOwner);
  double v = 0;
  if (EvaluateKeyChannel(keys, c, inFrame, [](const GlowKey& k) { return double(k.red); }, &v)) m_fRed = float(v);
  if (EvaluateKeyChannel(keys, c, inFrame, [](const GlowKey& k) { return double(k.green); }, &v)) m_fGreen = float(v);
  if (EvaluateKeyChannel(keys, c, inFrame, [](const GlowKey& k) { return double(k.blue); }, &v)) m_fBlue = float(v);
  if (EvaluateKeyChannel(keys, c, inFrame, [](const GlowKey& k) { return k.specBias; }, &v)) m_dSpecBias = v;
  if (EvaluateKeyChannel(keys, c, inFrame, [](const GlowKey& k) { return double(k.strength); }, &v)) m_fStrength = float(v);
}

void CGLGlowShader::SetKeyFrame(int group) {
  CNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  if (!node) return;
  const int32_t c = m_pOwner->GetCurrentFrame();
  GlowKey key;
  {
    std::lock_guard lock(m_recordLock);
    // A negative value means no first key yet. With a first key at 40, keying at frame 25 moves it
    // to 25, while keying at 60 leaves it.
    m_nFirstKeyFrame = m_nFirstKeyFrame < 0 ? c : std::min(m_nFirstKeyFrame, c);
    auto it = m_records.find(c);
    // Starts from the key already at this frame, so setting one group keeps the other groups'
    // stored values.
    if (it != m_records.end()) key = it->second;
  }
  EditSettings([&] {
    // Group 1 is the colour, 2 the specular bias and 3 the strength. Any other number, such as 0,
    // passes all three tests and stores everything.
    if (group == 1 || (group != 2 && group != 3)) {
      key.red = m_fRed;
      key.green = m_fGreen;
      key.blue = m_fBlue;
    }
    if (group == 2 || (group != 1 && group != 3)) key.specBias = m_dSpecBias;
    if (group == 3 || (group != 1 && group != 2)) key.strength = m_fStrength;
  });
  SetKeyAtCurrentFrame(key);
  if (c != 0) node->ClearStatic();
}

void CGLGlowShader::RenderPass() {
  CPrimitive* target = m_pTarget;
  // m_bRendering is set while the target redraws itself below; it stops that redraw from starting
  // another glow pass inside this one.
  if (m_bRendering || !target) return;
  GlowResources res;
  {
    std::lock_guard lock(g_glowLock);
    res = g_glow;
  }
  if (!res.specular || !res.blur || !res.composite || !res.bufferA || !res.bufferB) return;
  const int32_t frame = target->GetCurrentFrame();
  if (m_nFirstKeyFrame == -1 || m_nFirstKeyFrame > frame) return;
  GLint renderMode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &renderMode);
  // In selection mode OpenGL records hits and produces no pixels, so a glow would be wasted work.
  if (renderMode == GL_SELECT) return;
  {
    std::lock_guard lock(m_recordLock);
    // Settings alone do not make a glow: at least one key must exist.
    if (m_records.empty()) return;
  }

  // These groups bring back blending, enables, depth state and clear colour at glPopAttrib. The
  // viewport, matrices, frame buffer and program are not among them, so they are read and put back
  // by hand.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_MULTISAMPLE);
  GLint savedFramebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &savedFramebuffer);
  GLint savedProgram = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &savedProgram);
  UseProgramHandle(0);
  // This frame's settings, evaluated and copied at once so a panel edit never lands half-way.
  struct {
    float red, green, blue, strength;
    double specBias;
    int32_t softness;
    bool gleam, specularPass;
  } now{};
  EditSettings([&] {
    EvaluateKeyFrames();
    now = {m_fRed, m_fGreen, m_fBlue, m_fStrength, m_dSpecBias, m_nSoftness, m_bGleam != 0, m_bSpecularPass != 0};
  });
  GLdouble projection[16], modelview[16];
  GLint viewport[4];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLfloat savedClear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, savedClear);

  // The target's rectangle on screen, from its bounding box through its saved modelview matrix.
  const double nearDistance = CameraNearDistance(target);
  ScreenRect rect;
  bool allInFront = AddScreenBox(*target, projection, viewport, nearDistance, rect);

  if (now.gleam) {
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
  }
  if (now.specularPass) {
    res.specular->Use(true);
    SetFloat(res.specular, "spec_bias", float(now.specBias));
    SetFloat(res.specular, "glowR", now.red);
    SetFloat(res.specular, "glowG", now.green);
    SetFloat(res.specular, "glowB", now.blue);
  }

  // Source pass: the target draws itself, and nothing else, into buffer A, from the matrix its own
  // draw started from.
  if (m_drawnTarget == target) {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(m_drawStart);
  }
  target->drawOnly = true;
  res.bufferA->Bind();
  m_bRendering = 1;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The whole view is squeezed into the square buffer, because the projection stays as it was. In
  // a view 1024 wide, x = 512 lands in the middle column, which is why texture coordinates below
  // are fractions of the view.
  glViewport(0, 0, kBufferSide, kBufferSide);
  if (target->GetTypeId() == TypeWindow2D) glDisable(GL_LIGHTING);
  // A template draws all its characters itself during the source pass.
  ITemplateDraw* templ = AsTemplate(target);
  const std::vector<CPrimitive*> characters = templ ? TemplateCharacters(target) : std::vector<CPrimitive*>{};
  if (templ) {
    templ->SetCharactersDrawnByScene(false);
    for (CPrimitive* character : characters) character->drawOnly = true;
  }
  {
    CNode* node = target->GetNode();
    FrameValuesRef values;
    int32_t field = 0;
    if (node) {
      field = target->GetCurrentField();
      values = node->GetFrameValues(frame, field, false);
    }
    // The frame values were fetched with the element's own field; a frame buffer channel replaces
    // just the field handed to RenderAt.
    if (INodeChannel* channel = target->GetFrameBuffer()) field = channel->GetFieldMode();
    target->RenderAt(values ? values.get() : nullptr, frame, field);
  }
  if (templ) {
    templ->SetCharactersDrawnByScene(true);
    for (CPrimitive* character : characters) character->drawOnly = false;
  }
  target->drawOnly = false;
  // A template's own box is only its caret and justification frame: its characters, just drawn in
  // their places, give the rectangle the glow covers.
  if (templ && !characters.empty()) {
    ScreenRect around;
    // The template's own result is dropped, so the flag starts over. AddScreenBox stands left of
    // the && so that it runs for every character; the other way round, one failure would leave
    // later boxes out of the rectangle.
    allInFront = true;
    for (CPrimitive* character : characters)
      allInFront = AddScreenBox(*character, projection, viewport, nearDistance, around) && allInFront;
    rect = around;
  }
  res.specular->Use(false);
  m_bRendering = 0;
  res.bufferA->Unbind();

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double w = viewport[2], h = viewport[3];
  // One unit is one pixel of the view, so the projected rectangle can be used directly as quad
  // corners, even while the viewport is the small buffer's.
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  BlendOverGlowColour();
  // Each blur pass clears to the glow colour with alpha 0, so soft edges fade into that colour,
  // and areas without the target add nothing in the composite.
  glClearColor(now.red, now.green, now.blue, 0.0f);

  // Blur passes over the target's rectangle widened by the margin; the whole view when part of the
  // target is not in front of the camera.
  const double minX = allInFront ? rect.minX : viewport[0], minY = allInFront ? rect.minY : viewport[1];
  const double maxX = allInFront ? rect.maxX : viewport[2], maxY = allInFront ? rect.maxY : viewport[3];
  const int softness = std::clamp(now.softness, 0, kMaxSoftness);
  // The blur spreads past the target, so the quad grows with it: a softness of 5 gives 20 pixels
  // on each side and 10 passes.
  const double margin = 4.0 * softness;
  const double x0 = minX - margin, x1 = maxX + margin, y0 = minY - margin, y1 = maxY + margin;
  CFrameBufferObject* last = res.bufferA;
  if (softness > 0) {
    res.blur->Use(true);
    ActiveUnit0();
    for (int i = 0; i < 2 * softness; ++i) {
      // The buffers swap roles because OpenGL does not define reading a texture while drawing into
      // it. The pass count is even, so the last pass writes into buffer A: softness 1 runs A to B,
      // then B to A.
      CFrameBufferObject* into = (i % 2 == 0) ? res.bufferB : res.bufferA;
      CFrameBufferObject* from = (i % 2 == 0) ? res.bufferA : res.bufferB;
      into->Bind();
      from->BindTexture();
      glClear(GL_COLOR_BUFFER_BIT);
      glColor4f(1, 1, 1, 1);
      glBegin(GL_QUADS);
      // Reads the same place the vertex writes to, so the picture stays put: x0 = 200 in a view
      // 800 wide is 0.25.
      glTexCoord2d(x0 / w, y0 / h);
      glVertex3d(x0, y0, 0);
      glTexCoord2d(x0 / w, y1 / h);
      glVertex3d(x0, y1, 0);
      glTexCoord2d(x1 / w, y1 / h);
      glVertex3d(x1, y1, 0);
      glTexCoord2d(x1 / w, y0 / h);
      glVertex3d(x1, y0, 0);
      glEnd();
      from->DisableTexture();
      into->Unbind();
      last = into;
      s_blurPasses.fetch_add(1);
    }
    res.blur->Use(false);
  }

  // Drawing goes back to the frame buffer that was bound on entry.
  if (savedFramebuffer != 0) BindFramebuffer(savedFramebuffer);
  // Must be back before the composite, whose quad is measured in view pixels and would otherwise
  // fill only a buffer-sized corner.
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

  // Composite: the blurred picture over the whole view, weighted by its alpha.
  ActiveUnit0();
  last->BindTexture();
  // Without clamping, filtering at the border could mix in pixels from the opposite side of the
  // view.
  glTexParameteri(last->GetTextureTarget(), GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(last->GetTextureTarget(), GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glEnable(GL_BLEND);
  BlendAddWeighted();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  res.composite->Use(true);
  SetFloat(res.composite, "Strength", now.strength);
  glBegin(GL_QUADS);
  glTexCoord2d(0, 0);
  glVertex2d(0, 0);
  glTexCoord2d(0, 1);
  glVertex2d(0, h);
  glTexCoord2d(1, 1);
  glVertex2d(w, h);
  glTexCoord2d(1, 0);
  glVertex2d(w, 0);
  glEnd();
  res.composite->Use(false);
  last->DisableTexture();
  s_composites.fetch_add(1);

  glClearColor(savedClear[0], savedClear[1], savedClear[2], savedClear[3]);
  glMatrixMode(GL_PROJECTION);
  // The matrices were overwritten in place and not pushed, so they are loaded from the copies
  // taken on entry. The matrix mode is left on modelview.
  glLoadMatrixd(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(modelview);
  glPopAttrib();
  UseProgramHandle(savedProgram);
}

void CGLGlowShader::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    const auto keys = Records();
    // The order of fields here must match the reading below; a new field needs a higher version
    // and a check when reading.
    ar << int32_t(kRecordVersion) << m_nSoftness << m_fRed << m_fGreen << m_fBlue << int32_t(m_bGleam ? 1 : 0)
       << m_dSpecBias << m_nStrength << m_fStrength << int32_t(keys.size());
    for (const auto& [frame, key] : keys)
      ar << int32_t(frame) << key.red << key.green << key.blue << key.specBias << key.strength;
    ar << int32_t(m_bSpecularPass ? 1 : 0) << m_nFirstKeyFrame;
    ShareGleamWithTemplate();
    return;
  }
  int32_t version = 0, gleam = 0, count = 0, specular = 0;
  ar >> version;
  if (version > kRecordVersion) throw ArchiveException(ArchiveException::badSchema, "glow record version");
  ar >> m_nSoftness >> m_fRed >> m_fGreen >> m_fBlue >> gleam >> m_dSpecBias >> m_nStrength;
  m_nSoftness = std::clamp(m_nSoftness, 0, kMaxSoftness);
  m_bGleam = gleam == 1;
  if (version >= 2) ar >> m_fStrength;
  ar >> count;
  const uint64_t keyBytes = version >= 2 ? 28 : 24;
  // Checked before the loop, so a damaged count cannot start a long run of reads. A key takes 4 +
  // 12 + 8 = 24 bytes, or 28 with strength, and the product is 64-bit so that it cannot overflow.
  if (count < 0 || uint64_t(count) * keyBytes > ar.Remaining())
    throw ArchiveException(ArchiveException::badFormat, "glow key count");
  std::map<int32_t, GlowKey> keys;
  for (int32_t i = 0; i < count; ++i) {
    GlowKey key;
    ar >> key.frame >> key.red >> key.green >> key.blue >> key.specBias;
    // Version 1 keys carry no strength: it stays unset, so the effect keeps its own.
    if (version >= 2) ar >> key.strength;
    // If a record holds two keys for one frame, the later one replaces the earlier.
    keys[key.frame] = key;
  }
  SetRecords(std::move(keys));
  ar >> specular >> m_nFirstKeyFrame;
  m_bSpecularPass = specular == 1;
  Initialize();
  ShareGleamWithTemplate();
}

void RegisterGlowKind() {
  // The factory only constructs the effect; the shared buffers and programs come with Initialize,
  // which Serialize calls after loading.
  RegisterObjectEffectKind(CGLGlowShader::kKind, [](CPrimitive* owner) -> CObjectEffect* { return new CGLGlowShader(owner); });
}

}  // namespace kesto::gl
