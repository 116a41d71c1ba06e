// The executor on a scripted window and main frame: the CONTROL keywords with and without files,
// loops with counts edited during the run, jumps, the end of the list, the channel refusal and lines
// taken out while it runs.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "platform/MessageHub.h"
#include "platform/Worker.h"
#include "playlist/PlayListExecutor.h"
#include "playlist/PlayListWaitParams.h"
#include "playlist/tests/PlayListFakes.h"

namespace kesto {
namespace {

// Runs the playlist executor on its own thread against a scripted window and host, and compares
// what they recorded. RunFrom starts an executor and pumps the hub on the test's thread until the
// executor ends, so window messages are handled there, while the host's calls come from the
// executor's thread. Reading sets the window's cueState and playing clears it. Tests steer a run
// through the onWait and onPlay hooks and the shared stop event, and check the records once the
// run is over.
class ScriptedWindow : public IPlayListWindow {
public:
  explicit ScriptedWindow(MessageHub& hub) : m_hub(hub) {
    m_receiver = hub.AddReceiver("PlayListDialog");
    for (UINT m : {plmsg::kShowWait, plmsg::kExecutorEnded, plmsg::kExecutingLine, plmsg::kCueingLine,
                   plmsg::kPlaceMarkers, plmsg::kFrameToFront}) {
      // One handler serves all the listed messages and notes the code first, so the list keeps the
      // order of arrival whatever the message carries.
      hub.SetHandler(m_receiver, m, [this](Message& message) -> LRESULT {
        messages.push_back(message.message);
        if (message.message == plmsg::kShowWait) {
          // Get returns a pointer that is tested before use, so a message without this block is
          // recorded but adds no wait.
          if (auto* wait = message.block.Get<CPlayListWaitParams>()) {
            waits.push_back(wait->kind);
            // Lets a test answer the wait from here. The wParam says whether showing it is
            // deferred; 0 means at once.
            if (onWait) onWait(*wait, message.wParam);
          }
        }
        if (message.message == plmsg::kExecutingLine) {
          if (auto* text = message.block.Get<std::string>()) executed.push_back(*text);
        }
        return 0;
      });
    }
  }
  // Uses the hub reference, so the hub must outlive the window. The fixture declares the hub first
  // for this.
  ~ScriptedWindow() override { m_hub.RemoveReceiver(m_receiver); }
  ReceiverId GetReceiver() const override { return m_receiver; }
  bool CloseWait() override {
    ++closedWaits;
    return true;
  }
  // While the folder is empty, names reach the host as they stand in the line.
  std::string GetMessageFolder() const override { return folder; }

  std::function<void(const CPlayListWaitParams&, WPARAM)> onWait;
  std::vector<UINT> messages;
  std::vector<int32_t> waits;
  std::vector<std::string> executed;
  int closedWaits = 0;
  std::string folder;

private:
  MessageHub& m_hub;
  ReceiverId m_receiver = 0;
};

// The main frame's read and play as the executor meets them (on its own thread).
class ExecutorHost : public testing::FakePlayListHost {
public:
  // Completes the read on the spot: the done event is already set when the call returns.
  bool PostChannelRead(std::unique_ptr<std::string> file, int32_t channel, HANDLE done) override {
    reads.push_back(*file);
    readChannels.push_back(channel);
    // Stored before the event is set, so an executor that waits for the event finds the new state.
    // A failed read also signals done, and just the 0 left here tells it from a good one.
    if (window) window->cueState.store(readSucceeds ? 1 : 0);
    SetEvent(done);
    return true;
  }
  bool PostChannelPlay(uint32_t target, int32_t channel, HANDLE done, int32_t marker) override {
    (void)marker;
    // A play names no file, so it is booked under the file read last.
    plays.push_back(lastRead());
    targets.push_back(target);
    playChannels.push_back(channel);
    if (window) window->cueState.store(0);
    // Called with the number of plays so far, counted from 1, and before the done event. An edit
    // or a stop made in the hook is thus in place before the executor goes on.
    if (onPlay) onPlay(int(plays.size()));
    SetEvent(done);
    return true;
  }
  void ShowStatusText(const std::string& text) override { statusTexts.push_back(text); }
  // Panel mode: the play is sent with no done event, and a GPI line waits through the main frame.
  bool HasBoardControlPanel() const override { return panel; }
  // Without a done event there is nothing to signal. The onPlay hook isn't called on this path
  // either, so panel tests steer their runs through onWait.
  bool SendChannelPlay(uint32_t target, int32_t channel) override {
    plays.push_back(lastRead());
    targets.push_back(target);
    playChannels.push_back(channel);
    if (window) window->cueState.store(0);
    return true;
  }
  int WaitForPanelGpi(int32_t number) override {
    panelGpis.push_back(number);
    return gpiAnswer;
  }
  std::string lastRead() const { return reads.empty() ? std::string() : reads.back(); }

  IPlayListWindow* window = nullptr;
  bool readSucceeds = true;
  bool panel = false;
  // 1 lets the line play; 2 stands for a cancelled wait and ends the run.
  int gpiAnswer = 1;
  std::vector<int32_t> panelGpis;
  std::vector<std::string> reads, plays, statusTexts;
  std::vector<int32_t> readChannels, playChannels;
  std::vector<uint32_t> targets;
  std::function<void(int)> onPlay;
};

struct ExecutorFixture : ::testing::Test {
  ExecutorFixture() : hub(QueueMessageHub::Mode::CallerPumps), grid(&hub), window(hub) {
    // The hub is installed globally as well as handed to grid and window; the destructor takes it
    // back before the hub is destroyed.
    SetMessageHub(&hub);
    host.window = &window;
    host.channels = {0, 1, 2};
    grid.SetView(&view);
    for (const ColumnInfo& column : set.table) {
      if (column.id < 0) break;
      grid.AddColumn(column);
    }
    grid.InitLines(true, 0);
    // Manual reset and not signalled. Once set it stays set, so a test that starts another run
    // after a stop or an "End" must call ResetEvent first.
    stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  }
  ~ExecutorFixture() override {
    grid.SetView(nullptr);
    CloseHandle(stop);
    SetMessageHub(nullptr);
  }
  // Writes all three fields, so arguments left out clear what an earlier run had there. CHANNEL is
  // left alone and is set separately.
  void Line(int32_t row, const std::string& control, const std::string& file = {}, const std::string& parameter = {}) {
    CPlayListLine* line = grid.GetLineAt(row);
    line->SetField(plcol::kControl, control);
    line->SetField(plcol::kFileName, file);
    line->SetField(plcol::kParameter, parameter);
  }
  // Runs an executor from the line to its end, serving its messages meanwhile.
  void RunFrom(int32_t start, int32_t runMode, uint32_t offset = 0) {
    executor = std::make_unique<CPlayListExecutor>();
    auto record = std::make_unique<PlayListStartRecord>();
    record->grid = &grid;
    record->stopEvent = stop;
    record->window = &window;
    record->frameRate = 30.0f;
    record->startLine = start;
    record->runMode = runMode;
    record->timecodeOffset = offset;
    executor->Initialize(std::move(record));
    executor->Resume();
    while (WaitForSingleObject(executor->Thread(), 5) != WAIT_OBJECT_0) hub.PumpMessages();
    // Catches what was sent between the last pump and the end of the thread; kExecutorEnded, which
    // many tests expect as the last message, can fall into that gap.
    hub.PumpMessages();
  }

  testing::FakeGridView view;
  QueueMessageHub hub;
  ExecutorHost host;
  CPlayListCtrl grid;
  ScriptedWindow window;
  PlayListColumnSet set = BuildStandardColumnSet(PlayListChannelChoices(false, false));
  HANDLE stop = nullptr;
  std::unique_ptr<CPlayListExecutor> executor;
};

// Four lines with a file or a keyword are passed over on the way: no CONTROL, "Skip", no file, and
// the line behind "End". Just "one", "two" and "three" are read and played.
TEST_F(ExecutorFixture, KeywordsPlayTheirFilesAndPassOverTheRest) {
  Line(0, "Wait For Key", "one");
  Line(1, "", "skipped");                 // no CONTROL: passed over even with a file
  Line(2, "Delay", "two", "00:00:00:00"); // no delay: no wait
  Line(3, "Skip", "skipped");
  Line(4, "Wait For Key");                // no file: passed over
  Line(5, "Timecode", "three", "10:00:00:00");
  Line(6, "End");
  Line(7, "Delay", "never", "00:00:01:00");
  RunFrom(0, 1);
  EXPECT_EQ(host.reads, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(host.plays, (std::vector<std::string>{"one", "two", "three"}));
  ASSERT_EQ(host.targets.size(), 3u);
  // All bits set is the target of a line without a time code.
  EXPECT_EQ(host.targets[0], 0xFFFFFFFFu);
  // The time code is packed with one hex digit per decimal digit, two each for hours, minutes,
  // seconds and frames: 10:00:00:00 becomes 0x10000000.
  EXPECT_EQ(host.targets[2], 0x10000000u);
  // The Delay of zero shows no wait, so two waits stand for three played lines.
  EXPECT_EQ(window.waits, (std::vector<int32_t>{kWaitKey, kWaitTimecode}));
  EXPECT_EQ(window.messages.back(), plmsg::kExecutorEnded);
  EXPECT_EQ(executor->GetRunMode(), 0);
  EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_OBJECT_0);  // "End" signals the stop
  EXPECT_EQ(window.executed.front(), "Wait For Key");
}

TEST_F(ExecutorFixture, DelaysWaitAndNamesBecomeMessagePaths) {
  window.folder = "C:\\Messages\\";
  Line(0, "Delay", "12", "00:00:02:00");
  Line(1, "Delay", "D:\\other\\x.kst", "00:00:00:00");
  Line(2, "End");
  RunFrom(0, 1);
  // A bare number is padded to eight digits and gets the folder and the extension: "12" becomes
  // 00000012.kst. A name with its own path is used unchanged.
  EXPECT_EQ(host.reads, (std::vector<std::string>{"C:\\Messages\\00000012.kst", "D:\\other\\x.kst"}));
  EXPECT_EQ(window.waits, (std::vector<int32_t>{kWaitDelay}));
}

TEST_F(ExecutorFixture, AOneStepTakeCuesThenPlaysTheCuedLineAndCuesTheNext) {
  Line(0, "Delay", "first", "00:00:00:00");
  Line(1, "Delay", "second", "00:00:00:00");
  RunFrom(0, 0);  // nothing cued: the step cues the line
  EXPECT_TRUE(host.plays.empty());
  EXPECT_EQ(host.reads, (std::vector<std::string>{"first"}));
  // The cue stays in the window after this executor has ended, and that is what makes the next
  // step play and not cue again.
  EXPECT_EQ(window.cueState.load(), 1);
  EXPECT_EQ(executor->GetCurrentLine(), 0);
  RunFrom(0, 0);  // the cued line plays and the next is cued
  EXPECT_EQ(host.plays, (std::vector<std::string>{"first"}));
  EXPECT_EQ(host.reads, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(executor->GetCurrentLine(), 1);
  RunFrom(1, 0);
  EXPECT_EQ(host.plays, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ExecutorFixture, LoopCountsRunTheBodyAndFollowEdits) {
  struct Case {
    const char* parameter;
    int editAtPlay;  // 0: none
    const char* edited;
    size_t plays;
  };
  const Case cases[] = {
      {"000,002", 0, "", 2},
      {"000,001", 0, "", 1},
      {"000,002", 2, "000,003", 4},
  };
  for (const Case& c : cases) {
    // The hook's number is the size of this list, so it must start at zero for editAtPlay to hit
    // the intended play.
    host.plays.clear();
    host.reads.clear();
    // "End" in the case before left the stop signalled, which would end this run too.
    ResetEvent(stop);
    window.cueState.store(0);
    Line(0, "Delay", "a", "00:00:00:00");
    Line(1, "Loop", "", c.parameter);
    Line(2, "End");
    host.onPlay = [&](int n) {
      if (n == c.editAtPlay) grid.GetLineAt(1)->SetField(plcol::kParameter, c.edited);
    };
    RunFrom(0, 1);
    EXPECT_EQ(host.plays.size(), c.plays) << c.parameter;
    // A finished loop leaves no entry behind in the executor.
    EXPECT_EQ(executor->LoopCount(), 0u);
  }
}

// A count of 0 has no end. The stop is set within the fifth play, before that play reports done,
// so no sixth one starts.
TEST_F(ExecutorFixture, AnEndlessLoopRunsUntilStopped) {
  Line(0, "Delay", "a", "00:00:00:00");
  Line(1, "Loop", "", "000,000");
  host.onPlay = [&](int n) {
    if (n == 5) SetEvent(stop);
  };
  RunFrom(0, 1);
  EXPECT_EQ(host.plays.size(), 5u);
  EXPECT_EQ(window.messages.back(), plmsg::kExecutorEnded);
}

TEST_F(ExecutorFixture, LoopErrorsStopTheRun) {
  for (const char* parameter : {"000", "777,002"}) {
    host.messages.clear();
    host.plays.clear();
    ResetEvent(stop);
    Line(0, "Loop", "", parameter);
    Line(1, "Delay", "a", "00:00:00:00");
    RunFrom(0, 1);
    EXPECT_TRUE(host.plays.empty()) << parameter;
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find(std::string(parameter) == "000" ? "Invalid Loop Parameter" : "Invalid Line Number"),
              std::string::npos);
  }
}

TEST_F(ExecutorFixture, GotoJumpsAndAMissingNumberEndsTheRun) {
  Line(0, "Goto", "", "2");
  Line(1, "Delay", "x", "00:00:00:00");
  Line(2, "Delay", "y", "00:00:00:00");
  Line(3, "End");
  RunFrom(0, 1);
  EXPECT_EQ(host.plays, (std::vector<std::string>{"y"}));
  host.plays.clear();
  ResetEvent(stop);
  Line(0, "Goto", "", "777");
  RunFrom(0, 1);
  EXPECT_TRUE(host.plays.empty());
  EXPECT_EQ(executor->GetCurrentLine(), 0);
}

TEST_F(ExecutorFixture, TheAdvanceAtTheLastLineMarksAnEndAfterTheStart) {
  Line(300, "Delay", "last", "00:00:00:00");
  RunFrom(300, 1);
  EXPECT_EQ(host.plays, (std::vector<std::string>{"last"}));
  // The lines behind 300 are empty, so the advance runs to the bottom. The executor then writes
  // "End" into the line after the start.
  EXPECT_EQ(grid.GetLineAt(301)->FieldText(plcol::kControl), "End");
  // A last line that loops keeps the run there.
  ResetEvent(stop);
  host.plays.clear();
  Line(301, "");
  Line(499, "Goto", "", "300");
  Line(300, "Delay", "again", "00:00:00:00");
  host.onPlay = [&](int n) {
    if (n == 3) SetEvent(stop);
  };
  RunFrom(300, 1);
  EXPECT_EQ(host.plays.size(), 3u);
}

// With this host setup both the transition "1->2" and channel "2" are refused. Each gives a status
// text and no read, and the run goes on to the line with channel 1.
TEST_F(ExecutorFixture, UnsupportedChannelConfigurationsAreRefused) {
  host.secondContext = true;
  host.highest = 1;
  Line(0, "Delay", "z", "00:00:00:00");
  grid.GetLineAt(0)->SetField(plcol::kChannel, "1->2");
  Line(1, "Delay", "w", "00:00:00:00");
  grid.GetLineAt(1)->SetField(plcol::kChannel, "2");
  Line(2, "Delay", "v", "00:00:00:00");
  grid.GetLineAt(2)->SetField(plcol::kChannel, "1");
  Line(3, "End");
  RunFrom(0, 1);
  EXPECT_EQ(host.statusTexts.size(), 2u);
  EXPECT_EQ(host.statusTexts[0], "Specified channel configuration is not supported on this system");
  EXPECT_EQ(host.reads, (std::vector<std::string>{"v"}));
  EXPECT_EQ(host.readChannels, (std::vector<int32_t>{1}));
}

// The read reports done but leaves nothing cued. The executor then has the window close the key
// wait once, plays nothing and moves on to "End".
TEST_F(ExecutorFixture, AFailedReadClosesTheWaitAndGoesOn) {
  host.readSucceeds = false;
  Line(0, "Wait For Key", "missing");
  Line(1, "End");
  RunFrom(0, 1);
  EXPECT_TRUE(host.plays.empty());
  EXPECT_EQ(window.closedWaits, 1);
}

TEST_F(ExecutorFixture, LinesTakenOutMoveToTheEnd) {
  executor = std::make_unique<CPlayListExecutor>();
  auto record = std::make_unique<PlayListStartRecord>();
  record->grid = &grid;
  record->stopEvent = stop;
  record->window = &window;
  record->startLine = 10;
  Line(3, "Delay", "gone", "00:00:01:00");
  // Fetched before the removal. The line is emptied and moved to the end, not destroyed, so the
  // pointer still leads to it while row 3 then holds another line.
  CPlayListLine* moved = grid.GetLineAt(3);
  executor->Initialize(std::move(record));
  EXPECT_TRUE(executor->RemoveLine(3));
  EXPECT_EQ(executor->GetCurrentLine(), 9);
  EXPECT_EQ(moved->FieldText(plcol::kControl), "");
  // 499 is the last valid row; 500 and -1 lie just outside and are refused.
  EXPECT_TRUE(executor->RemoveLine(499));
  EXPECT_FALSE(executor->RemoveLine(500));
  EXPECT_FALSE(executor->RemoveLine(-1));
  executor.reset();  // never resumed: it ends through its stop event
  hub.PumpMessages();
  EXPECT_EQ(window.messages.back(), plmsg::kExecutorEnded);
}

TEST_F(ExecutorFixture, InPanelModeTheLinesWaitInTheExecutorsThread) {
  host.panel = true;
  std::vector<WPARAM> showNow;
  // The operator ends the key wait through the window; the delay ends by itself after its time.
  window.onWait = [&](const CPlayListWaitParams& wait, WPARAM deferred) {
    showNow.push_back(deferred);
    // Sets the wait's own event for the key wait alone. Doing it for the delay too would end that
    // early and hide whether it runs out by itself.
    if (wait.kind == kWaitKey) SetEvent(wait.event);
  };
  Line(0, "Wait For Key", "one");
  // Six frames at 30 frames per second are 200 ms, long enough to show a wait and short enough for
  // a test.
  Line(1, "Delay", "two", "00:00:00:06");
  Line(2, "GPI", "three", "5 - Input");
  Line(3, "End");
  grid.GetLineAt(2)->SetField(plcol::kChannel, "2");
  RunFrom(0, 1);
  EXPECT_EQ(host.plays, (std::vector<std::string>{"one", "two", "three"}));
  // A line without a channel gives 0, the last line its own 2.
  EXPECT_EQ(host.playChannels, (std::vector<int32_t>{0, 0, 2})) << "channels are used unchanged";
  EXPECT_EQ(host.readChannels.back(), 2);
  // The GPI line shows no wait in the window; it asks the host, which gets the 5 from the start of
  // "5 - Input".
  EXPECT_EQ(window.waits, (std::vector<int32_t>{kWaitKey, kWaitDelay}));
  EXPECT_EQ(showNow, (std::vector<WPARAM>{0, 0})) << "the waits show at once";
  EXPECT_EQ(host.panelGpis, std::vector<int32_t>{5});
  EXPECT_EQ(window.messages.back(), plmsg::kExecutorEnded);
}

TEST_F(ExecutorFixture, InPanelModeACancelledGpiWaitOrTheStopEndsTheRun) {
  host.panel = true;
  host.gpiAnswer = 2;
  Line(0, "GPI", "one", "3 - Input");
  Line(1, "Delay", "never", "00:00:00:00");
  RunFrom(0, 1);
  EXPECT_TRUE(host.plays.empty()) << "a cancelled GPI wait plays nothing";
  EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_OBJECT_0);
  // The file is read before the GPI wait, so a cancelled line still leaves one read.
  EXPECT_EQ(host.reads, std::vector<std::string>{"one"});

  // A key wait nobody answers ends on the stop event.
  ResetEvent(stop);
  host.reads.clear();
  window.onWait = [&](const CPlayListWaitParams& wait, WPARAM) {
    // Sets the stop event and not the wait's own, so the executor has to watch both while it waits
    // for the key.
    if (wait.kind == kWaitKey) SetEvent(stop);
  };
  Line(0, "Wait For Key", "one");
  RunFrom(0, 1);
  EXPECT_TRUE(host.plays.empty());
  EXPECT_EQ(window.messages.back(), plmsg::kExecutorEnded);
}

}  // namespace
}  // namespace kesto
