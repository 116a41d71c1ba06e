#include "app/ui/ProgramTextWindowHosts.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <QApplication>
#include <QThread>

#include <atomic>
#include <cmath>

#include "app/KestoApp.h"
#include "app/KeyRouting.h"
#include "app/MainFrame.h"
#include "app/VideoResolution.h"
#include "app/ui/ProgramHosts.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "gl_resources/shaders/ContextBorrowing.h"
#include "gl_resources/shaders/FrameBufferObject.h"
#include "gl_resources/textures/TexFilter.h"
#include "outside/mvttrans/MvtTransExport.h"
#include "platform/MessageHub.h"
#include "playout/FrameBuffer.h"
#include "properties/ui/AdvncdTextFXDlgWidget.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/PropertyBags.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneObjectFactory.h"
#include "text2d/ElementNodes.h"
#include "text2d/RtfParser.h"
#include "text2d/Window2D.h"
#include "text2d/Window2DExtrasHost.h"

namespace kesto {
namespace {

std::atomic<KeyboardLayouts*> g_layouts{nullptr};

CSceneGraph* SceneOf(const CWindow2D& window) { return dynamic_cast<CSceneGraph*>(window.GetSceneGraph()); }

CTimelineDoc* DocumentOf(const CWindow2D& window) {
  CSceneGraph* scene = SceneOf(window);
  return scene ? dynamic_cast<CTimelineDoc*>(scene->GetDocument()) : nullptr;
}

// The canvas view of the window's document.
CMfcglView* CanvasOf(const CWindow2D& window) {
  CTimelineDoc* document = DocumentOf(window);
  return document ? dynamic_cast<CMfcglView*>(document->FindCanvasView()) : nullptr;
}

// The canvas view's context is borrowed only on the user-interface thread, which draws the canvas.
CMfcglView* BorrowableCanvasOf(const CWindow2D& window) {
  return gl::MayBorrowCanvasContext() ? CanvasOf(window) : nullptr;
}

class ProgramTextExtrasHost final : public ITextWindowExtrasHost {
public:
  // A scene camera that stands back by its distance offset (1.2) puts the text's plane at -3.2.
  bool CameraUsesDeepScreenDepth(const CWindow2D& window) const override {
    CSceneGraph* scene = SceneOf(window);
    auto* camera = scene ? dynamic_cast<ICameraElement*>(scene->GetCameraElement()) : nullptr;
    return camera && camera->HasDistanceOffset();
  }

  bool CanvasResolution(int& width, int& height) const override {
    CKestoApp* app = GetKestoApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    SceneRaster raster;
    if (!frame || !GetPreferredCanvasResolution(frame, &raster) || raster.width <= 0 || raster.height <= 0)
      return false;
    width = raster.width;
    height = raster.height;
    return true;
  }

  bool MakeCanvasContextCurrent(CWindow2D& window) override {
    CMfcglView* canvas = BorrowableCanvasOf(window);
    if (!canvas || canvas->IsContextCurrent()) return false;
    return canvas->MakeCurrent();
  }
  void RestoreContext(CWindow2D& window) override {
    if (CMfcglView* canvas = BorrowableCanvasOf(window)) canvas->ReleaseCurrent(false);
  }

  // The keyboard layout of an element is the program's own layout state, which the main window keeps.
  void ActivateKeyboardLayout(unsigned layout) override {
    if (KeyboardLayouts* layouts = ProgramKeyboardLayouts()) layouts->Activate(layout);
  }

  bool ProjectPoint(const CWindow2D& window, const double in[3], double out[3]) const override {
    CMfcglView* canvas = BorrowableCanvasOf(window);
    return canvas && canvas->ProjectToCanvas(in, out);
  }
  bool UnprojectPoint(const CWindow2D& window, const double in[3], double out[3]) const override {
    CMfcglView* canvas = BorrowableCanvasOf(window);
    return canvas && canvas->UnprojectFromCanvas(in, out);
  }

  // Morvent messages were made for the D1 rasters: a raster equal to one of them is the standard one.
  bool IsStandardRaster(const CWindow2D& window) const override {
    SceneRaster raster;
    if (!window.GetVideoFormat(&raster)) return false;
    if (!(raster.width == 720 && (raster.height == 486 || raster.height == 576))) return false;
    const VideoResolution standard = BuildResolution(raster.width, raster.height);
    return raster.aspectNum == standard.aspectNumerator && raster.aspectDen == standard.aspectDenominator;
  }
  bool SetRasterPixelAspect(CWindow2D& window, int numerator, int denominator) override {
    SceneRaster raster;
    if (numerator <= 0 || denominator <= 0 || !window.GetVideoFormat(&raster)) return false;
    raster.aspectNum = numerator;
    raster.aspectDen = denominator;
    window.SetVideoFormat(raster);
    return true;
  }

  // ---- the extra canvas draw after a load ----
  bool FrameBufferObjectsAvailable() const override { return HasGLExtension("GL_EXT_framebuffer_object"); }
  bool ChannelContextValid(const CWindow2D& window) const override {
    CMfcglView* canvas = CanvasOf(window);
    CFrameBuffer* channel = canvas ? canvas->GetCurrentFrameBuffer() : nullptr;
    return channel && channel->IsContextValid();
  }
  bool BeginCanvasDraw(CWindow2D& window) override {
    CMfcglView* canvas = BorrowableCanvasOf(window);
    if (!canvas) return false;
    m_wasCurrent = canvas->IsContextCurrent();
    if (!canvas->MakeCurrent()) return false;
    m_canvas = canvas;
    if (CGL* device = GL(-1)) {
      device->MatrixMode(GL_MODELVIEW);
      device->PushMatrix();
    }
    return true;
  }
  bool BindCanvasFrameBuffer(CWindow2D&) override {
    CFrameBufferObject* target = m_canvas ? m_canvas->GetCaptureTarget() : nullptr;
    if (!target) return false;
    target->Bind();
    return true;
  }
  // The frame buffer bound before (a capture in progress draws into one) is bound again.
  void UnbindCanvasFrameBuffer(CWindow2D&) override {
    CFrameBufferObject* target = m_canvas ? m_canvas->GetCaptureTarget() : nullptr;
    if (!target) return;
    const unsigned before = target->GetSavedBinding();
    auto bind = GLExtensions().Get<PFNGLBINDFRAMEBUFFEREXTPROC>("glBindFramebufferEXT");
    if (before != 0 && bind)
      bind(GL_FRAMEBUFFER_EXT, before);
    else
      target->Unbind();
  }
  bool SceneRenderFlag(const CWindow2D& window) const override {
    CSceneGraph* scene = SceneOf(window);
    return !scene || scene->GetRenderFlag();
  }
  void SetSceneRenderFlag(CWindow2D& window, bool on) override {
    if (CSceneGraph* scene = SceneOf(window)) scene->SetRenderFlag(on);
  }
  void EndCanvasDraw(CWindow2D&) override {
    if (!m_canvas) return;
    if (CGL* device = GL(-1)) {
      device->MatrixMode(GL_MODELVIEW);
      device->PopMatrix();
    }
    m_canvas->ReleaseCurrent(m_wasCurrent);
    m_canvas = nullptr;
  }

private:
  // The canvas of the extra draw in progress (user-interface thread only).
  CMfcglView* m_canvas = nullptr;
  bool m_wasCurrent = false;
};

class ProgramElementNodeHost final : public IElementNodeHost {
public:
  // The document's export range: its first frame and its last (one before the stored end), -1 unset.
  void GetFrameRange(const CWindow2D& window, int32_t& a, int32_t& b) const override {
    a = b = -1;
    CTimelineDoc* document = DocumentOf(window);
    if (!document) return;
    a = document->GetExportRangeStart();
    const int32_t endPlusOne = document->GetExportRangeEnd();
    b = endPlusOne < 0 ? -1 : endPlusOne - 1;
  }
  // The canvas removes a field's own node from the scene (message 1176); the field then keeps none.
  bool TakeRegionNodeOut(CWindow2D& window, CNode& node) override {
    CMfcglView* canvas = window.m_pCanvasView ? CanvasOf(window) : nullptr;
    if (!canvas) return false;
    SendMessage(canvas->Receiver(), CMfcglView::kMsgRemoveNode, 0, LPARAM(&node));
    return true;
  }
};

// The channel that shows the window's scene: the document's current channel when the scene is on it.
CFrameBuffer* CurrentChannelOf(const CWindow2D& window) {
  CSceneGraph* scene = SceneOf(window);
  CTimelineDoc* document = DocumentOf(window);
  INodeChannel* node = scene ? scene->GetChannel() : nullptr;
  CFrameBuffer* channel = document && node ? document->GetCurrentChannel() : nullptr;
  return channel && channel->GetNodeChannel() == node ? channel : nullptr;
}

// Where the program's text windows stand towards the canvas: their channel and scene, the selection,
// the canvas view, and the keyboard layout typed with (as the main window keeps it; US English before
// there is one). A copy of a scene on the output side is never the canvas's scene, so output frames
// get no edit frame.
class ProgramTextWindowHost final : public ITextWindowHost {
public:
  bool IsOnCurrentChannel(const CWindow2D& window) const override { return CurrentChannelOf(window) != nullptr; }
  bool IsOnStillCanvasScene(const CWindow2D& window) const override {
    CSceneGraph* scene = SceneOf(window);
    CFrameBuffer* channel = CurrentChannelOf(window);
    if (!channel || channel->GetSceneGraph() != scene) return false;
    CSceneElements* record = scene->GetRecord();
    return !(record && record->IsOnOutputSide()) && !scene->IsPlaying(false, false);
  }
  // Only the pbuffer device's make-current records type 4 on the thread: the output side's drawing.
  bool IsPbufferCurrent() const override { return render::CurrentThreadState().type == kPBufferDevice; }
  bool IsPreviewMode() const override {
    CKestoApp* app = GetKestoApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    return frame && frame->GetPreviewMode() != 0;
  }
  bool HasSceneDocument() const override { return GetActiveCanvasView() != nullptr; }
  bool IsNodeSelected(const CWindow2D& window) const override {
    CSceneGraph* scene = SceneOf(window);
    return scene && window.GetNode() && scene->IsSelected(window.GetNode());
  }
  unsigned KeyboardLayout() const override {
    KeyboardLayouts* layouts = ProgramKeyboardLayouts();
    return layouts ? layouts->Current() : ITextWindowHost::KeyboardLayout();
  }
  // A crawl made while the operator types in Arabic, Hebrew or another right-to-left language runs
  // right to left.
  bool KeyboardLTR() const override { return !CRtfParser::IsRightToLeftLanguage(KeyboardLayout() & 0xFFFF); }
  void InvalidateCanvas() override {
    if (CMfcglView* canvas = GetActiveCanvasView()) canvas->Invalidate();
  }
  // A new window starts the Morvent translator's row offset afresh.
  void MvtYOffsetReset(int offset) override { kesto::MvtYOffsetReset(offset); }
  // The canvas view's client area, which shows the window's raster: the pixel factors follow it. Only
  // the user-interface thread, which sizes the view, asks it; elsewhere the factors stay as they are.
  bool ChannelViewClientSize(const CWindow2D& window, int& width, int& height) const override {
    CMfcglView* canvas = BorrowableCanvasOf(window);
    if (!canvas) return false;
    const RECT client = canvas->ClientRect();
    width = int(client.right - client.left);
    height = int(client.bottom - client.top);
    return width > 0 && height > 0;
  }
  // The frame moved by (dx, dy) pixels, y down: the canvas moves the node as a nudge of its keys.
  void KeyWindowPosition(CWindow2D& window, double dx, double dy, bool) override {
    CMfcglView* canvas = CanvasOf(window);
    CNode* node = window.GetNode();
    if (!canvas || !node || (dx == 0 && dy == 0)) return;
    canvas->MoveNode(0, int32_t(std::lround(dx)), int32_t(std::lround(-dy)), node, true);
  }
  // The display page's "Row Markers" switch (on unless a preference turns it off).
  // Asked while the canvas draws a frame's row marks, on the user-interface thread, which owns the windows.
  bool IsTextEffectsDialogForeground() const override {
    if (!qApp || QThread::currentThread() != qApp->thread()) return false;
    return qobject_cast<AdvncdTextFXDlgWidget*>(QApplication::activeWindow()) != nullptr;
  }
  // Entering or leaving play drops a pause the window's node still waits at, unless its pause is of
  // type 6, which outlasts the play.
  void ResetNodePause(CWindow2D& window) override {
    CNode* node = window.GetNode();
    CNodeAnimation* animation = node ? node->GetActiveAnimation() : nullptr;
    int32_t enabled = 0, type = 0;
    if (!animation || (node->GetPause(node->GetInFrame(), &enabled, &type, nullptr) && type == 6)) return;
    if (animation->GetEndTriggerMode() != 0) animation->SetEndTrigger(0, 0);
  }
  bool RowMarksEnabled(const CWindow2D&) const override {
    CKestoApp* app = GetKestoApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    return !frame || !frame->GetPreferences() || frame->GetPreferences()->GetInt("SHOW ROW MARKERS") != 0;
  }
};

ProgramTextExtrasHost g_extras;
ProgramElementNodeHost g_nodes;
ProgramTextWindowHost g_window;

}  // namespace

void SetProgramKeyboardLayouts(KeyboardLayouts* layouts) { g_layouts.store(layouts); }
KeyboardLayouts* ProgramKeyboardLayouts() { return g_layouts.load(); }

// An element's "Texture Filter" reaches the texture bound for it.
void ApplyPackedTextureFilter(int32_t packed, int32_t unit) { CTexFilter(uint32_t(packed)).ApplyToBoundTexture(unit); }

void InstallTextWindowHosts(bool on) {
  SetTextureFilterApplier(on ? &ApplyPackedTextureFilter : nullptr);
  CWindow2D::SetExtrasHost(on ? &g_extras : nullptr);
  SetElementNodeHost(on ? &g_nodes : nullptr);
  CWindow2D::SetHost(on ? &g_window : nullptr);
}

}  // namespace kesto
