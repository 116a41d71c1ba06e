#pragma once
// The program's side of the canvas's insert and import hooks: clocks, timers and spline windows of the
// animation layer, the movie element of the media layer, the Quantel still store of the settings, the
// graphic file dialog and the main frame's asset folders.

#include <functional>

#include "canvas/CanvasInsertHost.h"

namespace kesto {

// The main window's colour dialog as the canvas's background button opens it (set while the main
// window's properties exist; empty: no dialog).
void SetCanvasBackgroundColourDialog(std::function<void(COLORREF colour, bool checker)> show);

class ProgramCanvasInsertHost : public ICanvasInsertHost {
public:
  CWindow2D* CreateClockTimer(int32_t kind, void* clockPage) override;
  // The properties window's clock/timer page.
  void* GetClockTimerPage(bool create) override;
  void ActivateClockTimerPage(void* page) override;
  CWindow2D* CreateSplineWindow(int32_t width) override;
  void StopRunningClock(CWindow2D& window) override;
  bool GetSafeTitle(CanvasSafeTitle* area) const override;
  int32_t GetCanvasWidth() const override;
  bool IsMorventFont(const LOGFONTA& font) const override;
  bool IsModalSuppressorOn() const override;
  void ShowBackgroundColourDialog(COLORREF colour, bool checker) override;
  std::string GetTaviskHost() const override;
  void ReportMissingTextures(const std::string& file) override;
  void RefreshMessagePage() override;
  std::string GetAssetFolder(const std::string& kind) const override;
  bool GetPathLoadOption() const override;
  bool IsFileDialogOpen() const override;
  bool RunGraphicFileDialog(CanvasFileType type, const std::string& title, const std::string& folder,
                            CanvasFileChoice* choice) override;
  bool RunFlipbookRegionDialog(CanvasFlipbookRegion* region) override;
  bool RunSaveFileDialog(const CanvasSaveDialog& dialog, std::string* path) override;
  bool FindFlipbookRange(CanvasFlipbookRegion* region) override;
  bool FetchQuantelStill(const std::string& remote, const std::string& local, std::string* error) override;
  bool IsMovieElement(CPrimitive* element) const override;
  bool HasMovieManager(CPrimitive* element) const override;
  void ClearMovieFile(CPrimitive* element) override;
  bool ChangeMovieFile(CPrimitive* element, const std::string& path) override;
  bool GetMovieTiming(CPrimitive* element, CanvasMovieTiming* timing) const override;
  CPrimitive* CreateMovieElement() override;
  void ClearMissingTextures() override;
  // The video capture's placement while its "XY VIEW ADJUST" preference is on.
  bool GetStillCapturePlacement(double* y, double* xScale, double* yScale) const override;
  CPrimitive* CreateCustomObject(const std::string& progId, const std::string& objectName) override;
  void SetWaitCursor(bool on) override;
};

}  // namespace kesto
