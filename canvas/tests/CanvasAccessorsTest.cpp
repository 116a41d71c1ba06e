/*
 * Checks what the canvas view answers and changes through its accessors, first with no channel to
 * ask and then with the memory channel current. One table of lambdas runs twice: on a view without
 * a document, and on a document switched to a channel number that has no channel. The tests with a
 * channel write through the view and read the channel directly, or the other way round. The later
 * groups set the fixture's fakes first (recorder, playlist, child window) and then read what the
 * view made of them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "canvas/CanvasAccessors.h"
#include "canvas/tests/CanvasFixture.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto::canvas_testing {
namespace {

using channel_testing::PutQuadScene;

// What a channel shows through the accessors' setters.
struct ChannelValues {
  // ValuesOf fills these by position, so the order here must match its list. Four of them share a
  // type, and a swap would still compile.
  int32_t current, play, count, fieldMode;
  bool cueing, held;
  bool operator==(const ChannelValues&) const = default;
};

// A copy of the values and not a reference, so a snapshot taken before the setters run can be
// compared with the channel's later state.
ChannelValues ValuesOf(const CFrameBuffer& channel) {
  return {channel.GetCurrentFrame(), channel.GetPlayFrame(), channel.GetEndFrame(), channel.GetFieldMode(),
          channel.IsCueing(),        channel.IsHeldByView()};
}

// ---- without a channel ----

struct NoChannelCase {
  const char* name;
  // Returns true when the accessor gives its empty answer. Hiding the comparison in the lambda
  // lets accessors with pointer, integer and boolean results share one table.
  std::function<bool(CMfcglView&)> answersNone;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure
// message, where it would otherwise dump the bytes of the struct.
void PrintTo(const NoChannelCase& c, std::ostream* os) { *os << c.name; }

const std::vector<NoChannelCase>& NoChannelCases() {
  // Built on the first call and shared by both suites. DisplayFrame is asked with 5 so that an
  // accessor which merely handed its argument back would fail the comparison with 0.
  static const std::vector<NoChannelCase> cases = {
      {"CurrentFrameBuffer", [](CMfcglView& v) { return v.GetCurrentFrameBuffer() == nullptr; }},
      {"ActiveSceneGraph", [](CMfcglView& v) { return v.GetActiveSceneGraph() == nullptr; }},
      {"CurrentFrame", [](CMfcglView& v) { return v.GetCurrentFrame() == 0; }},
      {"DisplayFrame", [](CMfcglView& v) { return v.GetDisplayFrame(5) == 0; }},
      {"FrameCount", [](CMfcglView& v) { return v.GetFrameCount() == 0; }},
      {"ChannelPlaying", [](CMfcglView& v) { return !v.IsChannelPlaying(); }},
      {"PlayButtonState", [](CMfcglView& v) { return v.ComputePlayButtonState(nullptr) == 0; }},
      {"StopPlayback", [](CMfcglView& v) { return v.StopPlayback(true) == 0; }},
  };
  return cases;
}

class AccessorsWithoutDocument : public ::testing::TestWithParam<NoChannelCase> {
protected:
  // The host is in place before the test body builds its view and is cleared after that view is
  // gone, because the view is a local of the body.
  void SetUp() override { canvas::SetViewHost(&host); }
  void TearDown() override { canvas::SetViewHost(nullptr); }
  FakeViewHost host;
};

TEST_P(AccessorsWithoutDocument, AnswerNone) {
  CMfcglView view;
  EXPECT_TRUE(GetParam().answersNone(view));
  EXPECT_EQ(view.GetFrameBufferMgr(), nullptr);
}

// The lambda turns the case name into the last part of the test name. GoogleTest accepts only
// letters, digits and underscores there, and each name must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Table, AccessorsWithoutDocument, ::testing::ValuesIn(NoChannelCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The document's channel manager points at a channel number that does not exist.
class AccessorsOffChannel : public CanvasFixture {
protected:
  void SetUp() override {
    CanvasFixture::SetUp();
    document->GetChannelManager()->SwitchCurrentChannel(7);
  }
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one the fixture already has.
class AccessorsWithoutChannel : public AccessorsOffChannel, public ::testing::WithParamInterface<NoChannelCase> {};

TEST_P(AccessorsWithoutChannel, AnswerNone) {
  EXPECT_TRUE(GetParam().answersNone(*view));
  // The manager is there even without a current channel.
  EXPECT_EQ(view->GetFrameBufferMgr(), document->GetChannelManager());
}

INSTANTIATE_TEST_SUITE_P(Table, AccessorsWithoutChannel, ::testing::ValuesIn(NoChannelCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccessorsOffChannel, SettersChangeNoChannel) {
  std::vector<ChannelValues> before;
  // The values are taken from the channels and not assumed, so the comparison afterwards holds
  // whatever the channels start with.
  for (int32_t n = 0; n <= 1; ++n) before.push_back(ValuesOf(*document->GetChannelManager()->GetChannel(n)));
  view->SetChannelFrame(12);
  view->SetFrameCount(40);
  view->SetChannelFieldMode(3);
  view->SetChannelFlag(true);
  view->SetCapturing(true);
  for (int32_t n = 0; n <= 1; ++n)
    EXPECT_EQ(ValuesOf(*document->GetChannelManager()->GetChannel(n)), before[size_t(n)]) << n;
  // Capturing is still the view's own state without a channel.
  EXPECT_TRUE(view->IsOutputSuspended());
  view->SetCapturing(false);
  EXPECT_FALSE(view->IsOutputSuspended());
}

// ---- with the memory channel current ----

using Accessors = CanvasFixture;

TEST_F(Accessors, LookUpTheCurrentChannelAndItsScene) {
  EXPECT_EQ(view->GetFrameBufferMgr(), document->GetChannelManager());
  EXPECT_EQ(view->GetCurrentFrameBuffer(), memory);
  EXPECT_EQ(view->GetActiveSceneGraph(), document->GetSceneGraph());
  EXPECT_EQ(view->GetActiveSceneGraph(), memory->GetSceneGraph());
  EXPECT_NE(view->GetActiveSceneGraph(), nullptr);
}

TEST_F(Accessors, SettersReachTheChannel) {
  // The three values differ from one another, so a setter that reached the wrong field would show
  // up in the reads below.
  view->SetChannelFrame(12);
  view->SetFrameCount(40);
  view->SetChannelFieldMode(3);
  EXPECT_EQ(memory->GetCurrentFrame(), 12);
  EXPECT_EQ(view->GetCurrentFrame(), 12);
  EXPECT_EQ(memory->GetEndFrame(), 40);
  EXPECT_EQ(view->GetFrameCount(), 40);
  EXPECT_EQ(memory->GetFieldMode(), 3);

  EXPECT_FALSE(view->IsChannelPlaying());
  view->SetChannelFlag(true);
  EXPECT_TRUE(memory->IsCueing());
  EXPECT_TRUE(view->IsChannelPlaying());
  view->SetChannelFlag(false);
  EXPECT_FALSE(view->IsChannelPlaying());

  // The cueing flag is off again at this point, so the playing answer below comes from the hold
  // alone. Either of the two is enough for IsChannelPlaying.
  view->SetCapturing(true);
  EXPECT_TRUE(memory->IsHeldByView());
  EXPECT_TRUE(view->IsOutputSuspended());
  EXPECT_TRUE(view->IsChannelPlaying());
  view->SetCapturing(false);
  EXPECT_FALSE(memory->IsHeldByView());
  EXPECT_FALSE(view->IsOutputSuspended());
}

TEST_F(Accessors, TheDisplayFrameIsThePlayFrameWhileAPlayIsInProgress) {
  view->SetChannelFrame(4);
  memory->SetPlayFrame(9);
  EXPECT_EQ(view->GetDisplayFrame(0), 4);
  // Nothing but the playing flag changes between the two reads: the display frame goes from 4 to 9
  // while the current frame stays at 4.
  memory->SetPlaying(true);
  EXPECT_EQ(view->GetDisplayFrame(0), 9);
  EXPECT_EQ(view->GetCurrentFrame(), 4);
  memory->SetPlaying(false);
}

TEST_F(Accessors, EveryCallLooksTheChannelUpAfresh) {
  view->SetChannelFrame(6);
  CFrameBuffer* zero = document->GetChannelManager()->GetChannel(0).get();
  // Channel 0 stands on frame 2 and channel 1 on frame 6, so each answer tells which channel was
  // read. A view that kept its first channel would still say 6 after the switch.
  zero->SetCurrentFrame(2, false);
  document->GetChannelManager()->SwitchCurrentChannel(0);
  EXPECT_EQ(view->GetCurrentFrameBuffer(), zero);
  EXPECT_EQ(view->GetFrameBuffer(), zero);  // the view follows the channel it is bound to
  EXPECT_EQ(view->GetCurrentFrame(), 2);
  document->GetChannelManager()->SwitchCurrentChannel(1);
  EXPECT_EQ(view->GetCurrentFrame(), 6);
}

// ---- macro recording ----

TEST_F(Accessors, RecordingOffRecordsNothingWithOrWithoutSelection) {
  InitialUpdate();
  // Zero is also the answer for a recorded command, so only the empty list of lines proves that
  // nothing was written.
  EXPECT_EQ(view->RecordMacroCommand(1543, 0, 0), 0u);
  EXPECT_TRUE(macros.selection->lines.empty());
}

TEST_F(Accessors, RecordingWritesTheSelectionLines) {
  InitialUpdate();
  macros.recording = true;
  EXPECT_EQ(view->RecordMacroCommand(1543, 0, 0), 0u);
  EXPECT_EQ(view->RecordMacroCommand(33212, 1, 1), 0u);
  EXPECT_EQ(view->RecordMacroCommand(33212, 1, 0), 0u);
  EXPECT_EQ(view->RecordMacroCommand(12345, 0, 0), FakeSelection::kNoName);  // the recorder's own code
  // Four calls leave three lines, because 12345 has no registered name and the selection returns
  // before adding one. The second argument picks the Toggle form and the third its true or false.
  EXPECT_EQ(macros.selection->lines,
            (std::vector<std::string>{"ActiveCanvas.Selection.Execute(\"Quon Transfer\")\r\n",
                                      "ActiveCanvas.Selection.Toggle \"Toggle Default Background\", true\r\n",
                                      "ActiveCanvas.Selection.Toggle \"Toggle Default Background\", false\r\n"}));
  // The frame's transport commands come in through the frame's recorder interface.
  static_cast<IMacroCommandRecorder&>(*view).RecordMacroCommand(UINT(32906), 0, 0);
  EXPECT_EQ(macros.selection->lines.back(), "ActiveCanvas.Selection.Execute(\"FrameForward\")\r\n");
}

TEST_F(Accessors, WithoutSelectionRecordingAnswersTheNoSelectionCode) {
  // The view from SetUp already has its selection, so switching macros off matters only to a view
  // built afterwards. That is why the view is replaced here.
  macros.enabled = false;
  view.reset();
  view = std::make_unique<CMfcglView>();
  view->SetDocument(document.get());
  macros.recording = true;
  EXPECT_EQ(view->RecordMacroCommand(1543, 0, 0), CMfcglView::kNoSelection);
  macros.recording = false;
  EXPECT_EQ(view->RecordMacroCommand(1543, 0, 0), 0u);
}

TEST_F(Accessors, TheSelectionDispatchComesWithAReference) {
  IDispatch* dispatch = view->GetSelectionDispatch();
  ASSERT_EQ(dispatch, &macros.selection->dispatch);
  // The fake starts with one reference and GetDispatch adds one for the caller, which makes 2; the
  // release below brings it back to 1.
  EXPECT_EQ(macros.selection->dispatch.references, 2u);
  ReleaseComPointer(&dispatch);
  EXPECT_EQ(macros.selection->dispatch.references, 1u);
  EXPECT_EQ(dispatch, &macros.selection->dispatch);  // the slot keeps its value
  IDispatch* none = nullptr;
  // A slot that holds null and a missing slot must both be accepted.
  ReleaseComPointer(&none);
  ReleaseComPointer(nullptr);
}

// ---- pumping and playlist waits ----

TEST_F(Accessors, PumpMessagesHandlesWhatWaitsAndReturnsOnAnEmptyQueue) {
  PumpMessages();  // nothing waits
  const ReceiverId receiver = hub.AddReceiver("test");
  int handled = 0;
  hub.SetHandler(receiver, 2000, [&](Message&) {
    ++handled;
    return LRESULT(0);
  });
  // The hub runs in its caller-pumped mode, so posting only queues. Both messages wait until
  // PumpMessages, and two equal messages must be handled twice and not merged.
  PostMessage(receiver, 2000, 0, 0);
  PostMessage(receiver, 2000, 0, 0);
  PumpMessages();
  EXPECT_EQ(handled, 2);
  EXPECT_EQ(hub.Pending(), 0u);
}

TEST_F(Accessors, WaitOnPlaylistNeedsAMainFrameAndAWaitingPlaylist) {
  FakePlaylistWait playlist;
  // The event is manual-reset and stays set through the calls below, so the successful waits
  // return at once until ResetEvent.
  SetEvent(playlist.wait);
  EXPECT_FALSE(view->WaitOnPlaylist(true, true));  // no main frame
  host.mainFrame = true;
  EXPECT_FALSE(view->WaitOnPlaylist(true, true));  // no playlist waits
  host.playlist = &playlist;
  // The second argument asks for the notice: the count goes from 0 to 1 here and stays at 1 in the
  // next call, which passes false.
  EXPECT_TRUE(view->WaitOnPlaylist(false, true));
  EXPECT_EQ(playlist.notices, 1);
  EXPECT_TRUE(view->WaitOnPlaylist(true, false));
  EXPECT_EQ(playlist.notices, 1);
  // Reset before the stop event is set. With both signalled, the result would depend on which one
  // the wait looks at first.
  ResetEvent(playlist.wait);
  SetEvent(playlist.stop);
  EXPECT_FALSE(view->WaitOnPlaylist(true, false));  // stopped
}

TEST_F(Accessors, APumpingPlaylistWaitKeepsTheMessagesMoving) {
  FakePlaylistWait playlist;
  host.mainFrame = true;
  host.playlist = &playlist;
  const ReceiverId receiver = hub.AddReceiver("playlist");
  // The playlist's step arrives as a message on this thread; it ends the wait.
  hub.SetHandler(receiver, 2028, [&](Message&) {
    SetEvent(playlist.wait);
    return LRESULT(0);
  });
  // Queued before the wait begins, and only its handler sets the event. A wait that did not pump
  // messages on this thread would never end.
  PostMessage(receiver, 2028, 0, 0);
  EXPECT_TRUE(view->WaitOnPlaylist(true, false));
}

// ---- play button ----

class FakeChildWindow : public IChildFrameWindow {
public:
  void SetTitle(const std::string&) override {}
  void ResizeClient(int32_t, int32_t) override {}
  void DestroyWindow() override {}
  int32_t Width() const override { return 640; }
};

class PlayButton : public CanvasFixture {
protected:
  void SetUp() override {
    CanvasFixture::SetUp();
    // The transport bar comes from the frame, so the frame is created before the canvas. Shown()
    // uses the bar without a null check and relies on the assertion that follows.
    ASSERT_TRUE(frame.Create(&childWindow));
    ASSERT_NE(frame.GetTransportBar(), nullptr);
    CreateCanvas();
  }
  int32_t Shown() const { return frame.GetTransportBar()->GetPlayButtonState(); }
  FakeChildWindow childWindow;
};

TEST_F(PlayButton, AStaticSceneShowsStateOneAndAnAnimatedOneStateZero) {
  PutQuadScene(*memory, 0xFF0000, "still");
  view->UpdatePlayButton(nullptr);
  EXPECT_EQ(Shown(), 1);
  CNode* node = memory->GetSceneGraph()->FindNodeByName("still");
  ASSERT_NE(node, nullptr);
  node->GetAnimation()->SetDuration(10);
  // Two different values, 0.0 at frame 0 and 1.0 at frame 9, make the scene animated; up to here
  // it was a still one and showed state one.
  node->SetKey(0, 0, 0.0, 0, true);
  node->SetKey(0, 9, 1.0, 0, true);
  view->UpdatePlayButton(node);
  EXPECT_EQ(Shown(), 0);
}

TEST_F(PlayButton, APlayingSceneShowsStateTwoEvenWhenStatic) {
  PutQuadScene(*memory, 0xFF0000, "still");
  // The state is set on the scene directly and no play runs, so the result 2 depends on the
  // scene's state alone.
  memory->GetCurrentScene()->SetState(StatePlaying, false);
  view->UpdatePlayButton(nullptr);
  EXPECT_EQ(Shown(), 2);
}

TEST_F(PlayButton, ThePlayFinishedNoticeUpdatesTheButton) {
  PutQuadScene(*memory, 0xFF0000, "still");
  memory->GetCurrentScene()->SetState(StatePlaying, false);
  view->UpdatePlayButton(nullptr);
  // Pins the button at 2 first, so that the 1 at the end can only come from an update after the
  // scene went idle.
  ASSERT_EQ(Shown(), 2);
  memory->GetCurrentScene()->SetState(StateIdle, false);
  ASSERT_NE(view->Receiver(), 0u);
  EXPECT_TRUE(PostMessage(view->Receiver(), 1611, 0, 0));
  hub.PumpMessages();
  EXPECT_EQ(Shown(), 1);
}

TEST_F(PlayButton, AViewWithoutWindowLeavesTheButtonAlone) {
  PutQuadScene(*memory, 0xFF0000, "still");
  window->exists = false;
  view->UpdatePlayButton(nullptr);
  // A static scene would have shown 1, so 0 means the update never reached the bar; the redraw
  // count confirms it.
  EXPECT_EQ(Shown(), 0);
  EXPECT_EQ(frame.GetTransportBar()->Redraws(), 0);
}

// ---- canvas raster ----

class RasterCountingView : public CMfcglView {
public:
  bool ApplyRaster(const SceneRaster& raster, bool redraw, bool fit) override {
    // Recorded before the base runs, which then does the real work. The test can therefore check
    // both the number of calls and the resolution the context ends up with.
    applied.push_back({raster, redraw, fit});
    return CMfcglView::ApplyRaster(raster, redraw, fit);
  }
  struct Applied {
    SceneRaster raster;
    bool redraw, fit;
  };
  std::vector<Applied> applied;
};

using CanvasRaster = BasicCanvasFixture<RasterCountingView>;

TEST_F(CanvasRaster, TheContextTakesTheRasterInSquarePixelsOnce) {
  CreateCanvas();
  // Drops whatever the window creation applied, so the counts below start at the first explicit
  // match.
  view->applied.clear();
  const SceneRaster raster{720, 486, 9, 10, 0, 0, 29.97f};
  view->MatchCanvasRaster(raster);
  ASSERT_EQ(view->applied.size(), 1u);
  EXPECT_FALSE(view->applied[0].redraw);
  EXPECT_TRUE(view->applied[0].fit);
  // 720 pixels of aspect 9:10 make 720 x 9 / 10 = 648 square pixels; the height stays 486.
  const VideoResolution now = view->GetWindowContext()->GetResolution();
  EXPECT_EQ(now.width, 648);
  EXPECT_EQ(now.height, 486);
  EXPECT_EQ(now.parNumerator, 1);
  EXPECT_EQ(now.parDenominator, 1);
  // The context now holds 648 with 1:1 pixels while the argument still says 720 with 9:10.
  // Comparing the two directly would never match and would apply the raster on every call.
  view->MatchCanvasRaster(raster);
  EXPECT_EQ(view->applied.size(), 1u);  // already matching
  view->MatchCanvasRaster(SceneRaster{720, 486, 9, 10, 0, 0, 25.0f});
  EXPECT_EQ(view->applied.size(), 2u);  // the rate differs
}

}  // namespace
}  // namespace kesto::canvas_testing
