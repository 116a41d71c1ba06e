// The channel's cue and play worker: one job per resume in the order the channel expects, resumes that
// arrive during a job, failed jobs, and a stop that is bounded and never kills.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageHub.h"
#include "platform/Sync.h"
#include "playout/ChannelHooks.h"
#include "playout/FBPlayThread.h"

namespace kesto::testing {
namespace {

// Generous: only a broken worker ever waits this long.
constexpr DWORD kJobWaitMs = 20000;
// The board kind of a channel that drives its board itself (bit 0).
constexpr int32_t kOwnBoardKind = 1;

// A channel that writes down what the worker asks of it.
class FakeWorkerChannel : public IWorkerChannel {
public:
  // One count per finished job, so jobs that end close together are all seen.
  FakeWorkerChannel() { jobDone = CreateSemaphore(nullptr, 0, 1000, nullptr); }
  ~FakeWorkerChannel() override { CloseHandle(jobDone); }

  int32_t GetNumber() const override { return 3; }
  int32_t GetBoardKind() const override { return kind; }
  // The idle call is the last step the worker asks of the channel in a job. It is noted before the
  // semaphore is released, so Events() holds the whole job once WaitJob returns.
  void SetWorkerRunning(WorkerMode mode, bool on) override {
    Note(std::string(on ? "running " : "idle ") + (mode == kWorkerModeBoardPlay ? "play" : "preview"));
    if (!on) ReleaseSemaphore(jobDone, 1, nullptr);
  }
  void SetOutputCleared(bool on) override {
    outputCleared = on;
    Note(on ? "cleared" : "not cleared");
  }
  bool IsOutputCleared() const override { return outputCleared; }
  // This, PlayLegacy and RunPreviewPlay all end in Play, so the settings below work the same for
  // each kind of job.
  int32_t PlayOnBoard(int32_t value) override {
    Note("PlayOnBoard " + std::to_string(value));
    return Play();
  }
  int32_t PlayLegacy() override {
    Note("PlayLegacy");
    return Play();
  }
  // The answer matters to the worker: after a back-end play, false makes the job's result 0
  // whatever the play returned.
  bool ReleaseOffscreenContext() override {
    Note("release offscreen");
    return hasOffscreen;
  }
  void SetPlayingEvents(bool signalled, bool includeCanvas) override {
    // Two digits, signalled then includeCanvas: "playing events 11" means both were true.
    Note(std::string("playing events ") + (signalled ? "1" : "0") + (includeCanvas ? "1" : "0"));
  }
  bool IsAborted() const override { return aborted; }
  void SetAbort(bool on) override {
    aborted = on;
    Note(on ? "abort" : "abort cleared");
  }
  bool IsAbortReportSuppressed() const override { return noAbortReport; }
  void SetPreviewPlaying(bool on) override { Note(on ? "preview on" : "preview off"); }
  int32_t RunPreviewPlay() override {
    Note("RunPreviewPlay");
    return Play();
  }
  void ReleaseCanvasContext() override { Note("release canvas"); }
  ReceiverId GetCanvasViewReceiver() const override { return canvasView; }
  ReceiverId GetMainWindowReceiver() const override { return mainWindow; }
  void ShowError(const std::string& text) override { Note("error: " + text); }
  void AfterWorkerJob() override { Note("after job"); }

  // Returns a copy taken under the lock, since the worker's thread may be adding notes at the same
  // time.
  std::vector<std::string> Events() {
    std::lock_guard lock(m_lock);
    return m_events;
  }
  void ClearEvents() {
    std::lock_guard lock(m_lock);
    m_events.clear();
  }
  // Takes one count, so two jobs need two calls. Returns false when no job ends within the limit.
  bool WaitJob() { return WaitForSingleObject(jobDone, kJobWaitMs) == WAIT_OBJECT_0; }

  // What the play does.
  std::atomic<int32_t> kind{kBoardKindLegacy};
  std::atomic<int32_t> playResult{1};
  std::atomic<bool> throwInPlay{false};
  std::atomic<bool> clearOutputInPlay{false};
  std::atomic<bool> abortInPlay{false};
  std::atomic<bool> hasOffscreen{true};
  std::atomic<bool> noAbortReport{false};
  // Play waits on it without limit, so a test has to set the event before the worker can end. The
  // test owns the handle.
  std::atomic<HANDLE> gate{nullptr};  // set: the play waits for it
  std::atomic<int32_t> plays{0};
  // Manual reset: it stays signalled after the first play, so a test that waits for a later play
  // must reset it first. The fixture closes it, not this class.
  HANDLE playing = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> outputCleared{false};
  std::atomic<bool> aborted{false};
  ReceiverId canvasView = 0;
  ReceiverId mainWindow = 0;
  HANDLE jobDone = nullptr;

  // Bit 0 is clear in 4, so the job goes through PlayLegacy. The 8, 16 and 32 used in the cases
  // below do the same.
  static constexpr int32_t kBoardKindLegacy = 4;

private:
  // Counts and signals before it waits at the gate, so a test that has seen the playing event
  // knows the job is under way and held. The flags are applied after the gate, and the throw comes
  // last.
  int32_t Play() {
    plays.fetch_add(1);
    SetEvent(playing);
    if (HANDLE g = gate.load()) WaitForSingleObject(g, INFINITE);
    if (clearOutputInPlay) outputCleared = true;
    // Set directly and without a note, so an abort entry in the event list always comes from a
    // call by the worker.
    if (abortInPlay) aborted = true;
    if (throwInPlay) throw std::runtime_error("board gone");
    return playResult.load();
  }
  void Note(const std::string& text) {
    std::lock_guard lock(m_lock);
    m_events.push_back(text);
  }
  std::mutex m_lock;
  std::vector<std::string> m_events;
};

// The message hub with the canvas view and the main window, pumped by the test.
struct WorkerFixture : ::testing::Test {
  // Posts stay queued until the test calls Pumped, so the handlers run on the test's thread and
  // posts needs no lock.
  WorkerFixture() : hub(QueueMessageHub::Mode::CallerPumps) {
    SetMessageHub(&hub);
    channel.canvasView = hub.AddReceiver("canvas view");
    channel.mainWindow = hub.AddReceiver("main window");
    for (ReceiverId receiver : {channel.canvasView, channel.mainWindow})
      for (UINT message : {kMsgResendAfterAbort, kMsgWorkerJobDone})
        hub.SetHandler(receiver, message, [this, receiver](Message& m) {
          posts.push_back({receiver == channel.canvasView ? "canvas" : "main", m.message, m.wParam, m.lParam});
          return LRESULT(0);
        });
    // The lambda captures nothing, so the reports go to a static list that outlives the fixture
    // and is cleared for each test. Crashes are reported while the worker runs and the list has no
    // lock; read it after the worker's thread has ended.
    CFBPlayThread::SetCrashReporter([](int32_t, const char* what) { CrashReports().push_back(what); });
    CrashReports().clear();
  }
  ~WorkerFixture() override {
    // The worker goes first: its destructor still calls the channel, and a running job uses the
    // hub and the playing event.
    worker.reset();
    CFBPlayThread::SetCrashReporter(nullptr);
    SetMessageHub(nullptr);
    CloseHandle(channel.playing);
  }
  static std::vector<std::string>& CrashReports() {
    static std::vector<std::string> reports;
    return reports;
  }
  // The worker comes back idle; a job needs Resume. A startValue of -1 is not passed on, which
  // leaves the worker's own initial value, also -1.
  std::unique_ptr<CFBPlayThread> MakeWorker(WorkerMode mode, int32_t startValue = -1) {
    auto made = std::make_unique<CFBPlayThread>();
    made->SetChannel(&channel);
    made->SetMode(mode);
    if (startValue != -1) made->SetStartValue(startValue);
    return made;
  }
  struct Post {
    std::string to;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Post&) const = default;
  };
  // Delivers what is queued and returns all posts since the list was last cleared, not just the
  // new ones.
  std::vector<Post> Pumped() {
    hub.PumpMessages();
    return posts;
  }

  QueueMessageHub hub;
  FakeWorkerChannel channel;
  std::unique_ptr<CFBPlayThread> worker;
  std::vector<Post> posts;
};

TEST_F(WorkerFixture, StartsWithItsCreationValues) {
  CFBPlayThread fresh;
  EXPECT_EQ(fresh.GetChannel(), nullptr);
  EXPECT_EQ(fresh.GetStartValue(), -1);
  EXPECT_FALSE(fresh.IsQuit());
  // The thread exists from construction on: its priority can be read before any Resume.
  EXPECT_EQ(GetThreadPriority(fresh.GetThread()), THREAD_PRIORITY_TIME_CRITICAL);
}

// Board cue and play: the steps of one job, by board kind and how the play ends.
TEST_F(WorkerFixture, BoardPlayJobRunsTheChannelsStepsInOrder) {
  const Post done{"canvas", kMsgWorkerJobDone, 0, 0};
  // The 3 is the number the fake channel answers. The last value is -1 although these jobs start
  // with 25.
  const Post resend{"main", kMsgResendAfterAbort, 3, -1};
  // Shared by the jobs that go through PlayLegacy. An own board has none of these later steps, so
  // its cases list the whole job.
  const std::vector<std::string> legacyHead = {"running play", "not cleared", "PlayLegacy", "release offscreen",
                                               "playing events 11"};
  struct Case {
    const char* what;
    int32_t kind;
    bool abortInPlay, clearOutputInPlay, noAbortReport, hasOffscreen;
    std::vector<std::string> tail;  // after the legacy head (or the whole job for an own board)
    std::vector<Post> posts;
    int32_t result;
    bool abortAfter;
  };
  // An own board posts nothing and keeps its abort flag. The other kinds always post the job's end
  // to the canvas view. After an abort they clear the flag unless the output was cleared, and post
  // the resend to the main window only if the output was kept and the report is not suppressed.
  const Case cases[] = {
      {"own board plays with the start value", kOwnBoardKind, false, false, false, true,
       {"running play", "not cleared", "PlayOnBoard 25", "after job", "idle play"}, {}, 1, false},
      {"own board's abort is left alone", kOwnBoardKind, true, false, false, true,
       {"running play", "not cleared", "PlayOnBoard 25", "after job", "idle play"}, {}, 1, true},
      {"back-end play", 4, false, false, false, true, {"after job", "idle play"}, {done}, 1, false},
      {"without off-screen context the result is 0", 4, false, false, false, false, {"after job", "idle play"},
       {done}, 0, false},
      {"abort with output kept is sent again", 8, true, false, false, true,
       {"abort cleared", "after job", "idle play"}, {resend, done}, 1, false},
      {"abort without report", 32, true, false, true, true, {"abort cleared", "after job", "idle play"}, {done}, 1,
       false},
      {"abort with output cleared keeps the request", 16, true, true, false, true, {"after job", "idle play"},
       {done}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Destroyed before the events are cleared, because the worker's destructor adds an "after job"
    // of its own that would land in the next case's list.
    worker.reset();
    channel.ClearEvents();
    posts.clear();
    channel.kind = c.kind;
    channel.abortInPlay = c.abortInPlay;
    channel.clearOutputInPlay = c.clearOutputInPlay;
    channel.noAbortReport = c.noAbortReport;
    channel.hasOffscreen = c.hasOffscreen;
    // The case with cleared output leaves this set, so it must be reset for each case.
    channel.aborted = false;
    worker = MakeWorker(kWorkerModeBoardPlay, 25);
    worker->Resume();
    ASSERT_TRUE(channel.WaitJob());
    std::vector<std::string> expected = c.kind == kOwnBoardKind ? std::vector<std::string>{} : legacyHead;
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(channel.Events(), expected);
    // WaitJob returned on the idle step, so the worker must have posted before that step for the
    // messages to be here.
    EXPECT_EQ(Pumped(), c.posts);
    EXPECT_EQ(channel.aborted.load(), c.abortAfter);
    // Stopped before the result and the counter are read: the counter moves only after the idle
    // step that ended the wait.
    ASSERT_TRUE(worker->Stop());
    EXPECT_EQ(worker->GetResult(), c.result);
    EXPECT_EQ(worker->GetJobsDone(), 1u);
  }
}

// A preview job has no board steps and no off-screen context to release. The play's result, 9
// here, becomes the job's result unchanged.
TEST_F(WorkerFixture, PreviewJobPlaysOnTheCanvas) {
  worker = MakeWorker(kWorkerModePreview);
  channel.playResult = 9;
  worker->Resume();
  ASSERT_TRUE(channel.WaitJob());
  EXPECT_EQ(channel.Events(), (std::vector<std::string>{"running preview", "preview on", "RunPreviewPlay",
                                                        "release canvas", "after job", "idle preview"}));
  EXPECT_EQ(Pumped(), (std::vector<Post>{{"canvas", kMsgWorkerJobDone, 0, 0}}));
  ASSERT_TRUE(worker->Stop());
  EXPECT_EQ(worker->GetResult(), 9);
}

// Each of the three ways to play ends in the same failure result, crash report and thread exit
// code. The error text is shown only for the back-end play.
TEST_F(WorkerFixture, AJobThatThrowsFailsAndEndsTheWorker) {
  struct Case {
    const char* what;
    WorkerMode mode;
    int32_t kind;
    bool errorShown;
  };
  const Case cases[] = {
      {"back-end play", kWorkerModeBoardPlay, 4, true},
      {"own board play", kWorkerModeBoardPlay, kOwnBoardKind, false},
      {"preview", kWorkerModePreview, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    worker.reset();
    channel.ClearEvents();
    CrashReports().clear();
    channel.kind = c.kind;
    channel.throwInPlay = true;
    worker = MakeWorker(c.mode);
    worker->Resume();
    ASSERT_TRUE(channel.WaitJob());
    // Waits for the thread itself, since WaitJob returns while it is still finishing. No Stop is
    // called: the failed job alone has to end the worker.
    ASSERT_EQ(WaitForSingleObject(worker->GetThread(), kJobWaitMs), WAIT_OBJECT_0) << "the worker ends itself";
    EXPECT_EQ(worker->GetResult(), kWorkerJobCrashed);
    EXPECT_TRUE(worker->IsQuit());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(worker->GetThread(), &code));
    EXPECT_EQ(code, DWORD(kWorkerJobCrashed));
    EXPECT_EQ(CrashReports(), (std::vector<std::string>{"board gone"}));
    const auto events = channel.Events();
    const bool shown = std::find(events.begin(), events.end(), "error: Error on Play") != events.end();
    EXPECT_EQ(shown, c.errorShown);
    // The idle step must come last after a failure too; without it the channel would stay marked
    // as running and WaitJob would time out.
    EXPECT_EQ(events.back(), c.mode == kWorkerModePreview ? "idle preview" : "idle play");
  }
}

// The thread waits from its creation, and Stop must wake it without letting it run a job.
TEST_F(WorkerFixture, NoJobRunsBeforeTheFirstResume) {
  worker = MakeWorker(kWorkerModeBoardPlay);
  ASSERT_TRUE(worker->Stop());
  EXPECT_EQ(worker->GetJobsDone(), 0u);
  EXPECT_TRUE(channel.Events().empty());
  EXPECT_EQ(channel.plays.load(), 0);
}

TEST_F(WorkerFixture, EachResumeRunsOneJob) {
  worker = MakeWorker(kWorkerModeBoardPlay);
  for (uint32_t job = 1; job <= 3; ++job) {
    worker->Resume();
    ASSERT_TRUE(channel.WaitJob());
    // The job counter moves after the channel's last step; the next resume is what matters.
    EXPECT_EQ(channel.plays.load(), int32_t(job));
  }
  // The third count may still be outstanding when WaitJob returns; after Stop it is final.
  ASSERT_TRUE(worker->Stop());
  EXPECT_EQ(worker->GetJobsDone(), 3u);
}

// A resume that comes while a job still runs (so before the worker would wait again) is kept.
TEST_F(WorkerFixture, AResumeDuringAJobIsNotLost) {
  // Manual reset, so one SetEvent lets both plays through; an auto-reset event would release the
  // first and hold the second for good.
  HANDLE gate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  channel.gate = gate;
  worker = MakeWorker(kWorkerModeBoardPlay);
  worker->Resume();
  // Makes sure the first job is inside its play, held at the gate, when the second resume comes.
  ASSERT_EQ(WaitForSingleObject(channel.playing, kJobWaitMs), WAIT_OBJECT_0);
  worker->Resume();
  SetEvent(gate);
  ASSERT_TRUE(channel.WaitJob());
  ASSERT_TRUE(channel.WaitJob()) << "the second resume ran a job";
  EXPECT_EQ(channel.plays.load(), 2);
  ASSERT_TRUE(worker->Stop());
  // Done after Stop, because until then a play may still read the gate or wait on its handle.
  channel.gate = nullptr;
  CloseHandle(gate);
}

// A worker idle between jobs, or in a job that watches quit, ends within the stop's bound.
TEST_F(WorkerFixture, StopEndsAWorkerThatIsIdleOrWatchesQuit) {
  worker = MakeWorker(kWorkerModeBoardPlay);
  worker->Resume();
  ASSERT_TRUE(channel.WaitJob());
  EXPECT_TRUE(worker->Stop());
  EXPECT_TRUE(worker->HasEnded());

  // The play ends when it sees quit, as a channel's play ends on its abort.
  HANDLE gate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  channel.gate = gate;
  channel.ClearEvents();
  // Still signalled from the first job. Without the reset the wait below would pass before the
  // second play had begun.
  ResetEvent(channel.playing);
  // The assignment destroys the old worker after the events were cleared, so its "after job" note
  // is in the new list. The check at the end therefore compares only the last event.
  worker = MakeWorker(kWorkerModeBoardPlay);
  CFBPlayThread* running = worker.get();
  worker->Resume();
  ASSERT_EQ(WaitForSingleObject(channel.playing, kJobWaitMs), WAIT_OBJECT_0);
  // Stop blocks this thread, so a second one has to open the gate. Stop raises quit, the loop sees
  // it, the gate opens, and the play returns within the limit.
  std::thread releaser([&] {
    while (!running->IsQuit()) Sleep(1);
    SetEvent(gate);
  });
  EXPECT_TRUE(worker->Stop(CFBPlayThread::kStopLimitMs));
  // Joined before the worker or the gate goes away, as the thread uses both.
  releaser.join();
  EXPECT_TRUE(worker->HasEnded());
  EXPECT_EQ(worker->GetJobsDone(), 1u);
  EXPECT_EQ(channel.Events().back(), "idle play");
  channel.gate = nullptr;
  CloseHandle(gate);
}

std::string& DebugText() {
  static std::string text;
  return text;
}

// A worker stuck in its job is reported and left running; it ends normally once its job returns.
TEST_F(WorkerFixture, AWorkerThatDoesNotStopIsReportedNotKilled) {
  // The text is static and outlives a test, so it is emptied before the writer is installed.
  DebugText().clear();
  ChannelServices::SetDebugWriter([](const char* text) { DebugText() += text; });
  HANDLE gate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  channel.gate = gate;
  worker = MakeWorker(kWorkerModeBoardPlay);
  worker->Resume();
  ASSERT_EQ(WaitForSingleObject(channel.playing, kJobWaitMs), WAIT_OBJECT_0);
  // The gate is shut, so 50 ms run out and Stop returns false. The quit request stays in force:
  // once the gate opens, the worker finishes its job and ends with no second Stop.
  EXPECT_FALSE(worker->Stop(50));
  EXPECT_FALSE(worker->HasEnded());
  EXPECT_NE(DebugText().find("FB3 play worker did not stop within 50 ms"), std::string::npos) << DebugText();
  SetEvent(gate);
  ASSERT_EQ(WaitForSingleObject(worker->GetThread(), kJobWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(worker->GetJobsDone(), 1u) << "the job finished and the worker then quit";
  // Stopping a worker that has already ended succeeds.
  EXPECT_TRUE(worker->Stop());
  ChannelServices::SetDebugWriter(nullptr);
  channel.gate = nullptr;
  CloseHandle(gate);
}

// This worker never got a job or an explicit Stop, so the single "after job" comes from its
// destructor, with no running or idle step around it.
TEST_F(WorkerFixture, DestroyingAStoppedWorkerResetsTheChannelsTexts) {
  worker = MakeWorker(kWorkerModeBoardPlay);
  worker.reset();
  EXPECT_EQ(channel.Events(), (std::vector<std::string>{"after job"}));
}

}  // namespace
}  // namespace kesto::testing
