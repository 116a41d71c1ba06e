#pragma once
// What the SD mixer element and the mixer panel need of the program above them: the canvas view's
// active scene and its board switches, and the operator's messages. The program installs one host;
// without it the users fall back to the element's own scene and say nothing.

#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

class CPrimitive;
class CSceneGraph;

class ISDMixerHost {
public:
  virtual ~ISDMixerHost() = default;
  // The canvas view's active scene graph, null without one.
  virtual CSceneGraph* ActiveSceneGraph() = 0;
  // The canvas view's board key-capture bit and video shaper.
  virtual void SetBoardVideo(bool keyCapture, bool shaping) = 0;
  // A failing mixer call's message box; posted, so a drawing thread never waits on it.
  virtual void ShowError(const std::string& text) = 0;
  // The main frame's warning display.
  virtual void ShowWarning(const std::string& text) = 0;

  // ---- for the mixer panel ----
  virtual bool IsPlaylistRunning() { return false; }
  // The programme input (1 or 2) of the canvas channel's board mixer; 0 without one.
  virtual int BoardProgramme() { return 0; }
  // The names of the output channels in the source lists ("FB1" ...), in channel order.
  virtual std::vector<std::string> ChannelCaptions() { return {}; }
  // A new node for the element (the host takes it) on the active scene at the current frame, `frames`
  // long; false when there is no scene.
  virtual bool AddSceneElement(CPrimitive* element, int32_t frames) {
    (void)element, (void)frames;
    return false;
  }
  // The document is told that the element changed.
  virtual void ElementChanged(CPrimitive* element) { (void)element; }
  // The canvas frame redraws (after the panel applied its settings).
  virtual void RefreshCanvas() {}
};

void SetSDMixerHost(ISDMixerHost* host);
ISDMixerHost* GetSDMixerHost();

}  // namespace kesto
