#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneGraphFakes.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/TransformEvent.h"

namespace kesto::testing {
namespace {

// An element that refuses, or records, the state of the copy it replaces.
class UpdateElement : public FakeElement {
public:
  bool AcceptsUpdateState(CPrimitive*) override { return accept; }
  void TakeUpdateState(CPrimitive* old) override { took = old; }
  bool accept = true;
  CPrimitive* took = nullptr;
};

// A scene of named nodes; each may join a transition with an animation of a given length.
struct UpdateScene {
  CNode* Add(const std::string& elementName, const std::string& transition = "", int32_t duration = 0) {
    auto* element = new UpdateElement();
    element->SetName(elementName);
    auto* node = new CNode(element, &scene, true);
    node->SetName(elementName);
    scene.AddNode(node, nullptr, -1, true);
    if (!transition.empty()) {
      scene.GetTransformEvent(transition, true, false);
      node->AddTransition(transition, true, nullptr, 0);
      node->FindTransition(transition)->SetDuration(duration);
    }
    return node;
  }
  CSceneGraph scene{false, nullptr};
};

TEST(SceneOutTransition, LongestMemberRules) {
  UpdateScene s;
  CNode* a = s.Add("a", "Effect Out", 30);
  CNode* b = s.Add("b", "Effect Out", 30);  // ends with a: the first member wins
  EXPECT_EQ(s.scene.GetLongestMember("Effect Out", true), a);
  CNode* c = s.Add("c", "Effect Out", 50);
  EXPECT_EQ(s.scene.GetLongestMember("Effect Out", true), c);
  // Only active members count when asked: the longer inactive one is passed over.
  c->GetPrimitive()->SetActive(false, false);
  EXPECT_EQ(s.scene.GetLongestMember("Effect Out", true), a);
  EXPECT_EQ(s.scene.GetLongestMember("Effect Out", false), c);
  EXPECT_EQ(s.scene.GetLongestMember("Nope", false), nullptr);
  (void)b;
}

TEST(SceneOutTransition, DoneWhenTheLastEndingMemberHasRun) {
  UpdateScene s;
  s.Add("plain");
  // Without an "Effect Out" the take-off is done at once.
  EXPECT_TRUE(s.scene.IsOutTransitionDone(false));
  CNode* a = s.Add("a", "Effect Out", 10);
  CNode* b = s.Add("b", "Effect Out", 20);
  s.scene.ComputeOutNode(false);
  EXPECT_EQ(s.scene.GetOutNode(false), b);
  CNodeAnimation* longest = b->FindTransition("Effect Out");
  longest->ResetPlayback(0);
  EXPECT_FALSE(s.scene.IsOutTransitionDone(false));
  a->FindTransition("Effect Out")->ResetPlayback(9);  // the shorter member's end does not count
  EXPECT_FALSE(s.scene.IsOutTransitionDone(false));
  longest->ResetPlayback(19);
  EXPECT_TRUE(s.scene.IsOutTransitionDone(false));
  EXPECT_TRUE(s.scene.IsOutTransitionDone(true));  // no "Update Out"
}

TEST(SceneOutTransition, HoldLastEndingNodes) {
  UpdateScene s;
  CNode* shortNode = s.Add("short");
  CNode* longNode = s.Add("long");
  shortNode->GetActiveAnimation()->SetDuration(10);
  longNode->GetActiveAnimation()->SetDuration(40);
  shortNode->GetActiveAnimation()->SetHoldLastFrame(false);
  longNode->GetActiveAnimation()->SetHoldLastFrame(false);
  EXPECT_TRUE(s.scene.HoldLastEndingNodes());
  EXPECT_TRUE(longNode->GetActiveAnimation()->GetHoldLastFrame());
  EXPECT_FALSE(shortNode->GetActiveAnimation()->GetHoldLastFrame());
}

TEST(SceneUpdateMap, LaterNodeTakesTheNameAndReleaseDropsOnlyItsOwn) {
  UpdateScene s;
  EXPECT_FALSE(s.scene.BuildUpdateMap());  // neither "Update In" nor "Update Out"
  s.scene.GetTransformEvent("Update In", true, false);
  CNode* first = s.Add("same");
  CNode* second = s.Add("same");
  ASSERT_TRUE(s.scene.BuildUpdateMap());
  EXPECT_EQ(s.scene.FindInUpdateMap("same"), second);
  EXPECT_FALSE(s.scene.RemoveNodeFromUpdateMap(first));  // not its entry
  EXPECT_EQ(s.scene.FindInUpdateMap("same"), second);
  EXPECT_TRUE(s.scene.RemoveNodeFromUpdateMap(second));
  EXPECT_EQ(s.scene.FindInUpdateMap("same"), nullptr);
  EXPECT_FALSE(s.scene.RemoveNodeFromUpdateMap(nullptr));
}

TEST(SceneUpdateMap, NewCopyTakesOverThePlayPositions) {
  UpdateScene old, fresh;
  for (UpdateScene* s : {&old, &fresh}) {
    s->scene.GetTransformEvent("Update In", true, false);
    s->scene.GetTransformEvent("Update Out", true, false);
  }
  CNode* oldTitle = old.Add("title");
  CNode* oldRefusing = old.Add("refusing");
  CNode* oldGone = old.Add("gone");
  CNode* newTitle = fresh.Add("title");
  CNode* newRefusing = fresh.Add("refusing");
  CNode* newGone = fresh.Add("gone");
  static_cast<UpdateElement*>(newRefusing->GetPrimitive())->accept = false;
  ASSERT_TRUE(old.scene.BuildUpdateMap());
  ASSERT_TRUE(fresh.scene.BuildUpdateMap());
  oldTitle->GetActiveAnimation()->ResetPlayback(12);
  oldRefusing->GetActiveAnimation()->ResetPlayback(7);
  newGone->GetActiveAnimation()->ResetPlayback(3);
  // The old copy's node leaves the scene; its map entry is dropped, never read.
  oldGone->AddRef();
  old.scene.RemoveNode(oldGone, false, false);
  fresh.scene.CopyUpdateState(&old.scene);
  EXPECT_EQ(newTitle->GetActiveAnimation()->GetPlayFrame(), 12);
  EXPECT_EQ(static_cast<UpdateElement*>(newTitle->GetPrimitive())->took, oldTitle->GetPrimitive());
  EXPECT_NE(newRefusing->GetActiveAnimation()->GetPlayFrame(), 7);
  EXPECT_EQ(static_cast<UpdateElement*>(newRefusing->GetPrimitive())->took, nullptr);
  EXPECT_EQ(newGone->GetActiveAnimation()->GetPlayFrame(), 3);
  EXPECT_EQ(old.scene.FindInUpdateMap("gone"), nullptr);
  CNode::Release(oldGone);
  // Nothing to do without an old copy.
  EXPECT_TRUE(fresh.scene.CopyUpdateState(nullptr));
}

}  // namespace
}  // namespace kesto::testing
