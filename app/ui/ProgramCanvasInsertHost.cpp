/*
 * Answers the canvas's insert and import requests by passing them to the main frame, the
 * preferences, the dialogs, the media and animation classes and the Quantel store. The host has no
 * data of its own: the application, frame and preferences are looked up at each call, and where
 * one is absent the call falls back to false, zero, null, an empty string or no action. Elements
 * and windows come back as raw pointers to new objects. The one piece of state kept here is the
 * background colour dialog's callback, which is set from outside and may be empty.
 */
#include "app/ui/ProgramCanvasInsertHost.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QThread>

#include <memory>

#include "animation/ClockTimer.h"
#include "animation/ClockTimerDlg.h"
#include "animation/SplineWindow.h"
#include "animation/ui/FlipbookRegionDlg.h"
#include "animation/ui/FlipbookRegionView.h"
#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "app/ui/ProgramEventsPage.h"
#include "canvas/ui/CanvasFileDialog.h"
#include "gl_resources/textures/TextureManager.h"
#include "interchange/QuantelFTPFile.h"
#include "media/DialogVideoCapture.h"
#include "media/MoviePrimitive.h"
#include "outside/mvttrans/MvtTrans.h"
#include "outside/velmar2dcg/MyVPB.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "document/TimelineDoc.h"
#include "properties/MessagePropPage.h"
#include "scripting/ProxyBasedPrimitive.h"

namespace kesto {

namespace {

// The main frame's graphic import options (CMainFrame::GetImportOption).
constexpr int kImportCentre = 0;
constexpr int kImportSizeToFit = 1;

// Null when there is no application object, and also when the application has no main frame yet,
// so callers test just this one result.
CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

CMoviePrimitive* MovieOf(CPrimitive* element) { return dynamic_cast<CMoviePrimitive*>(element); }

// The function-local static is built on first use, so the callback can be set or asked for at any
// point of the start-up.
std::function<void(COLORREF, bool)>& BackgroundColourDialog() {
  static std::function<void(COLORREF, bool)> show;
  return show;
}

}  // namespace

void SetCanvasBackgroundColourDialog(std::function<void(COLORREF colour, bool checker)> show) {
  BackgroundColourDialog() = std::move(show);
}

// Windows other than clocks and timers, and clocks that stand still, are left alone.
void ProgramCanvasInsertHost::StopRunningClock(CWindow2D& window) {
  auto* clock = dynamic_cast<CClockTimer*>(&window);
  if (clock != nullptr && clock->IsRunning()) clock->Expire(TickSeconds());  // stops its value and its run
}

// The main frame keeps left, top, width and height in raster pixels (-1 while unset) and the width
// as a percentage of the raster.
bool ProgramCanvasInsertHost::GetSafeTitle(CanvasSafeTitle* area) const {
  CMainFrame* frame = Frame();
  if (frame == nullptr || area == nullptr) return false;
  const std::array<double, 4> safe = frame->GetSafeTitle();
  // Left and top may be 0, but width and height must be positive. Unset values of -1 fail here,
  // and the area is then left untouched.
  if (safe[0] < 0.0 || safe[1] < 0.0 || safe[2] <= 0.0 || safe[3] <= 0.0) return false;
  // The frame's canvas size comes first and the preference's width second; if neither is positive
  // the percentage below cannot be computed.
  int32_t rasterWidth = frame->GetCanvasSize().cx;
  if (rasterWidth <= 0) rasterWidth = GetCanvasWidth();
  area->x = safe[0];
  area->y = safe[1];
  area->height = safe[3];
  // Without a raster size the area is the 80 % one.
  area->widthPercent = rasterWidth > 0 ? safe[2] / rasterWidth * 100.0 : 80.0;
  return true;
}

// The kesto:: prefix is needed: inside the class the plain name finds this method, which would
// then call itself.
bool ProgramCanvasInsertHost::IsMorventFont(const LOGFONTA& font) const { return kesto::IsMorventFont(font); }

bool ProgramCanvasInsertHost::IsModalSuppressorOn() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->GetModalSuppressorState() != 0;
}

void ProgramCanvasInsertHost::ShowBackgroundColourDialog(COLORREF colour, bool checker) {
  // While no dialog is set the request is dropped, since calling an empty std::function would
  // throw.
  if (BackgroundColourDialog()) BackgroundColourDialog()(colour, checker);
}

// The three outputs are written just when the result is true, and the caller must then have passed
// valid pointers for all of them.
bool ProgramCanvasInsertHost::GetStillCapturePlacement(double* y, double* xScale, double* yScale) const {
  CKestoApp* app = GetKestoApp();
  if (app == nullptr || app->GetXYViewAdjust() == 0) return false;
  *y = CDialogVideoCapture::kAdjustY;
  *xScale = CDialogVideoCapture::kAdjustXScale;
  *yScale = CDialogVideoCapture::kAdjustYScale;
  return true;
}

std::string ProgramCanvasInsertHost::GetTaviskHost() const { return CTaviskFile(CTaviskFile::kStillPort).Hostname(); }

void ProgramCanvasInsertHost::ReportMissingTextures(const std::string& file) {
  if (CTextureManager* pool = GetTextureManager()) pool->ReportMissingImages(file);
}

// The canvas changed a node switch the transition page shows: the page reads the scene again.
void ProgramCanvasInsertHost::RefreshMessagePage() {
  CMessagePropPage* page = CMessagePropPage::Live();
  // The page may be absent or have no window yet; there is nothing to refresh in either case.
  if (page == nullptr || !page->WindowExists()) return;
  page->RefreshPage(CTimelineDoc::GetActiveSceneDoc(), nullptr);
}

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

// 0 means the width is unknown, and GetSafeTitle relies on that to choose its fixed percentage.
int32_t ProgramCanvasInsertHost::GetCanvasWidth() const {
  CMainFrame* frame = Frame();
  CPreferences* preferences = frame != nullptr ? frame->GetPreferences() : nullptr;
  return preferences != nullptr ? preferences->GetInt("VIDEORES CX") : 0;
}

// The folders as the preferences set them (never the working folder a missing one falls back to).
std::string ProgramCanvasInsertHost::GetAssetFolder(const std::string& kind) const {
  CMainFrame* frame = Frame();
  if (frame == nullptr) return {};
  // Two kinds have their own folder in the main frame; any other kind is taken as the name of a
  // custom path in the preferences.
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
  // Any text but an empty one or exactly "0" counts as on, so "1" and "true" both do.
  return !value.empty() && value != "0";
}

bool ProgramCanvasInsertHost::IsFileDialogOpen() const { return IsCanvasFileDialogOpen(); }

bool ProgramCanvasInsertHost::RunGraphicFileDialog(CanvasFileType type, const std::string& title,
                                                   const std::string& folder, CanvasFileChoice* choice) {
  CMainFrame* frame = Frame();
  // A choice without placement neither reads nor changes the remembered options, and the same
  // plain dialog runs when there is no main frame to remember them.
  if (choice == nullptr || !choice->placement || frame == nullptr)
    return RunCanvasFileDialog(QApplication::activeWindow(), type, title, folder, choice);
  // The placement the operator chose last, kept apart for the template bar's backgrounds and the others.
  choice->option = frame->GetImportOption(kImportCentre) != 0 ? 1 : 0;
  // A cancelled dialog returns before the options are stored, so the last confirmed placement
  // stays in force.
  if (!RunCanvasFileDialog(QApplication::activeWindow(), type, title, folder, choice)) return false;
  // The two options are kept as opposites: choice 1 stores centre 1 and size-to-fit 0, any other
  // choice stores 0 and 1.
  frame->SetImportOption(kImportCentre, choice->option == 1 ? 1 : 0);
  frame->SetImportOption(kImportSizeToFit, choice->option == 1 ? 0 : 1);
  return true;
}

// The command asks about an existing file itself, so the dialog does not.
bool ProgramCanvasInsertHost::RunSaveFileDialog(const CanvasSaveDialog& settings, std::string* path) {
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(settings.title),
                     QString::fromStdString(settings.folder), QString::fromStdString(settings.filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // Qt adds this suffix when the operator types a name without one.
  dialog.setDefaultSuffix(QString::fromStdString(settings.defaultExtension));
  if (!settings.fileName.empty()) dialog.selectFile(QString::fromStdString(settings.fileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  *path = dialog.selectedFiles().front().toStdString();
  return true;
}

bool ProgramCanvasInsertHost::RunFlipbookRegionDialog(CanvasFlipbookRegion* region) {
  // Qualified for the same reason as IsMorventFont: the free function shares this method's name.
  return kesto::RunFlipbookRegionDialog(QApplication::activeWindow(), region, canvas::FlipbookPictureDialog());
}

bool ProgramCanvasInsertHost::FindFlipbookRange(CanvasFlipbookRegion* region) {
  CFlipbookRegionDlg model;
  model.m_firstPath = region->firstPath;
  model.m_lastPath = region->lastPath;
  // The model works out prefix, extension, numbers and digits from the two paths. The region is
  // filled after this check, so a failed one leaves it as it was.
  if (!model.Validate(nullptr)) return false;
  region->prefix = model.m_prefix;
  region->extension = model.m_firstExtension;
  region->firstNumber = model.m_firstNumber;
  region->lastNumber = model.m_lastNumber;
  region->digits = model.m_digitCount;
  return true;
}

bool ProgramCanvasInsertHost::FetchQuantelStill(const std::string& remote, const std::string& local, std::string* error) {
  CQuantelFTPFile store;
  if (!store.Connect()) {
    if (error != nullptr) *error = store.LastError();
    return false;
  }
  // A remote name that is no file id is an ordinary file and is copied to the local path without
  // conversion.
  if (!CQuantelFTPFile::IsFileId(remote)) {
    if (store.GetFile(remote, local)) return true;
    if (error != nullptr) *error = store.LastError();
    return false;
  }
  // A picture named by its file id is the store's own ".vpb" still: it comes into the local file
  // as a picture file the canvas reads.
  if (!store.GetPicture(remote, local)) {
    if (error != nullptr) *error = store.LastError();
    return false;
  }
  int width = 0, height = 0;
  bool alpha = false;
  std::vector<uint8_t> rgba;
  // The downloaded still is decoded fully into memory first, because the save below writes the PNG
  // over the same local file.
  if (!CMyVPB::Load(local, width, height, alpha, rgba)) return false;
  // QImage does not copy these pixels, so rgba must live until the save is done. Rows are packed
  // at 4 bytes a pixel: a width of 720 gives 2880 bytes a row.
  const QImage picture(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888);
  // The format is named outright because the local path need not end in ".png".
  return picture.save(QString::fromStdString(local), "PNG");
}

bool ProgramCanvasInsertHost::IsMovieElement(CPrimitive* element) const { return MovieOf(element) != nullptr; }

CPrimitive* ProgramCanvasInsertHost::CreateMovieElement() { return new CMoviePrimitive(); }

bool ProgramCanvasInsertHost::HasMovieManager(CPrimitive* element) const {
  CMoviePrimitive* movie = MovieOf(element);
  return movie != nullptr && movie->Movie != nullptr;
}

void ProgramCanvasInsertHost::ClearMovieFile(CPrimitive* element) {
  // Clearing is a change to an empty path, with the same flags as ChangeMovieFile.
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
  // The timing is written after the range is known, so it stays untouched on failure. The loop
  // value is fetched because the call returns all three, and is not passed on.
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

CPrimitive* ProgramCanvasInsertHost::CreateCustomObject(const std::string& progId, const std::string& objectName) {
  auto element = std::make_unique<CProxyBasedPrimitive>();
  // Without its plug-in the element would stay inert: none is made.
  if (!element->Attach(progId, objectName)) return nullptr;
  return element.release();
}

void ProgramCanvasInsertHost::SetWaitCursor(bool on) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // Widgets and cursors belong to the GUI thread, so a call from another thread, or without a
  // QApplication, does nothing.
  if (app == nullptr || QThread::currentThread() != app->thread()) return;
  // Qt stacks override cursors, so each call with true needs its own call with false before the
  // normal cursor returns.
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

}  // namespace kesto
