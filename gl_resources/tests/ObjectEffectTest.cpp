// The object effect base: the effect index, the key protocol on the effect-key track, the kind creator
// and the counted shared resources.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "gl_resources/effects/KeyedObjectEffect.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "platform/Archive.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/ObjectEffect.h"
#include "scene/Primitive.h"

namespace {

using kesto::CNode;
using kesto::CObjectEffect;
using kesto::CPrimitive;

// An element whose current frame the test sets.
class FramedElement : public CPrimitive {
public:
  int32_t GetCurrentFrame() override { return frame; }
  int32_t frame = 0;
};

struct TestKey {
  int32_t frame = 0;
  float strength = 0;
};

class TestKeyedEffect : public kesto::gl::CKeyedObjectEffect<TestKey> {
public:
  explicit TestKeyedEffect(CPrimitive* owner) {
    m_pOwner = m_pTarget = owner;
    m_nKind = 1;
    m_strName = "Test";
  }
  std::vector<int32_t> Frames() const {
    std::vector<int32_t> frames;
    for (const auto& [frame, record] : Records()) {
      EXPECT_EQ(record.frame, frame);
      frames.push_back(frame);
    }
    return frames;
  }
};

class PlainEffect : public CObjectEffect {
public:
  void UpdateKeyFrames(bool) override {}
};

// A node with an element at in-frame 20, 100 frames long.
class EffectKeysTest : public ::testing::Test {
protected:
  void SetUp() override {
    element = new FramedElement;
    node = new CNode(element, nullptr, true);
    node->AddRef();
    node->SetInFrame(20, false);
    ASSERT_EQ(node->GetInFrame(), 20);
  }
  void TearDown() override { CNode::Release(node); }
  TestKeyedEffect* Add() {
    auto* effect = new TestKeyedEffect(element);
    element->AddObjectEffect(std::unique_ptr<CObjectEffect>(effect));
    return effect;
  }
  bool KeyAt(TestKeyedEffect* effect, int32_t frame, float strength) {
    element->frame = frame;
    return effect->SetKeyAtCurrentFrame({0, strength});
  }
  FramedElement* element = nullptr;
  CNode* node = nullptr;
};

TEST_F(EffectKeysTest, TheIndexIsThePlaceInTheOwnersList) {
  PlainEffect loose;
  EXPECT_EQ(loose.GetEffectIndex(), -1);  // no owner
  EXPECT_EQ(loose.m_strName, "None");
  EXPECT_EQ(loose.m_bDrawTarget, 1);
  EXPECT_EQ(loose.GetKind(), 0);
  EXPECT_FALSE(loose.Initialize());
  EXPECT_EQ(loose.NextKeyFrame(), -1);
  EXPECT_EQ(loose.PreviousKeyFrame(), -1);
  TestKeyedEffect* first = Add();
  TestKeyedEffect* second = Add();
  TestKeyedEffect* third = Add();
  EXPECT_EQ(first->GetEffectIndex(), 1);
  EXPECT_EQ(third->GetEffectIndex(), 3);
  loose.m_pOwner = element;
  EXPECT_EQ(loose.GetEffectIndex(), -1);  // an owner that does not list it
  ASSERT_TRUE(kesto::gl::RemoveObjectEffect(element, second));
  EXPECT_EQ(third->GetEffectIndex(), 2);
  EXPECT_FALSE(kesto::gl::RemoveObjectEffect(element, &loose));
}

TEST_F(EffectKeysTest, KeysLandOnTheTrackFromTheInFrame) {
  TestKeyedEffect* effect = Add();
  ASSERT_TRUE(KeyAt(effect, 30, 1));
  ASSERT_TRUE(KeyAt(effect, 50, 2));
  // The records keep the owner's frames; the track holds them from the in-frame, valued with the index.
  EXPECT_EQ(effect->Frames(), (std::vector<int32_t>{30, 50}));
  const auto keys = kesto::gl::EffectTrackKeys(element);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], (std::pair<int32_t, double>{10, 1.0}));
  EXPECT_EQ(keys[1], (std::pair<int32_t, double>{30, 1.0}));
  double value = 0;
  EXPECT_TRUE(node->GetKeyAt(kesto::AoE, 50, &value, nullptr));
  EXPECT_EQ(effect->m_nFirstKeyFrame, 30);  // the set key realigned the records

  struct Case {
    int32_t current, next, previous;
  };
  const Case cases[] = {{20, 30, 30}, {30, 50, 30}, {40, 50, 30}, {50, -1, 30}, {60, -1, 50}};
  for (const Case& c : cases) {
    element->frame = c.current;
    EXPECT_EQ(effect->NextKeyFrame(), c.next) << c.current;
    EXPECT_EQ(effect->PreviousKeyFrame(), c.previous) << c.current;
  }
  ASSERT_TRUE(effect->DeleteKeyAt(30));
  EXPECT_EQ(kesto::gl::EffectTrackKeys(element).size(), 1u);
  EXPECT_FALSE(effect->DeleteKeyAt(31));
}

TEST_F(EffectKeysTest, KeysOfAnotherEffectLeaveTheRecordsInPlace) {
  TestKeyedEffect* first = Add();
  TestKeyedEffect* second = Add();
  ASSERT_TRUE(KeyAt(first, 25, 9));
  ASSERT_TRUE(KeyAt(second, 30, 1));
  ASSERT_TRUE(KeyAt(second, 50, 2));
  ASSERT_TRUE(KeyAt(first, 40, 8));
  ASSERT_TRUE(KeyAt(second, 45, 3));
  EXPECT_EQ(first->Frames(), (std::vector<int32_t>{25, 40}));
  EXPECT_EQ(second->Frames(), (std::vector<int32_t>{30, 45, 50}));
  EXPECT_EQ(second->Records().at(30).strength, 1);
  EXPECT_EQ(first->Records().at(40).strength, 8);
}

TEST_F(EffectKeysTest, MovedTrackKeysMoveTheRecordsAndStaleOnesGo) {
  TestKeyedEffect* other = Add();
  TestKeyedEffect* effect = Add();
  ASSERT_TRUE(KeyAt(other, 25, 9));
  ASSERT_TRUE(KeyAt(effect, 30, 1));
  ASSERT_TRUE(KeyAt(effect, 50, 2));
  ASSERT_TRUE(KeyAt(effect, 70, 3));
  // The timeline moves the effect's keys (track frames 10, 30, 50) to 15 and 35 and drops the last.
  kesto::CKeyTrack* track = node->GetActiveAnimation()->GetTrack(kesto::AoE);
  ASSERT_NE(track, nullptr);
  for (int32_t offset : {10, 30, 50}) track->keys.erase(offset);
  for (int32_t offset : {15, 35}) {
    kesto::KeyFrame key;
    key.frame = offset;
    key.value = 2.0;
    track->keys[offset] = key;
  }
  effect->UpdateKeyFrames(false);
  // Track key 5 belongs to the other effect and moves nothing; the own keys take the records in order.
  EXPECT_EQ(effect->Frames(), (std::vector<int32_t>{35, 55, 70}));
  EXPECT_EQ(effect->m_nFirstKeyFrame, 25);
  effect->UpdateKeyFrames(true);
  EXPECT_EQ(effect->Frames(), (std::vector<int32_t>{35, 55}));
  const auto records = effect->Records();
  EXPECT_EQ(records.at(55).strength, 2);  // the record moved with its settings
}

TEST(ObjectEffectKinds, TheCreatorMakesRegisteredKindsOnly) {
  kesto::gl::RegisterObjectEffectKind(4, [](CPrimitive* owner) -> CObjectEffect* {
    auto* effect = new TestKeyedEffect(owner);
    effect->m_nKind = 4;
    return effect;
  });
  kesto::gl::InstallObjectEffectCreator();
  FramedElement element;
  for (int32_t kind : {0, 3, 11, -1}) EXPECT_EQ(element.CreateObjectEffect(kind), nullptr) << kind;
  std::unique_ptr<CObjectEffect> made(element.CreateObjectEffect(4));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetKind(), 4);
  EXPECT_EQ(made->m_pOwner, &element);
  kesto::gl::RegisterObjectEffectKind(4, nullptr);
  EXPECT_EQ(element.CreateObjectEffect(4), nullptr);
  kesto::SetObjectEffectCreator(nullptr);
}

// An effect kind whose Initialize succeeds or fails as told, sharing one resource set.
int g_releasedResources = 0;
kesto::gl::SharedEffectResources g_testResources([] { ++g_releasedResources; });

class CountingEffect : public CObjectEffect {
public:
  explicit CountingEffect(bool works) : m_works(works) {}
  bool Initialize() override {
    if (!m_works) return false;
    m_use.Count();
    return true;
  }
  void UpdateKeyFrames(bool) override {}

private:
  bool m_works;
  kesto::gl::EffectResourceUse m_use{g_testResources};
};

TEST(ObjectEffectResources, OnlyCountedInstancesGiveUpTheSharedResources) {
  g_releasedResources = 0;
  FramedElement element;
  CObjectEffect* live = kesto::gl::AddObjectEffect(&element, std::make_unique<CountingEffect>(true), true);
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(g_testResources.Users(), 1);
  // A failed Initialize destroys the effect without touching what the live one uses.
  EXPECT_EQ(kesto::gl::AddObjectEffect(&element, std::make_unique<CountingEffect>(false), true), nullptr);
  EXPECT_EQ(element.GetObjectEffectCount(), 1);
  EXPECT_EQ(g_releasedResources, 0);
  EXPECT_EQ(g_testResources.Users(), 1);
  // Kinds that do not initialise on adding are appended as they are.
  EXPECT_NE(kesto::gl::AddObjectEffect(&element, std::make_unique<CountingEffect>(false), false), nullptr);
  EXPECT_TRUE(kesto::gl::RemoveObjectEffect(&element, live));
  EXPECT_EQ(g_releasedResources, 1);
  EXPECT_EQ(g_testResources.Users(), 0);
}

}  // namespace
