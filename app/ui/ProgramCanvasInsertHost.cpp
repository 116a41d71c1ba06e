#include "app/ui/ProgramCanvasInsertHost.h"

#include <QApplication>

#include "animation/ClockTimer.h"
#include "animation/SplineWindow.h"
#include "animation/ui/FlipbookRegionView.h"
#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "app/ui/ProgramEventsPage.h"
#include "canvas/ui/CanvasFileDialog.h"
#include "gl_resources/textures/TextureManager.h"
#include "interchange/QuantelFTPFile.h"
#include "media/MoviePrimitive.h"

namespace kesto {

namespace {

CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

CMoviePrimitive* MovieOf(CPrimitive* element) { return dynamic_cast<CMoviePrimitive*>(element); }

}  // namespace

// New clocks take the clock/timer page's bindings as their defaults.
CWindow2D* ProgramCanvasInsertHost::CreateClockTimer(int32_t kind, void* clockPage) {
  (void)clockPage;
  return new CClockTimer(ProgramClockBindings(), kind);
}

void* ProgramCanvasInsertHost::GetClockTimerPage(bool create) { return ProgramClockPage(create); }

void ProgramCanvasInsertHost::ActivateClockTimerPage(void* page) {
  if (page != nullptr) ActivateProgramClockPage();
}

CWindow2D* ProgramCanvasInsertHost::CreateSplineWindow(int32_t width) {
  (void)width;
  return new CSplineWindow();
}

int32_t ProgramCanvasInsertHost::GetCanvasWidth() const {
  CMainFrame* frame = Frame();
  CPreferences* preferences = frame != nullptr ? frame->GetPreferences() : nullptr;
  return preferences != nullptr ? preferences->GetInt("VIDEORES CX") : 0;
}

// The folders as the preferences set them (never the working folder a missing one falls back to).
std::string ProgramCanvasInsertHost::GetAssetFolder(const std::string& kind) const {
  CMainFrame* frame = Frame();
  if (frame == nullptr) return {};
  if (kind == "Images") return frame->GetImagesDirectory();
  if (kind == "Movies") return frame->GetMoviesDirectory();
  CPreferences* preferences = frame->GetPreferences();
  return preferences != nullptr ? preferences->GetCustomPath(kind) : std::string();
}

bool ProgramCanvasInsertHost::GetPathLoadOption() const {
  CMainFrame* frame = Frame();
  CPreferences* preferences = frame != nullptr ? frame->GetPreferences() : nullptr;
  if (preferences == nullptr) return false;
  const std::string value = preferences->GetString("pathLoadOption");
  return !value.empty() && value != "0";
}

bool ProgramCanvasInsertHost::IsFileDialogOpen() const { return IsCanvasFileDialogOpen(); }

bool ProgramCanvasInsertHost::RunGraphicFileDialog(CanvasFileType type, const std::string& title,
                                                   const std::string& folder, CanvasFileChoice* choice) {
  return RunCanvasFileDialog(QApplication::activeWindow(), type, title, folder, choice);
}

bool ProgramCanvasInsertHost::RunFlipbookRegionDialog(CanvasFlipbookRegion* region) {
  return kesto::RunFlipbookRegionDialog(QApplication::activeWindow(), region);
}

bool ProgramCanvasInsertHost::FetchQuantelStill(const std::string& remote, const std::string& local, std::string* error) {
  CQuantelFTPFile store;
  if (!store.Connect() || !store.GetFile(remote, local)) {
    if (error != nullptr) *error = store.LastError();
    return false;
  }
  return true;
}

bool ProgramCanvasInsertHost::IsMovieElement(CPrimitive* element) const { return MovieOf(element) != nullptr; }

bool ProgramCanvasInsertHost::HasMovieManager(CPrimitive* element) const {
  CMoviePrimitive* movie = MovieOf(element);
  return movie != nullptr && movie->Movie != nullptr;
}

void ProgramCanvasInsertHost::ClearMovieFile(CPrimitive* element) {
  if (CMoviePrimitive* movie = MovieOf(element)) movie->ChangeMovie(std::string(), false, true, false);
}

bool ProgramCanvasInsertHost::ChangeMovieFile(CPrimitive* element, const std::string& path) {
  CMoviePrimitive* movie = MovieOf(element);
  return movie != nullptr && movie->ChangeMovie(path, false, true, false);
}

bool ProgramCanvasInsertHost::GetMovieTiming(CPrimitive* element, CanvasMovieTiming* timing) const {
  CMoviePrimitive* movie = MovieOf(element);
  if (movie == nullptr || timing == nullptr) return false;
  int first = 0, last = 0, loop = 0;
  if (!movie->GetMovieRange(&first, &last, &loop)) return false;
  timing->first = first;
  timing->last = last;
  timing->rate = movie->GetFrameRate();
  timing->endWait = movie->GetPlayToEnd();
  return true;
}

void ProgramCanvasInsertHost::ClearMissingTextures() {
  if (CTextureManager* pool = GetTextureManager()) pool->ClearMissingImages();
}

}  // namespace kesto
