/*
 * Drives the frame's channel read, play and transfer handlers and checks what they leave behind in
 * a fake document and canvas. Requests arrive in three ways: posted to the hub, where they wait
 * until PumpMessages runs, sent through it and answered at once, or passed straight to a handler.
 * A posted request travels in a ParamBlock that owns it, while a sent one may be a stack object
 * given by address in LPARAM. Most tests then look at the same things: the return value, the done
 * event, the autoplay setting, and the lists of opened files and canvas calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/tests/MessageFakes.h"
#include "boards/zirn/ZirnPanel.h"
#include "platform/Sync.h"

namespace kesto {
namespace {

using testing::HubFrameTest;

// A manual-reset event, closed with the test.
class Event {
public:
  // TRUE makes it manual-reset and FALSE starts it unset, so a set event stays set however often a
  // test looks at it.
  Event() : m_handle(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
  ~Event() { CloseHandle(m_handle); }
  HANDLE Handle() const { return m_handle; }
  // A zero timeout polls without blocking, so an event that was never set fails the expectation
  // instead of hanging the test.
  bool IsSet() const { return WaitForSingleObject(m_handle, 0) == WAIT_OBJECT_0; }

private:
  // Requests carry only this bare handle, so the Event has to outlive the handling of any request
  // that was given it.
  HANDLE m_handle;
};

class ChannelRequestsTest : public HubFrameTest {
protected:
  // Builds a read request on the heap and moves it into the block, so the test keeps no pointer to
  // it. The event is only lent and may be null; the Event object in the test still closes it.
  static ParamBlock HeapRead(const std::string& text, int32_t channel, HANDLE event) {
    auto request = std::make_unique<ReadRequest>();
    request->text = std::make_unique<std::string>(text);
    request->channel = channel;
    request->doneEvent = event;
    return ParamBlock(std::move(request));
  }
};

TEST_F(ChannelRequestsTest, AHeapReadIsReadSetsItsEventAndSwitchesAutoplayOffOnlyForTheRead) {
  WriteScene(14);
  frame->SetAutoplayOnRead(1);
  // Starts at -1, a value the setting does not take here, so a hook that never ran cannot pass for
  // autoplay being 0 during the read.
  int autoplayDuringRead = -1;
  frame->Messages().applyExternalUpdate = [&](const std::string&, bool) { autoplayDuringRead = frame->GetAutoplayOnRead(); };
  Event done;
  EXPECT_TRUE(hub.Post(receiver, msg::kChannelRead, WPARAM(-1), 0, HeapRead("14", 0, done.Handle())));
  hub.PumpMessages();
  EXPECT_TRUE(done.IsSet());
  EXPECT_EQ(document.opened.size(), 1u);
  EXPECT_EQ(autoplayDuringRead, 0);
  EXPECT_EQ(frame->GetAutoplayOnRead(), 1);
}

TEST_F(ChannelRequestsTest, ASendersBlockStaysTheSendersAndOnlyItsTextIsTaken) {
  std::string path = WriteScene(15);
  Event done;
  ReadRequest request;
  request.text = std::make_unique<std::string>(path);
  request.doneEvent = done.Handle();
  // The request lives on this stack frame and goes by address, so the handler must not free it;
  // the checks below still read its fields.
  EXPECT_EQ(hub.Send(receiver, msg::kChannelRead, 0, reinterpret_cast<LPARAM>(&request)), 1);
  EXPECT_TRUE(done.IsSet());
  EXPECT_EQ(request.text, nullptr);  // the read path took the text
  EXPECT_EQ(request.doneEvent, done.Handle());
  EXPECT_EQ(document.opened.back(), path);
}

TEST_F(ChannelRequestsTest, ANamedChannelBecomesActiveBeforeTheRead) {
  document.AddChannel(2);
  WriteScene(16);
  std::vector<bool> hidden;
  frame->Messages().hideSceneWindows = [&](bool hide) { hidden.push_back(hide); };
  int playoutCleared = 0;
  frame->Messages().clearPlayoutPage = [&] { ++playoutCleared; };
  ReadRequest request;
  request.text = std::make_unique<std::string>("16");
  request.channel = 2;
  EXPECT_EQ(frame->OnChannelRead(0, &request), 1);
  EXPECT_EQ(document.activeChannels, std::vector<int32_t>{2});
  EXPECT_EQ(document.Channel(2).lastKind, 0);
  // The scene windows are hidden once and shown again once, in that order; a missing final false
  // would leave them hidden.
  EXPECT_EQ(hidden, (std::vector<bool>{true, false}));
  EXPECT_EQ(playoutCleared, 1) << "the playout page keeps the buttons of the channel it left";
  // A read on the channel already current switches nothing and leaves the page alone.
  ReadRequest again;
  // A new request with its own text is needed because a read takes the text out of the request it
  // is given.
  again.text = std::make_unique<std::string>("16");
  again.channel = document.GetCurrentChannelNumber();
  frame->OnChannelRead(0, &again);
  EXPECT_EQ(playoutCleared, 1);
}

TEST_F(ChannelRequestsTest, WithoutACanvasANamedChannelReadSetsTheEventAndFails) {
  canvasOpen = false;
  Event done;
  EXPECT_TRUE(hub.Post(receiver, msg::kChannelRead, WPARAM(-1), 0, HeapRead("1", 1, done.Handle())));
  hub.PumpMessages();
  // Even a read that cannot start has to set the event, or a sender waiting on it would never
  // wake.
  EXPECT_TRUE(done.IsSet());
  EXPECT_TRUE(document.opened.empty());
}

TEST_F(ChannelRequestsTest, PlayingAMissingChannelFailsAndStillSetsTheEvent) {
  Event done;
  PlayRequest request;
  request.channel = 4;
  request.doneEvent = done.Handle();
  EXPECT_EQ(frame->OnChannelPlay(WPARAM(-1), &request), 0);
  EXPECT_TRUE(done.IsSet());
  EXPECT_TRUE(canvas.playScenes.empty());
}

TEST_F(ChannelRequestsTest, PlayTakesTheRightRoadForEachKindOfChannel) {
  document.AddChannel(2).boardKind = 8;  // Tarq: the board plays
  PlayRequest request;
  request.channel = 2;
  EXPECT_EQ(frame->OnChannelPlay(WPARAM(-1), &request), 1);
  EXPECT_EQ(document.Channel(2).boardPlays, 1);
  EXPECT_TRUE(canvas.playScenes.empty());

  request.channel = 1;
  // The WPARAM reaches the canvas as the second number of the pair: 40 here gives {0, 40}.
  EXPECT_EQ(frame->OnChannelPlay(WPARAM(40), &request), 1);
  ASSERT_EQ(canvas.playScenes.size(), 1u);
  EXPECT_EQ(canvas.playScenes[0], std::make_pair(0, 40));

  document.Channel(1).lastKind = 19751;  // after a macro read nothing plays
  EXPECT_EQ(frame->OnChannelPlay(WPARAM(-1), &request), 0);
  EXPECT_EQ(canvas.playScenes.size(), 1u);

  // Channel 0 goes to startPlaybacks rather than playScenes, and the macro mark still standing on
  // channel 1 does not stop it.
  request.channel = 0;
  EXPECT_EQ(frame->OnChannelPlay(WPARAM(-1), &request), 1);
  EXPECT_EQ(canvas.startPlaybacks, 1);

  // The canvas's own play gives the board panel's page-locked field memory back.
  frame->InitBoardsAndPanel();
  ASSERT_NE(frame->GetZirnPanel(), nullptr);
  // Makes the panel allocate its memory manager; the assertion that it exists gives the null check
  // after the play its meaning.
  frame->GetZirnPanel()->SaveFieldFile(true, "");
  ASSERT_NE(frame->GetZirnPanel()->MemoryManager(), nullptr);
  EXPECT_NE(frame->OnChannelPlay(WPARAM(-1), &request), 0);
  EXPECT_EQ(frame->GetZirnPanel()->MemoryManager(), nullptr);
}

TEST_F(ChannelRequestsTest, SqueezebackChannelsPlayTheirEffectAndLeaveTheChannelAlone) {
  document.AddChannel(12);
  std::vector<int32_t> effects;
  // Channels 11 to 30 count as panel channels here, so 12 goes to the effect hook, which receives
  // the channel number itself as the effect.
  frame->Messages().isZirnPanelChannel = [](int32_t channel) { return channel >= 11 && channel <= 30; };
  frame->Messages().playSqueezebackEffect = [&](int32_t effect) -> std::optional<bool> {
    effects.push_back(effect);
    return true;
  };
  PlayRequest request;
  request.channel = 12;
  EXPECT_EQ(frame->OnChannelPlay(WPARAM(-1), &request), 1);
  EXPECT_EQ(effects, std::vector<int32_t>{12});
  EXPECT_TRUE(canvas.playScenes.empty());
  EXPECT_TRUE(document.activeChannels.empty());
}

TEST_F(ChannelRequestsTest, TransferWithoutTheFlagDoesNothing) {
  // A zero LPARAM is still answered with 1, so the return value alone does not tell whether a
  // transfer took place.
  EXPECT_EQ(frame->OnTransferToAir(WPARAM(-1), 0), 1);
  EXPECT_TRUE(canvas.commands.empty());
  EXPECT_EQ(document.Channel().defaultTransitions, 0);
}

TEST_F(ChannelRequestsTest, TransferRunsTheCanvasCommandAndPumpsUntilTheSceneStopsPlaying) {
  // The fake scene plays for three more pumps, so the wait loop turns three times, with the frame
  // reporting busy in each and free again afterwards.
  canvas.playsLeft = 3;
  std::vector<bool> busyWhilePumping;
  canvas.onPump = [&] { busyWhilePumping.push_back(frame->IsRemoteBusy()); };
  EXPECT_EQ(hub.Send(receiver, msg::kTransferToAir, WPARAM(-1), 1), 1);
  EXPECT_EQ(canvas.commands, std::vector<int>{msg::kTransferCommand});
  EXPECT_EQ(canvas.pumps, 3);
  EXPECT_EQ(busyWhilePumping, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(frame->IsRemoteBusy());
  EXPECT_EQ(canvas.frame, 0);
  EXPECT_EQ(document.Channel().defaultTransitions, 1);
}

TEST_F(ChannelRequestsTest, TransferStopsWaitingWhenTheCanvasGoesAway) {
  canvas.playsLeft = 1000;
  // The canvas vanishes inside the first pump. The loop has to look for it again on every turn, so
  // it ends after 1 pump although 1000 plays are left.
  canvas.onPump = [&] { canvasOpen = false; };
  EXPECT_EQ(frame->OnTransferToAir(WPARAM(-1), 1), 1);
  EXPECT_EQ(canvas.pumps, 1);
}

TEST_F(ChannelRequestsTest, TransferThatThrowsWhileWaitingStillReportsDone) {
  canvas.playsLeft = 5;
  // The exception leaves the pump in mid-wait; the handler must contain it, clear the busy state
  // and still return 1.
  canvas.onPump = [] { throw std::runtime_error("scene fault"); };
  EXPECT_EQ(frame->OnTransferToAir(WPARAM(-1), 1), 1);
  EXPECT_FALSE(frame->IsRemoteBusy());
}

TEST_F(ChannelRequestsTest, APostedReadAndTransferUsesTheCurrentChannelAndFreesItsBlock) {
  WriteScene(21);
  document.AddChannel(2);
  document.current = 2;
  Event done;
  // Channel -1 stands for the current channel, which is 2 here, so the read shows up on channel 2.
  EXPECT_TRUE(hub.Post(receiver, msg::kPostedReadAndTransfer, 0, 0, HeapRead("21", -1, done.Handle())));
  hub.PumpMessages();
  EXPECT_TRUE(done.IsSet());
  EXPECT_EQ(document.Channel(2).lastKind, 0);
  EXPECT_EQ(canvas.commands, std::vector<int>{msg::kTransferCommand});

  // With autoplay on read the scene is read and not transferred.
  frame->SetAutoplayOnRead(1);
  EXPECT_TRUE(hub.Post(receiver, msg::kPostedReadAndTransfer, 0, 0, HeapRead("21", -1, nullptr)));
  hub.PumpMessages();
  EXPECT_EQ(document.opened.size(), 2u);
  EXPECT_EQ(canvas.commands.size(), 1u);
}

TEST_F(ChannelRequestsTest, APostedReadAndTransferIsARemoteRead) {
  WriteMessage("00000022.kst", {'\'', 'M', '0', '1'});
  int run = 0;
  // The comma expression counts the call and then returns 0; a count that stays 0 shows that a
  // posted read does not run the macro file.
  frame->Messages().runMacroFile = [&](const std::string&, std::string&) -> int32_t { return ++run, 0; };
  EXPECT_TRUE(hub.Post(receiver, msg::kPostedReadAndTransfer, 0, 0, HeapRead("22", 1, nullptr)));
  hub.PumpMessages();
  EXPECT_EQ(run, 0);
  EXPECT_TRUE(canvas.commands.empty());
}

TEST_F(ChannelRequestsTest, APostedPlayFreesOnlyWhatItsSenderMarked) {
  PlayRequest stack;
  stack.channel = 0;
  // A mark of 5 leaves the block with its sender, which is essential for this stack object; the
  // heap block below carries -1 instead.
  stack.heapMark = 5;
  EXPECT_EQ(hub.Send(receiver, msg::kPostedPlay, WPARAM(-1), reinterpret_cast<LPARAM>(&stack)), 1);
  EXPECT_EQ(stack.heapMark, 5);  // untouched

  auto heap = std::make_unique<PlayRequest>();
  heap->heapMark = -1;
  EXPECT_TRUE(hub.Post(receiver, msg::kPostedPlay, WPARAM(-1), 0, ParamBlock(std::move(heap))));
  hub.PumpMessages();
  // One playback comes from the sent request and one from the posted request.
  EXPECT_EQ(canvas.startPlaybacks, 2);
}

TEST_F(ChannelRequestsTest, ReadAndPlayReadsWithoutAutoplayThenPlaysAndAlwaysSetsTheEvent) {
  WriteScene(23);
  frame->SetAutoplayOnRead(1);
  Event done;
  ReadRequest request;
  request.text = std::make_unique<std::string>("23");
  request.channel = 1;
  request.doneEvent = done.Handle();
  EXPECT_EQ(hub.Send(receiver, msg::kReadAndPlay, 0, reinterpret_cast<LPARAM>(&request)), 1);
  EXPECT_TRUE(done.IsSet());
  // The read-and-play handler gets no play number from its caller, so the canvas sees -1 as the
  // second value.
  EXPECT_EQ(canvas.playScenes, (std::vector<std::pair<int, int>>{{0, -1}}));
  EXPECT_TRUE(canvas.posted.empty());  // no autoplay of the read itself
  EXPECT_EQ(frame->GetAutoplayOnRead(), 1);

  Event missed;
  // The first read took the text, so it is filled again. No scene 99 was written, so the read
  // fails, yet its event must be set all the same.
  request.text = std::make_unique<std::string>("99");
  request.doneEvent = missed.Handle();
  EXPECT_EQ(frame->OnReadAndPlay(&request), 0);
  EXPECT_TRUE(missed.IsSet());
}

TEST_F(ChannelRequestsTest, ReadWithEffectsLoadsTheEffectsFileFromTheEffectsFolder) {
  WriteScene(24);
  std::filesystem::create_directories(frame->GetPreferences()->GetCustomPath("EFFECTS"));
  ReadWithEffectsText message{std::make_unique<std::string>("24")};
  PlayRequest request;
  // The folder parts of the sender's name are dropped and the extension is added, so
  // "..\..\Sparkle" becomes Sparkle.efx in this machine's own effects folder.
  request.name = std::make_unique<std::string>("..\\..\\Sparkle");
  EXPECT_EQ(frame->OnReadWithEffects(&message, &request), 1);
  EXPECT_EQ(document.opened.size(), 1u);
  ASSERT_EQ(document.effects.size(), 1u);
  EXPECT_EQ(document.effects[0], frame->GetAssetDirectory("EFFECTS") + "/Sparkle.efx") << "a folder of this machine";

  canvasOpen = false;
  EXPECT_EQ(frame->OnReadWithEffects(&message, &request), 0);
}

TEST_F(ChannelRequestsTest, ARemoteReadWithDisplayTransfersItsChannel) {
  std::string path = WriteScene(25);
  std::vector<bool> replies;
  frame->Messages().reportRemoteRead = [&](const RemoteReadRequest&, bool read) { replies.push_back(read); };
  auto request = std::make_unique<RemoteReadRequest>();
  request->path = path;
  request->channel = 1;
  request->display = true;
  EXPECT_EQ(hub.Send(receiver, msg::kRemoteRead, 0, 0, ParamBlock(std::move(request))), 1);
  EXPECT_EQ(document.opened.back(), path);
  EXPECT_EQ(canvas.commands, std::vector<int>{msg::kTransferCommand});
  EXPECT_EQ(replies, std::vector<bool>{true});

  auto missing = std::make_unique<RemoteReadRequest>();
  // Nothing was written under this name, so the read fails: display is set, but no second transfer
  // follows and the reply hook is told false.
  missing->path = folder + "/00000026.kst";
  missing->display = true;
  EXPECT_EQ(hub.Send(receiver, msg::kRemoteRead, 0, 0, ParamBlock(std::move(missing))), 0);
  EXPECT_EQ(canvas.commands.size(), 1u);
  EXPECT_EQ(replies, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace kesto
