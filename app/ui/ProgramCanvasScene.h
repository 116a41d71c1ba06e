#pragma once
// The main frame's side of the canvas's scene-level tools: its colour dialog for the Tools-menu
// background colour, the outside file dialog of the basic layout, the message preload time dialog and
// the squeezeback panel.

#include <functional>

namespace kesto {

class CColorDlg;
class ICanvasSceneHost;

// The program's scene host (one for the process).
ICanvasSceneHost& ProgramCanvasSceneHost();

// The main window's colour dialog state and how it is shown (set while the main window's properties
// exist; none: no colour dialog).
void SetCanvasSceneColourDialog(CColorDlg* dialog, std::function<void()> show);

}  // namespace kesto
