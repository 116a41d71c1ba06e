/*
 * Checks CNode through its public calls, with fakes in place of the element, scene, channel,
 * document, renderer, input and macro recorder. Tests make nodes, edit keys, spans, transitions or
 * children, then compare what the node returns with what the fakes have recorded. Key edits feed
 * an evaluated cache of frame values, so many checks set a few keys and read an interpolated frame
 * back. The fakes are installed in process-wide hooks and the default animation length is a static
 * setting, so the tests must run one after another within a process.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Archive.h"
#include "platform/InputState.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "SceneFakes.h"

namespace kesto {
namespace {

using namespace kesto::testing;

// The hooks are given the addresses of this fixture's members. NodeRefs local to a test body are
// gone before TearDown runs, so nodes held that way are released while the fakes are still in
// place.
class NodeTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetInputState(&keys);
    SetRenderHooks(&render);
    SetMacroRecorder(&macro);
    // Must be set before a test makes its nodes. The expected spans count on 100 frames: a node
    // moved to in-frame 10 ends at 109.
    SceneSettings::SetDefaultAnimLength(100);
    // The links run from the scene to its channel and from there to the document, where tests look
    // for update hints and the modified count.
    channel.document = &document;
    channel.currentScene = &scene;
    scene.channel = &channel;
  }
  // These settings outlive the fixture, so they are put back here rather than in the tests; a
  // failed ASSERT leaves a test body early but still runs this. Without it, playout mode switched
  // on by one test would make later key edits on nodes above level 0 fail.
  void TearDown() override {
    SetInputState(nullptr);
    SetRenderHooks(nullptr);
    SetMacroRecorder(nullptr);
    SceneSettings::SetDefaultAnimLength(151);
    SceneSettings::SetPlayoutMode(false);
  }
  // A node in the fake scene with a group element and a "Default" animation.
  CNode* MakeNode(int32_t type = TypeGroup, int32_t kind = Kind3DObject, bool inScene = true) {
    // The node starts with a count of zero, so nobody owns it yet. The caller has to put it in a
    // NodeRef, give it to a parent that accepts it, or pair AddRef with Release.
    auto* node = new CNode(new FakeElement(type, kind), inScene ? &scene : nullptr, true);
    if (inScene) node->SetScene(&scene);
    return node;
  }
  FixedInputState keys;
  FakeRender render;
  FakeMacro macro;
  FakeDocument document;
  FakeChannel channel;
  FakeScene scene;
};

// ---- lifetime and tree ----

TEST_F(NodeTest, LastReleaseDeletesWithAViewContextCurrent) {
  FakeView view;
  channel.view = &view;
  // With no context current, the last release has to borrow one from the view before the element
  // is deleted.
  render.hasContext = false;
  bool deleted = false;
  auto* node = new CNode(new FakeElement(TypeGroup, Kind3DObject, &deleted, &view), &scene, true);
  node->SetScene(&scene);
  EXPECT_EQ(node->AddRef(), 1);
  EXPECT_EQ(node->AddRef(), 2);
  EXPECT_EQ(CNode::Release(node), 1);
  EXPECT_FALSE(deleted);
  // This flag is static and may still be set from an earlier deletion. Clearing it means a true
  // value below can only come from this node's element.
  FakeElement::ContextAtDelete() = false;
  EXPECT_EQ(CNode::Release(node), 0);
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(FakeElement::ContextAtDelete());
  // The view was asked for its context once before the deletion and gave it up once afterwards, in
  // that order.
  EXPECT_EQ(view.calls, (std::vector<bool>{true, false}));
  ASSERT_EQ(scene.removedFromUpdate.size(), 1u);
}

TEST_F(NodeTest, LastReleaseWithoutAnyViewStillDeletes) {
  // There is neither a current context nor a view or scene to get one from, and this must not keep
  // the node alive.
  render.hasContext = false;
  bool deleted = false;
  auto* node = new CNode(new FakeElement(TypeGroup, Kind3DObject, &deleted), nullptr, true);
  node->AddRef();
  EXPECT_EQ(CNode::Release(node), 0);
  EXPECT_TRUE(deleted);
}

TEST_F(NodeTest, ChildrenAndIds) {
  NodeRef parent(MakeNode());
  auto* a = MakeNode();
  auto* b = MakeNode();
  auto* c = MakeNode();
  a->SetId(1);
  b->SetId(1);
  c->SetId(2);
  EXPECT_TRUE(parent->AddChild(a));
  EXPECT_TRUE(parent->AddChild(a));  // same child again: one entry, one reference
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_FALSE(parent->AddChild(b));  // id taken by another node
  // A refused child gets no reference and no parent, so it stays with the test, which has to
  // dispose of it at the end.
  EXPECT_EQ(b->GetRefCount(), 0);
  EXPECT_EQ(b->GetParent(), nullptr);
  EXPECT_TRUE(parent->AddChild(c));
  // A null argument starts the walk, from the lowest id for GetNextChild and from the highest for
  // GetPrevChild.
  EXPECT_EQ(parent->GetNextChild(nullptr), a);
  EXPECT_EQ(parent->GetNextChild(a), c);
  EXPECT_EQ(parent->GetPrevChild(nullptr), c);

  // Re-keying c onto a's id drops a's entry and one count, without deleting a.
  a->AddRef();
  // Node a has two counts here, the parent's and the one the test has just taken. The parent's
  // goes and 1 is left, so the pointer stays valid for the checks below.
  c->SetId(1);
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(parent->GetChildCount(), 1);
  EXPECT_EQ(parent->GetNextChild(nullptr), c);

  // Removing a child that is not in the map still clears its parent pointer.
  EXPECT_EQ(a->GetParent(), parent.get());
  EXPECT_FALSE(parent->RemoveChild(a));
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(a->GetRefCount(), 1);
  CNode::Release(a);
  // Node b never had a holder. Its count must go up to one first, so that the release can bring it
  // back to zero and delete it.
  b->AddRef();
  CNode::Release(b);
}

TEST_F(NodeTest, MovingAChildTakesItFromItsOldParent) {
  NodeRef first(MakeNode());
  NodeRef second(MakeNode());
  auto* child = MakeNode();
  child->SetId(7);
  first->AddChild(child);
  EXPECT_TRUE(second->AddChild(child));
  EXPECT_EQ(first->GetChildCount(), 0);
  EXPECT_EQ(child->GetParent(), second.get());
  // The count stays at one: the old parent's reference has gone and the new parent's has come.
  EXPECT_EQ(child->GetRefCount(), 1);
}

TEST_F(NodeTest, NameIsCutTo128) {
  NodeRef node(MakeNode());
  node->SetName(std::string(200, 'n'));
  EXPECT_EQ(node->GetName().size(), 128u);
  // A GUID in its usual text form has 36 characters, and the two braces make 38.
  EXPECT_EQ(node->GetGuid().size(), 38u);
  EXPECT_EQ(node->GetGuid().front(), '{');
}

// ---- the node record ----

std::vector<uint8_t> Write(CNode& node, const int32_t* base) {
  // The archive is flushed and out of scope before the bytes are read, so nothing is still waiting
  // in its buffer. A null base stores the in-frame unchanged.
  MemoryStream stream;
  {
    Archive ar(stream, Archive::store);
    node.Serialize(ar, base);
    ar.Flush();
  }
  return stream.Bytes();
}

TEST_F(NodeTest, RecordRoundTripAndBytes) {
  NodeRef parent(MakeNode());
  parent->SetName("Lower Third");
  parent->SetId(5);
  parent->SetEditLevel(1);
  parent->SetInFrame(30, false);
  auto* kid = MakeNode();
  kid->SetId(9);
  parent->AddChild(kid);
  auto* moved = MakeNode();
  moved->SetId(11);
  parent->AddChild(moved);
  NodeRef other(MakeNode());
  other->AddChild(moved);  // moved belongs elsewhere now; its stale entry is not written

  const int32_t base = 40;
  std::vector<uint8_t> bytes = Write(*parent.get(), &base);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes[0], 3);  // version 3, little-endian
  EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);
  EXPECT_EQ(bytes[4] | bytes[5] | bytes[6] | bytes[7], 0);  // a base frame past the in-frame stores 0

  MemoryStream in(bytes);
  Archive ar(in, Archive::load);
  NodeRef copy(new CNode(nullptr, nullptr, false));
  copy->Serialize(ar, nullptr);
  // The loader has to use up exactly what was stored; bytes left over would throw off whatever
  // follows the record in a longer stream.
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(copy->GetName(), "Lower Third");
  EXPECT_EQ(copy->GetId(), 5);
  EXPECT_EQ(copy->GetEditLevel(), 1);
  EXPECT_EQ(copy->GetGuid(), parent->GetGuid());
  EXPECT_TRUE(copy->IsModified());
  EXPECT_EQ(copy->GetChildCount(), 1);            // a placeholder for child 9
  EXPECT_EQ(copy->GetNextChild(nullptr), nullptr);  // placeholders are skipped
  // The placeholder knows only the id of its child, so walking by id finds 9 where walking by node
  // finds nothing. Starting from -1 puts the search before any id used here.
  EXPECT_EQ(copy->GetNextChildId(-1), 9);

  // Without a base the in-frame of 30 is stored as it is, in the first byte after the four-byte
  // version.
  std::vector<uint8_t> unbased = Write(*parent.get(), nullptr);
  EXPECT_EQ(unbased[4], 30);
}

TEST_F(NodeTest, RecordNamesOfExactly128AndBadCounts) {
  NodeRef node(MakeNode());
  // 128 is the longest name SetName keeps, so this checks the limit itself: the name must come
  // back whole, with nothing cut off.
  node->SetName(std::string(128, 'x'));
  std::vector<uint8_t> bytes = Write(*node.get(), nullptr);
  {
    MemoryStream in(bytes);
    Archive ar(in, Archive::load);
    NodeRef copy(new CNode(nullptr, nullptr, false));
    copy->Serialize(ar, nullptr);
    EXPECT_EQ(copy->GetName().size(), 128u);
  }
  // A child count larger than the bytes left is a format error, not an allocation.
  MemoryStream bad;
  {
    Archive ar(bad, Archive::store);
    // A record written by hand in the stored order, ending in a child count with no child data
    // behind it.
    ar << LONG(3) << LONG(0) << std::string("n") << LONG(1) << LONG(0x7FFFFFFF);
    ar.Flush();
  }
  MemoryStream in(bad.Bytes());
  Archive ar(in, Archive::load);
  NodeRef copy(new CNode(nullptr, nullptr, false));
  EXPECT_THROW(copy->Serialize(ar, nullptr), ArchiveException);
}

// ---- transitions ----

// The walk over a node's transitions starts at an empty name: a nameless transition, as a broken
// effect file could once leave, must not send it back to the start for ever.
TEST_F(NodeTest, TheTransitionWalkEndsAlsoPastANamelessTransition) {
  NodeRef node(MakeNode());
  node->AddTransition("", false, nullptr, -1);
  ASSERT_TRUE(node->AddTransition("Effect In", false, nullptr, -1));
  ASSERT_EQ(node->GetTransitionCount(), 3);
  // The limit of ten names below turns a walk that starts over into a failed comparison instead of
  // an endless loop. The nameless transition is in the count of three but not among the names
  // walked.
  std::vector<std::string> seen;
  std::string name;
  while (node->GetNextTransitionName(name) && seen.size() < 10) seen.push_back(name);
  EXPECT_EQ(seen, (std::vector<std::string>{"Default", "Effect In"}));
}

TEST_F(NodeTest, TransitionsChainAndSelect) {
  NodeRef node(MakeNode());
  EXPECT_FALSE(node->SelectTransition("Nope"));
  ASSERT_TRUE(node->AddTransition("Effect Out", false, nullptr, -1));
  // New transitions are linked by name: Effect Out goes behind Default and Effect In in front of
  // it, which gives the chain Effect In, Default, Effect Out.
  EXPECT_EQ(node->FindTransition("Default")->nextTransition, "Effect Out");
  ASSERT_TRUE(node->AddTransition("Effect In", false, nullptr, -1));
  EXPECT_EQ(node->FindTransition("Effect In")->nextTransition, "Default");
  EXPECT_EQ(node->GetTransitionCount(), 3);
  EXPECT_TRUE(scene.members["Effect In"].count(node.get()));
  // An empty name asks for the first transition.
  std::string name;
  EXPECT_TRUE(node->GetNextTransitionName(name));
  EXPECT_EQ(name, "Default");
  ASSERT_TRUE(node->SelectTransition("Effect Out"));
  EXPECT_EQ(node->GetCompletionState(), -1);
  node->GetTransitionName(name);
  EXPECT_EQ(name, "Effect Out");
  // Renaming the selected transition must carry the selection along, so the active name read next
  // is the new one.
  ASSERT_TRUE(node->RenameTransition("Effect Out", "Away"));
  node->GetTransitionName(name);
  EXPECT_EQ(name, "Away");
}

TEST_F(NodeTest, KeepCurrentStartsTransparentAndReturns) {
  NodeRef node(MakeNode());
  ASSERT_TRUE(node->AddTransition("Take 2", true, nullptr, -1));
  CNodeAnimation* anim = node->FindTransition("Take 2");
  double v = 0;
  ASSERT_TRUE(anim->GetKeyValue(Transparency, 0, &v, nullptr));
  EXPECT_DOUBLE_EQ(v, 100.0);
  ASSERT_FALSE(scene.activations.empty());
  // Adding the transition must leave the scene on the one it came from, so the last activation
  // recorded is Default.
  EXPECT_EQ(scene.activations.back().first, "Default");
  // v still holds 100 from the read above, so a result of 0 shows that a key was really found and
  // read.
  ASSERT_TRUE(anim->GetKeyValue(ZPosition, 0, &v, nullptr));
  EXPECT_DOUBLE_EQ(v, 0.0);  // a group keys its position at the origin
  ASSERT_TRUE(anim->GetKeyValue(ZCenter, 0, &v, nullptr));
  EXPECT_DOUBLE_EQ(v, -2.0);
}

TEST_F(NodeTest, AddAnimationOverANameHandsBackOrDeletesTheOldOne) {
  // The live count is shared by the whole process, so only differences from this starting value
  // mean anything.
  const int before = CountedEvent::Live();
  NodeRef node(MakeNode());
  // Builds an animation that carries one counted event at frame 3. The live count then tells
  // whether an animation was deleted with its events or is still held somewhere.
  auto withEvents = [] {
    auto* a = new CNodeAnimation("Default");
    a->SetKey(PlaybackEvent, 3, 0.0, ModeDefault, true, false);
    a->AttachEvents(3, MakeChain(1));
    return a;
  };
  CNodeAnimation* first = withEvents();
  ASSERT_TRUE(node->AddAnimation("Default", first));  // replaces the node's own, deleting it
  EXPECT_EQ(node->GetActiveAnimation(), first);
  EXPECT_EQ(first->node, node.get());
  std::unique_ptr<CNodeAnimation> replaced;
  CNodeAnimation* second = withEvents();
  // With a third argument the old animation goes to the caller instead of being deleted, which is
  // why both events are still alive until replaced is reset.
  ASSERT_TRUE(node->AddAnimation("Default", second, &replaced));
  EXPECT_EQ(replaced.get(), first);
  EXPECT_EQ(second->node, node.get());
  EXPECT_EQ(CountedEvent::Live(), before + 2);
  replaced.reset();
  EXPECT_EQ(CountedEvent::Live(), before + 1);
}

TEST_F(NodeTest, DeletingTheOnlyTransitionLeavesNoAnimation) {
  NodeRef node(MakeNode());
  ASSERT_TRUE(node->DeleteTransition(nullptr, "Default"));
  // From here on the node has no animation, and edits and reads must answer with false or an empty
  // result.
  EXPECT_EQ(node->GetActiveAnimation(), nullptr);
  EXPECT_EQ(node->GetAnimation(), nullptr);
  EXPECT_FALSE(node->SetKey(XPosition, 0, 1.0, ModeDefault, true));
  EXPECT_FALSE(node->GetFrameValues(0, 0, false));
  ASSERT_FALSE(document.hints.empty());
  EXPECT_EQ(document.hints.back().first, 22);
}

// ---- frame values and caches ----

TEST_F(NodeTest, FrameValuesSpanHoldAndFields) {
  NodeRef node(MakeNode());
  node->SetInFrame(10, false);
  ASSERT_TRUE(node->SetKey(XPosition, 10, 0.0, ModeLinear, true));
  ASSERT_TRUE(node->SetKey(XPosition, 20, 10.0, ModeLinear, true));
  // The span includes both ends: in-frame 10 plus 100 frames, less one, is 109.
  EXPECT_EQ(node->GetOutFrame(), 109);
  EXPECT_FALSE(node->GetFrameValues(9, 0, false));
  FrameValuesRef at15 = node->GetFrameValues(15, 0, false);
  ASSERT_TRUE(at15);
  // Half way between 0 at frame 10 and 10 at frame 20.
  EXPECT_DOUBLE_EQ(at15[XPosition], 5.0);
  EXPECT_DOUBLE_EQ(at15[YPosition], 0.0);  // no track
  // A scale without keys reads as 1, not 0, so that an element nobody has keyed keeps its size.
  EXPECT_DOUBLE_EQ(at15[TexXScale], 1.0);

  FrameValuesRef past = node->GetFrameValues(110, 0, false);
  ASSERT_TRUE(past);  // holds its last frame
  // The pointers are compared, not the values: a held frame is the very row of the last frame, not
  // a copy.
  EXPECT_EQ(past.get(), node->GetFrameValues(109, 0, false).get());
  node->SetHoldLastFrame(false);
  EXPECT_FALSE(node->GetFrameValues(110, 0, false));

  // Field 1 is record 2k + 1 (frame k + 1/2), field 2 is record 2k; the last field copies the one before.
  FrameValuesRef f1 = node->GetFrameValues(15, 1, true);
  // Records count from the in-frame. Frame 15 is k = 5, so field 2 reads record 10 with the value
  // 5 and field 1 reads record 11, half a frame later, with 5.5.
  FrameValuesRef f2 = node->GetFrameValues(15, 2, true);
  ASSERT_TRUE(f1 && f2);
  EXPECT_DOUBLE_EQ(f2[XPosition], 5.0);
  EXPECT_DOUBLE_EQ(f1[XPosition], 5.5);
  FrameCachePtr fields = node->GetFieldCache();
  // Two records for each of the 100 frames. Record 199 would lie at frame 99.5, past the last
  // frame, so it repeats record 198.
  ASSERT_EQ(fields->Count(), 200);
  EXPECT_EQ(fields->rows[199][XPosition], fields->rows[198][XPosition]);
  EXPECT_FALSE(node->GetFrameValues(15, 3, true));

  // Whole frames are used while the scene is cued, unless a field is asked for exactly.
  scene.hasRecord = true;
  scene.state = StateCued;
  EXPECT_DOUBLE_EQ(node->GetFrameValues(15, 1, false)[XPosition], 5.0);
  EXPECT_DOUBLE_EQ(node->GetFrameValues(15, 1, true)[XPosition], 5.5);
}

TEST_F(NodeTest, EditsPublishNewCachesAndOldSnapshotsStayValid) {
  NodeRef node(MakeNode());
  node->SetKey(XPosition, 0, 0.0, ModeLinear, true);
  node->SetKey(XPosition, 10, 10.0, ModeLinear, true);
  // The field cache has to exist before the edit, or there would be none for the edit to replace.
  node->AllocFieldCache(false);
  FrameValuesRef held = node->GetFrameValues(5, 0, false);
  FrameCachePtr oldFields = node->GetFieldCache();
  ASSERT_TRUE(held);
  ASSERT_TRUE(node->SetKey(XPosition, 10, 20.0, ModeLinear, true));
  EXPECT_DOUBLE_EQ(held[XPosition], 5.0);  // the reader's snapshot is untouched
  // Raising the key at frame 10 from 10 to 20 moves the half-way value from 5 to 10.
  EXPECT_DOUBLE_EQ(node->GetFrameValues(5, 0, false)[XPosition], 10.0);
  EXPECT_NE(node->GetFieldCache(), oldFields);  // the field cache follows the edit too
  EXPECT_DOUBLE_EQ(node->GetFrameValues(5, 2, true)[XPosition], 10.0);
}

TEST_F(NodeTest, OutFrameLimitsAndModifiedFlag) {
  NodeRef node(MakeNode());
  node->SetInFrame(20, false);
  // The out-frame must lie after the in-frame. Frame 21 is the first one accepted and makes a
  // duration of 2, as both ends count.
  EXPECT_FALSE(node->SetOutFrame(20, false, false));
  EXPECT_TRUE(node->SetOutFrame(21, false, false));
  EXPECT_EQ(node->GetDuration(), 2);
  ASSERT_TRUE(node->SetKey(XPosition, 20, 1.0, ModeDefault, true));
  // A single key on the first frame does not mark the node as modified; the second key, at another
  // frame, does.
  EXPECT_FALSE(node->IsModified());
  ASSERT_TRUE(node->SetKey(XPosition, 21, 2.0, ModeDefault, true));
  EXPECT_TRUE(node->IsModified());
  EXPECT_FALSE(node->SetKey(XPosition, 22, 2.0, ModeDefault, true));  // outside the span
  EXPECT_GT(document.modified, 0);
}

TEST_F(NodeTest, KeyRulesOfTheNode) {
  NodeRef node(MakeNode());
  node->SetKey(XPosition, 0, 1.0, ModeDefault, true);
  node->SetKey(Transparency, 0, 1.0, ModeDefault, true);
  // The position key at the first frame is protected from deletion, while a transparency key at
  // the same frame is not.
  EXPECT_FALSE(node->DeleteKey(XPosition, 0));
  EXPECT_TRUE(node->DeleteKey(Transparency, 0));
  // An element that refuses a parameter gets no key.
  NodeRef pause(MakeNode(TypeEvent, KindControl));
  EXPECT_FALSE(pause->SetKey(XPosition, 5, 1.0, ModeDefault, true));
  EXPECT_TRUE(pause->SetKey(PlaybackEvent, 5, 0.0, ModeDefault, true));
  // In playout mode only level-0 nodes take keys.
  SceneSettings::SetPlayoutMode(true);
  node->SetEditLevel(1);
  EXPECT_FALSE(node->SetKey(XPosition, 5, 1.0, ModeDefault, true));
  node->SetEditLevel(0);
  EXPECT_TRUE(node->SetKey(XPosition, 5, 1.0, ModeDefault, true));
  // The scene's active transition must exist on the node.
  SceneSettings::SetPlayoutMode(false);
  scene.active = "Elsewhere";
  EXPECT_FALSE(node->SetKey(XPosition, 6, 1.0, ModeDefault, true));
}

TEST_F(NodeTest, DragOffsetAndKeyAll) {
  NodeRef node(MakeNode());
  node->SetInFrame(10, false);
  node->SetKey(XPosition, 10, 0.0, ModeLinear, true);
  node->SetKey(XPosition, 30, 20.0, ModeLinear, true);
  node->SetKey(XPosition, 50, 0.0, ModeLinear, true);
  // A dragged copy of a key, then the stretch around it refreshed.
  KeyFrame source;
  ASSERT_TRUE(node->GetKeyRecord(XPosition, 30, nullptr, nullptr, &source));
  // Unlike SetKey, this places the key without evaluating the frames again. The caller has to call
  // RefreshKeyRange, or readers keep seeing the old curve.
  ASSERT_TRUE(node->SetKeyFrom(XPosition, 40, 40.0, ModeDefault, true, 30, source));
  // The old line from 20 at frame 30 to 0 at frame 50 still gives 10 here.
  EXPECT_DOUBLE_EQ(node->GetFrameValues(40, 0, false)[XPosition], 10.0);  // not evaluated yet
  ASSERT_TRUE(node->RefreshKeyRange(XPosition, 40, 40));
  EXPECT_DOUBLE_EQ(node->GetFrameValues(40, 0, false)[XPosition], 40.0);
  // The refresh reaches back to the key before the changed one: between 20 at frame 30 and 40 at
  // frame 40, frame 35 is now 30.
  EXPECT_DOUBLE_EQ(node->GetFrameValues(35, 0, false)[XPosition], 30.0);
  EXPECT_FALSE(node->SetKeyFrom(XPosition, 200, 1.0, ModeDefault, true, 30, source));

  // Offsetting moves every key so the value at the frame becomes the one given.
  ASSERT_TRUE(node->OffsetParameter(XPosition, 35, 35.0, false));
  // The value at frame 35 was 30 and should be 35, so 5 is added to every key and the first one
  // goes from 0 to 5.
  EXPECT_DOUBLE_EQ(node->GetFrameValues(10, 0, false)[XPosition], 5.0);
  EXPECT_DOUBLE_EQ(node->GetFrameValues(35, 0, false)[XPosition], 35.0);
  ASSERT_TRUE(node->ScaleParameter(XPosition, 2.0));
  EXPECT_DOUBLE_EQ(node->GetFrameValues(35, 0, false)[XPosition], 70.0);
  // YPosition has no track, so there is nothing to scale and the call says so.
  EXPECT_FALSE(node->ScaleParameter(YPosition, 2.0));

  // Keying every parameter at a frame keeps the values there and gives each key the ease length.
  ASSERT_TRUE(node->KeyAllParameters(25, 12, ModeEaseIn, true));
  int32_t ease = 0, mode = 0, previous = 0;
  ASSERT_TRUE(node->GetKeyFrame(25, XPosition, &ease, &mode, &previous));
  EXPECT_EQ(mode, ModeEaseIn);
  EXPECT_EQ(ease, 12);
  // Only XPosition had keys before, so the call has also keyed parameters that had no track.
  EXPECT_EQ(node->CountKeysAt(25), 9);
  // Reverting the ease keys deletes those that were new.
  ASSERT_TRUE(node->RevertEaseKeys(25));
  EXPECT_EQ(node->CountKeysAt(25), 0);
  EXPECT_EQ(node->CountKeysAt(500), 0);
}

TEST_F(NodeTest, TracksComeAndGo) {
  NodeRef node(MakeNode());
  node->SetKey(YPosition, 0, 3.0, ModeDefault, true);
  EXPECT_DOUBLE_EQ(node->GetFrameValues(50, 0, false)[YPosition], 3.0);
  ASSERT_TRUE(node->DeleteTrack(YPosition));
  EXPECT_FALSE(node->DeleteTrack(YPosition));
  EXPECT_DOUBLE_EQ(node->GetFrameValues(50, 0, false)[YPosition], 0.0);
  ASSERT_FALSE(document.hints.empty());
  // The hint carries the parameter in its upper 16 bits and the kind of change in the lower ones.
  EXPECT_EQ(document.hints.back().first, (YPosition << 16) | 20);
  CKeyTrack imported(ZPosition);
  imported.keys[0].value = -4.0;
  imported.keys[0].mode = ModeHold;
  ASSERT_NE(node->ImportTrack(imported), nullptr);
  // The imported key holds its value, so -4 reaches the last frame without a second key.
  EXPECT_DOUBLE_EQ(node->GetFrameValues(99, 0, false)[ZPosition], -4.0);
  // The timeline's removal keeps the first and last keys of ordinary elements.
  node->SetKey(XPosition, 0, 1.0, ModeDefault, true);
  node->SetKey(XPosition, 99, 1.0, ModeDefault, true);
  node->SetKey(XPosition, 40, 1.0, ModeDefault, true);
  EXPECT_FALSE(node->RemoveKey(XPosition, 99, true));
  EXPECT_TRUE(node->RemoveKey(XPosition, 40, true));
  // The last key may be moved though it may not be removed. The first key may not be moved either,
  // as the check at the end shows.
  EXPECT_TRUE(node->MoveKey(XPosition, 99, 60));
  double v = 0;
  EXPECT_TRUE(node->GetKeyAt(XPosition, 60, &v, nullptr));
  EXPECT_FALSE(node->MoveKey(XPosition, 0, 5));
}

TEST_F(NodeTest, MacroEcho) {
  NodeRef node(MakeNode());
  node->SetName("Bug");
  // Key edits are passed on to the scene's recorder only for a scene with an automation object, so
  // the fake has to claim one.
  scene.proxy = true;
  node->SetInFrame(12, false);
  node->SetOutFrame(50, true, false);
  ASSERT_EQ(macro.lines.size(), 2u);
  EXPECT_EQ(macro.lines[0], "ActiveCanvas.Scene.ActiveObject.InTime 12\r\n");
  EXPECT_EQ(macro.lines[1], "ActiveCanvas.Scene.ActiveObject.OutTime 50\r\n");
  ASSERT_TRUE(node->SetKey(YPosition, 14, 3.5, ModeHold, true));
  ASSERT_EQ(scene.recordedKeys.size(), 1u);
  EXPECT_EQ(scene.recordedKeys[0].node, "Bug");
  // The frame is recorded relative to the in-frame: 14 less 12 is 2.
  EXPECT_EQ(scene.recordedKeys[0].frame, 2);
  EXPECT_EQ(scene.recordedKeys[0].mode, ModeHold);
  macro.recording = false;
  node->SetInFrame(13, false);
  EXPECT_EQ(macro.lines.size(), 2u);
}

TEST_F(NodeTest, PausesHoldAndSearch) {
  NodeRef node(MakeNode(TypeEvent, KindControl));
  node->SetInFrame(10, false);
  ASSERT_TRUE(node->SetPause(10, 1, 4, 0));  // a cue at the in-frame is never counted
  ASSERT_TRUE(node->SetPause(20, 1, 2, 90));
  ASSERT_TRUE(node->SetPause(30, 0, 0, 0));  // only PauseEnabled
  ASSERT_TRUE(node->SetPause(40, 1, 4, 0));
  double v = 0;
  EXPECT_FALSE(node->GetKeyAt(PauseType, 30, &v, nullptr));
  int32_t enabled = -1, type = -1, timeout = -1;
  // There is no key at frame 25, so the pause settings come from the last key before it, at frame
  // 20.
  ASSERT_TRUE(node->GetPause(25, &enabled, &type, &timeout));
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(timeout, 90);
  ASSERT_TRUE(node->GetPause(35, &enabled, &type, &timeout));  // after a disabling key
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(type, 0);
  // The parameters themselves read only at their keys.
  EXPECT_DOUBLE_EQ(node->GetFrameValues(25, 0, false)[PauseType], 0.0);
  EXPECT_DOUBLE_EQ(node->GetFrameValues(20, 0, false)[PauseType], 2.0);
  // Counting starts after the in-frame, so the type 4 pause at frame 10 is passed over and the
  // first match is 40.
  EXPECT_EQ(node->NthPauseKey(1, 4), 40);
  // A type of -1 matches any pause. The key at 30 is disabled and not counted, which makes 40 the
  // second. Counting starts at one, so asking for number 0 gives -1.
  EXPECT_EQ(node->NthPauseKey(1, -1), 20);
  EXPECT_EQ(node->NthPauseKey(2, -1), 40);
  EXPECT_EQ(node->NthPauseKey(0, -1), -1);
  EXPECT_EQ(node->NextPauseKey(20, 4, true), 40);
  EXPECT_EQ(node->PrevPauseKey(40, 2), 20);
  // The backward search does return the key at the in-frame, although NthPauseKey leaves it out.
  EXPECT_EQ(node->PrevPauseKey(20, 4), 10);
  // NextKey and PrevKey look at keys of any kind, so the disabled one at 30 is found here.
  EXPECT_EQ(node->NextKey(20), 30);
  EXPECT_EQ(node->PrevKey(30), 20);
}

TEST_F(NodeTest, OutFramesOfChildren) {
  scene.scale = 0.5f;
  NodeRef parent(MakeNode());
  auto* child = MakeNode();
  child->SetId(1);
  parent->AddChild(child);
  child->SetInFrame(10, false);
  child->SetOutFrame(29, false, false);
  // A middle node without the parent's transition is skipped, its own child still follows.
  auto* middle = MakeNode();
  middle->SetId(2);
  parent->AddChild(middle);
  // With its only transition gone, the middle node has no span of its own to scale, but the change
  // must still pass through it to the grandchild.
  middle->DeleteTransition(nullptr, "Default");
  auto* grandchild = MakeNode();
  grandchild->SetId(3);
  middle->AddChild(grandchild);
  grandchild->SetOutFrame(39, false, false);

  ASSERT_TRUE(parent->SetOutFrameEx(49, 0, 1 | 2 | 32));
  EXPECT_EQ(parent->GetDuration(), 50);
  EXPECT_EQ(child->GetInFrame(), 10);
  EXPECT_EQ(child->GetOutFrame(), 19);  // trunc(19 * 0.5 + 10)
  // The grandchild starts at frame 0, so its out-frame is trunc(39 * 0.5), which is 19.
  EXPECT_EQ(grandchild->GetOutFrame(), 19);
  EXPECT_EQ(middle->GetActiveAnimation(), nullptr);
}

TEST_F(NodeTest, InFrameMovesChildren) {
  NodeRef parent(MakeNode());
  auto* child = MakeNode();
  child->SetId(1);
  parent->AddChild(child);
  child->SetInFrame(5, false);
  parent->SetInFrame(20, true);
  // The child moves by the same distance as its parent, from 5 to 25, and keeps its place relative
  // to it.
  EXPECT_EQ(child->GetInFrame(), 25);
}

TEST_F(NodeTest, ReverseAndRestoreScale) {
  NodeRef node(MakeNode());
  node->SetKey(XPosition, 0, 0.0, ModeLinear, true);
  node->SetKey(XPosition, 99, 99.0, ModeLinear, true);
  node->ReverseKeyFrames();
  EXPECT_DOUBLE_EQ(node->GetFrameValues(0, 0, false)[XPosition], 99.0);
  // Reversing mirrors the keys within the span, so the ramp now falls from 99 to 0 and frame 90
  // reads 99 less 90.
  EXPECT_DOUBLE_EQ(node->GetFrameValues(90, 0, false)[XPosition], 9.0);

  ASSERT_TRUE(node->BeginScale());
  // A second call is refused, so the state kept for RestoreScale remains the one from before the
  // scaling began.
  EXPECT_FALSE(node->BeginScale());  // a snapshot exists
  node->SetInFrame(7, false);
  node->SetOutFrame(300, true, false);
  ASSERT_TRUE(node->RestoreScale());
  EXPECT_EQ(node->GetInFrame(), 0);
  EXPECT_EQ(node->GetDuration(), 100);
  // Keys come back together with the span: this is the reversed ramp as it stood when BeginScale
  // was called.
  EXPECT_DOUBLE_EQ(node->GetFrameValues(90, 0, false)[XPosition], 9.0);
}

TEST_F(NodeTest, DrawPassRules) {
  NodeRef node(MakeNode(Type2DObject));
  node->SetId(3);
  // The cast holds because MakeNode puts a FakeElement into every node it makes.
  auto* element = static_cast<FakeElement*>(node->GetPrimitive());
  scene.hasRecord = true;
  scene.state = StatePlaying;
  EXPECT_TRUE(node->Draw(5, 1));
  ASSERT_EQ(element->rendered.size(), 1u);
  EXPECT_EQ(element->rendered[0], (std::pair<int32_t, int32_t>{5, 1}));
  // The name pushed for picking is the node's id, 3, added to 4000.
  EXPECT_EQ(render.names.back(), 4003u);
  // Overlay images draw only in overlay passes, everything else only in the others.
  channel.hostOverlay = true;
  EXPECT_FALSE(node->Draw(5, 1));
  channel.hostOverlay = false;
  // During an update-out only nodes on "Update Out" (or under one) draw.
  scene.state = StatePlaying | StateUpdateOut;
  // Draw still reports true for a node left out of the update-out; only the unchanged number of
  // rendered entries shows that its element was skipped.
  EXPECT_TRUE(node->Draw(6, 0));
  EXPECT_EQ(element->rendered.size(), 1u);
  // A fully transparent node is not visible for depth sorting unless transparent ones count.
  scene.state = StatePlaying;
  node->SetKey(Transparency, 0, 100.0, ModeDefault, true);
  node->SetKey(ZPosition, 0, -7.0, ModeDefault, true);
  double z = 0;
  EXPECT_FALSE(node->GetSortDepth(0, 0, false, false, false, &z));
  EXPECT_TRUE(node->GetSortDepth(0, 0, false, false, true, &z));
  // For this node the sort depth is simply the keyed ZPosition.
  EXPECT_DOUBLE_EQ(z, -7.0);
}

TEST_F(NodeTest, LoopElementsSetTheJumpFrame) {
  // A loop element that sends every frame back to frame 2, whatever the frame values are.
  class Loop : public FakeElement {
  public:
    Loop() : FakeElement(TypeLoop, KindControl) {}
    bool LoopFrameStep(const FrameValues*, int32_t& frame, int32_t) override {
      frame = 2;
      return true;
    }
  };
  // Built by hand because MakeNode can only make plain FakeElements; SetScene is called as
  // MakeNode does it.
  NodeRef node(new CNode(new Loop, &scene, true));
  node->SetScene(&scene);
  scene.hasRecord = true;
  scene.state = StatePlaying;
  EXPECT_TRUE(node->Draw(40, 0));
  // Drawing frame 40 has to pass the frame chosen by the element on to the channel, which makes
  // the jump request visible to the test.
  EXPECT_EQ(channel.jumpTo, 2);
}

}  // namespace
}  // namespace kesto
