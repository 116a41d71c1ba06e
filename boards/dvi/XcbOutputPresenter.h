#pragma once
// The X11 presenter of an output window, over xcb on a connection of its own (so the output thread
// may paint while the user interface runs its own). It answers expose and configure events with a
// repaint and the close box with the close handler, on an event thread of its own.

#include <cstdint>
#include <memory>
#include <vector>

#include "boards/dvi/VirtualOutputWnd.h"

namespace kesto {

// display: the X display name (none: $DISPLAY). None when no display can be reached.
std::unique_ptr<IOutputPresenter> MakeXcbOutputPresenter(const char* display);
// The X window id of an xcb presenter (0 for any other presenter).
uint32_t XcbWindowOf(const IOutputPresenter& presenter);
// The monitors RandR reports, without empty ones; the whole screen when none is left (no RandR, or a
// server older than RandR 1.5).
std::vector<RECT> MonitorsOrScreen(std::vector<RECT> monitors, const RECT& screen);

}  // namespace kesto
