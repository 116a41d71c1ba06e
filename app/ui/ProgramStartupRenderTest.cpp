// The channel manager's start-up graphics warm-up as the canvas runs it: the canvas context's GL
// strings, characters typed into the canvas, a turning test animation played and erased again. It
// does something only on a machine that matches the "Sorrel2" settings (CFrameBufferMgr).

#include <QCoreApplication>

#include <chrono>
#include <thread>

#include "app/ui/ProgramHosts.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "playout/BoardDiscovery.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "render_device/GL.h"
#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

class CanvasStartupRenderTest : public IStartupRenderTest {
public:
  explicit CanvasStartupRenderTest(CMfcglView& view) : m_view(view) {}

  std::string GetGlString(bool vendor) override {
    const bool wasCurrent = m_view.GetWindowContext() != nullptr && m_view.GetWindowContext()->IsCurrent();
    if (!m_view.MakeCurrent()) return {};
    const auto* text = reinterpret_cast<const char*>(glGetString(vendor ? GL_VENDOR : GL_RENDERER));
    std::string result = text != nullptr ? text : "";
    m_view.ReleaseCurrent(wasCurrent);
    return result;
  }
  void TypeIntoCanvas(char character) override { m_view.OnChar(UINT(uint8_t(character)), 1, 0); }
  bool KeyTestAnimation(int32_t duration) override {
    CSceneGraph* graph = m_view.GetActiveSceneGraph();
    if (graph == nullptr) return false;
    graph->ScaleTimelineTo(duration, 0, false);
    if (CNode* target = graph->GetCameraTargetNode()) {
      target->SetKey(YRotation, 0, 180.0, ModeDefault, true);
      target->SetKey(ZRotation, 0, 0.0, ModeDefault, true);
      target->SetKey(ZRotation, duration, 360.0, ModeDefault, true);
    }
    m_duration = duration;
    return true;
  }
  void PreviewPlay(CFrameBuffer& channel) override {
    m_started = std::chrono::steady_clock::now();
    channel.StartPreviewPlay();
  }
  // The play is waited for no longer than its frames take and a margin: a start-up never hangs on it.
  bool IsPlaying() override {
    CSceneGraph* graph = m_view.GetActiveSceneGraph();
    if (graph == nullptr || !graph->IsPlaying()) return false;
    const auto bound = std::chrono::milliseconds(int64_t(m_duration) * 1000 / 25 + 5000);
    return std::chrono::steady_clock::now() - m_started < bound;
  }
  void EraseDocumentScene() override {
    if (CTimelineDoc* document = m_view.GetDocument()) document->EraseScene();
  }

private:
  CMfcglView& m_view;
  int32_t m_duration = 0;
  std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
};

}  // namespace

void ProgramCanvasOutputHost::RunGraphicsWarmUp(CFrameBufferMgr& manager) {
  CMfcglView* view = GetActiveCanvasView();
  if (view == nullptr) return;
  CanvasStartupRenderTest test(*view);
  (void)manager.RunStartupRenderTest(test);
}

}  // namespace kesto
