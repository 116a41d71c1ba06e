/*
 * Drives a main frame's message handlers through the message hub and checks each answer against
 * what the fakes recorded. A test either sends a message and reads the result at once, or posts it
 * and pumps the hub before looking. The fakes keep adding to their records, so a test clears them
 * or compares with an earlier count. Setting canvasOpen or document.manager to false takes that
 * part away, which shows what the handlers answer without it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/tests/MessageFakes.h"

namespace kesto {
namespace {

using testing::HubFrameTest;

class MessageHubTest : public HubFrameTest {
protected:
  // Returns the handler's own answer. The block is moved into the hub, so a temporary can carry
  // the parameters.
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, ParamBlock block = {}) {
    return hub.Send(receiver, message, wParam, lParam, std::move(block));
  }

};

TEST_F(MessageHubTest, ForwardedMessagesReachTheCanvasThroughItsFrame) {
  const UINT forwarded[] = {1124, 1127, 1128, 1143, 1144, 1166, 1242, 1255, 1256, 1257, 1258, 1624};
  for (UINT number : forwarded) {
    // Cleared on each pass, so a list of exactly one number proves the message arrived once and
    // under its own number. The activation count runs on and is compared by its difference.
    canvas.sent.clear();
    int activations = canvas.activations;
    EXPECT_EQ(Send(number, 3, 4), 77) << number;
    EXPECT_EQ(canvas.sent, std::vector<UINT>{number}) << number;
    EXPECT_EQ(canvas.activations, activations + 1) << number;
  }
  // With the canvas closed the answer changes from 77 to 0 and nothing is forwarded.
  canvasOpen = false;
  canvas.sent.clear();
  for (UINT number : forwarded) EXPECT_EQ(Send(number, 3, 4), 0) << number;
  EXPECT_TRUE(canvas.sent.empty());
}

TEST_F(MessageHubTest, HandlersOfPartsNotBuiltAnswerAsAMachineWithoutThem) {
  struct Case {
    UINT message;
    LRESULT result;
  };
  // 1146 is the one message here with an answer other than 0.
  const Case cases[] = {{1131, 0}, {1146, 0x4192}, {1175, 0}, {1184, 0}, {1192, 0}, {1193, 0}, {1199, 0},
                        {1212, 0}, {1213, 0},      {1240, 0}, {1524, 0}, {1531, 0}, {1597, 0}, {1600, 0},
                        {1604, 0}, {1609, 0},      {1615, 0}, {1616, 0}, {1635, 0}, {867, 0}};
  for (const Case& c : cases) EXPECT_EQ(Send(c.message, 1, 1), c.result) << c.message;
}

TEST_F(MessageHubTest, KeyPausesAnswerWithTheDialogAndPanelPausesAreCleared) {
  int pauses = 0;
  std::vector<int> cleared;
  // Answers 2 rather than 0, so the result below can only have come from this hook.
  frame->Messages().waitForKeyPause = [&] {
    ++pauses;
    return 2;
  };
  frame->Messages().clearBoardPanelPause = [&](int index) { cleared.push_back(index); };
  for (UINT number = 1524; number <= 1527; ++number) EXPECT_EQ(Send(number, 0, 0), 2) << number;
  EXPECT_EQ(pauses, 4);
  // The four messages map to panel indexes by their distance from 1528: 1528 clears 0 and 1531
  // clears 3.
  for (UINT number = 1528; number <= 1531; ++number) EXPECT_EQ(Send(number, 0, 0), 0) << number;
  EXPECT_EQ(cleared, (std::vector<int>{0, 1, 2, 3}));
  // A nonzero lParam keeps 1525 away from the hook, so the count stays at 4.
  EXPECT_EQ(Send(1525, 0, 1), 0) << "a pin without a GPI manager waits for nothing";
  EXPECT_EQ(pauses, 4);
}

TEST_F(MessageHubTest, PaletteDialogMessagesReachTheirHooks) {
  int hides = 0;
  std::vector<uint32_t> backgrounds;
  frame->Messages().hidePaletteDialog = [&] { ++hides; };
  frame->Messages().canvasBackground = [&](uint32_t colour) { backgrounds.push_back(colour); };
  EXPECT_EQ(Send(1240), 0);
  // The colour travels in wParam and must reach the hook unchanged.
  EXPECT_EQ(Send(1623, 0x00332211), 0);
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(backgrounds, std::vector<uint32_t>{0x00332211});
}

TEST_F(MessageHubTest, ValidationOfAPairOfValues) {
  struct Case {
    WPARAM operation;
    LPARAM value;
    LRESULT result;
  };
  // Operation 0 is tried at both edges of its range: 0 and 3 pass, while -1 and 4 answer 0x41C5.
  // Operation 1 refuses 2 with a different code, 0x4191, which operation 2 also gives.
  const Case cases[] = {{0, 0, 0}, {0, 3, 0}, {0, 4, 0x41C5}, {0, -1, 0x41C5}, {1, 1, 0}, {1, 2, 0x4191}, {2, 0, 0x4191}};
  for (const Case& c : cases) EXPECT_EQ(Send(msg::kValidatePair, c.operation, c.value), c.result);
}

TEST_F(MessageHubTest, SelectingAChannelSwitchesOnlyToAnotherExistingOne) {
  document.AddChannel(2);
  EXPECT_EQ(Send(msg::kSelectChannel, 1), 0);  // already current
  EXPECT_EQ(Send(msg::kSelectChannel, 5), 0);  // no such channel
  EXPECT_EQ(Send(msg::kSelectChannel, 2), 1);
  EXPECT_EQ(document.current, 2);
  // Channel 1 exists and is no longer current, so only the closed canvas can explain the 0.
  canvasOpen = false;
  EXPECT_EQ(Send(msg::kSelectChannel, 1), 0);
}

TEST_F(MessageHubTest, OnlyEscapeStopsAChannelAndAMissingOneFallsBackToTheCurrent) {
  // The answer is 1 although nothing stops, so the stop count has to be checked separately.
  EXPECT_EQ(Send(msg::kChannelKey, 13, 1), 1);
  EXPECT_EQ(document.Channel(1).stops, 0);
  // Channel 9 does not exist, so the stop is counted on channel 1, the current one.
  EXPECT_EQ(Send(msg::kChannelKey, 27, 9), 1);
  EXPECT_EQ(document.Channel(1).stops, 1);
  document.manager = false;
  EXPECT_EQ(Send(msg::kChannelKey, 27, 1), 0);
}

TEST_F(MessageHubTest, RedrawAtAFrameReturnsToTheFrameItWasAt) {
  testing::FakeChannel& channel = document.Channel(1);
  channel.frame = 30;
  EXPECT_EQ(Send(msg::kRedrawAtFrame, 0, 5), 0);
  // The channel goes to frame 5 for the redraw, then back to 30, with a single download.
  EXPECT_EQ(channel.frames, (std::vector<int32_t>{5, 30}));
  EXPECT_EQ(channel.downloads, 1);
  // Frame -1 redraws without moving: the download count rises to 2 but no frame is added.
  EXPECT_EQ(Send(msg::kRedrawAtFrame, 1, -1), 0);
  EXPECT_EQ(channel.frames.size(), 2u);  // the frame stays
  EXPECT_EQ(channel.downloads, 2);
  EXPECT_EQ(Send(msg::kRedrawAtFrame, 7, 5), 1);
}

TEST_F(MessageHubTest, RemoteBusyFollowsItsMessage) {
  EXPECT_EQ(Send(msg::kRemoteBusy, 0, 1), 0);
  EXPECT_TRUE(frame->IsRemoteBusy());
  EXPECT_EQ(Send(msg::kRemoteBusy, 0, 0), 0);
  EXPECT_FALSE(frame->IsRemoteBusy());
}

TEST_F(MessageHubTest, TheStatusPaneTextIsSetOnlyWhenItChangesOrHasAColour) {
  std::vector<std::tuple<UINT, std::string, int>> panes;
  frame->Messages().setPaneText = [&](UINT pane, const std::string& text, int colour) {
    panes.emplace_back(pane, text, colour);
  };
  auto post = [&](WPARAM colour, const std::string& text) {
    // The text travels inside the block because the handler runs only when the hub is pumped.
    hub.Post(receiver, msg::kStatusPaneText, colour, 0, ParamBlock::Make<StatusPaneText>(StatusPaneText{text}));
  };
  post(0, "Playing");
  post(0, "Playing");
  // The second post is dropped as a repeat without a colour. This one repeats the text too, but
  // its colour 225 lets it through, so three posts give two calls. Colour 0 reaches the hook as
  // -1.
  post(225, "Playing");
  hub.PumpMessages();
  ASSERT_EQ(panes.size(), 2u);
  EXPECT_EQ(panes[0], std::make_tuple(msg::kStatusPane, std::string("Playing"), -1));
  EXPECT_EQ(std::get<2>(panes[1]), 225);
  EXPECT_EQ(frame->GetStatusPaneCopy(), "Playing");
}

TEST_F(MessageHubTest, APostedReadCarriesItsPathAndReadsIt) {
  std::string path = WriteScene(61);
  hub.Post(receiver, msg::kReadMessage, WPARAM(-1), 0, ParamBlock::Make<ReadMessagePath>(ReadMessagePath{path}));
  // Without a path the current number is used. It stands at 62, one past the scene just read, and
  // no such file exists, so only the first post opens anything.
  hub.Post(receiver, msg::kReadMessage, 0, 0);  // the numeric pad: the current message
  hub.PumpMessages();
  ASSERT_EQ(document.opened.size(), 1u);
  EXPECT_EQ(document.opened[0], path);
  EXPECT_EQ(document.number, 62);
  EXPECT_EQ(StatusText(), "Message " + folder + "/00000062.kst does not exist");
}

TEST_F(MessageHubTest, TheChannelManagerOperationPassesBothWordsThrough) {
  EXPECT_EQ(Send(msg::kChannelManagerOp, 2, 3), 0);
  EXPECT_EQ(document.managerOps.size(), 1u);
  EXPECT_EQ(document.managerOps[0], std::make_pair(WPARAM(2), LPARAM(3)));
  // The answer is 0 with or without a manager, so only the unchanged count shows that nothing was
  // passed on.
  document.manager = false;
  EXPECT_EQ(Send(msg::kChannelManagerOp, 2, 3), 0);
  EXPECT_EQ(document.managerOps.size(), 1u);
}

TEST_F(MessageHubTest, CanvasQueriesAnswerZeroWithoutACanvas) {
  canvas.editOnOutput = true;
  EXPECT_EQ(Send(msg::kIsEditingOnOutput), 1);
  EXPECT_EQ(Send(msg::kRecallTransfer), 1);
  EXPECT_EQ(canvas.posted, std::vector<int>{msg::kRecallTransferCommand});
  ICanvasLink* view = nullptr;
  // The view comes back through the pointer in wParam; the answer is 0 even when it is filled in.
  EXPECT_EQ(Send(msg::kGetCanvasView, reinterpret_cast<WPARAM>(&view)), 0);
  EXPECT_EQ(view, &canvas);
  EXPECT_EQ(Send(msg::kApplyClockStyle), 1);
  // editOnOutput is still true, so the 0 below comes from the missing canvas.
  canvasOpen = false;
  EXPECT_EQ(Send(msg::kIsEditingOnOutput), 0);
  EXPECT_EQ(Send(msg::kRecallTransfer), 0);
  EXPECT_EQ(Send(msg::kApplyClockStyle), 0);
}

TEST_F(MessageHubTest, ARegisteredMessageGoesToItsObjectWhileOneIsSet) {
  constexpr UINT kRegistered = 0xC123;
  frame->SetRegisteredMessageHandler(kRegistered, [](Message& m) { return LRESULT(m.wParam * 2); });
  EXPECT_EQ(Send(kRegistered, 21), 42);
  // An empty handler removes the registration, and the number then answers 0.
  frame->SetRegisteredMessageHandler(kRegistered, {});
  EXPECT_EQ(Send(kRegistered, 21), 0);
}

TEST_F(MessageHubTest, ABlockPostedToAFrameThatIsGoneIsStillFreed) {
  auto alive = std::make_shared<int>(1);
  std::weak_ptr<int> watch = alive;
  struct Holder {
    std::shared_ptr<int> value;
  };
  // The block takes over the only shared pointer, so the weak pointer expires only once the block
  // is destroyed.
  hub.Post(receiver, msg::kRunMacroText, 1, 0, ParamBlock::Make<Holder>(Holder{std::move(alive)}));
  // Unregistering between the post and the pump leaves the queued message without its receiver.
  frame->UnregisterMessageHandlers();
  hub.PumpMessages();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace kesto
