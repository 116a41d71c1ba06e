// Clip nodes on the canvas of the running program: a selected clip goes to the open clip control panel,
// a clip whose out point is set plays as long as its node lasts when the node's timing changes, and a
// message read with a clip no device can load says so.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/WarningBox.h"
#include "app/tests/RunningProgram.h"
#include "document/TimelineDoc.h"
#include "media/ClipFileView.h"
#include "media/clip/ClipPrimitive.h"
#include "platform/MainFrameMessages.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

class ClipNodesProgramTest : public RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-clip-nodes"); }

  // A clip of frames 10 to 40 of "intro.avi" on a device this machine does not have, on a node of
  // frames 0 to 30.
  CNode* AddClip() {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    if (graph == nullptr) return nullptr;
    CClipData record;
    record.FileName = "intro.avi";
    record.HardwareName = "No Such Player";
    record.InPoint = 10;
    record.OutPoint = 40;
    record.SetVideo(true);
    auto* node = new CNode(new CClipPrimitive(record), graph, true);
    node->SetName("Intro");
    graph->AddNode(node, nullptr, -1, false);
    node->SetOutFrame(30, false, true);
    return node;
  }
  static CClipData& Record(CNode* node) { return *static_cast<CClipPrimitive*>(node->GetPrimitive())->GetClipRecord(); }
};

// The panel takes the clip of the selected node and again after its node's timing changed; on this
// machine no clip device is connected, so each time it says that the clip's device is not there.
TEST_F(ClipNodesProgramTest, TheClipPanelFollowsTheSelectedClipAndItsNodesLength) {
  CClipFileDoc document;
  CClipFileView panel(&document);
  panel.OnInitialUpdate();
  CNode* node = AddClip();
  ASSERT_NE(node, nullptr);
  Record(node).DeviceLabel = "Port 3";
  auto panelAsked = [this] {
    int count = 0;
    for (const auto& q : m_prompt.Asked()) count += q.text == "Cannot restore Clip Data : Invalid device : Port 3\n";
    return count;
  };
  Document().SelectNode(node, true, false, false, nullptr);
  Document().NotifyViews(nullptr, kHintSelectNode, node);
  EXPECT_EQ(panelAsked(), 1) << "the panel is handed the selected clip";

  node->SetOutFrame(50, false, true);
  Document().NotifyViews(nullptr, kHintTiming, node);
  EXPECT_EQ(Record(node).OutPoint, 10 + 50 - node->GetInFrame()) << "the clip lasts as long as its node";
  EXPECT_EQ(panelAsked(), 2) << "the panel is handed the clip again";

  // A clip that plays to its end keeps no out point.
  Record(node).OutPoint = -1;
  node->SetOutFrame(60, false, true);
  Document().NotifyViews(nullptr, kHintTiming, node);
  EXPECT_EQ(Record(node).OutPoint, -1);
}

TEST_F(ClipNodesProgramTest, AMessageWithAClipNoDeviceCanLoadSaysSoWhenRead) {
  constexpr int32_t kNumber = 412;
  ASSERT_NE(AddClip(), nullptr);
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(kNumber)));
  Channel()->PrepareNewScene(20);
  // The warning box of the main frame, as the operator would see it.
  std::vector<std::string> warnings;
  m_frame->runWarningBox = [&warnings](CWarningAllDialog& box) {
    warnings.push_back(box.Message());
    return 1;
  };
  EXPECT_EQ(SendToFrame(msg::kReadMessage, WPARAM(kNumber), 0), 1);
  ASSERT_NE(Channel()->GetSceneGraph()->FindNodeByName("Intro"), nullptr);
  ASSERT_EQ(warnings.size(), 1u) << "the failed clip is reported once";
  EXPECT_EQ(warnings[0], "Error: Clip was not found or not valid.\n\nObject: Intro\nClip: intro.avi");
}

}  // namespace
}  // namespace kesto::testing
