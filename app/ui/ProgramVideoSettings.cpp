/*
 * Installs two callbacks: one runs the canvas's input settings dialog, the other passes the mixer
 * dialogs' switches to the active canvas. That canvas is looked up when a switch is made, so
 * installing needs none open; removal puts empty callbacks in place.
 */
#include "app/ui/ProgramVideoSettings.h"

#include <QApplication>

#include "canvas/MfcglView.h"
#include "canvas/VideoInputSettingsDlg.h"
#include "canvas/ui/VideoInputSettingsView.h"
#include "devices/mixers/VideoSettingsDlg.h"

namespace kesto {

void InstallVideoSettingsHooks() {
  CMfcglView::SetVideoSettingsRunner([](CVideoInputSettingsDlg& dialog) {
    return RunVideoInputSettingsView(QApplication::activeWindow(), dialog);
  });
  CVideoSettingsDlg::SetBoardVideoSetter([](bool keyCapture, bool shaping) {
    CMfcglView* view = GetActiveCanvasView();
    if (view == nullptr) return;
    view->SetVideoIOFlag(keyCapture);
    view->SetVideoShaper(shaping);
  });
}

void RemoveVideoSettingsHooks() {
  CVideoSettingsDlg::SetBoardVideoSetter({});
  CMfcglView::SetVideoSettingsRunner({});
}

}  // namespace kesto
