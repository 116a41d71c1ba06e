// The document's edit operations: the Ctrl/Shift selection rules, grouping, deletion with its undo
// events, the node clipboard and the edit commands as the command chain runs them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "document/NodeList.h"
#include "document/TimelineDoc.h"
#include "document/TimelineDocCommands.h"
#include "document/UndoList.h"
#include "platform/Archive.h"
#include "platform/Clipboard.h"
#include "platform/InputState.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// The Windows virtual-key code of the left mouse button, so it goes through the same SetKeyDown as
// VK_CONTROL and VK_SHIFT.
constexpr int kEditLeftButton = 0x01;

// Keeps log lines, macro lines and messages in separate lists, so a test can tell that an
// operation was recorded, refused with a message or stayed silent.
class EditHost : public ITimelineDocHost {
public:
  void Log(const std::string& category, int32_t level, const std::string& text) override {
    (void)level;
    // Category and text are joined so that one string comparison covers both; the level is not
    // kept.
    logs.push_back(category + ": " + text);
  }
  std::vector<std::string> logs;
  void RecordMacroLine(const std::string& line) override { macroLines.push_back(line); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> macroLines, messages;
};

// One object in both roles, view and canvas. Commands echoed for macro recording are kept by id,
// which lets the channel tests check what would be recorded; updates are ignored.
class EditCanvas : public ITimelineView, public ITimelineCanvas {
public:
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::Canvas; }
  void OnUpdate(ITimelineView*, uint32_t, void*) override {}
  void InvalidateView() override { ++invalidated; }
  void RecordMacroCommand(uint32_t id) override { echoed.push_back(id); }
  int invalidated = 0;
  std::vector<uint32_t> echoed;
};

// A document on an in-memory keyboard and clipboard. Tests set key states before an operation,
// because selection and undo behave differently depending on the keys held at the time of the
// call.
class TimelineDocEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The test thread is declared the UI thread before the document is created, as the operations
    // below are called directly from it.
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    doc = std::make_unique<CTimelineDoc>(&host);
    doc->AddView(&canvas);
    SetInputState(&keys);
    SetClipboard(&clipboard);
  }
  // The input state and the clipboard are reached through global pointers to members of this
  // fixture, so both are cleared before the members go away. The document is destroyed here, while
  // its host and the views it was given still exist.
  void TearDown() override {
    SetInputState(nullptr);
    SetClipboard(nullptr);
    doc.reset();
  }
  // Looked up anew at each call, since several tests replace the document; node pointers from the
  // earlier document must not be used after that.
  CSceneGraph& Scene() { return *doc->GetSceneGraph(); }
  // Appends a node at the top level, with a plain primitive when no element is given. The node is
  // handed to the scene, and the returned pointer is for looking at it, not for deleting.
  CNode* Add(const std::string& name, CPrimitive* element = nullptr) {
    auto* node = new CNode(element ? element : new CPrimitive(), &Scene(), true);
    node->SetName(name);
    Scene().AddNode(node, nullptr, -1, true);
    return node;
  }
  // The names come in the scene's order, not in the order of the clicks. Passing null to
  // GetNextSelected starts the walk.
  std::vector<std::string> Selected() {
    std::vector<std::string> names;
    for (CNode* n = Scene().GetNextSelected(nullptr); n; n = Scene().GetNextSelected(n)) names.push_back(n->GetName());
    return names;
  }
  // Walks all nodes and adds one for each without a parent, so grouping three nodes brings the
  // count from 3 down to 1.
  int TopLevelCount() {
    int count = 0;
    for (CNode* n = Scene().GetNextNode(nullptr); n; n = Scene().GetNextNode(n)) count += n->GetParent() == nullptr;
    return count;
  }

  EditHost host;
  EditCanvas canvas;
  FixedInputState keys;
  MemoryClipboard clipboard;
  // Declared after host, canvas, keys and clipboard, so it would also be destroyed before them.
  std::unique_ptr<CTimelineDoc> doc;
};

// ---- selection ----

struct SelectionCase {
  const char* name;
  std::vector<int> selected;  // indexes of A..E, in the order selected
  int current;                // index of the current node before the click
  int clicked;
  bool ctrl, shift, button;   // keys held (the mouse button makes Ctrl and Shift count)
  std::vector<std::string> expected;
  const char* expectedCurrent;
};

// Each row stages a selection with the keys up, then holds the keys and clicks one node. In the
// row with A, C and E selected, Ctrl on C leaves A and E, and A becomes current because the
// clicked node is no longer selected. With A and E selected, Shift on C gives A to C: the range
// runs from the first selected node and E drops out.
TEST_F(TimelineDocEditTest, CtrlAndShiftClicksFollowTheSelectionTable) {
  const SelectionCase cases[] = {
      {"plain click replaces", {0, 1}, 1, 3, false, false, true, {"D"}, "D"},
      {"ctrl adds", {1}, 1, 3, true, false, true, {"B", "D"}, "D"},
      {"ctrl on the only selected keeps it", {1}, 1, 1, true, false, true, {"B"}, "B"},
      {"ctrl on one of three removes it, first becomes current", {0, 2, 4}, 4, 2, true, false, true, {"A", "E"}, "A"},
      {"shift with one selected takes the id range", {1}, 1, 3, false, true, true, {"B", "C", "D"}, "D"},
      {"shift below the first of several", {1, 2}, 1, 0, false, true, true, {"A", "B", "C"}, "A"},
      {"shift above the last, current last", {1, 2}, 2, 4, false, true, true, {"B", "C", "D", "E"}, "E"},
      {"shift inside the range", {0, 4}, 0, 2, false, true, true, {"A", "B", "C"}, "C"},
      {"shift without button or arrow acts as a plain click", {1}, 1, 3, false, true, false, {"D"}, "D"},
      {"ctrl without button or arrow acts as a plain click", {1}, 1, 3, true, false, false, {"D"}, "D"},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document for each row, so neither the selection nor the node ids carry over.
    doc = std::make_unique<CTimelineDoc>(&host);
    std::vector<CNode*> nodes;
    for (const char* name : {"A", "B", "C", "D", "E"}) nodes.push_back(Add(name));
    // The keys of the row before are still down; they are released so that staging the selection
    // is not taken for a Ctrl or Shift click.
    keys.SetKeyDown(VK_CONTROL, false);
    keys.SetKeyDown(VK_SHIFT, false);
    keys.SetKeyDown(kEditLeftButton, false);
    for (int i : c.selected) doc->AddToSelection(nodes[i], nullptr);
    // Set after the selection is complete, because the current node of a row need not be the last
    // one added.
    doc->SetCurrentNode(nodes[c.current], nullptr);
    keys.SetKeyDown(VK_CONTROL, c.ctrl);
    keys.SetKeyDown(VK_SHIFT, c.shift);
    keys.SetKeyDown(kEditLeftButton, c.button);
    doc->SelectNode(nodes[c.clicked], true, false, false, nullptr);
    EXPECT_EQ(Selected(), c.expected);
    ASSERT_NE(doc->GetCurrentNode(nullptr), nullptr);
    EXPECT_EQ(doc->GetCurrentNode(nullptr)->GetName(), c.expectedCurrent);
  }
}

TEST_F(TimelineDocEditTest, NextAndPreviousSelectedNodeGoInIdOrder) {
  CNode* a = Add("A");
  CNode* b = Add("B");
  CNode* c = Add("C");
  // Given in reverse to show that the walk follows the ids and not the order of selection. B lies
  // between the two and is skipped.
  doc->SelectNodes({c, a}, nullptr);
  EXPECT_FALSE(doc->IsNodeSelected(b, nullptr));
  EXPECT_EQ(doc->NextSceneNode(nullptr, nullptr), a);
  EXPECT_EQ(doc->NextSceneNode(a, nullptr), c);
  EXPECT_EQ(doc->NextSceneNode(c, nullptr), nullptr);
  // Null starts from the far end here: the last selected node, then backwards.
  EXPECT_EQ(doc->PrevSceneNode(nullptr), c);
  EXPECT_EQ(doc->PrevSceneNode(c), a);
  EXPECT_EQ(doc->PrevSceneNode(a), nullptr);
  doc->RemoveFromSelection(a, nullptr);
  EXPECT_EQ(Selected(), std::vector<std::string>{"C"});
  EXPECT_TRUE(doc->ClearSelection(nullptr));
  EXPECT_TRUE(Selected().empty());
}

// ---- grouping ----

TEST_F(TimelineDocEditTest, GroupingNamesTheGroupAndIsUndone) {
  CNode* title = Add("Title");
  CNode* logo = Add("Logo");
  CNode* background = Add("Background");
  doc->SelectNodes({title, logo, background}, nullptr);
  CNode* group = doc->GroupSelected(doc->GetSceneGraph());
  ASSERT_NE(group, nullptr);
  // The children's names are strung together and the whole is cut at 20 characters: "Group " takes
  // 6, Title 5 and Logo 4, which leaves 5 for Background.
  EXPECT_EQ(group->GetName(), "Group TitleLogoBackg");
  EXPECT_EQ(title->GetParent(), group);
  EXPECT_EQ(background->GetParent(), group);
  EXPECT_EQ(TopLevelCount(), 1);
  ASSERT_EQ(host.macroLines.size(), 1u);
  EXPECT_EQ(host.macroLines[0], "Kesto.ActiveCanvas.Scene.Group \"Group TitleLogoBackg\"\r\n");

  ASSERT_TRUE(doc->GetUndoList()->Undo());
  EXPECT_FALSE(Scene().ContainsNode(group));
  EXPECT_EQ(title->GetParent(), nullptr);
  EXPECT_EQ(TopLevelCount(), 3);
  // The same group object returns, so the undo event has to keep the node alive while it is out of
  // the scene.
  ASSERT_TRUE(doc->GetUndoList()->Redo());
  EXPECT_TRUE(Scene().ContainsNode(group));
  EXPECT_EQ(logo->GetParent(), group);
}

TEST_F(TimelineDocEditTest, GroupingEdgeCases) {
  CNode* parent = Add("Parent");
  CNode* child = Add("Child");
  // Add places nodes at the top level only, so this one is taken out and another of the same name
  // is put under Parent.
  Scene().RemoveNode(child, false, false);
  auto* held = new CNode(new CPrimitive(), &Scene(), true);
  held->SetName("Child");
  Scene().AddNode(held, parent, -1, true);
  child = held;
  ASSERT_EQ(child->GetParent(), parent);
  // Parent and its own child are both selected. Grouping moves just the topmost one: Child comes
  // along below Parent and adds nothing to the group's name, although it is the current node.
  doc->SelectNodes({parent, child}, nullptr);
  doc->SetCurrentNode(child, nullptr);
  CNode* group = doc->GroupSelected(doc->GetSceneGraph());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetName(), "Group Parent");
  EXPECT_EQ(parent->GetParent(), group);
  EXPECT_EQ(child->GetParent(), parent);

  // A group moved into its own child is refused.
  EXPECT_FALSE(doc->MoveNodeToGroup(child, group, nullptr));
  // Nor can a group be moved into itself; either move would close a cycle in the tree.
  EXPECT_FALSE(doc->MoveNodeToGroup(group, group, nullptr));

  // Camera and light only: nothing to group.
  auto* cameraElement = new CPrimitive();
  cameraElement->kind = KindCamera;
  auto* lightElement = new CPrimitive();
  // The camera is marked by its kind, the light by its type id, so the filter is tried on both
  // fields.
  lightElement->typeId = TypeGlobalLight;
  CNode* camera = Add("Camera", cameraElement);
  CNode* light = Add("Light", lightElement);
  doc->SelectNodes({camera, light}, nullptr);
  // The grouping above has already left an event, so the count is compared with this one and not
  // with zero.
  const size_t events = doc->GetUndoList()->UndoableCount();
  EXPECT_EQ(doc->GroupSelected(doc->GetSceneGraph()), nullptr);
  EXPECT_EQ(doc->GetUndoList()->UndoableCount(), events);
}

TEST_F(TimelineDocEditTest, RecordedGroupNamesCannotBreakOutOfTheirString) {
  CNode* node = Add("a\"b\r\nc");
  doc->SelectNodes({node}, nullptr);
  ASSERT_NE(doc->GroupSelected(doc->GetSceneGraph()), nullptr);
  ASSERT_EQ(host.macroLines.size(), 1u);
  // Inside the quoted name a quote is doubled and line breaks are dropped. Otherwise the name
  // would end the string early or split the macro line in two.
  EXPECT_EQ(host.macroLines[0], "Kesto.ActiveCanvas.Scene.Group \"Group a\"\"bc\"\r\n");
}

TEST_F(TimelineDocEditTest, UngroupDissolvesTheGroupAndIsUndone) {
  CNode* a = Add("A");
  CNode* b = Add("B");
  doc->SelectNodes({a, b}, nullptr);
  CNode* group = doc->GroupSelected(doc->GetSceneGraph());
  ASSERT_NE(group, nullptr);
  // GroupSelected left its own selection behind; ungrouping works on the selected group, so it is
  // selected explicitly.
  doc->SelectNodes({group}, nullptr);
  doc->OnUngroup();
  EXPECT_FALSE(Scene().ContainsNode(group));
  EXPECT_EQ(a->GetParent(), nullptr);
  // The first line was recorded by the grouping, the second by the ungrouping.
  ASSERT_EQ(host.macroLines.size(), 2u);
  EXPECT_EQ(host.macroLines[1], "Kesto.ActiveCanvas.Scene.Ungroup \"Group AB\", 1\r\n");
  // One step takes back the ungrouping alone: A is in the group again, and the event of the
  // grouping itself remains below it.
  ASSERT_TRUE(doc->GetUndoList()->Undo());
  EXPECT_EQ(a->GetParent(), group);
}

// ---- deletion ----

TEST_F(TimelineDocEditTest, DeleteRemovesTheSelectionWithOneUndoEventEach) {
  CNode* a = Add("A");
  CNode* b = Add("B");
  CNode* kept = Add("Kept");
  auto* fixedElement = new CPrimitive();
  // Selected like the others but not removable, so it stays in the scene and is not counted in the
  // result of 2.
  fixedElement->removable = false;
  CNode* fixed = Add("Fixed", fixedElement);
  doc->SelectNodes({a, b, fixed}, nullptr);
  EXPECT_EQ(doc->DeleteSelectedNodes(false), 2);
  EXPECT_FALSE(Scene().ContainsNode(a));
  EXPECT_FALSE(Scene().ContainsNode(b));
  EXPECT_TRUE(Scene().ContainsNode(kept));
  EXPECT_TRUE(Scene().ContainsNode(fixed));
  // The structural edit state must be over once the deletion returns, also when it had nothing to
  // remove, as the tests below check.
  EXPECT_FALSE(doc->IsStructuralEdit());
  EXPECT_EQ(doc->GetUndoList()->UndoableCount(), 2u);
  // Two deleted nodes made two events, so it takes two steps to bring both back.
  ASSERT_TRUE(doc->GetUndoList()->Undo());
  ASSERT_TRUE(doc->GetUndoList()->Undo());
  EXPECT_TRUE(Scene().ContainsNode(a));
  EXPECT_TRUE(Scene().ContainsNode(b));
}

TEST_F(TimelineDocEditTest, DeleteInANonDefaultTransitionOnlyLeavesIt) {
  CNode* both = Add("Both");
  const std::string first = Scene().GetDefaultTransitionName();
  doc->SelectNodes({both}, nullptr);
  Scene().AddTransition("Second", true);
  // The node has to belong to both transitions, or leaving the second one would not differ from
  // being deleted.
  ASSERT_GE(both->GetTransitionCount(), 2);
  ASSERT_TRUE(Scene().ActivateTransition("Second", false));
  ASSERT_EQ(Scene().GetActiveTransitionName(), "Second");
  // Selected again after the switch, so that the deletion finds the node while Second is the
  // active transition.
  doc->SelectNodes({both}, nullptr);
  // The result counts nodes removed from the scene. This node just loses its place in Second,
  // hence 0.
  EXPECT_EQ(doc->DeleteSelectedNodes(false), 0);
  EXPECT_TRUE(Scene().ContainsNode(both));
  EXPECT_FALSE(both->HasTransition("Second"));
  EXPECT_TRUE(both->HasTransition(first));
  EXPECT_FALSE(doc->IsStructuralEdit());
}

TEST_F(TimelineDocEditTest, DeleteWithNothingInTheActiveTransitionChangesNothing) {
  EXPECT_EQ(doc->DeleteSelectedNodes(false), 0);
  EXPECT_FALSE(doc->IsStructuralEdit());
  EXPECT_EQ(doc->GetUndoList()->UndoableCount(), 0u);
}

// ---- the clipboard ----

TEST_F(TimelineDocEditTest, CopiedNodesPasteBackAndWinOverOtherFormats) {
  CNode* a = Add("Copied");
  doc->SelectNodes({a}, nullptr);
  doc->SetCurrentNode(a, nullptr);
  doc->CopySelection();
  ASSERT_TRUE(clipboard.IsFormatAvailable(CTimelineDoc::NodeClipboardFormat()));
  // Adding text leaves the node data in place, so both formats are on offer and the paste has to
  // prefer the nodes.
  ASSERT_TRUE(clipboard.SetText("plain text"));
  ASSERT_TRUE(clipboard.IsFormatAvailable(CTimelineDoc::NodeClipboardFormat()));
  const int before = TopLevelCount();
  doc->PasteSelection(false, true);
  EXPECT_EQ(TopLevelCount(), before + 1);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(TimelineDocEditTest, DamagedNodeDataIsRefusedAndLeavesTheScene) {
  CNode* a = Add("Copied");
  Add("Other");
  doc->SelectNodes({a}, nullptr);
  doc->SetCurrentNode(a, nullptr);
  ASSERT_TRUE(doc->CopySelectionToClipboard());
  // A copy of the bytes, because the loop below empties the clipboard before each attempt.
  const std::vector<uint8_t> good = *clipboard.GetData(CTimelineDoc::NodeClipboardFormat());
  ASSERT_GT(good.size(), 8u);

  // Cut in the middle, so reading runs out of data after a start that looks valid.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<uint8_t> oversized = good;
  for (size_t i = 0; i < 4 && i < oversized.size(); ++i) oversized[i] = 0xFF;  // the leading count
  for (const auto& bytes : {truncated, oversized}) {
    clipboard.Empty();
    clipboard.SetData(CTimelineDoc::NodeClipboardFormat(), bytes);
    const int nodes = TopLevelCount();
    // Cleared in each round, so the message of the first refusal cannot stand in for the second.
    host.messages.clear();
    EXPECT_FALSE(doc->PasteFromClipboard());
    EXPECT_EQ(TopLevelCount(), nodes);
    EXPECT_FALSE(host.messages.empty());
  }
}

// ---- the commands ----

TEST_F(TimelineDocEditTest, UndoCommandStepsOrOpensTheListWithCtrl) {
  // The document is fetched through a function at the time of the command, so the handler holds no
  // pointer of its own to a document that may be replaced.
  CTimelineDocCommands commands([this] { return doc.get(); });
  std::vector<bool> listed;
  // Stands in for the list dialog: it notes the mode and chooses as many steps as can be undone.
  commands.SetHistoryChooser([&](CUndoList& list, bool undoMode) {
    listed.push_back(undoMode);
    return int32_t(list.UndoableCount());
  });
  CNode* a = Add("A");
  CNode* b = Add("B");
  // Two deletions, A first and B second, so a single undo step must bring back B and leave A
  // deleted.
  doc->SelectNodes({a}, nullptr);
  doc->DeleteSelectedNodes(false);
  doc->SelectNodes({b}, nullptr);
  doc->DeleteSelectedNodes(false);

  CCmdUI state(doccmd::kUndo);
  ASSERT_TRUE(commands.OnCmdMsg(doccmd::kUndo, CN_UPDATE_COMMAND_UI, &state));
  EXPECT_TRUE(state.enabled);
  CCmdUI redoState(doccmd::kRedo);
  commands.OnCmdMsg(doccmd::kRedo, CN_UPDATE_COMMAND_UI, &redoState);
  EXPECT_FALSE(redoState.enabled);

  // Ctrl+Z: one step.
  keys.SetKeyDown(VK_CONTROL, true);
  // Ctrl is down in both cases; the Z key is what tells the shortcut from choosing the menu item
  // with Ctrl held.
  keys.SetKeyDown('Z', true);
  ASSERT_TRUE(commands.OnCmdMsg(doccmd::kUndo, CN_COMMAND, nullptr));
  EXPECT_TRUE(Scene().ContainsNode(b));
  EXPECT_FALSE(Scene().ContainsNode(a));
  EXPECT_TRUE(listed.empty());

  // Ctrl with the menu: the list, and the steps chosen there.
  keys.SetKeyDown('Z', false);
  ASSERT_TRUE(commands.OnCmdMsg(doccmd::kUndo, CN_COMMAND, nullptr));
  // One event was left after the first step, so the chooser answered 1, and that step restores A.
  ASSERT_EQ(listed, std::vector<bool>{true});
  EXPECT_TRUE(Scene().ContainsNode(a));

  // Plain redo: one step.
  keys.SetKeyDown(VK_CONTROL, false);
  ASSERT_TRUE(commands.OnCmdMsg(doccmd::kRedo, CN_COMMAND, nullptr));
  EXPECT_FALSE(Scene().ContainsNode(a));
}

TEST_F(TimelineDocEditTest, CommandsFallThroughWithoutADocument) {
  CTimelineDocCommands commands([] { return static_cast<CTimelineDoc*>(nullptr); });
  // False tells the command chain that nothing was handled, so a command or a state query can go
  // on to the next target.
  EXPECT_FALSE(commands.OnCmdMsg(doccmd::kUndo, CN_COMMAND, nullptr));
  CCmdUI state(doccmd::kPaste);
  EXPECT_FALSE(commands.OnCmdMsg(doccmd::kPaste, CN_UPDATE_COMMAND_UI, &state));
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// A timer kept across erases: the scene keeps such elements unless the persistent bit is erased.
class EraseTimerElement : public CPrimitive {
public:
  EraseTimerElement() { SetFlagA(true); }
  bool IsPersistent() const override { return true; }
};

// The flags are bits: 0x14 is 0x10 with 0x04, and 0x1C adds 0x08. The timer survives the first two
// rows and goes in the third, so 0x08 is the bit that reaches persistent elements.
TEST_F(TimelineDocEditTest, EraseScopesAndFlags) {
  struct Case {
    int32_t scope, flags;
    bool plainKept, timerKept;
  };
  const Case cases[] = {
      {2, 0x04, false, true},
      {2, 0x14, false, true},
      {2, 0x1C, false, false},
      {3, 0x1C, true, true},  // "Scene + Background" is hidden and does nothing
      {0, 0x04, true, true},  // no text window: the window's text only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scope " << c.scope << " flags " << c.flags);
    doc = std::make_unique<CTimelineDoc>(&host);
    // The new document starts without views, so the canvas from SetUp has to be added again.
    doc->AddView(&canvas);
    Add("Plain");
    Add("Timer", new EraseTimerElement());
    doc->EraseByChoice(c.scope, c.flags);
    ASSERT_NE(doc->GetSceneGraph(), nullptr);
    EXPECT_EQ(Scene().FindNodeByName("Plain") != nullptr, c.plainKept);
    EXPECT_EQ(Scene().FindNodeByName("Timer") != nullptr, c.timerKept);
    // The choice is remembered even for a scope that erased nothing, as in the row with scope 3.
    EXPECT_EQ(doc->GetLastEraseScope(), c.scope);
    EXPECT_EQ(doc->GetLastEraseFlags(), c.flags);
  }
}

TEST_F(TimelineDocEditTest, EraseCommandReopensWithTheLastChoice) {
  CTimelineDocCommands commands([this] { return doc.get(); });
  // Holds the values each opening was offered, noted before the answer overwrites them.
  std::vector<std::pair<int32_t, int32_t>> offered;
  std::pair<int32_t, int32_t> answer{2, 0x14};
  commands.SetEraseChooser([&](int32_t& scope, int32_t& flags, bool) {
    offered.emplace_back(scope, flags);
    scope = answer.first;
    flags = answer.second;
    return true;
  });
  Add("Plain");
  ASSERT_TRUE(commands.OnCmdMsg(doccmd::kErase, CN_COMMAND, nullptr));
  // The second opening still shows the first answer, which equals the defaults. It is the third
  // that proves the choice is kept, as it starts from this one.
  answer = {1, 0x20};
  ASSERT_TRUE(commands.OnCmdMsg(doccmd::kErase, CN_COMMAND, nullptr));
  ASSERT_TRUE(commands.OnCmdMsg(doccmd::kErase, CN_COMMAND, nullptr));
  // The first opening has the document's defaults (scene, text and background).
  EXPECT_EQ(offered, (std::vector<std::pair<int32_t, int32_t>>{{2, 0x14}, {2, 0x14}, {1, 0x20}}));
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// The canvas as the channels see it: no context, a fixed client area.
class ChannelTestView : public IChannelView {
public:
  bool IsCanvasView() const override { return true; }
  CGLContext* GetContext() override { return nullptr; }
  // Reports success although there is no context, so channel code that asks for one first does not
  // give up.
  bool MakeContextCurrent(bool) override { return true; }
  RECT ClientRect() const override { return RECT{0, 0, 720, 486}; }
};

// Adds the channel side to the recording canvas; the document reaches it through AsChannelView.
class ChannelTestCanvas : public EditCanvas {
public:
  IChannelView* AsChannelView() override { return &view; }
  ChannelTestView view;
};

class TimelineDocChannelTest : public TimelineDocEditTest {
protected:
  // Members of a derived fixture are destroyed before those of its base, so it is the base
  // TearDown, which resets the document, that keeps the document from outliving this canvas.
  ChannelTestCanvas channelCanvas;
  void SetUp() override {
    TimelineDocEditTest::SetUp();
    // The plain canvas is swapped for the one with a channel view before any channel is created.
    doc->RemoveView(&canvas);
    doc->AddView(&channelCanvas);
    for (int i = 0; i < 3; ++i)
      ASSERT_NE(doc->GetChannelManager()->CreateChannel(kBoardKindBase, 0, nullptr, false), nullptr);
    // Channels are numbered from 1, so the three just created are 1, 2 and 3.
    ASSERT_EQ(doc->GetChannelManager()->GetHighestChannelNumber(), 3);
    doc->SetActiveChannel(1, 1);
    ASSERT_EQ(doc->GetCurrentChannelNumber(), 1);
  }
  // The number must be that of an existing channel; the result is dereferenced unchecked.
  CFrameBuffer& Channel(int32_t number) { return *doc->GetChannelManager()->GetChannel(number); }
};

TEST_F(TimelineDocChannelTest, NextChannelWrapsPastTheHighest) {
  CTimelineDocCommands commands([this] { return doc.get(); });
  std::vector<int32_t> seen;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(commands.OnCmdMsg(doccmd::kNextChannel, CN_COMMAND, nullptr));
    seen.push_back(doc->GetCurrentChannelNumber());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(channelCanvas.echoed, (std::vector<uint32_t>{33122, 33122, 33122}));
  // The edit commands count from channel 1, so an offset of 2 means channel 3. The echo uses the
  // matching id of the preview range, not the one that was sent.
  ASSERT_TRUE(commands.OnCmdMsg(doccmd::kEditChannelFirst + 2, CN_COMMAND, nullptr));
  EXPECT_EQ(doc->GetCurrentChannelNumber(), 3);
  EXPECT_EQ(channelCanvas.echoed.back(), doccmd::kPreviewChannelFirst + 2);
}

TEST_F(TimelineDocChannelTest, SwitchingAwayFromAPlayingOrPreloadingChannelKeepsItsContexts) {
  // Marks the current channel as preloading, which is enough for the switch to keep its contexts
  // and log that it did.
  Channel(1).SetPreloadedFlag(true);
  doc->SetActiveChannel(2, 1);
  EXPECT_EQ(doc->GetCurrentChannelNumber(), 2);
  ASSERT_FALSE(host.logs.empty());
  EXPECT_EQ(host.logs.back(), "Main: Not deleting pbuffer for FB1, it's playing or preloading");
  const size_t lines = host.logs.size();
  doc->SetActiveChannel(3, 1);  // channel 2 is idle: its contexts go, nothing is logged
  EXPECT_EQ(host.logs.size(), lines);
}

TEST_F(TimelineDocChannelTest, SwapAsksAmongSeveralCandidatesOnly) {
  std::vector<std::vector<int32_t>> asked;
  // Notes the candidates and answers -1, which cancels the swap.
  auto cancel = [&](const std::vector<int32_t>& candidates) {
    asked.push_back(candidates);
    return -1;
  };
  EXPECT_FALSE(doc->OnSwapOutputs(cancel));
  ASSERT_EQ(asked.size(), 1u);
  // The current channel, 1, is not among its own partners.
  EXPECT_EQ(asked[0], (std::vector<int32_t>{2, 3}));

  // With one partner on the board the swap runs at once.
  ASSERT_TRUE(doc->GetChannelManager()->RemoveChannel(&Channel(3)));
  doc->OnSwapOutputs(cancel);
  EXPECT_EQ(asked.size(), 1u);
  // Both calls were echoed, the cancelled one included.
  EXPECT_EQ(channelCanvas.echoed, (std::vector<uint32_t>{1659, 1659}));
}

TEST_F(TimelineDocChannelTest, CopyToTheNextChannelAndBack) {
  Add("Copied");
  ASSERT_TRUE(doc->OnCopyToNextChannel());
  // The copy goes into channel 2, yet the user is left on the channel he started from.
  EXPECT_EQ(doc->GetCurrentChannelNumber(), 1);
  CSceneGraph* second = Channel(2).GetSceneGraph();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->FindNodeByName("Copied"), nullptr);
  EXPECT_NE(Scene().FindNodeByName("Copied"), nullptr);
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

TEST_F(TimelineDocEditTest, KeyFrameAllObjectsMakesOneUndoEventForEveryNode) {
  // None of them is selected, so the command has to reach nodes outside the selection.
  CNode* nodes[] = {Add("A"), Add("B"), Add("C")};
  doc->SetCurrentFrameValue(12);
  CTimelineDocCommands commands([this] { return doc.get(); });
  ASSERT_TRUE(commands.OnCmdMsg(doccmd::kKeyFrameAll, CN_COMMAND, nullptr));
  // Three nodes share one event, which is why the single undo below must remove the key from each
  // of them.
  ASSERT_EQ(doc->GetUndoList()->UndoableCount(), 1u);
  for (CNode* node : nodes) EXPECT_TRUE(node->GetKeyAt(XPosition, 12, nullptr, nullptr)) << node->GetName();
  ASSERT_TRUE(doc->GetUndoList()->Undo());
  for (CNode* node : nodes) EXPECT_FALSE(node->GetKeyAt(XPosition, 12, nullptr, nullptr)) << node->GetName();
}

TEST_F(TimelineDocEditTest, ReverseKeyFramesIsItsOwnUndo) {
  CNode* node = Add("Moving");
  // Keys set directly on the node leave no undo event, so the one counted below comes from the
  // reversal.
  ASSERT_TRUE(node->SetKey(XPosition, 0, 1.0, -1, true));
  ASSERT_TRUE(node->SetKey(XPosition, 10, 5.0, -1, true));
  doc->SelectNodes({node}, nullptr);
  double before = 0, after = 0;
  ASSERT_TRUE(node->GetParamValue(XPosition, &before, 0, 0));
  doc->ReverseSelectedKeyFrames();
  ASSERT_TRUE(node->GetParamValue(XPosition, &after, 0, 0));
  EXPECT_NE(before, after);
  ASSERT_EQ(doc->GetUndoList()->UndoableCount(), 1u);
  ASSERT_TRUE(doc->GetUndoList()->Undo());
  ASSERT_TRUE(node->GetParamValue(XPosition, &after, 0, 0));
  // An exact comparison is right here, as the undo has to bring back the same keys and not merely
  // close values.
  EXPECT_EQ(before, after);
}

TEST_F(TimelineDocEditTest, ResettingTheUndoListForASceneKeepsWhatTheMaskSpares) {
  CNode* a = Add("A");
  doc->SelectNodes({a}, nullptr);
  doc->DeleteSelectedNodes(false);
  ASSERT_EQ(doc->GetUndoList()->UndoableCount(), 1u);
  // The mask names the kinds of event to drop. 0x10 does not cover the deletion, while 0x1C has
  // two more bits, 0x08 and 0x04, and takes it out.
  doc->ResetUndoForScene(0x10, doc->GetSceneGraph());  // only background events go
  EXPECT_EQ(doc->GetUndoList()->UndoableCount(), 1u);
  doc->ResetUndoForScene(0x1C, doc->GetSceneGraph());
  EXPECT_EQ(doc->GetUndoList()->UndoableCount(), 0u);
  // Clearing a list that is already empty must be harmless.
  doc->ClearUndo(true);
  EXPECT_EQ(doc->GetUndoList()->UndoableCount(), 0u);
}

}  // namespace
}  // namespace kesto
