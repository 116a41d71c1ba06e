#include "app/ui/ProgramSDMixer.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "canvas/MfcglView.h"
#include "devices/mixers/SDMixerHost.h"
#include "devices/mixers/SDMixerPrimitive.h"
#include "platform/Prompt.h"
#include "playout/TimedEvents.h"

namespace kesto {
namespace {

// Runs on the user-interface thread, queued when called from a drawing thread.
template <class Fn>
void OnInterfaceThread(Fn fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

class ProgramSDMixerHost : public ISDMixerHost {
public:
  CSceneGraph* ActiveSceneGraph() override {
    CMfcglView* view = GetActiveCanvasView();
    return view != nullptr ? view->GetActiveSceneGraph() : nullptr;
  }
  void SetBoardVideo(bool keyCapture, bool shaping) override {
    CMfcglView* view = GetActiveCanvasView();
    if (view == nullptr) return;
    view->SetVideoShaper(shaping);
    view->SetVideoIOFlag(keyCapture);
  }
  void ShowError(const std::string& text) override {
    OnInterfaceThread([text] { AskUser(text, "Kesto", MB_OK | MB_ICONERROR); });
  }
  void ShowWarning(const std::string& text) override {
    OnInterfaceThread([text] {
      CKestoApp* app = GetKestoApp();
      if (CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr) frame->ShowMessageWarning(text);
    });
  }
};

ProgramSDMixerHost g_host;

}  // namespace

void InstallSDMixerElement(bool on) {
  if (!on) {
    SetMixerRestartHook(nullptr);
    SetSDMixerHost(nullptr);
    return;
  }
  RegisterSDMixerElement();
  SetSDMixerHost(&g_host);
  SetMixerRestartHook(&RestartSDMixerElement);
}

}  // namespace kesto
