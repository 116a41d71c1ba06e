// Frame update and scene rendering on a headless context: drawing order by depth, ties, groups, blend
// functions, masks and opacity in pixels, the camera and the render event.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "SceneDrawFakes.h"
#include "render_device/testing/HostDeviceTest.h"
#include "scene/SceneElements.h"

namespace kesto::testing {
namespace {

// Clears the target to opaque black and the stencil to 0 before each test, so a pixel no element
// covers reads 000000 and a stencil value other than 0 must have been written during the test.
class FramePixels : public HostDeviceTest {
protected:
  void SetUp() override {
    HostDeviceTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the lines below would go on to use host after a failed start.
    if (HasFatalFailure()) return;
    host->ClearColor(0, 0, 0, 1);
    host->ClearStencil(0);
    host->Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  uint32_t Rgb(int x, int y) {
    // Finish comes before the read so that drawing still queued is in the pixels that are
    // compared.
    host->Finish();
    // Dropping the alpha byte leaves 0xRRGGBB, the form in which the tests give their colours:
    // opaque green 0x00FF00FF becomes 0x00FF00.
    return Gl().ReadPixel(x, y) >> 8;  // red in the highest byte, alpha in the lowest
  }
  uint32_t Centre() { return Rgb(Width() / 2, Height() / 2); }
};

// Sets a single linear key at frame 0, which is the frame the depth tests draw, so z is exactly
// the value given there.
void KeyZ(CNode* node, double z) { node->SetKey(ZPosition, 0, z, ModeLinear, true); }

// ---- drawing order ----

struct DepthCase {
  const char* what;
  // Goes to SetRenderingMode; the cases use 0 and 1, where 1 walks the depth list the other way
  // round.
  int32_t mode;
  double cameraYRotation;  // about Y; 180 turns the camera round
  std::vector<double> z;   // nodes 1, 2, 3: red, green, blue
  // Node ids in the order they are drawn, so the last one is on top.
  std::vector<int> expected;
  // The colour of the last id in expected, since that element covers the centre after the others.
  uint32_t centre;
};

class DepthOrder : public FramePixels, public ::testing::WithParamInterface<DepthCase> {};

// Checks the order twice over: the log shows who was drawn when, and the centre pixel shows that
// the last one drawn really covers the rest. With z -1, -5, -3 the far-first order is 2, 3, 1, so
// node 1 leaves red in the centre.
TEST_P(DepthOrder, FarNodesFirstAndTheLastDrawnShows) {
  const DepthCase& c = GetParam();
  DrawScene s(true);
  const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
  // Ids count from 1 while colours and z are indexed from 0, so node 1 takes colours[0] and z[0].
  for (int i = 0; i < 3; ++i) KeyZ(s.Add(i + 1, colours[i])->GetNode(), c.z[size_t(i)]);
  s.scene.GetCameraNode()->SetKey(YRotation, 0, c.cameraYRotation, ModeLinear, true);
  s.scene.SetRenderingMode(c.mode);
  s.scene.IsAltBlendMode(true);
  s.scene.Render(-1, 0, 0, 1);
  EXPECT_EQ(s.log, c.expected) << c.what;
  EXPECT_EQ(Centre(), c.centre) << c.what;
}

// Fast mode and a turned camera each reverse the walk from 2, 3, 1 to 1, 3, 2; together they
// cancel out, which is why the last case expects the first case's order and colour again.
INSTANTIATE_TEST_SUITE_P(
    Modes, DepthOrder,
    ::testing::Values(DepthCase{"nearer z drawn later", 0, 0, {-1, -5, -3}, {2, 3, 1}, 0xFF0000},
                      DepthCase{"fast mode walks backwards", 1, 0, {-1, -5, -3}, {1, 3, 2}, 0x00FF00},
                      DepthCase{"equal z keeps id order", 0, 0, {-2, -2, -2}, {1, 2, 3}, 0x0000FF},
                      DepthCase{"camera turned round flips the walk", 0, 180, {-1, -5, -3}, {1, 3, 2}, 0x00FF00},
                      DepthCase{"turned round in fast mode", 1, 180, {-1, -5, -3}, {2, 3, 1}, 0xFF0000}));

// An angle counts as turned round strictly between 90 and 270 degrees once whole turns are taken
// off: 91 and 269 do, 90 and 270 do not, 540 is 180 and does, 719 is 359 and does not. Half turns
// about both X and Y amount to a roll about Z, so the camera faces forwards again.
TEST(CameraFacing, ExactlyOneOfXAndYTurnedRound) {
  struct Case { double x, y; bool backwards; };
  for (Case c : {Case{0, 0, false}, Case{0, 180, true}, Case{180, 0, true}, Case{180, 180, false}, Case{0, 90, false},
                 Case{0, 91, true}, Case{0, 269, true}, Case{0, 270, false}, Case{0, -180, true}, Case{0, 540, true},
                 Case{0, 719, false}}) {
    FrameValues v{};
    v[XRotation] = c.x;
    v[YRotation] = c.y;
    EXPECT_EQ(CameraFacesBackwards(v), c.backwards) << c.x << "/" << c.y;
  }
}

// A group at z -10 holds A at z 0; B lies at z -5. By own z the order is P, B, A; in eye space A sits
// with its group, behind B, and the far nodes come first.
TEST_F(FramePixels, TrueDepthOrderingUsesEyeSpaceDepth) {
  // Own z gives P -10, B -5, A 0, hence 1, 3, 2. In eye space A is at -10 + 0 = -10, level with P
  // and behind B. There the child 2 is expected before its group 1, unlike nodes of equal own z,
  // which keep id order.
  struct Case { bool true3D; std::vector<int> expected; };
  for (const Case& c : {Case{false, {1, 3, 2}}, Case{true, {2, 1, 3}}}) {
    DrawScene s(true);
    RectElement* p = s.Add(1, 0xFF0000);
    RectElement* a = s.Add(2, 0x00FF00, p->GetNode());
    RectElement* b = s.Add(3, 0x0000FF);
    KeyZ(p->GetNode(), -10);
    KeyZ(a->GetNode(), 0);
    KeyZ(b->GetNode(), -5);
    p->GetNode()->GetAnimation()->ResetPlayback(0);  // the child's transform reads its parent's play frame
    SceneDrawSettings::SetTrue3DOrdering(c.true3D);
    s.scene.Render(-1, 0, 0, 1);
    // The ordering switch is a static setting, not part of the scene, so leaving it on would carry
    // it into the next case and into other tests.
    SceneDrawSettings::SetTrue3DOrdering(false);
    EXPECT_EQ(s.log, c.expected) << "true 3D " << c.true3D;
  }
}

TEST(SceneRenderDepth, TrueDepthWithoutCameraDrawsNothing) {
  True3D on;
  DrawScene s(false);
  s.Add(1, 0xFF0000);
  // Having no camera is not reported as a failure: the pass answers true, yet it draws nothing and
  // does not count as a render.
  EXPECT_TRUE(s.scene.Render(-1, 0, 0, 0));
  EXPECT_TRUE(s.log.empty());
  EXPECT_EQ(s.scene.GetRenderCount(), 0u);
}

// The offset is -0.01 times the node's place among the nodes that share its z, and the count
// starts again at the next z. The three nodes at -2 get -0.01, -0.02 and -0.03 in the order they
// were added, and the one at -4 gets -0.01.
TEST(SceneRenderDepth, TiesGetGrowingOffsetsInListOrder) {
  DrawScene s(false);
  std::vector<CNode*> nodes;
  for (int i = 1; i <= 4; ++i) nodes.push_back(s.Add(i, 0)->GetNode());
  KeyZ(nodes[0], -2);
  KeyZ(nodes[1], -4);
  KeyZ(nodes[2], -2);
  KeyZ(nodes[3], -2);
  CSceneGraph::RenderList list;
  s.scene.BuildRenderList(-1, list, false, 0, 0, nullptr, nullptr);
  // The size has to be right before the next line dereferences begin(), so this one is an
  // assertion that ends the test.
  ASSERT_EQ(list.size(), 4u);
  // The farthest node, at z -4, leads the list although it was added second.
  EXPECT_EQ(list.begin()->second, nodes[1]);
  EXPECT_FLOAT_EQ(nodes[1]->GetTieOffset(), -0.01f);  // alone at its z
  EXPECT_FLOAT_EQ(nodes[0]->GetTieOffset(), -0.01f);
  EXPECT_FLOAT_EQ(nodes[2]->GetTieOffset(), -0.02f);
  EXPECT_FLOAT_EQ(nodes[3]->GetTieOffset(), -0.03f);
}

// No node has a z key, so depth does not separate them and they would come out in id order. With
// priority on, members 4 and 5 move up directly behind group 1, ahead of 2 and 3.
TEST(SceneRenderDepth, GroupPriorityDrawsMembersWithTheirGroup) {
  struct Case { bool priority; std::vector<int> expected; };
  for (const Case& c : {Case{false, {1, 2, 3, 4, 5}}, Case{true, {1, 4, 5, 2, 3}}}) {
    DrawScene s(true);
    CNode* group = s.Add(1, 0)->GetNode();
    s.Add(2, 0);
    s.Add(3, 0);
    s.Add(4, 0, group);  // members added last still follow their group
    s.Add(5, 0, group);
    s.scene.SetSceneProperty("Use Group Priority", Variant(int32_t(c.priority ? 1 : 0)));
    s.scene.Render(-1, 0, 0, 1);
    EXPECT_EQ(s.log, c.expected) << "priority " << c.priority;
  }
}

TEST(SceneRenderDepth, NodesLeftOutAdvanceOnlyWhenThePassMayAdvance) {
  DrawScene s(false);
  CNode* late = s.Add(1, 0)->GetNode();
  // The node comes in at frame 10 and both passes draw frame 0, so it is left out of the drawing
  // each time and the log holds node 2 twice.
  late->SetInFrame(10, false);
  s.Add(2, 0);
  CNodeAnimation* anim = late->GetAnimation();
  // Starts the play frame at a known 0, so that a single step can be told from none.
  anim->ResetPlayback(0);
  s.scene.Render(-1, 0, 0, 1);
  EXPECT_EQ(anim->GetPlayFrame(), 0);
  // The last argument decides: with 1 in the pass above the play frame stays at 0, with 0 it steps
  // to 1 even though the node is not drawn.
  s.scene.Render(-1, 0, 0, 0);
  EXPECT_EQ(anim->GetPlayFrame(), 1);
  EXPECT_EQ(s.log, (std::vector<int>{2, 2}));
}

TEST(SceneRenderDepth, TextWindowsOnlyPass) {
  DrawScene s(false);
  s.Add(1, 0);
  // Gets the text window kind, unlike node 1, which is added with the defaults; the pass is
  // expected to log this one alone.
  s.AddElement(new RectElement(&s.log, 2, 0, TypeWindow2D, KindTextWindow), 2);
  s.scene.SetTextWindowsOnly(true);
  s.scene.Render(-1, 0, 0, 1);
  EXPECT_EQ(s.log, std::vector<int>{2});
}

TEST(SceneRenderDepth, FilteredPassSwitchesTextWindowsAndPutsThemBack) {
  struct Case { bool multiView; bool filterWhileDrawn; std::vector<std::string> calls; };
  for (const Case& c : {Case{false, false, {}}, Case{true, true, {"hide", "update"}}}) {
    // Declared before the scene, so it is destroyed after the scene whose channel points at it.
    DrawingView view;
    view.multiView = c.multiView;
    DrawScene s(false);
    s.channel.view = &view;
    auto* window = new SwitchWindow(&s.log);
    s.AddElement(window, 16);
    s.scene.Render(-1, 0, 0, 1);
    EXPECT_EQ(s.log, std::vector<int>{16});
    // The switch has to be noted while the window draws, because the pass puts it back before
    // Render returns and a look afterwards would find false in both cases.
    EXPECT_EQ(window->filterWhileDrawn, c.filterWhileDrawn) << c.multiView;
    EXPECT_EQ(window->calls, c.calls) << c.multiView;
    EXPECT_FALSE(window->filter) << "the filter switch is put back";
    EXPECT_TRUE(window->first && window->second) << "the display switches are put back";
  }
}

// A gleaming template (a glow on it) has no template pass of the scene's.
TEST(SceneRenderDepth, TemplatePassRunsBeforeItsFirstPart) {
  // The scene runs its own template pass only when the template neither draws itself nor gleams.
  // Id 1 is in the log exactly when the template has drawing of its own, and then it comes before
  // its parts 2 and 3.
  struct Case { bool ownDrawing, gleam; std::vector<int> drawn; int passes; };
  for (const Case& c : {Case{false, false, {2, 3}, 1}, Case{true, false, {1, 2, 3}, 0}, Case{false, true, {2, 3}, 0},
                        Case{true, true, {1, 2, 3}, 0}}) {
    DrawScene s(false);
    auto* tmpl = new TemplateElement(&s.log, 1, c.ownDrawing, c.gleam);
    CNode* parent = s.AddElement(tmpl, 1);
    s.Add(2, 0, parent);
    s.Add(3, 0, parent);
    s.scene.Render(-1, 0, 0, 0);
    EXPECT_EQ(s.log, c.drawn) << "own drawing " << c.ownDrawing << ", gleam " << c.gleam;
    EXPECT_EQ(tmpl->templatePasses, c.passes) << "own drawing " << c.ownDrawing << ", gleam " << c.gleam;
    EXPECT_EQ(tmpl->movieSteps, 1) << "a pass that may advance steps the template's movie";
    // A last argument of 2 must not advance the movie, so the step count stays at the 1 left by
    // the pass before.
    s.scene.Render(-1, 0, 0, 2);
    EXPECT_EQ(tmpl->movieSteps, 1);
  }
}

// Records the cue bytes the frame update hands it.
class CueElement : public FakeElement {
public:
  CueElement(int32_t type, int32_t kindMask) : FakeElement(type, kindMask) {}
  // Appends instead of overwriting, so a comparison with cues catches a missing or repeated call
  // as well as wrong values; an empty list means no call came.
  void SetClipDrawFlags(bool first, bool second) override { cues.push_back({first, second}); }
  std::vector<std::pair<bool, bool>> cues;
};

TEST(SceneUpdateFrame, ClipsMixersAndSqueezebacksGetTheirCueBytes) {
  struct Case { int32_t type, kind, mask; std::vector<std::pair<bool, bool>> cues; };
  // The type decides, not the kind: the mixer, the squeezeback and the plain 2D object share
  // Kind3DObject, yet get {true, false}, {false, false} and no call. Kind mask 0 selects no
  // element, so the clip in that case gets no call either.
  for (const Case& c : {Case{TypeClip, KindClip, -1, {{true, false}}}, Case{TypeSDMixer, Kind3DObject, -1, {{true, false}}},
                        Case{TypeSqueezeBack, Kind3DObject, -1, {{false, false}}}, Case{TypeClip, KindClip, 0, {}},
                        Case{Type2DObject, Kind3DObject, -1, {}}}) {
    DrawScene s(false);
    auto* e = new CueElement(c.type, c.kind);
    s.AddElement(e, 1);
    s.scene.UpdateFrame(c.mask, 0, 0, true);
    EXPECT_EQ(e->cues, c.cues) << c.type << "/" << c.mask;
  }
}

// ---- blend functions ----

struct BlendCase {
  int32_t mode;
  GLint src, dst, srcAlpha, dstAlpha;
};

class BlendModes : public FramePixels, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(BlendModes, SetTheModesFunctions) {
  const BlendCase& c = GetParam();
  DrawScene s(true);
  s.scene.SetRenderingMode(c.mode);
  // Sets functions that no mode in the table uses. A mode that sets its own then shows as a
  // change, and modes -1 and 7, which must leave blending alone, show these values unchanged.
  host->BlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_DST_ALPHA, GL_ZERO);
  s.scene.ApplyBlendMode();
  GLint v[4] = {};
  glGetIntegerv(GL_BLEND_SRC_RGB, &v[0]);
  glGetIntegerv(GL_BLEND_DST_RGB, &v[1]);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &v[2]);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &v[3]);
  EXPECT_EQ(v[0], c.src) << "mode " << c.mode;
  EXPECT_EQ(v[1], c.dst) << "mode " << c.mode;
  EXPECT_EQ(v[2], c.srcAlpha) << "mode " << c.mode;
  EXPECT_EQ(v[3], c.dstAlpha) << "mode " << c.mode;
}

// Modes 2 and 3 differ only in the source alpha factor. For alpha 0.5 over an opaque target, mode
// 2 leaves 0.5 * 0.5 + 0.5 = 0.75 in the target's alpha, while mode 3 leaves 0.5 + 0.5 = 1. Mode 0
// sets the same functions as mode 3.
INSTANTIATE_TEST_SUITE_P(
    Modes, BlendModes,
    ::testing::Values(BlendCase{1, GL_SRC_ALPHA_SATURATE, GL_ONE, GL_SRC_ALPHA_SATURATE, GL_ONE},
                      BlendCase{2, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                      BlendCase{3, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
                      BlendCase{0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
                      BlendCase{4, GL_SRC_ALPHA_SATURATE, GL_ONE, GL_ONE_MINUS_DST_ALPHA, GL_ONE},
                      BlendCase{-1, GL_DST_COLOR, GL_ZERO, GL_DST_ALPHA, GL_ZERO},
                      BlendCase{7, GL_DST_COLOR, GL_ZERO, GL_DST_ALPHA, GL_ZERO}));

// ---- opacity and masks in pixels ----

TEST_F(FramePixels, HalfTransparentUnderHalfTransparentShowsAQuarter) {
  // A child's opacity is multiplied by its parent's: 0.5 * 0.5 = 0.25, so white over the black
  // target gives 0.25 * 255 = 63.75.
  DrawScene s(true);
  CNode* parent = s.AddElement(new FakeElement, 1);
  RectElement* child = s.Add(2, 0xFFFFFF, parent);
  parent->SetKey(Transparency, 0, 50, ModeLinear, true);
  child->GetNode()->SetKey(Transparency, 0, 50, ModeLinear, true);
  s.scene.SetRenderingMode(0);
  // ApplyBlendMode is there for the blend functions; blending itself is switched on here, since
  // without it white would overwrite the black whatever its alpha.
  host->Enable(GL_BLEND, nullptr);
  s.scene.ApplyBlendMode();
  s.scene.Render(-1, 0, 0, 1);
  const uint32_t c = Centre();
  // Takes blue, green and red in turn; the tolerance of 2 leaves room for rounding to whole byte
  // values.
  for (int shift : {0, 8, 16}) EXPECT_NEAR(double((c >> shift) & 0xFF), 0.25 * 255, 2.0);
}

struct MaskCase {
  const char* what;
  bool option;   // the masked element's mask option: inside the mask (equal) or outside it (greater)
  // Colours expected at a quarter and at three quarters of the width, 0x000000 being the cleared
  // background.
  uint32_t left, right;
};

class MaskPixels : public FramePixels, public ::testing::WithParamInterface<MaskCase> {};

// The mask covers the left half and writes the masked group's reference; its group draws full width.
TEST_P(MaskPixels, MaskedElementDrawsByItsMaskOption) {
  const MaskCase& c = GetParam();
  DrawScene s(true);
  s.scene.SetLegacyMaskDisabled(true);
  auto* mask = new StencilMaskElement(&s.log, 1, 0);
  // The mask and the element below it get the same mask bits, which is what ties the two together.
  mask->SetMaskBits(2);
  mask->x1 = 0.0f;
  s.AddElement(mask, 1);
  RectElement* masked = s.Add(2, 0x00FF00);
  masked->SetMaskBits(2);
  masked->SetMaskOption(c.option);
  // The value is asked of the masked element instead of being written as a constant, so the mask
  // marks the stencil with just the number that element is tested against.
  mask->value = uint8_t(masked->GetStencilRef());
  s.scene.Render(-1, 0, 0, 1);
  // The two samples lie a quarter of the width to either side of the mask's edge in the middle, so
  // rounding at that edge cannot change them.
  EXPECT_EQ(Rgb(Width() / 4, Height() / 2), c.left) << c.what;
  EXPECT_EQ(Rgb(3 * Width() / 4, Height() / 2), c.right) << c.what;
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST)) << "the pass leaves the stencil test as it found it";
}

// On the left the stencil holds the reference, so the equal test passes and the greater test
// fails. On the right it still holds the cleared 0, so equal fails and a reference above 0 passes
// as greater.
INSTANTIATE_TEST_SUITE_P(Options, MaskPixels,
                         ::testing::Values(MaskCase{"inside the mask", true, 0x00FF00, 0x000000},
                                           MaskCase{"outside the mask", false, 0x000000, 0x00FF00}));

TEST_F(FramePixels, InvisibleMaskIsNotDrawn) {
  DrawScene s(true);
  s.scene.SetLegacyMaskDisabled(true);
  auto* mask = new StencilMaskElement(&s.log, 1, 0);
  mask->SetMaskBits(2);
  CNode* maskNode = s.AddElement(mask, 1);
  // Transparency 100 makes the mask wholly invisible.
  maskNode->SetKey(Transparency, 0, 100, ModeLinear, true);
  // This element is black on a black target, so pixels could not show whether it was drawn; the
  // test goes by the log instead.
  s.Add(2, 0)->SetMaskBits(2);
  s.scene.Render(-1, 0, 0, 1);
  EXPECT_EQ(s.log, std::vector<int>{2});
}

// ---- the camera ----

struct CameraFixture {
  // Gives the camera the range 10 to 20 with x running from 1.0 to 2.0, so inside it x is 1 +
  // (frame - 10) / 10: 1.5 at frame 15 and 1.2 at frame 12.
  CameraFixture() : s(true) {
    camera = s.scene.GetCameraNode();
    camera->SetInFrame(10, false);
    camera->SetOutFrame(20, false, false);
    // With holding off, frames past 20 test the scene's own fallback and not the animation's hold
    // of its last frame.
    camera->GetAnimation()->SetHoldLastFrame(false);
    camera->SetKey(XPosition, 10, 1.0, ModeLinear, true);
    camera->SetKey(XPosition, 20, 2.0, ModeLinear, true);
  }
  DrawScene s;
  CNode* camera;
};

// A frame outside the range is moved to the nearer end, and the frame really used is reported: 5
// reads frame 10 and 25 reads frame 20.
TEST(SceneCamera, ValuesFallBackToTheNearerEnd) {
  CameraFixture f;
  struct Case { int32_t frame; double x; int32_t used; };
  for (Case c : {Case{15, 1.5, 15}, Case{5, 1.0, 10}, Case{25, 2.0, 20}, Case{10, 1.0, 10}}) {
    // No case expects -7, so a call that leaves the output unwritten fails the comparison.
    int32_t used = -7;
    FrameValuesRef v = f.s.scene.GetCameraValues(c.frame, 0, &used);
    ASSERT_TRUE(v) << c.frame;
    EXPECT_DOUBLE_EQ(v[XPosition], c.x) << c.frame;
    EXPECT_EQ(used, c.used) << c.frame;
  }
  EXPECT_EQ(f.s.scene.GetCameraOutFrame(), 20);

  DrawScene bare(false);
  int32_t used = -7;
  // Without a camera the result is empty, but the used frame is still written, as 0.
  EXPECT_FALSE(bare.scene.GetCameraValues(5, 0, &used));
  EXPECT_EQ(used, 0);
  EXPECT_EQ(bare.scene.GetCameraOutFrame(), 0);
}

TEST_F(FramePixels, CameraAtFrameClampsAndLoadsIdentityFirst) {
  CameraFixture f;
  struct Case { int32_t frame; double x; };
  for (Case c : {Case{25, 2.0}, Case{5, 1.0}, Case{12, 1.2}}) {
    host->MatrixMode(GL_MODELVIEW);
    // Puts a translation in the modelview matrix so that loading the identity can be seen. Without
    // that load, 3 would still stand in m[12], the x translation of a column-major matrix.
    host->Translatef(3, 4, 5);
    ViewCamera* cam = f.s.Camera();
    // The same camera serves all three cases, so its records are emptied for the size checks below
    // to count this call alone.
    cam->views.clear();
    cam->taken.clear();
    f.s.scene.ApplyCameraAtFrame(c.frame, 0);
    ASSERT_EQ(cam->views.size(), 1u) << c.frame;
    EXPECT_NEAR(cam->views[0], c.x, 1e-9) << c.frame;
    ASSERT_EQ(cam->taken.size(), 1u);
    EXPECT_NEAR(cam->taken[0], c.x, 1e-9);
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[12], 0.0);
  }
}

// ---- frame update ----

TEST(SceneUpdateFrame, HandsValuesOrEndsDrawing) {
  DrawScene s(true);
  RectElement* a = s.Add(1, 0);
  RectElement* b = s.Add(2, 0);
  auto* window = new RectElement(&s.log, 3, 0, TypeWindow2D, KindTextWindow);
  s.AddElement(window, 3);
  // Linear from 4 at frame 0 to 14 at frame 10, so frame 5 gives 9.
  a->GetNode()->SetKey(XPosition, 0, 4.0, ModeLinear, true);
  a->GetNode()->SetKey(XPosition, 10, 14.0, ModeLinear, true);
  b->GetNode()->SetInFrame(50, false);  // no values at frame 5

  // Without apply, elements of the asked kind get their drawing ended whether or not they have
  // values at this frame, and no values are handed out.
  s.scene.UpdateFrame(Kind3DObject, 5, 0, false);
  EXPECT_EQ(a->endDraws, 1);
  EXPECT_EQ(b->endDraws, 1);
  EXPECT_EQ(window->endDraws, 0) << "outside the kind mask";
  EXPECT_TRUE(a->taken.empty());
  EXPECT_TRUE(s.Camera()->views.empty()) << "no camera matrix without apply";

  s.scene.UpdateFrame(Kind3DObject, 5, 0, true);
  EXPECT_EQ(a->taken, std::vector<double>{9.0});
  EXPECT_TRUE(b->taken.empty());
  EXPECT_EQ(b->endDraws, 2);
  // The camera's matrix is applied although the kind mask names only 3D objects.
  EXPECT_EQ(s.Camera()->views.size(), 1u);

  // The camera holds its range: a frame past its out-frame gives it the out-frame's values.
  s.scene.GetCameraNode()->SetKey(XPosition, 150, 7.0, ModeLinear, true);
  s.scene.UpdateFrame(KindCamera, 400, 0, true);
  ASSERT_FALSE(s.Camera()->taken.empty());
  EXPECT_DOUBLE_EQ(s.Camera()->taken.back(), 7.0);
}

TEST(SceneUpdateFrame, MaskingStateFollowsLegacyMaskForElementKinds) {
  DrawScene s(true);
  RectElement* a = s.Add(1, 0);
  s.scene.SetLegacyMaskDisabled(true);
  s.scene.UpdateFrame(KindCamera, 0, 0, true);
  EXPECT_FALSE(s.scene.GetMaskingState()) << "camera-only updates keep the stored state";
  // Cleared first, so that a true found below can only have been set by the update that changes
  // the masking state.
  a->SetHostRefresh(false);
  s.scene.UpdateFrame(Kind3DObject, 0, 0, true);
  EXPECT_TRUE(s.scene.GetMaskingState());
  EXPECT_TRUE(a->GetHostRefresh()) << "a changed masking state refreshes the host picture";
  a->SetHostRefresh(false);
  // The masking state is already true, so this update changes nothing and must not ask for another
  // refresh.
  s.scene.UpdateFrame(Kind3DObject, 0, 0, true);
  EXPECT_FALSE(a->GetHostRefresh());
}

// ---- the render event and triggers ----

TEST(SceneRenderEvent, WaiterWakesAfterAPass) {
  DrawScene s(false);
  s.Add(1, 0);
  // Written by the waiter and read in the loop of the main thread, hence atomic.
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    s.scene.WaitForRenderPass(INFINITE);
    woke = true;
  });
  // The event is pulsed: only a thread already waiting wakes, so pass until it has.
  while (!woke) s.scene.Render(-1, 0, 0, 1);
  // The loop above ends only after the waiter has set woke, so the join cannot hang on a wait
  // without a timeout.
  waiter.join();
  EXPECT_TRUE(woke);
  EXPECT_FALSE(s.scene.WaitForRenderPass(0)) << "auto-reset: nothing left signalled";
}

// A playing scene on a channel, with one node that lasts until frame 30. Members are destroyed in
// reverse order, so the record goes before the output, channel and services it was set up with.
struct LiveScene {
  LiveScene() {
    scene = new CSceneGraph(true, nullptr);
    record = std::make_unique<CSceneElements>(scene, SceneRaster{}, SceneRaster{});
    record->SetFrameBuffer(&channel);
    record->SetOwner(&output);
    scene->SetChannel(&channel);
    node = new CNode(new RectElement(nullptr, 1, 0), scene, true);
    node->SetOutFrame(30, false, false);
    scene->AddNode(node, nullptr, -1, true);
    scene->ActivateTransition("Default", false);
    // Comes last, when the node and the active transition are in place; true puts the state in
    // force at once instead of only requesting it.
    record->SetState(StatePlaying, true);
  }
  SceneServicesGuard services;
  FakeSceneChannel channel;
  FakeManager output{true};
  CSceneGraph* scene = nullptr;
  std::unique_ptr<CSceneElements> record;
  CNode* node = nullptr;
};

TEST(SceneRenderTriggers, SecondFieldDoesNotArm) {
  LiveScene l;
  ASSERT_TRUE(l.scene->IsBusy());
  // Trigger lists are keyed by the channel's current frame, while Render's second argument is the
  // scene's frame.
  l.channel.currentFrame = 4;
  // An entry already at this play frame tells the outcomes apart: erasing without adding would
  // leave 0, adding without erasing would leave 2.
  l.scene->OutTriggers().Insert(4, l.node);
  l.scene->Render(-1, 30, 1, 1);
  EXPECT_EQ(l.scene->OutTriggers().At(4).size(), 1u) << "field 1 neither erases nor adds";
  l.scene->Render(-1, 30, 0, 1);
  EXPECT_EQ(l.scene->OutTriggers().At(4).size(), 1u) << "armed: the old entry goes, the out-frame adds one";
  l.scene->Render(-1, 30, 0, 1);
  EXPECT_EQ(l.scene->OutTriggers().At(4).size(), 1u);
}

TEST(SceneRenderTriggers, RepeatedPlayFrameReplacesItsEntries) {
  LiveScene l;
  l.channel.currentFrame = 9;
  // Counts this node's entries alone, because other nodes may have entries at the same frame; the
  // local copy makes begin and end belong to one list.
  auto entries = [&](int32_t t) {
    const auto at = l.scene->InTriggers().At(t);
    return std::count(at.begin(), at.end(), l.node);
  };
  l.scene->Render(-1, 0, 0, 1);
  const size_t once = l.scene->InTriggers().At(9).size();
  l.scene->Render(-1, 0, 0, 1);
  // The second pass at play frame 9 replaces what the first one recorded, so the total for that
  // frame does not grow.
  EXPECT_EQ(l.scene->InTriggers().At(9).size(), once);
  EXPECT_EQ(entries(9), 1);
  EXPECT_EQ(l.node->GetCompletionState(), 1);
  l.channel.currentFrame = 10;
  l.scene->Render(-1, 1, 0, 1);
  EXPECT_EQ(entries(10), 0) << "past the in-frame";
}

TEST(SceneRenderTriggers, WaitingAtAnEndTriggerFiresInTriggersAtPlayFrameZero) {
  LiveScene l;
  bool create = true;
  CNode* events = l.scene->GetEventsNode(&create, "Default");
  ASSERT_NE(events, nullptr);
  ASSERT_TRUE(events->GetAnimation()->SetEndTrigger(1, 0));
  auto entries = [&](int32_t t) {
    const auto at = l.scene->InTriggers().At(t);
    return std::count(at.begin(), at.end(), l.node);
  };
  // The scene frame is 0, the node's in-frame, which would normally record it; while the scene
  // waits at the end trigger, play frame 5 records nothing.
  l.channel.currentFrame = 5;
  l.scene->Render(-1, 0, 0, 1);
  EXPECT_EQ(entries(5), 0) << "at the in-frame, but the play frame is not 0";
  l.channel.currentFrame = 0;
  // Now the scene frame, 3, is past the in-frame, but the play frame is 0, and that alone brings
  // the entry.
  l.scene->Render(-1, 3, 0, 1);
  EXPECT_EQ(entries(0), 1) << "past the in-frame, at play frame 0";
}

// The same pass at frame 0 does record an entry when the scene is plainly playing, so the empty
// list here comes from the cued state or the cut-in bits.
TEST(SceneRenderTriggers, CuedOrCuttingScenesRecordNone) {
  // The casts give the list elements one type, which a braced list in a range-for needs.
  for (uint32_t state : {uint32_t(StateCued), uint32_t(StatePlaying | StateCutIn), uint32_t(StatePlaying | StateOwnCutIn)}) {
    LiveScene l;
    l.record->SetState(state, true);
    l.scene->Render(-1, 0, 0, 1);
    EXPECT_EQ(l.scene->InTriggers().Size(), 0u) << std::hex << state;
  }
}

}  // namespace
}  // namespace kesto::testing
