#pragma once
// The main frame's side of the canvas's overlays, backgrounds and drops: its safe-title values and
// raster, the Background menu, the Stretch/Center choice, and the canvas window's drop target fed with
// the browser's records.

#include <functional>

class QWidget;

namespace kesto {

class CMfcglView;
class ICanvasOverlayHost;
struct MessageRecord;

// The program's overlay host (one for the process).
ICanvasOverlayHost& ProgramCanvasOverlayHost();

// Makes the canvas window take the browser's pictures, Tavisk stills and messages (opened) and picture
// files of other programs.
void InstallProgramCanvasDropTarget(QWidget* canvas, std::function<CMfcglView*()> view,
                                    std::function<void(const MessageRecord&)> openMessage);

}  // namespace kesto
