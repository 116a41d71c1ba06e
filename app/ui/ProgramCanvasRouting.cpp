// The canvas's commands that the application object answers itself, and what follows a canvas update
// outside the document's views.

#include "app/KestoApp.h"
#include "app/ui/ProgramEventsPage.h"
#include "app/ui/ProgramHosts.h"
#include "app/ui/ProgramTemplateBar.h"
#include "canvas/MfcglView.h"

namespace kesto {

bool ProgramCanvasViewHost::RouteToApplication(UINT id, int code, CCmdUI* cmd) {
  if (id == CMfcglView::kCmdTemplateBarRefresh) {
    RefreshTemplateBar();
    return true;
  }
  // Only the command itself: its menu state stays the main frame's.
  (void)cmd;
  CKestoApp* app = GetKestoApp();
  if (id != CMfcglView::kCmdClipControlPanel || code != CN_COMMAND || app == nullptr) return false;
  // Any clip control panel closes and a new one opens.
  app->OnWindowClipControl();
  return true;
}

void ProgramCanvasViewHost::ShowStyleObject(CTimelineDoc* document, CNode* node, bool refreshClockList) {
  (void)document, (void)node;
  if (refreshClockList) UpdateProgramClockList(true);
}

}  // namespace kesto
