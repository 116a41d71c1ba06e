#pragma once
// The play thread of one output side: it renders the side's scenes frame by frame in the channel's
// off-screen context and hands each frame to the channel's board back-end. One play per start: preload
// (the first frames go into the board before it plays), start (the board plays them) and run (one frame
// after the other while the board plays), until every scene has finished, the operator aborts or the
// board refuses.
//
// The thread is made suspended on the first start and resumed; between plays it waits on an
// auto-reset event, so a start that comes after the thread ended its play but before it waits is kept.
// A stop is cooperative (quit flag, stop event, abort) with a bounded join: a thread that does not end
// in time is reported and left alone, never killed while it may hold locks or a GL context.
//
// Threads: Start and Stop run on the user-interface thread under the side's playing lock discipline;
// everything else runs on the play thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Worker.h"

class CGL;
class CPBufferContext;

namespace kesto {

class CFrameBuffer;
class CSceneElements;
class CSceneManager;
class ICutEffect;

// Application events the play thread raises with the channel number.
enum PlayThreadEvent : int32_t {
  kEventPlayBegins = 30,
  kEventPreloadComplete = 28,
  kEventSceneTakenToAir = 31,
  kEventPlayEnds = 29,
};

// Window message of a text shown while status updates are off (lParam: the text).
constexpr UINT kMsgStatusTextWhileOff = 0x8001;

// The thread priority of a "Settings" "OSG Priority" text (case-insensitive); highest otherwise.
int OsgPriorityFromText(const std::string& text);
// The priority of the stored setting.
int ReadOsgPriority();

// The cut transitions a channel draws around its scenes; the cut-transition subsystem implements it.
class ICutTransitions {
public:
  virtual ~ICutTransitions() = default;
  virtual ICutEffect* GetCutIn() = 0;
  virtual ICutEffect* GetCutOut() = 0;
  virtual ICutEffect* GetTakeCutOut(CSceneElements& scene) = 0;
  // The effect's frame count; 0 or less when it has no parameters.
  virtual int32_t GetFrameCount(ICutEffect& effect) = 0;
  virtual bool IsSetUp(ICutEffect& effect) = 0;
  virtual void Setup(ICutEffect& effect) = 0;
  // Binds (true) or unbinds the channel's cut frame buffer, making it when missing.
  virtual void BindTarget(bool bind) = 0;
  // Draws frame n of the effect for a field mode, as the outgoing or the incoming scene. Throws when
  // the effect fails.
  virtual void RenderFrame(ICutEffect& effect, int32_t n, int32_t fieldMode, bool outgoing) = 0;

  // ---- the channel's transitions (neutral answers by default) ----
  // Replaces the default cut-in or cut-out by a transition of that name; a name of no transition
  // ("None") leaves the slot empty.
  virtual void SetDefault(bool out, const std::string& name) {
    (void)out;
    (void)name;
  }
  // The default transition's name; empty when the slot is empty.
  virtual std::string GetDefaultName(bool out) const {
    (void)out;
    return {};
  }
  virtual bool HasDefault(bool out) const {
    (void)out;
    return false;
  }
  // The default transition's length in frames; false when the slot is empty.
  virtual bool GetDefaultFrames(bool out, int32_t* frames) const {
    (void)out;
    (void)frames;
    return false;
  }
  // Replaces the take transition (the channel becomes a user of the new one).
  virtual void SetTake(bool out, ICutEffect* effect) {
    (void)out;
    (void)effect;
  }
  // Hands over the take transition to a scene (the caller gets one use); none without one.
  virtual ICutEffect* TakeNext(bool out) {
    (void)out;
    return nullptr;
  }
  // Sizes the transitions for the output, builds their keys and resets them (none given: the
  // defaults); the longer length, 0 without transitions.
  virtual int32_t Prepare(ICutEffect* cutOut, ICutEffect* cutIn, const void* line = nullptr) {
    (void)cutOut;
    (void)cutIn;
    (void)line;
    return 0;
  }
  virtual ICutEffect* GetTakeTransition(bool out) const {
    (void)out;
    return nullptr;
  }
  // A take's transition runs again from its first frame.
  virtual void ResetFrameCounter(ICutEffect* effect) { (void)effect; }
  // The macro block that sets the default transition up again, one line each ("With ..." to
  // "End With"); none while the slot is empty.
  virtual std::vector<std::string> DefaultMacroLines(bool out) const {
    (void)out;
    return {};
  }
  // Makes the cut frame buffer when it is missing (with a context current); false when it cannot.
  virtual bool EnsureTarget() { return false; }
  // A board back-end's own frames: the default cut-out takes the outgoing frame and the default cut-in
  // the incoming one (RGBA, either may be none); the longer length, 0 without defaults.
  virtual int32_t PrepareDefaults(int32_t width, int32_t height, const uint8_t* outgoing, const uint8_t* incoming) {
    (void)width;
    (void)height;
    (void)outgoing;
    (void)incoming;
    return 0;
  }
  // The field passes of a default-transition frame: each field in order, set up by `setup` (field,
  // width, height) before both transitions draw it; no fields: one frame pass.
  struct DefaultFieldPasses {
    std::vector<int32_t> fields;
    std::function<void(int32_t field, int32_t width, int32_t height)> setup;
  };
  // Draws frame n of the default transitions and reads the result into RGBA pixels; false without.
  virtual bool RenderDefaults(int32_t n, uint8_t* pixels, const DefaultFieldPasses& passes) {
    (void)n;
    (void)pixels;
    (void)passes;
    return false;
  }
};

// The main frame's play preferences; neutral answers without a main frame.
class IPlayPreferences {
public:
  virtual ~IPlayPreferences() = default;
  virtual int32_t GetTarqPreloadFrames() const { return 5; }
  virtual bool GetStatusUpdatesDuringPlay() const { return true; }
};
void SetPlayPreferences(IPlayPreferences* preferences);  // not owned
IPlayPreferences* GetPlayPreferences();
// The preferences the program installed, null without a main frame.
IPlayPreferences* InstalledPlayPreferences();

// Bounds of a stop: the running play gets this long to end after an abort, then the thread this long
// to leave.
constexpr DWORD kPlayEndWaitMs = 1000;
constexpr DWORD kPlayThreadJoinMs = 15000;

class COutputPlayThread {
public:
  COutputPlayThread(CFrameBuffer& channel, CSceneManager& side);
  ~COutputPlayThread();
  COutputPlayThread(const COutputPlayThread&) = delete;
  COutputPlayThread& operator=(const COutputPlayThread&) = delete;

  // Starts the thread (made suspended at the priority, then resumed) or wakes it for the next play.
  // The caller holds the side's playing lock.
  bool Start(int priority);
  // Ends the thread: the running play is aborted and given kPlayEndWaitMs, then the thread is told to
  // quit and joined for at most `joinMs`. False when the thread still runs (it is reported and kept).
  bool Stop(DWORD joinMs = kPlayThreadJoinMs);
  // A start that came while a play runs, after its last frame took the scenes' requests: once the play
  // ends the thread plays again. The caller holds the side's playing lock.
  void AskAnotherPlay() { SetEvent(m_resume); }
  bool HasThread() const { return m_worker != nullptr; }
  bool HasEnded() const { return m_worker && m_worker->Ended(); }
  DWORD ThreadId() const { return m_worker ? GetThreadId(m_worker->Thread()) : 0; }

  // One frame of the scenes (see CFrameBuffer::RenderFrame).
  bool RenderFrame(int32_t width, int32_t height, uint8_t* pixels, int32_t pixelFormat, int32_t options,
                   uint8_t* finished, const std::vector<CSceneElements*>* scenes);

private:
  struct Play;
  struct Pass;
  DWORD Proc(HANDLE stopEvent);
  int PlayThreadLoop(HANDLE stopEvent);
  void RunCycle();
  void PlayLoop(std::unique_lock<std::recursive_mutex>& endLock);
  int32_t PreloadRequest();
  bool PreloadPhase(Play& play, std::unique_lock<std::recursive_mutex>& endLock);
  bool StartPhase(Play& play, const std::vector<CSceneElements*>& scenes,
                  std::unique_lock<std::recursive_mutex>& endLock);
  bool FrameStep(Play& play, std::unique_lock<std::recursive_mutex>& endLock);
  void EndPlay(Play& play);
  void SetViewport();
  bool RenderScenePass(CSceneElements* scene, Pass& pass);
  static bool NeedsWholeSurface(const std::vector<CSceneElements*>& scenes);
  // Clears the colour of the current surface to transparent black, its clear colour kept.
  static void ClearToTransparent(CGL& gl);
  void FireEvent(int32_t event);

  CFrameBuffer& m_channel;
  CSceneManager& m_side;
  std::unique_ptr<Worker> m_worker;
  HANDLE m_resume = nullptr;  // auto reset: a wake-up before the thread waits is kept
  std::atomic<bool> m_quit{false};
  std::atomic<bool> m_inPlay{false};
  // Kept from frame to frame so that the frame loop allocates nothing (play thread only).
  std::vector<CSceneElements*> m_frameScenes;
};

}  // namespace kesto
