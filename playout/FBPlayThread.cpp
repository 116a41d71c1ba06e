/*
 * Runs a channel's play jobs one after another on a worker thread. Resume signals the wake event;
 * the loop in Run then reads channel, mode and start value from the shared State, runs the board
 * play or the preview, stores the result and waits again. The parameters must therefore be set
 * before Resume. A play call that throws becomes a result code and ends the loop.
 */
#include "playout/FBPlayThread.h"

#include <cstdio>
#include <exception>

#include "platform/Logger.h"
#include "playout/ChannelHooks.h"

namespace kesto {

namespace {

std::atomic<WorkerCrashReporter> g_crashReporter{nullptr};

void ReportCrash(int32_t channel, const char* what) {
  if (WorkerCrashReporter reporter = g_crashReporter.load()) {
    reporter(channel, what);
    return;
  }
  char text[256];
  std::snprintf(text, sizeof text, "FB%d worker job failed: %s\n", channel, what);
  ChannelServices::DebugOutput(text);
}

// Runs a play call; an exception counts as a failed job.
template <class Call>
int32_t Guarded(IWorkerChannel& channel, bool* crashed, Call call) {
  // A normal return leaves `crashed` alone. Both handlers fall through to the lines after the
  // block, so no exception of the play call gets out of the thread's procedure.
  try {
    return call();
  } catch (const std::exception& error) {
    ReportCrash(channel.GetNumber(), error.what());
  } catch (...) {
    ReportCrash(channel.GetNumber(), "unknown exception");
  }
  *crashed = true;
  return kWorkerJobCrashed;
}

void Post(ReceiverId receiver, UINT message, WPARAM wParam, LPARAM lParam) {
  if (receiver != 0) PostMessage(receiver, message, wParam, lParam);
}

// The steps after a play of a channel whose board is driven by a back-end of its own.
int32_t FinishBackEndPlay(IWorkerChannel& channel, int32_t result, bool crashed) {
  // The context is released on the calling thread, so this has to run on the worker. Without a
  // context to release the result becomes 0, also after a crash, which `crashed` still records.
  if (!channel.ReleaseOffscreenContext()) result = 0;
  channel.SetPlayingEvents(true, true);
  if (crashed) channel.ShowError("Error on Play");
  // The abort flag is taken back only here; when the output was already cleared it stays set.
  if (channel.IsAborted() && !channel.IsOutputCleared()) {
    if (!channel.IsAbortReportSuppressed())
      Post(channel.GetMainWindowReceiver(), kMsgResendAfterAbort, WPARAM(channel.GetNumber()), LPARAM(-1));
    channel.SetAbort(false);
  }
  Post(channel.GetCanvasViewReceiver(), kMsgWorkerJobDone, 0, 0);
  return result;
}

int32_t RunBoardPlay(IWorkerChannel& channel, int32_t startValue, bool* crashed) {
  channel.SetOutputCleared(false);
  // Bit 0 of the kind decides: an odd kind plays through PlayOnBoard and returns its result
  // unchanged, an even one through PlayLegacy with the closing steps above.
  const bool ownBoard = (channel.GetBoardKind() & 1) != 0;
  const int32_t result = Guarded(channel, crashed, [&] {
    return ownBoard ? channel.PlayOnBoard(startValue) : channel.PlayLegacy();
  });
  return ownBoard ? result : FinishBackEndPlay(channel, result, *crashed);
}

int32_t RunPreview(IWorkerChannel& channel, bool* crashed) {
  channel.SetPreviewPlaying(true);
  const int32_t result = Guarded(channel, crashed, [&] { return channel.RunPreviewPlay(); });
  // Reached after a crash too, because Guarded has caught the exception by then.
  channel.ReleaseCanvasContext();
  Post(channel.GetCanvasViewReceiver(), kMsgWorkerJobDone, 0, 0);
  return result;
}

}  // namespace

CFBPlayThread::State::State() { wake = CreateEvent(nullptr, FALSE, FALSE, nullptr); }

CFBPlayThread::State::~State() { CloseHandle(wake); }

CFBPlayThread::CFBPlayThread(int priority) : m_state(std::make_shared<State>()) {
  std::shared_ptr<State> state = m_state;
  // The lambda holds its own reference to State, so the wake event outlives this object if the
  // worker does.
  m_worker = std::make_unique<Worker>([state](HANDLE stopEvent) { return DWORD(Run(state, stopEvent)); }, priority);
}

CFBPlayThread::~CFBPlayThread() {
  if (!Stop()) {
    // Still running: its Worker is left to it rather than joined again for another ten seconds.
    (void)m_worker.release();
    return;
  }
  // Called only once the worker has ended, so it cannot overlap a job.
  if (IWorkerChannel* channel = m_state->channel.load()) channel->AfterWorkerJob();
}

void CFBPlayThread::SetCrashReporter(WorkerCrashReporter reporter) { g_crashReporter.store(reporter); }

bool CFBPlayThread::SetPriority(int priority) { return m_worker && SetThreadPriority(m_worker->Thread(), priority); }

DWORD CFBPlayThread::GetThreadId() const { return m_worker ? kesto::GetThreadId(m_worker->Thread()) : 0; }

DWORD CFBPlayThread::Resume() {
  if (!m_worker) return 0xFFFFFFFF;
  // The pending job is recorded before the thread runs, so no resume can fall between its job and its wait.
  SetEvent(m_state->wake);
  // The first call alone resumes the thread itself. The event is auto-reset, so two calls before
  // the worker wakes make one job.
  if (m_started.exchange(true)) return 0;
  return m_worker->Resume();
}

bool CFBPlayThread::Stop(DWORD limitMs) {
  if (!m_worker) return true;
  // Set before the wake, so that the woken worker finds it and leaves instead of starting a job.
  m_state->quit.store(true);
  SetEvent(m_state->wake);
  m_started.store(true);
  if (m_worker->Stop(limitMs)) return true;
  IWorkerChannel* channel = m_state->channel.load();
  const int32_t number = channel ? channel->GetNumber() : -1;
  ChannelServices::Log("OSG", LOG_LEVEL_ROUTINE, "FB%d play worker did not stop within %u ms", number,
                       unsigned(limitMs));
  char text[128];
  std::snprintf(text, sizeof text, "FB%d play worker did not stop within %u ms\n", number, unsigned(limitMs));
  ChannelServices::DebugOutput(text);
  return false;
}

bool CFBPlayThread::HasEnded() const { return !m_worker || m_worker->Ended(); }

DWORD CFBPlayThread::Run(const std::shared_ptr<State>& state, HANDLE stopEvent) {
  HANDLE waits[2] = {state->wake, stopEvent};
  while (true) {
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    // Checked before the job: a stop that arrives together with a resume wins, and the pending job
    // is dropped.
    if (state->quit.load() || WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0) break;
    IWorkerChannel* channel = state->channel.load();
    const WorkerMode mode = state->mode.load();
    if (channel) {
      channel->SetWorkerRunning(mode, true);
      bool crashed = false;
      const int32_t result = mode == kWorkerModeBoardPlay ? RunBoardPlay(*channel, state->startValue.load(), &crashed)
                                                          : RunPreview(*channel, &crashed);
      if (crashed) state->quit.store(true);
      // Stored before jobsDone goes up, so whoever sees the new count finds this job's result. A
      // wake without a channel raises the count and leaves the earlier result.
      state->result.store(result);
      channel->AfterWorkerJob();
      channel->SetWorkerRunning(mode, false);
    }
    state->jobsDone.fetch_add(1);
    if (state->quit.load()) break;
  }
  return DWORD(state->result.load());
}

}  // namespace kesto
