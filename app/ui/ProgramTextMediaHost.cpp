#include "app/ui/ProgramTextMediaHost.h"

#include "app/KestoApp.h"
#include "app/Logger.h"
#include "app/MainFrame.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

// The session's canvas: the active document's view, while it has a window context.
ICanvasView* CanvasView() {
  IApplicationHooks* hooks = GetApplicationHooks();
  ICanvasView* view = hooks ? hooks->ActiveDocumentCanvasView() : nullptr;
  return view && view->HasContext() ? view : nullptr;
}

}  // namespace

std::filesystem::path ProgramTextMediaHost::MediaFolder(const std::string& type) const {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
  if (!frame) return {};
  if (type == "IMAGES") return frame->GetImagesDirectory();
  if (type == "MOVIES") return frame->GetMoviesDirectory();
  return {};
}

bool ProgramTextMediaHost::HasCanvasView() const { return CanvasView() != nullptr; }

bool ProgramTextMediaHost::MakeCanvasContextCurrent(bool current) {
  ICanvasView* view = CanvasView();
  return view != nullptr && view->MakeContextCurrent(current);
}

bool ProgramTextMediaHost::IsLoggingOn() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsLogging();
}

void ProgramTextMediaHost::WriteLog(const std::string& category, int level, const std::string& text) {
  if (CKestoApp* app = GetKestoApp(); app != nullptr && app->IsLogging()) app->GetLogger().WriteLog(text, category, level);
}

}  // namespace kesto
