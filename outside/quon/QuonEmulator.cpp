/*
 * Emulates a video board in software: the board's entry points run on an EGL context with desktop
 * GL, and calls are journaled for tests to read. One State behind a recursive lock holds contexts,
 * registers, settings and animations, while the current context is kept per thread. Time moves in
 * fields through Tick, which buffer swaps, field waits and test code call; a tick advances the
 * clock, applies due register writes, then steps the animations. Their GL lists are drawn into
 * layers and mixed into output frames, which are kept in memory and also saved as PNG when a
 * folder is set.
 */
#include "outside/quon/QuonEmulator.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "outside/quon/BoardCore.h"
#include "platform/PngFile.h"
#include "platform/Registry.h"
#include "platform/Sync.h"

namespace quon_emulator {
namespace {

// The address of this struct is the context handle callers hold. Width and height are copied from
// the raster size at creation, so a later SetRasterSize leaves existing contexts as they are.
// Without a pbuffer, surface stays EGL_NO_SURFACE and BoardScope builds fbo, colour and depth on
// first use.
struct BoardContext {
  EGLContext egl = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  GLuint fbo = 0, colour = 0, depth = 0;
  int width = 0, height = 0;
  std::vector<void*> boards;
  // The targets the field animations draw their lists into: one for a buffer field (cleared for each
  // field), one for the key layer, which keeps what the fields before drew.
  GLuint bufferFbo = 0, bufferColour = 0, bufferDepth = 0;
  GLuint keyFbo = 0, keyColour = 0;
};

struct Animation {
  // A field is a run of 8-byte entries, a 32-bit key followed by a 32-bit GL list name. An empty
  // field draws nothing but still takes its turn.
  std::vector<std::vector<uint8_t>> fields;
  bool playing = false;
  size_t position = 0;
  uint32_t loopsLeft = 0;
  // Fields to move per tick. StepAnimations treats values below 1 as 1, so an animation always
  // moves on.
  int step = 1;
  uintptr_t after = 0;  // chained: starts when that animation ends
  std::u16string endEvent;
  BoardContext* context = nullptr;  // the context it was played on, which holds its lists
};

// The time is a packed BCD time code, not a frame count. ApplyScheduled converts it at each check,
// so it follows the frame rate in force at that moment.
struct ScheduledWrite {
  uint32_t when, reg, value;
};

struct State {
  // Recursive because entries that hold it call others that take it again: SwapBuffers calls Tick,
  // which reaches Record through StepAnimations.
  std::recursive_mutex lock;
  std::vector<Call> journal;
  // Owns the contexts. The unique_ptr keeps each address fixed while the vector grows, which
  // t_current, liveContext, Animation::context and the callers' handles rely on.
  std::vector<std::unique_ptr<BoardContext>> contexts;
  Frame lastFrame;
  size_t frameCount = 0;
  // Fields elapsed since the start or the last Reset. Tick is what moves it; no real clock is
  // involved.
  uint64_t fields = 0;
  uint32_t timecodeBase = 0;  // frames at field 0
  int videoType = 0;
  int rasterWidth = 720, rasterHeight = 486;
  bool hdInput = false;
  bool videoInput = true;
  bool multiObel = false;
  bool streaming = false;
  int liveWidth = 0, liveHeight = 0;
  BoardContext* liveContext = nullptr;  // the context whose texture streams the live input
  GLuint liveTexture = 0;
  bool liveStale = false;  // the register changed since the texture took its picture
  std::map<uint32_t, uint32_t> quarv;
  std::vector<ScheduledWrite> scheduled;
  std::map<uintptr_t, Animation> animations;
  // Ids double as handles and start at 1, so no handle is null and 0 can mean "not chained" in
  // Animation::after.
  uintptr_t nextAnimation = 1;
  int64_t settings[core::kSettingCount] = {};
  // Three separate index-to-value tables; the table argument of GetIndexed and SetIndexed picks
  // one and must be 0 to 2.
  std::map<uint32_t, int64_t> indexed[3];
  int64_t textureMemory = 0;
  unsigned pendingError = 0;
  int mixer[4] = {}, channel[3] = {}, alternate[2] = {}, wipe[2] = {};
  // The video output of the field animations: the two board buffers and the key layer (RGBA, bottom
  // row first), the buffer on air, the one a mix goes to, and the mixer's mix mode.
  std::vector<uint8_t> layers[3];
  std::vector<uint8_t> air;  // the picture on air, which a mix starts from
  int layerWidth = 0, layerHeight = 0;
  // mixTarget is the buffer number, 1 or 2, and 0 when no mix is pending; the buffer's picture is
  // therefore layers[mixTarget - 1]. layers[2] is the key layer.
  int mixTarget = 0, mixMode = 0;
  bool keyFull = false;  // the key layer is white all over
  Frame lastFieldFrame;
  size_t fieldFrameCount = 0;
  std::vector<Frame> recentFieldFrames;  // the last kRecentFieldFrames
};

constexpr size_t kRecentFieldFrames = 64;

// The state outlives every static object of the libraries that use it. It goes with the emulator when the
// last board library is unloaded (a board that failed to open unloads them); at exit an ELF destructor
// runs after every static destructor, so no caller is left to reach it then.
State* g_state = nullptr;

// Creates the state on first use. The function-local static makes that happen once even with
// several threads, and g_state keeps the same pointer for FreeState to delete.
State& S() {
  static State* state = g_state = new State;
  return *state;
}

__attribute__((destructor)) void FreeState() {
  delete g_state;
  g_state = nullptr;
}

// The board's idea of the current context, one per thread like GL's own. MakeCurrent sets it
// without switching EGL; the EGL switch happens inside a BoardScope and lasts as long as that
// scope.
thread_local BoardContext* t_current = nullptr;

// The display is found and initialised once and then shared. If neither platform works the result
// is EGL_NO_DISPLAY, which CreateContext checks before going further.
EGLDisplay Display() {
  static EGLDisplay display = [] {
    EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    // No window system: the board needs none, so fall back to Mesa's surfaceless platform.
    constexpr EGLenum kSurfaceless = 0x31DD;
    d = eglGetPlatformDisplay(kSurfaceless, EGL_DEFAULT_DISPLAY, nullptr);
    if (d != EGL_NO_DISPLAY && !eglInitialize(d, nullptr, nullptr)) d = EGL_NO_DISPLAY;
    return d;
  }();
  return display;
}

// Compares the handle's address with the live contexts and does not read through it, so a deleted
// or made-up handle can be passed in.
bool Known(void* ctx) {
  for (auto& c : S().contexts)
    if (c.get() == ctx) return true;
  return false;
}

// Fn must match the real signature of the GL function, since the cast is unchecked. Entry points
// are looked up through EGL, so code that uses them needs no GL library of its own linked in.
template <class Fn>
Fn Gl(const char* name) {
  return reinterpret_cast<Fn>(RealGl(name));
}

// Packs a frame count as hours, minutes, seconds and frames, two decimal digits to a byte. At 30
// frames a second, 108029 frames give 3600 s and 29 frames, so 0x01000029. Hours wrap at 24.
uint32_t ToBcd(uint32_t frames, int fps) {
  const uint32_t f = frames % fps, s = (frames / fps) % 60, m = (frames / fps / 60) % 60, h = (frames / fps / 3600) % 24;
  auto two = [](uint32_t v) { return ((v / 10) << 4) | (v % 10); };
  return two(h) << 24 | two(m) << 16 | two(s) << 8 | two(f);
}

// The inverse of ToBcd for times under a day: 0x01000029 at 30 frames a second gives 3600 * 30 +
// 29 = 108029. Both directions must use the same rate.
uint32_t FromBcd(uint32_t packed, int fps) {
  auto two = [](uint32_t v) { return (v >> 4) * 10 + (v & 0xF); };
  const uint32_t h = two(packed >> 24 & 0xFF), m = two(packed >> 16 & 0xFF), s = two(packed >> 8 & 0xFF),
                 f = two(packed & 0xFF);
  return ((h * 60 + m) * 60 + s) * fps + f;
}

int FramesPerSecond() {
  const int type = S().videoType;
  return type == 1 ? 25 : type == 4 ? 24 : 30;
}

// Interlaced and segmented pictures carry two fields a frame.
int FieldsPerFrame() { return S().videoType == 2 ? 1 : 2; }

// The base is unsigned and may have wrapped below zero in SetTimeCode; adding the elapsed frames
// wraps it back, so the sum is still right.
uint32_t CurrentFrames() { return S().timecodeBase + uint32_t(S().fields / FieldsPerFrame()); }

// Sets the named event that a waiting caller is expected to have created already; it is opened
// here, not created. Characters outside ASCII become '?', so a name that has them matches an event
// only under that spelling.
void SignalEnd(const std::u16string& name) {
  if (name.empty()) return;
  std::string narrow;
  for (char16_t c : name) narrow += c < 0x80 ? char(c) : '?';
  kesto::HANDLE event = kesto::OpenEventA(kesto::EVENT_MODIFY_STATE, FALSE, narrow.c_str());
  if (!event) return;  // nobody waits for it
  kesto::SetEvent(event);
  kesto::CloseHandle(event);
}

// Starts the animations waiting for the one that ended and adds their ids to the list, leaving the
// drawing to the caller. Clearing the link first keeps a later end of the same predecessor from
// starting them again.
void StartChained(uintptr_t ended, std::vector<uintptr_t>* started) {
  for (auto& [id, anim] : S().animations)
    if (anim.after == ended) {
      anim.after = 0;
      anim.playing = true;
      anim.position = 0;
      started->push_back(id);
    }
}

bool DrawField(Animation& anim);
void EmitFieldFrame();

void StepAnimations() {
  std::vector<uintptr_t> ended;
  bool playing = false;
  for (auto& [id, anim] : S().animations) {
    if (!anim.playing) continue;
    playing = true;
    // With step 2 and five fields, the positions are 0, 2 and 4; the next, 6, is past the end and
    // finishes the run or uses up a loop.
    anim.position += size_t(std::max(anim.step, 1));
    if (anim.position < anim.fields.size()) {
      DrawField(anim);
      continue;
    }
    if (anim.loopsLeft > 0) {
      --anim.loopsLeft;
      anim.position = 0;
      continue;
    }
    anim.playing = false;
    Record("AnimationEnded", {int64_t(id)});
    SignalEnd(anim.endEvent);
    ended.push_back(id);
  }
  // Chained animations start after the loop has finished. Started inside it, one with a higher id
  // would be reached in the same pass and moved past its field 0 before that was drawn.
  std::vector<uintptr_t> started;
  for (uintptr_t id : ended) StartChained(id, &started);
  for (uintptr_t id : started) DrawField(S().animations[id]);
  // True also when the last animation ended in this very field, so the board still puts out a
  // frame for it.
  if (playing) EmitFieldFrame();
}

// Register 144 is the mixer: its bits 0-1 written are the mix mode.
constexpr uint32_t kMixerRegister = 144;

// A mix that has ended leaves the buffer it went to on air.
void EndMix() {
  State& s = S();
  if (s.mixTarget == 0) return;
  // A copy, so drawing into that buffer afterwards does not change the picture on air until
  // another mix or cut ends there.
  s.air = s.layers[s.mixTarget - 1];
  s.mixTarget = 0;
}

void SetMixMode(int mode) {
  // Going back to mode 0 completes a pending mix as a cut to its buffer. While the mode is nonzero
  // the target stays pending and the key layer decides how much of it shows.
  if (mode == 0) EndMix();
  S().mixMode = mode;
}

// Direct and scheduled writes both come through here, so a time-coded write to the mixer register
// changes the mix mode just as an immediate one does.
void WriteRegister(uint32_t reg, uint32_t value) {
  S().quarv[reg] = value;
  if (reg == kMixerRegister) SetMixMode(int(value & 3u));
}

void ApplyScheduled() {
  const uint32_t now = CurrentFrames();
  auto& list = S().scheduled;
  // Goes through the writes in the order they were queued, so of two due writes to one register
  // the later queued one wins. erase returns the next element, hence no increment on that path.
  for (auto it = list.begin(); it != list.end();) {
    if (FromBcd(it->when, FramesPerSecond()) <= now) {
      WriteRegister(it->reg, it->value);
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

// The environment variable wins over the registry value; one that is set but empty counts as
// unset. An empty result means that frames are not written to disk.
std::string FrameFolder() {
  if (const char* env = std::getenv("KESTO_QUON_FRAMES"); env && *env) return env;
  return kesto::RegReadString(kesto::HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\QuonEmulator", "FrameFolder");
}

bool WritePng(const std::filesystem::path& file, const Frame& frame) {
  return kesto::WriteRgbaPng(file, frame.rgba.data(), frame.width, frame.height);
}

// Reads the current context's picture into lastFrame. Without a current context, or if it cannot
// be made current, nothing is counted or changed.
void CaptureFrame() {
  BoardContext* ctx = t_current;
  if (!ctx) return;
  BoardScope scope("capture");
  if (!scope.Ok()) return;
  Frame frame;
  frame.width = ctx->width;
  frame.height = ctx->height;
  frame.field = S().fields;
  frame.rgba.resize(size_t(ctx->width) * ctx->height * 4);
  // Waits for the caller's drawing to complete before the pixels are read. Rows arrive bottom
  // first, as glReadPixels delivers them.
  Gl<void (*)()>("glFinish")();
  Gl<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>("glReadPixels")(
      0, 0, ctx->width, ctx->height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
  ++S().frameCount;
  const std::string folder = FrameFolder();
  if (!folder.empty()) {
    // Room for the prefix, a 20-digit counter, the extension and the terminator, 31 characters at
    // most. The counter was raised just before, so the first file is frame-000001.png.
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.png", S().frameCount);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    WritePng(std::filesystem::path(folder) / name, frame);
  }
  S().lastFrame = std::move(frame);
}

bool CreateTarget(BoardContext& ctx, EGLConfig config, bool pbuffer) {
  EGLDisplay display = Display();
  if (pbuffer) {
    const EGLint attributes[] = {EGL_WIDTH, ctx.width, EGL_HEIGHT, ctx.height, EGL_NONE};
    ctx.surface = eglCreatePbufferSurface(display, config, attributes);
  }
  return true;
}

}  // namespace

// ---- scope of one board call ----

BoardScope::BoardScope(const char*) {
  // Works on the thread's board context, taken from t_current, and leaves m_ok false when there is
  // none. Callers must test Ok() before making GL calls.
  BoardContext* ctx = t_current;
  if (!ctx || ctx->egl == EGL_NO_CONTEXT) return;
  m_context = eglGetCurrentContext();
  // Already current, for example in a nested scope: nothing is switched, so the destructor has
  // nothing to put back.
  if (m_context == ctx->egl) {
    m_ok = true;
    return;
  }
  // Remembers the caller's own display, surfaces and context before they are replaced, so that the
  // destructor can restore them.
  m_display = eglGetCurrentDisplay();
  m_draw = eglGetCurrentSurface(EGL_DRAW);
  m_read = eglGetCurrentSurface(EGL_READ);
  m_ok = eglMakeCurrent(Display(), ctx->surface, ctx->surface, ctx->egl);
  m_switched = m_ok;
  // Without a surface there is no default framebuffer to draw on, so one is made from
  // renderbuffers the first time and bound again at each switch. The hexadecimal values are those
  // named further down as kFramebuffer, kRenderbuffer, kColourAttachment, kDepthStencilAttachment
  // and kDepthStencil.
  if (m_ok && ctx->surface == EGL_NO_SURFACE) {
    auto genFramebuffers = Gl<void (*)(GLsizei, GLuint*)>("glGenFramebuffers");
    auto bindFramebuffer = Gl<void (*)(GLenum, GLuint)>("glBindFramebuffer");
    if (!ctx->fbo && genFramebuffers) {
      auto genRenderbuffers = Gl<void (*)(GLsizei, GLuint*)>("glGenRenderbuffers");
      auto bindRenderbuffer = Gl<void (*)(GLenum, GLuint)>("glBindRenderbuffer");
      auto storage = Gl<void (*)(GLenum, GLenum, GLsizei, GLsizei)>("glRenderbufferStorage");
      auto attach = Gl<void (*)(GLenum, GLenum, GLenum, GLuint)>("glFramebufferRenderbuffer");
      genFramebuffers(1, &ctx->fbo);
      bindFramebuffer(0x8D40, ctx->fbo);
      genRenderbuffers(1, &ctx->colour);
      bindRenderbuffer(0x8D41, ctx->colour);
      storage(0x8D41, GL_RGBA8, ctx->width, ctx->height);
      attach(0x8D40, 0x8CE0, 0x8D41, ctx->colour);
      genRenderbuffers(1, &ctx->depth);
      bindRenderbuffer(0x8D41, ctx->depth);
      storage(0x8D41, 0x88F0, ctx->width, ctx->height);
      attach(0x8D40, 0x821A, 0x8D41, ctx->depth);
      // GL takes its first viewport from the surface, and here there is none, so it has to be set
      // to the raster size by hand.
      Gl<void (*)(GLint, GLint, GLsizei, GLsizei)>("glViewport")(0, 0, ctx->width, ctx->height);
    }
    if (bindFramebuffer) bindFramebuffer(0x8D40, ctx->fbo);
  }
}

// Undoes the switch if this scope made one. If no context was current before, the thread is left
// with none, not with the board's.
BoardScope::~BoardScope() {
  if (!m_switched) return;
  if (m_context && m_display)
    eglMakeCurrent(m_display, m_draw, m_read, m_context);
  else
    eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void* RealGl(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

// The library is opened on the first call and stays loaded. If it is missing, lookups return null,
// so callers must be ready for that.
void* RealGlu(const char* name) {
  static void* glu = dlopen("libGLU.so.1", RTLD_NOW | RTLD_LOCAL);
  return glu ? dlsym(glu, name) : nullptr;
}

// ---- journal and test controls ----

void Record(const char* name, std::vector<int64_t> args, std::vector<uint8_t> bytes) {
  std::lock_guard hold(S().lock);
  // A board left running for hours must not grow without bound: keep the newer half.
  constexpr size_t kMaxJournal = 1 << 18;
  // At 262144 calls the oldest 131072 are dropped in one go, which keeps the cost of moving the
  // rest rare.
  if (S().journal.size() >= kMaxJournal) S().journal.erase(S().journal.begin(), S().journal.begin() + kMaxJournal / 2);
  S().journal.push_back({name, std::move(args), std::move(bytes)});
}

std::vector<Call> Journal() {
  std::lock_guard hold(S().lock);
  return S().journal;
}

// Journal() returns a copy, so the matching calls can be moved out of it without touching the real
// journal.
std::vector<Call> JournalOf(const std::string& name) {
  std::vector<Call> calls;
  for (Call& call : Journal())
    if (call.name == name) calls.push_back(std::move(call));
  return calls;
}

void ClearJournal() {
  std::lock_guard hold(S().lock);
  S().journal.clear();
}

// Returns clock, registers, animations and pictures to their starting values for the next test.
// Contexts are kept because callers still hold their handles, the raster size is kept too, and
// nextAnimation runs on so that old animation handles are not given out again.
void Reset() {
  std::lock_guard hold(S().lock);
  State& s = S();
  s.journal.clear();
  s.lastFrame = {};
  s.frameCount = 0;
  s.fields = 0;
  s.timecodeBase = 0;
  s.videoType = 0;
  s.hdInput = false;
  s.videoInput = true;
  s.multiObel = false;
  s.streaming = false;
  s.liveContext = nullptr;
  s.liveTexture = 0;
  s.liveStale = false;
  s.quarv.clear();
  s.scheduled.clear();
  s.animations.clear();
  for (auto& layer : s.layers) layer.clear();
  s.layerWidth = s.layerHeight = 0;
  s.air.clear();
  s.mixTarget = 0;
  s.mixMode = 0;
  s.keyFull = false;
  s.lastFieldFrame = {};
  s.fieldFrameCount = 0;
  s.recentFieldFrames.clear();
  for (auto& m : s.mixer) m = 0;
  s.textureMemory = 0;
  s.pendingError = 0;
  for (auto& v : s.settings) v = 0;
  for (auto& m : s.indexed) m.clear();
}

size_t FieldFrameCount() {
  std::lock_guard hold(S().lock);
  return S().fieldFrameCount;
}

Frame LastFieldFrame() {
  std::lock_guard hold(S().lock);
  return S().lastFieldFrame;
}

std::vector<Frame> RecentFieldFrames() {
  std::lock_guard hold(S().lock);
  return S().recentFieldFrames;
}

size_t FrameCount() {
  std::lock_guard hold(S().lock);
  return S().frameCount;
}

Frame LastFrame() {
  std::lock_guard hold(S().lock);
  return S().lastFrame;
}

void Tick(unsigned fields) {
  std::lock_guard hold(S().lock);
  for (unsigned i = 0; i < fields; ++i) {
    // The order matters: the clock moves first so that writes due at the new time are applied, and
    // these come before the animations so that a mix mode set for this field already governs what
    // is drawn in it.
    ++S().fields;
    ApplyScheduled();
    StepAnimations();
  }
}

void AdvanceFields(unsigned count) { Tick(count); }

uint64_t FieldClock() {
  std::lock_guard hold(S().lock);
  return S().fields;
}

void SetVideoType(int type) {
  std::lock_guard hold(S().lock);
  S().videoType = type;
}

void SetRasterSize(int width, int height) {
  std::lock_guard hold(S().lock);
  S().rasterWidth = width;
  S().rasterHeight = height;
}

void SetTextureMemory(int64_t bytes) {
  std::lock_guard hold(S().lock);
  S().textureMemory = bytes;
}

bool TextureFits(int64_t bytes) {
  std::lock_guard hold(S().lock);
  // The budget is compared with one texture at a time and nothing is summed up; zero or less means
  // no limit. A refusal leaves GL_OUT_OF_MEMORY for TakeBoardError to report.
  if (S().textureMemory <= 0 || bytes <= S().textureMemory) return true;
  S().pendingError = GL_OUT_OF_MEMORY;
  return false;
}

unsigned TakeBoardError() {
  std::lock_guard hold(S().lock);
  // Reading the error clears it, in the manner of glGetError.
  return std::exchange(S().pendingError, 0u);
}

void SetHighDefinitionInput(bool on) { S().hdInput = on; }
void SetVideoInput(bool present) { S().videoInput = present; }

namespace {
// The fill of an input: eight vertical bars of colours or greys.
uint32_t InputFill(int input, int x, int width) {
  static const uint32_t bars[8] = {0xFFFFFFFF, 0xFF00FFFF, 0xFFFFFF00, 0xFF00FF00,
                                   0xFFFF00FF, 0xFF0000FF, 0xFFFF0000, 0xFF000000};
  // For a width of 720, x = 100 gives 800 / 720 = 1, the second bar. The clamp keeps positions
  // outside the picture in the first or last bar, and the max avoids dividing by zero.
  const int bar = std::clamp(x * 8 / std::max(width, 1), 0, 7);
  switch (input) {
    case 0: return bars[bar];
    case 1: return bars[7 - bar];
    case 2: {
      // Runs from white at bar 0 to black at bar 7; bar 3 gives 255 - 765 / 7 = 146.
      const uint32_t grey = uint32_t(255 - bar * 255 / 7);
      return 0xFF000000u | grey << 16 | grey << 8 | grey;
    }
    default: return 0xFF000000u;
  }
}

// The key is the middle half of the picture in both directions. Multiplying instead of dividing
// avoids rounding: at width 720 it covers x from 180 to 539.
bool InsideKey(int x, int y, int width, int height) {
  return 4 * x >= width && 4 * x < 3 * width && 4 * y >= height && 4 * y < 3 * height;
}

uint32_t CurrentCsr() {
  std::lock_guard hold(S().lock);
  return uint32_t(S().settings[core::kCsr]);
}

std::vector<uint32_t> LivePicture(int width, int height, uint32_t csr) {
  std::vector<uint32_t> picture(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture[size_t(y) * width + x] = InputPixel(x, y, width, height, csr);
  return picture;
}

// The streaming texture takes the picture the register now asks for, when its context is the thread's.
void RefreshLiveTexture() {
  State& s = S();
  // Does nothing unless a stream is on, its picture is out of date and its context is this
  // thread's. Otherwise liveStale stays set, and a later MakeCurrent on that context does the
  // update.
  if (!s.streaming || !s.liveStale || !s.liveContext || s.liveContext != t_current) return;
  BoardScope scope("live video");
  if (!scope.Ok()) return;
  const std::vector<uint32_t> picture = LivePicture(s.liveWidth, s.liveHeight, CurrentCsr());
  // The caller may have another texture bound, so its binding is saved here and put back after the
  // upload.
  GLint bound = 0;
  Gl<void (*)(GLenum, GLint*)>("glGetIntegerv")(GL_TEXTURE_BINDING_2D, &bound);
  auto bind = Gl<void (*)(GLenum, GLuint)>("glBindTexture");
  bind(GL_TEXTURE_2D, s.liveTexture);
  Gl<void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)>("glTexSubImage2D")(
      GL_TEXTURE_2D, 0, 0, 0, s.liveWidth, s.liveHeight, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
  bind(GL_TEXTURE_2D, GLuint(bound));
  s.liveStale = false;
}
}  // namespace

// Makes one pixel of the test input from the register: the input field picks the fill, the shaper
// flag blackens colour outside the key, and the key capture flag makes alpha 0 there. The two
// flags act independently. The value has alpha in the top byte and red in the lowest, which is
// RGBA byte order in little-endian memory.
uint32_t InputPixel(int x, int y, int width, int height, uint32_t csr) {
  const uint32_t fill = InputFill(int((csr & kCsrInputMask) >> kCsrInputShift), x, width);
  const bool keyed = InsideKey(x, y, width, height);
  uint32_t rgb = fill & 0xFFFFFFu;
  if ((csr & kCsrShaper) && !keyed) rgb = 0;
  const uint32_t alpha = (csr & kCsrKeyCapture) && !keyed ? 0u : 0xFFu;
  return alpha << 24 | rgb;
}

uint32_t PatternPixel(int x, int y, int width, int height) { return InputPixel(x, y, width, height, CurrentCsr()); }

// ---- the board entries ----

namespace core {

namespace {
std::vector<uint8_t> Bytes(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  return p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>{};
}
int64_t H(const void* handle) { return int64_t(reinterpret_cast<uintptr_t>(handle)); }
// Looks a handle up as an id and does not read through it, so unknown handles give null. The
// pointer found stays good until that animation is erased, since map elements do not move.
Animation* Find(void* anim) {
  auto found = S().animations.find(reinterpret_cast<uintptr_t>(anim));
  return found == S().animations.end() ? nullptr : &found->second;
}
}  // namespace

void* CreateContext(int count, void** boards) {
  std::lock_guard hold(S().lock);
  // Recorded before the arguments are checked, so the journal shows refused calls as well; the
  // other entries do the same.
  Record("vlmCreateContext", {count});
  if (count < 1 || count > 4 || !boards) return nullptr;
  EGLDisplay display = Display();
  // eglCreateContext makes a context for the API bound on this thread, which is OpenGL ES by
  // default, so desktop GL has to be bound first.
  if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return nullptr;
  auto ctx = std::make_unique<BoardContext>();
  ctx->width = S().rasterWidth;
  ctx->height = S().rasterHeight;
  ctx->boards.assign(boards, boards + count);
  const EGLint withPbuffer[] = {EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE,
                                24, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
  const EGLint without[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint found = 0;
  // A config with a pbuffer, alpha and depth is preferred. Failing that, any desktop GL config
  // will do, since BoardScope then supplies its own framebuffer.
  bool pbuffer = eglChooseConfig(display, withPbuffer, &config, 1, &found) && found > 0;
  if (!pbuffer && !(eglChooseConfig(display, without, &config, 1, &found) && found > 0)) return nullptr;
  ctx->egl = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
  if (ctx->egl == EGL_NO_CONTEXT) return nullptr;
  CreateTarget(*ctx, config, pbuffer);
  S().contexts.push_back(std::move(ctx));
  return S().contexts.back().get();
}

void DeleteContext(void* ctx) {
  std::lock_guard hold(S().lock);
  Record("vlmDeleteContext", {H(ctx)});
  auto& list = S().contexts;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == ctx; });
  if (it == list.end()) return;
  // References to the context are cleared before it is freed, among them the live stream that
  // feeds a texture living in it.
  if (t_current == it->get()) t_current = nullptr;
  if (S().liveContext == it->get()) {
    S().liveContext = nullptr;
    S().streaming = false;
  }
  // EGL puts off destroying a context that is still current, so it is released from this thread
  // first.
  if (eglGetCurrentContext() == (*it)->egl) eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if ((*it)->surface != EGL_NO_SURFACE) eglDestroySurface(Display(), (*it)->surface);
  eglDestroyContext(Display(), (*it)->egl);
  list.erase(it);
}

int MakeCurrent(void* ctx) {
  std::lock_guard hold(S().lock);
  Record("vlmMakeCurrent", {H(ctx)});
  if (!Known(ctx)) return 0;
  t_current = static_cast<BoardContext*>(ctx);
  // The register may have changed while this context was not current, so the live texture catches
  // up now.
  RefreshLiveTexture();
  return 1;
}

void SwapBuffers() {
  std::lock_guard hold(S().lock);
  Record("__vlmSwapBuffers");
  // The picture is captured before time moves, so the frame carries the number of the field at
  // which it was swapped. The clock then advances by one frame.
  CaptureFrame();
  Tick(unsigned(FieldsPerFrame()));
}

void WaitForField(void* ctx, unsigned field) {
  std::lock_guard hold(S().lock);
  Record("vlmWaitForField", {H(ctx), field});
  // Returns at once after moving the clock one field, whichever field was asked for; the argument
  // goes to the journal alone.
  Tick(1);
}

void SelectBuffer(void* ctx, unsigned buffer) { Record("vlmSelectBuffer", {H(ctx), buffer}); }

int MixerControl(void* ctx, int a, int b, int c, int d) {
  std::lock_guard hold(S().lock);
  Record("vlmMixerControl", {H(ctx), a, b, c, d});
  if (!Known(ctx)) return 0;
  int values[4] = {a, b, c, d};
  std::copy(values, values + 4, S().mixer);
  if (c >= 0 && c <= 3) SetMixMode(c);  // 4 keeps the mode
  return 1;
}

int ChannelOutControl(void* ctx, int a, int b, int c) {
  std::lock_guard hold(S().lock);
  Record("vlmChannelOutControl", {H(ctx), a, b, c});
  if (!Known(ctx)) return 0;
  S().channel[0] = a, S().channel[1] = b, S().channel[2] = c;
  return 1;
}

int AlternateSource(void* ctx, int a, int b) {
  std::lock_guard hold(S().lock);
  Record("vlmAlternateSource", {H(ctx), a, b});
  if (!Known(ctx)) return 0;
  S().alternate[0] = a, S().alternate[1] = b;
  return 1;
}

int EnableWipeBuffer(void* ctx, int a, int b) {
  std::lock_guard hold(S().lock);
  Record("vlmEnableWipeBuffer", {H(ctx), a, b});
  if (!Known(ctx)) return 0;
  S().wipe[0] = a, S().wipe[1] = b;
  return 1;
}

int GetVideoType() {
  Record("vlmGetVideoType");
  return S().videoType;
}

int SetTimeCode(void* ctx, uint32_t packed) {
  std::lock_guard hold(S().lock);
  Record("vlmSetTimeCode", {H(ctx), packed});
  if (!Known(ctx)) return 0;
  // Stores the difference between the wanted time and the elapsed frames. With two fields a frame
  // and 10 fields elapsed, 00:00:01:00 at 30 frames a second gives 30 - 5 = 25, and CurrentFrames
  // then adds the 5 back.
  S().timecodeBase = FromBcd(packed, FramesPerSecond()) - uint32_t(S().fields / FieldsPerFrame());
  return 1;
}

uint32_t GetTimeCode(void* ctx) {
  std::lock_guard hold(S().lock);
  Record("vlmGetTimeCode", {H(ctx)});
  return ToBcd(CurrentFrames(), FramesPerSecond());
}

void* CreateAnimation(void* ctx, uint32_t value) {
  std::lock_guard hold(S().lock);
  Record("vlmCreateAnimation", {H(ctx), value});
  if (!Known(ctx)) return nullptr;
  const uintptr_t id = S().nextAnimation++;
  S().animations[id] = Animation{};
  return reinterpret_cast<void*>(id);
}

int DeleteAnimation(void* ctx, void* anim) {
  std::lock_guard hold(S().lock);
  Record("vlmDeleteAnimation", {H(ctx), H(anim)});
  return S().animations.erase(reinterpret_cast<uintptr_t>(anim)) ? 1 : 0;
}

void DeleteAllAnimations(void* ctx) {
  std::lock_guard hold(S().lock);
  Record("vlmDeleteAllAnimations", {H(ctx)});
  S().animations.clear();
}

int AnimAddFields(const char* call, void* ctx, void* anim, unsigned fieldCount, const unsigned* recordCounts,
                  void* const* lists) {
  std::lock_guard hold(S().lock);
  std::vector<uint8_t> bytes;
  Animation* animation = Find(anim);
  // recordCounts[i] is the number of 8-byte entries in lists[i]. The bytes of the fields are
  // joined for the journal even when the handle is unknown; the return value is the animation's
  // total field count, not the number just added.
  for (unsigned i = 0; recordCounts && lists && i < fieldCount; ++i) {
    std::vector<uint8_t> field = Bytes(lists[i], size_t(recordCounts[i]) * 8);
    bytes.insert(bytes.end(), field.begin(), field.end());
    if (animation) animation->fields.push_back(std::move(field));
  }
  Record(call, {H(ctx), H(anim), fieldCount}, std::move(bytes));
  return animation ? int(animation->fields.size()) : 0;
}

int AnimPlay(void* ctx, void* anim, const PlayRecord& record, const uint16_t* text) {
  std::lock_guard hold(S().lock);
  std::u16string name;
  for (const uint16_t* p = text; p && *p; ++p) name += char16_t(*p);
  Record("vlmAnimPlay", {H(ctx), H(anim), record.word[0]}, Bytes(&record, sizeof record));
  Animation* animation = Find(anim);
  if (!animation || animation->fields.empty()) return 0;
  animation->endEvent = name;
  // Word 2 flag 0x02 chains the animation to the one whose handle is word 0; otherwise word 0 is
  // -1 (at once) or how many further times to loop.
  constexpr uint32_t kChain = 0x02;
  if (record.word[2] & kChain) {
    Animation* before = Find(reinterpret_cast<void*>(uintptr_t(record.word[0])));
    animation->loopsLeft = 0;
    // With its predecessor still playing, the animation is parked and StartChained sets it going.
    // The context is remembered now because the later start comes from a tick, when another
    // context may be current. If the predecessor is gone or not playing, it starts at once below.
    if (before && before->playing) {
      animation->context = t_current;
      animation->playing = false;
      animation->after = uintptr_t(record.word[0]);
      return 1;
    }
  } else {
    // A value of 2 sends the animation back to position 0 twice before it counts as ended.
    animation->loopsLeft = record.word[0] == 0xFFFFFFFFu ? 0 : record.word[0];
  }
  animation->after = 0;
  animation->playing = true;
  animation->position = 0;
  animation->context = t_current;
  // The first field goes to the board at once.
  if (DrawField(*animation)) EmitFieldFrame();
  return 1;
}

int AnimFieldIncrement(void* ctx, void* anim, int step) {
  std::lock_guard hold(S().lock);
  Record("vlmAnimFieldIncrement", {H(ctx), H(anim), step});
  Animation* animation = Find(anim);
  if (!animation) return 0;
  animation->step = step;
  return 1;
}

int AnimAddEraseFrame(void* ctx, void* anim, int count, const int* values) {
  std::lock_guard hold(S().lock);
  std::vector<int64_t> args = {H(ctx), H(anim), count};
  for (int i = 0; values && i < count; ++i) args.push_back(values[i]);
  Record("vlmAnimAddEraseFrame", std::move(args));
  Animation* animation = Find(anim);
  if (!animation) return 0;
  // Stored as an empty field: it holds a place in the sequence for one step, and DrawField returns
  // early on it. The values are kept in the journal alone.
  animation->fields.emplace_back();
  return 1;
}

// Decodes a record of 32-bit words whose first word is the command; trailing bytes that do not
// fill a word are ignored. Command 1 empties the animation named in word 1 and succeeds even if
// there is none.
int ObelEscape(void* ctx, const void* record, int size) {
  std::lock_guard hold(S().lock);
  Record("vlmObelEscape", {H(ctx), size}, Bytes(record, size > 0 ? size_t(size) : 0));
  if (!record || size < 4) return 0;
  std::vector<uint32_t> words(size_t(size) / 4);
  std::memcpy(words.data(), record, words.size() * 4);
  if (words[0] == 1 && words.size() >= 2) {
    if (Animation* animation = Find(reinterpret_cast<void*>(uintptr_t(words[1])))) animation->fields.clear();
    return 1;
  }
  // Command 4 holds a time code, a count and then that many register and value pairs, so two pairs
  // need 3 + 4 = 7 words. Widening the count before doubling it keeps a huge one from wrapping and
  // passing the test.
  if (words[0] == 4 && words.size() >= 3 && words.size() >= 3 + 2 * size_t(words[2])) {
    for (uint32_t i = 0; i < words[2]; ++i) S().scheduled.push_back({words[1], words[3 + 2 * i], words[4 + 2 * i]});
    // Writes whose time has already come take effect now instead of waiting for the next tick.
    ApplyScheduled();
    return 1;
  }
  return 0;
}

void TexFreeMem() { Record("vlmTexFreeMem"); }

// Fills the bound texture with the live input, b pixels wide and c high, and starts streaming into
// it. It needs a current context; a size that is not positive or does not fit the texture budget
// leaves the stream state unchanged.
void VidTexImage2D(int a, int b, int c, int d, int e) {
  std::lock_guard hold(S().lock);
  Record("glVidTexImage2DVLM", {a, b, c, d, e});
  BoardScope scope("glVidTexImage2DVLM");
  if (!scope.Ok() || b <= 0 || c <= 0 || !TextureFits(int64_t(b) * c * 4)) return;
  const std::vector<uint32_t> picture = LivePicture(b, c, CurrentCsr());
  Gl<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)>("glTexImage2D")(
      GL_TEXTURE_2D, 0, GL_RGBA, b, c, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
  GLint bound = 0;
  // Notes which texture the caller had bound, so that RefreshLiveTexture can find it again after
  // the binding has changed.
  Gl<void (*)(GLenum, GLint*)>("glGetIntegerv")(GL_TEXTURE_BINDING_2D, &bound);
  S().streaming = true;
  S().liveWidth = b;
  S().liveHeight = c;
  S().liveContext = t_current;
  S().liveTexture = GLuint(bound);
  S().liveStale = false;
}

void VidTexStopStreaming() {
  std::lock_guard hold(S().lock);
  Record("glVidTexStopStreamingVLM");
  // The texture keeps its last picture; RefreshLiveTexture returns early from now on.
  S().streaming = false;
}

void VidTexGetPixels(int a, uint8_t b, void* pixels) {
  std::lock_guard hold(S().lock);
  Record("glVidTexGetPixelsVLM", {a, b});
  if (!pixels) return;
  // The picture is made afresh from the register, not read from the texture. The caller's buffer
  // must hold liveWidth * liveHeight * 4 bytes.
  const std::vector<uint32_t> picture = LivePicture(S().liveWidth, S().liveHeight, CurrentCsr());
  std::memcpy(pixels, picture.data(), picture.size() * sizeof(uint32_t));
}

int GetMultiObelMode(void* ctx) {
  Record("vlmGetMultiObelMode", {H(ctx)});
  return S().multiObel ? 1 : 0;
}

int SetMultiObelMode(void* ctx, int mode) {
  std::lock_guard hold(S().lock);
  Record("vlmSetMultiObelMode", {H(ctx), mode});
  if (!Known(ctx)) return 0;
  S().multiObel = mode != 0;
  return 1;
}

int GetQuarvRegister(void* ctx, uint32_t reg, uint32_t* value) {
  std::lock_guard hold(S().lock);
  Record("vlmGetQuarvRegister", {H(ctx), reg});
  // Reading a register that was never written gives 0, because the map lookup below creates it
  // with that value.
  if (!value) return 0;
  *value = S().quarv[reg];
  return 1;
}

int SetQuarvRegister(void* ctx, uint32_t reg, uint32_t value, int flag) {
  std::lock_guard hold(S().lock);
  Record("vlmSetQuarvRegister", {H(ctx), reg, value, flag});
  WriteRegister(reg, value);
  return 1;
}

int32_t GetObelSlot(void* board) {
  std::lock_guard hold(S().lock);
  Record("vlmGetObelSlot", {H(board)});
  // The slot is the board's position in the list given to CreateContext, searched through the
  // contexts in order of creation; -1 means no context uses the board.
  for (auto& ctx : S().contexts)
    for (size_t i = 0; i < ctx->boards.size(); ++i)
      if (ctx->boards[i] == board) return int32_t(i);
  return -1;
}

int ObelFeature(void* ctx, int feature) {
  Record("vlmObelFeature", {H(ctx), feature});
  return feature == 1 && S().videoInput ? 1 : 0;
}

// ---- video library ----

int GetSetting(const char* call, VideoSetting which, int64_t* value) {
  std::lock_guard hold(S().lock);
  Record(call);
  if (!value) return 0;
  *value = S().settings[which];
  return 1;
}

int SetSetting(const char* call, VideoSetting which, int64_t value, int op) {
  std::lock_guard hold(S().lock);
  Record(call, {value, op});
  // Writing the same value again does not mark the picture stale, which spares the texture an
  // upload that would change nothing.
  if (which == kCsr && S().settings[which] != value) S().liveStale = true;
  S().settings[which] = value;
  if (which == kCsr) RefreshLiveTexture();
  return 1;
}

int GetIndexed(const char* call, int table, uint32_t index, int64_t* value) {
  std::lock_guard hold(S().lock);
  Record(call, {index});
  if (!value) return 0;
  *value = S().indexed[table][index];
  return 1;
}

int SetIndexed(const char* call, int table, uint32_t index, int64_t value) {
  std::lock_guard hold(S().lock);
  Record(call, {index, value});
  S().indexed[table][index] = value;
  return 1;
}

int VideoAction(const char* call) {
  Record(call);
  return 1;
}

int VideoFlag(const char* call, int which, int* flag) {
  Record(call);
  if (flag) *flag = which == 0 ? (S().hdInput ? 1 : 0) : 0;
  return 1;
}

}  // namespace core
// ---- the video side of the field animations ----

namespace {

using GenFn = void (*)(GLsizei, GLuint*);
using BindFn = void (*)(GLenum, GLuint);

constexpr GLenum kFramebuffer = 0x8D40, kRenderbuffer = 0x8D41, kColourAttachment = 0x8CE0,
                 kDepthStencilAttachment = 0x821A, kDepthStencil = 0x88F0, kFramebufferBinding = 0x8CA6;

// Makes an RGBA framebuffer and leaves it bound; names go to colour and, if depth is not null, to
// depth. The key layer is made without depth. Returns 0 if a needed GL function is missing, and
// callers then skip the drawing.
GLuint MakeTarget(int width, int height, GLuint* colour, GLuint* depth) {
  auto genFramebuffers = Gl<GenFn>("glGenFramebuffers");
  auto genRenderbuffers = Gl<GenFn>("glGenRenderbuffers");
  auto bindFramebuffer = Gl<BindFn>("glBindFramebuffer");
  auto bindRenderbuffer = Gl<BindFn>("glBindRenderbuffer");
  auto storage = Gl<void (*)(GLenum, GLenum, GLsizei, GLsizei)>("glRenderbufferStorage");
  auto attach = Gl<void (*)(GLenum, GLenum, GLenum, GLuint)>("glFramebufferRenderbuffer");
  if (!genFramebuffers || !genRenderbuffers || !bindFramebuffer || !bindRenderbuffer || !storage || !attach) return 0;
  GLuint fbo = 0;
  genFramebuffers(1, &fbo);
  bindFramebuffer(kFramebuffer, fbo);
  genRenderbuffers(1, colour);
  bindRenderbuffer(kRenderbuffer, *colour);
  storage(kRenderbuffer, GL_RGBA8, width, height);
  attach(kFramebuffer, kColourAttachment, kRenderbuffer, *colour);
  if (depth) {
    genRenderbuffers(1, depth);
    bindRenderbuffer(kRenderbuffer, *depth);
    storage(kRenderbuffer, kDepthStencil, width, height);
    attach(kFramebuffer, kDepthStencilAttachment, kRenderbuffer, *depth);
  }
  return fbo;
}

// Runs one list into a target with the context's state kept, and reads the target into a layer.
void RunList(BoardContext& ctx, GLuint fbo, bool clear, GLuint list, std::vector<uint8_t>* layer) {
  auto bindFramebuffer = Gl<BindFn>("glBindFramebuffer");
  // Saves the caller's framebuffer, attributes and both matrices, and puts them back in the
  // reverse order at the end. The matrices need their own push because glPushAttrib saves the
  // matrix mode but not the matrices.
  GLint bound = 0;
  Gl<void (*)(GLenum, GLint*)>("glGetIntegerv")(kFramebufferBinding, &bound);
  bindFramebuffer(kFramebuffer, fbo);
  Gl<void (*)(GLbitfield)>("glPushAttrib")(GL_ALL_ATTRIB_BITS);
  auto matrixMode = Gl<void (*)(GLenum)>("glMatrixMode");
  auto push = Gl<void (*)()>("glPushMatrix");
  auto pop = Gl<void (*)()>("glPopMatrix");
  auto identity = Gl<void (*)()>("glLoadIdentity");
  matrixMode(GL_PROJECTION);
  push();
  // With both matrices at identity the list draws in clip coordinates, unless it sets its own, so
  // the result does not depend on what the application had loaded.
  identity();
  matrixMode(GL_MODELVIEW);
  push();
  identity();
  Gl<void (*)(GLint, GLint, GLsizei, GLsizei)>("glViewport")(0, 0, ctx.width, ctx.height);
  if (clear) {
    Gl<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glClearColor")(0, 0, 0, 0);
    Gl<void (*)(GLbitfield)>("glClear")(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  // List 0 means no list: with clear set, the call just empties the target and reads it back.
  if (list) Gl<void (*)(GLuint)>("glCallList")(list);
  layer->resize(size_t(ctx.width) * size_t(ctx.height) * 4);
  Gl<void (*)(GLenum, GLint)>("glPixelStorei")(GL_PACK_ALIGNMENT, 1);
  Gl<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>("glReadPixels")(
      0, 0, ctx.width, ctx.height, GL_RGBA, GL_UNSIGNED_BYTE, layer->data());
  matrixMode(GL_PROJECTION);
  pop();
  matrixMode(GL_MODELVIEW);
  pop();
  Gl<void (*)()>("glPopAttrib")();
  bindFramebuffer(kFramebuffer, GLuint(bound));
}

// Draws the lists of the animation's current field: a field for buffer 1 or 2 replaces that buffer's
// picture, any other key draws into the key layer. A buffer drawn while the mix mode is 0 goes on air
// at once; under a mix mode it is where the mix goes, and it is on air once the key is white all over
// or the mode returns to 0.
bool DrawField(Animation& anim) {
  if (anim.position >= anim.fields.size()) return false;
  const std::vector<uint8_t>& field = anim.fields[anim.position];
  BoardContext* ctx = anim.context ? anim.context : t_current;
  // A field of several lists at once is the fill of the board's buffers (a context made current): it
  // sets their pictures but puts none on air.
  const bool fill = field.size() > 8;
  // Rejects empty fields and contexts that have been deleted since the animation was played; Known
  // compares the address before ctx is read.
  if (field.size() < 8 || !ctx || !Known(ctx) || ctx->width <= 0 || ctx->height <= 0) return false;
  // BoardScope takes its context from t_current, so the animation's own is put there for the
  // drawing and the thread's is put back afterwards.
  BoardContext* const previous = std::exchange(t_current, ctx);
  bool drawn = false;
  {
    BoardScope scope("field");
    auto isList = Gl<GLboolean (*)(GLuint)>("glIsList");
    State& s = S();
    // The layers and the air picture must have one size, because EmitFieldFrame reads them at the
    // same offsets. When a context of another size draws, they start again black and a pending mix
    // is dropped.
    if (scope.Ok() && isList && (s.layerWidth != ctx->width || s.layerHeight != ctx->height)) {
      s.layerWidth = ctx->width;
      s.layerHeight = ctx->height;
      for (auto& layer : s.layers) layer.assign(size_t(ctx->width) * size_t(ctx->height) * 4, 0);
      s.air.assign(size_t(ctx->width) * size_t(ctx->height) * 4, 0);
      s.mixTarget = 0;
      s.keyFull = false;
    }
    for (size_t at = 0; scope.Ok() && isList && at + 8 <= field.size(); at += 8) {
      uint32_t key = 0, list = 0;
      std::memcpy(&key, field.data() + at, 4);
      std::memcpy(&list, field.data() + at + 4, 4);
      // List names that do not exist in this context are skipped, so the other entries of the
      // field are still drawn.
      if (!isList(list)) continue;
      const bool buffer = key == 1 || key == 2;
      if (buffer && !ctx->bufferFbo)
        ctx->bufferFbo = MakeTarget(ctx->width, ctx->height, &ctx->bufferColour, &ctx->bufferDepth);
      if (!buffer && !ctx->keyFbo) {
        ctx->keyFbo = MakeTarget(ctx->width, ctx->height, &ctx->keyColour, nullptr);
        // A new renderbuffer has undefined content, and the key layer is not cleared between
        // fields, so it is cleared once here.
        if (ctx->keyFbo) RunList(*ctx, ctx->keyFbo, true, 0, &s.layers[2]);
      }
      const GLuint fbo = buffer ? ctx->bufferFbo : ctx->keyFbo;
      if (!fbo) continue;
      // Keys 1 and 2 go to layers 0 and 1 and are cleared first; other keys add to layer 2 without
      // a clear.
      RunList(*ctx, fbo, buffer, list, &s.layers[buffer ? key - 1 : 2]);
      if (buffer && !fill) {
        // The buffer becomes the target of a mix. In mode 0 the mix ends on the spot, which is a
        // cut.
        s.mixTarget = int(key);
        if (s.mixMode == 0) EndMix();
      } else if (!buffer) {
        const std::vector<uint8_t>& layer = s.layers[2];
        s.keyFull = true;
        // Looks at the red byte of each pixel and stops at the first one below 255, so the full
        // scan is needed just when the key really is full.
        for (size_t i = 0; s.keyFull && i < layer.size(); i += 4) s.keyFull = layer[i] == 255;
      }
      drawn = true;
    }
    // Under a key that is white all over the mix has reached its buffer.
    if (s.mixMode != 0 && s.keyFull) EndMix();
  }
  t_current = previous;
  return drawn;
}

// The board's output of one field: the picture on air, mixed by the key layer towards the buffer a
// mix goes to while a mix mode is set.
void EmitFieldFrame() {
  State& s = S();
  // Until a field has been drawn there are no layers, so no frame is put out or counted.
  if (s.layerWidth <= 0 || s.air.empty()) return;
  Frame frame;
  frame.width = s.layerWidth;
  frame.height = s.layerHeight;
  frame.field = s.fields;
  const std::vector<uint8_t>& from = s.air;
  // With no mix pending both sides are the air picture, so the key has no visible effect.
  const std::vector<uint8_t>& to = s.mixTarget != 0 ? s.layers[s.mixTarget - 1] : s.air;
  const std::vector<uint8_t>& key = s.layers[2];
  frame.rgba.resize(from.size());
  for (size_t i = 0; i < from.size(); i += 4) {
    const int k = s.mixMode != 0 ? key[i] : 0;
    // The key's red value is the weight and 127 rounds to nearest. Going from 200 to 100 at k =
    // 128 gives (25400 + 12800 + 127) / 255 = 150; k = 0 gives the old picture exactly and k = 255
    // the new one.
    for (size_t c = 0; c < 3; ++c) frame.rgba[i + c] = uint8_t((from[i + c] * (255 - k) + to[i + c] * k + 127) / 255);
    frame.rgba[i + 3] = 255;
  }
  ++s.fieldFrameCount;
  const std::string folder = FrameFolder();
  if (!folder.empty()) {
    char name[32];
    std::snprintf(name, sizeof name, "field-%06zu.png", s.fieldFrameCount);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    WritePng(std::filesystem::path(folder) / name, frame);
  }
  // Drops the oldest frame once 64 are held, so the list stays in order of output and does not
  // grow further.
  if (s.recentFieldFrames.size() == kRecentFieldFrames) s.recentFieldFrames.erase(s.recentFieldFrames.begin());
  s.recentFieldFrames.push_back(frame);
  s.lastFieldFrame = std::move(frame);
}

}  // namespace

}  // namespace quon_emulator
