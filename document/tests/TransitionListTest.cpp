// The transition chooser: hover, click, close without a click, the placement, and the file dialog's
// check box state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/TimelineDoc.h"
#include "document/TransitionList.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// Each test starts with a fresh document whose scene holds one node, Title. The tests keep only
// the raw node pointer, which is usable while doc lives.
class TransitionListTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Registered before the document is built, so the constructor already runs on the known UI
    // thread.
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    doc = std::make_unique<CTimelineDoc>();
    CSceneGraph* graph = doc->GetSceneGraph();
    node = new CNode(new CPrimitive(), graph, true);
    node->SetName("Title");
    graph->AddNode(node, nullptr, -1, false);
  }
  std::string Active() const {
    std::string name;
    node->GetTransitionName(name);
    return name;
  }
  std::unique_ptr<CTimelineDoc> doc;
  CNode* node = nullptr;
};

TEST_F(TransitionListTest, HoverSelectsAndPreviewsOnlyOverAnItem) {
  ASSERT_TRUE(node->AddTransition("Zoom", true, nullptr, 0));
  CDlgTransitionList dialog;
  dialog.SetNode(node);
  std::vector<CNode*> previews;
  dialog.List().SetPreview([&](CNode* n) { previews.push_back(n); });
  dialog.OnInitDialog();
  const auto& items = dialog.List().Items();
  ASSERT_FALSE(items.empty());
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
  // find gives end() for a missing name, so zoom would then equal items.size(), an index that the
  // checks below treat as outside the list.
  const int32_t zoom = int32_t(std::find(items.begin(), items.end(), "Zoom") - items.begin());
  dialog.List().OnMouseMove(zoom);
  EXPECT_EQ(dialog.List().GetCurSel(), zoom);
  EXPECT_EQ(Active(), "Zoom");
  EXPECT_EQ(previews, std::vector<CNode*>{node});
  // Below the last item: nothing changes.
  dialog.List().OnMouseMove(-1);
  // size() is the first index past the last item, and -1 the one before the first.
  dialog.List().OnMouseMove(int32_t(items.size()));
  EXPECT_EQ(dialog.List().GetCurSel(), zoom);
  EXPECT_EQ(previews.size(), 1u);
}

TEST_F(TransitionListTest, ClickChoosesAndClosingWithoutOneKeepsDefault) {
  node->AddTransition("Wipe", true, nullptr, 0);
  CDlgTransitionList closed;
  closed.SetNode(node);
  closed.OnInitDialog();
  // The node has a Wipe transition, but nothing was clicked, so the name stays Default and the
  // dialog has not ended.
  EXPECT_EQ(closed.GetChosenName(), "Default");
  EXPECT_FALSE(closed.IsEnded());
  CDlgTransitionList clicked;
  clicked.SetNode(node);
  clicked.OnInitDialog();
  const auto& items = clicked.List().Items();
  const int32_t wipe = int32_t(std::find(items.begin(), items.end(), "Wipe") - items.begin());
  clicked.OnSelChange(wipe);
  // One selection both stores the name and ends the dialog; no separate confirmation follows.
  EXPECT_TRUE(clicked.IsEnded());
  EXPECT_EQ(clicked.GetChosenName(), "Wipe");
}

TEST_F(TransitionListTest, PlacementSitsLeftOfTheParent) {
  CDlgTransitionList dialog;
  dialog.SetNode(node);
  dialog.OnInitDialog();
  const int32_t count = int32_t(dialog.List().Items().size());
  const RECT place = dialog.Placement(RECT{500, 100, 900, 400}, 40, 16);
  // A gap of 3 from the parent's left edge gives 500 - 3 = 497. The 40 passed in is below the
  // minimum of 75, so the box is 75 + 3 = 78 wide and its left edge lies at 419.
  EXPECT_EQ(place.right, 497);
  EXPECT_EQ(place.right - place.left, 75 + 3);  // at least 75 wide
  EXPECT_EQ(place.top, 100);
  EXPECT_EQ(place.bottom - place.top, 16 * count + 3);
}

TEST(GenericFileDialogTest, CheckStateIsWhatTheCallerReads) {
  CGenericFileDialog dialog(false, "kst", "nodes.kst", "Nodes (*.kst)", true, "Export all Transitions");
  EXPECT_TRUE(dialog.GetCheckState());
  EXPECT_EQ(dialog.GetCheckText(), "Export all Transitions");
  dialog.OnCheckClicked(false);
  EXPECT_FALSE(dialog.GetCheckState());
  // An empty check text falls back to Check.
  EXPECT_EQ(CGenericFileDialog(true, "", "", "", false, "").GetCheckText(), "Check");
}

}  // namespace
}  // namespace kesto
