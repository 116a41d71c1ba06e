#pragma once
// What inserting and importing objects on the canvas needs of the subsystems above it: the clock, timer
// and spline-window elements of the animation layer, the movie element of the media layer, the Quantel
// still store, the graphic file dialog, the main frame's safe-title area, asset folders and colour dialog.
// The program installs the real services; without them every hook answers as a machine that lacks
// that part (no clocks, no movies, no dialog, no Quantel server).

#include <cstdint>
#include <string>

#include "animation/ui/FlipbookRegionDlg.h"
#include "platform/WinTypes.h"

namespace kesto {

class CFlipbookPrimitive;
class CPrimitive;
class CWindow2D;

// The main frame's safe-title area in canvas pixels (y from the top) and its width in per cent.
struct CanvasSafeTitle {
  double x = 0.0;
  double y = 0.0;
  double height = 0.0;
  double widthPercent = 100.0;
};

// A movie element's range and rates as the node placement needs them.
struct CanvasMovieTiming {
  int32_t first = 0;
  int32_t last = 0;
  double rate = 0.0;     // the frame grabber's rate, else the element's stored rate
  bool endWait = false;  // playback waits for the movie's last frame
};

// The choice of the graphic file dialog.
struct CanvasFileChoice {
  std::string path;
  bool mergeLayers = false;  // the dialog's merge-layers choice
  int32_t option = 0;        // the dialog's second choice (1 when set)
  // Given by the caller: the dialog offers the picture's placement, "Centered" (option 1) or
  // "Size to Fit" (option 0); option holds the placement shown first and, on OK, the one chosen.
  bool placement = false;
  // Given by the caller: a filter of its own instead of the file type's (empty: the type's), and
  // the file name the dialog starts with (empty: none).
  std::string filter;
  std::string startName;
};

// File types of the graphic file dialog.
enum class CanvasFileType : int32_t { Graphics = 0, Objects3D = 3 };

// A save dialog's settings: the filter is a name with its pattern ("3D Object files (*.3do)"), the
// extension is added to a name typed without one. The command asks about overwriting itself.
struct CanvasSaveDialog {
  std::string title;
  std::string folder;
  std::string fileName;
  std::string filter;
  std::string defaultExtension;
};

class ICanvasInsertHost {
public:
  virtual ~ICanvasInsertHost() = default;

  // ---- elements of the animation layer ----
  // A clock or timer window of kind 3, 4 or 5 bound to the clock page; none without clocks.
  virtual CWindow2D* CreateClockTimer(int32_t kind, void* clockPage) {
    (void)kind, (void)clockPage;
    return nullptr;
  }
  // A spline window of that layout width; none without spline windows.
  virtual CWindow2D* CreateSplineWindow(int32_t width) {
    (void)width;
    return nullptr;
  }
  // The properties window's clock/timer page, made when `create` (none: no properties window).
  virtual void* GetClockTimerPage(bool create) {
    (void)create;
    return nullptr;
  }
  // The page has a window: it is refreshed and activated.
  virtual void ActivateClockTimerPage(void* page) { (void)page; }
  // A running clock or timer window stops (a font change restyles it at rest).
  virtual void StopRunningClock(CWindow2D& window) { (void)window; }

  // ---- the main frame ----
  virtual bool GetSafeTitle(CanvasSafeTitle* area) const {
    (void)area;
    return false;
  }
  // The main frame's canvas width (0: none, the view's own is taken).
  virtual int32_t GetCanvasWidth() const { return 0; }
  // The Morvent translator recognises the font as one of its own.
  virtual bool IsMorventFont(const LOGFONTA& font) const {
    (void)font;
    return false;
  }
  // The asset folder of a kind ("Images", "Movies", "3D Objects"), as the main frame keeps it (a
  // stored or a native path; empty: none). The default asks the channels' main frame.
  virtual std::string GetAssetFolder(const std::string& kind) const;
  // "pathLoadOption": dialogs start in the asset folder of their kind.
  virtual bool GetPathLoadOption() const { return false; }
  // The modal suppressor answers message boxes itself.
  virtual bool IsModalSuppressorOn() const { return false; }
  // The main frame's colour dialog shows the canvas background colour (modeless, made when missing).
  virtual void ShowBackgroundColourDialog(COLORREF colour, bool checker) { (void)colour, (void)checker; }
  // The properties window's message page is refreshed.
  virtual void RefreshMessagePage() {}

  // ---- file dialogs ----
  virtual bool IsFileDialogOpen() const { return false; }
  // The graphic file dialog with preview; false on Cancel or without a dialog.
  virtual bool RunGraphicFileDialog(CanvasFileType type, const std::string& title, const std::string& folder,
                                    CanvasFileChoice* choice) {
    (void)type, (void)title, (void)folder, (void)choice;
    return false;
  }

  // A save dialog; false on Cancel or without a dialog, else the chosen path.
  virtual bool RunSaveFileDialog(const CanvasSaveDialog& dialog, std::string* path) {
    (void)dialog, (void)path;
    return false;
  }

  // The flipbook region dialog, modal; true on OK with the region's results filled.
  virtual bool RunFlipbookRegionDialog(CanvasFlipbookRegion* region) {
    (void)region;
    return false;
  }
  // Works out the numbered files from the region's first and last file without showing the dialog
  // (prefix, extension, numbers, digits); false when the two make no sequence.
  virtual bool FindFlipbookRange(CanvasFlipbookRegion* region) {
    (void)region;
    return false;
  }

  // ---- the Quantel still store ----
  // Fetches the remote still into the local file (binary transfer); false with the transfer's error text.
  virtual bool FetchQuantelStill(const std::string& remote, const std::string& local, std::string* error) {
    (void)remote, (void)local;
    if (error) error->clear();
    return false;
  }
  // The Tavisk server's host name, for the names of its stills.
  virtual std::string GetTaviskHost() const { return {}; }

  // ---- movies (the media layer's movie element) ----
  virtual bool IsMovieElement(CPrimitive* element) const {
    (void)element;
    return false;
  }
  virtual bool HasMovieManager(CPrimitive* element) const {
    (void)element;
    return false;
  }
  virtual void ClearMovieFile(CPrimitive* element) { (void)element; }
  virtual bool ChangeMovieFile(CPrimitive* element, const std::string& path) {
    (void)element, (void)path;
    return false;
  }
  virtual bool GetMovieTiming(CPrimitive* element, CanvasMovieTiming* timing) const {
    (void)element, (void)timing;
    return false;
  }
  // A new movie element for a movie embedded in a text; none without the media layer.
  virtual CPrimitive* CreateMovieElement() { return nullptr; }

  // ---- 3D objects and still capture ----
  // The texture pool's list of images it could not find: cleared, and reported under a file name.
  virtual void ClearMissingTextures() {}
  virtual void ReportMissingTextures(const std::string& file) { (void)file; }
  // The still video capture's placement of images added from a file; false when it is not active.
  virtual bool GetStillCapturePlacement(double* y, double* xScale, double* yScale) const {
    (void)y, (void)xScale, (void)yScale;
    return false;
  }

  // ---- plug-in objects ----
  // A new proxy-based element attached to the loaded plug-in of that ProgID for the type name; none
  // when no such plug-in is loaded or it refuses (the caller owns the element).
  virtual CPrimitive* CreateCustomObject(const std::string& progId, const std::string& objectName) {
    (void)progId, (void)objectName;
    return nullptr;
  }
  // The wait cursor is shown (on) or taken away.
  virtual void SetWaitCursor(bool on) { (void)on; }
};

namespace canvas {
// The process-wide insert host (not owned; none: the neutral answers).
void SetInsertHost(ICanvasInsertHost* host);
ICanvasInsertHost& InsertHost();
// The insert host's graphic file dialog on pictures, as the flipbook region dialog's browse buttons
// open it.
IFlipbookPictureDialog& FlipbookPictureDialog();
}  // namespace canvas

}  // namespace kesto
