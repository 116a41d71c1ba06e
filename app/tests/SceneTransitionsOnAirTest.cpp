// Transitions of a scene on air in the running program: a node at the end of its "Effect In" goes on
// into the transition the Transition page names as its next one, and the output's frames show it.

#include <gtest/gtest.h>

#include "app/tests/OnAirProgram.h"
#include "document/TimelineDocCommands.h"
#include "platform/MainFrameMessages.h"
#include "scene/NodeAnimation.h"
#include "scene/TransformEvent.h"

namespace kesto {
namespace {

class SceneTransitionsOnAirTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-transitions-on-air"); }

  static bool Inked(const OutputFrame& frame) { return testing::WhiteInk(frame) > 100; }
  static bool Clear(const OutputFrame& frame) { return frame.width > 0 && testing::WhiteInk(frame) == 0; }
};

// The title's "Effect In" keeps it hidden for ten frames; with "Hold Last Frame" off it then goes on
// into "Default", where the title shows. A next transition of "None" leaves it hidden at the end.
TEST_F(SceneTransitionsOnAirTest, ANodeGoesOnFromItsEffectInIntoItsNextTransition) {
  struct Case {
    const char* next;  // the Transition page's next transition of "Effect In"
    bool shows;
  };
  for (const Case& c : {Case{"Default", true}, Case{"None", false}}) {
    SCOPED_TRACE(c.next);
    Channel()->PrepareNewScene(20);
    FocusCanvas();
    ASSERT_NE(AddWhiteText(CWindow2D::kText, u"EFFECT", 500, 120, "Title"), nullptr);
    CSceneGraph* graph = Channel()->GetSceneGraph();
    CNode* node = graph->FindNodeByName("Title");
    ASSERT_NE(node, nullptr);
    // The operator adds "Effect In" to the selected title: it starts fully transparent.
    graph->Select(node);
    ASSERT_NE(graph->AddTransition("Effect In", true), nullptr);
    ASSERT_TRUE(node->SelectTransition("Effect In"));
    node->SetOutFrame(node->GetInFrame() + 9, false, true);
    node->SetHoldLastFrame(false);
    node->SetNextTransition(c.next);
    ASSERT_TRUE(graph->ActivateTransition("Effect In", true));

    const int64_t taken = Output().FrameCount();
    ASSERT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
    ASSERT_TRUE(Clear(WaitForFrame(taken, Clear))) << "the title shows before its effect has run";
    // Play On Output from the canvas's keys.
    FocusCanvas();
    const int64_t held = Output().FrameCount();
    PressKey(Window()->CanvasWindow(), Qt::Key_PageUp, Qt::ControlModifier | Qt::AltModifier);
    if (c.shows) {
      const OutputFrame frame = WaitForFrame(held, Inked);
      EXPECT_TRUE(Inked(frame)) << "the title stayed at the end of its Effect In (frame " << frame.number << ")";
    } else {
      // Well past the ten frames of the effect: still nothing.
      WaitForFrame(held, [&](const OutputFrame& f) { return Output().FrameCount() > held + 40 || Inked(f); });
      EXPECT_TRUE(Clear(Output().LatestFrame())) << "the title went on without a next transition";
    }
    QAction* erase = MenuCommand(doccmd::kEraseAllOutputs);
    ASSERT_NE(erase, nullptr);
    erase->trigger();
  }
}

}  // namespace
}  // namespace kesto
