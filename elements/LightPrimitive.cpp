/*
 * Turns light elements into fixed-function OpenGL light state and draws small markers showing
 * where the lights stand. For a numbered light, SetFrameValues switches the GL light on, sets its
 * colour and then its position or direction under the current modelview matrix; EndDraw switches
 * it off again. The global light uses no numbered light but sets the ambient colour of the light
 * model. Marker drawing is separate and passes through one shared test. A program-wide mark,
 * together with the current scene, keeps a second global light from becoming valid.
 */
#include "elements/LightPrimitive.h"

#include <atomic>
#include <cmath>
#include <numbers>

#include "elements/ImageElementHost.h"
#include "platform/Archive.h"
#include "render_device/GL.h"
#include "scene/DeviceShapes.h"
#include "scene/DrawingServices.h"
#include "scene/Node.h"
#include "scene/ObjectEffect.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {
constexpr int32_t kLightRecordVersion = 1;
constexpr uint32_t kGlobalColour = 0x808080;
constexpr uint32_t kNumberedColour = 0xFFFFFF;

// Shared by all scenes and set while a valid global light exists, unless it is cleared explicitly.
// It is atomic, so it can be read and changed from different threads.
std::atomic<bool> g_globalLightMark{false};

int32_t ReadLightInt(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

// A packed Windows colour (red in the low byte) as four floats of 0-1.
void UnpackLightColour(uint32_t colour, float alpha, GLfloat out[4]) {
  // The grey 0x808080 gives 128 / 255, about 0.502, in each channel. Alpha is not part of the
  // packed value and comes from the caller.
  out[0] = float(colour & 0xFF) / 255.0f;
  out[1] = float((colour >> 8) & 0xFF) / 255.0f;
  out[2] = float((colour >> 16) & 0xFF) / 255.0f;
  out[3] = alpha;
}

// Frame values are doubles, so a colour arrives as a number. Zero, negative values and NaN give
// black, and a fraction is cut off.
uint32_t PackedLightColour(double value) { return value > 0 ? uint32_t(int64_t(value)) : 0u; }

// The current channel's scene already holds its property element (the global light).
bool CurrentSceneHasGlobalLight() {
  // A missing channel, or a current scene that is not a CSceneGraph, counts as having no global
  // light.
  INodeChannel* channel = SceneDrawSettings::CurrentChannel();
  auto* scene = channel ? dynamic_cast<CSceneGraph*>(channel->GetCurrentScene()) : nullptr;
  return scene && scene->GetGlobalLightElement();
}
}  // namespace

bool CLightPrimitive::GlobalLightMark() { return g_globalLightMark.load(); }
void CLightPrimitive::ClearGlobalLightMark() { g_globalLightMark.store(false); }

CLightPrimitive::CLightPrimitive(int32_t type, int32_t lightKind, int32_t number, CNode* owner)
    : m_lightKind(lightKind), m_number(number) {
  typeId = type;
  SetDefaults(type);
  node = owner;
}

// Converts a light to another kind by moving the node over: the old light's node is cleared so
// that only the new one refers to it. Number, colours and switches are copied, while the type and
// kind come from the caller.
CLightPrimitive::CLightPrimitive(int32_t type, int32_t lightKind, CLightPrimitive& other)
    : m_lightKind(lightKind), m_number(other.m_number) {
  typeId = type;
  kind = KindLight;
  m_byte0 = other.m_byte0;
  m_enabled = other.m_enabled;
  active = other.active;
  m_linked = other.m_linked;
  m_iconVisible = other.m_iconVisible;
  for (int i = 0; i < 3; ++i) m_colours[i] = other.m_colours[i];
  m_valid = 1;
  node = other.node;
  other.node = nullptr;
}

void CLightPrimitive::SetDefaults(int32_t type) {
  kind = KindLight;
  m_enabled = 1;
  active = true;
  m_linked = 1;
  m_byte0 = 0;
  const uint32_t colour = type == TypeGlobalLight ? kGlobalColour : kNumberedColour;
  m_colours[0] = colour;
  if (m_linked) m_colours[2] = colour;
  m_valid = 1;
}

// While linked, components 0 and 2 mirror each other and component 1 stays independent. An index
// outside 0 to 2 is ignored.
void CLightPrimitive::SetColor(uint32_t colour, int32_t component) {
  if (component < 0 || component > 2) return;
  m_colours[component] = colour;
  if (!m_linked) return;
  if (component == 0) m_colours[2] = colour;
  if (component == 2) m_colours[0] = colour;
}

// Without existing keys it sets the colour plus the position and rotation keys that fit the
// light's kind. A spot light gets its Shine and Focus keys in either case. A negative frame stands
// for the node's in-frame.
bool CLightPrimitive::SetDefaultLightKeys(bool keysSet, int32_t frame) {
  if (!node) return false;
  if (!keysSet) {
    // The colour key goes to the in-frame whatever frame was passed; the other keys follow the
    // argument.
    node->SetKey(RGBADiffuse, node->GetInFrame(), double(m_colours[0]), ModeDefault, true);
    switch (m_lightKind) {
      case Directional: SetDefaultRotationKeys(frame); break;
      case Positional: SetDefaultPositionKeys(frame); break;
      case Spot:
        SetDefaultPositionKeys(frame);
        SetDefaultRotationKeys(frame);
        break;
      default: break;
    }
  }
  if (m_lightKind == Spot) {
    const int32_t at = frame < 0 ? node->GetInFrame() : frame;
    node->SetKey(Shine, at, 0.0, ModeDefault, true);
    node->SetKey(Focus, at, 45.0, ModeDefault, true);
  }
  return true;
}

bool CLightPrimitive::SetDefaultPositionKeys(int32_t frame) {
  if (!node) return false;
  const int32_t at = frame < 0 ? node->GetInFrame() : frame;
  node->SetKey(XPosition, at, 0.0, ModeDefault, true);
  node->SetKey(YPosition, at, 0.0, ModeDefault, true);
  node->SetKey(ZPosition, at, 1.14, ModeDefault, true);
  return true;
}

bool CLightPrimitive::SetDefaultRotationKeys(int32_t frame) {
  if (!node) return false;
  const int32_t at = frame < 0 ? node->GetInFrame() : frame;
  for (int32_t p : {XRotation, YRotation, ZRotation}) node->SetKey(p, at, 0.0, ModeDefault, true);
  return true;
}

// The mask holds three groups of bits: 0x7 position, 0x70 rotation, 0x700 scale. One bit is enough
// to apply its group on all three axes, so 0x1 also moves along y and z. The current matrix is
// changed without being saved, so the caller must push and pop around it.
void CLightPrimitive::ApplyParentTransform(int32_t frame, int32_t field, int32_t mask) {
  CNode* parent = node ? node->GetParent() : nullptr;
  CGL* gl = GL(-1);
  if (!parent || !gl) return;
  // The order matters: translate, rotate, then scale means points are scaled first and moved last.
  FrameValuesRef values = parent->GetFrameValues(frame, field, false);
  if (!values) return;
  const FrameValues& v = *values;
  if ((mask & 0x7) && (v[XPosition] != 0 || v[YPosition] != 0 || v[ZPosition] != 0))
    gl->Translatef(float(v[XPosition]), float(v[YPosition]), float(v[ZPosition]));
  if ((mask & 0x70) && (v[XRotation] != 0 || v[YRotation] != 0 || v[ZRotation] != 0))
    gl->XYZRotatef(float(v[XRotation]), float(v[YRotation]), float(v[ZRotation]));
  if ((mask & 0x700) && (v[XScale] != 1 || v[YScale] != 1 || v[ZScale] != 1))
    gl->Scalef(float(v[XScale]), float(v[YScale]), float(v[ZScale]));
}

// The first particle effect that is switched on decides the colour. Failing that it comes from the
// frame values, and without those from the stored component 0.
void CLightPrimitive::ApplyLightColour(GLenum light, const FrameValues* values) {
  CGL* gl = GL(-1);
  if (!gl) return;
  GLfloat colour[4] = {0, 0, 0, 0.4f};
  bool fromEffect = false;
  for (int32_t i = 0; i < GetObjectEffectCount() && !fromEffect; ++i) {
    auto* particles = dynamic_cast<IParticleColour*>(GetObjectEffect(i));
    if (!particles || !particles->IsSwitchedOn()) continue;
    particles->UpdateColour();
    float r = 0, g = 0, b = 0;
    particles->GetColour(&r, &g, &b);
    // Through bytes, as the frame's packed colour goes.
    colour[0] = float(r * 255.0f) / 255.0f;
    colour[1] = float(g * 255.0f) / 255.0f;
    colour[2] = float(b * 255.0f) / 255.0f;
    fromEffect = true;
  }
  if (!fromEffect) UnpackLightColour(values ? PackedLightColour((*values)[RGBADiffuse]) : m_colours[0], 0.4f, colour);
  gl->Lightfv(light, GL_DIFFUSE, colour);
  gl->Lightfv(light, GL_SPECULAR, colour);
  // Numbered lights add no ambient light of their own; that part comes from the global light
  // through the light model.
  const GLfloat ambient[4] = {0, 0, 0, 1};
  gl->Lightfv(light, GL_AMBIENT, ambient);
}

void CLightPrimitive::EndDraw() {
  // Also called when the scene lets the light go, where no context need be current.
  CGL* gl = GL(-1);
  if (gl && gl->GetCurrentContext()) gl->Disable(GLLight(), nullptr);
}

// Returns true only when the light is on and coloured, which tells the caller to go on and place
// it. A disabled light is switched off explicitly because GL keeps the state from earlier draws.
bool CLightPrimitive::SwitchNumberedLight(const FrameValues* values) {
  CGL* gl = GL(-1);
  if (!gl) return false;
  if (!m_enabled) {
    gl->Disable(GLLight(), nullptr);
    return false;
  }
  gl->Enable(GLLight(), nullptr);
  ApplyLightColour(GLLight(), values);
  return true;
}

// Uses the GL device without testing it, so DrawsMarkers must have returned true first.
void CLightPrimitive::MarkerColour(const FrameValues& values) {
  GLfloat c[4];
  UnpackLightColour(PackedLightColour(values[RGBADiffuse]), 1.0f, c);
  GL(-1)->Color3f(c[0], c[1], c[2]);
}

// Markers are kept out of board and off-screen drawing, so they show only in an on-screen view,
// and only while the light is active and its icon is visible.
bool CLightPrimitive::DrawsMarkers(const FrameValues* values) {
  if (!values || !IsActive() || !m_iconVisible || !GL(-1)) return false;
  return !IsBoardDrawing() && !IsOffscreenDrawing();
}

// The record holds the kind, number and switches but no colours. The write order must match the
// reads below.
void CLightPrimitive::Serialize(Archive& ar) {
  CPrimitive::Serialize(ar);
  if (ar.IsStoring()) {
    ar << LONG(kLightRecordVersion) << LONG(m_lightKind) << LONG(m_number) << LONG(m_enabled ? 1 : 0)
       << LONG(active ? 1 : 0) << LONG(m_linked ? 1 : 0);
    return;
  }
  ReadLightInt(ar);  // the version is not checked: every version holds these five words
  // Must be read even though it is not used, or the words after it would be taken from the wrong
  // place.
  const int32_t storedKind = ReadLightInt(ar);
  m_number = ReadLightInt(ar);
  m_enabled = ReadLightInt(ar) != 0 ? 1 : 0;
  active = ReadLightInt(ar) != 0;
  m_linked = ReadLightInt(ar) != 0 ? 1 : 0;
  // The class decides the kind; a record of another kind keeps the class's.
  (void)storedKind;
}

// ---- global ----

CGlobalLightPrimitive::CGlobalLightPrimitive(CNode* owner) : CLightPrimitive(TypeGlobalLight, Global, 0, owner) {
  removable = false;
  // The mark alone is not enough, since it may stem from a light in another scene; the current
  // scene must hold one as well. A light refused here drops its node and stays invalid.
  if (g_globalLightMark.load() && CurrentSceneHasGlobalLight()) {
    m_valid = 0;
    node = nullptr;
    return;
  }
  g_globalLightMark.store(true);
}

CGlobalLightPrimitive::~CGlobalLightPrimitive() {
  // A refused light must not clear the mark, because it belongs to the light that was there first.
  if (m_valid) g_globalLightMark.store(false);
}

void CGlobalLightPrimitive::SetFrameValues(const FrameValues* values) {
  CGL* gl = GL(-1);
  if (!values || !gl) return;
  GLfloat ambient[4];
  UnpackLightColour(PackedLightColour((*values)[RGBADiffuse]), 0.4f, ambient);
  gl->LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

void CGlobalLightPrimitive::EndDraw() {
  // The ambient colour is GL state that outlives this element, so it is set back to black to keep
  // it from lighting whatever is drawn next.
  const GLfloat none[4] = {0, 0, 0, 0};
  CGL* gl = GL(-1);
  if (gl && gl->GetCurrentContext()) gl->LightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
}

// ---- directional ----

void CDirectionalLightPrimitive::SetFrameValues(const FrameValues* values) {
  if (!values || !SwitchNumberedLight(values)) return;
  // The light shines along its rotated (0, 0, -1); w 0 makes it a direction.
  CGL* gl = GL(-1);
  const FrameValues& v = *values;
  gl->MatrixMode(GL_MODELVIEW);
  // GL transforms a light position by the modelview matrix at the time of the call, so the
  // rotation has to be in place first. With an X rotation of 90, (0, 0, 1) becomes (0, -1, 0): the
  // light comes from below and shines upwards.
  gl->PushMatrix();
  gl->Rotatef(float(v[XRotation]), 1, 0, 0);
  gl->Rotatef(float(v[YRotation]), 0, 1, 0);
  gl->Rotatef(float(v[ZRotation]), 0, 0, 1);
  const GLfloat towards[4] = {0, 0, 1, 0};  // the direction the light comes from
  gl->Lightfv(GLLight(), GL_POSITION, towards);
  gl->PopMatrix();
}

void CDirectionalLightPrimitive::Draw(const FrameValues* values, void*, int32_t) {
  if (!DrawsMarkers(values)) return;
  CGL* gl = GL(-1);
  const FrameValues& v = *values;
  // Saves lighting, enables and the current colour, so drawing the marker leaves the scene's state
  // unchanged. The matching pops below must run on every path after this point.
  gl->PushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
  gl->PushMatrix();
  gl->Disable(GL_LIGHTING, nullptr);
  MarkerColour(v);
  gl->Translatef(0, 0, -1);
  gl->Rotatef(float(180.0 - v[XRotation]), 1, 0, 0);
  gl->Rotatef(float(180.0 - v[YRotation]), 0, 1, 0);
  gl->Rotatef(float(v[ZRotation]), 0, 0, 1);
  DrawDeviceCylinder(gl, 0.04, 0.0, 0.06, 15, 10, true);
  gl->PopMatrix();
  gl->PopAttrib();
}

// ---- positional ----

void CPositionalLightPrimitive::SetFrameValues(const FrameValues* values) {
  if (!values || !SwitchNumberedLight(values)) return;
  CGL* gl = GL(-1);
  const FrameValues& v = *values;
  const GLfloat position[4] = {float(v[XPosition]), float(v[YPosition]), float(v[ZPosition]), 1.0f};
  gl->Lightfv(GLLight(), GL_POSITION, position);
  // The same GL light may have served as a spot before. A cutoff of 180 makes it shine in all
  // directions, and exponent 0 removes the falloff towards the edge of a cone.
  gl->Lightf(GLLight(), GL_SPOT_EXPONENT, 0.0f);
  gl->Lightf(GLLight(), GL_SPOT_CUTOFF, 180.0f);
}

// The radius is 2 percent of the distance to the eye, so under perspective the marker looks about
// equally large near and far: at distance 5 it is 0.1.
double CPositionalLightPrimitive::MarkerRadius(const FrameValues& v, const double eye[3]) {
  const double dx = v[XPosition] - eye[0], dy = v[YPosition] - eye[1], dz = v[ZPosition] - eye[2];
  return 0.02 * std::sqrt(dx * dx + dy * dy + dz * dz);
}

void CPositionalLightPrimitive::Draw(const FrameValues* values, void*, int32_t) {
  if (!DrawsMarkers(values)) return;
  CGL* gl = GL(-1);
  int32_t index = 0, mode = 0;
  double eye[3] = {0, 0, 0};
  // The result is not tested: without a channel the eye stays at the origin and the radius is
  // measured from there.
  ImageElementHost().GetViewState(this, index, mode, eye);
  gl->PushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT);
  gl->PushMatrix();
  ApplyTransform(values, GetCurrentFrame(), GetCurrentField(), true, false, true, true);
  gl->Disable(GL_LIGHTING, nullptr);
  gl->Enable(GL_COLOR_MATERIAL, nullptr);
  gl->Enable(GL_CULL_FACE, nullptr);
  gl->CullFace(GL_BACK);
  gl->Enable(GL_DEPTH_TEST, nullptr);
  MarkerColour(*values);
  DrawDeviceSphere(gl, MarkerRadius(*values, eye), 16, 16);
  gl->PopMatrix();
  gl->PopAttrib();
}

// ---- spot ----

CSpotLightPrimitive::CSpotLightPrimitive(CLightPrimitive& other) : CLightPrimitive(TypeSpotLight, Spot, other) {
  // Converting a light brings no cone settings along, so the node gets its Shine and Focus keys
  // here. Without a node there is nothing to key.
  if (!node) return;
  node->SetKey(Shine, node->GetInFrame(), 0.0, ModeDefault, true);
  node->SetKey(Focus, node->GetInFrame(), 45.0, ModeDefault, true);
}

void CSpotLightPrimitive::SetFrameValues(const FrameValues* values) {
  if (!values || !SwitchNumberedLight(values)) return;
  CGL* gl = GL(-1);
  const FrameValues& v = *values;
  const GLfloat position[4] = {float(v[XPosition]), float(v[YPosition]), float(v[ZPosition]), 1.0f};
  // Set before the rotation below, which would otherwise swing the light around the origin. The
  // rotation is meant for the direction alone.
  gl->Lightfv(GLLight(), GL_POSITION, position);
  gl->Lightf(GLLight(), GL_SPOT_EXPONENT, float(v[Shine]));
  gl->Lightf(GLLight(), GL_SPOT_CUTOFF, float(v[Focus]));
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  gl->Rotatef(float(v[XRotation]), 1, 0, 0);
  gl->Rotatef(float(v[YRotation]), 0, 1, 0);
  gl->Rotatef(float(v[ZRotation]), 0, 0, 1);
  // The spot points along -z before rotation. GL transforms this vector when it is set, so the
  // call must come before PopMatrix.
  const GLfloat direction[3] = {0, 0, -1};
  gl->Lightfv(GLLight(), GL_SPOT_DIRECTION, direction);
  gl->PopMatrix();
}

void CSpotLightPrimitive::Draw(const FrameValues* values, void*, int32_t) {
  if (!DrawsMarkers(values)) return;
  CGL* gl = GL(-1);
  const FrameValues& v = *values;
  const double focus = v[Focus];
  // GL takes a cutoff of 0 to 90 degrees or exactly 180, so a focus above 90 has no cone to show
  // and gets only a larger ball.
  const double radius = focus > 90.0 ? 0.03 : 0.01;
  gl->PushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT);
  gl->PushMatrix();
  ApplyTransform(values, GetCurrentFrame(), GetCurrentField(), true, false, true, true);
  gl->Disable(GL_LIGHTING, nullptr);
  MarkerColour(v);
  DrawDeviceSphere(gl, radius, 16, 16);
  if (focus <= 90.0) {
    bool selected = false;
    INodeChannel* channel = GetFrameBuffer();
    if (auto* canvas = channel ? dynamic_cast<ICanvasDrawing*>(channel->GetCanvasView()) : nullptr)
      selected = canvas->IsNodeSelected(node);
    const double a = focus * std::numbers::pi / 180.0;
    // The selected cone is ten times the size. At focus 45, k is about 0.707 when selected, so sin
    // and cos times k are both 0.5 and the shift below is -0.51; unselected they are 0.05 and
    // -0.06.
    const double k = selected ? std::sqrt(2.0) / 2.0 : std::sqrt(2.0) / 20.0;
    // Depth writing may have been off; the depth bit saved above lets PopAttrib restore it.
    gl->DepthMask(GL_TRUE);
    gl->Translatef(0, 0, float(-(std::cos(a) * k + radius)));
    DrawDeviceCylinder(gl, std::sin(a) * k, 0.0, std::cos(a) * k, 15, 10, true);
  }
  gl->PopMatrix();
  gl->PopAttrib();
}

}  // namespace kesto
