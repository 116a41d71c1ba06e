#pragma once
// The surface page's program side: the canvas view's context (borrowed through the active scene
// document), the GL limits read on it, the image chooser, the movie, scene-list and database-link
// dialogs, the colour dialog for the material colours and ramps, and the movie managers of texture
// movies. The colour dialog of the properties window is reached through a hook the main window sets;
// without it the system colour dialog picks a colour.

#include <functional>
#include <map>

#include "properties/SurfacePropPage.h"

class QWidget;

namespace kesto {

class CMovieMgr;

class SurfacePageProgramHost : public ISurfacePageHost {
public:
  int32_t MaxTextureUnits() override;
  double MaxLodBias() override;
  bool MakeCanvasCurrent() override;
  void ReleaseCanvas() override;
  void RedrawCanvas() override;
  void RecomputeAnimationLength() override { RedrawCanvas(); }
  int32_t CanvasFrame() override;
  bool ControlHeld() override;
  bool ChooseImageFile(const std::string& current, std::string* chosen) override;
  bool RunMovieDialog(CMovieDialog& dialog) override;
  bool RunSceneList(CSceneListDlg& dialog) override;
  bool RunDBLinkDialog(SurfaceDBLink& link) override;
  bool TransferMovieDBLink(CPrimitive* movie, SurfaceDBLink& link, bool store) override;
  bool TransferMovieUpdateSwitches(CPrimitive* movie, bool& zlt, bool& external, bool store) override;
  void OpenColourDialog(CSurfacePropPage& page, int32_t target) override;
  void SetInvertAlphaDisplay(bool on) override {
    invertAlphaDisplay = on;
    if (invertAlphaChanged) invertAlphaChanged(on);
  }
  std::unique_ptr<IModelMovie> CreateMovie(CPrimitive* owner, const MovieTextureSettings& settings) override;

  // The properties window's colour dialog for a target of the page; unset: the system colour dialog.
  std::function<void(CSurfacePropPage& page, int32_t target)> openColourDialog;
  // The program's database-link dialog; unset: a plain form of the five link members.
  std::function<bool(SurfaceDBLink& link)> runDBLink;
  QWidget* parent = nullptr;
  bool invertAlphaDisplay = false;
  // The movie dialog's "Invert Alpha" reaches the program's flag for new movies.
  std::function<void(bool on)> invertAlphaChanged;

private:
  // Reads one GL integer or float on the canvas view's context; false without one.
  bool ReadLimit(unsigned name, double* value);
  std::map<const void*, int32_t> m_units;  // per canvas context
};

// The program's host, installed for the surface page by InstallPropertyPageWidgets.
SurfacePageProgramHost& ProgramSurfacePageHost();

// A movie manager's settings as the movie dialog shows them (every element movie hands them back so).
bool ReadMovieSettings(const CMovieMgr& movie, ModelMovieSettings* out);

}  // namespace kesto
