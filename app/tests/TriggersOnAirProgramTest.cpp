// A scene's element triggers fire on output time: the play thread draws a few frames ahead of what
// the memory output shows, and a node that comes in at frame 45 raises application event 16 (over the
// automation socket, to an advised client) only once frame 45 has gone out, not when it was drawn.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/OnAirProgram.h"
#include "automation/remote/AutomationClient.h"
#include "control/ZltRequests.h"
#include "platform/MainFrameMessages.h"

namespace kesto::testing {
namespace {

constexpr int32_t kLateInFrame = 45;
constexpr int32_t kSceneFrames = 90;
constexpr int32_t kEventTrigger = 16;

class TriggersOnAir : public OnAirProgramTest {
protected:
  void SetUp() override {
    m_socketPath = (m_folder.Path() / "run" / "automation.sock").string();
    ::setenv("KESTO_AUTOMATION_SOCKET", m_socketPath.c_str(), 1);
    StartProgram("kesto-triggers-on-air", true, {"-FORCESERVER"});
    ASSERT_TRUE(m_app->StartAutomationServer(m_socketPath));
  }
  void TearDown() override {
    OnAirProgramTest::TearDown();
    ::unsetenv("KESTO_AUTOMATION_SOCKET");
  }

  CNode* AddNode(const char* name, int32_t in, int32_t out) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    auto* node = new CNode(new CPrimitive, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, true);
    node->SetInFrame(in, true);
    node->SetOutFrame(out, false, true);
    return node;
  }

  std::string m_socketPath;
};

TEST_F(TriggersOnAir, ANodesInTriggerFiresWhenItsFrameGoesOutNotWhenItIsDrawn) {
  std::shared_ptr<remote::AutomationClient> client = remote::AutomationClient::Connect(m_socketPath);
  ASSERT_TRUE(client);
  HRESULT made = E_FAIL;
  ASSERT_TRUE(client->CreateRoot(&made)) << made;
  ASSERT_EQ(client->Advise(), S_OK);

  ASSERT_NE(AddNode("Whole", 0, kSceneFrames - 1), nullptr);
  CNode* late = AddNode("Late", kLateInFrame, kSceneFrames - 1);
  ASSERT_NE(late, nullptr);
  ASSERT_EQ(late->GetInFrame(), kLateInFrame);

  auto request = std::make_unique<PlayRequest>();
  request->channel = Channel()->GetNumber();
  ASSERT_EQ(m_hub->Send(m_frame->GetReceiver(), msg::kChannelPlay, WPARAM(-1), 0, ParamBlock(std::move(request))), 1);

  // The frame on air as each trigger event arrives; the program's own thread is pumped meanwhile, as
  // the on-air reports reach it as window messages.
  std::vector<int32_t> onAirAtEvent;
  const auto deadline = std::chrono::steady_clock::now() + kFrameWait;
  while (onAirAtEvent.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::optional<remote::RemoteEvent> event = client->NextEvent(10);
    if (!event || event->method != "EventEx" || event->args.empty() || event->args[0].I4() != kEventTrigger) continue;
    onAirAtEvent.push_back(Output().LatestFrame().number);
  }
  ASSERT_EQ(onAirAtEvent.size(), 2u) << "the two nodes' in-triggers did not both fire";
  EXPECT_LT(onAirAtEvent[0], kLateInFrame) << "the first node's trigger comes at the play's start";
  EXPECT_GE(onAirAtEvent[1], kLateInFrame) << "the late node's trigger fired before its frame was on air";
  EXPECT_LT(onAirAtEvent[1], kLateInFrame + 30) << "the late node's trigger fired long after its frame";
}

}  // namespace
}  // namespace kesto::testing
