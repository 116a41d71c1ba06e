#pragma once
// What the canvas's overlays, backgrounds and drops need of the main frame: its safe-title values and
// raster size, the Background pop-up menu, and the
// Stretch/Center choice for a picture dropped with Alt. The program installs the real main frame;
// without it every hook answers as a machine without a main frame (no raster size, no safe-title values,
// no menus).

#include <cstdint>

#include "platform/WinTypes.h"

namespace kesto {

class CMfcglView;

// The main frame's safe-title values: the rectangle in raster pixels (negative while unset) and its
// width and height as percentages of the raster.
struct CanvasSafeTitleValues {
  double left = -1.0, top = -1.0, width = -1.0, height = -1.0;
  double widthPercent = 0.0, heightPercent = 0.0;
};

class ICanvasOverlayHost {
public:
  virtual ~ICanvasOverlayHost() = default;
  // The raster the safe-title values are in (0 x 0: not known).
  virtual SIZE GetRasterSize() const { return SIZE{0, 0}; }
  virtual CanvasSafeTitleValues GetSafeTitle() const { return {}; }
  virtual void SetSafeTitle(const CanvasSafeTitleValues& values) { (void)values; }
  // "SHOW 4x3 SAFE TITLE IN 16x9 SAFE TITLE" applies to the canvas's raster (a widescreen preset).
  virtual bool ShowTitleFrameIn16x9() const { return false; }
  // The properties window's animation page shows its start, end and duration at this frame rate.
  virtual void SetAnimationFrameRate(float rate) { (void)rate; }
  // The Background menu popped up under the main frame's Background button; the command chosen, 0 for
  // none.
  virtual UINT RunBackgroundMenu(CMfcglView& view) {
    (void)view;
    return 0;
  }
  // The Stretch/Center choice near the cursor; it posts message 1133 to the canvas's receiver with the
  // choice (0 stretch, 1 centre) and `fromTavisk` as the parameters.
  virtual void ShowStretchCenterChoice(CMfcglView& view, bool fromTavisk) {
    (void)view;
    (void)fromTavisk;
  }
};

namespace canvas {
// The process-wide overlay host (not owned; none: the neutral answers).
void SetOverlayHost(ICanvasOverlayHost* host);
ICanvasOverlayHost& OverlayHost();
}  // namespace canvas

}  // namespace kesto
