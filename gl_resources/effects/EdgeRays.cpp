/*
 * Draws light-dependent translucent quads on an element and keeps the keyed colour and opacity
 * they are drawn with. On each draw RenderPass brings a light's position into the element's model
 * space, has the element's vertex buffer select edges for it, evaluates the keys and draws one
 * quad per selected edge. EvaluateKeyFrames writes its results into the same colour and opacity
 * members that SetKeyFrame reads, so a key set on a frame captures what those members hold then.
 * Serialize stores the members and the key records. The vertex buffer is reached through a
 * process-wide lookup; without one nothing is drawn.
 */
#include "gl_resources/effects/EdgeRays.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "gl_resources/buffers/VBO.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "platform/Archive.h"
#include "scene/AnimParam.h"
#include "scene/DrawingServices.h"
#include "scene/Matrix4x4.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto::gl {

namespace {

std::atomic<ElementVertexBufferLookup> g_vboLookup{nullptr};
std::atomic<int> g_quads{0};
constexpr int32_t kPositionalLight = 2;

}  // namespace

void SetElementVertexBufferLookup(ElementVertexBufferLookup lookup) { g_vboLookup.store(lookup); }

// The pointer is loaded once, so the test and the call use the same lookup even if another thread
// installs a different one in between.
CVBO* ElementVertexBuffer(CPrimitive* element) {
  ElementVertexBufferLookup lookup = g_vboLookup.load();
  return lookup && element ? lookup(element) : nullptr;
}

int CEdgeRays::DrawnQuads() { return g_quads.load(); }

CEdgeRays::CEdgeRays(CPrimitive* owner) {
  m_strName = "Edge Rays";
  m_nKind = kKind;
  // -1 means no key yet, and RenderPass draws nothing while it stands.
  m_nFirstKeyFrame = -1;
  m_pOwner = m_pTarget = owner;
}

CEdgeRays::~CEdgeRays() {
  // Each record's twin key goes from the owner node's effect-key track.
  if (m_pOwner && m_pOwner->GetNode())
    for (const auto& [frame, key] : Records()) m_pOwner->GetNode()->DeleteKey(AoE, frame);
  SetRecords({});
}

// Each channel is evaluated on its own. One that yields no value keeps what its member holds, so a
// record may key the opacity and leave the colour alone.
void CEdgeRays::EvaluateKeyFrames() {
  if (!m_pOwner) return;
  const auto keys = Records();
  if (keys.empty()) return;
  const int32_t c = m_pOwner->GetCurrentFrame();
  const int32_t inFrame = EffectTrackOrigin(m_pOwner);
  double v = 0;
  if (EvaluateKeyChannel(keys, c, inFrame, [](const EdgeRaysKey& k) { return double(k.red); }, &v)) m_fRed = float(v);
  if (EvaluateKeyChannel(keys, c, inFrame, [](const EdgeRaysKey& k) { return double(k.green); }, &v)) m_fGreen = float(v);
  if (EvaluateKeyChannel(keys, c, inFrame, [](const EdgeRaysKey& k) { return double(k.blue); }, &v)) m_fBlue = float(v);
  if (EvaluateKeyChannel(keys, c, inFrame, [](const EdgeRaysKey& k) { return double(k.alpha); }, &v)) m_fAlpha = float(v);
}

void CEdgeRays::SetKeyFrame(int group) {
  CNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  if (!node) return;
  const int32_t c = m_pOwner->GetCurrentFrame();
  EdgeRaysKey key;
  {
    std::lock_guard lock(m_recordLock);
    // The first key frame only moves down here: keys set at 30, then 10, then 20 leave it at 10.
    if (m_nFirstKeyFrame < 0 || c < m_nFirstKeyFrame) m_nFirstKeyFrame = c;
    // Starting from the record already on this frame keeps the channels of the group that is not
    // being set. Without such a record they stay at -999: group 2 on a fresh frame stores an
    // opacity and no colour.
    auto it = m_records.find(c);
    if (it != m_records.end()) key = it->second;
  }
  if (group != 2) {
    key.red = m_fRed;
    key.green = m_fGreen;
    key.blue = m_fBlue;
  }
  if (group != 1) key.alpha = m_fAlpha;
  SetKeyAtCurrentFrame(key);
  if (c != 0) node->ClearStatic();
}

void CEdgeRays::RenderPass() {
  CPrimitive* target = m_pTarget;
  CVBO* vbo = ElementVertexBuffer(target);
  if (!target || !vbo) return;
  const int32_t frame = target->GetCurrentFrame();
  // Nothing shows before the first key frame: with a first key at 10, frame 9 draws no rays and
  // frame 10 does.
  if (m_nFirstKeyFrame < 0 || frame < m_nFirstKeyFrame) return;
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  // In selection mode the rays are left out, so they never count as a hit on the element.
  if (mode == GL_SELECT) return;
  // The edge data is built on the first draw that needs it, and FindEdges further down works on
  // it.
  if (!vbo->HasEdgeGeometry()) {
    vbo->BuildEdgeTable();
    vbo->BuildPlanes();
  }
  auto* scene = dynamic_cast<CSceneGraph*>(target->GetSceneGraph());
  CNode* light = scene ? scene->GetNextLightNode(nullptr, kPositionalLight) : nullptr;
  if (!light) return;
  FrameValuesRef lightValues = light->GetFrameValues(frame, target->GetCurrentField(), false);
  if (!lightValues) return;

  // The light in the element's model space: the channel's view with the element's transform for this
  // frame, inverted. The element's saved matrix is the draw's and stays as it was.
  double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (auto* channel = dynamic_cast<IRenderChannel*>(target->GetFrameBuffer())) channel->GetCurrentViewMatrix(view);
  double saved[16];
  std::copy(target->modelview, target->modelview + 16, saved);
  GLdouble modelView[16];
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixd(view);
  // The transform goes onto the channel's view on the GL matrix stack and is read back from there.
  // Without a node or frame values the view alone is used.
  if (CNode* node = target->GetNode()) {
    const int32_t field = target->GetCurrentField();
    FrameValuesRef values = node->GetFrameValues(frame, field, false);
    if (values) target->ApplyTransform(values.get(), frame, field, true, true, true, true);
  }
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  glPopMatrix();
  std::copy(saved, saved + 16, target->modelview);
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = float(modelView[i]);
  const CMatrix4x4 inverse = CMatrix4x4(m).Inverse();
  float p[4];
  inverse.Transform(float(lightValues[XPosition]), float(lightValues[YPosition]), float(lightValues[ZPosition]), 1.0f, p);
  // The point is brought back to w = 1: (2, 4, 6, 2) becomes (1, 2, 3). With w = 0 there is
  // nothing to divide by, so it stays as it is.
  if (p[3] != 0.0f && p[3] != 1.0f)
    for (int i = 0; i < 3; ++i) p[i] /= p[3];
  vbo->FindEdges(p[0], p[1], p[2], 0.0f, true);
  // The keys must be evaluated before the colours are put together below, which read the members
  // this call updates.
  EvaluateKeyFrames();
  const int32_t edges = vbo->GetSelectedEdgeCount();
  const std::vector<float>& vertices = vbo->EdgeVertices();
  // Each edge takes 16 floats, four vertices of x, y, z and w, so two edges need at least 32. A
  // shorter array would let glDrawArrays read past its end.
  if (edges <= 0 || vertices.size() < size_t(edges) * 16) return;
  // "Use Light Color": the rays take the diffuse colour the light shows at this frame.
  float red = m_fRed, green = m_fGreen, blue = m_fBlue;
  if (m_bUseLightColor) {
    // Red is in the lowest byte, then green, then blue. A packed value of 0x0080FF gives red
    // 255/255 = 1, green 128/255, about 0.5, and blue 0; zero or a negative value gives black.
    const double packed = lightValues[RGBADiffuse];
    const uint32_t colour = packed > 0 ? uint32_t(int64_t(packed)) : 0u;
    red = float(colour & 0xFF) / 255.0f;
    green = float((colour >> 8) & 0xFF) / 255.0f;
    blue = float((colour >> 16) & 0xFF) / 255.0f;
  }
  std::vector<float> colours;
  colours.reserve(size_t(edges) * 16);
  for (int32_t e = 0; e < edges; ++e)
    for (int v = 0; v < 4; ++v) {
      // The first two vertices of a quad carry the opacity and the last two carry zero, so the
      // fade runs from the first pair to the second. This relies on the vertex order of
      // EdgeVertices.
      colours.insert(colours.end(), {red, green, blue, v < 2 ? m_fAlpha : 0.0f});
    }

  // The state the rays change is given back afterwards.
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnable(GL_BLEND);
  glDisable(GL_LIGHTING);
  // With depth writes off and the test on, nearer surfaces hide the rays, but the rays do not hide
  // each other or what is drawn later.
  glDepthMask(GL_FALSE);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The quads are drawn with the matrix the element itself was drawn with, not with the one
  // rebuilt above to place the light.
  glLoadMatrixd(target->modelview);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(4, GL_FLOAT, 0, vertices.data());
  glColorPointer(4, GL_FLOAT, 0, colours.data());
  glDrawArrays(GL_QUADS, 0, edges * 4);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
  g_quads.fetch_add(edges);
}

namespace {
// Written before the settings that older files do not have; a key count is never negative.
constexpr int32_t kSettingsMarker = -2;
}  // namespace

// Both branches must keep the same field order. Loading accepts both forms, because a count equal
// to the marker can only mean that the flag and the real count follow.
void CEdgeRays::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    const auto keys = Records();
    ar << m_fRed << m_fGreen << m_fBlue << m_fAlpha;
    // With the light's colour, a negative marker where older files hold the key count, then the flag:
    // rays in their own colour keep the older form, which older readers know.
    if (m_bUseLightColor) ar << kSettingsMarker << int32_t(1);
    ar << int32_t(keys.size());
    for (const auto& [frame, key] : keys) ar << int32_t(frame) << key.red << key.green << key.blue << key.alpha;
    return;
  }
  int32_t count = 0;
  ar >> m_fRed >> m_fGreen >> m_fBlue >> m_fAlpha >> count;
  m_bUseLightColor = false;
  if (count == kSettingsMarker) {
    int32_t useLight = 0;
    ar >> useLight >> count;
    m_bUseLightColor = useLight != 0;
  }
  // A record is five 4-byte values, 20 bytes, so a count of 3 needs 60 bytes left in the archive.
  // The check comes before the loop, so a damaged count fails at once instead of running through
  // the file.
  if (count < 0 || uint64_t(count) * 20 > ar.Remaining()) throw ArchiveException(ArchiveException::badFormat, "edge rays key count");
  auto keys = Records();
  for (int32_t i = 0; i < count; ++i) {
    EdgeRaysKey key;
    ar >> key.frame >> key.red >> key.green >> key.blue >> key.alpha;
    // When two stored keys name the same frame, the later one wins.
    keys[key.frame] = key;
  }
  SetRecords(std::move(keys));
  // If the element has no vertex buffer at this point, RenderPass builds the edge data on a later
  // draw.
  if (CVBO* vbo = ElementVertexBuffer(m_pOwner); vbo && !vbo->HasEdgeGeometry()) {
    vbo->BuildEdgeTable();
    vbo->BuildPlanes();
  }
}

void RegisterEdgeRaysKind() {
  RegisterObjectEffectKind(CEdgeRays::kKind, [](CPrimitive* owner) -> CObjectEffect* { return new CEdgeRays(owner); });
}

}  // namespace kesto::gl
