// The transport bar: its buttons move the time through the application's time updates, and its time
// code follows the frames a channel's transport posts while that channel is current.
#include <gtest/gtest.h>

#include <QApplication>
#include <QToolBar>

#include <cstdlib>
#include <memory>
#include <vector>

#include "ChannelFakes.h"
#include "platform/MessageHub.h"
#include "playout/FrameBuffer.h"
#include "playout/TransportCtrl.h"
#include "playout/TransportMgr.h"
#include "playout/ui/TransportBarWidget.h"
#include "widgets/TimeCode.h"

namespace kesto::channel_testing {
namespace {

QApplication& TransportBarApplication() {
  static int argc = 1;
  static char name[] = "kesto_playout_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class RecordedTime : public ITransportTimeHost {
public:
  float RegisterTimeWindow(ReceiverId window) override {
    registered.push_back(window);
    return 25.0f;
  }
  void UnregisterTimeWindow(ReceiverId window) override { unregistered.push_back(window); }
  LRESULT UpdateTimeDisplay(ReceiverId, int32_t frame) override {
    updates.push_back(frame);
    return 1;
  }
  int32_t GetLastOutFrame() override { return lastOut; }
  std::vector<ReceiverId> registered, unregistered;
  std::vector<int32_t> updates;
  int32_t lastOut = 90;
};

class TransportBarFixture : public ::testing::Test {
protected:
  void SetUp() override {
    SetMessageHub(&hub);
    SetTransportTimeHost(&time);
  }
  void TearDown() override {
    SetTransportTimeHost(nullptr);
    hub.Shutdown();
    SetMessageHub(nullptr);
  }
  QueueMessageHub hub{QueueMessageHub::Mode::CallerPumps};
  RecordedTime time;
};

TEST_F(TransportBarFixture, TheLastBarMadeIsTheProgramsAndRegistersForTimeUpdates) {
  auto bar = std::make_unique<CTransportCtrl>();
  ASSERT_NE(bar->Receiver(), 0u);
  EXPECT_EQ(TransportBar(), bar->Receiver());
  EXPECT_EQ(time.registered, std::vector<ReceiverId>{bar->Receiver()});
  EXPECT_FLOAT_EQ(bar->GetFrameRate(), 25.0f);
  const ReceiverId receiver = bar->Receiver();
  bar.reset();
  EXPECT_EQ(TransportBar(), 0u);
  EXPECT_EQ(time.unregistered, std::vector<ReceiverId>{receiver});
}

TEST_F(TransportBarFixture, ButtonsMoveTheTimeAndStopAtFrameZero) {
  CTransportCtrl bar;
  struct Step {
    void (CTransportCtrl::*press)();
    int32_t frame;
  };
  const Step steps[] = {{&CTransportCtrl::OnNextFrame, 1},     {&CTransportCtrl::OnFastForward, 26},
                        {&CTransportCtrl::OnFastReverse, 1},   {&CTransportCtrl::OnFastReverse, 0},
                        {&CTransportCtrl::OnPreviousFrame, 0}, {&CTransportCtrl::OnGoToEnd, 90},
                        {&CTransportCtrl::OnGoToBeginning, 0}};
  std::vector<int32_t> expected;
  for (const Step& step : steps) {
    (bar.*step.press)();
    EXPECT_EQ(bar.GetTime(), step.frame);
    expected.push_back(step.frame);
  }
  EXPECT_EQ(time.updates, expected);
  EXPECT_EQ(bar.OnTimeEntered(44), 1);
  EXPECT_EQ(time.updates.back(), 44);
}

TEST_F(TransportBarFixture, TheTimeCodeFollowsTheCurrentChannelsTransport) {
  TransportBarApplication();
  CTransportCtrl bar;
  QToolBar toolbar;
  CTimeCode* code = AttachTransportTimeCode(toolbar, bar);
  ASSERT_NE(code, nullptr);
  EXPECT_DOUBLE_EQ(code->FrameRate(), 25.0);

  FakeManager manager;
  manager.current = 1;
  CFrameBuffer channel(&manager);  // FB1, current
  CTransportMgr transport(&channel);
  transport.PostFrameToBar(37);
  hub.PumpMessages();
  EXPECT_EQ(bar.GetTime(), 37);
  EXPECT_EQ(code->Frames(), 37);
  auto rate = std::make_unique<float>(30.0f);
  hub.Post(bar.Receiver(), kMsgTransportFrameRate, 0, 0, ParamBlock(std::move(rate)));
  hub.PumpMessages();
  EXPECT_DOUBLE_EQ(code->FrameRate(), 30.0);

  manager.current = 2;  // another channel is current: its frames do not show
  transport.PostFrameToBar(50);
  hub.PumpMessages();
  EXPECT_EQ(code->Frames(), 37);
}

}  // namespace
}  // namespace kesto::channel_testing
