// The 3D noise generator and the metallic paint effect with its shared program and noise texture.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "GLResourceTestSupport.h"
#include "gl_resources/effects/MetallicPaint.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "gl_resources/shaders/GLSLProgram.h"
#include "scene/Node.h"
#include "scene/Primitive.h"

namespace {

using kesto::CObjectEffect;
using kesto::gl::CMetallicPaint;
using kesto::gl::NoiseVolume;

TEST(NoiseVolume, SamplesAtLatticePointsAreTheLatticeValuesAndTheLatticeRepeats) {
  NoiseVolume noise;
  // The sizes are powers of two and the last argument is the seed.
  noise.Init(8, 8, 8, 7);
  for (int i : {0, 3, 7})
    for (int j : {0, 5})
      for (int k : {1, 6}) {
        // On a whole-number position nothing is blended in from the neighbours, so sampling must
        // return the stored value.
        EXPECT_NEAR(noise.Sample(float(i), float(j), float(k)), noise.Lattice(i, j, k), 1e-6) << i << j << k;
        // Indices wrap in both directions: for (3, 0, 1) this reads (11, -8, 17), which has to be
        // the same lattice entry. Negative indices must wrap as well, which a plain remainder
        // would not do in C++.
        EXPECT_FLOAT_EQ(noise.Lattice(i + 8, j - 8, k + 16), noise.Lattice(i, j, k));
      }
  // Between lattice points the noise stays within [-1, 1] and changes smoothly.
  for (float x = 0.0f; x < 8.0f; x += 0.37f) {
    const float v = noise.Sample(x, 1.5f, 2.25f);
    EXPECT_GE(v, -1.0f);
    EXPECT_LE(v, 1.0f);
    // A step of 0.001 may change the value by 0.05 at most, so a jump at a cell border would show
    // up.
    EXPECT_NEAR(noise.Sample(x + 0.001f, 1.5f, 2.25f), v, 0.05f);
  }
  // The same seed gives the same lattice.
  NoiseVolume again;
  again.Init(8, 8, 8, 7);
  EXPECT_FLOAT_EQ(again.Lattice(3, 4, 5), noise.Lattice(3, 4, 5));
}

TEST(NoiseVolume, ModesAndRefusals) {
  NoiseVolume noise;
  noise.Init(4, 4, 4, 3);
  const auto signedNoise = NoiseVolume::Build(noise, 4, 2, 2, 1.0f, 1.0f, 0);
  const auto absolute = NoiseVolume::Build(noise, 4, 2, 2, 1.0f, 1.0f, 1);
  // Three floats for each texel: 4 * 2 * 2 * 3 = 48.
  ASSERT_EQ(signedNoise.size(), 4u * 2 * 2 * 3);
  ASSERT_EQ(absolute.size(), signedNoise.size());
  // Mode 1 is the absolute value of mode 0, element by element.
  for (size_t i = 0; i < signedNoise.size(); ++i) EXPECT_FLOAT_EQ(absolute[i], std::fabs(signedNoise[i]));
  const auto raw = NoiseVolume::Build(noise, 4, 4, 4, 1.0f, 2.0f, 3);
  // Texel (2, 1, 3) at x = 1.5, y = 0.5, z = 2.5 takes the lattice at (1, 0, 2) times the amplitude.
  const size_t texel = ((3 * 4 + 1) * 4 + 2) * 3;
  // Texels run along x first, then y, then z, so the index is ((3 * 4 + 1) * 4 + 2) * 3 = 162.
  // Mode 3 takes the lattice entry below the position without blending, and the last float
  // argument scales it by 2.
  EXPECT_FLOAT_EQ(raw[texel], noise.Lattice(1, 0, 2) * 2.0f);
  // Mode 2 is not a mode Build accepts, and it answers with an empty vector.
  EXPECT_TRUE(NoiseVolume::Build(noise, 4, 4, 4, 1.0f, 1.0f, 2).empty());
  NoiseVolume notPowerOfTwo;
  // One size that is no power of two, here 6, disables the whole volume: sampling gives 0 and
  // Upload refuses.
  notPowerOfTwo.Init(6, 8, 8);
  EXPECT_EQ(notPowerOfTwo.Sample(1, 1, 1), 0.0f);
  EXPECT_FALSE(notPowerOfTwo.Upload(4, 4, 4, 1, 1, 0));
}

class MetallicPaintTest : public kesto::testing::HostDeviceTest {
protected:
  kesto::testing::EglExtensionsReset extensionsReset;
  void SetUp() override {
    HostDeviceTest::SetUp();
    // The base SetUp can fail without ending this function, so the context has to be confirmed
    // before the extensions are loaded.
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

TEST_F(MetallicPaintTest, TwoPaintsShareOneNoiseTextureThatOutlivesOne) {
  // Held by unique_ptr and not by the element's effect list, so the test decides when each paint
  // dies.
  auto first = std::make_unique<CMetallicPaint>(&element);
  auto second = std::make_unique<CMetallicPaint>(&element);
  ASSERT_TRUE(first->Initialize());
  // The texture is static state shared by the class, which is why it is asked for without an
  // instance. It is 0 while no paint uses it.
  const unsigned texture = CMetallicPaint::NoiseTexture();
  ASSERT_NE(texture, 0u);
  ASSERT_TRUE(second->Initialize());
  EXPECT_EQ(CMetallicPaint::NoiseTexture(), texture);
  // The owner's shader-program slot holds the paint's program while a paint lives.
  ASSERT_NE(element.shaderProgram, nullptr);
  EXPECT_EQ(element.shaderProgram->GetName(), "Metallic Paint");
  EXPECT_EQ(CMetallicPaint::NoiseUsers(), 2);
  // The texture holds a 64-cube volume.
  glBindTexture(GL_TEXTURE_3D, texture);
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 64);
  first.reset();
  EXPECT_EQ(CMetallicPaint::NoiseTexture(), texture);
  // Asks OpenGL itself, since the stored name alone could outlast a deleted texture.
  EXPECT_EQ(glIsTexture(texture), GL_TRUE);
  second.reset();
  // The last user releases the texture and the program, and the element's slot is cleared with
  // them. The static name must return to 0 so that the next paint builds a new texture.
  EXPECT_EQ(CMetallicPaint::NoiseTexture(), 0u);
  EXPECT_EQ(element.shaderProgram, nullptr);
}

TEST_F(MetallicPaintTest, TheOneShaderRuleLooksAtTheElementAndItsAncestors) {
  auto* parentElement = new kesto::CPrimitive;
  auto* childElement = new kesto::CPrimitive;
  auto* parent = new kesto::CNode(parentElement, nullptr, true);
  parent->AddRef();
  auto* child = new kesto::CNode(childElement, nullptr, true);
  parent->AddChild(child);
  // An empty string means the effect may be added.
  EXPECT_EQ(kesto::gl::ShaderEffectRefusal(childElement, "Toon"), "");
  {
    // The paint sits on the parent, yet it blocks the child: the search climbs from the element
    // through its ancestors until it finds a program. The block ends the paint's life, which
    // empties the slot again.
    CMetallicPaint paint(parentElement);
    ASSERT_TRUE(paint.Initialize());
    EXPECT_EQ(kesto::gl::FindShaderProgram(childElement), parentElement->shaderProgram);
    EXPECT_EQ(kesto::gl::ShaderEffectRefusal(childElement, "Toon"), "This effect is not compatible with Metallic Paint");
    // The same program name gives a different message, because this is a second copy of the effect
    // and not a conflict between two.
    EXPECT_EQ(kesto::gl::ShaderEffectRefusal(childElement, "Metallic Paint"), "Only one instance of this effect may be applied.");
  }
  EXPECT_EQ(kesto::gl::ShaderEffectRefusal(childElement, "Toon"), "");
  // Released last, as the paint on the stack pointed to parentElement until its block ended.
  kesto::CNode::Release(parent);
}

TEST_F(MetallicPaintTest, BeginRenderInstallsTheProgramAndEndRenderRemovesIt) {
  CMetallicPaint paint(&element);
  ASSERT_TRUE(paint.Initialize());
  paint.BeginRender();
  // Starts at 0, the value OpenGL reports when no program is in use, so only a real answer passes
  // the first check.
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_NE(program, 0);
  paint.EndRender();
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The scripted prompt records the questions it is asked. Any question is reported with its text,
  // so a message raised while initialising or rendering fails the test.
  for (const auto& question : prompt.Asked()) ADD_FAILURE() << question.text;
}

TEST_F(MetallicPaintTest, TheRecordRoundTrips) {
  CMetallicPaint paint(&element);
  paint.m_fSpecular[1] = 0.25f;
  paint.m_fSpeckleScale = 3.5f;
  paint.m_fCoatShininess = 9.0f;
  kesto::MemoryStream stream;
  {
    kesto::Archive ar(stream, kesto::Archive::store);
    paint.Serialize(ar);
  }
  // Four bytes followed by seven four-byte values, 32 in all. A new field in the record changes
  // this size and how existing records are read.
  EXPECT_EQ(stream.Bytes().size(), 4u + 7u * 4u);
  CMetallicPaint copy(&element);
  kesto::MemoryStream in(stream.Bytes());
  kesto::Archive ar(in, kesto::Archive::load);
  copy.Serialize(ar);
  EXPECT_FLOAT_EQ(copy.m_fSpecular[1], 0.25f);
  EXPECT_FLOAT_EQ(copy.m_fSpeckleScale, 3.5f);
  EXPECT_FLOAT_EQ(copy.m_fCoatShininess, 9.0f);
  // This setting was never changed, so it shows that fields left at their defaults travel through
  // the record in the right place too.
  EXPECT_FLOAT_EQ(copy.m_fCoatSmoothness, 95.0f);
  // The first paint was never initialised, so the noise texture can only come from loading the
  // copy.
  EXPECT_NE(CMetallicPaint::NoiseTexture(), 0u);  // the read initialises
}

}  // namespace
