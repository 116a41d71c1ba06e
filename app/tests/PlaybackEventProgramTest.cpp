// A message whose events object activates a transition at frame 5: saved under a number, read back by
// it with its events object and its event, played on the output channel, and the activation fires as
// the channel plays across that frame.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "animation/EventPrimitive.h"
#include "animation/PlaybackEvents.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MemoryOutput.h"
#include "control/ZltRequests.h"
#include "platform/MainFrameMessages.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr int32_t kEventsMessageNumber = 4602;
constexpr int32_t kEventFrame = 5;
constexpr int kFrameWaitMs = 30000;

class PlaybackEventProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-playback-events"); }
};

std::string ActiveTransitionOf(CSceneGraph& graph) {
  // The play thread's pass activates under the render lock.
  std::lock_guard lock(graph.RenderLock());
  return graph.GetActiveTransitionName();
}

TEST_F(PlaybackEventProgramTest, ASavedActivationEventFiresAsTheChannelPlaysAcrossItsFrame) {
  CSceneGraph* graph = Channel()->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  // Something that moves for two seconds keeps the scene playing past the event's frame.
  auto* mover = new CNode(new CPrimitive, graph, true);
  mover->SetName("Mover");
  graph->AddNode(mover, nullptr, -1, true);
  mover->SetOutFrame(60, false, false);
  ASSERT_TRUE(mover->SetKey(XPosition, 0, 0.0, ModeDefault, true));
  ASSERT_TRUE(mover->SetKey(XPosition, 60, 1.0, ModeDefault, true));
  ASSERT_NE(graph->AddTransition("Second", false), nullptr);
  ASSERT_TRUE(graph->ActivateTransition(graph->GetDefaultTransitionName(), false));
  bool create = true;
  CNode* events = graph->GetEventsNode(&create, "");
  ASSERT_NE(events, nullptr) << "the program makes no events object";
  auto* element = dynamic_cast<CEventPrimitive*>(events->GetPrimitive());
  ASSERT_NE(element, nullptr);
  auto* activation = dynamic_cast<CPBEActivation*>(AddPlaybackEvent(*element, kEventActivation, kEventFrame));
  ASSERT_NE(activation, nullptr);
  ASSERT_TRUE(activation->AddTransition("Second"));

  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(kEventsMessageNumber)));
  Channel()->PrepareNewScene(20);
  ASSERT_EQ(Channel()->GetSceneGraph()->GetNodeCount(), 0u);
  EXPECT_EQ(SendToFrame(msg::kReadMessage, WPARAM(kEventsMessageNumber), 0), 1);
  CSceneGraph* read = Channel()->GetSceneGraph();
  ASSERT_NE(read, nullptr);
  create = false;
  CNode* readEvents = read->GetEventsNode(&create, "");
  ASSERT_NE(readEvents, nullptr) << "the message's events object was not read back";
  auto* readElement = dynamic_cast<CEventPrimitive*>(readEvents->GetPrimitive());
  ASSERT_NE(readElement, nullptr);
  auto* readActivation = dynamic_cast<CPBEActivation*>(FindPlaybackEvent(*readElement, kEventActivation, kEventFrame));
  ASSERT_NE(readActivation, nullptr);
  EXPECT_EQ(readActivation->Transitions(), std::vector<std::string>{"Second"});
  EXPECT_NE(ActiveTransitionOf(*read), "Second");

  // The automation's play of the current channel ("FB1 Play").
  const int64_t before = m_session->Output()->FrameCount();
  auto request = std::make_unique<PlayRequest>();
  request->channel = Channel()->GetNumber();
  ASSERT_EQ(m_hub->Send(m_frame->GetReceiver(), msg::kChannelPlay, WPARAM(-1), 0, ParamBlock(std::move(request))), 1);
  ASSERT_TRUE(m_session->Output()->WaitForFrames(before, kFrameWaitMs)) << "no output frame after the play";
  // Each output frame is one more frame of play: the event's frame comes within a few of them.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFrameWaitMs);
  int64_t seen = m_session->Output()->FrameCount();
  while (ActiveTransitionOf(*read) != "Second" && std::chrono::steady_clock::now() < deadline) {
    if (m_session->Output()->WaitForFrames(seen, 1000)) seen = m_session->Output()->FrameCount();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  EXPECT_EQ(ActiveTransitionOf(*read), "Second") << "the activation did not fire on air";
  EXPECT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked().front().text;
}

}  // namespace
}  // namespace kesto
