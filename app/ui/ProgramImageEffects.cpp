/*
 * Shares one settings window and one host object among the scene documents. Each opening points
 * the host at the document first, and the window then reaches undo, frame rate and canvas through
 * it. The window is made on first use and kept when closed, until CloseImageEffectSettings or its
 * parent deletes it.
 */
#include "app/ui/ProgramImageEffects.h"

#include <QPointer>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "document/TimelineDoc.h"
#include "document/ui/KeyframeDialogs.h"
#include "document/undo/UndoImageEffect.h"
#include "effects/ImageEffectDlg.h"
#include "effects/ui/ImageEffectDlgView.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

class ProgramEffectHost : public IImageEffectDlgHost {
public:
  void PushUndo(CImageEffectStep step) override {
    // Without a document or an undo list the step is dropped.
    if (CUndoList* undo = document ? document->GetUndoList() : nullptr) undo->Push(new CUndoImageEffect(std::move(step)));
  }
  INodeDocument* GetDocument() override { return document; }
  float GetFrameRate() override {
    CKestoApp* app = GetKestoApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    const float rate = frame ? float(frame->GetFramesPerSecond()) : 0.0f;
    // A missing main frame or a rate of zero or less falls back to 29.97, so callers get a
    // positive rate.
    return rate > 0 ? rate : 29.97f;
  }
  void RepaintCanvas() override {
    if (ITimelineView* canvas = document ? document->FindCanvasView() : nullptr)
      canvas->OnUpdate(nullptr, kHintRefreshAll, nullptr);
  }
  CTimelineDoc* document = nullptr;
};

ProgramEffectHost g_host;
// Becomes null by itself when the parent widget deletes the window, and the next opening then
// makes a new one.
QPointer<ImageEffectSettingsPane> g_pane;

}  // namespace

bool ShowImageEffectSettings(CTimelineDoc* document, CImageEffect* effect, bool force, bool reload, QWidget* parent) {
  if (!document || !effect || !FindImageEffectDlgInfo(effect->GetTypeId())) return false;
  // The host now serves another document, so the pane is made to show the effect again even if the
  // caller did not ask for it.
  if (g_host.document != document) force = true;
  g_host.document = document;
  if (!g_pane) {
    // The ease button opens the ease dialog over the program's windows.
    InstallKeyframeDialogs(parent);
    g_pane = new ImageEffectSettingsPane(&g_host, parent);
    g_pane->setWindowFlag(Qt::Tool);
    // Closing hides the window instead of deleting it. The first caller's parent therefore stays
    // its parent, and later ones are ignored while it exists.
    g_pane->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  return g_pane->ShowEffect(effect, force, reload);
}

bool ShowSelectedImageEffectSettings(CTimelineDoc* document, QWidget* parent) {
  CSceneGraph* scene = document ? document->GetSceneGraph() : nullptr;
  if (!scene) return false;
  // Selected nodes without an effect, or whose effect has no settings dialog, are passed over; the
  // first that fits is shown.
  for (CNode* node = scene->GetNextSelected(nullptr); node; node = scene->GetNextSelected(node))
    if (CImageEffect* effect = ImageEffectOf(node->GetPrimitive());
        effect && FindImageEffectDlgInfo(effect->GetTypeId()))
      return ShowImageEffectSettings(document, effect, false, true, parent);
  return false;
}

void ImageEffectSettingsChanged(IImageEffect* effect) {
  if (g_pane) g_pane->EffectChanged(dynamic_cast<CImageEffect*>(effect));
}

ImageEffectSettingsPane* GetImageEffectSettings() { return g_pane.data(); }

void CloseImageEffectSettings() {
  // Deleting null is harmless. The host's document is cleared after the window, which works
  // through the host, has gone.
  delete g_pane.data();
  g_host.document = nullptr;
}

}  // namespace kesto
