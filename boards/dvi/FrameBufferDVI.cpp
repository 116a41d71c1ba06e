/*
 * Plays a channel into a window instead of onto a board. RenderFrameToBoard takes a free frame
 * from the queue, renders into it and queues it; RunOutput, on a time-critical worker thread,
 * takes it out, waits for its time, shows it and gives it back. StartBoardPlayback releases that
 * thread and waits for the first frame, and EndBoardPlayback sets the frame limit the loop keeps
 * checking. The two sides share the queue, the atomic stop and limit values and three events: run,
 * cue complete and play complete.
 */
#include "boards/dvi/FrameBufferDVI.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "gl_resources/contexts/PBufferContext.h"
#include "platform/Worker.h"
#include "playout/SceneManager.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr DWORD kFreeFrameWaitMs = 100;
constexpr DWORD kEndWaitPerFrameMs = 50;
constexpr RECT kInitialPlacement{0, 0, 400, 600};
constexpr float kFallbackRate = 29.97f;

std::atomic<OutputPresenterMaker> g_presenterMaker{nullptr};

// Creating a named event that exists already opens the existing one, so the channel number and
// clock value serve to keep channels from sharing an event.
std::string EventName(const char* kind, int32_t channel) {
  char name[80];
  std::snprintf(name, sizeof name, "%s Complete DVI FB%d (%ld)", kind, channel, long(std::clock()));
  return name;
}

// The frame the output thread holds goes back to the queue whatever ends the loop.
struct HeldFrame {
  CMemorySrc* queue = nullptr;
  std::unique_ptr<CCaptureFrameItem> item;
  ~HeldFrame() {
    if (item && queue) queue->ReturnFrame(std::move(item));
  }
};

}  // namespace

bool CueOrPlayOnBoard(CFrameBuffer& channel, bool prompt) {
  if (!channel.GetOutputSceneManager()) return false;
  return !channel.StartPlayback(prompt);
}

void CFrameBufferDVI::SetPresenterMaker(OutputPresenterMaker maker) { g_presenterMaker.store(maker); }

CFrameBufferDVI::CFrameBufferDVI(IChannelManager* manager, int32_t standard) : CFrameBuffer(manager) {
  SIZE size{};
  if (GetVideoStandardSize(standard, &size)) StoreVideoStandard(standard, size.cx, size.cy);
  m_firstNumber = manager ? manager->GetHighestChannelNumber() + 1 : 0;
  m_playComplete = CreateEventA(nullptr, FALSE, FALSE, EventName("Play", m_firstNumber).c_str());
  m_cueComplete = CreateEventA(nullptr, FALSE, FALSE, EventName("Cue", m_firstNumber).c_str());
  ResetEvent(m_playComplete);
  ResetEvent(m_cueComplete);
  m_runEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  m_queue = std::make_unique<CMemorySrc>(GetVideoStandard(), this, kQueueLength);
  m_queue->SetFrameCount(kQueueLength);
}

// Play threads stop before the output thread, as a caller in StartBoardPlayback waits without
// limit for the cue event that RunOutput sets. Window, queue and events go last because the output
// thread uses them.
CFrameBufferDVI::~CFrameBufferDVI() {
  StopWorkers();
  StopPlayThreads();
  StopOutputThread();
  m_window.reset();
  m_queue.reset();
  CloseHandle(m_runEvent);
  CloseHandle(m_cueComplete);
  CloseHandle(m_playComplete);
}

void CFrameBufferDVI::StopOutputThread() {
  if (!m_output) return;
  // The loop ends at its next check (each of its waits is bounded); the thread is joined for good, as
  // the channel goes once it returns.
  m_stop.store(true);
  m_frameLimit.store(0);
  m_output->Stop(INFINITE);
  m_output.reset();
  m_outputStarted = false;
}

// m_window is set only after Create succeeds, so a failed attempt can be repeated; an existing
// window counts as success whatever placement is asked for. The lock keeps two threads from making
// one each.
bool CFrameBufferDVI::CreateOutputWindow(const RECT& placement) {
  std::lock_guard guard(m_windowLock);
  if (m_window) return true;
  OutputPresenterMaker maker = g_presenterMaker.load();
  const int32_t number = GetNumber() > 0 ? GetNumber() : m_firstNumber;
  auto window = std::make_unique<CVirtualOutputWnd>(number, maker ? maker() : MakeDefaultOutputPresenter());
  if (!window->Create(placement)) return false;
  window->Show();
  m_window = std::move(window);
  return true;
}

bool CFrameBufferDVI::InitBoard(int32_t count, const int32_t*, bool) {
  if (count != 1) return false;
  return CreateOutputWindow(kInitialPlacement);
}

bool CFrameBufferDVI::GetBoardVersionText(std::string* text) {
  if (!text) return false;
  *text = "1.0";
  return true;
}

bool CFrameBufferDVI::GetBoardId(std::string* id) {
  if (!id) return false;
  *id = "4095";
  return true;
}

bool CFrameBufferDVI::SetVideoOption(int32_t code, int32_t value) {
  CFrameBuffer::SetVideoOption(code, value);
  return code == 2 || code == 3;
}

// Each pass is one playback. The play event is reset first so that EndBoardPlayback does not take
// a signal left by an earlier run, and the stop event stands first in the wait list, so it wins
// when both are set.
DWORD CFrameBufferDVI::OutputThreadProc(HANDLE stopEvent) {
  const HANDLE waits[] = {stopEvent, m_runEvent};
  for (;;) {
    ResetEvent(m_playComplete);
    RunOutput();
    SetEvent(m_playComplete);
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
  }
}

bool CFrameBufferDVI::StartBoardPlayback(int32_t frames) {
  if (!m_output) {
    m_output = std::make_unique<Worker>([this](HANDLE stop) { return OutputThreadProc(stop); },
                                        THREAD_PRIORITY_TIME_CRITICAL);
    if (!m_output->Thread()) {
      m_output.reset();
      return false;
    }
  }
  // Stop flag, limit and cue event are prepared before the thread is released; otherwise RunOutput
  // could read old values, or the wait below could end on an old signal.
  m_stop.store(false);
  m_frameLimit.store(frames == -1 ? kUnlimitedFrames : frames);
  ResetEvent(m_cueComplete);
  if (!m_outputStarted) {
    m_outputStarted = true;
    m_output->Resume();
  } else {
    SetEvent(m_runEvent);
  }
  WaitForSingleObject(m_cueComplete, INFINITE);
  return true;
}

bool CFrameBufferDVI::RunOutput() {
  float rate = GetFrameRate();
  if (!(rate > 0.0f)) rate = kFallbackRate;
  const float period = 1000.0f / rate;
  uint64_t lastTick = 0;
  bool shownBefore = false;
  float carry = 0.0f;
  int32_t shown = 0;
  bool cuePending = true;
  m_shown.store(0);
  auto releaseCue = [&] {
    if (cuePending) SetEvent(m_cueComplete);
    cuePending = false;
  };
  HeldFrame held{m_queue.get(), nullptr};
  try {
    while (!m_stop.load() && shown < m_frameLimit.load()) {
      // An abort ends the playback (and releases a caller still waiting for the first frame).
      if (IsAborted()) break;
      held.item = m_queue ? m_queue->TakeFrame(true) : nullptr;
      if (!held.item) {
        // An empty queue costs one frame period, after which stop, limit and abort are checked
        // again.
        m_clock->SleepMs(uint32_t(period));
        continue;
      }
      if (shownBefore) {
        const float elapsed = float(m_clock->NowMs() - lastTick);
        float wait = elapsed > period ? 0.0f : period - elapsed;
        // Only whole milliseconds are slept, so the fraction is carried over. At 29.97 frames a
        // second the period is about 33.37 ms; with 10 ms elapsed each time the waits are 23.37,
        // 23.74 and 24.11, which sleep 23, 23 and 24.
        wait += carry;
        m_clock->SleepMs(uint32_t(wait));
        carry = wait - std::floor(wait);
      }
      ShowPixels(reinterpret_cast<const uint8_t*>(held.item->pixels.data()), GetOutputWidth(), GetOutputHeight());
      lastTick = m_clock->NowMs();
      shownBefore = true;
      m_shown.store(++shown);
      releaseCue();
      m_queue->ReturnFrame(std::move(held.item));
    }
  } catch (...) {
    if (held.item) m_queue->ReturnFrame(std::move(held.item));
    SetAbort(true);
    PostStatusText("PLAY ABORTED - CRITICAL ERROR");
  }
  // Needed when the run ends before showing a frame, or StartBoardPlayback would wait forever;
  // after a first frame it does nothing.
  releaseCue();
  return shown > 0;
}

// The wait for a free frame holds rendering back to the output's pace. If no frame is obtained, by
// the 100 ms limit or an abort, nothing is rendered and the answer is false, with the field
// settings restored as on success.
bool CFrameBufferDVI::RenderFrameToBoard(int32_t, bool progressive, const std::vector<CSceneElements*>& scenes) {
  m_renderingMark.store(true);
  SetFieldMode(progressive ? 0 : 3);
  SetFieldOutput(!progressive);
  auto restore = [this] {
    m_renderingMark.store(false);
    SetFieldMode(0);
    SetFieldOutput(false);
  };
  std::unique_ptr<CCaptureFrameItem> slot =
      m_queue ? m_queue->WaitForFreeFrame(kFreeFrameWaitMs, [this] { return IsAborted(); }) : nullptr;
  if (!slot) {
    restore();
    return false;
  }
  uint8_t finished = 0;
  CSceneManager* side = GetOutputSceneManager() ? GetOutputSceneManager() : GetCanvasSceneManager();
  if (side)
    RenderFrame(*side, GetOutputWidth(), GetOutputHeight(), reinterpret_cast<uint8_t*>(slot->pixels.data()),
                GetReadbackPixelFormat(), 0, &finished, &scenes);
  slot->frame = GetPlayFrame();
  m_queue->QueueFrame(std::move(slot));
  restore();
  return finished != 0;
}

bool CFrameBufferDVI::EndBoardPlayback(int32_t lastFrame, bool wait, bool stop) {
  // The limit is compared with the number of frames shown in this run, so a running loop goes on
  // up to lastFrame and stops there.
  m_frameLimit.store(lastFrame);
  if (wait) {
    const int32_t frames = m_queue ? m_queue->GetFrameCount() : 0;
    // Bounded by 50 ms for each frame of the queue, so a count of 8 waits at most 400 ms.
    if (m_output) WaitForSingleObject(m_playComplete, DWORD(frames) * kEndWaitPerFrameMs);
    if (stop) m_frameLimit.store(0);
  }
  return true;
}

// A size of 0 x 0 stands for the output size, and the window is made here if there is none yet.
void CFrameBufferDVI::ShowPixels(const uint8_t* pixels, int32_t width, int32_t height) {
  if (width == 0 && height == 0) {
    width = GetOutputWidth();
    height = GetOutputHeight();
  }
  if (!m_window && !CreateOutputWindow(RECT{0, 0, width, height})) return;
  if (!pixels) return;
  try {
    m_window->Show();
    m_window->ShowFrame(pixels, width, height);
  } catch (...) {
    // A failed paint leaves the window as it was; the frame is not shown.
  }
}

bool CFrameBufferDVI::DownloadAnimation(CSceneElements*, const uint8_t*) {
  if (IsPlaying() || IsCueing() || IsHeldByView()) return false;
  CPBufferContext* context = GetNonDisplayContext(true);
  if (!context) return false;
  // The context is released at the end only if it was made current here, so a caller that already
  // had it keeps it.
  const bool wasCurrent = context->IsCurrent();
  if (!wasCurrent && !context->MakeCurrent(true)) return false;
  SetHeldByView(true);
  if (CSceneGraph* graph = GetSceneGraph()) RefreshSceneBlendMode(graph);
  SetFieldMode(0);
  const size_t bytes = size_t(std::max(0, GetOutputWidth())) * size_t(std::max(0, GetOutputHeight())) * 4;
  if (m_ownPixels.size() != bytes) m_ownPixels.assign(bytes, 0);
  // The caller's buffer is read only here: the still is rendered into the channel's own.
  RenderBufferRequest request;
  request.width = GetOutputWidth();
  request.height = GetOutputHeight();
  request.pixels = m_ownPixels.data();
  request.pixelFormat = kPixelFormatBGRA;
  RenderToBuffer(request);
  ReportStreamError(0);
  SetHeldByView(false);
  ShowPixels(m_ownPixels.data(), GetOutputWidth(), GetOutputHeight());
  if (!wasCurrent) context->MakeCurrent(false);
  return false;
}

bool CFrameBufferDVI::CueOrPlay(bool prompt, int32_t, int32_t) { return CueOrPlayOnBoard(*this, prompt); }

bool CFrameBufferDVI::SetVideoStandard(int32_t standard) {
  SIZE size{};
  if (!GetVideoStandardSize(standard, &size)) return false;
  // RunOutput keeps a plain pointer to the queue for its whole run, so the queue must not be
  // replaced while playing.
  if (IsPlaying()) return false;
  try {
    StoreVideoStandard(standard, size.cx, size.cy);
    if (GetNonDisplayContext(false)) AcquireNonDisplayContext(standard, true);
    m_ownPixels.assign(size_t(size.cx) * size_t(size.cy) * 4, 0);
    m_queue = std::make_unique<CMemorySrc>(standard, this, GetMinPreloadFrames());
    m_queue->SetFrameCount(GetMinPreloadFrames());
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace kesto
