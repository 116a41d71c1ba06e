/*
 * Starts, stops and follows playlist runs, one executor at a time. Play and Take both go through
 * StartExecutor, which deals with the previous run, hands the new executor a start record and
 * resumes its thread. The executor reports back in hub messages, which the constructor's handlers
 * turn into status text, markers, waits and button states. The runs share the stop event m_stop,
 * so it is reset between them, and OnExecutorEnded restores the idle state whether a run ended or
 * was stopped.
 */
#include "playlist/PlayListRun.h"

#include "playlist/PlayListColumns.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/PlayListHost.h"
#include "playlist/PlayListLine.h"

namespace kesto {
namespace {

constexpr DWORD kStopSliceMs = 16;
constexpr DWORD kStopLimitMs = 5000;

CPlayListRun* g_running = nullptr;  // the user-interface thread's

}  // namespace

CPlayListRun* RunningPlayList() { return g_running; }

// The stop event is manual-reset: once a Stop sets it, it stays set however many waits look at it,
// until StartExecutor resets it.
CPlayListRun::CPlayListRun(MessageHub& hub, CPlayListCtrl& grid)
    : m_hub(hub), m_grid(grid), m_stop(CreateEvent(nullptr, TRUE, FALSE, nullptr)), m_waits(*this) {
  m_receiver = hub.AddReceiver("PlayListDialog");
  hub.SetHandler(m_receiver, plmsg::kExecutorEnded, [this](Message&) -> LRESULT {
    OnExecutorEnded();
    return 0;
  });
  hub.SetHandler(m_receiver, plmsg::kExecutingLine, [this](Message& m) -> LRESULT {
    if (std::unique_ptr<std::string> control = m.block.Take<std::string>()) SetStatus(*control);
    return 0;
  });
  hub.SetHandler(m_receiver, plmsg::kCueingLine, [this](Message& m) -> LRESULT {
    // The executor's lines are the grid's, alive while the window is.
    if (auto* line = reinterpret_cast<CPlayListLine*>(m.lParam))
      SetStatus(line->FieldText(plcol::kEffect) + " " + line->FieldText(plcol::kFileName));
    return 0;
  });
  // A non-zero wParam makes the present take line the air line; zero keeps the old one, and the
  // callback runs either way.
  hub.SetHandler(m_receiver, plmsg::kPlaceMarkers, [this](Message& m) -> LRESULT {
    if (m.wParam != 0) m_airLine = GetTakeLine();
    if (onMarkersChanged) onMarkersChanged();
    return 0;
  });
  hub.SetHandler(m_receiver, plmsg::kFrameToFront, [this](Message&) -> LRESULT {
    if (onFrameToFront) onFrameToFront();
    return 0;
  });
  hub.SetHandler(m_receiver, plmsg::kShowWait, [this](Message& m) -> LRESULT {
    return m_waits.OnShowWait(m.wParam != 0, m.block.Take<CPlayListWaitParams>());
  });
  hub.SetHandler(m_receiver, plmsg::kStopPlayList, [this](Message&) -> LRESULT {
    OnStop();
    return 0;
  });
  RegisterPlayListWindow(this);
}

// The stop event and the waits come first so that the thread can finish; the receiver and the
// event handle go last because the thread may use both until it ends. Unlike WaitForExecutorStop,
// this has no time limit.
CPlayListRun::~CPlayListRun() {
  if (g_running == this) g_running = nullptr;
  UnregisterPlayListWindow(this);
  SetEvent(m_stop);
  m_waits.StopWaits();
  if (m_executor) {
    // The executor may be sending to this window: the hub is served until its thread has ended.
    while (!m_executor->HasEnded()) {
      if (m_hub.IsHubThread()) m_hub.PumpMessages();
      WaitForSingleObject(m_executor->Thread(), kStopSliceMs);
    }
    m_executor.reset();
  }
  m_hub.RemoveReceiver(m_receiver);
  CloseHandle(m_stop);
}

ReceiverId CPlayListRun::GetMainFrame() const { return PlayListHost().GetMainFrame(); }

PlayListTimeCode CPlayListRun::GetCurrentTimecode() const {
  PlayListTimeCode now;
  now.SetToCurrentTime();
  return now;
}

int32_t CPlayListRun::GetTakeLine() const { return m_grid.GetTakeLine(); }
void CPlayListRun::SetTakeLine(int32_t line) { m_grid.SetTakeLine(line); }

// The executor object stays after its thread has ended, until the next start or the destructor
// drops it, so a non-null pointer alone does not mean a run.
bool CPlayListRun::IsExecutorRunning() const { return m_executor && !m_executor->HasEnded(); }

void CPlayListRun::RemoveExecutorLine(int32_t index) {
  if (m_executor) m_executor->RemoveLine(index);
}

void CPlayListRun::SetStatus(const std::string& text) {
  m_statusText = text;
  if (onStatusText) onStatusText(text);
}

void CPlayListRun::SetButtons(bool running) {
  m_playEnabled = m_takeEnabled = !running;
  m_stopEnabled = running;
}

// Play passes false, so a run still going is told to stop first; Take lets it end by itself.
void CPlayListRun::OnPlay() {
  if (GetMainFrame() == 0) return;
  g_running = this;
  SetButtons(true);
  StartExecutor(false);
}

void CPlayListRun::Log(const std::string& text) const {
  IPlayListHost& host = PlayListHost();
  if (host.IsLogging()) host.WriteLog(text, "Playlist", 1);
}

bool CPlayListRun::OnTake() {
  IPlayListHost& host = PlayListHost();
  const int32_t head = host.PlaylistLockHead();
  if (head != 0 && head != kLockId) {
    if (IsExecutorRunning()) {
      Log("Take ignored.  Case: Playlist locked because Kesto playlist is playing.");
      return false;
    }
    // The playlist queues behind the holder; the take runs when the lock comes to it.
    host.AcquirePlaylistLock(kLockId);
    Log("Take received, will be cached.");
    if (onCacheRequest) onCacheRequest(3);
    return false;
  }
  // Remembers whether this call took the lock, so that a refusal gives back just that one and not
  // a lock held since before.
  const bool acquired = head == 0;
  if (acquired) host.AcquirePlaylistLock(kLockId);
  // A take refused here starts no run whose end would let go of the lock taken for it.
  auto refuse = [&](const char* text) {
    Log(text);
    if (acquired && host.PlaylistLockHead() == kLockId && !IsExecutorRunning()) host.ReleasePlaylistLockHead();
    return false;
  };
  if (GetMainFrame() == 0) return refuse("Take ignored.  Case: No mainframe.");
  if (host.IsCurrentChannelPlaying()) {
    host.SetCurrentChannelTakePending();
    return refuse("Take ignored.  Case: Kesto is playing (not through playlist).");
  }
  if (host.IsShowingMessageBox()) {
    host.DismissMessageBoxes();
    return refuse("Take ignored.  Case: Dismissing Message Box.");
  }
  // The lock is kept on this refusal: the end of the run in progress releases it in
  // OnExecutorEnded.
  if (!m_takeAllowed) {
    Log("Take ignored.  Case: Previous take not finished.");
    host.SetCurrentChannelTakePending();
    return false;
  }
  g_running = this;
  SetButtons(true);
  Log("Execute Take");
  StartExecutor(true);
  return true;
}

// Does not wait for the thread: the window goes idle at once, while the executor object stays
// until a later start or the destructor.
void CPlayListRun::OnStop() {
  IPlayListHost& host = PlayListHost();
  if (GetMainFrame() == 0) return;
  if (g_running == this) g_running = nullptr;
  SetEvent(m_stop);
  if (host.HasCanvasView()) {
    m_waits.StopWaits();
    host.AbortCanvasPlayback();
  }
  OnExecutorEnded();
}

// Reached from the executor's report and directly from OnStop. The lock is released only when the
// playlist heads the queue, so another holder's stays.
void CPlayListRun::OnExecutorEnded() {
  SetButtons(false);
  SetStatus("Stopped");
  m_takeAllowed = true;
  IPlayListHost& host = PlayListHost();
  if (host.PlaylistLockHead() == kLockId) host.ReleasePlaylistLockHead();
}

// With pump the previous run may take as long as it needs, and false comes back if a Stop is
// signalled first. Without it the run is told to stop and gets about five seconds.
bool CPlayListRun::WaitForExecutorStop(bool pump) {
  if (!m_executor) return true;
  bool ended = false;
  if (pump) {
    // The thread's end counts before the stop event: a run that ended after a Stop is gone.
    for (;;) {
      if (m_executor->HasEnded()) {
        ended = true;
        break;
      }
      if (WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0) break;
      if (m_hub.IsHubThread()) m_hub.PumpMessages();
      const HANDLE both[2] = {m_executor->Thread(), m_stop};
      WaitForMultipleObjects(2, both, FALSE, kStopSliceMs);
    }
  } else {
    SetEvent(m_stop);
    // Counts slices, not clock time: at most 313 of 16 ms, with the time spent serving the hub on
    // top.
    for (DWORD waited = 0; !m_executor->HasEnded() && waited < kStopLimitMs; waited += kStopSliceMs) {
      if (m_hub.IsHubThread()) m_hub.PumpMessages();
      WaitForSingleObject(m_executor->Thread(), kStopSliceMs);
    }
    ended = m_executor->HasEnded();
  }
  if (ended) m_executor.reset();
  return ended;
}

void CPlayListRun::StartExecutor(bool take) {
  if (!PlayListHost().HasCanvasView()) return;  // no executor without the main frame's canvas view
  if (!WaitForExecutorStop(take) && take) {
    // The previous take still runs: nothing starts, and the buttons stay as the run has them.
    return;
  }
  if (m_executor) {
    // A Play whose previous run would not end: one executor at a time.
    Log("Play ignored.  Case: Previous run not finished.");
    return;
  }
  IPlayListHost& host = PlayListHost();
  auto start = std::make_unique<PlayListStartRecord>();
  start->grid = &m_grid;
  start->stopEvent = m_stop;
  start->window = this;
  start->mainFrame = GetMainFrame();
  start->frameRate = host.GetFramesPerSecond();
  // Read after the wait above, because the previous run may have moved the take line.
  start->startLine = GetTakeLine();
  start->runMode = take ? 0 : 1;
  start->boardOutput = host.HasSecondContext() ? 1 : 0;
  start->timecodeOffset = timecodeOffset;
  // The previous thread needed the event set to stop, so the reset waits until it is gone; without
  // the reset the new run would begin with the last Stop still signalled.
  ResetEvent(m_stop);
  m_executor = std::make_unique<CPlayListExecutor>();
  if (!m_executor->Thread()) {
    m_executor.reset();
    return;
  }
  m_takeAllowed = false;
  m_executor->Initialize(std::move(start));
  m_executor->Resume();
}

}  // namespace kesto
