// The glow effect on a headless context with the shipped shader files: when it draws, the blur passes,
// key evaluation and the record.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "GLResourceTestSupport.h"
#include "gl_resources/effects/GlowShader.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "gl_resources/effects/KeyedObjectEffect.h"
#include "scene/DrawingServices.h"
#include "scene/Node.h"
#include "scene/Primitive.h"

namespace {

using kesto::CNode;
using kesto::CObjectEffect;
using kesto::CPrimitive;
using kesto::gl::CGLGlowShader;
using kesto::gl::GlowKey;

// A white square over the middle quarter of the view, at the frame the test sets.
class SquareElement : public CPrimitive {
public:
  // The flat box and the identity modelview match the quad that Draw emits, so the glow's idea of
  // where the square lies agrees with the pixels.
  SquareElement() {
    const float bounds[6] = {-0.25f, 0.25f, -0.25f, 0.25f, 0.0f, 0.0f};
    std::copy(bounds, bounds + 6, localBounds);
    // Multiples of 5 are the entries 0, 5, 10 and 15, the diagonal of a 4x4 matrix, so this writes
    // the identity.
    for (int i = 0; i < 16; ++i) modelview[i] = (i % 5 == 0) ? 1.0 : 0.0;
  }
  int32_t GetCurrentFrame() override { return frame; }
  int32_t GetCurrentField() override { return 0; }
  void Draw(const kesto::FrameValues*, void*, int32_t) override {
    // Counts every draw, including those the glow asks for itself, which is how a test sees how
    // many source passes ran.
    ++draws;
    // With lighting off and white as the colour, the square reads back as 255 in each channel
    // whatever state an earlier pass left.
    glDisable(GL_LIGHTING);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glVertex2f(-0.25f, -0.25f);
    glVertex2f(0.25f, -0.25f);
    glVertex2f(0.25f, 0.25f);
    glVertex2f(-0.25f, 0.25f);
    glEnd();
  }
  int32_t frame = 0;
  int draws = 0;
};

class GlowShaderTest : public kesto::testing::HostDeviceTest {
protected:
  kesto::testing::EglExtensionsReset extensionsReset;
  // The size fixes the pixel positions in the tests: -0.25 lands on (-0.25 + 1) / 2 * 512 = 192
  // and 0.25 on 320. A change here moves every coordinate that is read back.
  int Width() const override { return 512; }
  int Height() const override { return 512; }
  void SetUp() override {
    HostDeviceTest::SetUp();
    // An ASSERT in the base SetUp returns only from that function, so its failure has to be
    // checked here before anything uses the context.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(kesto::testing::LoadEglExtensions());
    kesto::SetPrompt(&prompt);
    element = new SquareElement;
    node = new CNode(element, nullptr, true);
    // This reference is given back in TearDown. The tests never delete the element or its effects
    // themselves.
    node->AddRef();
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that stopped early, when node is still null. The node goes
    // before the base class tears down, in the reverse of the order in SetUp.
    if (node) CNode::Release(node);
    // The prompt is a member of the fixture, so the global pointer to it must be cleared before
    // the fixture is destroyed.
    kesto::SetPrompt(nullptr);
    HostDeviceTest::TearDown();
  }
  // A glow made at the element's current frame, initialised and keyed there as the properties window does.
  CGLGlowShader* AddGlow() {
    // The raw pointer stays usable after the unique_ptr is handed over, because the element's
    // effect list then owns the glow. Callers must not delete it.
    auto* glow = new CGLGlowShader(element);
    EXPECT_NE(kesto::gl::AddObjectEffect(element, std::unique_ptr<CObjectEffect>(glow), true), nullptr);
    // Group 0 keys colour, specular bias and strength together; group 1 keys the colour alone and
    // group 2 the bias alone, as the key tests below show.
    glow->SetKeyFrame(0);
    return glow;
  }
  // Clears to black, draws the square and then its glow.
  void DrawWithGlow(CGLGlowShader* glow) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without blending, the square replaces the cleared black outright, so its starting colour is
    // exact.
    glDisable(GL_BLEND);
    // Null values and context are fine here because SquareElement::Draw ignores its arguments.
    element->Draw(nullptr, nullptr, 0);
    // RenderPass is called directly, without the usual drawing around it, so the target is set by
    // hand first.
    glow->m_pTarget = element;
    glow->RenderPass();
  }
  // Coordinates count from the lower left corner, as OpenGL does, and the result is in the order
  // red, green, blue, alpha. The array starts as zeros, so a read that fails gives black and not
  // garbage.
  std::array<unsigned char, 4> Pixel(int x, int y) {
    std::array<unsigned char, 4> p{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }
  kesto::ScriptedPrompt prompt;
  SquareElement* element = nullptr;
  CNode* node = nullptr;
};

TEST_F(GlowShaderTest, LightAppearsOutsideTheSilhouetteOnly) {
  CGLGlowShader* glow = AddGlow();
  glow->m_fRed = 1.0f;
  glow->m_fGreen = 0.0f;
  glow->m_fBlue = 0.0f;
  glow->m_nSoftness = 8;
  // AddGlow has already stored a key with the colour the glow had then. Keying again at the same
  // frame stores the red, so evaluating the keys gives red back.
  glow->SetKeyFrame(0);
  // The pass and composite counters are static and run on across tests, so only differences
  // between two readings mean anything.
  const int before = CGLGlowShader::BlurPassCount();
  DrawWithGlow(glow);
  // Two passes for each step of softness: 8 * 2 = 16.
  EXPECT_EQ(CGLGlowShader::BlurPassCount() - before, 16);
  // The square covers 192..320; just outside its left edge the glow has spread, far away nothing.
  const auto near = Pixel(189, 256);
  // Pixel 189 is three pixels left of the edge at 192, at mid height. The next check compares two
  // and eight pixels from that edge, 190 and 184, so a flat halo would fail it.
  EXPECT_GT(near[0], 0) << "no glow beside the square";
  // The halo fades with the distance from the edge.
  EXPECT_GT(Pixel(190, 256)[0], Pixel(184, 256)[0]);
  const auto far = Pixel(20, 20);
  EXPECT_EQ(far[0], 0);
  EXPECT_EQ(far[1], 0);
  // The square itself stays white.
  EXPECT_EQ(Pixel(256, 256)[1], 255);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlowShaderTest, SoftnessZeroRunsNoBlurPassButComposites) {
  CGLGlowShader* glow = AddGlow();
  glow->m_nSoftness = 0;
  const int passes = CGLGlowShader::BlurPassCount();
  const int composites = CGLGlowShader::CompositeCount();
  DrawWithGlow(glow);
  EXPECT_EQ(CGLGlowShader::BlurPassCount(), passes);
  // The composite still runs once, which shows that zero softness skips the blur and not the whole
  // glow.
  EXPECT_EQ(CGLGlowShader::CompositeCount(), composites + 1);
  // Unblurred, nothing lands outside the square.
  EXPECT_EQ(Pixel(189, 256)[0], 0);
}

TEST_F(GlowShaderTest, AGlowMadeAtFrame100DrawsFromFrame100On) {
  // The frame is set before AddGlow because the key is stored at the element's current frame, and
  // that becomes the first key frame.
  element->frame = 100;
  CGLGlowShader* glow = AddGlow();
  EXPECT_EQ(glow->m_nFirstKeyFrame, 100);
  struct Case {
    int32_t frame;
    bool draws;
  };
  // Frames 99 and 100 sit on either side of the limit. At 0 and 99 the glow must not composite at
  // all, although evaluating keys before the first one does yield values.
  for (const Case c : {Case{0, false}, Case{99, false}, Case{100, true}, Case{150, true}}) {
    element->frame = c.frame;
    const int composites = CGLGlowShader::CompositeCount();
    DrawWithGlow(glow);
    EXPECT_EQ(CGLGlowShader::CompositeCount() - composites, c.draws ? 1 : 0) << "frame " << c.frame;
  }
}

TEST_F(GlowShaderTest, NoGlowInTheSelectionPassNorWhileItDrawsItsTarget) {
  CGLGlowShader* glow = AddGlow();
  GLuint names[64];
  // OpenGL wants the selection buffer set before the switch to GL_SELECT; otherwise the switch is
  // an error and the test would run in ordinary render mode.
  glSelectBuffer(64, names);
  glRenderMode(GL_SELECT);
  const int composites = CGLGlowShader::CompositeCount();
  glow->m_pTarget = element;
  glow->RenderPass();
  // Back to normal rendering before the second half, so that m_bRendering is then the only reason
  // left for not drawing.
  glRenderMode(GL_RENDER);
  EXPECT_EQ(CGLGlowShader::CompositeCount(), composites);
  // The glow draws its target again to get its source picture, and that draw could reach the glow
  // once more. The flag breaks the recursion; setting it by hand puts the glow in the middle of
  // that pass.
  glow->m_bRendering = 1;
  glow->RenderPass();
  EXPECT_EQ(CGLGlowShader::CompositeCount(), composites);
}

TEST_F(GlowShaderTest, EndRenderDrawsForLeafTargetsAndTheSourcePassDrawsOnlyTheElement) {
  CGLGlowShader* glow = AddGlow();
  const int composites = CGLGlowShader::CompositeCount();
  // Reset so that the count below covers EndRender alone.
  element->draws = 0;
  glow->m_pTarget = element;
  glow->EndRender();
  EXPECT_EQ(CGLGlowShader::CompositeCount(), composites + 1);
  EXPECT_EQ(element->draws, 1);  // the source pass
  // The flag is expected to be off again afterwards; left on, it would affect later ordinary draws
  // of the element.
  EXPECT_FALSE(element->drawOnly);
}

// A 3D template whose own draw draws its characters while the scene does not.
class GlowTemplate : public SquareElement, public kesto::ITemplateDraw {
public:
  GlowTemplate() { typeId = kesto::Type3DTemplate; }
  // The exact opposite of drawnByScene: the characters are drawn either by the scene or by the
  // template's own draw, not by both.
  bool DrawsPartsItself() const override { return !drawnByScene; }
  void SetCharactersDrawnByScene(bool on) override { drawnByScene = on; }
  void SetGleam(bool on) override { gleam = on; }
  void Draw(const kesto::FrameValues* values, void* context, int32_t flags) override {
    SquareElement::Draw(values, context, flags);
    // Keeps the state of the latest draw only, unlike charactersPlain, which stays false once a
    // single child was seen without drawOnly. With no children charactersPlain keeps its starting
    // value, true.
    drawnByTemplate = !drawnByScene;
    CNode* own = GetNode();
    // Passing null asks for the first child; each later call continues from the child given.
    for (CNode* child = own->GetNextChild(nullptr); child; child = own->GetNextChild(child))
      charactersPlain = charactersPlain && child->GetPrimitive()->drawOnly;
  }
  // Starts true, so finding it true after a glow that set drawnByTemplate proves it was switched
  // off for the source pass and then restored.
  bool drawnByScene = true;
  bool drawnByTemplate = false;
  bool charactersPlain = true;
  bool gleam = false;
};

TEST_F(GlowShaderTest, ATemplatesGlowDrawsAllItsCharactersOnceAndSharesTheGleamFlag) {
  auto* templ = new GlowTemplate;
  auto* templNode = new CNode(templ, nullptr, true);
  templNode->AddRef();
  auto* character = new SquareElement;
  // The parent node takes the character's node, so releasing templNode at the end is the only
  // cleanup.
  templNode->AddChild(new CNode(character, nullptr, true));
  auto* glow = new CGLGlowShader(templ);
  ASSERT_NE(kesto::gl::AddObjectEffect(templ, std::unique_ptr<CObjectEffect>(glow), true), nullptr);
  glow->SetKeyFrame(0);
  const int composites = CGLGlowShader::CompositeCount();
  // Drawn for one of its characters, a template's glow does nothing.
  glow->m_pTarget = character;
  // The target is a character while the owner is the template. The glow belongs to the whole
  // template, so compositing here would repeat it for each character.
  glow->EndRender();
  EXPECT_EQ(CGLGlowShader::CompositeCount(), composites);
  glow->m_pTarget = templ;
  glow->EndRender();
  EXPECT_EQ(CGLGlowShader::CompositeCount(), composites + 1);
  EXPECT_TRUE(templ->drawnByTemplate);
  // True only if each character had drawOnly set while the template drew, which keeps the
  // characters' own effects out of the source picture.
  EXPECT_TRUE(templ->charactersPlain);
  EXPECT_TRUE(templ->drawnByScene);
  EXPECT_FALSE(character->drawOnly);

  // Storing the glow is what hands its gleam flag to the template through SetGleam. The bytes
  // written are not looked at here.
  glow->m_bGleam = 1;
  kesto::MemoryStream stream;
  kesto::Archive ar(stream, kesto::Archive::store);
  glow->Serialize(ar);
  EXPECT_TRUE(templ->gleam);
  CNode::Release(templNode);
}

TEST_F(GlowShaderTest, TheRecordRoundTripsAndRefusesNewerVersions) {
  CGLGlowShader* glow = AddGlow();
  // Keys through the live members, as an editor would: set the frame, set the values, then store
  // the chosen group.
  auto Key = [&](int32_t frame, int group, float grey, double bias, float strength) {
    element->frame = frame;
    glow->m_fRed = glow->m_fGreen = glow->m_fBlue = grey;
    glow->m_dSpecBias = bias;
    glow->m_fStrength = strength;
    glow->SetKeyFrame(group);
  };
  // AddGlow left a key at frame 0. Removing it leaves exactly the two records, at 5 and 30, that
  // are checked after loading.
  glow->DeleteKeyAt(0);
  glow->m_nSoftness = 7;
  glow->m_bGleam = 1;
  glow->m_bSpecularPass = 1;
  glow->m_nStrength = 12;
  Key(5, 0, 0.25f, 0.1, 2.4f);
  Key(30, 1, 0.75f, 0.1, 2.4f);
  glow->m_nFirstKeyFrame = 5;
  kesto::MemoryStream stream;
  {
    kesto::Archive ar(stream, kesto::Archive::store);
    glow->Serialize(ar);
  }
  std::vector<uint8_t> bytes = stream.Bytes();
  // No owner is needed for loading: the key frames come out of the record itself and not from an
  // element's track.
  CGLGlowShader copy(nullptr);
  {
    kesto::MemoryStream in(bytes);
    kesto::Archive ar(in, kesto::Archive::load);
    copy.Serialize(ar);
  }
  EXPECT_EQ(copy.m_nSoftness, 7);
  EXPECT_EQ(copy.m_bGleam, 1);
  EXPECT_EQ(copy.m_bSpecularPass, 1);
  EXPECT_EQ(copy.m_nStrength, 12);
  EXPECT_FLOAT_EQ(copy.m_fStrength, 2.4f);
  EXPECT_EQ(copy.m_nFirstKeyFrame, 5);
  // One user is the glow from AddGlow and the other is the copy, which counted itself while
  // loading.
  EXPECT_EQ(CGLGlowShader::SharedUsers(), 2);  // the read initialises
  const auto keys = copy.Records();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FLOAT_EQ(keys.at(5).red, 0.25f);
  EXPECT_FLOAT_EQ(keys.at(30).red, 0.75f);
  // Frame 30 was keyed with group 1, so bias and strength stay unset in that record although the
  // members held 0.1 and 2.4 at the time. The unset marks must survive saving.
  EXPECT_FALSE(GlowKey::IsSet(keys.at(30).specBias));
  EXPECT_FALSE(GlowKey::IsSet(keys.at(30).strength));

  // The version stands at the start of the record, so changing the first byte is enough to make
  // the reader refuse it with an exception.
  bytes[0] = 3;  // a version from a newer program
  kesto::MemoryStream in(bytes);
  kesto::Archive ar(in, kesto::Archive::load);
  CGLGlowShader newer(nullptr);
  EXPECT_THROW(newer.Serialize(ar), kesto::ArchiveException);
}

// Keys without a context: evaluation.
class GlowKeysTest : public ::testing::Test {
protected:
  void SetUp() override {
    element = new SquareElement;
    node = new CNode(element, nullptr, true);
    node->AddRef();
    glow = new CGLGlowShader(element);
    // Added straight to the element's list and not through kesto::gl::AddObjectEffect, which would
    // initialise the glow and so need a context.
    element->AddObjectEffect(std::unique_ptr<CObjectEffect>(glow));
  }
  void TearDown() override { CNode::Release(node); }
  void Key(int32_t frame, int group, float grey, double bias, float strength) {
    element->frame = frame;
    glow->m_fRed = glow->m_fGreen = glow->m_fBlue = grey;
    glow->m_dSpecBias = bias;
    glow->m_fStrength = strength;
    glow->SetKeyFrame(group);
  }
  // Evaluation writes the values for the current frame back into the glow's public members, which
  // the tests then read.
  void At(int32_t frame) {
    element->frame = frame;
    glow->EvaluateKeyFrames();
  }
  SquareElement* element = nullptr;
  CNode* node = nullptr;
  CGLGlowShader* glow = nullptr;
};

TEST_F(GlowKeysTest, TheGlowTakesItsKeysOffTheTrackWhenItGoes) {
  Key(0, 0, 0.1f, 0.2, 1.0f);
  Key(30, 1, 0.9f, 0.2, 1.0f);
  EXPECT_EQ(kesto::gl::EffectTrackKeys(element).size(), 2u);
  // RemoveObjectEffect hands back ownership and reset destroys the glow at once, so the glow
  // pointer is dead from here on. The element survives and its track can still be read.
  element->RemoveObjectEffect(glow).reset();
  EXPECT_TRUE(kesto::gl::EffectTrackKeys(element).empty());
}

TEST_F(GlowKeysTest, AColourKeyMovesOnlyTheColour) {
  Key(0, 0, 0.0f, 0.2, 1.0f);
  Key(50, 1, 1.0f, 0.9, 3.0f);
  // Frame 25 is halfway between the keys at 0 and 50, so the colour is 0.5. The 0.9 and 3.0 passed
  // with the second key were not stored, which leaves bias and strength on their single key.
  At(25);
  EXPECT_NEAR(glow->m_fRed, 0.5f, 1e-5);
  EXPECT_NEAR(glow->m_fBlue, 0.5f, 1e-5);
  EXPECT_NEAR(glow->m_dSpecBias, 0.2, 1e-9);
  EXPECT_NEAR(glow->m_fStrength, 1.0f, 1e-6);
}

TEST_F(GlowKeysTest, OneKeyHoldsAtEveryFrame) {
  Key(10, 0, 0.3f, 0.6, 2.0f);
  for (int32_t frame : {-20, 0, 10, 500}) {
    // An impossible colour, so the check passes only if evaluation really writes the member at
    // each frame.
    glow->m_fRed = 9.0f;
    At(frame);
    EXPECT_FLOAT_EQ(glow->m_fRed, 0.3f) << frame;
    EXPECT_DOUBLE_EQ(glow->m_dSpecBias, 0.6) << frame;
    EXPECT_FLOAT_EQ(glow->m_fStrength, 2.0f) << frame;
  }
}

TEST_F(GlowKeysTest, AnUnsetFirstRecordIsNeverUsedAsAValue) {
  Key(0, 2, 0.0f, 0.3, 1.0f);    // bias only
  Key(10, 1, 0.8f, 0.9, 1.0f);   // colour only
  glow->m_fStrength = 4.0f;      // no record sets the strength
  // The first record has a bias but no colour, and the second has the reverse. Each value has to
  // come from the record that sets it, so red is 0.8 already at frame 0, and a strength that no
  // record sets keeps the member's 4.0.
  At(0);
  EXPECT_FLOAT_EQ(glow->m_fRed, 0.8f);
  EXPECT_DOUBLE_EQ(glow->m_dSpecBias, 0.3);
  EXPECT_FLOAT_EQ(glow->m_fStrength, 4.0f);
}

TEST_F(GlowKeysTest, ExtrapolatesBeforeTheFirstRecord) {
  Key(10, 0, 0.2f, 0.5, 1.0f);
  Key(20, 0, 0.4f, 0.5, 1.0f);
  At(0);
  // The colour rises by 0.2 over 10 frames, so ten frames before the first key it is 0.2 - 0.2 =
  // 0. Holding the first value would give 0.2.
  EXPECT_NEAR(glow->m_fRed, 0.0f, 1e-5);
}

TEST(GlowKind, TheCreatorMakesGlowsAndEdgeBorders) {
  // Must exist before the first effect is made, since the creator knows only registered kinds.
  const kesto::testing::RegisteredObjectShaderKinds kinds;
  std::unique_ptr<CObjectEffect> effect(kesto::gl::CreateObjectEffectOfKind(1, nullptr));
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetKind(), 1);
  EXPECT_EQ(effect->m_strName, "Glow");
  std::unique_ptr<CObjectEffect> edge(kesto::gl::CreateObjectEffectOfKind(10, nullptr));
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->GetKind(), 10);
  EXPECT_EQ(edge->m_strName, "Edge - Border");
  std::unique_ptr<CObjectEffect> paint(kesto::gl::CreateObjectEffectOfKind(6, nullptr));
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(paint->m_strName, "Metallic Paint");
}

}  // namespace
