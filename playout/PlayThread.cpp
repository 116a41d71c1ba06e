#include "playout/PlayThread.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>

#include "scene/DefaultProjection.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "platform/Registry.h"
#include "platform/Variant.h"
#include "playout/ChannelHooks.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameReadback.h"
#include "playout/PlayState.h"
#include "playout/SceneGraphOps.h"
#include "playout/SceneManager.h"
#include "render_device/FieldRaster.h"
#include "render_device/FramePuts.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

constexpr int32_t kLogRoutine = 1;
constexpr int32_t kLogError = 7;
constexpr int32_t kFramePluginKind = 4;
constexpr int32_t kOptionInvertFields = 27;
constexpr int32_t kOptionTranscode = 37;
constexpr int32_t kDefaultCutFrames = 15;
constexpr int32_t kWholeCount = 0x7FFFFFFF;

std::atomic<IPlayPreferences*> g_preferences{nullptr};

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An effect without parameters, or with a count out of any sensible range, runs the default length.
int32_t CutFrameCount(ICutTransitions& cuts, ICutEffect& effect) {
  const int32_t count = cuts.GetFrameCount(effect);
  if (count <= 0 || std::abs(count) >= 1000) return kDefaultCutFrames;
  return count;
}

}  // namespace

void SetPlayPreferences(IPlayPreferences* preferences) { g_preferences.store(preferences); }

IPlayPreferences* InstalledPlayPreferences() { return g_preferences.load(); }

IPlayPreferences* GetPlayPreferences() {
  static IPlayPreferences neutral;
  IPlayPreferences* installed = g_preferences.load();
  return installed ? installed : &neutral;
}

int OsgPriorityFromText(const std::string& text) {
  const std::string key = Lower(text);
  if (key == "critical") return THREAD_PRIORITY_TIME_CRITICAL;
  if (key == "highest") return THREAD_PRIORITY_HIGHEST;
  if (key == "above normal") return THREAD_PRIORITY_ABOVE_NORMAL;
  if (key == "normal") return THREAD_PRIORITY_NORMAL;
  if (key == "below normal") return THREAD_PRIORITY_BELOW_NORMAL;
  if (key == "lowest") return THREAD_PRIORITY_LOWEST;
  return THREAD_PRIORITY_HIGHEST;
}

int ReadOsgPriority() {
  HKEY key = nullptr;
  std::string text;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Settings", &key) == 0) {
    RegGetString(key, "OSG Priority", &text);
    RegCloseKey(key);
  }
  return OsgPriorityFromText(text);
}

// What one play keeps for its duration.
struct COutputPlayThread::Play {
  int32_t frame = 0;
  int32_t preloadRequest = 0;
  int32_t preloadFrames = 0;  // the request held to the channel's bounds: what the preload renders
  int32_t preloadRemaining = 0;
  bool started = false;
  bool cancelled = false;
  bool done = false;
  bool leave = false;
  bool progressive = true;
  bool startedThisFrame = false;
  CSceneElements* taken = nullptr;
};

// One drawing pass of a frame.
struct COutputPlayThread::Pass {
  int32_t number = 0;     // 0 the first pass
  int32_t fieldMode = 0;  // 0 progressive, else 2 then 1
  int32_t sceneIndex = 0;
  bool inverted = false;
  bool progressive = true;
  bool apart = false;  // an interlaced pass whose own lines are read apart
  bool halfHeight = false;  // drawn into the lower half of the surface, its lines one under the other
  int32_t width = 0;
  int32_t height = 0;
};

COutputPlayThread::COutputPlayThread(CFrameBuffer& channel, CSceneManager& side)
    : m_channel(channel), m_side(side), m_resume(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {}

COutputPlayThread::~COutputPlayThread() {
  // The owner retires a thread that did not stop instead of deleting it; here it has ended.
  Stop();
  CloseHandle(m_resume);
}

bool COutputPlayThread::Start(int priority) {
  if (!m_worker) {
    m_quit.store(false);
    m_worker = std::make_unique<Worker>([this](HANDLE stop) { return Proc(stop); }, priority);
    if (!m_worker->Thread()) {
      m_worker.reset();
      return false;
    }
    m_worker->Resume();
    return true;
  }
  if (m_worker->Ended()) return false;
  SetEvent(m_resume);
  return true;
}

bool COutputPlayThread::Stop(DWORD joinMs) {
  if (!m_worker) return true;
  // A play about to begin counts as running: it is aborted as well.
  const auto playing = [&] { return m_inPlay.load() || m_side.IsPlaying(); };
  if (playing()) {
    m_channel.SetAbort(true);
    for (DWORD waited = 0; playing() && waited < kPlayEndWaitMs; waited += 100) Sleep(100);
  }
  m_quit.store(true);
  SetEvent(m_resume);
  if (!m_worker->Stop(joinMs)) {
    ChannelServices::Log("OSG", kLogError, "FB%d play thread did not stop within %u ms; left running",
                         m_channel.GetNumber(), unsigned(joinMs));
    return false;
  }
  m_worker.reset();
  m_side.SetPlayThreadId(0);
  return true;
}

DWORD COutputPlayThread::Proc(HANDLE stopEvent) {
  try {
    return DWORD(PlayThreadLoop(stopEvent));
  } catch (const std::exception& error) {
    ChannelServices::Log("OSG", kLogRoutine, "Caught exception in PlayOSGProc: %s", error.what());
  } catch (...) {
    ChannelServices::Log("OSG", kLogRoutine, "Caught unknown exception in PlayOSGProc");
  }
  m_inPlay.store(false);
  m_side.SetPlaying(false);
  m_channel.SetPlaying(false);
  return DWORD(-1);
}

int COutputPlayThread::PlayThreadLoop(HANDLE stopEvent) {
  m_side.SetPlayThreadId(GetCurrentThreadId());
  const HANDLE wake[2] = {m_resume, stopEvent};
  for (;;) {
    if (m_quit.load()) break;
    RunCycle();
    WaitForMultipleObjects(2, wake, FALSE, INFINITE);
    if (m_quit.load()) break;
    ChannelServices::Log("OSG", kLogRoutine, "Play thread resuming");
    m_channel.SetAbort(false);
    if (m_quit.load()) break;
  }
  return 0;
}

void COutputPlayThread::RunCycle() {
  m_inPlay.store(true);
  m_side.SetPlaying(true);
  std::unique_lock<std::recursive_mutex> endLock(m_side.PlayingLock(), std::defer_lock);
  CPBufferContext* context = m_channel.GetNonDisplayContext(false);
  if (!context) {
    m_channel.ShowError("Could not acquire a nondisplay buffer.\nRestart Kesto to correct");
  } else {
    context->MakeCurrent(true);
    context->LockContext();
    FireEvent(kEventPlayBegins);
    PlayLoop(endLock);
    FireEvent(kEventPlayEnds);
    context->UnlockContext();
    context->MakeCurrent(false);
    kesto::render::ForgetThreadContext();
  }
  if (!endLock.owns_lock()) endLock.lock();
  // A stopped play is not started again by a start that came while it ended.
  if (m_channel.IsAborted()) ResetEvent(m_resume);
  m_side.SetPlaying(false);
  m_inPlay.store(false);
  endLock.unlock();
}

void COutputPlayThread::FireEvent(int32_t event) { FireKestoEventEx(event, Variant(int32_t(m_channel.GetNumber()))); }

int32_t COutputPlayThread::PreloadRequest() {
  CSceneElements* first = nullptr;
  bool any = false;
  {
    std::lock_guard pending(m_side.PendingLock());
    if (m_side.GetPendingCount() > 0) {
      // The queue itself is the manager's; the scene it took last stands for it.
      first = m_side.GetOutputScene();
      any = true;
    }
  }
  if (!any) {
    std::vector<CSceneElements*> scenes;
    m_side.GetScenes(scenes);
    if (!scenes.empty() && (scenes.front()->GetRequested() & PS_PLAY)) {
      first = scenes.front();
      any = true;
    }
  }
  if (!any) return GetPlayPreferences()->GetTarqPreloadFrames();
  CSceneGraph* graph = first ? first->GetSceneGraph() : nullptr;
  return graph ? graph->GetPreloadFrame() : m_channel.GetMinPreloadFrames();
}

void COutputPlayThread::SetViewport() {
  GL(kPBufferDevice)->Viewport(0, 0, m_channel.GetOutputWidth(), m_channel.GetOutputHeight());
}

bool COutputPlayThread::PreloadPhase(Play& play, std::unique_lock<std::recursive_mutex>& endLock) {
  play.preloadRequest = PreloadRequest();
  int32_t frames = play.preloadRequest;
  if (frames >= m_channel.GetMaxPreloadFrames()) frames = m_channel.GetMaxPreloadFrames();
  if (frames <= m_channel.GetMinPreloadFrames()) frames = m_channel.GetMinPreloadFrames();
  play.preloadFrames = frames;
  play.preloadRemaining = frames;
  const int32_t number = m_channel.GetNumber();
  ChannelServices::Log("OSG", kLogRoutine, "Preloading %d frames to FB%d", frames, number);
  m_channel.SetPreloadingFlag(true);
  const bool preloaded = m_channel.BeginPreload(frames);
  m_channel.SetPreloadedFlag(preloaded);
  m_channel.SetPreloadingFlag(false);
  if (preloaded) return true;
  char text[96];
  std::snprintf(text, sizeof text, "PRELOAD FAILED ON FB%d (%d frames)!", number, frames);
  m_channel.PostStatusText(text);
  m_side.TakePendingScenes();
  m_side.SetGlobalRequest(0);
  m_side.HandlePlayStates();
  endLock.lock();
  return false;
}

void COutputPlayThread::PlayLoop(std::unique_lock<std::recursive_mutex>& endLock) {
  Play play;
  if (!PreloadPhase(play, endLock)) return;

  m_channel.SetPlaying(true);
  if (m_channel.IsCurrentChannel() && !GetPlayPreferences()->GetStatusUpdatesDuringPlay()) {
    if (const ReceiverId frame = m_channel.GetMainFrame()) {
      static const char kText[] = "Updates disabled during playback";
      PostMessage(frame, kMsgStatusTextWhileOff, 0, LPARAM(kText));
    }
  }
  SetViewport();
  play.leave = m_channel.GetNonDisplayContext(false) == nullptr;
  play.progressive = !m_channel.IsInterlaced();
  while (!play.leave)
    if (!FrameStep(play, endLock)) break;
  EndPlay(play);
}

bool COutputPlayThread::FrameStep(Play& play, std::unique_lock<std::recursive_mutex>& endLock) {
  if (play.started) play.taken = nullptr;
  CPBufferContext* context = m_channel.GetNonDisplayContext(false);
  if (!context) {
    endLock.lock();
    play.cancelled = m_channel.IsAborted();
    return false;
  }
  if (!context->IsCurrent()) {
    context->MakeCurrent(true);
    SetViewport();
  }
  m_channel.SetPlayFrame(play.frame);
  // A start asked for before this frame is served by it: its scenes and requests are taken here.
  ResetEvent(m_resume);
  play.taken = m_side.TakePendingScenes();
  while (std::unique_ptr<GlobalActivationItem> item = m_side.TakeActivationItem())
    m_side.RunActivationItem(std::move(item));

  std::vector<CSceneElements*>& scenes = m_frameScenes;
  m_side.GetScenes(scenes);
  if (!context->IsCurrent()) context->MakeCurrent(true);
  // The frame's triggers wait for it to go to air: the output reports it (CFrameBuffer::GoToFrame).
  if (m_channel.RenderFrameToBoard(play.frame, play.progressive, scenes)) play.done = true;
  m_channel.WakeClocks();  // the clock layer follows every frame
  if (play.frame == 0) m_channel.HasStatusText();
  if (IChannelEvents* events = ChannelServices::ChannelEvents())
    events->FireKestoFrame(kFramePluginKind, m_channel.GetNumber(), play.frame);
  if (play.done) {
    if (!endLock.owns_lock()) endLock.lock();
    play.leave = true;
  }
  play.startedThisFrame = false;
  if (!play.started) {
    --play.preloadRemaining;
    if (play.preloadRemaining <= 0 || play.done) {
      if (!StartPhase(play, scenes, endLock)) return false;
    }
  }
  if (play.preloadRemaining <= 0 && play.taken && !play.startedThisFrame)
    play.taken->FireSceneEvent(kEventSceneTakenToAir);
  if (m_channel.IsAborted()) {
    play.cancelled = true;
    play.done = true;
  }
  m_side.HandlePlayStates();
  ++play.frame;
  return true;
}

bool COutputPlayThread::StartPhase(Play& play, const std::vector<CSceneElements*>& scenes,
                                   std::unique_lock<std::recursive_mutex>& endLock) {
  const bool prompt = m_channel.GetPromptToPlay() && !m_side.GetNoPromptStart();
  m_side.SetNoPromptStart(false);
  int32_t count = kWholeCount;
  if (scenes.empty()) count = 1;
  // A play done within its preload shows the frames it has rendered: counted against the bounded
  // preload, not the scene's request, which may lie below the channel's least preload.
  else if (play.done && play.preloadRemaining > 0) count = play.preloadFrames - play.preloadRemaining;
  const int32_t number = m_channel.GetNumber();
  ChannelServices::Log("OSG", kLogRoutine, "Preloading complete; starting playback on FB%d", number);
  // A channel of a synchronised play waits here, preloaded, for the group's common start.
  if (!m_channel.CanStartPlayback(prompt) || !m_channel.AwaitSyncStart()) {
    ChannelServices::Log("OSG", kLogRoutine, "Playback cancelled on FB%d", number);
    m_channel.SetAbort(true);
    play.cancelled = true;
    play.started = true;  // the board is stopped at the end
    play.leave = true;
    if (!endLock.owns_lock()) endLock.lock();
    return false;
  }
  FireEvent(kEventPreloadComplete);
  play.startedThisFrame = true;
  play.started = m_channel.StartBoardPlayback(count);
  ChannelServices::Log("OSG", play.started ? kLogRoutine : kLogError, "FB%d StartHW %s", number,
                       play.started ? "succeeded" : "failed");
  if (!play.started && !endLock.owns_lock()) endLock.lock();
  return play.started;
}

void COutputPlayThread::EndPlay(Play& play) {
  const int32_t number = m_channel.GetNumber();
  if (IChannelEvents* events = ChannelServices::ChannelEvents()) events->FireKestoFrame(kFramePluginKind, number, -1);
  std::vector<CSceneElements*> scenes;
  m_side.GetScenes(scenes);
  for (CSceneElements* scene : scenes)
    if (CSceneGraph* graph = scene->GetSceneGraph()) SceneGraphOps().EndPlayback(*graph);
  if (play.started) m_channel.EndBoardPlayback(play.frame, true, play.cancelled);
  m_channel.ShowStatusText("");
  m_channel.SignalPlayEnd();
  m_channel.SetPlaying(false);
  ChannelServices::Log("Main", kLogRoutine, "FB%d %s (%d frames played)", number,
                       play.cancelled ? "cancelled" : "finished", play.frame);
  if (play.cancelled) {
    m_side.SetGlobalRequest(PS_HOLD);
  } else {
    // A scene asked to play after the last frame keeps its request: the next play takes it.
    for (CSceneElements* scene : scenes) scene->HoldUnlessAskedToPlay();
  }
  m_side.HandlePlayStates();
  m_channel.SetPreloadedFlag(false);
}

// ---- one frame ----

bool COutputPlayThread::RenderFrame(int32_t width, int32_t height, uint8_t* pixels, int32_t pixelFormat,
                                    int32_t options, uint8_t* finished, const std::vector<CSceneElements*>* scenes) {
  try {
    bool inverted = (options & 2) != 0;
    if (m_channel.GetVideoOption(kOptionInvertFields)) inverted = !inverted;
    if (m_channel.GetAntialiasIndex() > 4) inverted = !inverted;
    if (!pixels) pixels = m_channel.GetReadbackBuffer(options);
    if (!pixels && !(options & 1)) return false;
    if (!scenes) return false;

    bool allFinished = true;
    if (width != 0 && height != 0) {
      CGL* gl = GL(kThreadType);
      const bool interlaced = m_channel.IsInterlaced();
      const int32_t passes = interlaced ? 2 : 1;
      // Where the back-end reads each field's own lines, the fields are drawn one after the other
      // over the whole surface and read in between: no stencil of every second line is drawn, and
      // the first field's lines need not be kept while the second is drawn. Each line ends as the
      // stencil would leave it: the second field starts on lines cleared to transparent black, and
      // what either field draws on the other's lines is dropped on the read.
      const bool apart = interlaced && pixels && !scenes->empty() && m_channel.ReadsOutputFields() &&
                         !m_channel.GetVideoOption(kOptionTranscode);
      // The second field (fieldMode 1) keeps the lines its stencil leaves open: the odd ones, the
      // even ones when the fields are inverted.
      const int32_t secondFieldLines = inverted ? 0 : 1;
      // Each field is drawn into half the height of the surface, its own lines only, unless a cut
      // transition runs or an element draws through an effect: those copy, redraw or set aside the
      // whole surface.
      const bool wholeSurface = NeedsWholeSurface(*scenes);
      const bool halfHeight = apart && m_channel.DrawsFieldsAtHalfHeight() && !wholeSurface;
      // Scenes that draw only 2D elements through the device need neither depth nor stencil, and their
      // colour clear waits for the first drawing (a picture covering the whole target leaves it out).
      const bool lean = kesto::render::CopyRouteEnabled() && (apart || !interlaced) && !wholeSurface &&
                        std::all_of(scenes->begin(), scenes->end(), [](CSceneElements* scene) {
                          CSceneGraph* graph = scene ? scene->GetSceneGraph() : nullptr;
                          return graph && CFrameBuffer::DrawsWithoutDepthOrStencil(*graph);
                        });
      m_channel.SetPassesWithoutDepthOrStencil(lean);
      // Scenes with 3D characters keep depth and stencil, but their colour clear may wait as well.
      const bool deferClear = lean || (kesto::render::CopyRouteEnabled() && (apart || !interlaced) && !wholeSurface &&
                                       std::all_of(scenes->begin(), scenes->end(), [](CSceneElements* scene) {
                                         CSceneGraph* graph = scene ? scene->GetSceneGraph() : nullptr;
                                         return graph && CFrameBuffer::DefersColourClear(*graph);
                                       }));
      // What each pass draws on starts from the clear colour, the second field of fields read apart
      // from transparent black, as the other field's lines would be.
      const auto clearForPass = [&](int32_t p) {
        if (p == 0) gl->Clear(GL_COLOR_BUFFER_BIT);
        else if (apart) ClearToTransparent(*gl);
      };
      for (int32_t p = 0; p < passes; ++p) {
        Pass pass;
        pass.number = p;
        pass.fieldMode = interlaced ? 2 - p : 0;
        pass.inverted = inverted;
        pass.progressive = !interlaced;
        pass.apart = apart;
        pass.width = width;
        pass.height = height;
        const int32_t lines = pass.fieldMode == 1 ? secondFieldLines : 1 - secondFieldLines;
        // A field drawn at half height goes to the channel's target of one field's rows where it
        // keeps one: the surface is then not cleared at all.
        const bool onFieldTarget =
            halfHeight && m_channel.BindFieldTarget(true, width, CFrameReadback::FieldRowCount(height, 0), lines);
        kesto::render::BeginOnAirPass(deferClear);
        clearForPass(p);
        pass.halfHeight = halfHeight && kesto::render::BeginHalfHeightField(lines);
        if (onFieldTarget && !pass.halfHeight) {
          // The driver cannot place the field's rows: the field is drawn over the whole surface.
          m_channel.BindFieldTarget(false, 0, 0, 0);
          clearForPass(p);
        }
        m_channel.SetFieldMode(pass.fieldMode);
        allFinished = true;
        // The tail scene decides the order: an alternate blend walks from the highest priority.
        CSceneElements* tail = scenes->empty() ? nullptr : scenes->back();
        CSceneGraph* tailGraph = tail ? tail->GetSceneGraph() : nullptr;
        const bool fromHead = scenes->empty() || (tailGraph && tailGraph->IsAltBlendMode(false));
        const size_t count = scenes->size();
        for (size_t i = 0; i < count; ++i) {
          CSceneElements* scene = (*scenes)[fromHead ? i : count - 1 - i];
          allFinished = RenderScenePass(scene, pass) && allFinished;
          ++pass.sceneIndex;
        }
        kesto::render::EndOnAirPass();
        if (apart) m_channel.ReadOutputField(width, height, pixelFormat, pixels, lines, pass.halfHeight);
        if (pass.halfHeight) kesto::render::EndHalfHeightField();
        if (onFieldTarget && pass.halfHeight) m_channel.BindFieldTarget(false, 0, 0, 0);
      }
      m_channel.SetPassesWithoutDepthOrStencil(false);
      gl->Disable(GL_STENCIL_TEST, nullptr);
      if (m_channel.GetVideoOption(kOptionTranscode)) {
        gl->Finish();
        m_channel.TranscodeOutputFrame();
      }
      if (pixels && !apart) m_channel.ReadOutputFrame(width, height, pixelFormat, pixels);
      if (options & 1) gl->Flush();
    }
    const bool empty = m_side.GetSceneCount() == 0;
    if (finished) *finished = empty ? 1 : (allFinished ? 1 : 0);
    return !allFinished;
  } catch (...) {
    kesto::render::EndOnAirPass();
    m_channel.SetPassesWithoutDepthOrStencil(false);
    kesto::render::EndHalfHeightField();
    m_channel.BindFieldTarget(false, 0, 0, 0);
    m_side.ReportSceneException('C', nullptr, false);
    if (finished) *finished = 1;
    return false;
  }
}

bool COutputPlayThread::NeedsWholeSurface(const std::vector<CSceneElements*>& scenes) {
  constexpr uint32_t kCuts = PS_CUT_OUT | PS_TAKE_OUT | PS_CUT_IN | PS_TAKE_CUT_IN | PS_OWN_CUT_IN;
  for (CSceneElements* scene : scenes) {
    if (!scene) continue;
    if (scene->GetState() & kCuts) return true;
    const CSceneGraph* graph = scene->GetSceneGraph();
    for (const CNode* node = graph ? graph->GetNextNode(nullptr) : nullptr; node; node = graph->GetNextNode(node))
      if (const CPrimitive* element = node->GetPrimitive(); element && element->GetObjectEffectCount() > 0)
        return true;
  }
  return false;
}

void COutputPlayThread::ClearToTransparent(CGL& gl) {
  GLfloat colour[4] = {0, 0, 0, 0};
  gl.GetFloatv(GL_COLOR_CLEAR_VALUE, colour);
  gl.ClearColor(0, 0, 0, 0);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gl.ClearColor(colour[0], colour[1], colour[2], colour[3]);
}

bool COutputPlayThread::RenderScenePass(CSceneElements* scene, Pass& pass) {
  const int32_t number = m_channel.GetNumber();
  if (!scene) {
    ChannelServices::Log("OSG", kLogError, "Null scene being captured");
    return true;
  }
  ICutTransitions* cuts = m_channel.GetCutTransitions();
  ICutEffect* in = nullptr;
  ICutEffect* out = nullptr;
  const uint32_t state = scene->GetState();
  if (cuts) {
    if (state & (PS_CUT_OUT | PS_TAKE_OUT)) out = (state & PS_TAKE_OUT) ? cuts->GetTakeCutOut(*scene) : cuts->GetCutOut();
    if (state & (PS_CUT_IN | PS_TAKE_CUT_IN | PS_OWN_CUT_IN))
      in = (state & PS_OWN_CUT_IN) ? scene->GetOwnCutIn() : cuts->GetCutIn();
    if (in && (state & PS_UPDATE_IN)) {
      scene->SetState(PS_PLAY, true);
      in = nullptr;
    }
  }
  CSceneGraph* graph = scene->GetSceneGraph();
  if (!graph) {
    ChannelServices::Log("OSG", kLogError, "Empty scene being captured");
    return true;
  }
  CGL* gl = GL(kThreadType);
  if (!pass.progressive) {
    int32_t mask = pass.inverted ? 2 : 0;
    if (!graph->IsLegacyMaskDisabled()) mask += 1;
    if (pass.fieldMode == 2 || pass.sceneIndex == 0) mask += 4;
    if (pass.apart) mask += 8;
    m_channel.SetupField(pass.fieldMode, pass.width, pass.height, mask);
  } else {
    if (!m_channel.PassesWithoutDepthOrStencil()) gl->Clear(GL_STENCIL_BUFFER_BIT);
  }
  const bool effects = in || out;
  if (effects) {
    cuts->BindTarget(true);
    gl->Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  bool finished = true;
  try {
    finished = m_channel.RenderStep(*scene, pass.number == 0);
  } catch (const std::exception&) {
    if (effects) cuts->BindTarget(false);
    m_side.ReportSceneException('R', scene, true);  // the scene is expelled: no more use of it
    return true;
  } catch (...) {
    if (effects) cuts->BindTarget(false);
    m_side.ReportSceneException('R', nullptr, true);
    return true;
  }
  if (effects) cuts->BindTarget(false);
  const bool advances = pass.progressive || pass.fieldMode == 1;

  const auto prepare = [&](ICutEffect& effect) {
    SetDefaultProjection(gl);
    if (!cuts->IsSetUp(effect)) cuts->Setup(effect);
    gl->Enable(GL_STENCIL_TEST, nullptr);
    gl->Disable(GL_DEPTH_TEST, nullptr);
    gl->Disable(GL_LIGHTING, nullptr);
    return std::max(scene->GetCutFrameCounter(), 0);
  };
  if (out) {
    const int32_t n = prepare(*out);
    ChannelServices::Log("Effects", kLogRoutine, "FB%d rendering frame %d of %p %s OUT (S=%p)", number, n,
                         static_cast<void*>(out), "", static_cast<void*>(scene));
    try {
      cuts->RenderFrame(*out, n, pass.fieldMode, true);
    } catch (...) {
      ChannelServices::Log("Effects", kLogError, "Effect-out %p on %s (%p) blew up", static_cast<void*>(out),
                           scene->GetName().c_str(), static_cast<void*>(scene));
      scene->SetState(0, true);
      out = nullptr;
    }
    if (out) {
      if (advances) {
        scene->SetCutFrameCounter(n + 1);
        if (n + 1 > CutFrameCount(*cuts, *out)) scene->SetState(0, true);
        else finished = false;
      } else {
        finished = false;
      }
    }
    gl->Disable(GL_STENCIL_TEST, nullptr);
  }
  if (in) {
    const int32_t n = prepare(*in);
    ChannelServices::Log("Effects", kLogRoutine, "FB%d rendering frame %d of %p %s IN", number, n,
                         static_cast<void*>(in), "");
    cuts->RenderFrame(*in, n, pass.fieldMode, false);
    gl->Disable(GL_STENCIL_TEST, nullptr);
    if (advances) {
      scene->SetCutFrameCounter(n + 1);
      if (n + 1 > CutFrameCount(*cuts, *in))
        scene->SetState((state & (PS_OWN_CUT_IN | PS_TAKE_CUT_IN)) ? PS_PLAY : PS_HOLD, true);
      else finished = false;
    } else {
      finished = false;
    }
  } else {
    if (!finished && !out && graph->UpdateIsStatic()) finished = true;
    if (finished && SceneGraphOps().HasActiveClockOrScrollWindows(*graph)) finished = false;
  }
  return finished;
}

}  // namespace kesto
