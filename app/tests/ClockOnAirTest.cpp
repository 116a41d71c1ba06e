// A message with a count-up timer: saved under a number, read back by it into the emptied canvas as a
// clock element again, and put on air, where its text shows in the output channel's frames.

#include <gtest/gtest.h>

#include <cstring>

#include "animation/ClockTimer.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MemoryOutput.h"
#include "canvas/MfcglView.h"
#include "platform/MainFrameMessages.h"
#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// Builds a timer element by hand in the channel's scene, then takes it through save, emptied
// scene, read and transfer to air. After the read its window kind, format and reset text are
// compared with what was set; at the end white pixels are counted in an output frame. The element
// is built while the canvas's context is current, and each stage needs the one before it.
constexpr int32_t kClockMessageNumber = 4601;
constexpr int kClockFrameWaitMs = 30000;

class ClockOnAirTest : public testing::RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-clock-air"); }
};

TEST_F(ClockOnAirTest, AStoredTimerIsReadBackAsAClockAndShowsOnAir) {
  CSceneGraph* graph = Channel()->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  CMfcglView* canvas = m_session->Canvas();
  // Noted before MakeCurrent changes it, for ReleaseCurrent below; a canvas with no context counts
  // as not current.
  const bool wasCurrent = canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
  ASSERT_TRUE(canvas->MakeCurrent());
  auto* clock = new CClockTimer(nullptr, CWindow2D::kTimerUp);
  LOGFONTA font{};
  // A negative height asks for the character height, here 72, not the cell height.
  font.lfHeight = -72;
  font.lfWeight = 700;
  std::strcpy(font.lfFaceName, "Arial");
  clock->Engine().m_DefaultFont = font;
  // No edges and a white face, since WhiteInk looks for white pixels at the end.
  clock->Engine().m_DefaultEff.m_NumEdges = 0;
  clock->Engine().m_DefaultEff.m_FaceColor = 0xFFFFFF;
  ASSERT_TRUE(clock->CreateEngineWindow(nullptr, 300, 100));
  ASSERT_EQ(clock->SetFormat("0mm:ss"), 0);
  ASSERT_EQ(clock->SetResetText("12:34"), 0);
  // The reset comes after the reset text is set, and the text is updated last to follow the value.
  clock->Value()->Reset();
  clock->UpdateText(true);
  auto* node = new CNode(clock, graph, true);
  node->SetName("Timer 1");
  graph->AddNode(node, nullptr, -1, false);
  clock->ResetTransformKeys();
  node->SetKey(ZPosition, node->GetInFrame(), 0.0, ModeDefault, true);
  canvas->ReleaseCurrent(wasCurrent);

  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(kClockMessageNumber)));
  Channel()->PrepareNewScene(20);
  // With no node left, the "Timer 1" found below can only come from the stored message.
  ASSERT_EQ(Channel()->GetSceneGraph()->GetNodeCount(), 0u);
  EXPECT_EQ(SendToFrame(msg::kReadMessage, WPARAM(kClockMessageNumber), 0), 1);
  CSceneGraph* read = Channel()->GetSceneGraph();
  ASSERT_NE(read, nullptr);
  CNode* readNode = read->FindNodeByName("Timer 1");
  ASSERT_NE(readNode, nullptr);
  auto* readClock = CClockTimer::AsClockTimer(readNode);
  ASSERT_NE(readClock, nullptr) << "the message's element is no clock";
  EXPECT_EQ(readClock->GetWindowKind(), CWindow2D::kTimerUp);
  EXPECT_EQ(readClock->GetFormatText(), "0mm:ss");
  EXPECT_EQ(readClock->GetResetText(), "12:34");

  // Counted before the transfer, so that the wait is for a frame newer than those already put out.
  const int64_t before = m_session->Output()->FrameCount();
  EXPECT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
  ASSERT_TRUE(m_session->Output()->WaitForFrames(before, kClockFrameWaitMs)) << "no output frame after the transfer";
  EXPECT_GT(testing::WhiteInk(m_session->Output()->LatestFrame()), 100) << "the timer's text is not on the output";
  // The streamed front() is evaluated only when the check fails, thus never on an empty list.
  EXPECT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked().front().text;
}

}  // namespace
}  // namespace kesto
