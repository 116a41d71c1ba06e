// The toon shader on a headless context: its four bands read back, the fixed pipeline in the selection
// pass, the record and the creator.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "GLResourceTestSupport.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "gl_resources/effects/ToonShader.h"
#include "gl_resources/shaders/GLSLProgram.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "scene/Primitive.h"

namespace {

using kesto::gl::CToonShader;

// Draws with the toon effect into a 64 by 64 headless context and compares the pixels read back
// with the expected bands. The effect places its program in the element's shaderProgram, either
// through Initialize or by being loaded from an archive, and the tests look for it there. The
// scripted prompt collects messages raised on the way, so it is installed before an effect is made
// and removed before the context goes.
class ToonShaderTest : public kesto::testing::HostDeviceTest {
protected:
  kesto::testing::EglExtensionsReset extensionsReset;
  int Width() const override { return 64; }
  int Height() const override { return 64; }
  void SetUp() override {
    HostDeviceTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so the check is repeated here
    // before GL is used.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(kesto::testing::LoadEglExtensions());
    kesto::SetPrompt(&prompt);
  }
  void TearDown() override {
    kesto::SetPrompt(nullptr);
    HostDeviceTest::TearDown();
  }
  kesto::ScriptedPrompt prompt;
  kesto::CPrimitive element;
};

TEST_F(ToonShaderTest, FourFlatBandsByTheAngleToLightZero) {
  CToonShader toon(&element);
  ASSERT_TRUE(toon.Initialize());
  ASSERT_NE(element.shaderProgram, nullptr);
  EXPECT_EQ(element.shaderProgram->GetName(), "Toon");
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const float far[4] = {0, 0, 10000, 1};
  // GL transforms a light position by the modelview matrix of the moment, so the identity has to
  // be loaded first. At z 10000 the light direction is practically +z over the whole picture.
  glLightfv(GL_LIGHT0, GL_POSITION, far);
  const float noAmbient[4] = {0, 0, 0, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, noAmbient);
  const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // Four quadrants, each with its own normal: cos 0, 0.8, 0.6 and 0.2 against the light.
  struct Case {
    float cosine;
    int expected;
    float x, y;
  };
  // Expected values are 255 * 0.8 diffuse times the band's factor: 1 gives 204, 0.75 gives 153,
  // 0.5 gives 102 and about 0.33 gives 67.
  const Case cases[4] = {{1.0f, 204, -1, -1}, {0.8f, 153, 0, -1}, {0.6f, 102, -1, 0}, {0.2f, 67, 0, 0}};
  toon.BeginRender();
  for (const Case& c : cases) {
    const float sine = std::sqrt(1.0f - c.cosine * c.cosine);
    glNormal3f(sine, 0.0f, c.cosine);
    glRectf(c.x, c.y, c.x + 1, c.y + 1);
  }
  toon.EndRender();
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  for (const Case& c : cases) {
    std::array<unsigned char, 4> p{};
    // Reads the middle of each 32 pixel quadrant: x of -1 gives 16 and x of 0 gives 48.
    glReadPixels(int((c.x + 1) * 32) + 16, int((c.y + 1) * 32) + 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    EXPECT_NEAR(p[0], c.expected, 2) << "cosine " << c.cosine;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  for (const auto& question : prompt.Asked()) ADD_FAILURE() << question.text;
}

TEST_F(ToonShaderTest, TheSelectionPassKeepsTheFixedPipelineAndAReadBuildsTheProgram) {
  CToonShader toon(&element);
  kesto::MemoryStream stream;
  {
    kesto::Archive ar(stream, kesto::Archive::store);
    toon.Serialize(ar);
  }
  EXPECT_TRUE(stream.Bytes().empty());
  EXPECT_EQ(element.shaderProgram, nullptr);
  {
    kesto::Archive ar(stream, kesto::Archive::load);
    // The record is empty, so loading reads nothing; its effect is to build the program, which
    // storing does not do.
    toon.Serialize(ar);
  }
  EXPECT_NE(element.shaderProgram, nullptr);
  EXPECT_EQ(CToonShader::SharedUsers(), 1);
  GLuint names[16];
  // GL needs the selection buffer before the switch to GL_SELECT, otherwise the switch is an
  // error.
  glSelectBuffer(16, names);
  glRenderMode(GL_SELECT);
  toon.BeginRender();
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  toon.EndRender();
  glRenderMode(GL_RENDER);
  EXPECT_EQ(program, 0);
}

TEST(ToonKind, TheCreatorMakesToonEffects) {
  const kesto::testing::RegisteredObjectShaderKinds kinds;
  // The creator hands over a raw pointer, so the caller owns the effect.
  std::unique_ptr<kesto::CObjectEffect> effect(kesto::gl::CreateObjectEffectOfKind(7, nullptr));
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->m_strName, "Toon");
  EXPECT_EQ(effect->GetKind(), 7);
}

}  // namespace
