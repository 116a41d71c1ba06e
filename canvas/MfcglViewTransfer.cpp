// The canvas side of putting the edited scene on air: the transfer (1543, 41016), LIVE rendering
// ("edit scene on output", 1544) and their update rules, the "Frame Buffer Toolbar" images, restarting a
// built board animation, the capture frame-buffer object and the channel a new canvas shows first.
#include <GL/gl.h>

#include "canvas/CanvasLayout.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "outside/velmar2dcg/CALFontCache.h"
#include "platform/Wgl.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMemory.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr const char* kLogCategory = "Main";
constexpr int32_t kLogLevel = 3;

}  // namespace

bool CMfcglView::IsBackEndChannel(const CFrameBuffer* channel) {
  if (!channel) return false;
  return channel->IsBoardBackEnd() || channel->GetBoardKind() == kBoardKindMemory;
}

// ---- LIVE rendering and transfer ----

void CMfcglView::ToggleLiveRendering() {
  m_bEditOnOutput = !m_bEditOnOutput;
  IOutputHost& host = OutputHost();
  if (host.IsLogging())
    host.WriteLog(kLogCategory, kLogLevel,
                  m_bEditOnOutput ? "Enabling LIVE rendering mode" : "Disabling LIVE rendering mode");
  CFrameBuffer* channel = GetFrameBufferMgr() ? GetCurrentFrameBuffer() : nullptr;
  const bool backEnd = IsBackEndChannel(channel);
  // A back-end channel on air keeps playing untouched; the flag stays inverted, nothing is recorded.
  if (backEnd && channel->IsPlaying()) return;
  if (m_bEditOnOutput) {
    if (backEnd) {
      channel->DownloadAnimation(nullptr, nullptr);
    } else {
      TransferSceneToOutput();
    }
    CCALFontCache::M_bExpressCache = false;
  }
  RecordMacroCommand(int32_t(kCmdLiveRendering), 1, m_bEditOnOutput ? 1 : 0);
}

void CMfcglView::TransferSceneToOutput() {
  CFrameBuffer* channel = GetFrameBufferMgr() ? GetCurrentFrameBuffer() : nullptr;
  if (channel && channel->HasBoardContext() && !channel->IsBusy()) {
    CCALFontCache::M_bExpressCache = true;
    m_bTransferring.store(true);
    channel->TakeWithEffect(false, 0, -1);
    m_bTransferring.store(false);
    // Mode 0 built and started the animation; the take marks the output started with its mode.
    m_bOutputStarted.store(false);
  } else if (IsBackEndChannel(channel)) {
    const int32_t frame = channel->GetCurrentFrame();
    if (CSceneGraph* graph = channel->GetSceneGraph()) graph->ResetPlayback(frame, graph->GetActiveTransitionName());
    channel->SetPlayFrame(frame);
    IOutputHost& host = OutputHost();
    host.HideSceneWindows(true);
    channel->TransferToOutput();
    host.HideSceneWindows(false);
  }
  // Written whether or not a channel was reached.
  RecordMacroCommand(int32_t(kCmdTransfer), 0, 0);
}

void CMfcglView::OnUpdateLiveRendering(CCmdUI* cmd) {
  if (!cmd) return;
  CFrameBuffer* channel = GetFrameBufferMgr() ? GetCurrentFrameBuffer() : nullptr;
  bool enabled = false;
  if (channel) {
    const bool playing = channel->IsPlaying();
    enabled = (channel->HasBoardContext() && (!playing || !m_bChannelSwitching.load())) ||
              (IsBackEndChannel(channel) && !playing);
  }
  cmd->Enable(enabled);
  if (!enabled) {
    cmd->SetCheck(0);
    return;
  }
  cmd->SetCheck(m_bEditOnOutput ? 1 : 0);
  SetFrameBufferToolbarButton(int32_t(cmd->id), m_bEditOnOutput);
}

void CMfcglView::OnUpdateTransfer(CCmdUI* cmd) {
  if (!cmd) return;
  CFrameBuffer* channel = GetFrameBufferMgr() ? GetCurrentFrameBuffer() : nullptr;
  // Every channel has an output scene manager, so playing does not disable the transfer.
  cmd->Enable(channel && (channel->HasBoardContext() || IsBackEndChannel(channel)));
}

void CMfcglView::SetFrameBufferToolbarButton(int32_t commandId, bool pressed) {
  IOutputHost& host = OutputHost();
  if (!host.HasMainFrame()) return;
  const int32_t index = canvas::FrameBufferToolbarIndex(canvas::FrameBufferToolbarCommand(commandId));
  if (index < 0) return;
  const int32_t shown = host.GetFrameBufferToolbarImage(index);
  if (shown < 0) return;  // the toolbar has no such button
  const int32_t image = canvas::FrameBufferToolbarImage(index, pressed);
  if (shown == image) return;
  host.SetFrameBufferToolbarImage(index, image);
  Invalidate();
}

void CMfcglView::RestartBoardAnimation() {
  CFrameBuffer* channel = GetFrameBufferMgr() ? GetCurrentFrameBuffer() : nullptr;
  if (!channel || !channel->HasBoardContext()) return;
  channel->ReplayBoardAnimation();
  m_bOutputStarted.store(false);
}

// ---- the capture target ----

bool CMfcglView::PrepareCaptureTarget(SIZE size, bool forceNew, int32_t depthFlags) {
  const bool wasCurrent = m_pGLContext && m_pGLContext->IsCurrent();
  // GL objects are only touched with this view's context current: without it a delete could hit
  // another context's names.
  if (!wasCurrent && !MakeCurrent()) return m_pCaptureFBO != nullptr;
  if (depthFlags == 0 && wglGetCurrentContext()) {
    GLint bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    depthFlags = canvas::DepthFlagsForBits(bits);
  }
  if (m_pCaptureFBO) {
    const bool unfit = forceNew || !m_pCaptureFBO->HasSize(size) ||
                       (depthFlags != 0 && !m_pCaptureFBO->HasDepthFormat(depthFlags));
    if (unfit) m_pCaptureFBO.reset();
  }
  // A new object is made only when the caller had the context current already.
  if (!m_pCaptureFBO && wasCurrent && GLExtensions().framebufferObject) {
    auto target = std::make_unique<CFrameBufferObject>();
    // The capture renders into the colour texture that the transfers read back.
    if (target->Create(size, depthFlags | kFboColorTexture, true)) m_pCaptureFBO = std::move(target);
  }
  if (!wasCurrent) MakeContextCurrent(false);
  return m_pCaptureFBO != nullptr;
}

// ---- the initial channel ----

int32_t CMfcglView::PickInitialChannel(const InitialChannelFacts& facts) {
  if (facts.highest != 1 && facts.hasContext) return facts.highest != 0 ? -1 : -2;
  if (facts.channel0BackEnd && !facts.hasContext) return 0;
  if (facts.channel1BackEnd) return facts.hasContext ? facts.contextOutput : 1;
  return facts.hasContext ? facts.contextOutput : facts.firstBoardOutput;
}

void CMfcglView::ChooseInitialChannel() {
  CFrameBufferMgr* manager = GetFrameBufferMgr();
  if (!manager) return;
  InitialChannelFacts facts;
  CQuonGLContext* context = manager->GetCurrentBoardContext();
  facts.highest = manager->GetHighestChannelNumber();
  facts.hasContext = context != nullptr;
  facts.contextOutput = context ? context->GetChannelNumber() : 0;
  facts.channel0BackEnd = IsBackEndChannel(manager->GetChannel(0).get());
  facts.channel1BackEnd = IsBackEndChannel(manager->GetChannel(1).get());
  CQuonGLContext* first = manager->GetBoardContext(0);
  facts.firstBoardOutput = first ? first->GetChannelNumber() : 0;

  const int32_t chosen = PickInitialChannel(facts);
  if (chosen == -1) {
    ActivateChannel(manager->GetCurrentChannelNumber());
  } else if (chosen >= 0) {
    ActivateChannel(chosen);
    // A back-end renders off screen: its context is made at once rather than at the first take.
    CFrameBuffer* current = GetCurrentFrameBuffer();
    if (IsBackEndChannel(current)) current->GetNonDisplayContext(true);
  }
  OutputHost().RunGraphicsWarmUp(*manager);
}

void CMfcglView::ActivateChannel(int32_t number) {
  CFrameBufferMgr* manager = GetFrameBufferMgr();
  if (!manager) return;
  CFrameBufferMgr::ChannelPtr previous = manager->GetCurrentChannel();
  if (previous && previous->GetNumber() != number && !previous->IsPlaying() && !previous->IsPreloading()) {
    CSceneManager* side = previous->GetCanvasSceneManager();
    if (!side || !side->IsPlaying()) previous->ReleaseNonDisplayContext();
  }
  manager->SetCurrentChannel(number, true, true);
}

}  // namespace kesto
