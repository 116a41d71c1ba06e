// The canvas's playback commands on the memory channel: key navigation at the ends, Ctrl+Play on the
// output with its macro line, the canvas preview and its end message, stopping during a channel
// switch, and the timer that stops a play run past the frame count.
#include <gtest/gtest.h>

#include <chrono>

#include "canvas/tests/CanvasEditFixture.h"
#include "playout/FrameBufferMemory.h"

namespace kesto::canvas_testing {
namespace {

class PlaybackTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    memory->SetPromptToPlayPreference(false);
    square = AddSquare("Square", 0.0, 0.0);
    square->SetOutFrame(square->GetInFrame() + kFrames - 1, false, true);
    square->SetKey(XPosition, 2, 0.1, ModeDefault, true);
    square->SetKey(XPosition, kFrames - 1, 0.2, ModeDefault, true);
    view->UpdateAnimationLength(nullptr);
  }
  // Pumps the canvas's messages until the event is signalled; false after the limit.
  bool PumpUntil(HANDLE event) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
      hub.PumpMessages();
      if (WaitForSingleObject(event, 20) == WAIT_OBJECT_0) {
        hub.PumpMessages();
        return true;
      }
    }
    return false;
  }
  std::vector<std::string> RecordedLines() { return macros.selection ? macros.selection->lines : std::vector<std::string>{}; }

  static constexpr int32_t kFrames = 6;
  CNode* square = nullptr;
};

TEST_F(PlaybackTest, KeyNavigationStopsAtBothEnds) {
  const int32_t last = view->GetFrameCount();
  ASSERT_GT(last, 2);
  macros.recording = true;
  view->OnPrevKey();  // at frame 0: nothing, not even the macro line
  EXPECT_EQ(view->GetCurrentFrame(), 0);
  EXPECT_TRUE(RecordedLines().empty());

  view->OnNextKey();
  EXPECT_EQ(view->GetCurrentFrame(), 2);
  EXPECT_EQ(memory->GetPlayFrame(), 2);
  EXPECT_EQ(document->GetCurrentFrame(), 2);
  view->OnNextKey();
  EXPECT_EQ(view->GetCurrentFrame(), kFrames - 1);
  view->OnNextKey();  // no key after it: the end of the scene
  EXPECT_EQ(view->GetCurrentFrame(), last);
  const size_t lines = RecordedLines().size();
  view->OnNextKey();  // at the end: nothing
  EXPECT_EQ(view->GetCurrentFrame(), last);
  EXPECT_EQ(RecordedLines().size(), lines);
  ASSERT_FALSE(RecordedLines().empty());
  EXPECT_EQ(RecordedLines().front(), "ActiveCanvas.Selection.Execute(\"Next KeyFrame\")\r\n");

  view->OnPrevKey();
  EXPECT_EQ(view->GetCurrentFrame(), last == kFrames - 1 ? 2 : kFrames - 1);
  view->OnGoToEnd();
  EXPECT_EQ(view->GetCurrentFrame(), last);
  EXPECT_FALSE(host.timeDisplays.empty());
}

TEST_F(PlaybackTest, CtrlPlayPlaysTheOutputOnlyAndRecordsItsLine) {
  macros.recording = true;
  keys.SetKeyDown(VK_CONTROL, true);
  view->OnPlay();
  keys.SetKeyDown(VK_CONTROL, false);
  EXPECT_FALSE(memory->IsPreviewPlaying());
  ASSERT_TRUE(PumpUntil(memory->GetPlayingEvent()));
  memory->StopWorkers();
  EXPECT_GT(memory->GetRenderedCount(), 0);
  EXPECT_FALSE(memory->IsPreviewWorkerRunning());
  EXPECT_EQ(macros.macroLines, std::vector<std::string>{"ActiveCanvas.Scene.Play PlayOutput, PlayWait\r\n"});
  EXPECT_EQ(output.sceneWindows, (std::vector<bool>{true, false}));
  EXPECT_EQ(host.frameActivations, 1);
}

TEST_F(PlaybackTest, ThePlayOnOutputRequestCountsAsCtrlOnce) {
  macros.recording = true;
  view->OnCmdMsg(CMfcglView::kCmdPlayOnOutput, CN_COMMAND, nullptr);
  EXPECT_FALSE(view->IsPlayOnOutputRequested());
  ASSERT_TRUE(PumpUntil(memory->GetPlayingEvent()));
  memory->StopWorkers();
  ASSERT_EQ(macros.macroLines.size(), 1u);
  EXPECT_EQ(macros.macroLines[0], "ActiveCanvas.Scene.Play PlayOutput, PlayWait\r\n");
}

TEST_F(PlaybackTest, PlayPreviewsOnTheCanvasAndItsEndReleasesTheWaiters) {
  macros.recording = true;
  view->OnPlay();
  EXPECT_EQ(macros.macroLines, std::vector<std::string>{"ActiveCanvas.Scene.Play PlayPreview, PlayWait\r\n"});
  ASSERT_TRUE(PumpUntil(view->GetPlayingEvent()));
  memory->StopWorkers();
  EXPECT_EQ(memory->GetRenderedCount(), 0);  // the output played nothing
  EXPECT_FALSE(memory->IsCueing());
  // A second play is refused while one runs; after the end it starts again.
  EXPECT_TRUE(view->StartPlayback());
  EXPECT_FALSE(memory->PlayFromCanvas());
  ASSERT_TRUE(PumpUntil(view->GetPlayingEvent()));
  memory->StopWorkers();
}

TEST_F(PlaybackTest, TheEndMessageOfTheOutputStopsAndKeepsEditOnOutput) {
  memory->SetCueing(true);
  view->SetEditingOnOutput(true);
  ResetEvent(view->GetPlayingEvent());
  view->OnPlayEnded(WPARAM(memory->GetNumber()), 0);
  EXPECT_FALSE(memory->IsCueing());
  EXPECT_TRUE(view->IsEditingOnOutput());
  EXPECT_EQ(WaitForSingleObject(view->GetPlayingEvent(), 0), WAIT_OBJECT_0);

  memory->SetCueing(true);
  ResetEvent(view->GetPlayingEvent());
  view->OnPlayEnded(WPARAM(memory->GetNumber()), 1);  // the canvas side
  EXPECT_FALSE(memory->IsCueing());
  EXPECT_EQ(WaitForSingleObject(view->GetPlayingEvent(), 0), WAIT_OBJECT_0);
}

TEST_F(PlaybackTest, StoppingDuringAChannelSwitchOnlyEndsEditOnOutput) {
  memory->SetCueing(true);
  view->SetChannelSwitching(true);
  view->SetPlaying(true);
  view->SetEditingOnOutput(true);
  ResetEvent(view->GetPlayingEvent());
  EXPECT_EQ(view->StopPlayback(false), 0);
  EXPECT_FALSE(view->IsEditingOnOutput());
  EXPECT_NE(WaitForSingleObject(view->GetPlayingEvent(), 0), WAIT_OBJECT_0);  // not a full stop
  view->SetChannelSwitching(false);
  view->SetPlaying(false);
}

TEST_F(PlaybackTest, TheTimerStopsAPlayPastTheFrameCount) {
  memory->SetCueing(true);
  memory->SetCurrentFrame(view->GetFrameCount() + 3, false);
  memory->SetAbort(false);
  view->OnTimer(1);
  EXPECT_TRUE(memory->IsAborted());
  EXPECT_FALSE(memory->IsCueing());

  memory->SetAbort(false);
  memory->SetCueing(true);
  memory->SetCurrentFrame(1, false);
  view->OnTimer(1);  // within the scene: the play goes on
  EXPECT_FALSE(memory->IsAborted());
  EXPECT_TRUE(memory->IsCueing());
  ASSERT_FALSE(host.timeDisplays.empty());
  EXPECT_TRUE(host.timeDisplays.back().second);
  memory->SetCueing(false);
}

}  // namespace
}  // namespace kesto::canvas_testing
