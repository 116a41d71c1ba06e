// Particle systems on a headless context: nothing before the first key, the seeded update, the split
// among a group's children, the fade-out, the presets and both record versions.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "GLResourceTestSupport.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "gl_resources/effects/ParticleSystem.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/Primitive.h"

namespace {

using kesto::CNode;
using kesto::gl::CParticleSystem;

// Stands in for a drawn element: its frame is a plain member that the tests assign to move through
// time.
class Emitter : public kesto::CPrimitive {
public:
  Emitter() {
    const float bounds[6] = {-0.1f, 0.1f, -0.1f, 0.1f, 0.0f, 0.0f};
    std::copy(bounds, bounds + 6, localBounds);
  }
  int32_t GetCurrentFrame() override { return frame; }
  int32_t GetCurrentField() override { return 0; }
  int32_t frame = 0;
};

// Returns a node whose keys span frames 0 to 99. The caller has to take it over, either with
// AddRef, as the fixture does, or by adding it as a child.
CNode* KeyedNode(Emitter* element) {
  auto* node = new CNode(element, nullptr, true);
  for (int32_t p : {kesto::XScale, kesto::YScale, kesto::ZScale}) node->SetKey(p, 0, 1.0, kesto::ModeLinear, true);
  node->SetKey(kesto::XScale, 99, 1.0, kesto::ModeLinear, true);
  return node;
}

// Add puts a preset on the element but keys nothing, so a test first chooses element->frame and
// then calls KeySetting. A pass is run by setting m_pTarget to the element being drawn and calling
// PostRenderPass, after which LastDrawnCount tells how many particles it drew.
class ParticleSystemTest : public kesto::testing::HostDeviceTest {
protected:
  void SetUp() override {
    HostDeviceTest::SetUp();
    // An assertion that fails in the base SetUp doesn't stop this one, hence the check.
    if (HasFatalFailure()) return;
    kesto::SetPrompt(&prompt);
    element = new Emitter;
    node = KeyedNode(element);
    node->AddRef();
  }
  void TearDown() override {
    if (node) CNode::Release(node);
    kesto::SetPrompt(nullptr);
    HostDeviceTest::TearDown();
  }
  CParticleSystem* Add(int32_t preset) {
    auto config = std::make_unique<kesto::gl::ParticleConfig>(kesto::gl::ParticlePreset(preset));
    auto* particles = new CParticleSystem(element, std::move(config));
    // The element owns the effect from here on, and the returned pointer is valid only as long as
    // the element.
    element->AddObjectEffect(std::unique_ptr<kesto::CObjectEffect>(particles));
    return particles;
  }
  kesto::ScriptedPrompt prompt;
  Emitter* element = nullptr;
  CNode* node = nullptr;
};

TEST_F(ParticleSystemTest, NothingBeforeTheFirstKeyAndASeededUpdateRepeatsItself) {
  CParticleSystem* particles = Add(0);
  EXPECT_EQ(particles->m_strName, "Fire");
  EXPECT_NE(particles->Texture(), 0u) << "the soft dot";
  element->frame = 10;
  particles->KeySetting(CParticleSystem::All);
  // Frame 5 lies before the only key, at 10, so the pass must draw nothing.
  element->frame = 5;
  particles->m_pTarget = element;
  particles->PostRenderPass();
  EXPECT_EQ(particles->LastDrawnCount(), 0);
  element->frame = 10;
  // The reset draws from the random sequence, so the seed has to be set before it for the run to
  // be repeatable.
  particles->Seed(42);
  particles->ResetParticles(true);
  particles->m_pTarget = element;
  particles->PostRenderPass();
  EXPECT_EQ(particles->LastDrawnCount(), 500);
  const std::vector<float> first = particles->Positions();
  particles->Seed(42);
  particles->ResetParticles(true);
  particles->UpdateParticles();
  // The first run went through a render pass and the second through a direct update. Equal
  // positions show that a pass advances the particles by just one update.
  EXPECT_EQ(particles->Positions(), first);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ParticleSystemTest, AGroupSharesItsParticlesAmongItsLeafChildren) {
  CParticleSystem* particles = Add(0);
  particles->KeySetting(CParticleSystem::All);
  std::vector<Emitter*> children;
  for (int i = 0; i < 3; ++i) {
    children.push_back(new Emitter);
    CNode* child = KeyedNode(children.back());
    child->SetId(10 + i);
    ASSERT_TRUE(node->AddChild(child));
  }
  for (Emitter* child : children) {
    particles->m_pTarget = child;
    particles->PostRenderPass();
    // 500 particles over 3 children is 166 each by integer division; the remaining 2 are not
    // drawn.
    EXPECT_EQ(particles->LastDrawnCount(), 166);
  }
}

TEST_F(ParticleSystemTest, AKeyThatStopsTheEmitterFadesTheRestOutWithoutDividingByZero) {
  CParticleSystem* particles = Add(3);
  particles->KeySetting(CParticleSystem::All);
  // Keying the stop on the out-frame leaves a fade of zero length, where a division by the
  // remaining frames would yield infinities or NaN. The check on each position looks for these.
  element->frame = node->GetOutFrame();
  particles->m_bEnabled = 0;
  particles->KeySetting(CParticleSystem::Enabled);
  particles->m_pTarget = element;
  particles->PostRenderPass();  // the segment starts at the out-frame itself
  particles->UpdateParticles();
  EXPECT_FALSE(particles->m_bEnabled);
  for (float v : particles->Positions()) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(ParticleSystemTest, RecordsOfBothVersionsRoundTripAndCountsAreBounded) {
  CParticleSystem* particles = Add(7);
  // A force other than zero is needed here, or a force lost in the round trip would look the same
  // as one that was kept.
  particles->m_fForce[1] = -0.05f;
  particles->KeySetting(CParticleSystem::All);
  kesto::MemoryStream stream;
  {
    // The inner block ends the archive before the stream's bytes are taken.
    kesto::Archive ar(stream, kesto::Archive::store);
    particles->Serialize(ar);
  }
  std::vector<uint8_t> bytes = stream.Bytes();
  // This one lives on the stack and is only built with the element, not added to it, so the
  // element doesn't own it.
  CParticleSystem copy(element);
  {
    kesto::MemoryStream in(bytes);
    kesto::Archive ar(in, kesto::Archive::load);
    copy.Serialize(ar);
  }
  EXPECT_EQ(copy.m_nCount, 1000);
  EXPECT_FLOAT_EQ(copy.m_fWidth, 4.0f);
  EXPECT_FLOAT_EQ(copy.m_fForce[1], -0.05f);
  EXPECT_FALSE(copy.m_bDrawTarget);
  ASSERT_EQ(copy.Records().size(), 1u);
  EXPECT_FLOAT_EQ(copy.Records().begin()->second.force[1], -0.05f);

  // The same as version 1: the keys are 56 bytes and the forces are not there.
  std::vector<uint8_t> v1 = bytes;
  // The version is stored low byte first, so changing the first byte is enough.
  v1[0] = 1;
  // The fields ahead of the keys add up to 84 bytes. After 4 more comes the key, whose force takes
  // its bytes 56 to 68, so the erase removes 144 up to 156.
  const size_t keyStart = 4 + 4 + 4 + 12 + 12 + 12 + 4 + 12 + 4 + 12 + 4;
  v1.erase(v1.begin() + long(keyStart + 4 + 56), v1.begin() + long(keyStart + 4 + 68));
  // The last 12 bytes are the system's own force, three floats that version 1 doesn't have either.
  v1.resize(v1.size() - 12);
  CParticleSystem old(element);
  {
    kesto::MemoryStream in(v1);
    kesto::Archive ar(in, kesto::Archive::load);
    old.Serialize(ar);
  }
  ASSERT_EQ(old.Records().size(), 1u);
  EXPECT_FLOAT_EQ(old.Records().begin()->second.force[1], 0.0f);
  // The size is checked to show that the shorter key was still read from the right place.
  EXPECT_FLOAT_EQ(old.Records().begin()->second.size, 0.012f);

  // A count beyond the dialog's range is held to it.
  std::vector<uint8_t> big = bytes;
  const int32_t huge = 1 << 30;
  // The count is the 4 bytes right after the version. Here it becomes 1073741824, far beyond what
  // may be allocated.
  std::memcpy(big.data() + 4, &huge, 4);
  CParticleSystem bounded(element);
  kesto::MemoryStream in(big);
  kesto::Archive ar(in, kesto::Archive::load);
  bounded.Serialize(ar);
  EXPECT_EQ(bounded.m_nCount, CParticleSystem::kMaxCount);
}

TEST_F(ParticleSystemTest, ALightReadsTheKeyedColourWhenAutoLightColourIsOn) {
  CParticleSystem* particles = Add(0);
  particles->KeySetting(CParticleSystem::All);
  element->frame = 20;
  particles->m_fColor[1] = 1.0f;
  particles->KeySetting(CParticleSystem::Colour);
  // Goes through the base pointer on purpose: code that holds just a CObjectEffect has to find the
  // colour interface by a cast across to it.
  auto* light = dynamic_cast<kesto::IParticleColour*>(static_cast<kesto::CObjectEffect*>(particles));
  ASSERT_NE(light, nullptr);
  EXPECT_FALSE(light->IsSwitchedOn());
  particles->m_bAutoLightColor = 1;
  EXPECT_TRUE(light->IsSwitchedOn());
  element->frame = 10;
  // The colour is worked out for the current frame here, so this call has to come before
  // GetColour.
  light->UpdateColour();
  float r = 0, g = 0, b = 0;
  light->GetColour(&r, &g, &b);
  // Green goes from 0.5 in the key at frame 0 to 1.0 at frame 20, so halfway, at frame 10, it is
  // 0.75.
  EXPECT_NEAR(g, 0.75f, 1e-5);
}

}  // namespace
