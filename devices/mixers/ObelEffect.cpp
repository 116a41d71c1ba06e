/*
 * Draws transitions as key frames in display lists, which the board plays field by field.
 * CreateObelEffect picks the shape; PrepareMix takes the channel and its board, clears the key
 * layer and sets the mixer's transition; RunPrepared compiles one list per frame through the
 * shape's DrawFrame and plays them. PrepareMix has to succeed first, because the later steps use
 * the channel and board it stores. Compile and Run make the board's context current if it was not,
 * and release it again afterwards.
 */
#include "devices/mixers/ObelEffect.h"

#include <GL/gl.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

#include "animation/BoardAnimation.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "platform/Logger.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"
#include "playout/FrameBuffer.h"
#include "render_device/GL.h"

namespace kesto {
namespace {

// Half the drawing area: x runs from -1.5 to 1.5 and y from -1 to 1, as SetProjection sets it up
// and all shapes assume.
constexpr float kHalfWidth = 1.5f;
constexpr float kHalfHeight = 1.0f;
// One cell for each bit of OpenGL's 32 by 32 polygon stipple, which makes 128 bytes of mask.
constexpr int kCells = 1024;
// Atomic, so the poster can be exchanged on one thread while another reports an error.
std::atomic<CObelEffect::ErrorPoster> g_errorPoster{nullptr};

void ReportError(const std::string& text, const std::string& caption) {
  if (CObelEffect::ErrorPoster post = g_errorPoster.load()) {
    post(text, caption);
    return;
  }
  MessageHub* hub = GetMessageHub();
  if (!hub || hub->IsHubThread()) {
    AskUser(text, caption, MB_OK);
    return;
  }
  // Never a box on the take thread: without a poster the error goes to the log.
  GetLogger().Write("Obel", "Main", caption + ": " + text, LOG_LEVEL_ERROR, "Main");
}

// Steps the board field by field until the animation has ended, at most four times its fields and
// eight more; `keepGoing` is asked between steps.
template <class KeepGoing>
int WaitForAnimation(CVlmAnimation& animation, CGL* device, void* context, KeepGoing keepGoing) {
  // The limit ends the wait even if the end event never comes: 10 fields allow 48 steps.
  const int limit = 4 * animation.FieldCount() + 8;
  int waited = 0;
  while (waited < limit && !animation.Wait(0)) {
    if (!device || !context) {
      animation.Wait(16);
    } else {
      device->WaitForField(1, context);
    }
    ++waited;
    if (!keepGoing()) break;
  }
  return waited;
}

}  // namespace

const CObelEffectParams& CObelEffectParams::Defaults() {
  static const CObelEffectParams defaults;
  return defaults;
}

void CObelEffect::SetErrorPoster(ErrorPoster poster) { g_errorPoster.store(poster); }

std::unique_ptr<CObelEffect> CObelEffect::CreateObelEffect(const CObelEffectParams* params) {
  // Directions are filled in on a copy, so the caller's parameters stay as they are. Direction 0
  // becomes the shape's default; the box gets 9, which matches none of its corner cases and so
  // opens from the centre.
  CObelEffectParams copy = params ? *params : CObelEffectParams::Defaults();
  switch (copy.kind) {
    case CObelEffectParams::kDissolve:
      copy.direction = 0;
      return std::make_unique<CObelDissolve>(copy);
    case CObelEffectParams::kSlide:
      if (copy.direction == 0) copy.direction = 1;
      return std::make_unique<CObelSlideWipe>(copy);
    case CObelEffectParams::kSplit:
      if (copy.direction == 0) copy.direction = 1;
      return std::make_unique<CObelSplitWipe>(copy);
    case CObelEffectParams::kBox:
      if (copy.direction == 0) copy.direction = 9;
      return std::make_unique<CObelBoxWipe>(copy);
    case CObelEffectParams::kBlind:
      if (copy.direction == 0) copy.direction = 1;
      return std::make_unique<CObelBlindWipe>(copy);
    case CObelEffectParams::kPixel:
      copy.direction = 0;
      return std::make_unique<CObelPixelWipe>(copy);
    default:
      return nullptr;
  }
}

void CObelEffect::DrawDissolveFrame(float progress, CGL* device) {
  CObelEffectParams params;
  params.kind = CObelEffectParams::kDissolve;
  CObelDissolve dissolve(params);
  dissolve.DrawFrame(progress, device);
}

CObelEffect::CObelEffect(const CObelEffectParams& params) : m_params(params) {}

CObelEffect::~CObelEffect() { FreeAnimation(); }

CGL* CObelEffect::DeviceOr(CGL* device) { return device ? device : GL(kQuonDevice); }

bool CObelEffect::FreeAnimation() {
  if (!m_animation) return false;
  m_animation.reset();
  return true;
}

void CObelEffect::SetProjection(CGL* device) {
  CGL* gl = DeviceOr(device);
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadIdentity();
  gl->Ortho(-kHalfWidth, kHalfWidth, -kHalfHeight, kHalfHeight, -1, 1);
}

void CObelEffect::BeginFrame(CGL* device) {
  CGL* gl = DeviceOr(device);
  SetProjection(gl);
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
}

void CObelEffect::ResetState(CGL* device) {
  CGL* gl = DeviceOr(device);
  for (GLenum cap : {GLenum(GL_TEXTURE_2D), GLenum(GL_BLEND), GLenum(GL_LIGHTING), GLenum(GL_TEXTURE_GEN_S),
                     GLenum(GL_TEXTURE_GEN_T)})
    gl->Disable(cap, nullptr);
}

void CObelEffect::Rect(CGL* gl, float left, float bottom, float right, float top) {
  gl->Begin(GL_QUADS);
  gl->Vertex2f(left, bottom);
  gl->Vertex2f(right, bottom);
  gl->Vertex2f(right, top);
  gl->Vertex2f(left, top);
  gl->End();
}

void CObelEffect::Fill(CGL* gl, float r, float g, float b, float a) {
  gl->Color4f(r, g, b, a);
  Rect(gl, -kHalfWidth, -kHalfHeight, kHalfWidth, kHalfHeight);
}

// A reversed shape is cut out of a full white area with colour 0 at 1 - progress: at 0.25 the hole
// has size 0.75, and at 1 it is gone. Blending must be off for the zero colour to overwrite the
// white, so ResetState comes first.
float CObelEffect::PrepareReverse(float progress, CGL* gl) const {
  if (!m_params.reverse) {
    gl->Color4f(1, 1, 1, 1);
    return progress;
  }
  Fill(gl, 1, 1, 1, 1);
  gl->Color4f(0, 0, 0, 0);
  return 1.0f - progress;
}

bool CObelEffect::Execute(CFrameBuffer* channel) {
  if (!PrepareMix(channel)) return false;
  return RunPrepared();
}

bool CObelEffect::PrepareMix(CFrameBuffer* channel) {
  if (!channel) return false;
  m_channel = channel;
  CQuonGLContext* board = channel->GetBoardContext();
  if (!board || m_params.kind <= 1) {
    // Cleared so that RunPrepared refuses to run after this failure.
    m_channel = nullptr;
    return false;
  }
  m_board = board;
  // Mode 0 gives bit value 1, mode 1 gives 2, and every other mode gives 4.
  const int modeBits = m_params.mode == 0 ? 1 : m_params.mode == 1 ? 2 : 4;
  // The key layer is cleared first: a two-field animation of one dissolve frame at progress 0.
  {
    CObelEffectParams clear;
    clear.kind = CObelEffectParams::kDissolve;
    clear.key = m_params.key;
    clear.duration = 2;
    CObelDissolve clearing(clear);
    // The clearing effect has a board but no channel; Compile and Run accept that, and no abort is
    // looked for while it runs.
    clearing.SetBoardContext(board);
    clearing.m_zeroProgress = true;
    if (clearing.Compile(nullptr)) clearing.Run(nullptr);
  }
  if (IBoardMixer* mixer = board->Mixer()) mixer->SetTransition(0, m_params.key, modeBits);
  return true;
}

// Uses up the prepared channel, so a second call without a new PrepareMix returns false.
bool CObelEffect::RunPrepared() {
  if (!m_channel) return false;
  Compile(nullptr);
  Run(nullptr);
  m_channel = nullptr;
  return true;
}

bool CObelEffect::Compile(CGL* device) {
  CQuonGLContext* board = m_board ? m_board : (m_channel ? m_channel->GetBoardContext() : nullptr);
  if (!board) return false;
  const bool wasCurrent = board->IsCurrent();
  if (!wasCurrent && !board->MakeCurrent(true)) return false;
  FreeAnimation();
  auto restore = [&] {
    if (!wasCurrent) board->MakeCurrent(false);
  };
  // These cases get no animation, and since an earlier one was freed above, a following Run
  // returns false.
  if (m_params.kind <= 1 || m_params.mode == 1) {
    restore();
    return false;
  }
  CGL* gl = DeviceOr(device);
  // An odd duration is raised and stays raised in m_params: 5 becomes 6, giving frames at 1/6, 2/6
  // up to 6/6. With the two closing fields added below, 8 are allocated. Progress never starts at
  // 0, but it ends exactly at 1.
  if (m_params.duration % 2 == 1) ++m_params.duration;
  const int duration = m_params.duration;
  m_animation = std::make_unique<CVlmAnimation>(1, board->GetBoardCount());
  bool error = !m_animation->AllocateFields(duration + 2, nullptr, gl);
  // The lock is held until UnlockContext below, so failures in between set error or break out of
  // the loop instead of returning.
  board->LockContext();
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
  for (int i = 1; !error && i <= duration; ++i) {
    const uint32_t list = m_animation->ListIdFor(1);
    if (list == 0) {
      error = true;
      break;
    }
    gl->NewList(list, GL_COMPILE);
    DrawFrame(m_zeroProgress ? 0.0f : float(i) / float(duration), gl);
    gl->EndList();
    const VlmPair pair{uint32_t(m_params.key), list};
    error = !m_animation->AddField(1, &pair, gl, false);
  }
  if (!error) error = !m_animation->AppendLastField(gl, nullptr, false);
  if (!error) error = !m_animation->AppendLastField(gl, nullptr, false);
  // The first failure skips the remaining steps. Freeing the animation keeps Run from playing a
  // partly built one.
  if (error) {
    ReportError(kCompileErrorText, kCompileErrorCaption);
    FreeAnimation();
  }
  if (m_animation) m_animation->ClearChain(-1);
  board->UnlockContext();
  restore();
  return true;
}

bool CObelEffect::Run(CGL* device) {
  if (!m_animation) return false;
  CGL* gl = DeviceOr(device);
  CQuonGLContext* board = m_board ? m_board : (m_channel ? m_channel->GetBoardContext() : nullptr);
  // The board plays on its own context: current for the run, as it was afterwards.
  const bool wasCurrent = !board || board->IsCurrent();
  // Without a board wasCurrent is true, so board is not used as a pointer here or at the end.
  if (!wasCurrent && !board->MakeCurrent(true)) {
    FreeAnimation();
    return false;
  }
  gl->MatrixMode(GL_PROJECTION);
  gl->PushMatrix();
  SetProjection(gl);
  // Chain -1 means no chain, and the wait below then runs without dispatching messages or looking
  // for an abort. Other numbers are passed on in pointer form, by way of uint32_t so that no sign
  // is extended.
  if (m_params.chain == -1) m_animation->ClearChain(-1);
  else m_animation->SetChain(reinterpret_cast<void*>(uintptr_t(uint32_t(m_params.chain))));
  const bool started = m_animation->Play(gl);
  void* context = board ? board->GetContextHandle() : nullptr;
  m_waitedFields = 0;
  if (started) {
    const bool polling = m_params.chain != -1;
    m_waitedFields = WaitForAnimation(*m_animation, gl, context, [&] {
      if (!polling) return true;
      // On the hub's own thread its messages would stand still during the wait, so they are
      // dispatched between fields. An aborted channel ends the wait early.
      if (MessageHub* hub = GetMessageHub(); hub && hub->IsHubThread()) hub->DispatchWaiting();
      return !(m_channel && m_channel->IsAborted());
    });
  }
  // An animation serves one run; the next one needs Compile again.
  FreeAnimation();
  gl->MatrixMode(GL_PROJECTION);
  gl->PopMatrix();
  gl->MatrixMode(GL_MODELVIEW);
  if (!wasCurrent) board->MakeCurrent(false);
  return started;
}

// ---- the shapes ----

void CObelDissolve::DrawFrame(float p, CGL* device) {
  CGL* gl = DeviceOr(device);
  BeginFrame(gl);
  ResetState(gl);
  // The progress goes into alpha as well as the colours, so halfway all four are 0.5.
  Fill(gl, p, p, p, p);
}

void CObelSlideWipe::DrawFrame(float p, CGL* device) {
  CGL* gl = DeviceOr(device);
  BeginFrame(gl);
  ResetState(gl);
  gl->Color4f(1, 1, 1, 1);
  // The area is 3 wide and 2 high, so the moving edge travels 3p or 2p. Direction 1 grows from the
  // left, 2 from the right, 3 from the top and 4 from the bottom; at p 0.5 the edge stands at 0 in
  // each case.
  switch (m_params.direction) {
    case 1: Rect(gl, -kHalfWidth, -kHalfHeight, 3 * p - kHalfWidth, kHalfHeight); break;
    case 2: Rect(gl, kHalfWidth - 3 * p, -kHalfHeight, kHalfWidth, kHalfHeight); break;
    case 3: Rect(gl, -kHalfWidth, 1 - 2 * p, kHalfWidth, kHalfHeight); break;
    case 4: Rect(gl, -kHalfWidth, -kHalfHeight, kHalfWidth, 2 * p - 1); break;
    default: break;
  }
}

void CObelSplitWipe::DrawFrame(float progress, CGL* device) {
  CGL* gl = DeviceOr(device);
  BeginFrame(gl);
  ResetState(gl);
  const float p = PrepareReverse(progress, gl);
  // The paired directions draw the same: 1 and 2 open sideways from the centre, 3 and 4 open up
  // and down.
  switch (m_params.direction) {
    case 1:
    case 2: Rect(gl, -kHalfWidth * p, -kHalfHeight, kHalfWidth * p, kHalfHeight); break;
    case 3:
    case 4: Rect(gl, -kHalfWidth, -p, kHalfWidth, p); break;
    default: break;
  }
}

void CObelBoxWipe::DrawFrame(float progress, CGL* device) {
  CGL* gl = DeviceOr(device);
  BeginFrame(gl);
  ResetState(gl);
  const float p = PrepareReverse(progress, gl);
  float dx = 0, dy = 0;
  // The box measures 3p by 2p, and the shift holds one corner in place. Direction 5 at p 0.5 has
  // its centre at 0.75, 0.5, so it reaches the top right corner at 1.5, 1. Direction 6 holds the
  // top left, 7 the bottom left and 8 the bottom right.
  switch (m_params.direction) {
    case 5: dx = 1.5f - 1.5f * p, dy = 1 - p; break;
    case 6: dx = 1.5f * p - 1.5f, dy = 1 - p; break;
    case 7: dx = 1.5f * p - 1.5f, dy = p - 1; break;
    case 8: dx = 1.5f - 1.5f * p, dy = p - 1; break;
    default: break;
  }
  Rect(gl, dx - kHalfWidth * p, dy - p, dx + kHalfWidth * p, dy + p);
}

void CObelBlindWipe::DrawFrame(float progress, CGL* device) {
  CGL* gl = DeviceOr(device);
  BeginFrame(gl);
  ResetState(gl);
  const float p = PrepareReverse(progress, gl);
  switch (m_params.direction) {
    case 1:
    case 2:
      // Nine bands with centres at -8/9, -6/9 up to 8/9, each reaching p/9 to both sides. At p 1
      // they just meet: the first covers -1 to -7/9.
      for (int k = 1; k <= 17; k += 2) {
        const float y = float(k) / 9.0f - 1.0f;
        Rect(gl, -kHalfWidth, y - p / 9.0f, kHalfWidth, y + p / 9.0f);
      }
      break;
    case 3:
    case 4:
      // Twelve upright bands: the first has its centre at -1.375 and at p 1 covers -1.5 to -1.25,
      // where the next begins.
      for (int k = 1; k <= 23; k += 2) {
        const float x = float(k) / 8.0f - 1.5f;
        Rect(gl, x - p / 8.0f, -kHalfHeight, x + p / 8.0f, kHalfHeight);
      }
      break;
    default: break;
  }
}

CObelPixelWipe::CObelPixelWipe(const CObelEffectParams& params) : CObelEffect(params) {
  m_cells.reserve(kCells);
  for (int32_t i = 0; i < kCells; ++i) m_cells.push_back(i);
}

void CObelPixelWipe::DrawFrame(float p, CGL* device) {
  CGL* gl = DeviceOr(device);
  BeginFrame(gl);
  ResetState(gl);
  std::srand(unsigned(std::time(nullptr)));
  // The hidden cells and the mask carry over from frame to frame, so frames must be drawn with
  // rising p. From a fresh start, p 0.25 leaves 768 cells hidden and sets 256 bits; a lower p
  // later hides nothing again.
  const int hidden = int((1.0f - p) * float(kCells));
  while (int(m_cells.size()) > hidden && !m_cells.empty()) {
    // The run-time generator of fifteen bits, scaled over the cells still hidden.
    const int r = std::rand() & 0x7FFF;
    // 0 maps to the first hidden cell and 32767 to the last, so the index stays within the list.
    const size_t e = size_t((int64_t(r) * int64_t(m_cells.size() - 1)) / 32767);
    const int32_t cell = m_cells[e];
    m_mask[cell / 8] |= uint8_t(1u << (cell % 8));
    m_cells.erase(m_cells.begin() + std::ptrdiff_t(e));
  }
  gl->Enable(GL_POLYGON_STIPPLE, nullptr);
  gl->PolygonStipple(m_mask);
  Fill(gl, 1, 1, 1, 1);
  // Switched off again, or the mask would also cut whatever is drawn next, as ResetState does not
  // touch it.
  gl->Disable(GL_POLYGON_STIPPLE, nullptr);
}

}  // namespace kesto
