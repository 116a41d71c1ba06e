// Refraction on a headless context with the shipped shader files: the element is left out of the normal
// pass and, drawn again afterwards, shows the frame behind it, bent by the correction; the dialog model.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>

#include "GLResourceTestSupport.h"
#include "TexturePoolSupport.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "gl_resources/effects/RefractionEffect.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/tests/SceneFakes.h"

namespace {

using kesto::gl::CRefractDlg;
using kesto::gl::CRefractionEffect;

// A white square over the middle of the view whose normal leans towards +x.
class GlassSquare : public kesto::CPrimitive {
public:
  // Without lighting the square is drawn in its plain colour, so the pixel values can be compared
  // exactly.
  GlassSquare() { lighting = false; }
  int32_t GetCurrentFrame() override { return 0; }
  int32_t GetCurrentField() override { return 0; }
  void Draw(const kesto::FrameValues*, void*, int32_t) override {
    ++draws;
    glColor4f(1, 1, 1, 1);
    // The vector has unit length, since 0.36 + 0.64 = 1. glRectf sets no normal of its own, so
    // this one holds for all four corners and its x part decides which way the picture is bent.
    glNormal3f(0.6f, 0.0f, 0.8f);
    glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
  }
  int draws = 0;
};

class RefractionTest : public kesto::testing::HostDeviceTest {
protected:
  kesto::testing::EglExtensionsReset extensionsReset;
  // In a view of 100 x 100 the square from -0.5 to 0.5 covers pixels 25 to 75. The tests read
  // column 40 and column 60 inside it and column 10 outside.
  int Width() const override { return 100; }
  int Height() const override { return 100; }
  void SetUp() override {
    HostDeviceTest::SetUp();
    // A fatal assertion in the base class only leaves the base SetUp, so it has to be checked here
    // before any GL call is made.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(kesto::testing::LoadEglExtensions());
    kesto::SetPrompt(&prompt);
    element = new GlassSquare;
    node = new kesto::CNode(element, nullptr, true);
    node->AddRef();
    for (int32_t p : {kesto::XScale, kesto::YScale, kesto::ZScale}) node->SetKey(p, 0, 1.0, kesto::ModeLinear, true);
    // The element takes ownership through the unique_ptr below. The raw pointer is kept for
    // calling the passes directly and is valid only while the effect stays attached.
    refraction = new CRefractionEffect(element);
    ASSERT_NE(kesto::gl::AddObjectEffect(element, std::unique_ptr<kesto::CObjectEffect>(refraction), true), nullptr);
  }
  void TearDown() override {
    // SetUp may have stopped before the node was made. The element is not deleted here, since it
    // was handed to the node.
    if (node) kesto::CNode::Release(node);
    kesto::SetPrompt(nullptr);
    HostDeviceTest::TearDown();
  }
  // Red on the left half, green on the right; then the scene's passes for the element.
  void DrawFrame() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Depth test, lighting and blending would alter the flat colours, and the tests rely on
    // channels of exactly 0 and 255.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glColor4f(1, 0, 0, 1);
    glRectf(-1, -1, 0, 1);
    glColor4f(0, 1, 0, 1);
    glRectf(0, -1, 1, 1);
    refraction->m_pTarget = element;
    refraction->PreRenderPass();
    kesto::FrameValuesRef values = node->GetFrameValues(0, 0, false);
    element->Render(values.get(), nullptr, 0);
    // The pixel is read between the passes, because the post pass paints over it and would hide
    // whether the normal pass had drawn the element.
    normalPassPixel = Pixel(40, 50);
    refraction->m_pTarget = element;
    refraction->PostRenderPass();
  }
  std::array<unsigned char, 4> Pixel(int x, int y) {
    std::array<unsigned char, 4> p{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }
  kesto::ScriptedPrompt prompt;
  GlassSquare* element = nullptr;
  kesto::CNode* node = nullptr;
  CRefractionEffect* refraction = nullptr;
  std::array<unsigned char, 4> normalPassPixel{};
};

TEST_F(RefractionTest, TheElementShowsTheFrameBehindItBentByTheCorrection) {
  // The copy counter is shared by all effects and keeps counting across tests, so only the
  // difference says anything.
  const int copies = CRefractionEffect::CopyCount();
  DrawFrame();
  EXPECT_EQ(CRefractionEffect::CopyCount(), copies + 1);
  EXPECT_EQ(element->draws, 1) << "drawn in the post pass only";
  EXPECT_EQ(normalPassPixel[0], 255) << "the normal pass leaves the background";
  // Without correction the square shows what lies behind it: red left of the middle, green right.
  EXPECT_EQ(Pixel(40, 50)[0], 255);
  EXPECT_EQ(Pixel(40, 50)[1], 0);
  EXPECT_EQ(Pixel(60, 50)[1], 255);
  // Bent towards +x, the left part of the square shows the green half.
  refraction->SetCorrection(5.0f);
  // DrawFrame paints the two halves again first, so the second copy does not contain the square
  // from the first frame.
  DrawFrame();
  EXPECT_EQ(Pixel(40, 50)[1], 255);
  EXPECT_EQ(Pixel(40, 50)[0], 0);
  // Outside the square the frame is untouched.
  EXPECT_EQ(Pixel(10, 50)[0], 255);
  // The program must be unbound after the pass, or later fixed-function drawing would run through
  // the refraction shader.
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Any question put to the user, for instance about a shader file, becomes a failure that carries
  // its text.
  for (const auto& question : prompt.Asked()) ADD_FAILURE() << question.text;
}

TEST_F(RefractionTest, EachInitializeReplacesTheSharedTextureAndTheRecordRoundTrips) {
  const unsigned first = CRefractionEffect::ScreenTexture();
  ASSERT_NE(first, 0u);
  CRefractionEffect second(element);
  ASSERT_TRUE(second.Initialize());
  EXPECT_NE(CRefractionEffect::ScreenTexture(), 0u);
  // GL may hand out a deleted name again, so the old name is tested only when the new texture has
  // a different one.
  EXPECT_FALSE(first != CRefractionEffect::ScreenTexture() && glIsTexture(first)) << "the old texture is deleted";

  refraction->SetCorrection(-2.5f);
  kesto::MemoryStream stream;
  {
    kesto::Archive ar(stream, kesto::Archive::store);
    refraction->Serialize(ar);
  }
  // The stored size is pinned, so a field added to or dropped from the record is noticed here.
  EXPECT_EQ(stream.Bytes().size(), 8u);
  kesto::MemoryStream in(stream.Bytes());
  kesto::Archive ar(in, kesto::Archive::load);
  second.Serialize(ar);
  EXPECT_FLOAT_EQ(second.Correction(), -2.5f);
}

TEST_F(RefractionTest, TheSelectionPassDrawsTheElementWithoutTheProgramOrACopy) {
  GLuint names[16];
  // GL wants the selection buffer set before selection mode is entered, so these two calls cannot
  // change places.
  glSelectBuffer(16, names);
  glRenderMode(GL_SELECT);
  const int copies = CRefractionEffect::CopyCount();
  refraction->m_pTarget = element;
  refraction->PostRenderPass();
  glRenderMode(GL_RENDER);
  EXPECT_EQ(CRefractionEffect::CopyCount(), copies);
  EXPECT_EQ(element->draws, 1);
}

// Attaching the effect switches the element's own textures off and removing it switches them on
// again. Drawing a frame also turns showsSelectionBox back on.
TEST_F(RefractionTest, TheElementsOwnTexturesStayOffWhileItRefractsAndItsSelectionMayShow) {
  EXPECT_EQ(element->texturesOn, 0);
  element->showsSelectionBox = false;
  DrawFrame();
  EXPECT_TRUE(element->showsSelectionBox);
  ASSERT_TRUE(kesto::gl::RemoveObjectEffect(element, refraction));
  // The effect no longer belongs to the element, so the fixture's pointer is cleared to prevent
  // further use.
  refraction = nullptr;
  EXPECT_EQ(element->texturesOn, 1);
}

// A channel whose video option 27 can be switched.
class OptionChannel : public kesto::testing::FakeChannel {
public:
  // Answers for code 27 alone, so a query for another option cannot influence the result.
  bool GetVideoOption(int32_t code) const override { return code == 27 && option27; }
  bool option27 = false;
};

TEST_F(RefractionTest, TheCopyIsLeftOutOnTheFieldTheChannelsOptionNames) {
  kesto::testing::FakeScene scene;
  OptionChannel channel;
  scene.channel = &channel;
  auto* glass = new GlassSquare;
  auto* glassNode = new kesto::CNode(glass, &scene, true);
  glassNode->SetScene(&scene);
  glassNode->AddRef();
  for (int32_t p : {kesto::XScale, kesto::YScale, kesto::ZScale}) glassNode->SetKey(p, 0, 1.0, kesto::ModeLinear, true);
  auto* second = new CRefractionEffect(glass);
  ASSERT_NE(kesto::gl::AddObjectEffect(glass, std::unique_ptr<kesto::CObjectEffect>(second), true), nullptr);
  struct Case {
    bool option;
    int32_t field;
    bool copies;
  };
  // The option selects the field without a copy: field 2 when it is off, field 1 when it is on.
  // Field 0 gets its copy either way.
  for (const Case c : {Case{false, 0, true}, Case{false, 1, true}, Case{false, 2, false}, Case{true, 0, true},
                       Case{true, 1, false}, Case{true, 2, true}}) {
    SCOPED_TRACE(testing::Message() << "option " << c.option << " field " << c.field);
    channel.option27 = c.option;
    channel.currentField = c.field;
    const int before = CRefractionEffect::CopyCount();
    second->m_pTarget = glass;
    second->PostRenderPass();
    EXPECT_EQ(CRefractionEffect::CopyCount() - before, c.copies ? 1 : 0);
  }
  // The node refers to the scene on the stack, so it is released before the scene and the channel
  // go out of scope.
  kesto::CNode::Release(glassNode);
}

// The dialog holds its own value, limited to at most 10, so 40 becomes 10 and infinity leaves it
// there. OnMessage(true) returns false and leaves the effect alone; OnMessage(false) writes the
// value into the effect and invalidates the host once.
TEST(RefractDlg, TheFieldStaysInRangeAndGoesIntoTheEffectOnMessages) {
  kesto::testing::FakePoolHost host;
  kesto::gl::SetTexturePoolHost(&host);
  kesto::CPrimitive owner;
  CRefractionEffect effect(&owner);
  effect.SetCorrection(1.25f);
  CRefractDlg dlg(&effect);
  dlg.Fill();
  EXPECT_DOUBLE_EQ(dlg.Value(), 1.25);
  dlg.SetValue(40);
  EXPECT_DOUBLE_EQ(dlg.Value(), 10);
  dlg.SetValue(std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(dlg.Value(), 10);
  EXPECT_FALSE(dlg.OnMessage(true));
  EXPECT_FLOAT_EQ(effect.Correction(), 1.25f);
  EXPECT_TRUE(dlg.OnMessage(false));
  EXPECT_FLOAT_EQ(effect.Correction(), 10.0f);
  EXPECT_EQ(host.invalidated, 1);
  // The host lives on the stack, so the global pointer to it is cleared before the test returns.
  kesto::gl::SetTexturePoolHost(nullptr);
}

}  // namespace
