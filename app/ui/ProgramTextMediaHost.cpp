/*
 * Serves text windows' media requests from two sources: the application's main frame for folders
 * and stored paths, and the canvas view for its context and settings. When the source is absent,
 * the answer is an empty value or false, or the call does nothing.
 */
#include "app/ui/ProgramTextMediaHost.h"

#include "app/KestoApp.h"
#include "app/Logger.h"
#include "app/MainFrame.h"
#include "app/ui/ProgramMovieHost.h"
#include "canvas/MfcglView.h"
#include "document/DBLinkSettings.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "scene/SceneServices.h"

namespace kesto {

// The type is matched exactly, case included, so "images" gives an empty path, just as a missing
// main frame does.
std::filesystem::path ProgramTextMediaHost::MediaFolder(const std::string& type) const {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
  if (!frame) return {};
  if (type == "IMAGES") return frame->GetImagesDirectory();
  if (type == "MOVIES") return frame->GetMoviesDirectory();
  return {};
}

std::optional<std::filesystem::path> ProgramTextMediaHost::ResolveStoredPath(const std::string& path) const {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
  if (!frame) return std::nullopt;
  return frame->GetPaths().Resolve(path);
}

bool ProgramTextMediaHost::HasCanvasView() const { return SessionCanvasView() != nullptr; }

bool ProgramTextMediaHost::MakeCanvasContextCurrent(bool current) {
  ICanvasView* view = SessionCanvasView();
  return view != nullptr && view->MakeContextCurrent(current);
}

void ProgramTextMediaHost::ReadNoPreMultiplySetting() {
  if (CMfcglView* canvas = GetActiveCanvasView()) canvas->ReadNoPreMultiplySetting();
}

bool ProgramTextMediaHost::IsLoggingOn() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsLogging();
}

// Tests the logging switch itself, so callers need not ask IsLoggingOn first. The logger takes the
// text before category and level, unlike this method.
void ProgramTextMediaHost::WriteLog(const std::string& category, int level, const std::string& text) {
  if (CKestoApp* app = GetKestoApp(); app != nullptr && app->IsLogging()) app->GetLogger().WriteLog(text, category, level);
}

std::string ProgramTextMediaHost::RegionDataSource(const CWindow2D&, const CLegacyRowBased& region) const {
  uint8_t enabled = 0;
  // Only the enabled flag is wanted, so the other outputs are null; it starts at 0, which reads as
  // disabled.
  UnpackDBLinkSettings(region.m_DBLink.settings, &enabled, nullptr, nullptr, nullptr);
  return enabled != 0 ? region.m_DBLink.dataSource : std::string();
}

}  // namespace kesto
