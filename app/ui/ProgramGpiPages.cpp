#include "app/ui/ProgramGpiPages.h"

#include <memory>

#include <QCoreApplication>
#include <QMetaObject>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramEventsPage.h"
#include "app/ui/ProgramHardware.h"
#include "control/DialogSabrGpioMgr.h"
#include "control/GlobalGPIDlg.h"
#include "control/ui/GlobalGPIDlgView.h"
#include "control/ui/QuonSabrGPIPageView.h"
#include "animation/ClockGpi.h"
#include "animation/ClockGpiManager.h"
#include "devices/clip/ClipDevices.h"
#include "devices/clip/QuonBoardGpis.h"
#include "devices/clip/QuonHardware.h"

namespace kesto {
namespace {

CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

CDialogSabrGpioMgr* FrameGpiManager() {
  CMainFrame* frame = Frame();
  return frame != nullptr ? dynamic_cast<CDialogSabrGpioMgr*>(frame->GetGpiManager()) : nullptr;
}

CQuonHardware* QuonDevice() { return dynamic_cast<CQuonHardware*>(GetQuonDevice()); }

std::unique_ptr<CQuonBoardGpis> g_boardGpis;

// A board input fired: the clock actions bound to it run on the user-interface thread, unless the GPI
// manager drives the clocks' GPIs through devices of its own.
void OnBoardGpiInput(int gpi) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(app, [gpi] {
    IClockGpiManager* manager = GetClockGpiManager();
    if (manager != nullptr && manager->GetDeviceCount() > 0) return;
    RunProgramBoardGpiActions(gpi);
  }, Qt::QueuedConnection);
}

}  // namespace

void InstallProgramGpiPages(MainWindow& window) {
  // Clocks bind to the Quon device's GPI inputs when the GPI manager has no devices.
  g_boardGpis = std::make_unique<CQuonBoardGpis>(&QuonDevice);
  SetBoardGpiTable(g_boardGpis.get());
  g_boardGpis->Watch(&OnBoardGpiInput);
  // The page edits the manager's pins; the stored table of the sheet is kept as it was read.
  SetGpiPageMaker([](QWidget* parent, std::vector<uint8_t>&, int) -> QWidget* {
    return new CQuonSabrGPIPageView(FrameGpiManager(), parent);
  });
  CMainFrame* frame = window.Model();
  if (frame == nullptr) return;
  MainWindow* w = &window;
  frame->Commands().runGlobalGpiDialog = [w] {
    CGlobalGPIDlg model(FrameGpiManager(), QuonDevice());
    return RunGlobalGPIDialog(model, w);
  };
}

void UninstallProgramGpiPages() {
  SetGpiPageMaker({});
  SetBoardGpiTable(nullptr);
  g_boardGpis.reset();
}

}  // namespace kesto
