// Take, play and erase on a channel: the output side's play thread, the take to air, the play of a
// canvas scene, the end of a play, erase, and the questions a play puts to the operator.
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "gl_resources/contexts/BoardServices.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "platform/Wgl.h"
#include "render_device/DriverTurn.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "platform/Logger.h"
#include "platform/Prompt.h"
#include "playout/ChannelTargets.h"
#include "playout/TimelineFrameHook.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameReadback.h"
#include "playout/PlayState.h"
#include "playout/PlayThread.h"
#include "playout/SceneGraphOps.h"
#include "playout/SceneManager.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

constexpr int32_t kLogRoutine = 1;
constexpr DWORD kEraseStepMs = 100;
constexpr int32_t kEraseSteps = 30;
constexpr int32_t kStatusKindQuestion = 2;
constexpr UINT kMsgAskOperator = 0x8100;  // private to the channel's prompt receiver
constexpr int32_t kHintStatusEnd = 23;

// A question handed to the user-interface thread. The asker may give up (abort) before it is shown.
struct Question {
  std::string text;
  std::string caption;
  unsigned type = 0;
  std::mutex lock;
  bool cancelled = false;
  int answer = 0;
  HANDLE answered = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ~Question() { CloseHandle(answered); }
};
using QuestionRef = std::shared_ptr<Question>;

// Ends a play thread. One that does not stop in time is reported by Stop and kept for good: its
// thread may still run inside it.
void Retire(std::unique_ptr<COutputPlayThread> thread) {
  if (!thread || thread->Stop()) return;
  static std::mutex lock;
  static std::vector<std::unique_ptr<COutputPlayThread>> abandoned;
  std::lock_guard guard(lock);
  abandoned.push_back(std::move(thread));
}

}  // namespace

// ---- the operator ----

ReceiverId CFrameBuffer::PromptReceiver() {
  MessageHub* hub = GetMessageHub();
  if (!hub) return 0;
  std::lock_guard lock(m_promptReceiverLock);
  if (m_promptReceiver && hub->HasReceiver(m_promptReceiver)) return m_promptReceiver;
  m_promptReceiver = hub->AddReceiver("FB prompts");
  hub->SetHandler(m_promptReceiver, kMsgAskOperator, [](Message& message) -> LRESULT {
    QuestionRef* ref = message.block.Get<QuestionRef>();
    if (!ref || !*ref) return 0;
    Question& question = **ref;
    {
      std::lock_guard guard(question.lock);
      if (question.cancelled) return 0;
    }
    const int answer = AskUser(question.text, question.caption, question.type);
    std::lock_guard guard(question.lock);
    question.answer = answer;
    SetEvent(question.answered);
    return answer;
  });
  return m_promptReceiver;
}

void CFrameBuffer::ForgetPromptReceiver() {
  std::lock_guard lock(m_promptReceiverLock);
  if (!m_promptReceiver) return;
  // Questions still queued are dropped with their blocks; their askers stop waiting on abort.
  if (MessageHub* hub = GetMessageHub()) hub->RemoveReceiver(m_promptReceiver);
  m_promptReceiver = 0;
}

// Asks on the user-interface thread. From another thread the question is posted; with `cancellable`
// the caller waits for the answer while the channel is not aborted, and a question given up is never
// shown. Without `cancellable` the caller does not wait (the answer is 0).
bool CFrameBuffer::AskOnUserInterface(const std::string& text, const std::string& caption, unsigned type,
                                      bool cancellable) {
  MessageHub* hub = GetMessageHub();
  if (!hub || hub->IsHubThread()) return AskUser(text, caption, type) == IDOK;
  const ReceiverId receiver = PromptReceiver();
  auto question = std::make_shared<Question>();
  question->text = text;
  question->caption = caption;
  question->type = type;
  if (!hub->Post(receiver, kMsgAskOperator, 0, 0, ParamBlock(std::make_unique<QuestionRef>(question)))) return false;
  if (!cancellable) return false;
  while (WaitForSingleObject(question->answered, 100) != WAIT_OBJECT_0) {
    if (!IsAborted()) continue;
    std::lock_guard guard(question->lock);
    if (WaitForSingleObject(question->answered, 0) == WAIT_OBJECT_0) break;
    question->cancelled = true;
    return false;
  }
  std::lock_guard guard(question->lock);
  return question->answer == IDOK;
}

void CFrameBuffer::ShowError(const std::string& text) { AskOnUserInterface(text, "", MB_OK | MB_ICONERROR, false); }

bool CFrameBuffer::ConfirmAnimationReady() {
  static const char kQuestion[] = "Animation Ready. Continue?";
  if (IChannelEvents* events = ChannelServices::ChannelEvents()) events->FireKestoStatus(kStatusKindQuestion, kQuestion);
  return AskOnUserInterface(kQuestion, "Kesto", MB_OKCANCEL | MB_ICONQUESTION, true);
}

bool CFrameBuffer::CanStartPlayback(bool prompt) {
  if (IsAborted()) return false;
  if (prompt && !ConfirmAnimationReady()) return false;
  return !IsAborted();
}

// ---- the play threads ----

COutputPlayThread* CFrameBuffer::PlayThreadOf(CSceneManager& side, bool create) {
  std::lock_guard lock(m_playThreadsLock);
  auto it = m_playThreads.find(&side);
  if (it != m_playThreads.end()) return it->second.get();
  if (!create) return nullptr;
  auto made = std::make_unique<COutputPlayThread>(*this, side);
  COutputPlayThread* thread = made.get();
  m_playThreads.emplace(&side, std::move(made));
  return thread;
}

bool CFrameBuffer::StartPlayThread(CSceneManager& side) {
  std::lock_guard playing(side.PlayingLock());
  if (side.IsPlaying()) {
    side.SetNoPromptStart(false);
    // The running play may be past its last frame: it plays again once it ends.
    if (COutputPlayThread* thread = PlayThreadOf(side, false)) thread->AskAnotherPlay();
    return true;
  }
  if (!AcquireNonDisplayContext(m_videoStandard, false)) {
    ShowError("Could not acquire a nondisplay buffer.\nPlay aborted!");
    PostStatusText("NO NONDISPLAYING BUFFER!");
    return false;
  }
  CPBufferContext* context = GetNonDisplayContext(false);
  if (!context) return false;
  // The play thread takes the context: it must not stay current here.
  if (context->IsCurrent()) context->MakeCurrent(false);
  context->UnlockContext();

  COutputPlayThread* thread = PlayThreadOf(side, true);
  if (thread->HasEnded()) {
    // An exception ended it: a new thread takes over.
    std::unique_ptr<COutputPlayThread> ended;
    {
      std::lock_guard lock(m_playThreadsLock);
      ended = std::move(m_playThreads[&side]);
      m_playThreads.erase(&side);
    }
    Retire(std::move(ended));
    thread = PlayThreadOf(side, true);
  }
  const bool fresh = !thread->HasThread();

  std::vector<CSceneElements*> scenes;
  CSceneManager* output = m_outputManager ? m_outputManager.get() : m_canvasManager.get();
  output->GetScenes(scenes);
  if (!scenes.empty()) ChannelServices::Log("OSG", kLogRoutine, "Checking %d scenes already on output", int(scenes.size()));
  for (CSceneElements* scene : scenes) {
    CSceneGraph* graph = scene->GetSceneGraph();
    if (!graph) continue;
    try {
      SceneGraphOps().PrepTemplatesDirect(*graph, true);
    } catch (const std::exception&) {
      const bool current = scene == GetCurrentScene();
      side.ReportSceneException('B', scene, true);
      if (current) {
        side.SetNoPromptStart(false);
        return false;
      }
    }
  }
  side.SetPlaying(true);  // a second start before the thread runs goes through the pending queue
  if (!thread->Start(ReadOsgPriority())) {
    side.SetPlaying(false);
    side.SetNoPromptStart(false);
    return false;
  }
  if (fresh)
    ChannelServices::Log("Main", kLogRoutine, "FB%d starting; thread id = %d", GetNumber(), int(thread->ThreadId()));
  return true;
}

void CFrameBuffer::StopPlayThread(CSceneManager& side) {
  std::unique_ptr<COutputPlayThread> thread;
  {
    std::lock_guard lock(m_playThreadsLock);
    auto it = m_playThreads.find(&side);
    if (it == m_playThreads.end()) return;
    thread = std::move(it->second);
    m_playThreads.erase(it);
  }
  // Stopped outside the lock: the play thread still renders through RenderFrame meanwhile. A thread
  // that does not stop is reported by Stop and kept alive by the destructor.
  Retire(std::move(thread));
}

void CFrameBuffer::StopPlayThreads() {
  std::map<const CSceneManager*, std::unique_ptr<COutputPlayThread>> threads;
  {
    std::lock_guard lock(m_playThreadsLock);
    threads.swap(m_playThreads);
  }
  for (auto& [side, thread] : threads) Retire(std::move(thread));
}

bool CFrameBuffer::RenderFrame(CSceneManager& side, int32_t width, int32_t height, uint8_t* pixels,
                               int32_t pixelFormat, int32_t options, uint8_t* finished,
                               const std::vector<CSceneElements*>* scenes) {
  const render::CDriverTurn turn;
  if (COutputPlayThread* thread = PlayThreadOf(side, false))
    return thread->RenderFrame(width, height, pixels, pixelFormat, options, finished, scenes);
  // Without a thread (a stop under way, a direct caller) the frame is drawn all the same.
  COutputPlayThread once(*this, side);
  return once.RenderFrame(width, height, pixels, pixelFormat, options, finished, scenes);
}

bool CFrameBuffer::RenderFrameToBoard(int32_t, bool progressive, const std::vector<CSceneElements*>& scenes) {
  if (!m_boardContext) return false;
  const int32_t width = GetOutputWidth();
  const int32_t height = GetOutputHeight();
  if (width <= 0 || height <= 0) return true;
  CSceneManager* side = m_outputManager ? m_outputManager.get() : m_canvasManager.get();
  // The frame is drawn in the play thread's off-screen context and read back, then drawn on the board.
  // The board context is current meanwhile, so that surfaces showing the live video input read the
  // board's live picture; the thread keeps drawing on the device it had selected.
  m_boardFrame.resize(size_t(width) * size_t(height) * 4);
  CGL*& selection = render::CurrentThreadState().device;
  CGL* const drawing = selection;
  const bool boardMade = !m_boardContext->IsCurrent() && m_boardContext->MakeCurrent(true);
  selection = drawing;
  uint8_t finished = 1;
  SetFieldMode(progressive ? 0 : 3);
  RenderFrame(*side, width, height, m_boardFrame.data(), kPixelFormatRGBA, 0, &finished, &scenes);
  SetFieldMode(0);
  const bool shown = DrawFrameOnBoard(width, height, m_boardFrame.data());
  if (boardMade) m_boardContext->MakeCurrent(false);
  selection = drawing;
  // Drawn on the board, the frame is on air: its triggers run now.
  if (shown) GoToFrame(GetPlayFrame());
  return finished != 0;
}

bool CFrameBuffer::DrawFrameOnBoard(int32_t width, int32_t height, const uint8_t* pixels) {
  CQuonGLContext* board = m_boardContext.get();
  if (!board || !pixels) return false;
  const bool wasCurrent = board->IsCurrent();
  if (!wasCurrent && !board->MakeCurrent(true)) return false;
  CGL* gl = GL(kQuonDevice);
  gl->Viewport(0, 0, width, height);
  gl->MatrixMode(GL_PROJECTION);
  gl->PushMatrix();
  gl->LoadIdentity();
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  gl->LoadIdentity();
  gl->Disable(GL_DEPTH_TEST, nullptr);
  gl->Disable(GL_BLEND, nullptr);
  gl->Disable(GL_STENCIL_TEST, nullptr);
  gl->Disable(GL_TEXTURE_2D, nullptr);
  gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl->PixelZoom(1.0f, 1.0f);
  gl->RasterPos2f(-1.0f, -1.0f);
  gl->DrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  gl->PopMatrix();
  gl->MatrixMode(GL_PROJECTION);
  gl->PopMatrix();
  gl->MatrixMode(GL_MODELVIEW);
  const bool swapped = board->SwapBuffers();
  // The board context is current here only while the frame goes out: other threads draw on it too.
  if (!wasCurrent) board->MakeCurrent(false);
  return swapped;
}

void CFrameBuffer::ForgetChannelTargets() {
  if (m_turned) m_turned->targets.Abandon();
}

bool CFrameBuffer::BindFieldTarget(bool on, int32_t width, int32_t rows, int32_t lines) {
  return m_turned && m_turned->targets.BindField(on, width, rows, lines);
}

bool CFrameBuffer::RenderTurnedFrame(CSceneManager& side, uint8_t* buffer, CFrameReadback::Held* held,
                                     int32_t pixelFormat, int32_t options, uint8_t* finished,
                                     const std::vector<CSceneElements*>* scenes) {
  const int32_t width = GetOutputWidth(), height = GetOutputHeight();
  if (!buffer || width <= 0 || height <= 0) return false;
  if (!m_turned) m_turned = std::make_unique<CTurnedReads>();
  const bool onTarget = m_turned->targets.BindFrame(width, height);
  m_turned->buffer = buffer;
  m_turned->held = held;
  const bool rendered = RenderFrame(side, width, height, buffer, pixelFormat, options, finished, scenes);
  m_turned->buffer = nullptr;
  m_turned->held = nullptr;
  if (onTarget) m_turned->targets.UnbindFrame();
  return rendered;
}

void CFrameBuffer::ReadTurned(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* pixels, int32_t lines,
                              bool halfHeight, CFrameReadback::Held* held) {
  if (!m_turned) m_turned = std::make_unique<CTurnedReads>();
  m_turned->reads.Start(width, height, pixelFormat, pixels, lines, halfHeight, held, true);
}

void CFrameBuffer::ReadOutputFrame(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* pixels) {
  if (m_turned && m_turned->buffer && pixels == m_turned->buffer)
    return ReadTurned(width, height, pixelFormat, pixels, CFrameReadback::kAllLines, false, m_turned->held);
  CGL* gl = GL(kThreadType);
  gl->Finish();
  gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
  // Read in the surface's own order and put red and blue in place here: far cheaper than the
  // driver's conversion of every pixel.
  const int32_t format = CFrameReadback::ReadFormat(pixelFormat);
  gl->ReadPixels(0, 0, width, height, GLenum(format), GL_UNSIGNED_BYTE, pixels);
  if (format != pixelFormat)
    CFrameReadback::CopySwappingRedAndBlue(pixels, pixels, size_t(width) * size_t(height) * 4);
}

void CFrameBuffer::ReadOutputField(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* pixels,
                                   int32_t lines, bool halfHeight) {
  if (m_turned && m_turned->buffer && pixels == m_turned->buffer)
    return ReadTurned(width, height, pixelFormat, pixels, lines, halfHeight, m_turned->held);
  // Through the device the frame was drawn on (a board's context may be current meanwhile), each
  // line swapped while it is still in the cache.
  CGL* gl = GL(kThreadType);
  gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
  const int32_t format = CFrameReadback::ReadFormat(pixelFormat);
  const size_t rowBytes = size_t(width) * 4;
  if (halfHeight) {
    // One read of the field's rows, each put two lines apart.
    gl->PixelStorei(GL_PACK_ROW_LENGTH, width * 2);
    gl->ReadPixels(0, 0, width, CFrameReadback::FieldRowCount(height, lines), GLenum(format), GL_UNSIGNED_BYTE,
                   pixels + size_t(lines) * rowBytes);
    gl->PixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (format != pixelFormat)
      for (int32_t row = lines; row < height; row += 2)
        CFrameReadback::CopySwappingRedAndBlue(pixels + size_t(row) * rowBytes, pixels + size_t(row) * rowBytes,
                                               rowBytes);
    return;
  }
  // Else a line at a time straight into its row.
  for (int32_t row = lines; row < height; row += 2) {
    uint8_t* at = pixels + size_t(row) * rowBytes;
    gl->ReadPixels(0, row, width, 1, GLenum(format), GL_UNSIGNED_BYTE, at);
    if (format != pixelFormat) CFrameReadback::CopySwappingRedAndBlue(at, at, rowBytes);
  }
}

bool CFrameBuffer::RenderStep(CSceneElements& scene, bool firstPass) {
  // The record takes its requests in the first pass and has its scene drawn through its channel
  // (RenderScene); an ended scene moves on to its hold or off air.
  if (scene.UpdateFrameState(firstPass)) {
    // Off air, the scene is no longer asked when its last frames go out: their triggers (a clip's stop,
    // the last playback events) fire now, after the frames before them.
    if (scene.GetState() == 0)
      if (CSceneGraph* graph = scene.GetSceneGraph()) SceneGraphOps().IsReadyAtFrame(*graph, GetPlayFrame());
    return true;
  }
  // A held scene has shown its frame, clocks or not: while no play runs the channel's clock layer keeps
  // their time, so a take's play ends and a later play starts from its own first frame.
  return scene.IsCuedOnly();
}

// ---- take and play ----

bool CFrameBuffer::AfterTransfer(CSceneManager* side) {
  (void)side;
  if (m_canvasManager->GetSceneCount() > 0) {
    NotifyViews(kHintSceneClosed);
    NotifyViews(kHintStatusEnd);
    NotifyViews(kHintSceneChanged);
    return false;
  }
  NotifyViews(kHintSceneClosed);
  CreateNewScene(true, nullptr, true);
  NotifyViews(kHintSceneTree);
  return true;
}

bool CFrameBuffer::TransferToOutput() {
  CSceneManager* taking = m_outputManager.get();
  CSceneManager* source = m_canvasManager.get();
  if (IsOutputSwapped()) std::swap(taking, source);
  if (!taking || !source) return true;
  const bool taken = taking->TakeScenes(source, true);
  AfterTransfer(taking);
  if (CSceneElements* current = GetCurrentScene(); current && GetChannelDocument())
    SetDocumentPathName(current->GetName());
  return !taken;
}

bool CFrameBuffer::TransferIfNeeded() {
  // A channel with an output scene manager (every channel has one), cut effects or a pending transfer
  // hands the take to the output side.
  if (!m_outputManager && !GetCutTransitions()) return false;
  TransferToOutput();
  return true;
}

bool CFrameBuffer::StartPlayback(bool prompt) {
  SetPromptToPlay(prompt && m_promptPreference.load());
  CSceneManager* source = IsOutputSwapped() ? m_outputManager.get() : m_canvasManager.get();
  if (!source) return true;
  const bool played = m_outputManager->Play(source);
  AfterTransfer(m_outputManager.get());
  return !played;
}

bool CFrameBuffer::TakeCutOnBoard() {
  CSceneManager* output = m_outputManager.get();
  if (!output || !m_canvasManager) return false;
  if (GetOutputWidth() <= 0 || GetOutputHeight() <= 0) TakeBoardRaster();
  // The mark holds until the play ends: the outgoing scene takes its cut-out on the play thread.
  m_boardCutPlaying.store(true);
  // The canvas scene goes to the output side whichever side the canvas shows now.
  output->TakeScenes(m_canvasManager.get(), true);
  AfterTransfer(output);
  if (CSceneElements* current = GetCurrentScene(); current && GetChannelDocument())
    SetDocumentPathName(current->GetName());
  if (!StartPlayThread(*output)) {
    m_boardCutPlaying.store(false);
    return false;
  }
  return true;
}

void CFrameBuffer::SetBoardAnimation(std::unique_ptr<IBoardFieldAnimation> animation) {
  m_boardAnimation = std::move(animation);
}

bool CFrameBuffer::ReplayBoardAnimation() {
  if (!m_boardContext || !m_boardAnimation) return false;
  wglMakeCurrent(nullptr, nullptr);
  render::ForgetThreadContext();
  if (!m_boardContext->IsCurrent() && !m_boardContext->MakeCurrent(true)) return false;
  m_boardAnimation->ClearChain(-1);
  return m_boardAnimation->Start(GL(kQuonDevice));
}

// ---- the end of a play ----

void CFrameBuffer::StopPlayback(bool) { FinishPlay(); }

void CFrameBuffer::FinishPlay() {
  if (IsPlaying() && IsAborted()) FireKestoEventEx(9, Variant(int32_t(GetNumber())));
  if (!IsCurrentChannel() || !(GetBoardKind() & 2)) {
    SetCurrentFrame(GetPlayFrame(), true);
    SetPlayingEvents(true, true);
  }
  SetResume(false);
}

void CFrameBuffer::SignalPlayEnd() {
  SetEvent(m_asyncStopEvent);
  const std::shared_ptr<ISyncPlay> group = GetSyncPlay();
  IChannelView* canvas = GetCanvasViewWindow();
  if (ReceiverId receiver = canvas ? canvas->Receiver() : 0; receiver && (!group || group->IsSelfOwned()))
    PostMessage(receiver, kMsgPlayEnded, WPARAM(GetNumber()), 0);
  DetachSyncPlay();
}

void CFrameBuffer::AttachSyncPlay(std::shared_ptr<ISyncPlay> play) {
  if (play) play->AddRef();
  std::shared_ptr<ISyncPlay> old;
  {
    std::lock_guard lock(m_syncPlayLock);
    old = std::exchange(m_syncPlay, std::move(play));
  }
  if (old) old->Release();
}

std::shared_ptr<ISyncPlay> CFrameBuffer::GetSyncPlay() const {
  std::lock_guard lock(m_syncPlayLock);
  return m_syncPlay;
}

bool CFrameBuffer::AwaitSyncStart() {
  const std::shared_ptr<ISyncPlay> group = GetSyncPlay();
  return !group || group->ChannelCued(*this);
}

void CFrameBuffer::DetachSyncPlay() {
  std::shared_ptr<ISyncPlay> old;
  {
    std::lock_guard lock(m_syncPlayLock);
    old = std::move(m_syncPlay);
    m_syncPlay.reset();
  }
  // The group may go with this reference: it is dropped outside the lock.
  if (old) old->Release();
}

void CFrameBuffer::ResetSceneState(bool clearCueing) {
  SetStatusText("");
  if (clearCueing) SetCueing(false);
  StopPlayback(true);
  StopPlayThread();
  if (ChannelServices::IClipElements* clips = ChannelServices::ClipElements()) {
    // The clips of the canvas scene and of the scene that played on the output.
    CSceneGraph* canvas = CanvasGraph();
    CSceneGraph* output = m_outputManager ? m_outputManager->GetCurrentSceneGraph() : nullptr;
    if (canvas) clips->ResetClips(*canvas);
    if (output && output != canvas) clips->ResetClips(*output);
  }
  if (clearCueing)
    if (CSceneGraph* graph = CanvasGraph()) SceneGraphOps().PrepTemplates(*graph, false, false);
  ResetEvent(m_asyncStopEvent);
  if (IsMultiEffectTake()) {
    if (CSceneGraph* graph = CanvasGraph()) graph->GetLastOutFrameCached(true);
    SetMultiEffectTake(false);
  }
  OnBoardIdle();
}

void CFrameBuffer::Erase() {
  if (m_canvasManager && m_outputManager && m_outputManager->GetSceneCount() > 0) {
    ChannelServices::Log("Erase", kLogRoutine, "Calling the Cancel for FB%d", GetNumber());
    SetAbort(true);
    int32_t steps = 0;
    while (m_outputManager->IsPlaying() && steps < kEraseSteps) {
      Sleep(kEraseStepMs);
      ++steps;
    }
    ChannelServices::Log("Erase", kLogRoutine, "Waited %dms for Play to end", int(steps * kEraseStepMs));
    // The scenes taken off go here: their elements give back the textures and lists the play made for
    // them only with a context of the output's share group current, which this thread may not have.
    bool wasCurrent = false;
    const bool madeCurrent = !m_outputManager->IsPlaying() && !IsAnyContextCurrent() &&
                             GetNonDisplayContext(false) && MakeNonDisplayCurrent(&wasCurrent);
    m_canvasManager->TakeScenes(m_outputManager.get(), false);
    if (madeCurrent) ReleaseNonDisplayCurrent(wasCurrent);
    m_canvasManager->SetCurrentScene(m_canvasManager->GetCurrentScene());
  }
  if (IsBusy()) ResetSceneState(true);
}

// ---- frames ----

bool CFrameBuffer::RenderStill(int32_t flags, CSceneElements* scene, int32_t frame, int32_t field) {
  CSceneGraph* graph = scene ? scene->GetSceneGraph() : CanvasGraph();
  if (!graph) return false;
  const bool live = graph->IsOutputLive();
  if (frame < 0 && !live && !IsPreviewPlaying()) frame = GetCurrentFrame();
  if (field < 0) field = live ? GetFieldMode() : 0;
  for (int32_t group : {4, 8, 0x33, 0x40}) {
    const bool present = group == 0x33 ? (flags & 0x33) == 0x33 : (flags & group) != 0;
    if (present) graph->UpdateFrame(group, frame, field, true);
  }
  // The board tells of an upload its texture memory could not hold (the flag clears as it is read).
  CGL* board = render::InstalledDevices().board;
  if (board && IsPlaying() && board->GetTextureError())
    AskOnUserInterface(kOutOfTextureMemoryText, "Kesto", MB_OK | MB_ICONWARNING, false);
  return true;
}

bool CFrameBuffer::PrepareSceneGraph(CSceneGraph* graph) {
  CSceneGraph* target = graph ? graph : CanvasGraph();
  if (!target) return false;
  RenderStill(4, target->GetRecord(), GetCurrentFrame(), 0);
  ChannelServices::IClipElements* clips = ChannelServices::ClipElements();
  if (!clips) return true;
  IChannelMainFrame* frame = GetChannelMainFrame();
  if (!(frame && frame->IsClipCued())) m_pendingClip.store(clips->FirstClip(*target));
  if (CPrimitive* clip = m_pendingClip.load())
    clips->GoToFrame(clip, IsLoopMode() ? 0 : IsPlaying() ? GetPlayFrame() : GetCurrentFrame());
  return true;
}

bool CFrameBuffer::StartPendingClip(CSceneGraph* graph) {
  ChannelServices::IClipElements* clips = ChannelServices::ClipElements();
  CPrimitive* clip = m_pendingClip.load();
  if (!clips || !clip || !graph || !clips->BelongsTo(clip, *graph) || !clips->IsRunning(*graph)) return false;
  return PlayPendingClip(false, -1);
}

bool CFrameBuffer::PlayPendingClip(bool seek, int32_t frame) {
  ChannelServices::IClipElements* clips = ChannelServices::ClipElements();
  CPrimitive* clip = m_pendingClip.exchange(nullptr);
  if (!clip || !clips) return false;
  IChannelMainFrame* mainFrame = GetChannelMainFrame();
  if (mainFrame) mainFrame->RecordClipCued();
  if (seek) clips->GoToFrame(clip, 0);
  const bool started = clips->Play(clip, frame, GetNumber());
  if (started) {
    if (const int32_t delay = GetSwitcherDelay(); delay > 0) Sleep(DWORD(delay));
    return true;
  }
  PostStatusText("Clip playback failed");  // posts the status refresh to the main frame
  return false;
}

void CFrameBuffer::ForgetPendingClip(CSceneGraph* graph) {
  ChannelServices::IClipElements* clips = ChannelServices::ClipElements();
  CPrimitive* clip = m_pendingClip.load();
  if (!clip) return;
  if (!graph || (clips && clips->BelongsTo(clip, *graph))) m_pendingClip.compare_exchange_strong(clip, nullptr);
}

void CFrameBuffer::ForgetClipElement(const CPrimitive* element) {
  CPrimitive* clip = m_pendingClip.load();
  if (clip && clip == element) m_pendingClip.compare_exchange_strong(clip, nullptr);
}

int32_t CFrameBuffer::PlayTextAnimations() {
  CSceneGraph* graph = CanvasGraph();
  if (!GetNonDisplayContext(false) || !graph) return 0;
  if (!graph->HasClockElement() && !SceneGraphOps().HasScrollWindows(*graph)) return 0;
  return CueOrPlay(false, -1, GetCurrentFrame()) ? 1 : 0;
}

bool CFrameBuffer::SetLoopMode(bool on, bool notify) {
  SetLoopMode(on);
  if (!on) return false;
  CSceneGraph* graph = CanvasGraph();
  if (!graph) return false;
  const int32_t frame = graph->GetPreviewFrame(nullptr, nullptr);
  if (!IsCurrentChannel()) return true;
  if (m_transport && m_transportFollow.load()) m_transport->QueueGoTo(GetCurrentFrame(), frame);
  if (notify) SetTransportFrame(frame, true);
  SetCurrentFrame(frame, false);
  if (IChannelView* canvas = GetCanvasViewWindow()) canvas->Invalidate();
  NotifyTimelineFrame(frame);
  return true;
}

bool CFrameBuffer::ApplyPendingExtension() {
  const int32_t count = m_pendingExtension.exchange(0);
  if (count == 0) return false;
  CSceneGraph* graph = CanvasGraph();
  if (!graph) return false;
  const bool playing = IsPlaying();
  const int32_t oldEnd = playing ? GetPlayEndFrame() : GetEndFrame();
  const int32_t from = playing ? GetPlayFrame() : GetCurrentFrame();
  const int32_t newEnd = oldEnd + count * int32_t(GetFrameRate() + 0.5f);
  const bool perField = GetFieldMode() != 0;
  if (!SceneGraphOps().ExtendPlayback(*graph, from, newEnd, perField)) return false;
  SetEndFrame(newEnd);
  if (perField) SetPlayEndFrame(newEnd);
  SetEvent(m_extensionEvent);
  // A play already at its end has no remaining length to scale by.
  if (oldEnd == from) return true;
  const double speed = double(newEnd - from) / double(oldEnd - from);
  m_playSpeed.store(speed);
  if (ITimedEvents* events = m_timedEvents.load()) events->Rescale(from, speed);
  return true;
}

bool CFrameBuffer::StopOutputScene(int32_t flags) {
  if (!(flags & 4) && !IsOutputSwapped()) return false;
  if (!(flags & 1)) {
    CSceneElements* active = m_outputManager->GetActiveScene();
    if (!active) return false;
    active->SetState(PS_STOPPED, false);
    return true;
  }
  m_outputManager->StopAllScenes();
  return true;
}

bool CFrameBuffer::StopCanvasScene() {
  CSceneElements* active = m_canvasManager->GetActiveScene();
  if (!active) return false;
  active->SetState(PS_STOPPED, true);
  return true;
}

void CFrameBuffer::ClearPlayTables() {
  m_loopTable.clear();
  m_pauseTable.clear();
}

void CFrameBuffer::AfterWorkerJob() {
  if (CSceneGraph* graph = CanvasGraph()) SceneGraphOps().EndPlayback(*graph);
}

}  // namespace kesto
