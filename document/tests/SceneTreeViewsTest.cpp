// The scene tree (the scenes of the current channel) and the scene graph (the nodes of the scene):
// items, bold rules, picks, stepping, deletion, selection, visibility, drag and drop and printing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/AllScenesView.h"
#include "document/SceneView.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/tests/UndoEventFixture.h"
#include "elements/3DTemplate.h"
#include "playout/FrameBuffer.h"
#include "playout/SceneManager.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

// Reports that recording is on at all times, so every macro line the views produce is kept.
class Recorder : public IMacroRecorder {
public:
  bool IsMacroRecording() const override { return true; }
  void RecordMacroLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Logs what the scene tree asks of the application when a side or a scene is picked.
class TreeHost : public IAllScenesHost {
public:
  void HideSceneWindows(bool hide) override { hides.push_back(hide); }
  void ActivateCanvas() override { ++canvasActivations; }
  std::vector<bool> hides;
  int canvasActivations = 0;
};

// Sets up a document with a canvas view and grouping. The host, canvas and grouping objects are
// declared before the document, and TearDown drops the document first, so its pointers to them
// stay valid for its whole life.
class SceneTreesTest : public ::testing::Test {
protected:
  void SetUp() override {
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    doc = std::make_unique<CTimelineDoc>(&host);
    doc->AddView(&canvas);
    doc->SetGrouping(&grouping);
  }
  void TearDown() override { doc.reset(); }

  // Puts one more scene on the canvas or the output side of the current channel and leaves the
  // present scene active. The record returned belongs to the document's side, so tests only look
  // at it.
  CSceneElements* AddScene(const std::string& name, bool output) {
    CFrameBuffer* channel = doc->GetCurrentChannel();
    CSceneElements* active = doc->GetActiveScene();
    // Untouched scenes give way to a new record: these are all edited.
    doc->SetModifiedFlag(true);
    active->SetModified(true);
    auto* graph = new CSceneGraph(false, doc.get());
    graph->SetName(name);
    // The new scene borrows both rasters from the active one, so the two match in format.
    auto* record = new CSceneElements(graph, active->GetRaster(1), active->GetRaster(2));
    record->SetName(name);
    graph->SetRecord(record);
    // Graph and record are both tied to the channel before the scene manager takes the record.
    graph->SetChannel(channel->GetNodeChannel());
    record->SetFrameBuffer(channel->GetNodeChannel());
    record->SetModified(true);
    CSceneManager* side = output ? channel->GetOutputSceneManager() : channel->GetCanvasSceneManager();
    // A negative index would mean that the scene was not taken.
    EXPECT_GE(side->AddScene(record, kAddIdle | kAddKeepCurrent, true), 0);
    return record;
  }
  // Adds a node to the shown scene, with a plain primitive if no element is given. It joins the
  // graph first and its parent after that, and is switched on so that its check box starts at 2.
  CNode* Add(const std::string& name, CNode* parent = nullptr, CPrimitive* element = nullptr) {
    CSceneGraph* graph = doc->GetSceneGraph();
    auto* node = new CNode(element ? element : new CPrimitive(), graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    if (parent) parent->AddChild(node);
    node->GetPrimitive()->SetActive(true, false);
    return node;
  }
  // Lists the direct children only, in display order.
  static std::vector<std::string> Texts(const SceneTreeItem& root) {
    std::vector<std::string> out;
    for (auto& child : root.children) out.push_back(child->text);
    return out;
  }

  undotest::UndoHost host;
  undotest::UndoCanvas canvas;
  undotest::SceneGrouping grouping;
  std::unique_ptr<CTimelineDoc> doc;
  TreeHost treeHost;
};

// ---- scene tree ----

TEST_F(SceneTreesTest, ThreeCanvasScenesUnderABoldCanvasRootWithTheActiveOneBold) {
  AddScene("Second", false);
  AddScene("Third", false);
  CAllScenesView tree(doc.get(), &treeHost);
  tree.RebuildTree();
  ASSERT_NE(tree.CanvasRoot(), nullptr);
  // Both roots are there in this order even when the output side has no scenes.
  EXPECT_EQ(Texts(tree.Root()), (std::vector<std::string>{"Canvas", "Output"}));
  EXPECT_TRUE(tree.CanvasRoot()->bold);
  EXPECT_FALSE(tree.OutputRoot()->bold);
  ASSERT_EQ(tree.CanvasRoot()->children.size(), 3u);
  EXPECT_TRUE(tree.OutputRoot()->children.empty());
  CSceneElements* active = doc->GetCurrentChannel()->GetCanvasSceneManager()->GetActiveScene();
  // Checks both ways: the active scene is bold and every other one is not.
  for (auto& item : tree.CanvasRoot()->children) EXPECT_EQ(item->bold, item->data == active) << item->text;
  // A rebuild selects the active scene without any pick.
  EXPECT_EQ(tree.GetSelectedScene(), active);
  // The lookups: by record, by serial, by text; none for a negative serial.
  EXPECT_EQ(tree.FindItemForScene(active)->data, active);
  EXPECT_EQ(tree.FindItemBySerial(active->GetSerial())->data, active);
  EXPECT_EQ(tree.FindItemBySerial(-1), nullptr);
  EXPECT_EQ(tree.FindRootOrSceneItem("Output"), tree.OutputRoot());
  bool output = true;
  // The flag starts as true, so reading false afterwards proves that the call wrote it.
  EXPECT_EQ(tree.GetItemSide(tree.CanvasRoot()->children[1].get(), &output), 1);
  EXPECT_FALSE(output);
}

TEST_F(SceneTreesTest, PickingASideSetsTheOutputSwappedFlag) {
  CSceneElements* out = AddScene("OnAir", true);
  CAllScenesView tree(doc.get(), &treeHost);
  tree.RebuildTree();
  CFrameBuffer* channel = doc->GetCurrentChannel();
  SceneTreeItem* item = tree.FindItemForScene(out);
  ASSERT_NE(item, nullptr);
  tree.OnSelect(tree.OutputRoot());
  EXPECT_TRUE(channel->IsOutputSwapped());
  tree.OnSelect(tree.CanvasRoot());
  EXPECT_FALSE(channel->IsOutputSwapped());
  // Picks a canvas scene after both roots. Over the three picks the host sees two hide calls, true
  // for the output and false for the canvas, and a single canvas activation.
  tree.OnSelect(tree.CanvasRoot()->children.front().get());
  EXPECT_EQ(treeHost.hides, (std::vector<bool>{true, false}));
  EXPECT_EQ(treeHost.canvasActivations, 1);
}

TEST_F(SceneTreesTest, PickingTheActiveCanvasSceneAgainLeavesItNotBold) {
  CAllScenesView tree(doc.get(), &treeHost);
  tree.RebuildTree();
  SceneTreeItem* item = tree.CanvasRoot()->children.front().get();
  ASSERT_TRUE(item->bold);
  tree.OnSelect(item);
  // Reads the item from the tree again and not through the earlier pointer, so the check holds
  // even if the pick rebuilt the items.
  EXPECT_FALSE(tree.CanvasRoot()->children.front()->bold);
}

TEST_F(SceneTreesTest, UpAndDownWrapWithinTheirRoot) {
  AddScene("Second", false);
  AddScene("Third", false);
  CAllScenesView tree(doc.get(), &treeHost);
  tree.RebuildTree();
  SceneTreeItem* first = tree.CanvasRoot()->children.front().get();
  SceneTreeItem* last = tree.CanvasRoot()->children.back().get();
  // Starts on the first item, so Up has to wrap to the last one and Down has to wrap back again.
  tree.SelectScene(static_cast<CSceneElements*>(first->data));
  tree.OnKeyDown(CAllScenesView::KeyUp);
  EXPECT_EQ(tree.GetSelectedItem(), last);
  tree.OnKeyDown(CAllScenesView::KeyDown);
  EXPECT_EQ(tree.GetSelectedItem(), first);
  // Stepping also changes the active scene of the canvas side, not just the selection in the tree.
  EXPECT_EQ(doc->GetCurrentChannel()->GetCanvasSceneManager()->GetActiveScene(), first->data);
}

TEST_F(SceneTreesTest, DeleteKeepsTheOnlyCanvasSceneAndAsksTheOutputToTakeItsSceneOff) {
  CAllScenesView tree(doc.get(), &treeHost);
  tree.RebuildTree();
  CSceneElements* only = tree.GetSelectedScene();
  // The canvas side must keep at least one scene, so Delete does nothing here.
  tree.OnKeyDown(CAllScenesView::KeyDelete);
  EXPECT_EQ(tree.CanvasRoot()->children.size(), 1u);
  EXPECT_EQ(tree.GetSelectedScene(), only);

  CSceneElements* out = AddScene("OnAir", true);
  tree.RebuildTree();
  tree.SelectScene(out);
  tree.OnKeyDown(CAllScenesView::KeyDelete);
  // The item stays until the next rebuild; the request is the removal (0).
  EXPECT_NE(tree.FindItemForScene(out), nullptr);
  // Deleting an output scene only asks for it: the playing bit is gone from the requested state
  // while the scene itself stays in place.
  EXPECT_EQ(out->GetRequested() & StatePlaying, 0u);
  EXPECT_TRUE(doc->GetCurrentChannel()->GetOutputSceneManager()->GetNoPromptStart());
  // Ends the play thread before TearDown destroys the document it works with.
  doc->GetCurrentChannel()->GetOutputSceneManager()->StopPlayThread();
}

TEST_F(SceneTreesTest, DeletingACanvasSceneRemovesItsItemAndSelectsTheNext) {
  CSceneElements* second = AddScene("Second", false);
  CAllScenesView tree(doc.get(), &treeHost);
  tree.RebuildTree();
  tree.SelectScene(second);
  // The neighbour is looked up before the deletion, since the item it is found from is removed.
  // The next scene is preferred, and the one before it serves when the last is deleted.
  SceneTreeItem* other = tree.FindItemForScene(second)->NextSibling();
  if (!other) other = tree.FindItemForScene(second)->PrevSibling();
  tree.OnKeyDown(CAllScenesView::KeyDelete);
  EXPECT_EQ(tree.CanvasRoot()->children.size(), 1u);
  EXPECT_EQ(tree.GetSelectedItem(), other);
  // The scene has left the manager as well, not only the tree.
  EXPECT_EQ(doc->GetCurrentChannel()->GetCanvasSceneManager()->GetSceneCount(), 1);
}

TEST_F(SceneTreesTest, DeletingTheShownSceneShowsTheNextAndTheGraphLetsGoFirst) {
  // Gives the shown scene a node, so the graph view has an item that must be gone after the
  // deletion.
  Add("On the shown scene");
  AddScene("Second", false);
  CAllScenesView tree(doc.get(), &treeHost);
  CSceneView graph(doc.get());
  // Both views have to be registered here, because they learn of the deletion through the
  // document's hints.
  doc->AddView(&tree);
  doc->AddView(&graph);
  tree.RebuildTree();
  graph.RebuildTree();
  // Used only for comparison once the scene is deleted; it must not be dereferenced after that.
  CSceneElements* shown = doc->GetActiveScene();
  ASSERT_FALSE(graph.Root().children.empty());
  tree.SelectScene(shown);
  tree.OnKeyDown(CAllScenesView::KeyDelete);
  EXPECT_NE(doc->GetActiveScene(), nullptr);
  EXPECT_NE(doc->GetActiveScene(), shown);
  EXPECT_EQ(tree.FindItemForScene(shown), nullptr);
  // The graph shows the scene now shown (none of the deleted scene's nodes).
  EXPECT_TRUE(graph.Root().children.empty());
  // The views are locals and the document lives on until TearDown, so they are taken out before
  // they go out of scope.
  doc->RemoveView(&graph);
  doc->RemoveView(&tree);
}

TEST_F(SceneTreesTest, HintsRebuildAndEmptyTheTree) {
  CAllScenesView tree(doc.get(), &treeHost);
  doc->AddView(&tree);
  tree.RebuildTree();
  // The start of a batch empties the scenes but keeps the roots, so the tree holds no item of a
  // scene that the batch may remove. The next change hint fills it again.
  doc->NotifyViews(nullptr, kHintBatchBegin, nullptr);
  EXPECT_TRUE(tree.CanvasRoot()->children.empty());
  doc->NotifyViews(nullptr, kHintSceneTreeChanged, nullptr);
  EXPECT_EQ(tree.CanvasRoot()->children.size(), 1u);
  doc->RemoveView(&tree);
}

// ---- scene graph ----

TEST(SceneGraphImages, ImageIsThePlayoutBitsLessOne) {
  // Bits 3 + 4 = 7 give image 6 and 2 + 4 + 8 = 14 give 13. With no bit set there is nothing to
  // take one from, and the image is 16 instead of -1.
  struct Case { int32_t bits, image; };
  for (Case c : {Case{0, 16}, Case{3 + 4, 6}, Case{1, 0}, Case{8, 7}, Case{2 + 4 + 8, 13}})
    EXPECT_EQ(CSceneView::ImageForBits(c.bits), c.image) << c.bits;
}

// A node's image comes from its play-out lock, its play-out "Visible" flag and its position lock.
TEST_F(SceneTreesTest, GraphImagesFollowTheLockAndVisibleFlag) {
  CNode* red = Add("Red");
  red->SetEditLevel(3);
  red->SetPlayoutVisible(true);
  CNode* plain = Add("Plain");
  plain->SetEditLevel(0);
  plain->SetPlayoutVisible(false);
  CNode* yellow = Add("Yellow");
  yellow->SetEditLevel(1);
  yellow->SetPlayoutVisible(false);
  CSceneView view(doc.get());
  view.RebuildTree();
  EXPECT_EQ(view.FindNodeItem(red)->image, 6) << "Red Lock and Visible: bits 7";
  EXPECT_EQ(view.FindNodeItem(plain)->image, CSceneView::kNoImage);
  EXPECT_EQ(view.FindNodeItem(yellow)->image, 0);
  // The lock gives 1 and the flag adds 4, so the bits are 5 and the image is 4. Updating the
  // states is enough for this; the tree is not rebuilt.
  yellow->SetPlayoutVisible(true);
  view.UpdateItemStates(true);
  EXPECT_EQ(view.FindNodeItem(yellow)->image, 4);
}

// In playout mode nodes without the play-out "Visible" flag are left out, with their children; a 3D
// template lists its characters only while they animate one by one.
TEST_F(SceneTreesTest, GraphLeavesOutHiddenPlayoutNodesAndTemplateLetters) {
  class PlayoutHost : public ISceneViewHost {
  public:
    bool playout = false;
    bool IsPlayoutMode() const override { return playout; }
  } host;
  // Its flag is never set here, yet it stays listed in playout mode, so new nodes start out
  // visible for play-out.
  CNode* shown = Add("Shown");
  CNode* hidden = Add("Hidden");
  hidden->SetPlayoutVisible(false);
  // Its own flag is left alone too; it drops out of the list only because its parent does.
  CNode* under = Add("Under", hidden);
  auto* templ = new C3DTemplate();
  CNode* headline = Add("Headline", nullptr, templ);
  CNode* letter = Add("H", headline);
  CSceneView view(doc.get(), &host);
  view.RebuildTree();
  EXPECT_NE(view.FindNodeItem(hidden), nullptr) << "outside playout mode every node is listed";
  EXPECT_EQ(view.FindNodeItem(letter), nullptr) << "a template's own letters are not listed";
  host.playout = true;
  view.RebuildTree();
  EXPECT_NE(view.FindNodeItem(shown), nullptr);
  EXPECT_EQ(view.FindNodeItem(hidden), nullptr);
  EXPECT_EQ(view.FindNodeItem(under), nullptr);
  templ->SetAnimateMode(true);
  // Back outside playout mode, so the letter's appearance depends on the animate mode alone.
  host.playout = false;
  view.RebuildTree();
  EXPECT_NE(view.FindNodeItem(letter), nullptr) << "animated letters are listed";
}

TEST_F(SceneTreesTest, GraphFollowsTheGroupsWithChildrenHighestIdFirst) {
  CNode* group = Add("Group");
  CNode* a = Add("A", group);
  CNode* b = Add("B", group);
  Add("Loose");
  CSceneView view(doc.get());
  view.RebuildTree();
  SceneTreeItem* groupItem = view.FindNodeItem(group);
  ASSERT_NE(groupItem, nullptr);
  EXPECT_EQ(groupItem->parent, &view.Root());
  ASSERT_EQ(groupItem->children.size(), 2u);
  // Compares the ids and assumes no order in which they are given out.
  EXPECT_EQ(groupItem->children[0]->data, b->GetId() > a->GetId() ? b : a);
  EXPECT_EQ(view.FindNodeItem(a)->check, 2);
  // Items hold a reference on their node.
  const int32_t refs = a->AddRef();
  CNode::Release(a);
  view.DeleteAllItems();
  EXPECT_EQ(a->AddRef(), refs - 1);
  CNode::Release(a);
}

TEST_F(SceneTreesTest, ShiftSelectsTheRangeInDisplayOrderAndCtrlAdds) {
  CNode* group = Add("Group");
  CNode* child = Add("Child", group);
  CNode* x = Add("X");
  CNode* y = Add("Y");
  CSceneView view(doc.get());
  view.RebuildTree();
  // Display order: highest id first at the top level, children after their group.
  std::vector<CNode*> order;
  // Collects the nodes as the tree shows them, so the range below is checked against the display
  // and not against the order of creation.
  view.Root().Walk([&](SceneTreeItem& item) { order.push_back(static_cast<CNode*>(item.data)); });
  ASSERT_EQ(order.size(), 4u);
  view.OnItemClicked(view.FindNodeItem(order[0]), false, false);
  // The range runs from the item clicked before, the first, to this one, and takes in a child
  // together with its group.
  view.OnItemClicked(view.FindNodeItem(order[3]), true, false);
  EXPECT_EQ(view.GetSelectedNodes(), order);
  CSceneGraph* graph = doc->GetSceneGraph();
  for (CNode* n : {group, child, x, y}) EXPECT_TRUE(graph->IsSelected(n));
  view.OnItemClicked(view.FindNodeItem(x), false, false);
  view.OnItemClicked(view.FindNodeItem(y), false, true);
  EXPECT_TRUE(graph->IsSelected(x));
  EXPECT_TRUE(graph->IsSelected(y));
  // The group was part of the range, so this shows that the plain click on X dropped the old
  // selection.
  EXPECT_FALSE(graph->IsSelected(group));
}

TEST_F(SceneTreesTest, CtrlClickOnTheCaretOnlyAnnouncesASelectedNode) {
  CNode* x = Add("X");
  CNode* y = Add("Y");
  CSceneView view(doc.get());
  view.RebuildTree();
  view.OnItemClicked(view.FindNodeItem(x), false, false);
  // Added after the first click, so the hint found below can only come from the Ctrl click.
  undotest::HintView hints;
  doc->AddView(&hints);
  view.OnCtrlClickCaret(view.FindNodeItem(x));
  EXPECT_TRUE(hints.Saw(kHintSelectNode, x));
  EXPECT_FALSE(doc->GetSceneGraph()->IsSelected(y));
  // Makes sure that Y starts unselected; in that state the Ctrl click selects it instead of only
  // announcing it.
  doc->GetSceneGraph()->Deselect(y);
  view.OnCtrlClickCaret(view.FindNodeItem(y));
  EXPECT_TRUE(doc->GetSceneGraph()->IsSelected(y));
  doc->RemoveView(&hints);
}

TEST_F(SceneTreesTest, VisibilityFollowsTheSelectionAndTheGroupBoxAndIsUndoable) {
  CNode* group = Add("Group");
  CNode* a = Add("A", group);
  CNode* b = Add("B", group);
  CSceneView view(doc.get());
  view.RebuildTree();
  view.OnItemClicked(view.FindNodeItem(a), false, false);
  view.OnItemClicked(view.FindNodeItem(b), false, true);
  // One click on A's box switches off B as well, since both are selected.
  view.ToggleVisibility(view.FindNodeItem(a), false);
  EXPECT_FALSE(a->GetPrimitive()->IsActive());
  EXPECT_FALSE(b->GetPrimitive()->IsActive());
  // The group's box follows its children: 1 with both of them off, and 2 after the click on B's
  // box switches them on.
  EXPECT_EQ(view.FindNodeItem(group)->check, 1);
  view.ToggleVisibility(view.FindNodeItem(b), true);
  EXPECT_EQ(view.FindNodeItem(group)->check, 2);
  EXPECT_GE(doc->GetUndoList()->GetCount(), 1);
}

TEST_F(SceneTreesTest, CameraBoxAndSpaceChangeNothing) {
  auto* camera = new CPrimitive();
  // The kind must be set before the node is built and listed, as it is what shields the camera
  // from the box and the space key.
  camera->kind = KindCamera;
  CNode* node = Add("Camera", nullptr, camera);
  CSceneView view(doc.get());
  view.RebuildTree();
  view.ToggleVisibility(view.FindNodeItem(node), false);
  EXPECT_TRUE(camera->IsActive());
  view.OnSpace(view.FindNodeItem(node));
  EXPECT_TRUE(camera->IsActive());
  EXPECT_EQ(view.FindNodeItem(node)->check, 2);
}

TEST_F(SceneTreesTest, DropOntoAnotherGroupUngroupsAndRegroupsInTwoUndoSteps) {
  CNode* left = Add("Left");
  CNode* only = Add("Only", left);
  CNode* right = Add("Right");
  CNode* target = Add("Target", right);
  CSceneView view(doc.get());
  view.RebuildTree();
  const int32_t before = doc->GetUndoList()->GetCount();
  // The target is a node inside the other group, so the dragged node joins the target's parent and
  // does not become its child.
  EXPECT_TRUE(view.Drop(view.FindNodeItem(only), view.FindNodeItem(target)));
  EXPECT_EQ(only->GetParent(), right);
  EXPECT_EQ(doc->GetUndoList()->GetCount(), before + 2);
  EXPECT_EQ(view.FindNodeItem(only)->parent, view.FindNodeItem(right));
  // One undo takes back the second step, the joining of the new group.
  doc->GetUndoList()->Undo();
  EXPECT_NE(only->GetParent(), right);
}

TEST_F(SceneTreesTest, DropsOntoItselfADescendantOrOfACameraAreIgnored) {
  CNode* group = Add("Group");
  CNode* child = Add("Child", group);
  auto* camera = new CPrimitive();
  camera->kind = KindCamera;
  CNode* cam = Add("Camera", nullptr, camera);
  CSceneView view(doc.get());
  view.RebuildTree();
  EXPECT_FALSE(view.Drop(view.FindNodeItem(group), view.FindNodeItem(group)));
  // A group dropped into its own child would become its own ancestor.
  EXPECT_FALSE(view.Drop(view.FindNodeItem(group), view.FindNodeItem(child)));
  EXPECT_FALSE(view.Drop(view.FindNodeItem(cam), view.FindNodeItem(group)));
}

TEST_F(SceneTreesTest, TopLevelDropSwapsPrioritiesAndRecordsQuotedNames) {
  Recorder recorder;
  // The recorder is set globally and this one is a local, so it has to be unset before the test
  // ends.
  SetMacroRecorder(&recorder);
  // The quotes come out doubled in the macro line and the line break is dropped, which keeps the
  // name one argument on one line.
  CNode* x = Add("Say \"hi\"\r\n");
  CNode* y = Add("Y");
  CSceneView view(doc.get());
  view.RebuildTree();
  const int32_t idX = x->GetId();
  EXPECT_TRUE(view.Drop(view.FindNodeItem(x), view.FindNodeItem(y)));
  // The id doubles as the priority, so a drop between top-level nodes shows as a changed id.
  EXPECT_NE(x->GetId(), idX);
  ASSERT_FALSE(recorder.lines.empty());
  EXPECT_EQ(recorder.lines.back(), "ActiveCanvas.Scene.SwapPriority \"Say \"\"hi\"\"\",\"Y\"\r\n");
  // Shift and Ctrl together are recorded as one combined modifier after the name.
  view.OnItemClicked(view.FindNodeItem(y), true, true);
  EXPECT_EQ(recorder.lines.back(), "ActiveCanvas.Scene.Select \"Y\", scCtrlShift\r\n");
  SetMacroRecorder(nullptr);
}

TEST_F(SceneTreesTest, RenameAndPrintedPages) {
  CNode* x = Add("X");
  Add("Y");
  CSceneView view(doc.get());
  view.RebuildTree();
  EXPECT_TRUE(view.Rename(view.FindNodeItem(x), "Renamed"));
  EXPECT_EQ(x->GetName(), "Renamed");
  // An empty name is refused.
  EXPECT_FALSE(view.Rename(view.FindNodeItem(x), ""));
  // At one line per page the two nodes take two pages.
  const auto pages = view.PrintPages(1);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(view.PrintHeader(), doc->GetTitle() + " Scene Graph");
}

}  // namespace
}  // namespace kesto
