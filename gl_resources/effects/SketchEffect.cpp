/*
 * Draws the crease edges of an element's vertex buffer as coloured GL lines, holds the windowless
 * model that edits and keys those lines, and adds a second effect that shades its target over a 3D
 * noise texture. RenderPass turns the key records into the colour and detail fields, refreshes the
 * buffer's edge selection when it has to, and draws from the buffer's edge vertices. The dialog
 * model writes into those same fields and then has SetKeyFrame store them at the current frame.
 * The shadow caster needs a successful Initialize before BeginRender installs anything, and
 * EndRender acts only after an installation.
 */
#include "gl_resources/effects/SketchEffect.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "gl_resources/buffers/VBO.h"
#include "gl_resources/effects/EdgeRays.h"
#include "gl_resources/effects/MetallicPaint.h"
#include "gl_resources/shaders/GLSLProgram.h"
#include "gl_resources/textures/PoolServices.h"
#include "platform/Archive.h"
#include "scene/Node.h"

namespace kesto::gl {

namespace {

std::atomic<int> g_lines{0};

// In selection mode GL records hits instead of drawing pixels, so the render methods leave early
// then.
bool Selecting() {
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  return mode == GL_SELECT;
}

// The tables are built once per buffer. RenderPass calls this again because an element may have
// had no buffer, or a different one, when the effect was constructed or read.
void PrepareEdges(CVBO* vbo) {
  if (vbo && !vbo->HasEdgeGeometry()) {
    vbo->BuildEdgeTable();
    vbo->BuildPlanes();
  }
}

// The product is truncated, not rounded, and then limited: 0.2 gives 51, 0.5 gives 127 (from
// 127.5) and 1.2 gives 255.
BYTE ToByte(float v) { return BYTE(std::clamp(int(v * 255.0f), 0, 255)); }

}  // namespace

int CSketchEffect::DrawnLines() { return g_lines.load(); }

CSketchEffect::CSketchEffect(CPrimitive* owner) {
  m_strName = "Sketch";
  m_nKind = kKind;
  m_nFirstKeyFrame = -1;
  m_pOwner = m_pTarget = owner;
  if (owner) {
    // The owner is drawn unlit while the sketch is on it.
    m_bSavedLighting = owner->lighting;
    owner->lighting = false;
  }
  // A null owner is possible here, so PrepareEdges has to accept a missing buffer.
  PrepareEdges(ElementVertexBuffer(owner));
}

CSketchEffect::~CSketchEffect() {
  if (!m_pOwner) return;
  m_pOwner->lighting = m_bSavedLighting;
  // The frames to delete on the node come from the records, so this loop has to run before
  // SetRecords empties them.
  if (CNode* node = m_pOwner->GetNode())
    for (const auto& [frame, key] : Records()) node->DeleteKey(AoE, frame);
  SetRecords({});
}

// Each channel is evaluated by itself because a record may key only some of them. Where
// EvaluateKeyChannel returns false, the field keeps the value it had.
void CSketchEffect::EvaluateKeyFrames() {
  if (!m_pOwner) return;
  const auto keys = Records();
  if (keys.empty()) return;
  const int32_t c = m_pOwner->GetCurrentFrame();
  const int32_t inFrame = EffectTrackOrigin(m_pOwner);
  double v = 0;
  if (EvaluateKeyChannel(keys, c, inFrame, [](const SketchKey& k) { return double(k.red); }, &v)) m_fRed = float(v);
  if (EvaluateKeyChannel(keys, c, inFrame, [](const SketchKey& k) { return double(k.green); }, &v)) m_fGreen = float(v);
  if (EvaluateKeyChannel(keys, c, inFrame, [](const SketchKey& k) { return double(k.blue); }, &v)) m_fBlue = float(v);
  if (EvaluateKeyChannel(keys, c, inFrame, [](const SketchKey& k) { return double(k.detail); }, &v)) m_fDetail = float(v);
}

void CSketchEffect::SetKeyFrame(int group) {
  CNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  if (!node) return;
  const int32_t c = m_pOwner->GetCurrentFrame();
  SketchKey key;
  {
    std::lock_guard lock(m_recordLock);
    // Keeps the earliest keyed frame, with a negative value meaning none yet: keys set at 40, 10
    // and 25 leave 40, then 10, then still 10.
    if (m_nFirstKeyFrame < 0 || c < m_nFirstKeyFrame) m_nFirstKeyFrame = c;
    auto it = m_records.find(c);
    // Starting from the record already at this frame keeps the other group's keys. With detail 0.5
    // stored at frame 30, keying group 2 there replaces the three colour channels and leaves
    // detail at 0.5; in a new record detail would stay at -999, that is, without a key.
    if (it != m_records.end()) key = it->second;
  }
  if (group != 2) key.detail = m_fDetail;
  if (group != 1) {
    key.red = m_fRed;
    key.green = m_fGreen;
    key.blue = m_fBlue;
  }
  SetKeyAtCurrentFrame(key);
  if (c != 0) node->ClearStatic();
}

void CSketchEffect::RenderPass() {
  CPrimitive* target = m_pTarget;
  CVBO* vbo = ElementVertexBuffer(target);
  if (!target || !vbo || Selecting()) return;
  PrepareEdges(vbo);
  EvaluateKeyFrames();
  // The edge search is repeated only when the detail has moved, when the buffer's selection no
  // longer has the size this effect left behind, or when nothing is selected. The remembered count
  // starts at -1, so the first pass searches as well.
  if (std::fabs(m_fLastDetail - m_fDetail) > 0.0001f || vbo->GetSelectedEdgeCount() != m_nLastEdgeCount ||
      vbo->GetSelectedEdgeCount() == 0)
    vbo->FindEdges(999, 999, 999, m_fDetail, false);
  m_fLastDetail = m_fDetail;
  m_nLastEdgeCount = vbo->GetSelectedEdgeCount();
  const int32_t edges = m_nLastEdgeCount;
  const std::vector<float>& vertices = vbo->EdgeVertices();
  // An edge takes four vertices of four floats, which GL_LINES draws as two lines. Three edges
  // therefore need 48 floats, draw 12 vertices and add 6 to the line counter. A shorter array
  // would make glDrawArrays read past its end.
  if (edges <= 0 || vertices.size() < size_t(edges) * 16) return;
  // Everything the lines change is given back (the original left line width, depth and lighting set).
  glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT);
  // glVertexPointer leaves GL holding a raw pointer into the buffer's vector; popping the client
  // state puts the caller's array pointers back.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glColor4f(m_fRed, m_fGreen, m_fBlue, 1.0f);
  glLineWidth(float(std::clamp(m_nLineWidth, 1, 10)));
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_POLYGON_OFFSET_LINE);
  glPolygonOffset(1.0f, -1.0f);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(4, GL_FLOAT, 0, vertices.data());
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Loading replaces the current matrix instead of multiplying it, so the lines follow the
  // target's stored matrix whatever the caller had set.
  glLoadMatrixd(target->modelview);
  glDrawArrays(GL_LINES, 0, edges * 4);
  glPopMatrix();
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glPopClientAttrib();
  glPopAttrib();
  g_lines.fetch_add(edges * 2);
}

void CSketchEffect::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    // One copy serves both the count and the loop, so the number written matches the records that
    // follow it.
    const auto keys = Records();
    ar << m_fRed << m_fGreen << m_fBlue << m_fDetail << int32_t(keys.size());
    for (const auto& [frame, key] : keys) ar << int32_t(frame) << key.red << key.green << key.blue << key.detail;
    return;
  }
  int32_t count = 0;
  ar >> m_fRed >> m_fGreen >> m_fBlue >> m_fDetail >> count;
  // A record is five four-byte values, 20 bytes, so a count of 100 needs 2000 bytes still in the
  // archive. The 64-bit product cannot wrap, and a bad count is refused before any record is read.
  if (count < 0 || uint64_t(count) * 20 > ar.Remaining()) throw ArchiveException(ArchiveException::badFormat, "sketch key count");
  // Records read are laid over those already held; for a repeated frame the last one read wins.
  auto keys = Records();
  for (int32_t i = 0; i < count; ++i) {
    SketchKey key;
    ar >> key.frame >> key.red >> key.green >> key.blue >> key.detail;
    keys[key.frame] = key;
  }
  SetRecords(std::move(keys));
  PrepareEdges(ElementVertexBuffer(m_pOwner));
}

// ---- the sketch dialog ----

bool CSketchEffectDlg::UpdateControls() {
  m_enabled = false;
  if (!m_effect || !m_effect->m_pOwner) return false;
  CPrimitive* owner = m_effect->m_pOwner;
  // The frame is counted from the track origin: with origin 5 and first key 10, the controls come
  // on at frame 15. Without keys the first frame is -1, so frame 5 already enables them.
  m_enabled = owner->GetCurrentFrame() - EffectTrackOrigin(owner) >= m_effect->m_nFirstKeyFrame;
  m_effect->EvaluateKeyFrames();
  SetDetail(m_effect->m_fDetail);
  SetLineWidth(m_effect->m_nLineWidth);
  m_colour = RGB(ToByte(m_effect->m_fRed), ToByte(m_effect->m_fGreen), ToByte(m_effect->m_fBlue));
  return m_enabled;
}

void CSketchEffectDlg::SetDetail(double value) {
  // std::clamp would let a NaN through, so a value that is not finite leaves the field as it was.
  if (std::isfinite(value)) m_detail = std::clamp(value, 0.0, 1.0);
}

void CSketchEffectDlg::SetLineWidth(int value) { m_lineWidth = std::clamp(value, 1, 10); }

int CSketchEffectDlg::DetectChange() {
  if (!m_effect) return 0;
  // The comparison is with the effect's value at the current frame, so the keys are evaluated
  // first.
  m_effect->EvaluateKeyFrames();
  const bool sameColour = ToByte(m_effect->m_fRed) == GetRValue(m_colour) &&
                          ToByte(m_effect->m_fGreen) == GetGValue(m_colour) &&
                          ToByte(m_effect->m_fBlue) == GetBValue(m_colour);
  if (!sameColour) return 2;
  // Both sides are compared at three decimals: 0.9604 against 0.96 is no change, while 0.961
  // against 0.96 returns 1.
  const double shown = std::round(m_detail * 1000.0) / 1000.0, held = std::round(m_effect->m_fDetail * 1000.0) / 1000.0;
  return std::fabs(shown - held) > 0.0001 ? 1 : 0;
}

bool CSketchEffectDlg::OnMessage(bool focusLossOrPaint) {
  if (focusLossOrPaint || !m_effect) return false;
  // This has to come before the fields are copied: afterwards both sides would agree, and its key
  // evaluation would overwrite the new values. A change of line width alone gives 0 and is applied
  // without a key.
  const int group = DetectChange();
  m_effect->m_fDetail = float(m_detail);
  m_effect->m_nLineWidth = m_lineWidth;
  m_effect->m_fRed = GetRValue(m_colour) / 255.0f;
  m_effect->m_fGreen = GetGValue(m_colour) / 255.0f;
  m_effect->m_fBlue = GetBValue(m_colour) / 255.0f;
  if (group != 0) m_effect->SetKeyFrame(group);
  if (ITexturePoolHost* host = GetTexturePoolHost()) host->InvalidateCanvas();
  return true;
}

// ---- the stencil shadow caster ----

CStencilShadowCaster::CStencilShadowCaster(CPrimitive* owner) {
  m_strName = "Shadow Caster";
  m_nKind = kKind;
  m_pOwner = m_pTarget = owner;
}

CStencilShadowCaster::~CStencilShadowCaster() {
  if (m_noiseTexture && glIsTexture(m_noiseTexture)) glDeleteTextures(1, &m_noiseTexture);
  if (m_program) m_program->Release();
}

bool CStencilShadowCaster::Initialize() {
  if (!m_noiseTexture) {
    glGenTextures(1, &m_noiseTexture);
    glBindTexture(GL_TEXTURE_3D, m_noiseTexture);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    NoiseVolume noise;
    noise.Init(16, 16, 16);
    noise.Upload(64, 64, 64, 1.0f, 1.0f, 0);
    glBindTexture(GL_TEXTURE_3D, 0);
  }
  if (!m_program) {
    auto* program = new CGLSLProgram();
    // A shader that fails to load is released here; one that loads is handed to Attach. The &&
    // chain below creates the second shader only after the first is attached.
    auto attach = [&](CGLSLShader* shader, const char* file) {
      if (!shader->LoadFile(file)) {
        shader->Release();
        return false;
      }
      return program->Attach(shader);
    };
    const bool ok = program->IsValid() && attach(new CGLSLFragmentShader(), "Shaders\\MetalPaint.frag") &&
                    attach(new CGLSLVertexShader(), "Shaders\\MetalPaint.vert") && program->Build();
    if (!ok) {
      program->Release();
      return false;
    }
    // Stored only after a successful build, so BeginRender cannot meet a half-built program. After
    // a failure the noise texture stays, and the next call retries just the program.
    m_program = program;
  }
  return true;
}

void CStencilShadowCaster::BeginRender() {
  if (!m_program || Selecting()) return;
  m_installed = m_program->Use(true);
  auto colour = [&](const char* name, float r, float g, float b) {
    const float v[3] = {r, g, b};
    // A GLSL linker may drop a uniform the shader does not use, so a name that is not found is
    // skipped.
    if (CGLSLUniform* uniform = m_program->GetUniform(name)) uniform->SetFloats(v, 3);
  };
  colour("diffuseColor", 0.2f, 0.2f, 0.5f);
  colour("specularColor", 0.5f, 0.5f, 0.5f);
  colour("ambientColor", 0.2f, 0.2f, 0.2f);
  // The target's own texture layers stay off while it draws with the noise.
  if (m_pTarget) m_pTarget->texturesOn = 0;
  glBindTexture(GL_TEXTURE_3D, m_noiseTexture);
  glEnable(GL_TEXTURE_3D);
}

void CStencilShadowCaster::EndRender() {
  if (!m_installed) return;
  m_installed = false;
  if (m_program) m_program->Use(false);
  if (m_pTarget) m_pTarget->texturesOn = 1;
  glDisable(GL_TEXTURE_3D);
}

void RegisterSketchKinds() {
  RegisterObjectEffectKind(CSketchEffect::kKind, [](CPrimitive* owner) -> CObjectEffect* { return new CSketchEffect(owner); });
  RegisterObjectEffectKind(CStencilShadowCaster::kKind,
                           [](CPrimitive* owner) -> CObjectEffect* { return new CStencilShadowCaster(owner); });
}

}  // namespace kesto::gl
