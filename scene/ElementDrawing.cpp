// What the element base does when the scene draws an element: the two render passes, the transform
// that places it, its render state, the object-effect hooks of the element and its ancestors, stencil
// mask levels, opacity through the node tree, the canvas overlays, bounds and projection.
#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/DrawingServices.h"
#include "scene/MotionPath.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/ObjectEffect.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

// An element without a frame buffer channel counts as not keeping the top bit, so the stencil
// methods further down then work with bit 7 as their highest.
bool KeepsTopBit(CPrimitive& e) {
  INodeChannel* channel = e.GetFrameBuffer();
  return channel && channel->KeepsTopStencilBit();
}

CSceneGraph* SceneOf(const CPrimitive& e) { return dynamic_cast<CSceneGraph*>(e.GetSceneGraph()); }

// The cast is unchecked, so a non-null argument must be the CGL pointer itself; null falls back to
// GL(-1), which can be null as well.
CGL* DeviceOf(void* device) { return device ? static_cast<CGL*>(device) : GL(-1); }

// Compared with the installed device rather than through GL(4), which would also select it.
bool IsPbuffer(CGL* gl) { return gl && gl == kesto::render::InstalledDevices().pbuffer; }

ICanvasView* CanvasOf(const CPrimitive& e) {
  INodeChannel* channel = e.GetFrameBuffer();
  return channel ? channel->GetCanvasView() : nullptr;
}

ICanvasDrawing* CanvasDrawingOf(const CPrimitive& e) { return dynamic_cast<ICanvasDrawing*>(CanvasOf(e)); }

bool IsGroupOrTemplate(const CPrimitive& e) {
  return e.GetTypeId() == Type3DTemplate || (e.GetNode() && e.GetNode()->GetChildCount() > 0);
}

// Indices 0, 5, 10 and 15 form the diagonal. Callers fill their matrix with this first, so it
// holds usable values even if the query that follows writes nothing.
void Identity(double m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

// Turns a capability on or off only when it is not already so.
void Match(CGL& gl, GLenum cap, bool on) {
  const bool current = gl.IsEnabled(cap) != GL_FALSE;
  if (current == on) return;
  if (on) gl.Enable(cap, nullptr);
  else gl.Disable(cap, nullptr);
}

enum class Hook { Begin, End, Prepare, Finish };

// Climbs to the top of the tree first and runs the hooks on the way back, in the same
// outermost-first order for all four phases. A fully transparent node returns before the climb, so
// the effects of its ancestors are skipped with its own; a transparent ancestor cuts off itself
// and those above it, but not the nodes below. Begin and End also need frame values, while Prepare
// and Finish run without them.
void RunEffects(CPrimitive& self, CNode* n, Hook hook) {
  if (!n) return;
  FrameValuesRef values = n->GetFrameValues(self.GetCurrentFrame(), self.GetCurrentField(), false);
  const bool invisible = values && values[Transparency] == 100.0;
  if (hook == Hook::Begin || hook == Hook::End) {
    if (!values || invisible) return;
  } else if (invisible) {
    return;
  }
  // Ancestors' effects apply to the element as well, outermost first.
  RunEffects(self, n->GetParent(), hook);
  CPrimitive* owner = n->GetPrimitive();
  if (!owner) return;
  // Effects are numbered from 1, so the last valid index equals the count.
  for (int32_t i = 1; i <= owner->GetObjectEffectCount(); ++i) {
    CObjectEffect* effect = owner->GetObjectEffect(i);
    if (!effect) continue;
    // The flag can only fall here, and one effect that does not draw its target is enough to clear
    // it. It is read before the hook is called, so a change BeginRender makes to its own effect
    // first counts when the End hooks run.
    self.effectsDrawElement = self.effectsDrawElement && effect->m_bDrawTarget != 0;
    // The element being drawn may be a descendant of the effect's owner. The effect is aimed at it
    // for this one call and back at its owner afterwards, so it keeps no pointer to the
    // descendant.
    effect->m_pTarget = &self;
    switch (hook) {
      case Hook::Begin: effect->BeginRender(); break;
      case Hook::End: effect->EndRender(); break;
      case Hook::Prepare: effect->PreRenderPass(); break;
      case Hook::Finish: effect->PostRenderPass(); break;
    }
    effect->m_pTarget = owner;
  }
}

// The element's pick name; text windows have their own range.
GLuint PickName(const CPrimitive& e) {
  // Node id 12 gives 4012 for an ordinary element and 3012 for a text window; an element without a
  // node counts as id 0.
  const int32_t id = e.GetNode() ? e.GetNode()->GetId() : 0;
  return GLuint(id + (e.GetKind() == KindTextWindow ? 3000 : 4000));
}

// The motion path under the element's pick name; off-screen passes have no picking and no path.
void DrawPickableMotionPath(CPrimitive& e, CGL* gl) {
  if (IsPbuffer(gl)) return;
  gl->PushName(PickName(e));
  e.DrawMotionPath(gl);
  gl->PopName();
}

// Starts inside out, so the first Add replaces all six values. A box nothing was added to still
// holds these extremes and must not be used as bounds.
struct Box {
  float min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  float max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  // Compares lo with the minimum and hi with the maximum only, so each lo must not exceed its hi.
  // A single point is added by passing it as both.
  void Add(const float lo[3], const float hi[3]) {
    for (int i = 0; i < 3; ++i) {
      if (lo[i] < min[i]) min[i] = lo[i];
      if (hi[i] > max[i]) max[i] = hi[i];
    }
  }
};

// The canvas's rendering context, made current for a bounds walk when none is, and given back after.
class CanvasContext {
public:
  explicit CanvasContext(ICanvasView* view) {
    CGL* gl = GL(-1);
    // The view is remembered only if this object itself made the context current. A nested bounds
    // walk that finds a current context leaves it alone, and the outer walk still has it
    // afterwards.
    if (view && view->HasContext() && (!gl || !gl->GetCurrentContext())) m_view = view->MakeContextCurrent(true) ? view : nullptr;
  }
  ~CanvasContext() {
    if (m_view) m_view->MakeContextCurrent(false);
  }
  CanvasContext(const CanvasContext&) = delete;
  CanvasContext& operator=(const CanvasContext&) = delete;

private:
  ICanvasView* m_view = nullptr;
};

}  // namespace

// ---- render passes ----

int32_t CPrimitive::Render(const FrameValues* values, void* context, int32_t flags) {
  // The pass runs in nested pairs: matrix push and pop, PrepareRenderState, stencil and effects.
  // EndEffects and ApplyStencil(false) run even when an effect has stopped the element from being
  // drawn, so what was begun is ended on both paths.
  CGL* gl = GL(-1);
  if (drawOnly || !gl) {
    Draw(values, context, flags);
    return 1;
  }
  gl->MatrixMode(GL_TEXTURE);
  gl->LoadIdentity();
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  if (!PrepareRenderState(true)) SetGLRenderState(1, 0);
  DrawPickableMotionPath(*this, gl);
  ApplyStencil(true);
  // RunEffects can only clear this flag, so it has to be set again before each pass; otherwise one
  // suppressed pass would hide the element in the later ones.
  effectsDrawElement = true;
  BeginEffects(node);
  if (effectsDrawElement) {
    ApplyRenderState();
    // DrawOverride gets the first chance, and Draw runs only if it returns false.
    if (!DrawOverride(values, context, flags)) Draw(values, context, flags);
    CSceneGraph* scene = SceneOf(*this);
    if (!GetFlagG() && scene && !scene->GetKeepAlphaTest() && !scene->IsTwoPassRendering())
      gl->Disable(GL_ALPHA_TEST, nullptr);
  }
  EndEffects(node);
  ApplyStencil(false);
  PrepareRenderState(false);
  // Tested again because the End hooks may have cleared the flag since the element was drawn.
  if (effectsDrawElement) DrawSelection(gl);
  gl->MatrixMode(GL_MODELVIEW);
  gl->PopMatrix();
  return 1;
}

// Works on the caller's modelview matrix without saving it, and skips the PrepareRenderState and
// DrawOverride steps of Render. The result tells whether a selection box was drawn, not whether
// the element was.
int32_t CPrimitive::RenderInPlace(const FrameValues* values, void* context, int32_t flags) {
  CGL* gl = GL(-1);
  if (!gl) {
    Draw(values, context, flags);
    return 0;
  }
  gl->MatrixMode(GL_TEXTURE);
  gl->LoadIdentity();
  gl->MatrixMode(GL_MODELVIEW);
  DrawPickableMotionPath(*this, gl);
  ApplyStencil(true);
  effectsDrawElement = true;
  BeginEffects(node);
  if (effectsDrawElement) {
    ApplyRenderState();
    // A 2D image is pulled towards the viewer by its node's tie offset, so coplanar images stay apart.
    const bool image = typeId == Type2DObject;
    if (image) {
      gl->Enable(GL_POLYGON_OFFSET_FILL, nullptr);
      // The tie offset is scaled by 50 into the slope factor, so -0.02 becomes -1.0. The constant
      // -1 unit moves the fill one smallest depth step nearer, even for an image without a node.
      glPolygonOffset((node ? node->GetTieOffset() : 0.0f) * 50.0f, -1.0f);
    }
    Draw(values, context, flags);
    if (image) gl->Disable(GL_POLYGON_OFFSET_FILL, nullptr);
    CSceneGraph* scene = SceneOf(*this);
    // Here the alpha test is also turned off for an element without a scene, and the scene's
    // GetKeepAlphaTest setting is not consulted as it is in Render.
    if (!GetFlagG() && !(scene && scene->IsTwoPassRendering())) gl->Disable(GL_ALPHA_TEST, nullptr);
  }
  EndEffects(node);
  ApplyStencil(false);
  return effectsDrawElement ? int32_t(DrawSelection(gl)) : 0;
}

// ---- transform and render state ----

void CPrimitive::ApplyTransform(const FrameValues* values, int32_t frame, int32_t field, bool parent, bool scale,
                                bool rotate, bool translate) {
  // Multiplies the ancestors' transforms onto the current matrix first, by recursion, then this
  // element's own. The matrix is neither reset nor restored, so callers load the base they want
  // and push around the call. Null values still apply the ancestors but leave the element's stored
  // modelview as it was.
  CGL* gl = GL(-1);
  if (!gl) return;
  if (node) {
    CSceneGraph* scene = dynamic_cast<CSceneGraph*>(node->GetScene());
    // Ancestors are evaluated at the requested frame only when the scene's state bit is set;
    // otherwise they get frame -1.
    const int32_t parentFrame = scene && scene->IsStateBit0() ? frame : -1;
    CNode* up = node->GetParent();
    if (parent && up && up->GetPrimitive()) {
      FrameValuesRef upValues = up->GetFrameValues(parentFrame, field, false);
      // The climb goes through each ancestor's own call, so an ancestor without frame values or
      // without a primitive also leaves out everything above it.
      if (upValues) up->GetPrimitive()->ApplyTransform(upValues.get(), parentFrame, field, parent, scale, rotate, translate);
    }
  }
  if (!values) return;
  const FrameValues& v = *values;
  if (translate && (v[XPosition] != 0.0 || v[YPosition] != 0.0 || v[ZPosition] != 0.0))
    gl->Translatef(float(v[XPosition]), float(v[YPosition]), float(v[ZPosition]));
  // The centre becomes a pivot relative to the position. If it is stored as an absolute point, the
  // position is subtracted: position 5 and centre 7 give pivot 2. The index arithmetic needs the
  // three position channels to be consecutive.
  double c[3] = {v[XCenter], v[YCenter], v[ZCenter]};
  if (!centreRelative)
    for (int i = 0; i < 3; ++i) c[i] -= v[XPosition + i];
  const bool centred = c[0] != 0.0 || c[1] != 0.0 || c[2] != 0.0;
  // Moving to the pivot here and back after the scale keeps the pivot fixed. With pivot 2 and x
  // scale 3, a point at x = 4 becomes 2, then 6, then 8, while x = 2 stays at 2.
  if (centred) gl->Translatef(float(c[0]), float(c[1]), float(c[2]));
  if (rotate && (v[XRotation] != 0.0 || v[YRotation] != 0.0 || v[ZRotation] != 0.0))
    gl->XYZRotatef(float(v[XRotation]), float(v[YRotation]), float(v[ZRotation]));
  if (scale && (v[XScale] != 1.0 || v[YScale] != 1.0 || v[ZScale] != 1.0))
    gl->Scalef(float(v[XScale]), float(v[YScale]), float(v[ZScale]));
  if (centred) gl->Translatef(float(-c[0]), float(-c[1]), float(-c[2]));
  // Kept for later use: ProjectCorners projects with this matrix after popping the GL stack, and
  // DrawSelection loads it for elements with a composite transform.
  gl->GetDoublev(GL_MODELVIEW_MATRIX, modelview);
}

void CPrimitive::ApplyRenderState() {
  CGL* gl = GL(-1);
  if (!gl) return;
  gl->LineWidth(1.0f);
  gl->PointSize(2.0f);
  // Two entries because GL returns the front and back modes separately. They start at the wanted
  // value, so a query that writes nothing causes no change.
  GLint modes[2] = {polygonMode, polygonMode};
  gl->GetIntegerv(GL_POLYGON_MODE, modes);
  if (modes[0] != polygonMode || modes[1] != polygonMode) gl->PolygonMode(GL_FRONT_AND_BACK, GLenum(polygonMode));
  bool twoSided = true;
  // Zero stands for no culling. Both sides can then be seen, so two-sided lighting goes on; with
  // culling it goes off.
  if (cullFace != 0) {
    Match(*gl, GL_CULL_FACE, true);
    GLint mode = cullFace;
    gl->GetIntegerv(GL_CULL_FACE_MODE, &mode);
    if (mode != cullFace) gl->CullFace(GLenum(cullFace));
    twoSided = false;
  } else {
    Match(*gl, GL_CULL_FACE, false);
  }
  gl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSided ? 1 : 0);
  INodeChannel* channel = GetFrameBuffer();
  // Mode 1 follows the channel's setting, mode 2 forces multisampling off and mode 0 forces it on.
  // Mode 1 without a channel leaves the current state alone; a channel that is not a render
  // channel counts as off.
  if (multisampleMode == 1 && channel) {
    auto* render = dynamic_cast<IRenderChannel*>(channel);
    Match(*gl, GL_MULTISAMPLE, render && render->GetMultisample());
  } else if (multisampleMode == 2) {
    Match(*gl, GL_MULTISAMPLE, false);
  } else if (multisampleMode == 0) {
    Match(*gl, GL_MULTISAMPLE, true);
  }
  Match(*gl, GL_LIGHTING, lighting);
  Match(*gl, GL_DEPTH_TEST, depthTest);
  GLboolean mask = depthWrite ? GL_TRUE : GL_FALSE;
  gl->GetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  if ((mask != GL_FALSE) != depthWrite) gl->DepthMask(depthWrite ? GL_TRUE : GL_FALSE);
  // Set on every call, straight on the host device (without selecting it for the thread).
  if (CGL* host = kesto::render::InstalledDevices().window)
    host->LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, separateSpecular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
}

// ---- effect hooks ----

void CPrimitive::BeginEffects(CNode* n) { RunEffects(*this, n, Hook::Begin); }
void CPrimitive::EndEffects(CNode* n) { RunEffects(*this, n, Hook::End); }
void CPrimitive::PrepareEffects(CNode* n) { RunEffects(*this, n, Hook::Prepare); }
void CPrimitive::FinishEffects(CNode* n) { RunEffects(*this, n, Hook::Finish); }

// ---- opacity ----

double CPrimitive::GetOpacity(CNode* n) {
  // Opacity is a fraction from the product over the tree: a parent at transparency 50 and a child
  // at 20 give 0.5 * 80 * 0.01 = 0.4. Each node is read at its own primitive's current frame. A
  // node without a primitive or values returns 1 and ends the climb, so nodes above it do not
  // count.
  if (!n || !n->GetPrimitive()) return 1.0;
  CPrimitive* e = n->GetPrimitive();
  FrameValuesRef values = n->GetFrameValues(e->GetCurrentFrame(), e->GetCurrentField(), false);
  if (!values) return 1.0;
  return GetOpacity(n->GetParent()) * (100.0 - values[Transparency]) * 0.01;
}

// ---- stencil masks ----

bool CPrimitive::ToggleMaskLevel(int32_t level) {
  // Level 0 clears the mask, and choosing the level already set clears it too. Any other valid
  // level replaces the old one, so one bit is set at most: level 3 stores 8. An out-of-range level
  // changes nothing and returns false.
  const int32_t top = KeepsTopBit(*this) ? 6 : 7;
  if (level < 0 || level > top) return false;
  const uint8_t bit = uint8_t(1u << level);
  if (level == 0 || maskBits == bit) maskBits = 0;
  else maskBits = bit;
  return true;
}

int32_t CPrimitive::GetStencilRef() {
  // The top bit marks the element unless both flags are set. The mask level is mirrored below it
  // by division: with top 7 and level 3, maskBits is 8, 64 / 8 = 8, and the reference is 128 | 8 =
  // 136.
  const int32_t top = KeepsTopBit(*this) ? 6 : 7;
  uint32_t ref = GetFlagG() && GetFlagI() ? 0u : (1u << top);
  if (maskBits != 0) ref |= (1u << (top - 1)) / maskBits;
  return int32_t(ref);
}

// Compares the reference's own bits plus the upper ones, bits 5 to 7 or 6 to 7. Reference 136 with
// 192 gives 200.
int32_t CPrimitive::GetStencilMask() { return GetStencilRef() | (KeepsTopBit(*this) ? 224 : 192); }

int32_t CPrimitive::GetMaskLevel() {
  // Undoes the mirroring in GetStencilRef by counting down to the lowest set bit. Reference 136
  // has bit 3 lowest, so 6 - 3 gives level 3; reference 128 alone, an element without a mask,
  // gives -1.
  int32_t level = KeepsTopBit(*this) ? 5 : 6;
  const auto ref = uint32_t(GetStencilRef());
  // Without this return the loop below would find no set bit and not end.
  if (ref == 0) return level;
  for (uint32_t bit = 1; (ref & bit) == 0; bit <<= 1) --level;
  return level;
}

bool CPrimitive::PushStencilAttrib(uint32_t bits) {
  if (CGL* gl = GL(-1)) gl->PushAttrib(bits);
  return true;
}

bool CPrimitive::PopStencilAttrib() {
  if (CGL* gl = GL(-1)) gl->PopAttrib();
  return true;
}

void CPrimitive::ApplyStencil(bool enable) {
  // Only what this element pushed is popped, so an unbalanced pass never pops the caller's attributes.
  if (!enable) {
    if (stencilPushed) PopStencilAttrib();
    stencilPushed = false;
    return;
  }
  CSceneGraph* scene = node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
  if (!scene || !scene->IsLegacyMaskDisabled() || GetFlagG()) return;
  CGL* gl = GL(-1);
  if (!gl) return;
  // The stencil attribute group holds the function, operations and write mask set below, so the
  // matching pop undoes all of them together.
  stencilPushed = PushStencilAttrib(GL_STENCIL_BUFFER_BIT);
  // With the mask option on, a masked element passes where the compared stencil bits equal the
  // reference. Otherwise it passes where the reference is greater than what is stored.
  const GLenum func = maskBits != 0 && maskOption ? GL_EQUAL : GL_GREATER;
  gl->StencilFunc(func, GetStencilRef(), GLuint(GetStencilMask()));
  // Shields the marker bit from writes while the element draws: 0x3F leaves out bits 6 and 7, 0x7F
  // bit 7. All three operations are KEEP, so the stencil test itself changes nothing.
  if (!scene->IsAltBlendMode(false)) gl->StencilMask(KeepsTopBit(*this) ? 0x3Fu : 0x7Fu);
  gl->StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

// ---- canvas overlays ----

bool CPrimitive::DrawSelection(void* device) {
  // Reads the box from localBounds, so those must be current. Returns true only when something was
  // drawn; the early returns come before any push and leave the GL stacks untouched.
  CGL* gl = DeviceOf(device);
  CSceneGraph* scene = SceneOf(*this);
  if (!gl || kind == KindControl || !scene || IsPbuffer(gl)) return false;
  if (kind == KindTextWindow || kind == KindLight || !showsSelectionBox) return false;
  // A scene on air or playing asks nothing of the canvas, whose selection changes on its own thread.
  if (scene->IsPlaying(false, false) || scene->IsOutputLive()) return false;
  ICanvasDrawing* canvas = CanvasDrawingOf(*this);
  if (!canvas || !canvas->IsSelectionDrawingOn()) return false;
  // Refreshes localBounds from the direct children, of all kinds. An element without children
  // keeps the bounds it has. This runs before the pick and selection tests, so a group's bounds
  // are updated even when no box is drawn.
  ComputeGroupBounds(0, false, true);
  const bool group = IsGroupOrTemplate(*this);
  GLint renderMode = GL_RENDER;
  gl->GetIntegerv(GL_RENDER_MODE, &renderMode);
  // A pick pass names what lies under the mouse, never a box drawn round it: a click inside a template
  // or group still reaches the member it lands on.
  if (renderMode == GL_SELECT) return false;
  const bool focused = canvas->GetFocusedElement() == this;
  if (!node || (!focused && !canvas->IsNodeSelected(node))) return false;
  const int32_t frame = GetCurrentFrame();
  FrameValuesRef values = node->GetFrameValues(frame, GetCurrentField(), false);
  if (!values) return false;

  gl->PushAttrib(GL_ALL_ATTRIB_BITS);
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  // A group's box is placed from the canvas view and the full chain of ancestors. Other elements
  // use the modelview matrix as the pass left it.
  if (group) {
    double view[16];
    Identity(view);
    canvas->GetViewMatrix(view);
    gl->LoadMatrixd(view);
    ApplyTransform(values.get(), frame, GetCurrentField(), true, true, true, true);
  }
  gl->LineWidth(1.0f);
  gl->Disable(GL_LIGHTING, nullptr);
  gl->Enable(GL_DEPTH_TEST, nullptr);
  gl->DepthMask(GL_TRUE);
  gl->Disable(GL_TEXTURE_2D, nullptr);
  gl->Disable(GL_CULL_FACE, nullptr);
  gl->PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  // Green marks the focused element, yellow a selected one in transition up to its out frame, and
  // red any other selected one.
  if (focused) gl->Color4f(0, 1, 0, 1);
  else if (scene->IsInTransition(nullptr, node) && frame <= node->GetOutFrame()) gl->Color4f(1, 1, 0, 1);
  else gl->Color4f(1, 0, 0, 1);

  const float* b = localBounds;  // x min, x max, y min, y max, z min, z max
  const float xs[2] = {b[0], b[1]}, ys[2] = {b[2], b[3]}, zs[2] = {b[4], b[5]};
  gl->Begin(GL_QUADS);
  // Draws six faces as outlines. For axis 0 and side 1, x stays at its maximum while y and z step
  // through (min, min), (max, min), (max, max) and (min, max).
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      // The four corners of one face, walked round its edge.
      static const int kRound[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (const auto& uv : kRound) {
        int ix = 0, iy = 0, iz = 0;
        if (axis == 0) { ix = side; iy = uv[0]; iz = uv[1]; }
        if (axis == 1) { iy = side; ix = uv[0]; iz = uv[1]; }
        if (axis == 2) { iz = side; ix = uv[0]; iy = uv[1]; }
        gl->Vertex3f(xs[ix], ys[iy], zs[iz]);
      }
    }
  gl->End();
  gl->PolygonMode(GL_FRONT_AND_BACK, GL_FILL);

  if (!focused) {
    const bool pushed = compositeTransform;
    if (pushed) {
      gl->PushMatrix();
      gl->LoadMatrixd(modelview);
    }
    const float c[3] = {float(values[XCenter]), float(values[YCenter]), float(values[ZCenter])};
    gl->LineWidth(3.0f);
    gl->Begin(GL_POINTS);
    gl->Vertex3f(c[0], c[1], c[2]);
    gl->End();
    // CallLists adds each character code to the base, so the font's first list is the space, code
    // 32. An "x", code 120, calls list 88 of the font.
    gl->ListBase(canvas->GetFontListBase() - 32);
    static const char* const kLabels[3][2] = {{"x", "-x"}, {"y", "-y"}, {"z", "-z"}};
    for (int axis = 0; axis < 3; ++axis) {
      // Each axis line passes both the box and the centre by 0.25. With x from -1 to 2 and the
      // centre at 0 it runs from -1.25 to 2.25; a centre at 3 moves the upper end to 3.25.
      const float hi = std::max(b[axis * 2 + 1], c[axis]) + 0.25f;
      const float lo = std::min(b[axis * 2], c[axis]) - 0.25f;
      for (int dir = 0; dir < 2; ++dir) {
        float end[3] = {c[0], c[1], c[2]};
        end[axis] = dir == 0 ? hi : lo;
        const float shade = dir == 0 ? 1.0f : 0.75f;
        gl->Color3f(axis == 0 ? shade : 0.0f, axis == 1 ? shade : 0.0f, axis == 2 ? shade : 0.0f);
        gl->Begin(GL_LINES);
        gl->Vertex3f(c[0], c[1], c[2]);
        gl->Vertex3f(end[0], end[1], end[2]);
        gl->End();
        gl->PushMatrix();
        gl->Translatef(end[0], end[1], end[2]);
        gl->RasterPos2f(0.0f, 0.0f);  // the canvas's glyph lists are bitmaps, placed at the raster position
        const char* label = kLabels[axis][dir];
        gl->CallLists(GLsizei(std::strlen(label)), GL_UNSIGNED_BYTE, label);
        gl->PopMatrix();
      }
    }
    if (pushed) gl->PopMatrix();
  }
  // Groups and templates too: their matrix and attributes were pushed above.
  gl->MatrixMode(GL_MODELVIEW);
  // Matrices are not part of the attribute stack, so both need a pop. The matrix goes first,
  // because PopAttrib also restores the caller's matrix mode.
  gl->PopMatrix();
  gl->PopAttrib();
  return true;
}

void CPrimitive::DrawMotionPath(void* device) {
  CGL* gl = DeviceOf(device);
  CSceneGraph* scene = SceneOf(*this);
  // All tests come before the matrix push, so an early return needs no cleanup.
  if (!gl || !node || !scene || scene->IsPlaying(false, false) || scene->IsOutputLive()) return;
  ICanvasDrawing* canvas = CanvasDrawingOf(*this);
  if (!canvas || !canvas->IsNodeSelected(node)) return;
  auto* path = dynamic_cast<IMotionPathDraw*>(GetMotionPath(false));
  if (!path || !IsMotionPathShown()) return;
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  double view[16];
  Identity(view);
  canvas->GetViewMatrix(view);
  gl->LoadMatrixd(view);
  // The path lies in the parent's space, at the frame of the first selected ancestor.
  int32_t frame = node->GetInFrame();
  for (CNode* up = node->GetParent(); up; up = up->GetParent())
    if (canvas->IsNodeSelected(up)) {
      frame = up->GetInFrame();
      break;
    }
  // Only the parent's position is applied here, not its rotation or scale. A parent without values
  // at that frame adds no offset.
  if (CNode* up = node->GetParent())
    if (FrameValuesRef pv = up->GetFrameValues(frame, 0, false))
      gl->Translatef(float(pv[XPosition]), float(pv[YPosition]), float(pv[ZPosition]));
  path->DrawPathFor(gl, canvas);
  gl->PopMatrix();
}

// ---- bounds and projection ----

bool CPrimitive::ComputeGroupBounds(int32_t frame, bool recurse, bool allKinds) {
  ICanvasView* view = CanvasOf(*this);
  if (!node || node->GetChildCount() == 0 || !view) return false;
  // Must come before GL(-1), which is asked for the device once a context is current. The
  // destructor gives the context back on every return below.
  CanvasContext context(view);
  CGL* gl = GL(-1);
  if (!gl) return false;
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  // Starting from identity and leaving ancestors out of ApplyTransform gives child bounds in this
  // element's own space.
  gl->LoadIdentity();
  Box box;
  bool any = false;
  for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child)) {
    CPrimitive* e = child->GetPrimitive();
    if (!e) continue;
    if (recurse && child->GetChildCount() > 0) {
      if (e->ComputeGroupBounds(frame, recurse, allKinds)) {
        const float lo[3] = {e->localBounds[0], e->localBounds[2], e->localBounds[4]};
        const float hi[3] = {e->localBounds[1], e->localBounds[3], e->localBounds[5]};
        box.Add(lo, hi);
        any = true;
      }
      continue;
    }
    // Unless all kinds are wanted, only 3D objects and 2D characters count towards the box.
    if (!allKinds && e->GetKind() != Kind3DObject && e->GetKind() != Kind2DCharacter) continue;
    FrameValuesRef values = child->GetFrameValues(GetCurrentFrame(), GetCurrentField(), false);
    gl->PushMatrix();
    e->ApplyTransform(values.get(), GetCurrentFrame(), GetCurrentField(), false, true, true, true);
    float lo[3], hi[3];
    e->GetTransformedBounds(&lo[0], &hi[0], &lo[1], &hi[1], &lo[2], &hi[2]);
    gl->PopMatrix();
    box.Add(lo, hi);
    any = true;
  }
  gl->PopMatrix();
  // If no child counted, the old bounds stay; writing the inside-out box would ruin them.
  if (any)
    for (int i = 0; i < 3; ++i) {
      localBounds[i * 2] = box.min[i];
      localBounds[i * 2 + 1] = box.max[i];
    }
  return any;
}

void CPrimitive::GetTransformedBounds(float* xmin, float* xmax, float* ymin, float* ymax, float* zmin, float* zmax) {
  double m[16];
  Identity(m);
  if (CGL* gl = GL(-1)) gl->GetDoublev(GL_MODELVIEW_MATRIX, m);
  Box box;
  // All eight corners are needed, since a rotation can make any of them the extreme one. The bits
  // choose the side: corner 5 is x max, y min, z max.
  for (int corner = 0; corner < 8; ++corner) {
    const double p[3] = {localBounds[(corner & 1) ? 1 : 0], localBounds[(corner & 2) ? 3 : 2],
                         localBounds[(corner & 4) ? 5 : 4]};
    float out[3];
    for (int row = 0; row < 3; ++row)  // column-major, w = 1
      out[row] = float(m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row]);
    box.Add(out, out);
  }
  // Each output is optional. Without a device the matrix stays identity and the local bounds come
  // back unchanged.
  if (xmin) *xmin = box.min[0];
  if (xmax) *xmax = box.max[0];
  if (ymin) *ymin = box.min[1];
  if (ymax) *ymax = box.max[1];
  if (zmin) *zmin = box.min[2];
  if (zmax) *zmax = box.max[2];
}

bool CPrimitive::GetTextWindowBounds(float* left, float* right, float* top, float* bottom, int32_t, bool) {
  ICanvasView* view = CanvasOf(*this);
  if (!node || node->GetChildCount() == 0 || !view) return false;
  CanvasContext context(view);
  CGL* gl = GL(-1);
  if (!gl) return false;
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  gl->LoadIdentity();
  bool any = false;
  // Widens the caller's rectangle instead of setting it, so the caller must initialise it. A left
  // of 100 with windows at 40 and 60 ends at 40; top takes the smallest value and bottom the
  // largest.
  for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child)) {
    CPrimitive* e = child->GetPrimitive();
    auto* window = dynamic_cast<ITextWindowDraw*>(e);
    if (!e || !window || e->GetKind() != KindTextWindow) continue;
    FrameValuesRef values = child->GetFrameValues(GetCurrentFrame(), GetCurrentField(), false);
    gl->PushMatrix();
    e->ApplyTransform(values.get(), GetCurrentFrame(), GetCurrentField(), false, true, true, true);
    float l = 0, r = 0, t = 0, b = 0;
    window->GetScreenRect(&l, &r, &t, &b);
    gl->PopMatrix();
    if (left && l < *left) *left = l;
    if (right && r > *right) *right = r;
    if (top && t < *top) *top = t;
    if (bottom && b > *bottom) *bottom = b;
    any = true;
  }
  gl->PopMatrix();
  return any;
}

bool CPrimitive::ProjectCorners(int32_t frame, int32_t field, double* xs, double* ys, double* zs, void* device,
                                const double* projection, const int32_t* viewport) {
  if (!node || !xs || !ys || !zs || !projection || !viewport) return false;
  FrameValuesRef values = node->GetFrameValues(frame, field, false);
  INodeChannel* channel = GetFrameBuffer();
  if (!channel) channel = SceneDrawSettings::CurrentChannel();
  CGL* gl = DeviceOf(device);
  if (!values || !channel || !gl) return false;
  double view[16];
  Identity(view);
  if (auto* render = dynamic_cast<IRenderChannel*>(channel)) render->GetCurrentViewMatrix(view);
  // The corners go through the view's matrix with the element's own transform on it; the caller's
  // modelview is left as it was.
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  gl->LoadMatrixd(view);
  // Called for its side effect: it stores the combined matrix in modelview, which Project uses
  // after the GL matrix has been popped.
  ApplyTransform(values.get(), frame, field, true, true, true, true);
  gl->PopMatrix();
  double w = 0.0, h = 0.0;
  GetExtent(&w, &h);
  // The corners are centred on the origin at z = 0 and run anticlockwise from the lower left. An
  // extent of 4 by 2 gives (-2,-1), (2,-1), (2,1), (-2,1).
  const double corners[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
  GLint results = 0;
  for (int i = 0; i < 4; ++i)
    results |= gl->Project(corners[i][0], corners[i][1], 0.0, modelview, projection, viewport, &xs[i], &ys[i], &zs[i]);
  return results == 1;
}

}  // namespace kesto
