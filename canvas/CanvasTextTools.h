#pragma once
// The two text tools the canvas's commands open but other subsystems own: the spell check run over the
// canvas's text and the advanced text effects dialog of a text window. The program installs them;
// without them both commands do nothing.

#include <cstdint>
#include <string>

namespace kesto {

class CMfcglView;
class CWindow2D;

// What the advanced text effects dialog is opened with.
struct TextEffectsRequest {
  std::string effectsFolder;  // the main frame's "EFFECTS" folder
  double frameRate = 0.0;     // the preference frame rate
  int32_t templateFields = -1;  // all text windows' template fields, -1 when the window has none
};

class ICanvasTextTools {
public:
  virtual ~ICanvasTextTools() = default;
  // One spell-check run over the canvas's text windows; false when none ran.
  virtual bool RunSpellCheck(CMfcglView& view) { (void)view; return false; }
  // The dialog for the window, modal; true on OK (the effects applied).
  virtual bool RunAdvancedTextEffects(CMfcglView& view, CWindow2D& window, const TextEffectsRequest& request) {
    (void)view, (void)window, (void)request;
    return false;
  }
  // The main frame's folder of an asset kind ("EFFECTS"); empty without a main frame.
  virtual std::string GetAssetDirectory(const std::string& kind) const { (void)kind; return {}; }
  virtual double GetFrameRate() const { return 29.97; }
};

namespace canvas {
// The process-wide text tools (not owned; none: the commands do nothing).
void SetTextTools(ICanvasTextTools* tools);
ICanvasTextTools& TextTools();
}  // namespace canvas

}  // namespace kesto
