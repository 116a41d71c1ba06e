#include "app/ui/ProgramSqueezeBack.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "app/MainFrame.h"
#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/SqueezeBackSettings.h"
#include "boards/zirn/ZirnPanel.h"
#include "canvas/MfcglView.h"
#include "devices/squeezeback/SqueezeBackMgr.h"
#include "document/TimelineDoc.h"
#include "platform/Prompt.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {
namespace {

// The managers' reach into the program: the active canvas view and the operator.
class ProgramSqueezeView : public ISqueezeBackView {
public:
  bool CurrentFrame(int32_t* frame) const override {
    const CMfcglView* canvas = GetActiveCanvasView();
    if (canvas == nullptr) return false;
    *frame = canvas->GetCurrentFrame();
    return true;
  }
  bool IsEditingOnOutput() const override {
    const CMfcglView* canvas = GetActiveCanvasView();
    return canvas != nullptr && canvas->IsEditingOnOutput();
  }
  // A play thread never waits on a box: the user-interface thread asks the operator later.
  void ReportSendError(const std::string& text) override {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
      AskUser(text, "", MB_OK | MB_ICONERROR);
      return;
    }
    QMetaObject::invokeMethod(app, [text] { AskUser(text, "", MB_OK | MB_ICONERROR); }, Qt::QueuedConnection);
  }
};

ProgramSqueezeView g_view;

bool HasSqueezeBoardChannel() {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  CFrameBufferMgr* manager = doc ? doc->GetChannelManager() : nullptr;
  if (manager == nullptr) return false;
  for (const auto& channel : manager->GetChannels(false))
    if (const auto* tarq = dynamic_cast<const CFrameBufferTarq*>(channel.get()); tarq && tarq->IsSqueezeBackBoard())
      return true;
  return false;
}

}  // namespace

std::unique_ptr<ISqueezeBackMgr> MakeProgramSqueezeBackMgr() {
  return std::make_unique<CSqueezeBackMgr>(nullptr, nullptr, &g_view, MainSqueezer());
}

RecordOutcome RecordSqueezeBackSettings(CMainFrame* frame, const std::string& path) {
  CZirnPanel* panel = frame != nullptr ? frame->GetZirnPanel() : nullptr;
  if (panel == nullptr) return RecordOutcome::NoWriter;
  SqueezeBackSettingsSet set;
  if (!panel->CollectSqueezeSettings(set)) return RecordOutcome::Failed;
  return WriteSqueezeBackMessage(path, set) ? RecordOutcome::Written : RecordOutcome::Failed;
}

void InstallProgramSqueezeBack(CMainFrame& frame) {
  CMainFrame* f = &frame;
  frame.Messages().loadSqueezebackFile = [f](const std::string& path) {
    CZirnPanel* panel = f->GetZirnPanel();
    if (panel == nullptr) return -1;
    SqueezeBackSettingsSet set;
    if (!ReadSqueezeBackMessage(path, set)) return -1;
    return panel->StoreSqueezeSettings(set) ? 0 : -1;
  };
  CZirnPanel* panel = frame.GetZirnPanel();
  if (panel == nullptr) return;
  panel->InitializeSabrBoards();
  if (MainSqueezer() != nullptr && HasSqueezeBoardChannel()) panel->ShowSqueezeQuickKeys(true);
}

}  // namespace kesto
