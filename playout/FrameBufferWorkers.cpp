// The channel's two workers: the cue/play worker that runs a board cue and play, and the preview
// worker that plays the canvas scene in the canvas view. The channel talks to them, and they to it,
// through one adapter it owns.
#include <algorithm>
#include <chrono>
#include <thread>

#include <GL/gl.h>

#include "gl_resources/contexts/GLContext.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "platform/MessageHub.h"
#include "playout/FBPlayThread.h"
#include "playout/FrameBuffer.h"
#include "playout/PlayState.h"
#include "playout/SceneGraphOps.h"
#include "playout/SceneManager.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr DWORD kPreviewStopStepMs = 100;
constexpr DWORD kPreviewStopLimitMs = 1000;
constexpr int32_t kStillPrepareFlags = 119;
constexpr int32_t kHintPlayStarts = 22;
constexpr int32_t kPauseHoldUntilStopped = 4;

// A worker that does not end is never deleted: its thread may still run inside it, and deleting it
// later (even at exit) would wait on it again and call into its channel.
void Abandon(std::unique_ptr<CFBPlayThread> worker) { (void)worker.release(); }

}  // namespace

// What the workers ask of the channel.
class CFrameBuffer::WorkerAdapter : public IWorkerChannel {
public:
  explicit WorkerAdapter(CFrameBuffer& channel) : m_channel(channel) {}
  int32_t GetNumber() const override { return m_channel.GetNumber(); }
  int32_t GetBoardKind() const override { return m_channel.GetBoardKind(); }
  void SetWorkerRunning(WorkerMode mode, bool on) override {
    (mode == kWorkerModePreview ? m_channel.m_previewWorkerRunning : m_channel.m_cueWorkerRunning).store(on);
  }
  void SetOutputCleared(bool on) override { m_channel.SetOutputCleared(on); }
  bool IsOutputCleared() const override { return m_channel.IsOutputCleared(); }
  int32_t PlayOnBoard(int32_t value) override { return m_channel.PlayOnBoard(value); }
  int32_t PlayLegacy() override { return m_channel.PlayLegacy(); }
  bool ReleaseOffscreenContext() override {
    CPBufferContext* context = m_channel.GetNonDisplayContext(false);
    if (!context) return false;
    if (context->IsCurrent()) context->MakeCurrent(false);
    render::ForgetThreadContext();
    return true;
  }
  void SetPlayingEvents(bool signalled, bool includeCanvas) override {
    m_channel.SetPlayingEvents(signalled, includeCanvas);
  }
  bool IsAborted() const override { return m_channel.IsAborted(); }
  void SetAbort(bool on) override { m_channel.SetAbort(on); }
  bool IsAbortReportSuppressed() const override { return m_channel.IsAbortReportSuppressed(); }
  void SetPreviewPlaying(bool on) override { m_channel.SetPreviewPlaying(on); }
  int32_t RunPreviewPlay() override { return m_channel.RunPreviewPlay(); }
  void ReleaseCanvasContext() override {
    IChannelView* canvas = m_channel.GetCanvasViewWindow();
    if (!canvas) return;
    if (CGLContext* context = canvas->GetContext(); context && context->IsCurrent()) canvas->MakeContextCurrent(false);
    render::ForgetThreadContext();
  }
  ReceiverId GetCanvasViewReceiver() const override {
    IChannelView* canvas = m_channel.GetCanvasViewWindow();
    return canvas ? canvas->Receiver() : 0;
  }
  ReceiverId GetMainWindowReceiver() const override { return m_channel.GetMainFrame(); }
  void ShowError(const std::string& text) override { m_channel.ShowError(text); }
  void AfterWorkerJob() override { m_channel.AfterWorkerJob(); }

private:
  CFrameBuffer& m_channel;
};

CFBPlayThread* CFrameBuffer::WorkerFor(bool preview) {
  if (!m_workerAdapter) m_workerAdapter = std::make_unique<WorkerAdapter>(*this);
  std::unique_ptr<CFBPlayThread>& worker = preview ? m_previewWorker : m_cueWorker;
  if (worker && worker->HasEnded()) {
    // A job that threw ended the thread; a new worker takes the next job.
    if (!worker->Stop()) Abandon(std::move(worker));
    worker.reset();
  }
  if (!worker)
    worker = std::make_unique<CFBPlayThread>(preview ? THREAD_PRIORITY_HIGHEST : THREAD_PRIORITY_TIME_CRITICAL);
  worker->SetChannel(m_workerAdapter.get());
  worker->SetMode(preview ? kWorkerModePreview : kWorkerModeBoardPlay);
  worker->SetQuit(false);
  return worker.get();
}

void CFrameBuffer::StopWorkers() {
  for (std::unique_ptr<CFBPlayThread>* worker : {&m_cueWorker, &m_previewWorker}) {
    if (!*worker) continue;
    if (worker == &m_previewWorker) SetPreviewPlaying(false);
    SetAbort(true);
    if (!(*worker)->Stop()) Abandon(std::move(*worker));
    worker->reset();
  }
}

// ---- cue and play ----

bool CFrameBuffer::CueOrPlay(bool prompt, int32_t frame, int32_t value) {
  if (!HasBoardContext()) return false;
  return CueOnWorker(prompt, frame, value);
}

bool CFrameBuffer::CueOnWorker(bool prompt, int32_t frame, int32_t value) {
  const int32_t current = GetCurrentFrame();
  const bool restart = current >= GetEndFrame() || (IsLoopMode() && !IsResume());
  SetPlayFrame(restart ? 0 : current);
  if (IsBusy()) return false;
  SetStatusText("");
  SetPlayingEvents(false, true);
  SetAbort(false);
  CSceneGraph* graph = CanvasGraph();
  // A channel of a synchronised play always plays on the worker, so that it meets the group's start.
  const bool isStatic = !graph || (graph->UpdateIsStatic() && !GetSyncPlay());
  if (isStatic) {
    const bool express = IsExpressTake();
    SetExpressTake(false);
    TakeWithEffect(false, 0, frame);
    SetExpressTake(express);
    SetPlayingEvents(true, true);
    return true;
  }
  SetCueing(true);
  SetPromptToPlay(prompt && m_promptPreference.load());
  SceneGraphOps().PrepTemplates(*graph, true, false);
  CFBPlayThread* worker = WorkerFor(false);
  worker->SetStartValue(value);
  worker->Resume();
  return true;
}

// ---- preview play ----

bool CFrameBuffer::StartPreviewPlay() {
  IChannelView* canvas = GetCanvasViewWindow();
  if (!canvas || !canvas->GetContext()) return false;
  if (GetCurrentFrame() >= GetEndFrame() || IsLoopMode()) SetCurrentFrame(0, m_transportFollow.load());
  if (IsPreviewPlaying() || IsPreviewWorkerRunning()) return false;
  SetStatusText("");
  SetCueing(true);
  SetPlayingEvents(false, true);
  SetLoopMode(false);
  if (CSceneGraph* graph = CanvasGraph()) {
    SceneGraphOps().PrepTemplates(*graph, true, true);
    SceneGraphOps().ActivateDefaultTransition(*graph, false);
  }
  NotifyViews(kHintSelection);
  NotifyViews(kHintPlayStarts);
  CFBPlayThread* worker = WorkerFor(true);
  worker->SetStartValue(-1);
  SetPreviewPlaying(true);
  // The worker makes the view's context current on its own thread.
  if (CGLContext* context = canvas->GetContext(); context->IsCurrent()) canvas->MakeContextCurrent(false);
  render::ForgetThreadContext();
  worker->Resume();
  return true;
}

bool CFrameBuffer::PlayFromCanvas() {
  IChannelView* canvas = GetCanvasViewWindow();
  if (!canvas || !canvas->GetContext()) return false;
  if (IsCueWorkerRunning() || IsPlaying() || IsPreviewPlaying()) return false;
  return StartPreviewPlay();
}

// The user-interface thread may hold the view's context for a moment (a paint): the preview waits for
// it, a bounded time, while it is still wanted.
bool CFrameBuffer::TakeViewContext(IChannelView& view) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!view.MakeContextCurrent(true)) {
    if (!IsPreviewPlaying() || std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

int32_t CFrameBuffer::RunPreviewPlay() {
  IChannelView* canvas = GetCanvasViewWindow();
  CSceneElements* record = m_canvasManager ? m_canvasManager->GetCurrentScene() : nullptr;
  CSceneGraph* graph = record ? record->GetSceneGraph() : nullptr;
  if (!canvas || !graph || !TakeViewContext(*canvas)) {
    SetPreviewPlaying(false);
    SetCueing(IsPlaying());
    // The view's waiters are released all the same.
    PostCanvasViewMessage(kMsgPlayEnded, WPARAM(GetNumber()), 1);
    return 0;
  }
  render::ForgetThreadContext();
  CGL* device = GL(-1);
  device->MatrixMode(GL_MODELVIEW);
  device->PushMatrix();
  SetupBlendState(true, record);
  RenderStill(kStillPrepareFlags, record, -1, -1);
  canvas->SetPlaying(true);
  PrepareSceneGraph(graph);
  SceneGraphOps().SetMediaFrame(*graph, 0);
  record->SetState(PS_PLAY | PS_PREVIEW, false);
  SceneGraphOps().ResetPlayback(*graph, GetCurrentFrame());
  SceneGraphOps().SetTextWindowsFlag(*graph, true);

  const bool reachedEnd = PreviewFrameLoop(*canvas, *record, *graph);

  // The play is over: the record rests on the canvas again, not only asked to.
  record->SetState(PS_IDLE, true);
  SceneGraphOps().SetMediaFrame(*graph, -1);
  SetupBlendState(false, record);
  device->MatrixMode(GL_MODELVIEW);
  device->PopMatrix();
  canvas->SetPlaying(false);
  canvas->MakeContextCurrent(false);
  render::ForgetThreadContext();
  SetPreviewPlaying(false);
  SetCueing(IsPlaying());
  canvas->Invalidate();
  // Told only now: the view's handler ignores the end while the scene still counts as playing.
  if (reachedEnd) PostCanvasViewMessage(kMsgPlayEnded, WPARAM(GetNumber()), 1);
  return 1;
}

// One frame per period of the scene's rate until the scene ends, a hold pause is reached, a static
// scene has shown its frame, or the preview is stopped.
bool CFrameBuffer::PreviewFrameLoop(IChannelView& view, CSceneElements& record, CSceneGraph& graph) {
  const float rate = GetFrameRate();
  const auto period = std::chrono::milliseconds(rate > 0 ? int(1000.0f / rate) : 33);
  const bool isStatic = graph.UpdateIsStatic();
  CGL* device = GL(-1);
  int32_t frame = GetCurrentFrame();
  int32_t shown = 0;
  int32_t held = 0;  // frames the scene stood still at a pause: they bring it no nearer its end
  while (IsPreviewPlaying()) {
    const auto start = std::chrono::steady_clock::now();
    device->Disable(GL_DEPTH_TEST, nullptr);
    device->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The record takes its requests and has its scene drawn through this channel, as a frame of the
    // output's play does; it ends when its drawing reports the scene's end.
    const bool ended = record.UpdateFrameState(true);
    PlayPendingClip(false, -1);
    view.SwapBuffers();
    ++shown;
    if (SceneGraphOps().HasEndTrigger(graph)) ++held;
    if (ended || frame - held >= GetEndFrame()) return true;
    if (isStatic) return false;
    if (shown > 0 && IsHoldPauseAt(frame)) return false;
    ++frame;
    SetCurrentFrame(frame, false);
    if (m_transport) {
      if (!m_transport->IsRunning() && IsPlaying()) m_transport->Signal();
      m_transport->SetFrameTarget(frame);
      m_transport->PostFrameToBar(frame);
    }
    std::this_thread::sleep_until(start + period);
  }
  return false;
}

bool CFrameBuffer::IsHoldPauseAt(int32_t frame) const {
  return std::any_of(m_pauseTable.begin(), m_pauseTable.end(), [frame](const PAUSETABLE& pause) {
    return pause.kind == kPauseHoldUntilStopped && pause.frame == frame;
  });
}

void CFrameBuffer::PostCanvasViewMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  IChannelView* canvas = GetCanvasViewWindow();
  if (ReceiverId receiver = canvas ? canvas->Receiver() : 0) PostMessage(receiver, message, wParam, lParam);
}

bool CFrameBuffer::StopPlayThread() {
  SetPreviewPlaying(false);
  if (m_previewWorker) {
    DWORD waited = 0;
    while (IsPreviewWorkerRunning() && waited < kPreviewStopLimitMs) {
      Sleep(kPreviewStopStepMs);
      waited += kPreviewStopStepMs;
    }
    if (IsPreviewWorkerRunning()) {
      // Never killed: it may hold the view's context. It is kept, reported, and a new one made later.
      ChannelServices::Log("OSG", 1, "FB%d preview worker did not stop within %u ms", GetNumber(),
                           unsigned(kPreviewStopLimitMs));
      Abandon(std::move(m_previewWorker));
    }
  }
  if (CSceneGraph* graph = CanvasGraph()) SceneGraphOps().PrepTemplates(*graph, false, false);
  SetCueing(IsPlaying());
  return IsPlaying();
}

}  // namespace kesto
