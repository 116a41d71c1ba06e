// Colour shift: the hue, saturation and lightness of colours, the tone curve, the uniforms with their
// biases and the record, with the shipped shader files on a headless context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>

#include "GLResourceTestSupport.h"
#include "gl_resources/effects/ColorShiftShader.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "gl_resources/shaders/GLSLProgram.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "scene/Primitive.h"

namespace {

using kesto::gl::CColorShiftShader;
using kesto::gl::ColourToHsl;

// Hue, saturation and lightness run on a scale of 240, so a sixth of the hue circle is 40 steps:
// red 0, yellow 40, green 80. Colours without saturation have no hue of their own and must come
// out as 160, black and white included.
TEST(ColourToHsl, PrimariesGreyAndWhite) {
  struct Case {
    int r, g, b, hue, sat, lum;
  };
  for (const Case c : {Case{255, 0, 0, 0, 240, 120}, Case{255, 255, 0, 40, 240, 120}, Case{0, 255, 0, 80, 240, 120},
                       Case{0, 255, 255, 120, 240, 120}, Case{0, 0, 255, 160, 240, 120},
                       Case{255, 0, 255, 200, 240, 120}, Case{128, 128, 128, 160, 0, 120},
                       Case{255, 255, 255, 160, 0, 240}, Case{0, 0, 0, 160, 0, 0}}) {
    const auto hsl = ColourToHsl(c.r, c.g, c.b);
    EXPECT_EQ(hsl.hue, c.hue) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(hsl.saturation, c.sat) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(hsl.lightness, c.lum) << c.r << "," << c.g << "," << c.b;
  }
  // A red leaning to blue lies just below 240; one that comes out at 240 is 0.
  EXPECT_EQ(ColourToHsl(255, 0, 20).hue, 237);
  // With 40 steps to a sixth, blue 20 of 255 turns red back by 20 / 255 * 40, about 3 steps, which
  // gives 237. Blue 1 turns it back by about 0.16, which rounds up to the full 240 and so wraps to
  // 0.
  EXPECT_EQ(ColourToHsl(255, 0, 1).hue, 0);
}

// The lookup is installed as a plain function pointer, so its data has to be global. The keys are
// addresses of fixture members, which a later test may reuse, so TearDown empties the map.
std::map<const kesto::CPrimitive*, std::array<float, 3>> g_colours;
// An element that was not entered answers false and leaves rgb untouched.
bool TestColour(kesto::CPrimitive* element, float rgb[3]) {
  auto it = g_colours.find(element);
  if (it == g_colours.end()) return false;
  std::copy(it->second.begin(), it->second.end(), rgb);
  return true;
}

class ColorShiftTest : public kesto::testing::HostDeviceTest {
protected:
  kesto::testing::EglExtensionsReset extensionsReset;
  void SetUp() override {
    HostDeviceTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the setup would go on without a device.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(kesto::testing::LoadEglExtensions());
    kesto::SetPrompt(&prompt);
    kesto::gl::SetImageColourLookup(&TestColour);
    image.typeId = kesto::Type2DObject;
    movie.typeId = kesto::TypeMovie;
  }
  void TearDown() override {
    kesto::gl::SetImageColourLookup(nullptr);
    g_colours.clear();
    // The prompt is a member of this fixture, so the global pointer to it must be cleared before
    // the fixture is destroyed.
    kesto::SetPrompt(nullptr);
    HostDeviceTest::TearDown();
  }
  kesto::ScriptedPrompt prompt;
  kesto::CPrimitive image, movie, model;
};

TEST_F(ColorShiftTest, OnlyImagesAndMoviesTakeTheEffect) {
  model.typeId = kesto::TypeWavefront;
  CColorShiftShader onModel(&model);
  EXPECT_FALSE(onModel.Initialize());
  CColorShiftShader onImage(&image);
  ASSERT_TRUE(onImage.Initialize());
  ASSERT_NE(image.shaderProgram, nullptr);
  EXPECT_EQ(image.shaderProgram->GetName(), "Color Shift");
  EXPECT_NE(onImage.m_nCurveTexture, 0u);
  CColorShiftShader onMovie(&movie);
  EXPECT_TRUE(onMovie.Initialize());
  // Shader problems are reported through the prompt, so a missing file or a failing build shows up
  // here with its text.
  for (const auto& question : prompt.Asked()) ADD_FAILURE() << question.text;
}

TEST_F(ColorShiftTest, TheUniformsFollowTheElementsColourWithTheBiasFloor) {
  g_colours[&movie] = {0.5f, 0.5f, 0.5f};  // the movie's embedded image is grey
  CColorShiftShader shift(&movie);
  ASSERT_TRUE(shift.Initialize());
  // The grey converts to hue 160, saturation 0, lightness 120. The biases are added to the last
  // two: 0 - 10 is held at 0, and 120 + 30 gives 150.
  shift.SetBiases(-10, 30);
  shift.BeginRender();
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_NE(program, 0);
  shift.EndRender();
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  EXPECT_EQ(shift.LastUniforms().hue, 160);
  EXPECT_EQ(shift.LastUniforms().saturation, 0);  // never below 0
  EXPECT_EQ(shift.LastUniforms().lightness, 120 + 30);
  EXPECT_FLOAT_EQ(shift.m_fCurveColor[0], 0.5f);
  // The biases apply to the element's colour afresh. If the earlier -10 had accumulated, the
  // saturation would be 5 and not 15.
  shift.SetBiases(15, 0);
  shift.BeginRender();
  shift.EndRender();
  EXPECT_EQ(shift.LastUniforms().saturation, 15);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ColorShiftTest, TheToneCurveBendsWithTheLightnessAndAReadRebuildsIt) {
  CColorShiftShader shift(&image);
  ASSERT_TRUE(shift.Initialize());
  shift.BuildCurve(1.0f, 1.0f, 1.0f);  // white: both control points at (0.5, 1)
  const auto light = shift.Curve();
  EXPECT_NEAR(light[0], 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(light[255], 1.0f);
  EXPECT_GT(light[128], 0.7f);
  shift.BuildCurve(0.0f, 0.0f, 0.0f);
  EXPECT_LT(shift.Curve()[128], 0.3f);
  // The texture holds the curve.
  glBindTexture(GL_TEXTURE_1D, shift.m_nCurveTexture);
  float texels[256];
  glGetTexImage(GL_TEXTURE_1D, 0, GL_LUMINANCE, GL_FLOAT, texels);
  EXPECT_NEAR(texels[128], shift.Curve()[128], 1e-3);

  // The colour is set without a call to BuildCurve, so this object still holds the curve for black
  // while its record says white. The copy can match the white curve at the end only by rebuilding
  // it from the colour it read.
  shift.m_fCurveColor[0] = shift.m_fCurveColor[1] = shift.m_fCurveColor[2] = 1.0f;
  shift.SetBiases(4, -6);
  kesto::MemoryStream stream;
  {
    kesto::Archive ar(stream, kesto::Archive::store);
    shift.Serialize(ar);
  }
  // The 12 bytes match the three floats of the curve colour and the 8 bytes the two 32-bit biases;
  // the curve's 256 values are not stored.
  EXPECT_EQ(stream.Bytes().size(), 4u + 12u + 8u);
  CColorShiftShader copy(&image);
  kesto::MemoryStream in(stream.Bytes());
  kesto::Archive ar(in, kesto::Archive::load);
  copy.Serialize(ar);
  int32_t sat = 0, lum = 0;
  copy.GetBiases(&sat, &lum);
  EXPECT_EQ(sat, 4);
  EXPECT_EQ(lum, -6);
  EXPECT_FLOAT_EQ(copy.Curve()[128], light[128]);
}

TEST(ColorShiftKind, TheCreatorMakesColourShifts) {
  // Kept as a named local so that it lives until the end of the test, past the creation below.
  const kesto::testing::RegisteredObjectShaderKinds kinds;
  std::unique_ptr<kesto::CObjectEffect> effect(kesto::gl::CreateObjectEffectOfKind(9, nullptr));
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->m_strName, "Color Shift");
}

}  // namespace
