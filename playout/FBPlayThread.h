#pragma once
// A channel's worker for the jobs that must not run on the user-interface thread: the board cue and
// play (mode 1) and the canvas preview play (mode 0). The channel makes it on first use and resumes it
// once per job; the worker runs the job and then waits for the next resume.
//
// Threads: the worker thread is started suspended through the platform's Worker and resumed by the
// first Resume. Later resumes are kept as a pending job, so a resume that arrives while the worker is
// still finishing its previous job (just before it would wait again) is not lost. Stop is cooperative:
// it sets quit, wakes the worker and waits a bounded time; a worker that does not end in time is
// reported and left running (never killed, it may hold locks or a GL context), and the state it uses
// stays alive with it. Every field the two threads share is atomic.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/MessageHub.h"
#include "platform/Worker.h"

namespace kesto {

// Window messages of the worker's jobs.
constexpr UINT kMsgResendAfterAbort = 1610;  // to the main window: wParam the channel, lParam -1
constexpr UINT kMsgWorkerJobDone = 1611;     // to the channel's canvas view after every job

// The worker's result when its job threw.
constexpr int32_t kWorkerJobCrashed = 666;

// Worker modes.
enum WorkerMode : uint8_t { kWorkerModePreview = 0, kWorkerModeBoardPlay = 1 };

// What the worker asks of the channel it serves. The output channel implements it; tests fake it.
class IWorkerChannel {
public:
  virtual ~IWorkerChannel() = default;
  virtual int32_t GetNumber() const = 0;
  virtual int32_t GetBoardKind() const = 0;
  // The cue/play-worker-running flag (mode 1) or the preview-worker-running flag (mode 0).
  virtual void SetWorkerRunning(WorkerMode mode, bool on) = 0;
  virtual void SetOutputCleared(bool on) = 0;
  virtual bool IsOutputCleared() const = 0;
  virtual int32_t PlayOnBoard(int32_t value) = 0;
  virtual int32_t PlayLegacy() = 0;
  // Releases the channel's off-screen context on the calling thread; false when it has none.
  virtual bool ReleaseOffscreenContext() = 0;
  virtual void SetPlayingEvents(bool signalled, bool includeCanvas) = 0;
  virtual bool IsAborted() const = 0;
  virtual void SetAbort(bool on) = 0;
  // True when an aborted play is not to be sent to the board again.
  virtual bool IsAbortReportSuppressed() const = 0;
  virtual void SetPreviewPlaying(bool on) = 0;
  virtual int32_t RunPreviewPlay() = 0;
  // Releases the canvas view's context on the calling thread.
  virtual void ReleaseCanvasContext() = 0;
  // The canvas view's receiver on the message hub (0: none).
  virtual ReceiverId GetCanvasViewReceiver() const = 0;
  // The application's main window on the message hub (0: none).
  virtual ReceiverId GetMainWindowReceiver() const = 0;
  // Shows an error to the operator (asked on the user-interface thread, never blocking the worker).
  virtual void ShowError(const std::string& text) = 0;
  // Resets the text windows of the channel's canvas scene after a job.
  virtual void AfterWorkerJob() = 0;
};

// A job that threw is reported here (the application's crash report); none: the debug output.
using WorkerCrashReporter = void (*)(int32_t channel, const char* what);

class CFBPlayThread {
public:
  // The bound of the stop's join.
  static constexpr DWORD kStopLimitMs = 5000;

  explicit CFBPlayThread(int priority = THREAD_PRIORITY_TIME_CRITICAL);
  // Stops the worker (bounded) and resets the channel's text windows.
  ~CFBPlayThread();
  CFBPlayThread(const CFBPlayThread&) = delete;
  CFBPlayThread& operator=(const CFBPlayThread&) = delete;

  // The job's parameters, read by the worker when the job starts. None as channel: the job is idle.
  void SetChannel(IWorkerChannel* channel) { m_state->channel.store(channel); }
  IWorkerChannel* GetChannel() const { return m_state->channel.load(); }
  void SetMode(WorkerMode mode) { m_state->mode.store(mode); }
  WorkerMode GetMode() const { return m_state->mode.load(); }
  void SetStartValue(int32_t value) { m_state->startValue.store(value); }
  int32_t GetStartValue() const { return m_state->startValue.load(); }
  void SetQuit(bool on) { m_state->quit.store(on); }
  bool IsQuit() const { return m_state->quit.load(); }
  bool SetPriority(int priority);

  // Runs one more job; the first call starts the thread.
  DWORD Resume();
  // Sets quit, wakes the worker and waits at most `limitMs` for its end. False when it did not end
  // (reported; the worker keeps running).
  bool Stop(DWORD limitMs = kStopLimitMs);
  bool HasEnded() const;
  // Number of jobs finished so far, and the last job's result.
  uint32_t GetJobsDone() const { return m_state->jobsDone.load(); }
  int32_t GetResult() const { return m_state->result.load(); }
  HANDLE GetThread() const { return m_worker ? m_worker->Thread() : nullptr; }
  DWORD GetThreadId() const;

  static void SetCrashReporter(WorkerCrashReporter reporter);

  // The worker loop (the thread's procedure); public for the thread only.
  struct State;
  static DWORD Run(const std::shared_ptr<State>& state, HANDLE stopEvent);

  struct State {
    State();
    ~State();
    std::atomic<IWorkerChannel*> channel{nullptr};
    std::atomic<WorkerMode> mode{kWorkerModeBoardPlay};
    std::atomic<int32_t> startValue{-1};
    std::atomic<bool> quit{false};
    std::atomic<int32_t> result{0};
    std::atomic<uint32_t> jobsDone{0};
    HANDLE wake = nullptr;  // auto-reset: one pending job
  };

private:
  std::shared_ptr<State> m_state;
  std::unique_ptr<Worker> m_worker;
  std::atomic<bool> m_started{false};
};

}  // namespace kesto
