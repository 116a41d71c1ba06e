#pragma once
// The clip record's and the clip control panel's program: the main frame's frame rate, asset folders
// and status bar, the scene an element belongs to, the selected clip element of the active scene
// document, the loaded plug-ins, the wait cursor and the panel window's "Clip File" layout.

#include "boards/leitch/LeitchBoards.h"
#include "media/ClipHost.h"

namespace kesto {

class ProgramClipHost : public IClipHost {
public:
  bool HasMainFrame() const override;
  double GetFramesPerSecond() const override;
  bool IsPanelOrPlaylistBusy() const override;
  std::string GetAssetDirectory(const std::string& kind) const override;
  void ShowStatusMessage(int pane, const std::string& text, COLORREF colour) override;
  int SceneIndex(const CPrimitive* element) const override;
  bool EditSelectedClipElement(const ClipElementEdit& edit) override;
  CPrimitive* CurrentClipElement() const override;
  bool AddClipElement(const CClipData& clip) override;
  void Pause(int milliseconds) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  std::vector<std::string> PluginClipDeviceNames() const override;
  bool HasPluginNamed(const std::string& name) const override;
  std::string SorrelMakoBoardName() const override;
  void PlaceClipPanel() override;
  void SaveClipPanelLayout() override;
  void ClearCuedClip() override;
};

// The "Sorrel Mako" plug-in among the loaded plug-ins, as the clip player of the Leitch boards.
class ProgramMakoClipPlugin : public IMakoClipPlugin {
public:
  bool IsLoaded() const override;
  bool HasClipDevice() const override;
  bool HasKestoFrame() const override;
  bool Clear(int32_t board) override;
};

}  // namespace kesto
