// The undo events of nodes, keys, grouping, timeline shifts and alignment on a scene built here.
#include <gtest/gtest.h>

#include <memory>

#include "UndoEventFixture.h"
#include "document/undo/UndoAddKF.h"
#include "document/undo/UndoAddNode.h"
#include "document/undo/UndoAdjustTL.h"
#include "document/undo/UndoAlign.h"
#include "document/undo/UndoAttributeChange.h"
#include "document/undo/UndoDelKF.h"
#include "document/undo/UndoDelNode.h"
#include "document/undo/UndoGroup.h"
#include "document/undo/UndoModKF.h"
#include "document/undo/UndoMoveKF.h"
#include "document/undo/UndoReplaceImage.h"
#include "document/undo/UndoReverseKF.h"
#include "scene/AnimParam.h"

namespace kesto::undotest {
namespace {

// An element that says when it is deleted (and so its node).
class WatchedElement : public CPrimitive {
public:
  // Keeps a reference to the flag, so the flag must outlive the element; the tests pass entries of
  // the fixture's deleted array, declared before doc. The persistent option makes the node count
  // as a persistent timer in the clear mask test.
  explicit WatchedElement(bool& deleted, bool persistent = false) : m_deleted(deleted), m_persistent(persistent) {}
  ~WatchedElement() override { m_deleted = true; }
  bool IsPersistent() const override { return m_persistent; }

private:
  bool& m_deleted;
  bool m_persistent;
};

using UndoKeyEvents = UndoEventTest;

TEST_F(UndoKeyEvents, ModKFWithNothingChangedIsNotRecorded) {
  CNode* logo = Add("Logo");
  logo->SetKey(XPosition, 20, 4.0, -1, true);
  // The event takes the node's keys at frame 20 when it is built, and Do compares them with the
  // current ones. Nothing happened in between, so Do returns false: there is nothing to record.
  CUndoModKF event(logo, 20);
  EXPECT_FALSE(event.Do());
  // Setting a value to what it was is no change either.
  logo->SetKey(XPosition, 20, 4.0, -1, true);
  EXPECT_FALSE(event.Do());
}

TEST_F(UndoKeyEvents, ModKFUndoDeletesTheAddedKeyAndRestoresTheExistingOne) {
  CNode* logo = Add("Logo");
  logo->SetKey(YPosition, 20, 5.0, -1, true);
  // Must be built before the edits: its snapshot has Y = 5 and no X key. After the edits Y is 7
  // and X is 3, so undo has to delete X and write 5 back to Y.
  CUndoModKF event(logo, 20);
  logo->SetKey(YPosition, 20, 7.0, -1, true);
  logo->SetKey(XPosition, 20, 3.0, -1, true);
  ASSERT_TRUE(event.Do());
  // Y is absent from this list because it already had a key at the frame; undo deletes only keys
  // that the snapshot lacked.
  EXPECT_EQ(event.GetAddedKeys(), std::vector<int32_t>{XPosition});
  EXPECT_EQ(event.GetText(), "Modified Logo Position at frame 20");  // X and Y give one label

  ASSERT_TRUE(event.Undo());
  EXPECT_FALSE(HasKey(logo, XPosition, 20));
  EXPECT_TRUE(HasKey(logo, YPosition, 20));
  EXPECT_DOUBLE_EQ(Value(logo, YPosition, 20), 5.0);
  // The parameter id sits in the upper 16 bits with the hint code added, so a view can tell which
  // parameter changed.
  EXPECT_TRUE(view.Saw((uint32_t(YPosition) << 16) + kHintNodeParam, logo));

  ASSERT_TRUE(event.Redo());
  EXPECT_TRUE(HasKey(logo, XPosition, 20));
  EXPECT_DOUBLE_EQ(Value(logo, XPosition, 20), 3.0);
  EXPECT_DOUBLE_EQ(Value(logo, YPosition, 20), 7.0);
}

TEST_F(UndoKeyEvents, ModKFNamesEachChangedGroupOnce) {
  CNode* logo = Add("Logo");
  CUndoModKF event(logo, 30);
  logo->SetKey(XPosition, 30, 1.0, -1, true);
  logo->SetKey(YRotation, 30, 45.0, -1, true);
  logo->SetKey(Transparency, 30, 0.5, -1, true);
  ASSERT_TRUE(event.Do());
  EXPECT_EQ(event.GetText(), "Modified Logo Position Rotation Transparency at frame 30");
}

TEST_F(UndoKeyEvents, AddKFOverARangeOfParametersOnTwoNodes) {
  CNode* logo = Add("Logo");
  CNode* bug = Add("Bug");
  for (CNode* node : {logo, bug})
    for (int32_t id = 0; id <= 8; ++id) node->SetKey(id, 10, 1.0 + id, -1, true);
  // The key-all command: keys of position, rotation and scale at frame 30 on both nodes.
  for (CNode* node : {logo, bug})
    for (int32_t id = 0; id <= 8; ++id) node->SetKey(id, 30, 50.0 + id, -1, true);
  // Unlike CUndoModKF, this event is built after the keys exist. It works from nodes, frame and
  // parameter range; the values 50 to 58 do not come back on redo.
  auto event = std::make_unique<CUndoAddKF>(logo, 30);
  ASSERT_TRUE(event->Do());
  event->AddNode(bug);
  // The range includes both ends, so ids 0 to 8 give nine keys on each node, 18 in total.
  event->SetParamRange(0, 8);
  EXPECT_EQ(event->GetText(), "Add Keyframes for  'Logo' 'Bug' at Frame 30");

  ASSERT_TRUE(event->Undo());
  for (CNode* node : {logo, bug})
    for (int32_t id = 0; id <= 8; ++id) EXPECT_FALSE(HasKey(node, id, 30)) << node->GetName() << " " << id;
  EXPECT_TRUE(HasKey(logo, XScale, 10));
  EXPECT_TRUE(view.Saw(kHintSelectNode, bug));

  // Redo keys each parameter with the value of its key before the frame.
  ASSERT_TRUE(event->Redo());
  for (CNode* node : {logo, bug})
    for (int32_t id = 0; id <= 8; ++id) {
      EXPECT_TRUE(HasKey(node, id, 30)) << node->GetName() << " " << id;
      // For id 3 the key at frame 10 holds 4, so redo writes 4 at frame 30, not the 53 that stood
      // there before undo.
      EXPECT_DOUBLE_EQ(Value(node, id, 30), 1.0 + id);
    }
  EXPECT_FALSE(HasKey(logo, Transparency, 30));
}

TEST_F(UndoKeyEvents, DelKFPutsTheDeletedKeysBack) {
  CNode* logo = Add("Logo");
  logo->SetKey(XPosition, 12, 8.0, -1, true);
  logo->SetKey(Transparency, 12, 0.25, -1, true);
  CUndoDelKF event(logo, 12);
  for (int32_t id : {int32_t(XPosition), int32_t(Transparency)}) {
    double value = 0;
    // The value must be read before DeleteKey removes the key; AddKey then hands it to the event,
    // which writes it back on undo.
    ASSERT_TRUE(logo->GetKeyAt(id, 12, &value, nullptr));
    logo->DeleteKey(id, 12);
    event.AddKey(id, value);
  }
  ASSERT_TRUE(event.Undo());
  EXPECT_DOUBLE_EQ(Value(logo, XPosition, 12), 8.0);
  EXPECT_TRUE(HasKey(logo, Transparency, 12));
  ASSERT_TRUE(event.Redo());
  EXPECT_FALSE(HasKey(logo, XPosition, 12));
  EXPECT_FALSE(HasKey(logo, Transparency, 12));
}

TEST_F(UndoKeyEvents, MoveKFStepsTheKeyBetweenItsFrames) {
  CNode* logo = Add("Logo");
  logo->SetKey(XPosition, 10, 6.0, -1, true);
  logo->SetKey(YPosition, 10, 2.0, -1, true);
  CUndoMoveKF event(logo);
  event.Set(10, 40, XPosition);
  ASSERT_TRUE(event.Redo());
  EXPECT_FALSE(HasKey(logo, XPosition, 10));
  EXPECT_TRUE(HasKey(logo, XPosition, 40));
  EXPECT_DOUBLE_EQ(Value(logo, XPosition, 40), 6.0);
  EXPECT_TRUE(HasKey(logo, YPosition, 10));  // another parameter stays
  ASSERT_TRUE(event.Undo());
  EXPECT_TRUE(HasKey(logo, XPosition, 10));
  EXPECT_FALSE(HasKey(logo, XPosition, 40));
  // All parameters at once.
  event.Set(10, 50, -1);
  // A parameter of -1 selects them all. The undo above put X back at frame 10 beside Y, so both
  // keys move to 50 and frame 10 ends up with none.
  ASSERT_TRUE(event.Redo());
  EXPECT_TRUE(HasKey(logo, XPosition, 50));
  EXPECT_TRUE(HasKey(logo, YPosition, 50));
  EXPECT_EQ(logo->CountKeysAt(10), 0);
}

TEST_F(UndoKeyEvents, ReverseKFIsItsOwnInverse) {
  CNode* logo = Add("Logo");
  logo->SetKey(XPosition, 0, 0.0, -1, true);
  logo->SetKey(XPosition, 100, 10.0, -1, true);
  // Frame 20 is off centre between the keys at 0 and 100. Midway, at 50, the curve could read the
  // same before and after the reversal, and the test would prove nothing.
  const double before = Value(logo, XPosition, 20);
  CUndoReverseKF event(logo);
  event.AddNode(logo);
  // The command itself, run by the test; the event only lists the node. Since reversing twice
  // gives the start state, Undo and Redo can both be the same reversal.
  logo->ReverseKeyFrames();
  ASSERT_NE(Value(logo, XPosition, 20), before);
  ASSERT_TRUE(event.Undo());
  EXPECT_DOUBLE_EQ(Value(logo, XPosition, 20), before);
  ASSERT_TRUE(event.Redo());
  EXPECT_NE(Value(logo, XPosition, 20), before);
}

TEST_F(UndoKeyEvents, AdjustTLShiftsEveryNodeInOneStep) {
  CNode* logo = Add("Logo");
  CNode* bug = Add("Bug");
  // Taken from logo alone and later compared with both nodes, which works because Add gives them
  // the same starting range.
  const int32_t in = logo->GetInFrame(), out = logo->GetOutFrame();
  CUndoAdjustTL event(logo);
  event.SetShifts(10, 20);
  for (CNode* node : {logo, bug}) {
    // The test applies the same shifts that it gave the event: in frame + 10, out frame + 20. Undo
    // must take them back on both nodes.
    node->SetInFrame(node->GetInFrame() + 10, true);
    node->SetOutFrame(node->GetOutFrame() + 20, true, true);
    event.AddNode(node);
  }
  // Read back instead of computed as out + 20, so redo is compared with the frame that SetOutFrame
  // really left.
  const int32_t shiftedOut = logo->GetOutFrame();
  // logo was listed first and bug second, so the text runs from the newest entry to the oldest.
  // logo is named once although the constructor received it as well.
  EXPECT_EQ(event.GetText(), "Adjust timelines for:  Bug Logo");
  ASSERT_TRUE(event.Undo());
  for (CNode* node : {logo, bug}) {
    EXPECT_EQ(node->GetInFrame(), in) << node->GetName();
    EXPECT_EQ(node->GetOutFrame(), out) << node->GetName();
  }
  EXPECT_TRUE(view.Saw(kHintTiming, logo));
  ASSERT_TRUE(event.Redo());
  for (CNode* node : {logo, bug}) {
    EXPECT_EQ(node->GetInFrame(), in + 10) << node->GetName();
    EXPECT_EQ(node->GetOutFrame(), shiftedOut) << node->GetName();
  }
}

TEST_F(UndoKeyEvents, AlignAppliesTheRecordedValuesAtFrameZero) {
  CNode* logo = Add("Logo");
  logo->SetKey(XPosition, 0, 1.0, -1, true);
  // Dereferenced into a copy, so the later SetKey cannot change the before state through the
  // pointer.
  const FrameValues before = *logo->GetFrameValues(0, 0, false);
  logo->SetKey(XPosition, 0, 9.0, -1, true);
  const FrameValues after = *logo->GetFrameValues(0, 0, false);
  CUndoAlign event;
  event.AddBefore(logo, &before);
  event.AddAfter(logo, &after);
  ASSERT_TRUE(event.Undo());
  EXPECT_DOUBLE_EQ(Value(logo, XPosition, 0), 1.0);
  ASSERT_TRUE(event.Redo());
  EXPECT_DOUBLE_EQ(Value(logo, XPosition, 0), 9.0);
}

using UndoStructureEvents = UndoEventTest;

TEST_F(UndoStructureEvents, DeletedNodeWithChildrenComesBackWhole) {
  CNode* group = Add("Group");
  CNode* first = Add("First");
  CNode* second = Add("Second");
  group->AddChild(first);
  group->AddChild(second);
  // Built while the children are still attached, because it has to record them: after the delete
  // the scene no longer shows what belonged to the group.
  auto event = std::make_unique<CUndoDelNode>(group);
  EXPECT_EQ(event->GetChildren().size(), 2u);
  ASSERT_TRUE(event->Redo());  // the delete itself
  for (CNode* node : {group, first, second}) EXPECT_FALSE(Scene().ContainsNode(node)) << node->GetName();
  EXPECT_TRUE(view.Saw(kHintNodeDeleted, group));

  ASSERT_TRUE(event->Undo());
  for (CNode* node : {group, first, second}) EXPECT_TRUE(Scene().ContainsNode(node)) << node->GetName();
  EXPECT_EQ(first->GetParent(), group);
  EXPECT_EQ(second->GetParent(), group);
  EXPECT_EQ(group->GetChildCount(), 2);
  EXPECT_TRUE(view.Saw(kHintNodeAdded, group));
}

TEST_F(UndoStructureEvents, DeletedChildReturnsIntoItsGroup) {
  CNode* group = Add("Group");
  CNode* child = Add("Child");
  group->AddChild(child);
  // The parent has to be noted here: Redo cuts the link, and Undo needs the parent to put the
  // child back under the same id.
  CUndoDelNode event(child);
  ASSERT_TRUE(event.Redo());
  EXPECT_EQ(group->GetChildCount(), 0);
  ASSERT_TRUE(event.Undo());
  EXPECT_EQ(child->GetParent(), group);
  EXPECT_TRUE(group->HasChildEntry(child->GetId(), child));
}

TEST_F(UndoStructureEvents, AddNodeUndoRemovesAndRedoRestores) {
  CNode* logo = Add("Logo");
  CUndoAddNode event(logo);
  logo->SetName("Renamed");
  EXPECT_EQ(event.GetText(), "Created Logo");  // the name as recorded
  ASSERT_TRUE(event.Undo());
  EXPECT_FALSE(Scene().ContainsNode(logo));
  ASSERT_TRUE(event.Redo());
  EXPECT_TRUE(Scene().ContainsNode(logo));
}

TEST_F(UndoStructureEvents, NodeListedByAnEventOutlivesItsRemovalUntilTheEventGoes) {
  bool& ownDeleted = deleted[0];
  bool& listedDeleted = deleted[1];
  CNode* own = Add("Own", new WatchedElement(ownDeleted));
  CNode* listed = Add("Listed", new WatchedElement(listedDeleted));
  // Two ways for an event to hold a node: own through the constructor, listed through AddNode. The
  // test has no reference of its own, so after both RemoveNode calls the event is the last holder.
  auto event = std::make_unique<CUndoAddKF>(own, 5);
  event->Do();
  event->AddNode(listed);
  Scene().RemoveNode(listed, true, false);
  Scene().RemoveNode(own, true, false);
  EXPECT_FALSE(ownDeleted);
  EXPECT_FALSE(listedDeleted);
  EXPECT_EQ(listed->GetName(), "Listed");
  ASSERT_TRUE(event->Undo());  // works on nodes no scene holds
  // Drops the last references: the nodes go, their elements with them, and the destructors set the
  // flags.
  event.reset();
  EXPECT_TRUE(ownDeleted);
  EXPECT_TRUE(listedDeleted);
}

TEST_F(UndoStructureEvents, GroupOfThreeUndoesAndRedoes) {
  CNode* group = Add("Group");
  CNodeList members;
  for (const char* name : {"A", "B", "C"}) members.push_back(Add(name));
  ASSERT_TRUE(doc->AddNodesToGroup(group, members, &Scene()));
  CUndoGroup event(group, &members);
  EXPECT_EQ(event.GetText(), "Grouped A B C");

  ASSERT_TRUE(event.Undo());
  EXPECT_FALSE(Scene().ContainsNode(group));
  for (CNode* member : members) {
    EXPECT_TRUE(Scene().ContainsNode(member));
    EXPECT_EQ(member->GetParent(), nullptr);
  }
  ASSERT_TRUE(event.Redo());
  EXPECT_TRUE(Scene().ContainsNode(group));
  for (CNode* member : members) EXPECT_EQ(member->GetParent(), group);
}

TEST_F(UndoStructureEvents, UngroupOfThreeUndoesAndRedoes) {
  CNode* group = Add("Group");
  CNodeList members;
  for (const char* name : {"A", "B", "C"}) members.push_back(Add(name));
  ASSERT_TRUE(doc->AddNodesToGroup(group, members, &Scene()));
  // A node with children makes this a dissolve. The event has to see the members before the
  // command runs, since Undo must bring back both the group and its three links.
  CUndoUngroup event(group);
  ASSERT_TRUE(event.IsDissolve());
  ASSERT_TRUE(doc->UngroupNode(group, true));  // the command itself
  ASSERT_TRUE(event.Undo());
  EXPECT_EQ(group->GetChildCount(), 3);
  for (CNode* member : members) EXPECT_EQ(member->GetParent(), group);
  ASSERT_TRUE(event.Redo());
  EXPECT_FALSE(Scene().ContainsNode(group));
  for (CNode* member : members) EXPECT_EQ(member->GetParent(), nullptr);
}

TEST_F(UndoStructureEvents, NodeTakenOutOfAndAddedToAGroup) {
  CNode* group = Add("Group");
  CNode* a = Add("A");
  CNode* b = Add("B");
  group->AddChild(a);
  group->AddChild(b);
  CUndoUngroup removed(a);
  ASSERT_FALSE(removed.IsDissolve());
  // B stays in the group, so the removeEmpty argument has no effect and the group survives for
  // Undo.
  ASSERT_TRUE(doc->UngroupNode(a, true));
  ASSERT_TRUE(removed.Undo());
  EXPECT_EQ(a->GetParent(), group);
  ASSERT_TRUE(removed.Redo());
  EXPECT_EQ(a->GetParent(), nullptr);

  CUndoAddToGroup added(group, a);
  ASSERT_TRUE(added.Redo());
  EXPECT_EQ(a->GetParent(), group);
  ASSERT_TRUE(added.Undo());
  EXPECT_EQ(a->GetParent(), nullptr);
  // A group never goes under its own member.
  CUndoAddToGroup circular(b, group);
  // b is still under group, so the upward walk in MoveNodeToGroup meets group as b's parent and
  // refuses; Redo passes the failure on.
  EXPECT_FALSE(circular.Redo());
}

TEST_F(UndoStructureEvents, GroupingWithoutAnInstalledGroupingUsesTheDocumentsOwn) {
  doc->SetGrouping(nullptr);
  // Built without Add and so not yet in the scene: the event's Redo has to bring in the group as
  // well as attach the member.
  auto* group = new CNode(new CPrimitive(), &Scene(), true);
  group->SetName("Group");
  CNode* a = Add("A");
  CNodeList members;
  members.push_back(a);
  CUndoGroup event(group, &members);
  ASSERT_TRUE(event.Redo());
  EXPECT_EQ(a->GetParent(), group);
  EXPECT_TRUE(Scene().ContainsNode(group));
  ASSERT_TRUE(event.Undo());
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_FALSE(Scene().ContainsNode(group));
}

TEST_F(UndoStructureEvents, ClearMaskRulesLookAtEveryListedNode) {
  CNode* timer = Add("Timer", new WatchedElement(deleted[0], true));
  CNode* plain = Add("Plain");
  struct Case {
    const char* what;
    std::unique_ptr<CUndoEvent> event;
    bool objects, timers, background;
  };
  auto mixed = std::make_unique<CUndoAddKF>(timer, 0);
  mixed->Do();
  mixed->AddNode(plain);
  auto onlyTimer = std::make_unique<CUndoAddKF>(timer, 0);
  onlyTimer->Do();
  CNodeList members;
  members.push_back(plain);
  // A plain node answers to objects and a persistent one to timers; an event listing both answers
  // to both, so clearing either kind removes it. A group event answers to objects even when its
  // group node is a timer, and an event without a node answers to all three masks.
  Case cases[] = {
      {"timer node", std::make_unique<CUndoModKF>(timer, 0), false, true, false},
      {"plain node", std::make_unique<CUndoModKF>(plain, 0), true, false, false},
      {"timer with a plain node listed", std::move(mixed), true, true, false},
      {"timer alone", std::move(onlyTimer), false, true, false},
      {"group", std::make_unique<CUndoGroup>(timer, &members), true, false, false},
      {"no node", std::make_unique<CUndoAddNode>(nullptr), true, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.event->Matches(CUndoEvent::kMaskObjects), c.objects) << c.what;
    EXPECT_EQ(c.event->Matches(CUndoEvent::kMaskPersistentTimers), c.timers) << c.what;
    EXPECT_EQ(c.event->Matches(CUndoEvent::kMaskBackground), c.background) << c.what;
  }
}

TEST_F(UndoStructureEvents, KindCodesAndTexts) {
  CNode* logo = Add("Logo");
  CNode* bug = Add("Bug");
  // This link gives two ungroup cases below: logo has a child and is dissolved (Ungrouped Bug),
  // while bug has none and is taken out of its parent (Removed Bug from group).
  logo->AddChild(bug);
  auto move = std::make_unique<CUndoMoveKF>(logo);
  move->Set(10, 40, XPosition);
  auto reverse = std::make_unique<CUndoReverseKF>(logo);
  reverse->AddNode(logo);
  auto addKF = std::make_unique<CUndoAddKF>(logo, 30);
  addKF->Do();
  auto adjust = std::make_unique<CUndoAdjustTL>(logo);
  adjust->AddNode(logo);
  CNodeList members;
  members.push_back(logo);
  members.push_back(bug);
  struct Case {
    std::unique_ptr<CUndoEvent> event;
    // Not unique: 8 covers grouping and adding to a group, 9 both forms of ungrouping, and the
    // last four events report -1.
    int32_t kind;
    const char* text;
  };
  // CUndoModKF has had no Do here, so its text names no parameter group and reads Modified Logo
  // frame 7.
  Case cases[] = {
      {std::make_unique<CUndoAddNode>(logo), 0, "Created Logo"},
      {std::make_unique<CUndoDelNode>(bug), 2, "Deleted Bug"},
      {std::move(addKF), 3, "Add Keyframes for  'Logo' at Frame 30"},
      {std::make_unique<CUndoModKF>(logo, 7), 4, "Modified Logo frame 7"},
      {std::make_unique<CUndoDelKF>(logo, 12), 5, "Delete Keyframes for 'Logo' at Frame 12"},
      {std::move(reverse), 6, "Reverse Keyframes for  'Logo'."},
      {std::move(move), 7, "Move Keyframe for 'Logo' from Frame 10 to Frame 40"},
      {std::make_unique<CUndoGroup>(logo, &members), 8, "Grouped Logo Bug"},
      {std::make_unique<CUndoAddToGroup>(logo, bug), 8, "Added Bug to group"},
      {std::make_unique<CUndoUngroup>(logo), 9, "Ungrouped Bug"},
      {std::make_unique<CUndoUngroup>(bug), 9, "Removed Bug from group"},
      {std::move(adjust), 15, "Adjust timelines for:  Logo"},
      {std::make_unique<CUndoAlign>(), -1, "2D Windows Alignment"},
      {std::make_unique<CUndoAlignSize>(), -1, "2D Windows Alignment for Width and Height"},
      {std::make_unique<CUndoReplaceImage>(logo, "a.png", "b.png", true), -1, "Replace image \"a.png\" with \"b.png\""},
      {std::make_unique<CUndoAttributeChange>(CUndoAttributeChange::kVisibility, 0, logo), -1, "Change visibility for Logo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.event->GetKind(), c.kind) << c.text;
    EXPECT_EQ(c.event->GetText(), c.text);
  }
}

TEST_F(UndoStructureEvents, TheDocumentsListTakesTheEvents) {
  CNode* logo = Add("Logo");
  CUndoList& list = *doc->GetUndoList();
  // Built before SetKey so that its snapshot has no Z key at 15; Do then finds the change. Push
  // hands the raw pointer to the list, which owns it from then on.
  auto* event = new CUndoModKF(logo, 15);
  logo->SetKey(ZPosition, 15, 2.0, -1, true);
  ASSERT_TRUE(event->Do());
  list.Push(event);
  EXPECT_TRUE(doc->IsModified());
  ASSERT_TRUE(list.Undo());
  EXPECT_FALSE(HasKey(logo, ZPosition, 15));
  ASSERT_TRUE(list.Redo());
  EXPECT_TRUE(HasKey(logo, ZPosition, 15));
  list.SetClearMask(CUndoEvent::kMaskObjects);
  list.Clear();
  EXPECT_TRUE(list.GetEvents().empty());
}

}  // namespace
}  // namespace kesto::undotest
