/*
 * Plugs the board pause and the preload-time command into the main frame and the canvas view as
 * stored callbacks. They hold the frame and the view by reference, so both must outlive them.
 */
#include "app/ui/ProgramBoardDialogs.h"

#include <QApplication>

#include "app/MainFrame.h"
#include "boards/zirn/ZirnPanel.h"
#include "canvas/MfcglView.h"
#include "devices/mixers/SabrWaitDialogs.h"
#include "devices/mixers/ui/SabrWaitDialogWidgets.h"
#include "playout/FrameBuffer.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {
constexpr UINT kCmdPreloadTime = 40059;
}  // namespace

void InstallBoardPauseDialogs(CMainFrame& frame) {
  frame.Messages().waitForKeyPause = [] {
    CDialogWaitForKeyPause model;
    return WaitForKeyPauseWidget::Run(model, QApplication::activeWindow());
  };
  frame.Messages().clearBoardPanelPause = [&frame](int) {
    if (CZirnPanel* panel = frame.GetZirnPanel()) panel->ClearPause();
  };
}

void InstallPreloadTimeCommand(CMfcglView& view) {
  view.OnCommand(kCmdPreloadTime, [&view](UINT) {
    CSceneGraph* graph = view.GetActiveSceneGraph();
    if (graph == nullptr) return;
    CDlgTarqPreload model;
    const CFrameBuffer* channel = view.GetCurrentFrameBuffer();
    // The dialog still opens without a current frame buffer; its rate is then 0.
    model.frameRate = channel != nullptr ? channel->GetFrameRate() : 0.0f;
    model.frames = graph->GetPreloadFrame();
    // The dialog works on the model, and the scene takes over the frame count just when Run
    // reports true.
    if (TarqPreloadWidget::Run(model, QApplication::activeWindow())) graph->SetPreloadFrame(model.frames);
  });
}

}  // namespace kesto
