#include "app/ui/ProgramTextDrawHost.h"

#include <memory>

#include "animation/SplineWindow.h"
#include "app/KestoApp.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/Background.h"
#include "gl_resources/shaders/ContextBorrowing.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMemory.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "playout/ViewRegion.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/TextDrawHost.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// Where a window stands this frame: its scene, the scene's record and the channel that plays it. The
// channel is held only while the answer is made.
struct Placement {
  CSceneGraph* scene = nullptr;
  CSceneElements* record = nullptr;
  INodeChannel* node = nullptr;
  std::shared_ptr<CFrameBuffer> channel;
};

Placement Place(const CWindow2D& window) {
  Placement p;
  p.scene = dynamic_cast<CSceneGraph*>(window.GetSceneGraph());
  if (!p.scene) return p;
  p.record = p.scene->GetRecord();
  p.node = p.scene->GetChannel();
  if (!p.node) return p;
  // The scene's document owns the channels; its manager answers under its own small lock.
  if (auto* document = dynamic_cast<CTimelineDoc*>(p.scene->GetDocument()))
    if (CFrameBufferMgr* manager = document->GetChannelManager()) {
      std::shared_ptr<CFrameBuffer> channel = manager->GetChannel(p.node->GetChannelNumber());
      if (channel && channel->GetNodeChannel() == p.node) p.channel = std::move(channel);
    }
  return p;
}

class ProgramTextDrawHost final : public ITextDrawHost {
public:
  Side ChannelSide(const CWindow2D& window) const override {
    const Placement p = Place(window);
    if (!p.node) return Side::none;
    return p.record && p.record->IsOnOutputSide() ? Side::output : Side::canvas;
  }
  uint32_t ScenePlayState(const CWindow2D& window) const override {
    const Placement p = Place(window);
    return p.record ? p.record->GetState() : StateIdle;
  }
  bool ScenePlaying(const CWindow2D& window) const override {
    const Placement p = Place(window);
    return p.scene && p.scene->IsPlaying();
  }
  bool ChannelBusy(const CWindow2D& window) const override {
    const Placement p = Place(window);
    return p.channel && (p.channel->IsCueing() || p.channel->IsPlaying());
  }
  bool ChannelAborting(const CWindow2D& window) const override {
    const Placement p = Place(window);
    return p.channel && p.channel->IsAborted();
  }
  bool ChannelPreloading(const CWindow2D& window) const override {
    const Placement p = Place(window);
    return p.channel && p.channel->IsPreloading();
  }
  // A cued scene waits on the output side.
  bool ChannelHoldsCue(const CWindow2D& window) const override { return CuedScene(Place(window)) != nullptr; }
  bool ChannelCueing(const CWindow2D& window) const override {
    const Placement p = Place(window);
    return p.channel && p.channel->IsCueing();
  }
  bool CueIsOwnScene(const CWindow2D& window) const override {
    const Placement p = Place(window);
    CSceneElements* cued = CuedScene(p);
    return cued && cued == p.record;
  }
  void RefreshTemplateText(CWindow2D& window) override { window.DynamicTemplateUpdate(); }
  bool IsUserInterfaceThread() const override { return gl::MayBorrowCanvasContext(); }

  // The scene's own switch, as its images read it: set for a blend mode other than 0 and 2.
  bool FrontToBack(const CWindow2D& window) const override {
    const Placement p = Place(window);
    return !p.node || !p.scene || p.scene->IsAltBlendMode(false);
  }
  // The scenes of this program keep no switch that draws their elements opaque, and the program no
  // global switch that puts flat windows at depth -2: both answers stay the host's default, off.
  bool LegacyMaskDisabled(const CWindow2D& window) const override {
    const Placement p = Place(window);
    return p.scene && p.scene->IsLegacyMaskDisabled();
  }
  bool KeyOutputChannel(const CWindow2D& window) const override {
    const Placement p = Place(window);
    return p.node && p.node->KeepsTopStencilBit();
  }
  // A scene with a proxy is one drawn for another target than its channel's picture: each window then
  // starts at that target's origin. Every scene of this program draws into its own channel's canvas or
  // output, so none answers yes. The scene's automation object is no such proxy: scripts, macro
  // recording and old loop records make one for any scene, and its windows must stay where they are.
  bool SceneHasProxy(const CWindow2D&) const override { return false; }
  bool HasChannelView(const CWindow2D& window) const override {
    const Placement p = Place(window);
    return p.channel && p.channel->GetCanvasViewWindow() != nullptr;
  }

  // The memory channel is no board: it runs the same with or without the boards, so its canvas draws
  // in canvas pixels like a host channel's.
  bool IsBoardChannel(const CWindow2D& window) const override {
    const Placement p = Place(window);
    if (!p.node) return false;
    const int32_t kind = p.node->GetBoardKind();
    return kind > kBoardKindBase && kind != kBoardKindMemory;
  }
  // A board channel while the program runs without its boards (the off-line model).
  bool OfflineBoardChannel(const CWindow2D& window) const override {
    if (!IsBoardChannel(window)) return false;
    const CKestoApp* app = GetKestoApp();
    return app == nullptr || app->IsOfflineModel();
  }
  int BoardKind(const CWindow2D& window) const override {
    const Placement p = Place(window);
    return p.node ? p.node->GetBoardKind() : 0;
  }
  // The board's device draws the channel's viewport: the whole output on the output side, the shown
  // view region (its client area when the region has no viewport) on the canvas side.
  void MakeChannelViewportCurrent(const CWindow2D& window) override {
    const Placement p = Place(window);
    CGL* device = GL(-1);
    if (!p.channel || !device) return;
    if (p.record && p.record->IsOnOutputSide()) {
      const int width = p.channel->GetOutputWidth(), height = p.channel->GetOutputHeight();
      if (width > 0 && height > 0) device->Viewport(0, 0, width, height);
      return;
    }
    const ViewRegion& region = p.channel->GetCurrentViewport();
    if (region.Width() > 0 && region.Height() > 0) region.ApplyViewport(device);
  }
  bool OutputSize(const CWindow2D& window, int& width, int& height) const override {
    const Placement p = Place(window);
    if (!p.channel) return false;
    width = p.channel->GetOutputWidth();
    height = p.channel->GetOutputHeight();
    return width > 0 && height > 0;
  }

  void DrawBackgroundObject(void* object, int mode, const RECT& rect, const FrameValues* values, CGL*) override {
    auto* element = static_cast<CPrimitive*>(object);
    if (mode == CVelmar2dCGWnd::bkgColour || mode == CVelmar2dCGWnd::bkgRamp) {
      if (auto* background = dynamic_cast<CBackground*>(element))
        background->DrawRect(values, rect.left, rect.top, rect.right, rect.bottom, 3);
    } else if (mode == CVelmar2dCGWnd::bkgImage) {
      if (auto* image = dynamic_cast<C2DObjectPrimitive*>(element)) {
        // The picture's texture in the drawing thread's context, then drawn over the area.
        image->PrepareTexture(false);
        image->DrawImage(nullptr, values, rect.left, rect.top, rect.right, rect.bottom, rect.right - rect.left,
                         rect.bottom - rect.top);
      }
    }
  }

  // Kind-7 windows that are spline windows draw their characters along their path.
  bool DrawSplineFrame(CWindow2D& window, const FrameValues* values, CGL* device) override {
    auto* spline = dynamic_cast<CSplineWindow*>(&window);
    if (!spline) return false;
    const CNode* node = window.GetNode();
    return spline->DrawSplineCharacters(values, device, node ? node->GetPlaybackFrame() : 0, 0);
  }

private:
  static CSceneElements* CuedScene(const Placement& p) {
    if (!p.channel) return nullptr;
    CSceneManager* output = p.channel->GetOutputSceneManager();
    CSceneElements* scene = output ? output->PeekCurrentScene() : nullptr;
    return scene && scene->IsCuedOnly() ? scene : nullptr;
  }
};

ProgramTextDrawHost g_host;

}  // namespace

void InstallTextDrawHost(bool on) { CWindow2D::SetDrawHost(on ? &g_host : nullptr); }

}  // namespace kesto
