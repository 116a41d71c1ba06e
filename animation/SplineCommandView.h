#pragma once
// The canvas view as the spline windows' canvas commands reach it ("Modif&y Spline" and "Set Current
// Color/Font"): its command table, its current text window, whether its channel plays, its repaint and
// its own row commands. The canvas view makes this of itself (CMfcglView::SplineCommands).

#include <functional>

#include "platform/CommandTarget.h"
#include "platform/WinTypes.h"

namespace kesto {

class CWindow2D;

struct SplineCommandView {
  // "Set Current Color/Font", the canvas's own row command for every other text window.
  static constexpr UINT kCmdSetColorFont = 33114;

  CCmdTarget* commands = nullptr;  // the view's command table (not owned)
  std::function<CWindow2D*()> currentTextWindow;
  std::function<bool()> isChannelPlaying;
  std::function<void()> invalidate;
  std::function<bool(UINT id)> runRowCommand;
};

}  // namespace kesto
