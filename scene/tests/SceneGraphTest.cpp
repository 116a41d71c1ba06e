/*
 * Exercises CSceneGraph with fake neighbours: how ids are given out and rotated, which default
 * nodes are fixed, what removal cleans up, and how selection, cue frames, clipboard, triggers,
 * conversion of old loops and pauses, the last-frame cache and squeeze slots behave. Most tests
 * build a scene without default nodes, add nodes through NewNode and check the scene's answers.
 * Those that need a camera, lights or application events install the global fakes first, because
 * the scene fetches these through process-wide pointers. A node starts without references and the
 * scene takes the first one, so tests hold a NodeRef wherever a node is refused or must survive
 * its removal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneGraphFakes.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SqueezeBack.h"
#include "scene/TransformEvent.h"

namespace kesto::testing {
namespace {

// The node comes back with no reference held. Pass it to AddNode or wrap it in a NodeRef, or
// nothing will free it.
CNode* NewNode(CSceneGraph& scene, const std::string& name, int32_t type = TypeGroup, int32_t kind = Kind3DObject) {
  auto* node = new CNode(new FakeElement(type, kind), &scene, true);
  node->SetName(name);
  return node;
}

std::vector<std::string> NamesInIdOrder(const CSceneGraph& scene) {
  std::vector<std::string> out;
  // Null starts the walk, and each node found is the starting point for the next step.
  for (CNode* n = scene.GetNextNode(nullptr); n; n = scene.GetNextNode(n)) out.push_back(n->GetName());
  return out;
}

TEST(SceneGraphIds, WantedIdAboveCounterIsKeptAndSkippedLater) {
  CSceneGraph scene(false, nullptr);
  for (const char* name : {"a", "b", "c"}) scene.AddNode(NewNode(scene, name), nullptr, -1, false);
  // The three nodes took ids 0, 1 and 2.
  ASSERT_EQ(scene.GetNextIdCounter(), 3);
  // Id 5 is free, so it is granted as asked. The counter stays at 3, which leaves 3 and 4 to be
  // handed out later.
  EXPECT_EQ(scene.AddNode(NewNode(scene, "wanted"), nullptr, 5, false), 5);
  EXPECT_EQ(scene.GetNextIdCounter(), 3);
  EXPECT_EQ(scene.AddNode(NewNode(scene, "d"), nullptr, -1, false), 3);
  EXPECT_EQ(scene.AddNode(NewNode(scene, "e"), nullptr, -1, false), 4);
  // The counter has reached 5, which "wanted" holds, so the next free id is 6.
  EXPECT_EQ(scene.AddNode(NewNode(scene, "f"), nullptr, -1, false), 6);
  // A wanted id held by another node probes upwards.
  EXPECT_EQ(scene.AddNode(NewNode(scene, "g"), nullptr, 0, false), 7);
}

TEST(SceneGraphIds, AddingANodeAgainTakesNoSecondReference) {
  CSceneGraph scene(false, nullptr);
  CNode* node = NewNode(scene, "a");
  const int32_t id = scene.AddNode(node, nullptr, -1, false);
  EXPECT_EQ(node->GetRefCount(), 1);
  // Adding again with the node's own id must be harmless. A second reference would never be given
  // back, and the node would outlive its scene.
  EXPECT_EQ(scene.AddNode(node, nullptr, id, false), id);
  EXPECT_EQ(node->GetRefCount(), 1);
  EXPECT_EQ(scene.GetNodeCount(), 1u);
}

struct ReorderCase {
  // Both are ids as they stand before the move.
  int32_t moving, target;
  std::vector<std::string> order;  // names at ids 1..5
};

class SceneGraphReorder : public ::testing::TestWithParam<ReorderCase> {};

// Moving a node shifts the ones in between by a single place and does not swap the two ends. For 1
// to 4, n2, n3 and n4 each go down one id and n1 takes 4. For 4 to 2, n2 and n3 go up one and n4
// takes 2.
TEST_P(SceneGraphReorder, RotatesIdsBetweenTheTwoPlaces) {
  const ReorderCase& c = GetParam();
  CSceneGraph scene(false, nullptr);
  // Asks for ids 1 to 5 explicitly, so the number in each name equals its starting id.
  for (int i = 1; i <= 5; ++i) scene.AddNode(NewNode(scene, "n" + std::to_string(i)), nullptr, i, false);
  CNode* moving = scene.GetNodeById(c.moving);
  ASSERT_TRUE(scene.Select(moving));
  ASSERT_TRUE(scene.ReorderNode(moving, scene.GetNodeById(c.target)));
  EXPECT_EQ(NamesInIdOrder(scene), c.order);
  // The id stored in the node has to change together with its place in the scene, or lookups by id
  // and the node's own answer would drift apart.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(scene.GetNodeById(i)->GetId(), i);
  EXPECT_EQ(moving->GetId(), c.target);
  EXPECT_TRUE(scene.IsSelected(moving));  // the selection follows the new id
  EXPECT_EQ(scene.GetNextSelected(nullptr), moving);
}

// Covers a move up, a move down, a move across the whole range and a move between direct
// neighbours.
INSTANTIATE_TEST_SUITE_P(Table, SceneGraphReorder,
                         ::testing::Values(ReorderCase{1, 4, {"n2", "n3", "n4", "n1", "n5"}},
                                           ReorderCase{4, 2, {"n1", "n4", "n2", "n3", "n5"}},
                                           ReorderCase{5, 1, {"n5", "n1", "n2", "n3", "n4"}},
                                           ReorderCase{2, 3, {"n1", "n3", "n2", "n4", "n5"}}));

TEST(SceneGraphReorder, ChildrenStayReachableUnderTheirNewIds) {
  CSceneGraph scene(false, nullptr);
  CNode* group = NewNode(scene, "group");
  scene.AddNode(group, nullptr, 1, false);
  CNode* child = NewNode(scene, "child");
  scene.AddNode(child, nullptr, 2, false);
  group->AddChild(child);
  CNode* other = NewNode(scene, "other");
  scene.AddNode(other, nullptr, 3, false);
  // Taken after both the scene and the group hold the child, so the comparison at the end shows
  // that the move neither gained nor lost a reference.
  const int32_t refs = child->GetRefCount();
  ASSERT_TRUE(scene.ReorderNode(child, other));
  EXPECT_EQ(child->GetId(), 3);
  // The child's id went from 2 to 3, and the group must still find it, exactly once.
  EXPECT_EQ(group->GetNextChild(nullptr), child);
  EXPECT_EQ(group->GetChildCount(), 1);
  EXPECT_EQ(child->GetRefCount(), refs);
}

TEST(SceneGraphDefaults, CameraAndGlobalLightAreFixed) {
  // Must come before the scene, whose constructor already asks the factory for the camera and the
  // lights.
  SceneServicesGuard services;
  CSceneGraph scene(true, nullptr);
  // Camera, global light and Light 1.
  ASSERT_EQ(scene.GetNodeCount(), 3u);
  CNode* camera = scene.GetCameraNode();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetName(), "Camera");
  // The cast holds because the installed factory makes a FakeCamera. The values are those the
  // scene passed while setting up its default camera.
  EXPECT_EQ(static_cast<FakeCamera*>(camera->GetPrimitive())->projection, (std::vector<double>{45.0, 0.01, 100.0, -1.0}));
  CNode* global = scene.GetLightNode(0);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->GetName(), "Global Light");
  EXPECT_EQ(scene.GetLightNode(1)->GetName(), "Light 1");
  // There are two light nodes, but the global light is left out of the count.
  EXPECT_EQ(scene.GetLightCount(), 1);

  CNode* a = NewNode(scene, "a");
  scene.AddNode(a, nullptr, -1, false);
  EXPECT_FALSE(scene.ReorderNode(camera, a));
  EXPECT_FALSE(scene.ReorderNode(global, a));
  // Onto the camera: the first ordinary node after it is the target.
  ASSERT_TRUE(scene.ReorderNode(a, camera));
  // The camera and the global light keep ids 0 and 1, so the node that was added at 3 lands on 2,
  // the first place open to ordinary nodes.
  EXPECT_EQ(camera->GetId(), 0);
  EXPECT_EQ(global->GetId(), 1);
  EXPECT_EQ(a->GetId(), 2);

  // A refused removal answers the node itself, where a successful one answers the follower. The
  // caller can tell the two apart by comparing.
  EXPECT_EQ(scene.RemoveNode(camera, true, false), camera);
  EXPECT_TRUE(scene.ContainsNode(camera));
  EXPECT_EQ(scene.RemoveNode(global, true, false), global);
  EXPECT_TRUE(scene.ContainsNode(global));
}

TEST(SceneGraphDefaults, SixLightsAtMostAndTakenIndexRefused) {
  SceneServicesGuard services;
  CSceneGraph scene(true, nullptr);
  // Light 1 exists already, so adding 2 to 6 brings the count to the limit of six. CreateLight
  // just makes the node, and it joins the scene through AddNode.
  for (int i = 2; i <= 6; ++i) {
    CNode* light = scene.CreateLight(i);
    ASSERT_NE(light, nullptr) << i;
    EXPECT_GE(scene.AddNode(light, nullptr, -1, false), 0);
  }
  EXPECT_EQ(scene.GetLightCount(), 6);
  EXPECT_FALSE(scene.CanAddLight());
  EXPECT_EQ(scene.CreateLight(7), nullptr);
  // An index in use answers the existing light and makes no second one, even though the scene is
  // full.
  EXPECT_EQ(scene.CreateLight(3), scene.GetLightNode(3));

  // Builds the node directly, because CreateLight would return the existing light 2. The NodeRef
  // owns it, as a refused AddNode takes no reference.
  NodeRef duplicate(new CNode(new FakeLight(2), &scene, true));
  const size_t before = scene.GetNodeCount();
  EXPECT_EQ(scene.AddNode(duplicate.get(), nullptr, -1, false), -1);
  EXPECT_EQ(scene.GetNodeCount(), before);
  EXPECT_EQ(duplicate->GetRefCount(), 1);

  scene.RemoveNode(scene.GetLightNode(4), false, false);
  EXPECT_EQ(scene.GetLightCount(), 5);
  // Removing light 4 leaves a gap: the others keep their indexes, and there is room for one more
  // light.
  EXPECT_EQ(scene.GetLightNode(4), nullptr);
  EXPECT_TRUE(scene.CanAddLight());
}

TEST(SceneGraphRemove, ReturnsFollowerAndForgetsEverything) {
  CSceneGraph scene(false, nullptr);
  CNode* a = NewNode(scene, "a");
  CNode* b = NewNode(scene, "b");
  scene.AddNode(a, nullptr, -1, false);
  scene.AddNode(b, nullptr, -1, false);
  scene.Select(a);
  scene.InTriggers().Insert(10, a);
  scene.OutTriggers().Insert(12, a);
  // The scene's reference goes with the removal, so without this one the later checks on a would
  // read a deleted node.
  NodeRef keep(a);
  EXPECT_EQ(scene.RemoveNode(a, true, false), b);
  EXPECT_FALSE(scene.ContainsNode(a));
  EXPECT_EQ(scene.GetSelectedCount(), 0);
  // Entries left in either trigger map would still name a node that has gone from the scene.
  EXPECT_EQ(scene.InTriggers().Size(), 0u);
  EXPECT_EQ(scene.OutTriggers().Size(), 0u);
  EXPECT_EQ(a->GetScene(), nullptr);  // survived through the test's reference
  EXPECT_EQ(keep->GetRefCount(), 1);
  // A foreign node changes nothing and answers the first node.
  EXPECT_EQ(scene.RemoveNode(a, true, false), b);
  EXPECT_EQ(scene.GetNodeCount(), 1u);
}

TEST(SceneGraphRemove, ChildrenReferencedElsewhereKeepTheirParentLink) {
  CSceneGraph scene(false, nullptr);
  CNode* parent = NewNode(scene, "parent");
  CNode* child = NewNode(scene, "child");
  scene.AddNode(parent, nullptr, -1, false);
  scene.AddNode(child, nullptr, -1, false);
  parent->AddChild(child);
  // Keeps the parent alive past its removal, so the child's link can be compared with a valid
  // pointer.
  NodeRef parentRef(parent);
  NodeRef extra(child);  // map + parent + this = 3
  // Removing the parent takes its child out of the scene as well, though the child is not named in
  // the call.
  scene.RemoveNode(parent, true, false);
  EXPECT_FALSE(scene.ContainsNode(child));
  EXPECT_EQ(child->GetParent(), parent);
}

TEST(SceneGraphSelection, OnlyNodesOfTheScene) {
  CSceneGraph scene(false, nullptr);
  CNode* a = NewNode(scene, "a");
  CNode* b = NewNode(scene, "b");
  scene.AddNode(a, nullptr, -1, false);
  scene.AddNode(b, nullptr, -1, false);
  // Sets the upward link alone, without entering b in a's child list. That is enough for the
  // ancestor check, which starts from the child.
  b->SetParent(a);
  // Built with this scene but not added to it, so the refusals below show that being in the scene
  // is what counts, not the pointer the node carries.
  NodeRef foreign(NewNode(scene, "x"));
  EXPECT_FALSE(scene.Select(foreign.get()));
  EXPECT_FALSE(scene.Deselect(foreign.get()));
  EXPECT_EQ(scene.GetNextSelected(foreign.get()), nullptr);
  EXPECT_TRUE(scene.Select(b));
  // The node's own selection does not make it count as lying under a selected ancestor.
  EXPECT_FALSE(scene.IsAncestorSelected(b));
  EXPECT_TRUE(scene.Select(a));
  EXPECT_TRUE(scene.IsAncestorSelected(b));
  // b was selected first and still follows a, so the walk does not go by the order of selection.
  EXPECT_EQ(scene.GetNextSelected(a), b);
  // The node is called "a", so the search ignores case.
  EXPECT_EQ(scene.FindNodeByName("A"), a);
  // Takes back the one-sided link before the scene destroys its nodes.
  b->SetParent(nullptr);
}

TEST(SceneGraphNavigation, CueFramesWithoutEventsNodeAnswerTheEnd) {
  CSceneGraph scene(false, nullptr);
  // With no nodes at all there is no end to answer, and the largest frame number stands in for it.
  EXPECT_EQ(scene.GetCueFrame(-1), INT32_MAX);
  CNode* a = NewNode(scene, "a");
  a->SetOutFrame(40, false, false);
  scene.AddNode(a, nullptr, -1, true);
  scene.ActivateTransition("Default", false);
  // From here on 40, the out frame of the only node, is the end that the cue queries fall back on.
  EXPECT_EQ(scene.GetLastOutFrame(), 40);
  EXPECT_EQ(scene.GetCueFrame(2), 40);
  EXPECT_EQ(scene.GetNextCueFrame(3), 40);
  // Backwards there is no cue either, so the answer is the start and not the end.
  EXPECT_EQ(scene.GetPrevCueFrame(30), 0);
  // The same question as on the empty scene now answers 0.
  EXPECT_EQ(scene.GetCueFrame(-1), 0);
}

TEST(SceneGraphClipboard, NewCopyEmptiesItFirst) {
  CSceneGraph scene(false, nullptr);
  SceneClipboardEntry* entry = nullptr;
  EXPECT_FALSE(scene.GetClipboard(&entry));
  CNodeAnimation anim("Default");
  anim.SetDuration(20);
  ASSERT_TRUE(scene.CopyAnimationToClipboard(&anim));
  ASSERT_TRUE(scene.GetClipboard(&entry));
  EXPECT_EQ(entry->kind, 3);
  CKeyTrack bad(48);
  // The copy fails, yet the animation stored earlier is gone too, because the clipboard is emptied
  // before the new content is checked. Callers cannot count on the old entry surviving a failed
  // copy.
  EXPECT_FALSE(scene.CopyTrackToClipboard(&bad));
  EXPECT_FALSE(scene.GetClipboard(&entry));
  scene.CopyKeyToClipboard(&anim, 7);
  ASSERT_TRUE(scene.GetClipboard(&entry));
  // The kind tells which content the entry holds: 3 was the animation, and 0 is a key, whose
  // number is in value.
  EXPECT_EQ(entry->kind, 0);
  EXPECT_EQ(entry->value, 7);
  scene.ClearClipboard();
  EXPECT_FALSE(scene.GetClipboard(&entry));
}

// ---- triggers ----

class CountingTrigger : public FakeElement {
public:
  // Logs the frame before answering, so a trigger that reports failure still counts as called.
  bool Trigger(int32_t frame) override {
    triggered.push_back(frame);
    return result;
  }
  std::vector<int32_t> triggered;
  bool result = true;
};

TEST(SceneGraphTriggers, NodeThatLeftIsSkippedAndTheOthersFire) {
  SceneServicesGuard services;
  FakeSceneChannel channel;
  channel.number = 3;
  CSceneGraph scene(false, nullptr);
  scene.SetChannel(&channel);
  // The nodes take over these elements, so the pointers are good for as long as the nodes stay in
  // the scene.
  auto* first = new CountingTrigger();
  auto* last = new CountingTrigger();
  CNode* a = new CNode(first, &scene, true);
  CNode* b = new CNode(last, &scene, true);
  scene.AddNode(a, nullptr, -1, false);
  scene.AddNode(b, nullptr, -1, false);
  NodeRef gone(NewNode(scene, "gone"));
  scene.InTriggers().Insert(5, a);
  // Placed between a and b on the same frame, so a loop that stopped at the missing node would
  // leave b without its call.
  scene.InTriggers().Insert(5, gone.get());
  scene.InTriggers().Insert(5, b);
  scene.InTriggers().Insert(6, b);
  EXPECT_TRUE(scene.FireTriggerMap1(5));
  EXPECT_EQ(first->triggered, std::vector<int32_t>{5});
  EXPECT_EQ(last->triggered, std::vector<int32_t>{5});
  // All three entries for frame 5 are used up, including the skipped one, and the entry for frame
  // 6 is left.
  EXPECT_EQ(scene.InTriggers().Size(), 1u);
  ASSERT_EQ(services.events.fired.size(), 1u);
  // One event goes out for the whole frame, not one per trigger, and its argument is the channel
  // number set above.
  EXPECT_EQ(services.events.fired[0], (std::pair<int32_t, int32_t>{16, 3}));

  services.events.fired.clear();
  EXPECT_TRUE(scene.FireTriggerMap1(99));  // nothing due
  EXPECT_TRUE(services.events.fired.empty());
  last->result = false;
  // b is the only trigger due on frame 6, and its failure comes through as the result of the whole
  // call.
  EXPECT_FALSE(scene.FireTriggerMap1(6));
}

}  // namespace
}  // namespace kesto::testing

namespace kesto::testing {
namespace {

class ImportingEvents : public FakeElement, public IEventObject {
public:
  ImportingEvents() : FakeElement(TypeEvent, KindControl) {}
  // Keeps just the names in order of arrival, which is enough to check the sequence of the
  // conversion.
  void ImportControlNode(CNode* node) override { imported.push_back(node->GetName()); }
  std::vector<std::string> imported;
};

class ImportingFactory : public FakeFactory {
public:
  CPrimitive* CreateEventObject() override { return new ImportingEvents(); }
};

TEST(SceneGraphLegacy, PausesThenLoopsGoIntoANewEventsNode) {
  ImportingFactory factory;
  // This test needs the factory and nothing else, so it installs one that makes importing event
  // objects and clears it by hand at the end.
  SetSceneObjectFactory(&factory);
  CSceneGraph scene(false, nullptr);
  EXPECT_TRUE(scene.ConvertLegacyLoopsAndPauses());  // nothing to convert
  // The flag works both ways: true going in allows the node to be created, and true coming out
  // says that it was. It is set again before the second call for that reason.
  bool create = true;
  CNode* loops = scene.GetLoopsNode(&create);
  ASSERT_TRUE(create);
  create = true;
  CNode* pauses = scene.GetPausesNode(&create);
  ASSERT_NE(pauses, nullptr);
  loops->SetInFrame(10, true);
  loops->SetOutFrame(80, false, true);
  pauses->SetInFrame(4, true);
  pauses->SetOutFrame(50, false, true);
  ASSERT_TRUE(scene.ConvertLegacyLoopsAndPauses());
  // Passing false asks for an existing node, so finding one shows that the conversion made it.
  create = false;
  CNode* events = scene.GetEventsNode(&create, "");
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->GetName(), "Events");
  // The loops node was created first but is imported second, so the order comes from the
  // conversion and not from the ids.
  EXPECT_EQ(static_cast<ImportingEvents*>(events->GetPrimitive())->imported,
            (std::vector<std::string>{"Pauses", "Loops"}));
  // The new node spans both sources: the earlier start of 10 and 4, and the later end of 80 and
  // 50.
  EXPECT_EQ(events->GetInFrame(), 4);
  EXPECT_EQ(events->GetOutFrame(), 80);
  SetSceneObjectFactory(nullptr);
}

TEST(SceneGraphLastFrame, CacheRecomputesAfterReset) {
  CSceneGraph scene(false, nullptr);
  EXPECT_EQ(scene.GetLastOutFrameCached(false), 0);
  auto* node = new CNode(new FakeElement(), &scene, true);
  node->SetOutFrame(25, false, false);
  scene.AddNode(node, nullptr, -1, true);
  scene.SetLastOutFrameCache(7);
  // The cached 7 is answered although the node ends at 25, so code that moves an end must reset
  // the cache.
  EXPECT_EQ(scene.GetLastOutFrameCached(false), 7);
  // -1 marks the cache as empty, and the next query works the frame out again.
  scene.SetLastOutFrameCache(-1);
  EXPECT_EQ(scene.GetLastOutFrameCached(false), 25);
  EXPECT_EQ(scene.GetPlaybackEndFrame(), 25);  // exactly one transition
  // Creates a second transition. With two of them there is no single end frame to play to, and the
  // answer becomes -1.
  scene.GetTransformEvent("Other", true, false);
  EXPECT_EQ(scene.GetPlaybackEndFrame(), -1);
}

}  // namespace
}  // namespace kesto::testing


namespace kesto::testing {
namespace {

class FakeSqueeze : public FakeElement, public ISqueezeBackElement {
public:
  explicit FakeSqueeze(int32_t slot) : FakeElement(TypeSqueezeBack, Kind3DObject), slot(slot) {}
  int32_t GetSqueezeSlot() const override { return slot; }
  bool IsReleased() const override { return released; }
  void SetReleased(bool r) override { released = r; }
  void SetInConflict(bool c) override { conflict = c; }
  int32_t slot;
  bool released = false, conflict = false;
};

class FakeSqueezeMgr : public ISqueezeBackMgr {
public:
  // Slots run from 0 to 2 and are not checked here, so the caller must stay within that range.
  CPrimitive* GetSlotElement(int32_t s) const override { return elements[s]; }
  void SetSlotElement(int32_t s, CPrimitive* e) override { elements[s] = e; }
  int32_t GetSlotChannel(int32_t s) const override { return channels[s]; }
  void SetSlotChannel(int32_t s, int32_t c) override { channels[s] = c; }
  void ClearPendingSqueeze() override { ++cleared; }
  // Logs the request but leaves the slot filled. When a slot is found empty afterwards, the scene
  // emptied it through the setters.
  void ReleaseSqueeze(int32_t s, bool offAir) override { releases.push_back({s, offAir}); }
  CPrimitive* elements[3] = {};
  // -1 marks a slot that belongs to no channel.
  int32_t channels[3] = {-1, -1, -1};
  int cleared = 0;
  std::vector<std::pair<int32_t, bool>> releases;
};

class SqueezeDocument : public FakeDocument {
public:
  ISqueezeBackMgr* GetSqueezeBackMgr() const override { return mgr; }
  ISqueezeBackMgr* mgr = nullptr;
};

TEST(SceneGraphSqueeze, SlotOfAnotherChannelIsAConflict) {
  FakeSqueezeMgr mgr;
  SqueezeDocument doc;
  doc.mgr = &mgr;
  FakeSceneChannel channel;
  channel.number = 1;
  channel.document = &doc;
  CSceneGraph scene(false, &doc);
  scene.SetChannel(&channel);
  FakeElement other;
  // Slot 2 is held for channel 2 while the scene runs on channel 1.
  mgr.elements[2] = &other;
  mgr.channels[2] = 2;
  auto* squeeze = new FakeSqueeze(1);
  NodeRef node(new CNode(squeeze, &scene, true));
  // Slot 1 itself is free. The conflict comes from slot 2 being held by another channel, and it
  // has its own code, distinct from the -1 for a refused light. The NodeRef keeps the node for the
  // second attempt.
  EXPECT_EQ(scene.AddNode(node.get(), nullptr, -1, false), -111);
  EXPECT_TRUE(squeeze->conflict);
  EXPECT_EQ(scene.GetNodeCount(), 0u);

  mgr.channels[2] = 1;  // the same channel is no conflict
  EXPECT_GE(scene.AddNode(node.get(), nullptr, -1, false), 0);
  // A successful add enters both the element and the scene's channel in the slot.
  EXPECT_EQ(mgr.elements[1], squeeze);
  EXPECT_EQ(mgr.channels[1], 1);
  scene.RemoveNode(node.get(), true, false);
  // Removal has to undo all of it: mark the element released, empty the slot, reset its channel
  // and ask the manager once to release slot 1 with offAir set.
  EXPECT_TRUE(squeeze->released);
  EXPECT_EQ(mgr.elements[1], nullptr);
  EXPECT_EQ(mgr.channels[1], -1);
  EXPECT_EQ(mgr.releases, (std::vector<std::pair<int32_t, bool>>{{1, true}}));
}

}  // namespace
}  // namespace kesto::testing
