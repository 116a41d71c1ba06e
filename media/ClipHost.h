#pragma once
// What the clip record and the clip control panel ask of the program around them: the main frame's
// frame rate, busy state, asset folders, status bar and cued-clip record, the scene an element belongs
// to, the canvas view's clip elements and the pauses of the transport. The program installs one host;
// without it there is no main frame, no scene and no canvas, and pauses are skipped.

#include <functional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

class CClipData;
class CPrimitive;

class IClipHost {
public:
  virtual ~IClipHost() = default;
  virtual bool HasMainFrame() const { return false; }
  // The main frame's frame rate (29.97 without a preference object); 0 without a main frame.
  virtual double GetFramesPerSecond() const { return 0.0; }
  // `CMainFrame::IsPanelOrPlaylistBusy`.
  virtual bool IsPanelOrPlaylistBusy() const { return false; }
  // The configured folder of an asset kind ("Clip Files"); empty without a main frame.
  virtual std::string GetAssetDirectory(const std::string& /*kind*/) const { return {}; }
  // A status-bar text in bold in the given colour.
  virtual void ShowStatusMessage(int /*pane*/, const std::string& /*text*/, COLORREF /*colour*/) {}
  // Clears the main frame's record of the clip cued on the internal clip player's active board.
  virtual void ClearCuedClip() {}
  // The index of the scene that holds the element (the number "{THIS_SCENE_INDEX}" stands for); -1 none.
  virtual int SceneIndex(const CPrimitive* /*element*/) const { return -1; }
  // The canvas view of the active scene document adds a "Video Clip" element built from the record,
  // with undo; false without a canvas view or a clip element kind.
  virtual bool AddClipElement(const CClipData& /*clip*/) { return false; }
  // Hands the clip record of the first selected clip element of the active scene, with its node's in
  // frame and out frame, to `edit`; when edit has run the document's views are told (hint 3). False
  // when there is no scene or no selected clip element.
  using ClipElementEdit = std::function<void(CClipData& record, int inFrame, int& outFrame)>;
  virtual bool EditSelectedClipElement(const ClipElementEdit& /*edit*/) { return false; }
  // The clip element at the active scene document's current node, when it holds one; else none.
  virtual CPrimitive* CurrentClipElement() const { return nullptr; }
  // The pause the transport makes between a stop and the next command (500 ms), and the wait cursor.
  virtual void Pause(int /*milliseconds*/) {}
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
  // The loaded plug-ins: the names of those that offer a clip device, in list order, and whether one
  // bears a name.
  virtual std::vector<std::string> PluginClipDeviceNames() const { return {}; }
  virtual bool HasPluginNamed(const std::string& /*name*/) const { return false; }
  // The Sorrel Mako boards' model name, which the plug-in clip device serving those boards bears.
  virtual std::string SorrelMakoBoardName() const { return {}; }
  // The layout of the clip control panel's window under "Clip File".
  virtual void PlaceClipPanel() {}
  virtual void SaveClipPanelLayout() {}
};

void SetClipHost(IClipHost* host);  // not owned; nullptr restores the defaults
IClipHost& ClipHost();

// A wait cursor for the life of the object.
class ClipWaitCursor {
public:
  ClipWaitCursor() { ClipHost().BeginWaitCursor(); }
  ~ClipWaitCursor() { ClipHost().EndWaitCursor(); }
  ClipWaitCursor(const ClipWaitCursor&) = delete;
  ClipWaitCursor& operator=(const ClipWaitCursor&) = delete;
};

}  // namespace kesto
