#pragma once
// What the canvas's scene-level tools need of the main frame: its colour dialog (the Tools-menu
// background colour), the outside file dialog of the basic layout, the message preload time dialog and
// the squeezeback panel. The program installs the real services; without them every hook answers as a
// machine without that part (no dialog, nothing chosen).

#include <cstdint>
#include <string>

#include "outside/velmar2dcg/AnchorInformation.h"
#include "platform/WinTypes.h"

namespace kesto {

class CBackground;

// The colour dialog's choice: a solid colour with its transparency in per cent, or a ramp.
struct CanvasColourChoice {
  bool solid = true;
  COLORREF colour = 0;
  int32_t transparency = 0;
  AnchorInformation anchors{};
  int32_t drawingCase = 0;
};

// The message preload time dialog (513) as values: the channel's rate and the scene's preload frame.
struct CMessagePreloadTime {
  static constexpr int32_t kResource = 513;
  static constexpr const char* kTitle = "Message Preload Time";
  double frameRate = 30.0;
  int32_t frame = -1;  // -1: unset
  // The frame the dialog hands back on OK: below 1 it is left unset (the scene keeps its own).
  bool Accept(int32_t entered) {
    if (entered < 1) return false;
    frame = entered;
    return true;
  }
};

class ICanvasSceneHost {
public:
  virtual ~ICanvasSceneHost() = default;

  // ---- the main frame's colour dialog ----
  virtual bool HasColourDialog() const { return false; }
  // In background mode the dialog's Apply and OK hand its choice to the active canvas.
  virtual void SetColourDialogBackgroundMode(bool on) { (void)on; }
  // Primes the dialog with a solid colour and opacity (0..255), or with a ramp when one is given.
  virtual void PrimeColourDialog(COLORREF colour, int32_t opacity, const CBackground* ramp) {
    (void)colour, (void)opacity, (void)ramp;
  }
  // Shows the dialog modeless (its window made on first use).
  virtual void ShowColourDialog() {}
  virtual bool GetColourDialogChoice(CanvasColourChoice* choice) const {
    (void)choice;
    return false;
  }

  // ---- layout and files ----
  // The application shows its basic windows only.
  virtual bool IsBasicLayout() const { return false; }
  // The outside graphic-file dialog: true with the path of a copy of the chosen file (the caller
  // deletes it) and a name for it.
  virtual bool RunOutsideFileDialog(std::string* path, std::string* name) {
    (void)path, (void)name;
    return false;
  }

  // ---- dialogs ----
  // The message preload time dialog, modal; true on OK with the entered frame in `values`.
  virtual bool RunPreloadTimeDialog(CMessagePreloadTime& values) {
    (void)values;
    return false;
  }
  // The main frame's squeezeback object, and its panel run modally over it.
  virtual bool HasSqueezeBackObject() const { return false; }
  virtual void RunSqueezeBackDialog() {}
};

namespace canvas {
// The process-wide scene host (not owned; none: the neutral answers).
void SetSceneHost(ICanvasSceneHost* host);
ICanvasSceneHost& SceneHost();
}  // namespace canvas

}  // namespace kesto
