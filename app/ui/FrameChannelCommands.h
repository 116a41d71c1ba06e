#pragma once
// What the main frame's Stop, erase and preference commands reach of the output channels, the canvas and
// its frame: the channel manager's erase, a channel's output or canvas-scene stop, the output-swapped flag,
// the audio clip device, the canvas's Escape, its frame's Read Effects bar and the playlist template.

#include <functional>

class QWidget;

namespace kesto {

class CChildFrame;
class CMainFrame;

void InstallFrameChannelCommands(CMainFrame& frame, std::function<CChildFrame*()> canvasFrame,
                                 std::function<QWidget*()> canvasWindow);

}  // namespace kesto
