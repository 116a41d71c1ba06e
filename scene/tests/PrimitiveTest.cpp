/*
 * Checks what scene elements answer on their own and how they work with the nodes that carry them.
 * The first tests use a loose FakeElement, for answers that need no node. The PrimitiveNodeTest
 * cases put elements on nodes in a fake scene and follow a change through keys, children and the
 * active animation to the element or its effects.
 */
#include <gtest/gtest.h>

#include "scene/MotionPath.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "SceneFakes.h"

namespace kesto {
namespace {

using namespace kesto::testing;

// Ids without a name give an empty string, both in gaps such as 28 and 29 and for -1.
TEST(Primitive, TypeNames) {
  struct Case { int32_t id; const char* name; };
  for (const Case& c : {Case{0, "Group"}, Case{4, "2D Image"}, Case{11, "Text Window"}, Case{16, "Clock/Timer"},
                        Case{24, "3D Template"}, Case{26, "Plugin-spe" "cific Object"}, Case{28, ""}, Case{29, ""}, Case{30, "Plugin Object"}, Case{31, ""},
                        Case{-1, ""}}) {
    FakeElement e(c.id);
    EXPECT_EQ(e.GetTypeName(), c.name) << c.id;
  }
}

// Kind alone does not decide. Of the lights, the spot light takes a rotation and the positional
// light does not, while the global light takes a colour but no position.
TEST(Primitive, AcceptsParameter) {
  struct Case { int32_t type; int32_t kind; int32_t param; bool accepted; };
  for (const Case& c : std::vector<Case>{
           {TypeGroup, Kind3DObject, 48, false},
           {TypeGroup, Kind3DObject, -1, false},
           {TypeEvent, KindControl, Tex1XPos, true},
           {TypeEvent, KindControl, Tex4YPos, true},
           {TypeEvent, KindControl, XPosition, false},
           {TypeEvent, KindControl, PlaybackEvent, true},
           {TypeWindow2D, KindTextWindow, XCenter, true},
           {TypeWindow2D, KindTextWindow, XScale, true},
           {TypeWindow2D, KindTextWindow, PauseType, true},
           {TypePositionalLight, KindLight, XRotation, false},
           {TypeSpotLight, KindLight, XRotation, true},
           {TypeSpotLight, KindLight, Focus, true},
           {TypeGlobalLight, KindLight, XPosition, false},
           {TypeGlobalLight, KindLight, RGBADiffuse, true},
           {Type2DObject, Kind3DObject, RGBADiffuse, true},
           {TypeGroup, Kind3DObject, RGBADiffuse, false},
           {TypeGroup, Kind3DObject, Unused, false},
           {TypeGroup, Kind3DObject, ITVEventType, false},
           {TypeGroup, Kind3DObject, LODBias, true},
           {TypeClip, KindClip, Transparency, false},
           {TypeGroup, Kind3DObject, Shine, false},
       }) {
    FakeElement e(c.type, c.kind);
    EXPECT_EQ(e.AcceptsParameter(c.param), c.accepted) << "type " << c.type << " param " << c.param;
  }
}

TEST(Primitive, FlagValuesKeepTheirByte) {
  FakeElement e;
  uint8_t out = 0;
  ASSERT_TRUE(e.SetFlagValue(35, 0, uint8_t(2)));
  ASSERT_TRUE(e.GetFlagValue(35, 0, &out));
  EXPECT_EQ(out, 1);  // texture-unit flags read back normalised
  ASSERT_TRUE(e.SetFlagValue(30, 0, uint8_t(2)));
  ASSERT_TRUE(e.GetFlagValue(30, 0, &out));
  EXPECT_EQ(out, 2);  // the others as stored
  EXPECT_FALSE(e.SetFlagValue(99, 0, uint8_t(1)));
  EXPECT_FALSE(e.GetFlagValue(24, 0, nullptr));
  // The per-part form forwards, dropping the layer.
  ASSERT_TRUE(e.SetFlagValue(39, 2, uint8_t(0), 5));
  // out still holds 2 from the earlier read, so the 0 must come from the write above, made with 2
  // and 5 yet found under 0 and 0.
  ASSERT_TRUE(e.GetFlagValue(39, 0, &out, 0));
  EXPECT_EQ(out, 0);
}

// Nodes are given the address of scene. Tests hold them through NodeRef locals, which go with the
// test body, before the fixture's scene and channel.
class PrimitiveNodeTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The length is a static setting that outlives the test, so TearDown puts 151 back.
    SceneSettings::SetDefaultAnimLength(100);
    scene.channel = &channel;
  }
  void TearDown() override { SceneSettings::SetDefaultAnimLength(151); }
  CNode* Make(int32_t type = TypeGroup, int32_t kind = Kind3DObject) {
    auto* n = new CNode(new FakeElement(type, kind), &scene, true);
    n->SetScene(&scene);
    return n;
  }
  FakeChannel channel;
  FakeScene scene;
};

TEST_F(PrimitiveNodeTest, GroupActivityFollowsItsChildren) {
  NodeRef group(Make());
  auto* a = Make();
  auto* b = Make();
  a->SetId(1);
  b->SetId(2);
  group->AddChild(a);
  group->AddChild(b);
  a->GetPrimitive()->SetActive(false, false);
  b->GetPrimitive()->SetActive(false, false);
  // The group itself was never set: its answer and its stored flag both follow the children, and
  // one active child is enough to make it active again.
  EXPECT_FALSE(group->GetPrimitive()->IsActive());
  EXPECT_FALSE(group->GetPrimitive()->active);
  b->GetPrimitive()->SetActive(true, false);
  EXPECT_TRUE(group->GetPrimitive()->IsActive());
  // The second argument passes the change down. Child a was already inactive, so b is the one that
  // shows it.
  group->GetPrimitive()->SetActive(false, true);
  EXPECT_FALSE(a->GetPrimitive()->active);
  EXPECT_FALSE(b->GetPrimitive()->active);
}

TEST_F(PrimitiveNodeTest, ResetTransformKeysByKind) {
  struct Case { int32_t type; double z; };
  for (const Case& c : {Case{TypeGroup, 0.0}, Case{Type3DTemplate, 0.0}, Case{Type2DObject, -2.0}}) {
    NodeRef node(Make(c.type));
    // The keys must land on the in frame, 5, rather than on 0. v starts at 1, so reading 0 or -2
    // for Z proves that a key was stored.
    node->SetInFrame(5, false);
    EXPECT_TRUE(node->GetPrimitive()->ResetTransformKeys());
    double v = 1;
    ASSERT_TRUE(node->GetKeyAt(ZPosition, 5, &v, nullptr)) << c.type;
    EXPECT_DOUBLE_EQ(v, c.z) << c.type;
    ASSERT_TRUE(node->GetKeyAt(YScale, 5, &v, nullptr));
    EXPECT_DOUBLE_EQ(v, 1.0);
  }
  FakeElement loose;
  EXPECT_FALSE(loose.ResetTransformKeys());
}

TEST_F(PrimitiveNodeTest, MotionPathsInheritAndClear) {
  NodeRef parent(Make());
  auto* child = Make();
  child->SetId(1);
  parent->AddChild(child);
  auto* path = new C3DMotionPath;
  parent->GetPrimitive()->SetMotionPath(path);
  // true also looks at the parent, false asks for the element's own path only.
  EXPECT_EQ(child->GetPrimitive()->GetMotionPath(true), path);
  EXPECT_EQ(child->GetPrimitive()->GetMotionPath(false), nullptr);
  parent->GetPrimitive()->SetMotionPathFlag(true);
  parent->GetPrimitive()->SetShowMotionPath(true);
  // Taking the path away also clears both flags and the path of the active animation.
  parent->GetPrimitive()->SetMotionPath(nullptr);
  EXPECT_FALSE(parent->GetPrimitive()->GetMotionPathFlag());
  EXPECT_FALSE(parent->GetPrimitive()->IsMotionPathShown());
  EXPECT_EQ(parent->GetActiveAnimation()->GetMotionPath(), nullptr);
}

TEST_F(PrimitiveNodeTest, TransparencyValueAndDisplayLists) {
  FakeRender render;
  // Set before the inner block, because the node is destroyed at the block's end and hands lists 7
  // and 8 over for deletion then. The hooks are removed last, since render is local.
  SetRenderHooks(&render);
  {
    NodeRef node(Make(Type2DObject));
    node->SetKey(Transparency, 0, 40.0, ModeDefault, true);
    channel.currentFrame = 0;
    double t = 0;
    ASSERT_TRUE(node->GetPrimitive()->GetDoubleValue(5, 0, &t));
    EXPECT_DOUBLE_EQ(t, 40.0);
    EXPECT_FALSE(node->GetPrimitive()->GetDoubleValue(6, 0, &t));
    node->GetPrimitive()->boardList = 7;
    node->GetPrimitive()->hostList = 8;
  }
  EXPECT_EQ(render.boardDeleted, (std::vector<int32_t>{7}));
  EXPECT_EQ(render.hostDeleted, (std::vector<int32_t>{8}));
  SetRenderHooks(nullptr);
}

TEST_F(PrimitiveNodeTest, EffectKeysSteerTheEffects) {
  // Declared before the node, so it outlives the element that is given its address.
  class ImageEffect : public IImageEffect {
  public:
    void SetStartFrame(int32_t f) override { start = f; }
    void SetEndFrame(int32_t f) override { end = f; }
    void DeleteDisplayLists() override { ++dropped; }
    int32_t start = -1, end = -1, dropped = 0;
  } effect;
  class ShaderEffect : public CObjectEffect {
  public:
    explicit ShaderEffect(CPrimitive* owner) { m_pOwner = m_pTarget = owner; }
    void UpdateKeyFrames(bool dropStale) override { calls.push_back(dropStale); }
    std::vector<bool> calls;
  };
  NodeRef node(Make(Type2DObject));
  node->SetInFrame(10, false);
  auto* element = static_cast<FakeElement*>(node->GetPrimitive());
  element->imageEffect = &effect;
  auto shader = std::make_unique<ShaderEffect>(element);
  // Kept because the element takes ownership in the next line; it is valid as long as the element
  // holds the effect.
  ShaderEffect* shaderPtr = shader.get();
  element->AddObjectEffect(std::move(shader));

  EXPECT_FALSE(node->SetKey(EffectPct, 10, 0.0, ModeDefault, true));  // no key after frame 0 yet: refused, key kept
  double v = -1;
  EXPECT_TRUE(node->GetKeyAt(EffectPct, 10, &v, nullptr));
  EXPECT_TRUE(node->SetKey(EffectPct, 40, 100.0, ModeDefault, true));
  // The effect's range runs from the key at 10 to the new key at 40.
  EXPECT_EQ(effect.start, 10);
  EXPECT_EQ(effect.end, 40);
  EXPECT_GT(effect.dropped, 0);

  EXPECT_TRUE(node->SetKey(AoE, 12, 1.0, ModeDefault, true));
  // A new key asks the shader effect to drop stale frames (true); a changed out frame does not
  // (false).
  EXPECT_EQ(shaderPtr->calls, (std::vector<bool>{true}));
  node->SetOutFrame(80, false, false);
  EXPECT_EQ(shaderPtr->calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(element->GetObjectEffect(2), nullptr);
}

}  // namespace
}  // namespace kesto
