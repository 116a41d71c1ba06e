// The element base's drawing on a headless context: transform, render state, stencil set-up, the
// render passes with their effect hooks, the selection box, the motion path, bounds and projection.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "SceneDrawFakes.h"
#include "render_device/testing/HostDeviceTest.h"
#include "scene/MotionPath.h"

namespace kesto::testing {
namespace {

// Base for the tests that need a real context. Colour, depth and stencil are cleared first, so a
// pixel that nothing has drawn on reads as 0.
class ElementPixels : public HostDeviceTest {
protected:
  void SetUp() override {
    HostDeviceTest::SetUp();
    // A fatal failure in the base SetUp just returns from that function, so this one has to stop
    // by itself before it uses the host.
    if (HasFatalFailure()) return;
    host->ClearColor(0, 0, 0, 1);
    host->ClearDepth(1.0);
    host->ClearStencil(0);
    host->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  // Waits for the drawing to finish, then drops the alpha byte: opaque red 0xFF0000FF becomes
  // 0xFF0000.
  uint32_t Rgb(int x, int y) {
    host->Finish();
    return Gl().ReadPixel(x, y) >> 8;  // red in the highest byte, alpha in the lowest
  }
};

// A point through a column-major matrix.
std::array<double, 3> Apply(const double m[16], double x, double y, double z) {
  // Elements 12 to 14 hold the translation. The fourth coordinate is not computed, so this suits
  // matrices without perspective.
  return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
          m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// Values start at zero, but a zero scale would collapse the element, so the scales begin at 1. The
// list is applied afterwards and may override them.
FrameValues Values(std::initializer_list<std::pair<int32_t, double>> set) {
  FrameValues v{};
  v[XScale] = v[YScale] = v[ZScale] = 1.0;
  for (auto [id, value] : set) v[id] = value;
  return v;
}

// ---- transform ----

struct TransformCase {
  const char* what;
  FrameValues values;
  bool centreRelative, scale, rotate, translate;
  std::array<double, 3> expected;  // where (1, 0, 0) lands
};

class ElementTransform : public ElementPixels, public ::testing::WithParamInterface<TransformCase> {};

// ApplyTransform leaves the resulting matrix in the element's modelview, and the test sends the
// point (1, 0, 0) through it.
TEST_P(ElementTransform, PlacesTheUnitPoint) {
  const TransformCase& c = GetParam();
  FakeElement e;
  e.centreRelative = c.centreRelative ? 1 : 0;
  e.ApplyTransform(&c.values, 0, 0, true, c.scale, c.rotate, c.translate);
  const auto p = Apply(e.modelview, 1, 0, 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[size_t(i)], c.expected[size_t(i)], 1e-5) << c.what << " axis " << i;
}

// About a centre at x = 2, the point lies at -1, turns by 90 degrees to (0, -1) and lands on (2,
// -1). With x and y both at 90, the y turn reaches the point first, (0, 0, -1), and the x turn
// brings it to (0, 1, 0). A centre of 1 relative to position 1 puts the pivot at 2, where the
// moved point already is, so it stays at (2, 0, 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, ElementTransform,
    ::testing::Values(
        TransformCase{"position", Values({{XPosition, 1}, {YPosition, 2}, {ZPosition, 3}}), true, true, true, true, {2, 2, 3}},
        TransformCase{"translate off", Values({{XPosition, 1}, {YPosition, 2}}), true, true, true, false, {1, 0, 0}},
        TransformCase{"scale after position", Values({{XPosition, 1}, {YPosition, 2}, {ZPosition, 3}, {XScale, 2}}), true, true,
                      true, true, {3, 2, 3}},
        TransformCase{"scale off", Values({{XScale, 2}}), true, false, true, true, {1, 0, 0}},
        TransformCase{"rotation about z", Values({{ZRotation, 90}}), true, true, true, true, {0, 1, 0}},
        TransformCase{"x before y before z", Values({{XRotation, 90}, {YRotation, 90}}), true, true, true, true, {0, 1, 0}},
        TransformCase{"rotation about the centre", Values({{ZRotation, 90}, {XCenter, 2}}), true, true, true, true, {2, -1, 0}},
        TransformCase{"centre equal to position, not relative: no centre move",
                      Values({{XPosition, 1}, {XCenter, 1}, {ZRotation, 90}}), false, true, true, true, {1, 1, 0}},
        TransformCase{"same centre relative to position", Values({{XPosition, 1}, {XCenter, 1}, {ZRotation, 90}}), true, true,
                      true, true, {2, 0, 0}}));

TEST_F(ElementPixels, TransformsNestFromTheRoot) {
  NodeRef parent(new CNode(new FakeElement, nullptr, true));
  NodeRef child(new CNode(new FakeElement, nullptr, true));
  parent->AddChild(child.get());
  // Unit scale on both nodes leaves the positions as the one thing that moves the point.
  KeyUnitScale(parent.get());
  KeyUnitScale(child.get());
  parent->SetKey(XPosition, 0, 10, ModeLinear, true);
  child->SetKey(XPosition, 0, 1, ModeLinear, true);
  // Outside a scene's normal state the parent is read at its play position.
  parent->GetAnimation()->ResetPlayback(0);
  FrameValuesRef values = child->GetFrameValues(0, 0, false);
  ASSERT_TRUE(values);
  struct Case { bool parentFlag; double x; };
  // The point at 1 plus the child's 1 plus the parent's 10 gives 12. Without the parent flag it is
  // 2.
  for (Case c : {Case{true, 12}, Case{false, 2}}) {
    // The transform multiplies onto the current matrix, so the first case must not leak into the
    // second.
    host->LoadIdentity();
    CPrimitive* e = child->GetPrimitive();
    e->ApplyTransform(values.get(), 0, 0, c.parentFlag, true, true, true);
    EXPECT_NEAR(Apply(e->modelview, 1, 0, 0)[0], c.x, 1e-5) << c.parentFlag;
  }
  FakeElement bare;
  double before[16];
  std::copy(std::begin(bare.modelview), std::end(bare.modelview), before);
  bare.ApplyTransform(nullptr, 0, 0, true, true, true, true);
  EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(bare.modelview))) << "no values: no matrix saved";
}

// ---- render state ----

struct StateCase {
  const char* what;
  int32_t polygon, cull, multisample;
  bool lighting, depth, write, specular;
  bool multisampleOn;
};

class ElementRenderState : public ElementPixels, public ::testing::WithParamInterface<StateCase> {};

// Sets each state to the opposite of the expected one, applies the element's state and reads it
// back from GL. A state that ApplyRenderState left alone would therefore show up as a mismatch.
TEST_P(ElementRenderState, MatchesTheElement) {
  const StateCase& c = GetParam();
  FakeElement e;
  e.polygonMode = c.polygon;
  e.cullFace = c.cull;
  e.multisampleMode = c.multisample;
  e.lighting = c.lighting;
  e.depthTest = c.depth;
  e.depthWrite = c.write;
  e.separateSpecular = c.specular;
  // Start from the opposite of what the element wants.
  glPolygonMode(GL_FRONT_AND_BACK, c.polygon == GL_FILL ? GL_LINE : GL_FILL);
  if (c.cull) glDisable(GL_CULL_FACE); else glEnable(GL_CULL_FACE);
  if (c.lighting) glDisable(GL_LIGHTING); else glEnable(GL_LIGHTING);
  if (c.depth) glDisable(GL_DEPTH_TEST); else glEnable(GL_DEPTH_TEST);
  glDepthMask(c.write ? GL_FALSE : GL_TRUE);
  if (c.multisampleOn) glDisable(GL_MULTISAMPLE); else glEnable(GL_MULTISAMPLE);
  // Width 4 differs from the expected 1, so the check at the end shows a real reset.
  glLineWidth(4);
  e.ApplyRenderState();

  GLint modes[2] = {}, cullMode = 0, twoSided = -1, colour = 0;
  GLboolean mask = 0;
  GLfloat width = 0, point = 0;
  glGetIntegerv(GL_POLYGON_MODE, modes);
  glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
  glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
  glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &colour);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  glGetFloatv(GL_LINE_WIDTH, &width);
  glGetFloatv(GL_POINT_SIZE, &point);
  EXPECT_EQ(modes[0], c.polygon) << c.what;
  EXPECT_EQ(modes[1], c.polygon) << c.what;
  EXPECT_EQ(glIsEnabled(GL_CULL_FACE) != 0, c.cull != 0) << c.what;
  // The culled face is compared just when culling is on; an element with cull face 0 names no
  // face.
  if (c.cull) {
    EXPECT_EQ(cullMode, c.cull) << c.what;
  }
  // Without culling the back faces are visible, so lighting has to cover both sides.
  EXPECT_EQ(twoSided != 0, c.cull == 0) << c.what;
  EXPECT_EQ(glIsEnabled(GL_LIGHTING) != 0, c.lighting) << c.what;
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) != 0, c.depth) << c.what;
  EXPECT_EQ(mask != 0, c.write) << c.what;
  EXPECT_EQ(colour, c.specular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR) << c.what;
  EXPECT_EQ(glIsEnabled(GL_MULTISAMPLE) != 0, c.multisampleOn) << c.what;
  EXPECT_EQ(width, 1.0f);
  EXPECT_EQ(point, 2.0f);
}

// The multisample field is the element's setting and the last field the expected GL state: setting
// 0 ends up on in these cases, setting 2 off.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElementRenderState,
    ::testing::Values(StateCase{"defaults, multisampling forced on", GL_FILL, GL_BACK, 0, true, true, true, true, true},
                      StateCase{"wireframe, two-sided, all off", GL_LINE, 0, 2, false, false, false, false, false},
                      StateCase{"front culling", GL_POINT, GL_FRONT, 0, true, false, true, false, true}));

// ---- stencil set-up ----

struct StencilCase {
  const char* what;
  uint8_t bits;
  bool option, maskElement, legacyDisabled;
  int32_t mode;  // rendering mode: 1 is an alternative blend mode
  bool changes;
  GLint func, ref, valueMask, writeMask;
};

class ElementStencilSetUp : public ElementPixels, public ::testing::WithParamInterface<StencilCase> {};

// Reads the stencil state before, during and after. ApplyStencil(true) and ApplyStencil(false)
// form a pair, and the second has to bring back what the caller had, including in the cases where
// the first changes nothing.
TEST_P(ElementStencilSetUp, SetsTheFunctionAndPopsIt) {
  const StencilCase& c = GetParam();
  DrawScene s(true);
  s.scene.SetLegacyMaskDisabled(c.legacyDisabled);
  s.scene.SetRenderingMode(c.mode);
  s.scene.IsAltBlendMode(true);
  RectElement* e = s.Add(1, 0);
  e->SetMaskBits(c.bits);
  e->SetMaskOption(c.option);
  e->SetFlagG(c.maskElement);
  // Unusual values that none of the changing cases expects for function, reference or value mask,
  // so leftovers are easy to tell from settings made by the element.
  glStencilFunc(GL_NEVER, 5, 0x0F);
  glStencilMask(0xFF);
  auto read = [] {
    std::array<GLint, 4> v{};
    glGetIntegerv(GL_STENCIL_FUNC, &v[0]);
    glGetIntegerv(GL_STENCIL_REF, &v[1]);
    glGetIntegerv(GL_STENCIL_VALUE_MASK, &v[2]);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &v[3]);
    return v;
  };
  const auto before = read();
  e->ApplyStencil(true);
  const auto during = read();
  e->ApplyStencil(false);
  EXPECT_EQ(read(), before) << c.what << ": the pop restores the caller's state";
  if (!c.changes) {
    EXPECT_EQ(during, before) << c.what;
    return;
  }
  EXPECT_EQ(during[0], c.func) << c.what;
  EXPECT_EQ(during[1], c.ref) << c.what;
  EXPECT_EQ(during[2], c.valueMask) << c.what;
  EXPECT_EQ(during[3], c.writeMask) << c.what;
}

// Bits 0 give reference 128 and mask 128 | 192 = 192; bits 2 give 160 and 224. Write mask 0x7F
// keeps bit 7 from being written. The alternative blend mode leaves the caller's 0xFF in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElementStencilSetUp,
    ::testing::Values(StencilCase{"no mask bits: greater", 0, false, false, true, 0, true, GL_GREATER, 128, 192, 0x7F},
                      StencilCase{"masked inside: equal", 2, true, false, true, 0, true, GL_EQUAL, 160, 224, 0x7F},
                      StencilCase{"masked outside: greater", 2, false, false, true, 0, true, GL_GREATER, 160, 224, 0x7F},
                      StencilCase{"alternative blend mode keeps the write mask", 2, true, false, true, 1, true, GL_EQUAL,
                                  160, 224, 0xFF},
                      StencilCase{"mask elements set their own", 2, true, true, true, 0, false, 0, 0, 0, 0},
                      StencilCase{"legacy masking", 2, true, false, false, 0, false, 0, 0, 0, 0}));

// A channel whose output keeps stencil bit 7: one mask level fewer, and bit 6 is kept from writes too.
class TopBitChannel : public FakeSceneChannel {
public:
  bool KeepsTopStencilBit() const override { return true; }
};

TEST_F(ElementPixels, ChannelKeepingTheTopBitLeavesOneLevelFewer) {
  DrawScene s(true);
  TopBitChannel channel;
  s.scene.SetChannel(&channel);
  s.scene.SetLegacyMaskDisabled(true);
  RectElement* e = s.Add(1, 0);
  // Level 7 is refused on this channel, which leaves level 6 as the highest. The bit that level 6
  // sets is replaced by SetMaskBits below.
  EXPECT_FALSE(e->ToggleMaskLevel(7));
  EXPECT_TRUE(e->ToggleMaskLevel(6));
  e->SetMaskBits(2);
  // Half of the usual 128 + 32, as everything moves down by one bit. The mask is then 80 | 224 =
  // 240.
  EXPECT_EQ(e->GetStencilRef(), 64 + 16);
  EXPECT_EQ(e->GetStencilMask(), 80 | 224);
  EXPECT_EQ(e->GetMaskLevel(), 1);
  e->ApplyStencil(true);
  GLint writeMask = 0;
  glGetIntegerv(GL_STENCIL_WRITEMASK, &writeMask);
  e->ApplyStencil(false);
  // 0x3F leaves out bits 6 and 7, where an ordinary channel gives 0x7F.
  EXPECT_EQ(writeMask, 0x3F);
  // The local channel is destroyed before the scene, which was declared earlier, so the scene gets
  // its own channel back first.
  s.scene.SetChannel(&s.channel);
}

TEST_F(ElementPixels, StencilOfAnElementWithoutSceneDoesNothing) {
  FakeElement e;
  e.SetMaskBits(2);
  glStencilFunc(GL_NEVER, 5, 0x0F);
  e.ApplyStencil(true);
  GLint func = 0;
  glGetIntegerv(GL_STENCIL_FUNC, &func);
  EXPECT_EQ(func, GL_NEVER);
  e.ApplyStencil(false);  // nothing was pushed: nothing is popped
  // An unmatched attribute pop would leave a stack underflow error to be found here.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ---- render passes ----

class LogEffect : public CObjectEffect {
public:
  // The effect works on its owner from the start. The show flag tells whether the element is still
  // drawn itself beside the effect.
  LogEffect(CPrimitive* owner, std::vector<std::string>* log, uint8_t show) : log(log) {
    m_pOwner = m_pTarget = owner;
    m_bDrawTarget = show;
  }
  void UpdateKeyFrames(bool) override {}
  void BeginRender() override { log->push_back("B"); }
  void EndRender() override { log->push_back("E"); }
  std::vector<std::string>* log;
};

// With show 0 the begin and end hooks still run, but the element is neither drawn nor given a
// selection box, so the centre stays black. With show 1 it is drawn once, in red, and asked for
// its selection once.
TEST_F(ElementPixels, EffectThatReplacesTheElementSuppressesItsDrawingAndBox) {
  struct Case { uint8_t show; std::vector<int> drawn; uint32_t centre; int selections; };
  for (Case c : {Case{0, {}, 0x000000, 0}, Case{1, {1}, 0xFF0000, 1}}) {
    DrawScene s(false);
    RectElement* e = s.Add(1, 0xFF0000);
    std::vector<std::string> hooks;
    e->AddObjectEffect(std::make_unique<LogEffect>(e, &hooks, c.show));
    // Clears the colour for each case, so that the pixel read at the end belongs to this case
    // alone.
    host->Clear(GL_COLOR_BUFFER_BIT);
    FrameValuesRef values = e->GetNode()->GetFrameValues(0, 0, false);
    e->Render(values.get(), nullptr, 0);
    EXPECT_EQ(s.log, c.drawn) << int(c.show);
    EXPECT_EQ(hooks, (std::vector<std::string>{"B", "E"})) << int(c.show);
    EXPECT_EQ(e->selectionCalls, c.selections) << int(c.show);
    EXPECT_EQ(Rgb(32, 32), c.centre) << int(c.show);
  }
}

TEST_F(ElementPixels, RenderKeepsTheCallersMatrixAndResetsTheTextureMatrix) {
  DrawScene s(false);
  RectElement* e = s.Add(1, 0xFF0000);
  glMatrixMode(GL_TEXTURE);
  // Leaves a shift in the texture matrix that Render has to remove, while the modelview shift set
  // below has to survive. Entry 12 is the x translation and entry 14 the z translation.
  glTranslatef(5, 0, 0);
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(0, 0, 0.25f);
  e->Render(nullptr, nullptr, 0);
  GLdouble model[16], texture[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_TEXTURE_MATRIX, texture);
  EXPECT_FLOAT_EQ(float(model[14]), 0.25f);
  EXPECT_EQ(texture[12], 0.0);
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  // A depth of 1 means that each matrix pushed during Render was popped again.
  EXPECT_EQ(depth, 1);
}

// Records the polygon offset it is drawn with.
class OffsetImage : public RectElement {
public:
  OffsetImage() : RectElement(nullptr, 0, 0, Type2DObject) {}
  // The offset is switched off once drawing is over, so its values have to be read from within
  // Draw.
  void Draw(const FrameValues*, void*, int32_t) override {
    enabled = glIsEnabled(GL_POLYGON_OFFSET_FILL);
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
  }
  GLboolean enabled = GL_FALSE;
  GLfloat factor = 0, units = 0;
};

TEST_F(ElementPixels, InPlaceImageIsOffsetByItsTie) {
  DrawScene s(false);
  auto* image = new OffsetImage;
  CNode* node = s.AddElement(image, 1);
  // A negative polygon offset pulls the image towards the viewer. This tie comes out as factor and
  // units of -1.
  node->SetTieOffset(-0.02f);
  image->RenderInPlace(nullptr, nullptr, 0);
  EXPECT_TRUE(image->enabled);
  EXPECT_FLOAT_EQ(image->factor, -1.0f);
  EXPECT_FLOAT_EQ(image->units, -1.0f);
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL)) << "switched off again after drawing";
}

// ---- selection box and motion path ----

struct SelectionCase {
  const char* what;
  bool focused, selected, inTransition, selectionOn, showsBox;
  int32_t kind;
  bool drawn;
  uint32_t edge;  // the box's left edge
  uint32_t axis;  // the +x axis line
};

class SelectionBox : public ElementPixels, public ::testing::WithParamInterface<SelectionCase> {};

// Draws the box for one combination of view and element state and probes two pixels, one on the
// box's left edge and one on the +x axis line.
TEST_P(SelectionBox, DrawsInTheStateColour) {
  const SelectionCase& c = GetParam();
  DrawingView view;  // outlives the scene, whose nodes may reach it as they go
  DrawScene s(false);
  s.channel.view = &view;
  RectElement* e = s.Add(1, 0);
  e->kind = c.kind;
  e->showsSelectionBox = c.showsBox;
  // With 64 pixels spanning -1 to 1, the left edge falls at (-0.49 + 1) * 32 = 16.32, which is
  // column 16. The probe at row 40 keeps clear of the axis line in row 32.
  const float bounds[6] = {-0.49f, 0.49f, -0.49f, 0.49f, -0.49f, 0.49f};
  std::copy(std::begin(bounds), std::end(bounds), e->localBounds);
  view.selectionOn = c.selectionOn;
  if (c.focused) view.focused = e;
  if (c.selected) view.selected.push_back(e->GetNode());
  // Membership of the active transition is what turns the box of a selected node from red to
  // yellow.
  if (c.inTransition) s.scene.AddToTransition(s.scene.GetActiveTransitionName(), e->GetNode());
  EXPECT_EQ(e->DrawSelection(GL(-1)), c.drawn) << c.what;
  EXPECT_EQ(Rgb(16, 40), c.edge) << c.what;
  EXPECT_EQ(Rgb(40, 32), c.axis) << c.what;
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1) << c.what;
}

// Focus gives a green box without axes, while selected nodes get a red axis line whatever the
// colour of their box. The undrawn cases change one condition at a time and leave both pixels
// black.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionBox,
    ::testing::Values(
        SelectionCase{"focused: green, no axes", true, false, false, true, true, Kind3DObject, true, 0x00FF00, 0},
        SelectionCase{"selected in the active transition: yellow", false, true, true, true, true, Kind3DObject, true,
                      0xFFFF00, 0xFF0000},
        SelectionCase{"selected only: red", false, true, false, true, true, Kind3DObject, true, 0xFF0000, 0xFF0000},
        SelectionCase{"not selected", false, false, false, true, true, Kind3DObject, false, 0, 0},
        SelectionCase{"selection drawing off", true, false, false, false, true, Kind3DObject, false, 0, 0},
        SelectionCase{"text window", true, false, false, true, true, KindTextWindow, false, 0, 0},
        SelectionCase{"light", true, false, false, true, true, KindLight, false, 0, 0},
        SelectionCase{"box switched off", true, false, false, true, false, Kind3DObject, false, 0, 0}));

class DrawnPath : public C3DMotionPath, public IMotionPathDraw {
public:
  explicit DrawnPath(int* draws) : draws(draws) {}
  // A clone shares the counter, so drawing is counted whether the element draws the path it was
  // given or a copy of it.
  C3DMotionPath* Clone() const override { return new DrawnPath(draws); }
  void DrawPath(void*) override { ++*draws; }
  int* draws;
};

TEST(ElementMotionPath, DrawnOnlyForASelectedNodeWhileEditing) {
  struct Case { bool selected, shown, canvas; int draws; };
  // The first case meets all three conditions, and each of the others drops one: selection, the
  // show flag, the canvas.
  for (Case c : {Case{true, true, true, 1}, Case{false, true, true, 0}, Case{true, false, true, 0}, Case{true, true, false, 0}}) {
    DrawingView view;
    DrawScene s(false);
    if (c.canvas) s.channel.view = &view;
    RectElement* e = s.Add(1, 0);
    int draws = 0;
    e->SetMotionPath(new DrawnPath(&draws));
    e->SetShowMotionPath(c.shown);
    if (c.selected) view.selected.push_back(e->GetNode());
    e->DrawMotionPath(GL(-1));
    EXPECT_EQ(draws, c.draws) << c.selected << c.shown << c.canvas;
  }
}

// ---- bounds and projection ----

struct BoundsCase {
  const char* what;
  void (*setUp)();
  float expected[6];
};

class TransformedBounds : public ElementPixels, public ::testing::WithParamInterface<BoundsCase> {};

// Runs the eight corners of the local box through the current GL modelview and takes the extremes
// per axis, which are again sorted as minimum and maximum.
TEST_P(TransformedBounds, CornersThroughTheModelview) {
  const BoundsCase& c = GetParam();
  FakeElement e;
  // The box is off centre in x, so a lost translation or a mix-up of axes changes the result.
  const float local[6] = {0, 2, -1, 1, -1, 1};
  std::copy(std::begin(local), std::end(local), e.localBounds);
  c.setUp();
  float out[6];
  e.GetTransformedBounds(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-5) << c.what << " " << i;
  float onlyXMax = 0;
  // Null outputs are allowed, and the one that is asked for still gets its value.
  e.GetTransformedBounds(nullptr, &onlyXMax, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(onlyXMax, c.expected[1], 1e-5);
}

// A quarter turn about z takes x from -y, giving -1 to 1, and y from x, giving 0 to 2. The scale
// of -1 in z swaps the two ends, yet the smaller one is still reported first.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransformedBounds,
    ::testing::Values(BoundsCase{"identity", [] {}, {0, 2, -1, 1, -1, 1}},
                      BoundsCase{"translated", [] { glTranslatef(1, 2, 3); }, {1, 3, 1, 3, 2, 4}},
                      BoundsCase{"scaled", [] { glScalef(2, 3, -1); }, {0, 4, -3, 3, -1, 1}},
                      BoundsCase{"turned about z", [] { glRotatef(90, 0, 0, 1); }, {-1, 1, 0, 2, -1, 1}}));

// Child a covers x from 1 to 3. Child b, doubled in size at -3, covers -5 to -1 in x and -2 to 2
// in y. The text window at 50 reaches to 51 and counts just when all kinds are asked for.
TEST_F(ElementPixels, GroupBoundsAreTheUnionOfItsChildren) {
  DrawingView view;  // outlives the scene, whose nodes may reach it as they go
  DrawScene s(false);
  s.channel.view = &view;
  CNode* group = s.AddElement(new FakeElement, 1);
  RectElement* a = s.Add(2, 0, group);
  RectElement* b = s.Add(3, 0, group);
  auto* window = new RectElement(nullptr, 4, 0, TypeWindow2D, KindTextWindow);
  s.AddElement(window, 4, group);
  for (RectElement* e : {a, b, window}) {
    const float unit[6] = {-1, 1, -1, 1, -1, 1};
    std::copy(std::begin(unit), std::end(unit), e->localBounds);
  }
  a->GetNode()->SetKey(XPosition, 0, 2, ModeLinear, true);
  b->GetNode()->SetKey(XPosition, 0, -3, ModeLinear, true);
  b->GetNode()->SetKey(XScale, 0, 2, ModeLinear, true);
  b->GetNode()->SetKey(YScale, 0, 2, ModeLinear, true);
  b->GetNode()->SetKey(ZScale, 0, 2, ModeLinear, true);
  window->GetNode()->SetKey(XPosition, 0, 50, ModeLinear, true);
  CPrimitive* g = group->GetPrimitive();
  struct Case { bool allKinds; float xmax; };
  for (Case c : {Case{false, 3}, Case{true, 51}}) {
    ASSERT_TRUE(g->ComputeGroupBounds(0, false, c.allKinds));
    EXPECT_FLOAT_EQ(g->localBounds[0], -5) << c.allKinds;
    EXPECT_FLOAT_EQ(g->localBounds[1], c.xmax) << c.allKinds;
    EXPECT_FLOAT_EQ(g->localBounds[2], -2) << c.allKinds;
    EXPECT_FLOAT_EQ(g->localBounds[3], 2) << c.allKinds;
  }
  EXPECT_TRUE(view.calls.empty()) << "a context was current: the canvas's is not taken";
  EXPECT_FALSE(a->ComputeGroupBounds(0, false, true)) << "no children";
  // Without a view there is no canvas to take a context from, and the bounds are refused although
  // the group has children.
  s.channel.view = nullptr;
  EXPECT_FALSE(g->ComputeGroupBounds(0, false, true)) << "no canvas";
}

// A plain TEST without the device fixture, so no context is current. The view logs true for taking
// its context and false for giving it back.
TEST(ElementBounds, TakesAndGivesBackTheCanvasContextWhenNoneIsCurrent) {
  DrawingView view;  // outlives the scene, whose nodes may reach it as they go
  DrawScene s(false);
  s.channel.view = &view;
  CNode* group = s.AddElement(new FakeElement, 1);
  s.Add(2, 0, group);
  group->GetPrimitive()->ComputeGroupBounds(0, false, true);
  EXPECT_EQ(view.calls, (std::vector<bool>{true, false}));
}

// Reports a fixed screen rectangle in the order left, right, top, bottom. The other overrides do
// nothing or answer false.
class BoundsWindow : public RectElement, public ITextWindowDraw {
public:
  BoundsWindow(float l, float r, float t, float b) : RectElement(nullptr, 0, 0, TypeWindow2D, KindTextWindow), rect{l, r, t, b} {}
  bool IsTextureFilterEnabled() const override { return false; }
  void SetTextureFilterEnabled(bool) override {}
  void HideScrollBars() override {}
  void UpdateScrollBars() override {}
  void GetDisplaySwitches(bool* a, bool* b) const override { *a = *b = false; }
  void SetDisplaySwitches(bool, bool) override {}
  void GetScreenRect(float* l, float* r, float* t, float* b) const override {
    *l = rect[0];
    *r = rect[1];
    *t = rect[2];
    *b = rect[3];
  }
  float rect[4];
};

TEST(ElementBounds, TextWindowBoundsWidenTheCallersRectangle) {
  DrawingView view;  // outlives the scene, whose nodes may reach it as they go
  DrawScene s(false);
  s.channel.view = &view;
  CNode* group = s.AddElement(new FakeElement, 1);
  s.AddElement(new BoundsWindow(10, 50, 20, 40), 2, group);
  s.AddElement(new BoundsWindow(30, 70, 5, 30), 3, group);
  s.Add(4, 0, group);  // not a text window
  // The rectangle is input as well as output, so the caller has to fill it first. Left becomes
  // min(20, 10, 30) = 10, right max(60, 50, 70) = 70, top min(25, 20, 5) = 5 and bottom max(35,
  // 40, 30) = 40.
  float l = 20, r = 60, t = 25, b = 35;
  EXPECT_TRUE(group->GetPrimitive()->GetTextWindowBounds(&l, &r, &t, &b, 0, false));
  EXPECT_EQ(l, 10);
  EXPECT_EQ(r, 70);
  EXPECT_EQ(t, 5);
  EXPECT_EQ(b, 40);
}

struct ProjectCase {
  const char* what;
  double x, y, w, h;
  double xs[4], ys[4];
};

class ProjectedCorners : public ElementPixels, public ::testing::WithParamInterface<ProjectCase> {};

// The corners come back in the order lower left, lower right, upper right, upper left, in viewport
// pixels with y pointing up.
TEST_P(ProjectedCorners, IntoTheViewport) {
  const ProjectCase& c = GetParam();
  DrawScene s(false);
  RectElement* e = s.Add(1, 0);
  e->extentW = c.w;
  e->extentH = c.h;
  e->GetNode()->SetKey(XPosition, 0, c.x, ModeLinear, true);
  e->GetNode()->SetKey(YPosition, 0, c.y, ModeLinear, true);
  double projection[16];
  // Indices 0, 5, 10 and 15 are the diagonal, so this is the identity matrix.
  for (int i = 0; i < 16; ++i) projection[i] = i % 5 == 0 ? 1.0 : 0.0;
  const int32_t viewport[4] = {0, 0, 64, 64};
  double xs[4], ys[4], zs[4];
  ASSERT_TRUE(e->ProjectCorners(0, 0, xs, ys, zs, GL(-1), projection, viewport)) << c.what;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(xs[i], c.xs[i], 1e-6) << c.what << " corner " << i;
    EXPECT_NEAR(ys[i], c.ys[i], 1e-6) << c.what << " corner " << i;
    // Depth 0 lies halfway between the near and far planes and so maps to 0.5.
    EXPECT_NEAR(zs[i], 0.5, 1e-6) << c.what << " corner " << i;
  }
}

// A width of 1 reaches from -0.5 to 0.5, which gives (-0.5 + 1) * 32 = 16 and 48. Moved to 0.5, it
// reaches from 0 to 1, which gives 32 and 64, and a height of 0.5 gives 24 and 40.
INSTANTIATE_TEST_SUITE_P(Cases, ProjectedCorners,
                         ::testing::Values(ProjectCase{"centred", 0, 0, 1, 1, {16, 48, 48, 16}, {16, 16, 48, 48}},
                                           ProjectCase{"moved right", 0.5, 0, 1, 0.5, {32, 64, 64, 32}, {24, 24, 40, 40}}));

// Supplies one missing requirement after another: first a node, then a channel. With both present
// the call succeeds, and it fails again at a frame that has no values.
TEST_F(ElementPixels, ProjectionNeedsNodeValuesAndAChannel) {
  double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const int32_t viewport[4] = {0, 0, 64, 64};
  double xs[4], ys[4], zs[4];
  FakeElement loose;
  EXPECT_FALSE(loose.ProjectCorners(0, 0, xs, ys, zs, nullptr, projection, viewport)) << "no node";

  NodeRef node(new CNode(new FakeElement, nullptr, true));
  CPrimitive* e = node->GetPrimitive();
  EXPECT_FALSE(e->ProjectCorners(0, 0, xs, ys, zs, nullptr, projection, viewport)) << "no channel anywhere";
  FakeChannel current;
  SceneDrawSettings::SetCurrentChannel(&current);
  EXPECT_TRUE(e->ProjectCorners(0, 0, xs, ys, zs, nullptr, projection, viewport)) << "the current channel stands in";
  // While the last frame is held, frame 1000 would still have values; without the hold there are
  // none past the end.
  node->GetAnimation()->SetHoldLastFrame(false);
  EXPECT_FALSE(e->ProjectCorners(1000, 0, xs, ys, zs, nullptr, projection, viewport)) << "no values at that frame";
  // The current channel is a global pointer to a local object, so it is cleared before that object
  // goes.
  SceneDrawSettings::SetCurrentChannel(nullptr);
}

}  // namespace
}  // namespace kesto::testing
