// What a scene keeps and what the channel keeps of it in the running program: a message read back plays
// in the rendering mode it was saved with, and the channel's pending clip never outlives its element
// (the node deleted, the scene read over) and starts when the scene's pause is released.

#include <gtest/gtest.h>

#include "app/PreferencePages.h"
#include "app/tests/OnAirProgram.h"
#include "devices/clip/ClipDevices.h"
#include "document/TimelineDocCommands.h"
#include "media/clip/ClipPrimitive.h"
#include "platform/MainFrameMessages.h"
#include "playout/FrameBuffer.h"
#include "playout/SceneManager.h"
#include "playout/PlayState.h"
#include "scene/DrawingServices.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneElements.h"

namespace kesto {
namespace {

class SceneRecordsProgramTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-scene-records"); }

  CSceneGraph* Graph() { return Channel()->GetSceneGraph(); }

  // An internal clip on the canvas scene, readied by the channel as its pending clip (as a play of the
  // canvas readies it).
  CNode* AddPendingClip() {
    CNode* node = AddClip();
    Channel()->PrepareSceneGraph(Graph());
    return node;
  }
  CNode* AddClip() {
    CClipData record;
    record.FileName = "opener.avi";
    record.HardwareName = GetMatroxDeviceName();
    record.InPoint = 0;
    record.OutPoint = 40;
    record.SetVideo(true);
    auto* node = new CNode(new CClipPrimitive(record), Graph(), true);
    node->SetName("Opener");
    Graph()->AddNode(node, nullptr, -1, false);
    node->SetOutFrame(30, false, true);
    return node;
  }
};

// The mode is saved with the scene's properties and read back with them: the scene draws in it.
TEST_F(SceneRecordsProgramTest, AMessageReadBackKeepsItsRenderingMode) {
  struct Case {
    int32_t mode;
    bool altOrder;  // drawn from the highest id down
  };
  int32_t number = 430;
  for (const Case& c : {Case{1, true}, Case{2, false}, Case{4, true}}) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(Graph()->SetRenderingMode(c.mode));
    ASSERT_TRUE(Document().OnSaveDocument(MessagePath(++number)));
    ASSERT_TRUE(Graph()->SetRenderingMode(0));  // the scene read into goes on in another mode
    EXPECT_EQ(SendToFrame(msg::kReadMessage, WPARAM(number), 0), 1);
    EXPECT_EQ(Graph()->GetRenderingMode(), c.mode);
    EXPECT_EQ(Graph()->IsAltBlendMode(true), c.altOrder);
  }
}

// Deleting the clip's node and reading another message over its scene both leave the
// channel without a pending clip: it would otherwise point at a deleted element.
TEST_F(SceneRecordsProgramTest, TheChannelForgetsThePendingClipOfADeletedNodeAndOfAClearedScene) {
  ASSERT_NE(AddWhiteText(CWindow2D::kText, u"OTHER", 400, 100), nullptr);
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(441)));

  CNode* clip = AddPendingClip();
  ASSERT_EQ(Channel()->GetPendingClip(), clip->GetPrimitive());
  Graph()->RemoveNode(clip, true, false);
  ASSERT_EQ(Graph()->FindNodeByName("Opener"), nullptr) << "the clip's node was not deleted";
  EXPECT_EQ(Channel()->GetPendingClip(), nullptr) << "deleted node";

  ASSERT_NE(AddPendingClip(), nullptr);
  ASSERT_NE(Channel()->GetPendingClip(), nullptr);
  EXPECT_EQ(SendToFrame(msg::kReadMessage, WPARAM(441), 0), 1);
  ASSERT_EQ(Graph()->FindNodeByName("Opener"), nullptr);
  EXPECT_EQ(Channel()->GetPendingClip(), nullptr) << "scene read over";
}

// The operator's continue at the scene's pause (the playout page's continue, automation's release)
// starts the clip the channel readied for it.
TEST_F(SceneRecordsProgramTest, ReleasingTheScenesPauseStartsThePendingClip) {
  CNode* clip = AddPendingClip();
  ASSERT_EQ(Channel()->GetPendingClip(), clip->GetPrimitive());
  bool create = true;
  CNode* events = Graph()->GetEventsNode(&create, std::string());
  ASSERT_NE(events, nullptr);
  ASSERT_NE(events->GetAnimation(), nullptr);
  CSceneElements* record = Graph()->GetRecord();
  ASSERT_NE(record, nullptr);
  record->SetState(PS_PLAY, true);
  ASSERT_TRUE(Graph()->IsPlaying(false, false));
  events->GetAnimation()->SetEndTrigger(1, 0);  // wait for the operator
  ASSERT_TRUE(Graph()->HasEndTrigger());
  ASSERT_TRUE(Graph()->ReleaseEndTriggers());
  // No player is connected here: the clip was handed to it and the channel says that it failed.
  EXPECT_EQ(Channel()->GetPendingClip(), nullptr) << "the pending clip was not started";
  record->SetState(PS_IDLE, true);
  QApplication::processEvents();  // the playout page hears of the pause while the scene is there
}

// Play On Output asks the taken scene's record for a fresh start: the channel draws a still of it and
// readies the scene's clip as the clip its pause releases start.
TEST_F(SceneRecordsProgramTest, PlayOnOutputReadiesTheTakenScenesClipForItsStart) {
  ASSERT_NE(AddWhiteText(CWindow2D::kText, u"CLIP", 400, 100), nullptr);
  CPrimitive* clip = AddClip()->GetPrimitive();
  ASSERT_EQ(Channel()->GetPendingClip(), nullptr);
  ASSERT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
  EXPECT_EQ(Channel()->GetPendingClip(), nullptr) << "the take alone readies nothing";
  FocusCanvas();
  PressKey(Window()->CanvasWindow(), Qt::Key_PageUp, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    return Channel()->GetPendingClip() == clip;
  })) << "the play's reset did not prepare the scene";
  QAction* erase = MenuCommand(doccmd::kEraseAllOutputs);
  ASSERT_NE(erase, nullptr);
  erase->trigger();
  EXPECT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    return Channel()->GetPendingClip() == nullptr;
  }))
      << "the erased scene's clip stayed pending";
}

// "True 3D Ordering" of the animation settings reaches the renderer, which sorts the scenes it draws by
// their depth from the camera while it is on.
TEST_F(SceneRecordsProgramTest, TrueThreeDOrderingOfTheAnimationSettingsReachesTheRenderer) {
  ASSERT_FALSE(SceneDrawSettings::True3DOrdering());
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    AnimPrefsPg page(m_frame);
    page.OnInitDialog();
    ASSERT_TRUE(page.OnTrue3DOrdering(on));  // the warning is answered OK
    page.Save();
    EXPECT_EQ(SceneDrawSettings::True3DOrdering(), on);
  }
}

}  // namespace
}  // namespace kesto
