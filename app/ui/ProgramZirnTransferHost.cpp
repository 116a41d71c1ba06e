#include "app/ui/ProgramZirnTransferHost.h"

#include <QCoreApplication>
#include <QThread>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "boards/zirn/ZirnTransferHost.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

CMfcglView* ActiveCanvasView() {
  CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
  return document != nullptr ? dynamic_cast<CMfcglView*>(document->FindCanvasView()) : nullptr;
}

CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

// The canvas context is the user-interface thread's: elsewhere the view is not asked to project.
bool OnUserInterfaceThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

class ProgramZirnTransferHost : public IZirnTransferHost {
public:
  std::unique_lock<std::recursive_mutex> LockCanvasRendering() override {
    CMfcglView* view = ActiveCanvasView();
    CSceneGraph* graph = view != nullptr ? view->GetActiveSceneGraph() : nullptr;
    if (graph == nullptr) return {};
    return std::unique_lock<std::recursive_mutex>(graph->RenderLock());
  }

  bool ProjectToCanvasView(const double point[3], double& x, double& y, int& width, int& height) override {
    CMfcglView* view = OnUserInterfaceThread() ? ActiveCanvasView() : nullptr;
    if (view == nullptr) return false;
    const RECT client = view->ClientRect();
    width = client.right - client.left;
    height = client.bottom - client.top;
    double out[3] = {0, 0, 0};
    if (width <= 0 || height <= 0 || !view->ProjectToCanvas(point, out)) return false;
    x = out[0];
    y = out[1];
    return true;
  }

  void SetStatusText(const std::string& text) override {
    if (CMainFrame* frame = Frame()) frame->SetStatusText(text);
  }

  bool IsPlaylistRunning() override {
    CMainFrame* frame = Frame();
    return frame != nullptr && frame->IsPlaylistRunning();
  }
};

ProgramZirnTransferHost g_host;

}  // namespace

void InstallZirnTransferHost(bool on) { SetZirnTransferHost(on ? &g_host : nullptr); }

}  // namespace kesto
