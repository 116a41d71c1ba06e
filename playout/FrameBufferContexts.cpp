// The contexts of a channel: the Obel board context, the off-screen contexts at the channel's raster or
// any size, and making the channel's contexts current.
#include <algorithm>
#include <exception>
#include <mutex>

#include "gl_resources/contexts/PBufferContext.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "platform/Prompt.h"
#include "platform/Wgl.h"
#include "playout/ChannelContextHook.h"
#include "playout/ChannelRaster.h"
#include "playout/FrameBuffer.h"
#include "playout/SceneManager.h"
#include "render_device/GL.h"

namespace kesto {
namespace {

// Start value for the search for the lowest device in InitBoard; only device numbers below it
// change the result.
constexpr int32_t kFirstDeviceBound = 5;
constexpr int32_t kOptionTranscode = 37;

VideoResolution ToResolution(const SceneRaster& raster) {
  VideoResolution resolution;
  resolution.width = raster.width;
  resolution.height = raster.height;
  resolution.parNumerator = raster.aspectNum;
  resolution.parDenominator = raster.aspectDen;
  resolution.frameRate = raster.frameRate;
  return resolution;
}

SceneRaster ToRaster(const VideoResolution& resolution) {
  // The two fields that ToResolution does not copy are filled with 0 here, so a raster that goes
  // through both conversions comes back without them.
  return SceneRaster{resolution.width,  resolution.height, resolution.parNumerator, resolution.parDenominator, 0, 0,
                     resolution.frameRate};
}

// A context in use by a play route is locked; a lock that succeeds is given back at once.
bool IsLocked(CPBufferContext* context) {
  // The lock is given back before returning, so the answer describes the moment of the call and
  // reserves nothing for the caller.
  if (!context->LockContext()) return true;
  context->UnlockContext();
  return false;
}

// The canvas context is current on one thread at a time: channels that start together make their
// off-screen contexts (shared with it) one after another, or all but the first would find it busy.
std::recursive_mutex& CanvasContextTurn() {
  // One mutex for all channels of the process, made on the first call. The callers below that also
  // need m_contextLock take that one first and the turn second; keep this order, since two threads
  // taking them in opposite orders can deadlock.
  static std::recursive_mutex turn;
  return turn;
}

// A null context and a validity check that throws both count as invalid, so callers can pass an
// empty slot without testing it first.
bool IsValidContext(CPBufferContext* context) {
  try {
    return context && context->IsValid(0);
  } catch (...) {
    return false;
  }
}

}  // namespace

// ---- the Obel board ----

bool CFrameBuffer::InitBoard(int32_t count, const int32_t* devices, bool takeOver) {
  // A count of 0 may come with a null device list; the maker is then asked for a context without
  // devices.
  if (count >= 1 && !devices) return false;
  int32_t lowest = kFirstDeviceBound;
  for (int32_t i = 0; i < count; ++i) lowest = std::min(lowest, devices[i]);
  if (count >= 1 && takeOver && m_manager) {
    // Each device must probe as 0 before a context is made. States 1 and 2 get one attempt at
    // release from the present holder and a second probe; any other non-zero state ends the call
    // at once.
    for (int32_t i = 0; i < count; ++i) {
      int32_t state = m_manager->ProbeDevice(devices[i]);
      if (state == 1 || state == 2) {
        m_manager->ReleaseDeviceFromHolder(devices[i]);
        state = m_manager->ProbeDevice(devices[i]);
      }
      if (state != 0) return false;
    }
  }
  if (count >= 1) ChannelServices::Log("SplashScreen", 1, "Initializing Obel Board %d...", devices[0]);
  ChannelServices::IBoardContextMaker* maker = ChannelServices::BoardContextMaker();
  std::unique_ptr<CQuonGLContext> context = maker ? maker->Make(this, count, devices) : nullptr;
  if (context && context->IsValid(0)) {
    m_boardContext = std::move(context);
    m_boardContext->SetChannelNumber(m_number.load());
    m_boardDevices.assign(devices, devices + count);
    // With several devices the high word holds the lowest device number plus one and the low word
    // holds 1. Devices 2 and 3 give lowest = 2, so 3 * 65536 + 1 = 196609 for both; a single
    // device gets plain 1.
    const uint32_t assignment = count >= 2 ? uint32_t(lowest + 1) * 65536u + 1u : 1u;
    for (int32_t i = 0; i < count && m_manager; ++i) m_manager->SetDeviceAssignment(devices[i], assignment);
    if (auto make = ChannelServices::GetClockManagerMaker()) AttachClockManager(make(this));
    // The board's size is taken only when the channel has no size yet; a raster already set stays.
    if (GetOutputWidth() <= 0 || GetOutputHeight() <= 0) TakeBoardRaster();
  }
  // This tells whether the channel holds a board context now. A new context that is invalid is
  // dropped without touching m_boardContext, so one held from before still gives true.
  return m_boardContext != nullptr;
}

// Only width and height are compared, so among standards of the same size the lowest number wins,
// whatever its frame rate. If none fits, the present standard number stays and is stored with the
// board's size.
void CFrameBuffer::TakeBoardRaster() {
  if (!m_boardContext) return;
  const VideoResolution raster = m_boardContext->GetResolution();
  if (raster.width <= 0 || raster.height <= 0) return;
  // The standard of the board's size when there is one (the off-screen context is made by standard).
  int32_t standard = m_videoStandard.load();
  for (int32_t candidate = 0; candidate < kVideoStandardCount; ++candidate) {
    SIZE size{};
    if (GetVideoStandardSize(candidate, &size) && size.cx == raster.width && size.cy == raster.height) {
      standard = candidate;
      break;
    }
  }
  StoreVideoStandard(standard, raster.width, raster.height);
}

// The order matters: the scene is closed while a context is current, then the clock manager and
// the canvas let go, and only then is the board context destroyed. Timed events, the device list
// and the clock manager are cleared even when there is no board.
void CFrameBuffer::ShutdownBoard() {
  ClearTimedEvents();
  if (m_boardContext) {
    SetGLContextActive(true, false);
    if (IChannelDocument* document = GetChannelDocument()) document->MarkFullRefresh();
    // Once the scene managers are gone (the channel's destruction) there is no scene left to close.
    if (m_canvasManager && m_outputManager) CloseScene(0x1C);
    SetGLContextActive(false, false);
    if (m_clockManager) m_clockManager->DetachChannel(this);
    // This must run while m_boardContext is still set, because the canvas is recognised by
    // comparing its board context with that pointer.
    ReleaseCanvasBoard();
    m_boardContext->Shutdown(false);
    m_boardContext.reset();
  }
  m_boardDevices.clear();
  m_clockManager.reset();
}

// Makes the context again on the devices InitBoard remembered, and refuses while the channel is
// busy or playing. Success hands the new context to the canvas if it held the old one. After a
// failure the channel has no board, so further calls return false at the first check.
bool CFrameBuffer::RecreateBoardContext() {
  if (!m_boardContext || IsBusy() || IsPlaying()) return false;
  ChannelServices::IBoardContextMaker* maker = ChannelServices::BoardContextMaker();
  if (!maker) return false;
  // A board is held by one context at a time: the old context lets its boards go first.
  if (m_boardContext->IsCurrent()) m_boardContext->MakeCurrent(false);
  IChannelView* canvas = ReleaseCanvasBoard();
  m_boardContext->Shutdown(false);
  m_boardContext.reset();
  std::unique_ptr<CQuonGLContext> context = maker->Make(this, int32_t(m_boardDevices.size()), m_boardDevices.data());
  if (!context || !context->IsValid(0)) {
    ChannelServices::Log("SplashScreen", 7, "FB%d lost its board: the board context could not be made again",
                         m_number.load());
    m_boardDevices.clear();
    return false;
  }
  m_boardContext = std::move(context);
  m_boardContext->SetChannelNumber(m_number.load());
  if (canvas) canvas->SetBoardContext(m_boardContext.get());
  ChannelServices::Log("SplashScreen", 1, "Board context made again for FB%d (antialias %s)", m_number.load(),
                       m_boardContext->IsAntialiased() ? "on" : "off");
  return true;
}

// The canvas must not keep a board context that is going; answers the canvas when it held this one.
IChannelView* CFrameBuffer::ReleaseCanvasBoard() {
  IChannelView* canvas = GetCanvasViewWindow();
  if (!canvas || !m_boardContext || canvas->GetBoardContext() != m_boardContext.get()) return nullptr;
  canvas->SetBoardContext(nullptr);
  return canvas;
}

bool CFrameBuffer::BoardAntialiasDiffers() const {
  return m_boardContext && m_boardContext->IsAntialiased() != IsAntialiasActive();
}

bool CFrameBuffer::UsesObelDevice(int32_t device) const { return m_boardContext && m_boardContext->HasBoard(device); }

// A call with activate and keep pushes the thread's current context on a stack, and the matching
// release with keep pops it. Both calls must come from the same thread with the same keep value,
// and nested pairs unwind in reverse order. A release without keep restores nothing and leaves the
// thread without a current context.
bool CFrameBuffer::SetGLContextActive(bool activate, bool keep) {
  CGL* host = GL(kWindowDevice);
  if (activate) {
    if (keep) {
      std::lock_guard<std::mutex> lock(m_savedContextLock);
      m_savedContexts[std::this_thread::get_id()].push_back({wglGetCurrentContext(), wglGetCurrentDC()});
    }
    if (m_boardContext) m_boardContext->MakeCurrent(true);
    IChannelView* view = GetView();
    if (view && view->IsCanvasView() && view->GetContext()) view->MakeContextCurrent(true);
    return true;
  }
  if (!keep) {
    host->Flush();
    host->MakeCurrent(nullptr, nullptr);
    return true;
  }
  SavedContext saved;
  {
    std::lock_guard<std::mutex> lock(m_savedContextLock);
    auto it = m_savedContexts.find(std::this_thread::get_id());
    // With nothing saved for this thread there is nothing to restore, and that counts as success.
    if (it == m_savedContexts.end() || it->second.empty()) return true;
    saved = it->second.back();
    it->second.pop_back();
    // Empty stacks are removed so that the map does not collect entries for threads that have
    // ended.
    if (it->second.empty()) m_savedContexts.erase(it);
  }
  // The saved context may be null, when none was current at the push; the thread then ends up with
  // none again.
  if (wglGetCurrentContext() != saved.context) wglMakeCurrent(saved.dc, saved.context);
  return true;
}

// ---- off-screen contexts ----

int32_t CFrameBuffer::ContextAntialiasMode() const { return std::clamp(m_antialiasIndex.load(), 0, 4); }

// A context can be reused only if size, validity and antialias mode all fit; a changed antialias
// index therefore forces a new context even at the same size.
bool CFrameBuffer::ContextMatches(CPBufferContext* context, int32_t width, int32_t height) const {
  return context && context->HasSize(width, height) && IsValidContext(context) &&
         context->AntialiasMode() == ContextAntialiasMode();
}

// Returns null both when the constructor throws and when the new context is invalid, so callers
// need only the null test. Nothing is stored here; the caller decides which slot owns the result.
std::unique_ptr<CPBufferContext> CFrameBuffer::MakeOffscreen(const SceneRaster& raster) const {
  IChannelView* canvas = GetCanvasViewWindow();
  const int32_t mode = ContextAntialiasMode();
  try {
    auto context =
        std::make_unique<CPBufferContext>(ToResolution(raster), canvas ? canvas->ContextView() : nullptr, mode > 0, mode);
    if (!IsValidContext(context.get())) return nullptr;
    return context;
  } catch (...) {
    return nullptr;
  }
}

bool CFrameBuffer::CreateNonDisplayContext(const SceneRaster& raster, bool recreate) {
  std::lock_guard<std::recursive_mutex> lock(m_contextLock);
  if (raster.width < 1 || raster.height < 1) return false;
  bool result = true;
  bool keep = false;
  if (m_offscreen) {
    // A locked context is in use and must not be destroyed. It stays, even if its size is wrong,
    // and the final answer is false although the capture target is still prepared.
    if (IsLocked(m_offscreen.get())) {
      result = false;
      keep = true;
    } else if (!recreate && ContextMatches(m_offscreen.get(), raster.width, raster.height)) {
      if (m_offscreen->MakeCurrent(true)) {
        GL(kPBufferDevice)->Viewport(0, 0, raster.width, raster.height);
        m_offscreen->MakeCurrent(false);
      }
      return true;
    } else {
      // The old context is destroyed before the new one is made, so if a later step fails the
      // channel is left without an off-screen context.
      m_offscreen.reset();
    }
  }
  IChannelView* canvas = GetCanvasViewWindow();
  if (!canvas) return false;
  std::lock_guard<std::recursive_mutex> turn(CanvasContextTurn());
  if (!keep) {
    if (!canvas->MakeContextCurrent(true)) return false;
    m_offscreen = MakeOffscreen(raster);
    if (!m_offscreen) {
      canvas->MakeContextCurrent(false);
      return false;
    }
    ChannelServices::Log("SplashScreen", 1, "PBuffer context created for FB%d (%d x %d) FSAAidx=%d", m_number.load(),
                         raster.width, raster.height, m_offscreen->AntialiasMode());
    // The mode actually obtained is written back. If mode 4 was asked for and the context reports
    // 2, the index becomes 2, and the next ContextMatches compares 2 with 2 instead of rebuilding
    // the context each time.
    m_antialiasIndex = m_offscreen->AntialiasMode();
    NotifyChannelContextCreated(m_number.load());
  }
  // A shader that cannot be set up only raises the prompt; the result of the call does not change.
  if (GetBoardKind() == kBoardKindLeitch && GetVideoOption(kOptionTranscode) && !InitTranscodeShader(true)) {
    AskUser("Error initializing YUVA shader", "", MB_OK | MB_ICONERROR);
  }
  canvas->PrepareCaptureTarget(raster.width, raster.height);
  canvas->MakeContextCurrent(false);
  return result;
}

bool CFrameBuffer::AcquireNonDisplayContext(int32_t standard, bool recreate) {
  SceneRaster raster;
  if (!GetVideoStandardRaster(standard, &raster)) return false;
  try {
    return CreateNonDisplayContext(raster, recreate);
  } catch (const std::exception&) {
    return false;
  }
}

// The caller keeps wasCurrent and hands it to ReleaseNonDisplayCurrent, so that a nested use does
// not take the context away from an outer one that already had it current.
bool CFrameBuffer::MakeNonDisplayCurrent(bool* wasCurrent) {
  *wasCurrent = false;
  CPBufferContext* context = GetNonDisplayContext(true);
  if (!context) return false;
  *wasCurrent = context->IsCurrent();
  return *wasCurrent || context->MakeCurrent(true);
}

void CFrameBuffer::ReleaseNonDisplayCurrent(bool wasCurrent) {
  // Asking with create set to false keeps a release from making a new context just to let it go.
  CPBufferContext* context = GetNonDisplayContext(false);
  if (context && !wasCurrent) context->MakeCurrent(false);
}

CPBufferContext* CFrameBuffer::GetNonDisplayContext(bool create) {
  std::lock_guard<std::recursive_mutex> lock(m_contextLock);
  // The result of the call is ignored because m_offscreen itself tells the outcome: it is still
  // null if the context could not be made. An existing context is returned as it is, without a
  // check of size or validity.
  if (!m_offscreen && create) AcquireNonDisplayContext(m_videoStandard, false);
  return m_offscreen.get();
}

// On success the context is left current on the calling thread, and it still belongs to the
// channel. While the channel plays, its main context is left alone and the alternate one serves
// the request.
CPBufferContext* CFrameBuffer::GetOffscreenContext(int32_t width, int32_t height) {
  std::lock_guard<std::recursive_mutex> lock(m_contextLock);
  // Aspect 1:1 and 29.97 are fixed fillers here; ContextMatches does not look at them, so they do
  // not affect reuse.
  const SceneRaster raster{width, height, 1, 1, 0, 0, 29.97f};
  CPBufferContext* context = nullptr;
  if (!m_offscreen) {
    m_offscreen = MakeOffscreen(raster);
    if (!m_offscreen) return nullptr;
    ChannelServices::Log("SplashScreen", 1, "PBuffer context created (%d x %d) FSAAidx=%d", width, height,
                         m_offscreen->AntialiasMode());
    context = m_offscreen.get();
  } else if (IsPlaying()) {
    context = GetAlternateContext(width, height);
  } else {
    // The replacement is made before the assignment destroys the old context. If making it fails,
    // the slot becomes empty and the call returns null below.
    if (!ContextMatches(m_offscreen.get(), width, height)) m_offscreen = MakeOffscreen(raster);
    context = m_offscreen.get();
  }
  if (!context) return nullptr;
  if (IChannelView* canvas = GetCanvasViewWindow()) {
    std::lock_guard<std::recursive_mutex> turn(CanvasContextTurn());
    canvas->PrepareCaptureTarget(width, height);
  }
  if (!context->MakeCurrent(true)) return nullptr;
  // Rows are read back without padding. With the GL default of 4, a row of 3 RGB pixels would take
  // 12 bytes instead of 9.
  GL(kPBufferDevice)->PixelStorei(GL_PACK_ALIGNMENT, 1);
  return context;
}

CPBufferContext* CFrameBuffer::GetAlternateContext(int32_t width, int32_t height) {
  std::lock_guard<std::recursive_mutex> lock(m_contextLock);
  if (m_alternate && !IsLocked(m_alternate.get()) && ContextMatches(m_alternate.get(), width, height)) {
    return m_alternate.get();
  }
  m_alternate.reset();
  std::lock_guard<std::recursive_mutex> turn(CanvasContextTurn());
  IChannelView* canvas = GetCanvasViewWindow();
  CGLContext* canvasContext = canvas ? canvas->GetContext() : nullptr;
  // The canvas context is made current only for the creation and is let go afterwards, unless the
  // caller already had it current; then it stays so.
  const bool wasCurrent = canvasContext && canvasContext->IsCurrent();
  if (canvas && !wasCurrent) canvas->MakeContextCurrent(true);
  m_alternate = MakeOffscreen(SceneRaster{width, height, 1, 1, 0, 0, 29.97f});
  if (canvas && !wasCurrent) canvas->MakeContextCurrent(false);
  return m_alternate.get();
}

void CFrameBuffer::ReleaseNonDisplayContext() {
  std::lock_guard<std::recursive_mutex> lock(m_contextLock);
  // Logged before the resets, while both pointers still show what is being deleted. Pointers
  // obtained earlier from the getters must not be used after this call.
  ChannelServices::Log("SplashScreen", 1, "PBuffer context %p deleted for FB%d (altpbuf = %p)",
                       static_cast<void*>(m_offscreen.get()), m_number.load(), static_cast<void*>(m_alternate.get()));
  m_offscreen.reset();
  m_alternate.reset();
}

bool CFrameBuffer::IsContextValid() const {
  std::lock_guard<std::recursive_mutex> lock(m_contextLock);
  return IsValidContext(m_offscreen.get()) || IsValidContext(m_alternate.get());
}

// The main context is asked first, then the alternate, and the channel's scene raster is the
// fallback when neither is valid.
SceneRaster CFrameBuffer::GetOffscreenRaster() const {
  std::lock_guard<std::recursive_mutex> lock(m_contextLock);
  if (IsValidContext(m_offscreen.get())) return ToRaster(m_offscreen->GetResolution());
  if (IsValidContext(m_alternate.get())) return ToRaster(m_alternate->GetResolution());
  return GetSceneRaster();
}

}  // namespace kesto
