// The take on the Quon board (the channel of the base class): the scene goes into the canvas scene's
// board field animation, one field on the board buffer the channel draws into, and the board video
// effect of the channel mixes it in; the mixer then swaps its sources for the next take.
#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "gl_resources/contexts/BoardServices.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "platform/MessageHub.h"
#include "platform/Wgl.h"
#include "playout/FrameBuffer.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/SceneGraph.h"
#include "scene/SqueezeBack.h"

namespace kesto {
namespace {

std::atomic<IBoardTakeMaker*> g_takeMaker{nullptr};

// A board animation is polled this many fields at a time between looks at messages and the abort.
constexpr int32_t kPollChunk = 16;
// The board's timecode word as the mixer and the squeezer take it.
constexpr uint32_t kTimecodeMask = 0x3F7F7F3F;
constexpr int32_t kCutMixSteps = 4;

constexpr int32_t kLockClocks[] = {1, 0};
constexpr int32_t kUnlockClocks[] = {2, 0};

void PumpMessages() {
  if (MessageHub* hub = GetMessageHub(); hub && hub->IsHubThread()) hub->DispatchWaiting();
}

}  // namespace

namespace ChannelServices {
void SetBoardTakeMaker(IBoardTakeMaker* maker) { g_takeMaker.store(maker); }
IBoardTakeMaker* BoardTakeMaker() { return g_takeMaker.load(); }
}  // namespace ChannelServices

void CFrameBuffer::SetBoardEffect(const BoardEffectParams& params) {
  std::lock_guard lock(m_boardEffectLock);
  m_boardEffect = params;
}

BoardEffectParams CFrameBuffer::GetBoardEffect() const {
  std::lock_guard lock(m_boardEffectLock);
  return m_boardEffect;
}

bool CFrameBuffer::TakeWithEffect(bool prepareOnly, int32_t effect, int32_t frame) {
  if (!HasBoardContext()) return false;
  SetAbort(false);
  if (m_cutTake.load()) return TakeCutOnBoard();
  (void)effect;  // the effect parameters are the channel's board effect
  return TakeOnBoard(prepareOnly, frame);
}

bool CFrameBuffer::RenderBoardPicture(CSceneElements* scene, std::vector<uint8_t>* pixels) {
  if (GetOutputWidth() <= 0 || GetOutputHeight() <= 0) TakeBoardRaster();
  const int32_t width = GetOutputWidth();
  const int32_t height = GetOutputHeight();
  if (width <= 0 || height <= 0) return false;
  pixels->assign(size_t(width) * size_t(height) * 4, 0);
  if (scene) {
    CSceneManager* side = m_canvasManager.get();
    const std::vector<CSceneElements*> scenes{scene};
    uint8_t finished = 1;
    return side && RenderFrame(*side, width, height, pixels->data(), kPixelFormatRGBA, 0, &finished, &scenes);
  }
  bool wasCurrent = false;
  if (!MakeNonDisplayCurrent(&wasCurrent)) return false;
  RenderBufferRequest request;
  request.width = width;
  request.height = height;
  request.pixels = pixels->data();
  request.pixelFormat = kPixelFormatRGBA;
  const bool drawn = RenderToBuffer(request);
  ReleaseNonDisplayCurrent(wasCurrent);
  return drawn;
}

uint32_t CFrameBuffer::CompileBoardPicture(const uint8_t* pixels, int32_t pixelFormat) {
  CGL* gl = GL(kQuonDevice);
  const GLuint list = gl->GenLists(1);
  if (list == 0) return 0;
  const int32_t width = GetOutputWidth();
  const int32_t height = GetOutputHeight();
  gl->NewList(list, GL_COMPILE);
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
  gl->PixelZoom(1.0f, 1.0f);
  gl->RasterPos2f(-1.0f, -1.0f);
  gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl->DrawPixels(width, height, GLenum(pixelFormat), GL_UNSIGNED_BYTE, pixels);
  gl->PopMatrix();
  gl->MatrixMode(GL_PROJECTION);
  gl->PopMatrix();
  gl->MatrixMode(GL_MODELVIEW);
  gl->EndList();
  return list;
}

IBoardTakeAnimation* CFrameBuffer::PrepareTakeAnimation(CSceneGraph* graph) {
  IBoardTakeMaker* maker = ChannelServices::BoardTakeMaker();
  auto* animation = dynamic_cast<IBoardTakeAnimation*>(m_boardAnimation.get());
  if (animation) {
    animation->Reset();
  } else {
    if (!maker) return nullptr;
    std::unique_ptr<IBoardTakeAnimation> made = maker->MakeAnimation(m_boardContext.get());
    animation = made.get();
    m_boardAnimation = std::move(made);
  }
  if (!animation || !animation->CreateOnBoard(graph->IsAltBlendMode(false) ? 99 : 1)) return nullptr;
  return animation;
}

bool CFrameBuffer::PollBoardAnimation(IBoardTakeAnimation& animation) {
  while (!animation.Poll(kPollChunk)) {
    PumpMessages();
    if (IsAborted()) return false;
  }
  return true;
}

bool CFrameBuffer::TakeOnBoard(bool prepareOnly, int32_t frame) {
  CQuonGLContext* board = m_boardContext.get();
  CSceneGraph* graph = CanvasGraph();
  IBoardTakeMaker* maker = ChannelServices::BoardTakeMaker();
  if (!board || !graph || !maker) return false;
  ISqueezeBackMgr* held = HoldSqueezeForTake();
  // A take that fails before the board has its picture gives the live squeeze back as it was.
  const auto giveBack = [held] {
    if (held) held->SetActive(true);
    return false;
  };
  std::vector<uint8_t> picture;
  if (!RenderBoardPicture(nullptr, &picture)) return giveBack();

  // The host's context goes; the board's is made current for the take.
  wglMakeCurrent(nullptr, nullptr);
  render::ForgetThreadContext();
  const bool wasCurrent = board->IsCurrent();
  if (!wasCurrent && !board->MakeCurrent(true)) return giveBack();
  const auto release = [&] {
    if (!wasCurrent) board->MakeCurrent(false);
  };
  IBoardTakeAnimation* animation = PrepareTakeAnimation(graph);
  if (!animation) {
    release();
    if (!IsCueing()) ClockCommand(kUnlockClocks);
    return giveBack();
  }

  // With effect parameters the effect clears its key and sets the mix before the new picture reaches
  // the board, so that the board mixes it in rather than cutting to it.
  const BoardEffectParams params = GetBoardEffect();
  const bool withEffect = params.kind > 1;
  std::unique_ptr<IBoardVideoEffect> video;
  if (!prepareOnly && withEffect && !IsCueing()) {
    video = maker->CreateEffect(params);
    if (video) video->PrepareMix(this);
  }

  CGL* gl = GL(kQuonDevice);
  const uint32_t list = CompileBoardPicture(picture.data(), kPixelFormatRGBA);
  SendHeldSqueeze(held);
  if (list == 0 || !animation->AddListField(m_contextBufferIndex, list)) {
    if (list != 0) gl->DeleteLists(list, 1);
    animation->Reset();
  } else if (!prepareOnly) {
    animation->ClearChain(frame);
    animation->Arm();
    SetLoopMode(false, false);
    gl->Disable(GL_TEXTURE_2D, nullptr);
    if (animation->Start(gl)) {
      if (withEffect) {
        const bool ended = frame == -1 ? animation->Poll(-1) : PollBoardAnimation(*animation);
        if (!ended && IsAborted()) animation->Reset();
        if (video && !IsAborted()) video->Run(this);
        if (video && !IsAborted()) {
          ClockCommand(kLockClocks);
          SwapOutputBuffers(-1);
          ClockCommand(kUnlockClocks);
        }
      } else {
        StartHeldSqueeze(held, -1);
        if (IsCueing()) ClockCommand(kUnlockClocks);
      }
    }
  }
  release();
  return true;
}

bool CFrameBuffer::SwapOutputBuffers(int32_t mix) {
  CQuonGLContext* board = m_boardContext.get();
  IBoardMixer* mixer = board ? board->Mixer() : nullptr;
  if (!mixer) return false;
  ISqueezeBackMgr* squeeze = GetSqueezeBackMgr();
  const bool squeezing = squeeze && squeeze->HasLibrary() && squeeze->IsActive();
  const bool mixing = mix != -1 || board->GetBoardCount() >= 2 || squeezing;
  int32_t steps = 0;
  if (mixing) {
    // The mix starts on the board's next frames; an active squeeze starts with it at that timecode.
    steps = mix != -1 ? std::max(0, mix) : kCutMixSteps;
    unsigned long timecode = 0;
    if (CGL* gl = GL(kQuonDevice); gl && gl->GetTimeCode(board->GetContextHandle(), &timecode))
      gl->BiasTimeCode(&timecode, long(steps));
    if (squeezing) StartHeldSqueeze(squeeze, int32_t(uint32_t(timecode) & kTimecodeMask));
  }
  mixer->SwapSources(mixing);
  if (mix != -1) {
    // A mix of `mix` steps runs on the board for that many frames; the next take waits for it.
    const float rate = GetFrameRate();
    if (rate > 0) Sleep(DWORD(float(steps) * 1000.0f / rate));
  }
  // The board double-buffers its fields: the take after this one draws into the other buffer.
  m_contextBufferIndex = m_contextBufferIndex == 1 ? 2 : 1;
  return true;
}

bool CFrameBuffer::DownloadAnimation(CSceneElements* record, const uint8_t* pixels) {
  CQuonGLContext* board = m_boardContext.get();
  CSceneGraph* graph = CanvasGraph();
  if (!board || !graph || !ChannelServices::BoardTakeMaker()) return false;
  // The record's board animation is its picture: the one given, else the record's scene drawn now
  // (the current scene without record).
  std::vector<uint8_t> picture;
  // Given pixels come in the channel's read-back layout.
  const int32_t format = pixels && GetReadbackPixelFormat() != kPixelFormatRGBA ? kPixelFormatBGRA : kPixelFormatRGBA;
  if (pixels) {
    if (GetOutputWidth() <= 0 || GetOutputHeight() <= 0) return false;
    picture.assign(pixels, pixels + size_t(GetOutputWidth()) * size_t(GetOutputHeight()) * 4);
  } else if (!RenderBoardPicture(record, &picture)) {
    return false;
  }
  wglMakeCurrent(nullptr, nullptr);
  render::ForgetThreadContext();
  const bool wasCurrent = board->IsCurrent();
  if (!wasCurrent && !board->MakeCurrent(true)) return false;
  bool done = false;
  if (IBoardTakeAnimation* animation = PrepareTakeAnimation(graph)) {
    CGL* gl = GL(kQuonDevice);
    const uint32_t list = CompileBoardPicture(picture.data(), format);
    if (list != 0 && animation->AddListField(m_contextBufferIndex, list)) {
      animation->ClearChain(-1);
      animation->Arm();
      // A still plays without hold: it stays on its buffer once shown.
      done = animation->Start(gl);
    } else if (list != 0) {
      gl->DeleteLists(list, 1);
    }
  }
  if (!wasCurrent) board->MakeCurrent(false);
  return done;
}

}  // namespace kesto
