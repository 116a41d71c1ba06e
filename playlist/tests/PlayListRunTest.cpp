// The playlist window's running part on a scripted main frame: Play runs the list and reports back,
// a Take steps once and a second Take meanwhile is ignored, a cancelled wait stops the run and aborts
// the canvas's playback, nothing runs without a main frame, and GPI lines wait for the GPI manager's
// input through its listener slot or pulse its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>

#include "platform/MessageHub.h"
#include "playlist/PlayListRun.h"
#include "playlist/tests/PlayListFakes.h"

namespace kesto {
namespace {

// The main frame's read and play as the executor meets them, and its GPI manager's lines.
class RunHost : public testing::FakePlayListHost {
public:
  ReceiverId GetMainFrame() const override { return mainFrameReceiver; }
  bool PostChannelRead(std::unique_ptr<std::string> file, int32_t channel, HANDLE done) override {
    (void)channel;
    reads.push_back(*file);
    if (window) window->cueState.store(1);
    SetEvent(done);
    return true;
  }
  bool PostChannelPlay(uint32_t target, int32_t channel, HANDLE done, int32_t marker) override {
    (void)target;
    (void)channel;
    (void)marker;
    plays.push_back(reads.empty() ? std::string() : reads.back());
    if (window) window->cueState.store(0);
    SetEvent(done);
    return true;
  }
  // The played scene lasts while the test says so (the executor watches it from its thread).
  bool IsChannelSceneFinished(int32_t channel) override {
    (void)channel;
    return sceneFinished ? sceneFinished() : true;
  }
  void AbortCanvasPlayback() override { ++aborts; }
  int32_t GetManagerGpiDirection(int32_t number) override {
    auto found = gpis.find(number);
    return found != gpis.end() ? found->second : -1;
  }
  void PulseManagerGpiOutput(int32_t number) override { pulses.push_back(number); }
  void ListenForGpi(CPlayListWaits* waits) override {
    listening = waits;
    ++listens;
  }
  void StopListeningForGpi(CPlayListWaits* waits) override {
    if (listening == waits) listening = nullptr;
  }

  std::function<bool()> sceneFinished;
  ReceiverId mainFrameReceiver = 77;
  IPlayListWindow* window = nullptr;
  std::vector<std::string> reads, plays;
  int aborts = 0;
  std::map<int32_t, int32_t> gpis;  // number -> direction
  std::vector<int32_t> pulses;
  CPlayListWaits* listening = nullptr;
  int listens = 0;
};

struct RunFixture : ::testing::Test {
  RunFixture() : hub(QueueMessageHub::Mode::CallerPumps), grid(&hub) {
    SetMessageHub(&hub);
    host.channels = {0};
    grid.SetView(&view);
    for (const ColumnInfo& column : set.table) {
      if (column.id < 0) break;
      grid.AddColumn(column);
    }
    grid.InitLines(true, 0);
    run = std::make_unique<CPlayListRun>(hub, grid);
    host.window = run.get();
    run->onStatusText = [this](const std::string& text) { statusTexts.push_back(text); };
  }
  ~RunFixture() override {
    run.reset();
    grid.SetView(nullptr);
    SetMessageHub(nullptr);
  }
  void Line(int32_t row, const std::string& control, const std::string& file = {}, const std::string& parameter = {}) {
    CPlayListLine* line = grid.GetLineAt(row);
    line->SetField(plcol::kControl, control);
    line->SetField(plcol::kFileName, file);
    line->SetField(plcol::kParameter, parameter);
  }
  // Serves the hub until the run's executor has ended and reported it.
  void Finish() {
    ASSERT_NE(run->GetExecutor(), nullptr);
    while (!run->GetExecutor()->HasEnded()) {
      hub.PumpMessages();
      WaitForSingleObject(run->GetExecutor()->Thread(), 5);
    }
    hub.PumpMessages();
  }

  testing::FakeGridView view;
  QueueMessageHub hub;
  RunHost host;
  CPlayListCtrl grid;
  PlayListColumnSet set = BuildStandardColumnSet(PlayListChannelChoices(false, false));
  std::unique_ptr<CPlayListRun> run;
  std::vector<std::string> statusTexts;
};

TEST_F(RunFixture, PlayRunsTheListAndTheReportsReachTheWindow) {
  Line(0, "Delay", "one", "00:00:00:00");
  Line(1, "Delay", "two", "00:00:00:00");
  Line(2, "End");
  EXPECT_TRUE(run->IsPlayEnabled());
  EXPECT_FALSE(run->IsStopEnabled());
  run->OnPlay();
  EXPECT_EQ(RunningPlayList(), run.get());
  EXPECT_FALSE(run->IsPlayEnabled());
  EXPECT_FALSE(run->IsTakeEnabled());
  EXPECT_TRUE(run->IsStopEnabled());
  EXPECT_FALSE(run->IsTakeAllowed());
  Finish();
  EXPECT_EQ(host.plays, (std::vector<std::string>{"one", "two"}));
  // The executed CONTROL texts and the cued lines' "EFFECT FILE NAME" became the status text.
  EXPECT_NE(std::find(statusTexts.begin(), statusTexts.end(), "Delay"), statusTexts.end());
  EXPECT_NE(std::find(statusTexts.begin(), statusTexts.end(), " two"), statusTexts.end());
  EXPECT_EQ(run->GetStatusText(), "Stopped");
  EXPECT_TRUE(run->IsPlayEnabled());
  EXPECT_TRUE(run->IsTakeEnabled());
  EXPECT_FALSE(run->IsStopEnabled());
  EXPECT_TRUE(run->IsTakeAllowed());
  EXPECT_GE(run->GetAirLine(), 0);  // a line went to air
  EXPECT_FALSE(run->IsExecutorRunning());
}

TEST_F(RunFixture, ATakeStepsOnceAndASecondTakeMeanwhileIsIgnored) {
  Line(0, "Delay", "one", "00:00:00:00");
  Line(1, "Delay", "two", "00:00:00:00");
  run->OnTake();
  CPlayListExecutor* first = run->GetExecutor();
  ASSERT_NE(first, nullptr);
  run->OnTake();  // the previous take has not finished
  EXPECT_EQ(run->GetExecutor(), first);
  Finish();
  EXPECT_TRUE(run->IsTakeAllowed());
  // One step reads the line; the next take plays it and cues the following one.
  EXPECT_EQ(host.reads, (std::vector<std::string>{"one"}));
  EXPECT_TRUE(host.plays.empty());
  run->OnTake();
  EXPECT_NE(run->GetExecutor(), nullptr);
  Finish();
  EXPECT_EQ(host.plays, (std::vector<std::string>{"one"}));
}

TEST_F(RunFixture, ACancelledWaitStopsTheRunAndAbortsTheCanvasPlayback) {
  Line(0, "Wait For Key", "one");
  Line(1, "Delay", "two", "00:00:00:00");
  int shown = 0;
  run->GetWaits()->runDialog = [&](CPlayListWaitDialog& dialog) {
    ++shown;
    EXPECT_EQ(dialog.GetWait().kind, kWaitKey);
    EXPECT_EQ(dialog.OnKey(27), 0);  // Escape cancels: 0x4B8 to the window
    return dialog.Result();
  };
  host.sceneFinished = [] { return false; };  // the scene plays until the run stops
  run->OnPlay();
  Finish();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(host.aborts, 1);
  EXPECT_EQ(RunningPlayList(), nullptr);
  EXPECT_EQ(WaitForSingleObject(run->GetStopEvent(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(host.plays, (std::vector<std::string>{"one"}));  // "two" never played
  EXPECT_EQ(run->GetStatusText(), "Stopped");
  EXPECT_TRUE(run->IsPlayEnabled());
  EXPECT_FALSE(run->GetWaits()->HasCurrentWait());
}

TEST_F(RunFixture, NothingRunsWithoutAMainFrame) {
  host.mainFrameReceiver = 0;
  Line(0, "Delay", "one", "00:00:00:00");
  run->OnPlay();
  run->OnTake();
  EXPECT_EQ(run->GetExecutor(), nullptr);
  EXPECT_TRUE(run->IsPlayEnabled());
  run->OnStop();
  EXPECT_EQ(host.aborts, 0);
  EXPECT_EQ(RunningPlayList(), nullptr);
}

TEST_F(RunFixture, GpiLinesWaitForTheManagersInputAndPulseItsOutput) {
  host.gpis = {{3, 0}, {5, 1}};
  Line(0, "GPI", "one", "3 - Input");
  Line(1, "GPI", "two", "5 - Output");
  Line(2, "GPI", "three", "3 - Output");  // an input asked to drive: the line goes on, nothing pulses
  Line(3, "End");
  std::vector<int32_t> numbers;
  std::atomic<bool> waitEnded{false};
  // The first line's scene plays until its wait has ended, as the channel's play waits for it.
  host.sceneFinished = [&] { return host.plays.size() > 1 || waitEnded.load(); };
  run->GetWaits()->runDialog = [&](CPlayListWaitDialog& dialog) {
    numbers.push_back(dialog.GetWait().gpiNumber);
    EXPECT_EQ(host.listening, run->GetWaits());  // the wait holds the listener slot
    EXPECT_FALSE(run->GetWaits()->OnGpiInput(4));  // another input is not taken
    dialog.OnTimer(CPlayListWaitDialog::kTimerId);
    EXPECT_FALSE(dialog.HasEnded());
    EXPECT_TRUE(run->GetWaits()->OnGpiInput(3));
    dialog.OnTimer(CPlayListWaitDialog::kTimerId);  // the once-a-second poll finds the event set
    EXPECT_TRUE(dialog.HasEnded());
    waitEnded = true;
    return dialog.Result();
  };
  run->OnPlay();
  Finish();
  EXPECT_EQ(numbers, (std::vector<int32_t>{3}));
  EXPECT_EQ(host.pulses, (std::vector<int32_t>{5}));
  EXPECT_EQ(host.plays, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(host.listening, nullptr);  // given back when the wait ended
  EXPECT_GE(host.listens, 1);
}

}  // namespace
}  // namespace kesto
