#pragma once
// The program's side of the canvas's insert and import hooks: clocks, timers and spline windows of the
// animation layer, the movie element of the media layer, the Quantel still store of the settings, the
// graphic file dialog and the main frame's asset folders.

#include "canvas/CanvasInsertHost.h"

namespace kesto {

class ProgramCanvasInsertHost : public ICanvasInsertHost {
public:
  CWindow2D* CreateClockTimer(int32_t kind, void* clockPage) override;
  // The properties window's clock/timer page.
  void* GetClockTimerPage(bool create) override;
  void ActivateClockTimerPage(void* page) override;
  CWindow2D* CreateSplineWindow(int32_t width) override;
  int32_t GetCanvasWidth() const override;
  std::string GetAssetFolder(const std::string& kind) const override;
  bool GetPathLoadOption() const override;
  bool IsFileDialogOpen() const override;
  bool RunGraphicFileDialog(CanvasFileType type, const std::string& title, const std::string& folder,
                            CanvasFileChoice* choice) override;
  bool RunFlipbookRegionDialog(CanvasFlipbookRegion* region) override;
  bool FetchQuantelStill(const std::string& remote, const std::string& local, std::string* error) override;
  bool IsMovieElement(CPrimitive* element) const override;
  bool HasMovieManager(CPrimitive* element) const override;
  void ClearMovieFile(CPrimitive* element) override;
  bool ChangeMovieFile(CPrimitive* element, const std::string& path) override;
  bool GetMovieTiming(CPrimitive* element, CanvasMovieTiming* timing) const override;
  void ClearMissingTextures() override;
};

}  // namespace kesto
